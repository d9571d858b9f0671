/*
 * Keeps the window's graphics in one sibling chain from mHead: add extends it, find searches it
 * and clear deletes it.
 */
#include "ViewMan/Core/HB_GraphicList.h"

#include "Drawing/HB_Graphic.h"

HB_GraphicList::~HB_GraphicList()
{
    clear();
}

void HB_GraphicList::clear()
{
    HB_Graphic* head = mHead;
    // Reset first, so a look-up made while the graphics are being deleted finds an empty list.
    mHead = nullptr;
    delete head; // with its siblings; each leaves its host itself
}

HB_Graphic* HB_GraphicList::find(const char* name)
{
    if (!mHead || !name) return nullptr;
    HB_Graphic* found = mHead->findGraphic(name, skinVariant);
    // When the current variant is 0, the first search has already covered it.
    if (!found && skinVariant != 0) found = mHead->findGraphic(name, 0);
    if (found) found->incrementLookupCount();
    return found;
}

void HB_GraphicList::add(HB_Graphic* graphic, HB_ObjectHost* host)
{
    if (!graphic) return;
    graphic->setHost(host);
    if (!mHead)
        mHead = graphic;
    else
        mHead->addSibling(graphic);
}
