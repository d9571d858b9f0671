/*
 * Owns a tree of stack elements under one root folder, the workbench, paints it, adds to it, and
 * writes and reads it as script lines. Painting needs setWorkbenchBounds first, which gives every
 * folder its canvas. On reading, setProperty passes a line either to readElementLine, which
 * creates an element, or to readElementProperty, which applies it to the element created last. A
 * new element stays outside the tree until its Parent line attaches it, so the order of the lines
 * matters.
 */
#include "Graphics/HB_View_StackGraphic.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Graphics/HB_Shape.h"
#include "Graphics/HB_View_StackLayers.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace
{

// Depth first: an element, its children, then its next sibling.
void forEachElement(HB_View_StackElement* element, const std::function<void(HB_View_StackElement&)>& visit)
{
    // Siblings are handled by the loop and children by recursion, so the call depth follows the
    // nesting, not the number of layers. A null start visits nothing.
    for (; element; element = element->nextElement())
    {
        visit(*element);
        forEachElement(element->firstChildElement(), visit);
    }
}

// A node counts as inside itself.
bool isInside(const HB_Tree* node, const HB_Tree* ancestor)
{
    for (; node; node = node->getParent())
        if (node == ancestor) return true;
    return false;
}

} // namespace

HB_View_StackGraphic::HB_View_StackGraphic(HB_ViewMan* viewMan, int themeNumber) : HB_Graphic(viewMan, themeNumber)
{
    char name[32] = "Stack 1";
    // Counts up until no graphic has the name: with "Stack 1" and "Stack 2" present the new one is
    // "Stack 3". Without a view manager "Stack 1" is kept.
    for (int i = 2; viewMan && viewMan->getGraphic(name); ++i)
        HB_STD::sprintv(name, "Stack %d", i);
    setName(name);
    mGraphicClass = 3;
    setPathIndex(8);
}

HB_View_StackGraphic::~HB_View_StackGraphic()
{
    // An element still waiting for its Parent line belongs to nobody else and is deleted here. One
    // with a parent goes with the tree, and the workbench, which has no parent either, is excluded
    // so that it isn't deleted twice.
    if (mReadingElement && mReadingElement != mWorkbench && !mReadingElement->getParent()) delete mReadingElement;
    delete mWorkbench;
}

// Any type name other than the three tested here is left to the shape factory.
HB_Graphic* HB_View_StackGraphic::createByType(const char* typeName, HB_ViewMan* viewMan, int themeNumber)
{
    if (!typeName) return nullptr;
    if (std::strcmp(typeName, "stack") == 0) return new HB_View_StackGraphic(viewMan, themeNumber);
    if (std::strcmp(typeName, "blur") == 0) return new HB_View_StackBlur(viewMan, themeNumber);
    if (std::strcmp(typeName, "hsv") == 0) return new HB_View_StackHSV(viewMan, themeNumber);
    return HB_Shape::create(typeName, viewMan, themeNumber);
}

// Takes ownership of the first folder only. A later one is ignored and stays with the caller.
void HB_View_StackGraphic::setWorkbench(HB_View_StackFolder* folder)
{
    if (!folder || mWorkbench) return;
    mWorkbench = folder;
}

void HB_View_StackGraphic::draw(HB_Context* context, const HB_Rect& rect, HB_Colour*, HB_Colour*, float value,
                                float, float)
{
    paintWorkbench(context, rect, value);
}

void HB_View_StackGraphic::paintWorkbench(HB_Context* context, const HB_Rect& rect, float value)
{
    if (!mWorkbench)
    {
        HB_STD::debugPrint("trying to paint an empty paintWorkbench");
        return;
    }
    // before the first setWorkbenchBounds the workbench has no canvas: nothing to show
    auto* folder = dynamic_cast<HB_View_StackFolder*>(mWorkbench);
    if (!folder || !folder->getCanvas() || !context) return;
    // The null target makes the root leave its picture in its own canvas, which the next line then
    // places in the context. Only the size of rect is used there, not its position.
    folder->paintScreen(nullptr, value);
    folder->getCanvas()->compositeAt(context, {0.f, 0.f, rect.w, rect.h}, 0);
}

// Every folder, however deep, gets a canvas of the same size, so bounds mean the same place at
// each level. Image layers ignore the call.
void HB_View_StackGraphic::setWorkbenchBounds(const HB_Rect& rect)
{
    mBounds = {0.f, 0.f, rect.w, rect.h};
    forEachElement(mWorkbench, [&](HB_View_StackElement& e) { e.prepareCanvas(getViewMan(), rect); });
}

// Answers only when exactly one element is selected; with none or with several it returns null.
HB_View_StackElement* HB_View_StackGraphic::getSelectedElement()
{
    int count = 0;
    HB_View_StackElement* last = nullptr;
    forEachElement(mWorkbench,
                   [&](HB_View_StackElement& e)
                   {
                       if (!e.isSelected()) return;
                       ++count;
                       last = &e;
                   });
    return count == 1 ? last : nullptr;
}

// The first sibling is the top layer, so inserting before the selected element puts the new one
// directly above it, and without such a selection it becomes the topmost. The workbench is ruled
// out as a neighbour because it is the root. Without a workbench the element is not taken over.
void HB_View_StackGraphic::addElement(HB_View_StackElement* element)
{
    if (!element || !mWorkbench) return;
    if (HB_View_StackElement* selected = getSelectedElement(); selected && selected != mWorkbench)
        element->insertBefore(selected);
    else if (HB_Tree* first = mWorkbench->getFirstChild())
        element->insertBefore(first);
    else
        mWorkbench->add(element);
}

void HB_View_StackGraphic::setNumFrames()
{
    HB_STD::debugPrint("HB_View_StackGraphic::setNumFrames()");
}

void HB_View_StackGraphic::bake()
{
    HB_STD::debugPrint("HB_View_StackGraphic::bake()");
}

void HB_View_StackGraphic::outputClosing(FILE* file)
{
    if (!file) return;
    int number = 0;
    // The workbench gets number 1 and the rest follow depth first, so a parent is written before
    // its children and is already in the tree when their Parent lines are read.
    forEachElement(mWorkbench, [&](HB_View_StackElement& e) { e.outputProperties(file, getName(), ++number); });
}

void HB_View_StackGraphic::setProperty(const char* name, int id, const char* value)
{
    HB_Graphic::setProperty(name, 0, value);
    if (id == 0 || !name || !value) return;
    const bool elementLine = std::strcmp(name, "Folder") == 0 || std::strcmp(name, "Image") == 0;
    // Only a new id starts an element. A Folder or Image line that repeats the current id is
    // treated as a property of the element being read.
    if (id != mReadingId && elementLine) readElementLine(name, id, value);
    else readElementProperty(name, id, value);
}

void HB_View_StackGraphic::readElementLine(const char* name, int id, const char* value)
{
    // An element that never got its parent blocks the creation of further ones. Id 1 is exempt
    // because the root has no Parent line.
    if (mReadingElement && !mReadingElement->getParent() && mReadingElement->getId() != 1)
    {
        HB_STD::debugPrint("ALERT! Stack Element %s has no Parent", mReadingElement->getName());
        return;
    }
    const bool folder = std::strcmp(name, "Folder") == 0;
    // the workbench composites its canvas: it must be a folder
    if (!mWorkbench && !folder)
    {
        HB_STD::debugPrint("ALERT! Stack %s starts with an Image, not a Folder: line ignored", getName());
        return;
    }
    if (++mElementsRead > kMaxElements)
    {
        HB_STD::debugPrint("ALERT! Stack %s has more than %d elements: line ignored", getName(), kMaxElements);
        return;
    }
    HB_View_StackElement* element = nullptr;
    if (folder)
    {
        element = new HB_View_StackFolder();
        element->setName(value);
    }
    else
    {
        auto* image = new HB_View_StackImage();
        HB_ViewMan* viewMan = getViewMan();
        HB_Graphic* graphic = viewMan ? viewMan->getGraphic(value) : nullptr;
        if (!graphic) HB_STD::debugPrint("Stack %s: Image %s names no graphic", getName(), value);
        // Without a frame the bounds keep their defaults until a Bounds line sets them. If no
        // graphic was found, the image also keeps its numbered name.
        image->setGraphic(graphic, nullptr);
        element = image;
    }
    element->setId(id);
    mReadingElement = element;
    mReadingId = id;
    if (!mWorkbench) mWorkbench = element;
}

void HB_View_StackGraphic::readElementProperty(const char* name, int id, const char* value)
{
    if (!mReadingElement)
    {
        HB_STD::debugPrint("ALERT, starting properties without object created");
        return;
    }
    // When an element line was refused, its properties still follow under the refused id. They are
    // dropped here instead of changing the previous element.
    if (id != mReadingElement->getId())
    {
        HB_STD::debugPrint("creating->createID %d != inID %d", mReadingElement->getId(), id);
        return;
    }
    if (std::strcmp(name, "Parent") == 0)
    {
        // Searches from the workbench, so a parent is found only if it is already attached.
        auto* parent = mWorkbench ? dynamic_cast<HB_View_StackElement*>(mWorkbench->findByName(value)) : nullptr;
        // the element joins the tree once; never under itself
        const bool fits = parent && mReadingElement != mWorkbench && !mReadingElement->getParent() &&
                          !isInside(parent, mReadingElement);
        if (fits)
        {
            parent->add(mReadingElement);
            return;
        }
        forEachElement(mWorkbench, [](HB_View_StackElement& e) { HB_STD::debugPrint("%s", e.getName()); });
        HB_STD::debugPrint("ALERT! Stack Element %s Parent %s without Stack", mReadingElement->getName(), value);
        return;
    }
    if (std::strcmp(name, "Bounds") == 0)
    {
        HB_Rect bounds = mReadingElement->getBounds();
        SScanf(value, "%f %f %f %f", &bounds.x, &bounds.y, &bounds.w, &bounds.h);
        // One test covers all four numbers, since a NaN or an infinity in any of them makes the
        // sum non-finite. Refused bounds leave the old ones in place.
        if (std::isfinite(bounds.x + bounds.y + bounds.w + bounds.h)) mReadingElement->setBounds(bounds);
        else HB_STD::debugPrint("Stack %s: Bounds %s refused", getName(), value);
        return;
    }
    HB_View_Property::Property_string(mReadingElement, name, value);
}
