/*
 * Owns the window's colours and graphics as two sibling chains and answers look-ups by name.
 * addColour() and addGraphic() attach each new object to the window's object host and append it to
 * its chain. Colours also pass through a 16-entry cache that only borrows from the tree, so a
 * destroyed colour has to be taken out with forgetColour().
 */
#include "ViewMan/HB_ViewMan.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Graphic.h"

#include <cstring>
#include <utility>

HB_ViewMan::HB_ViewMan()
{
    mObjectHost.setName("ViewMan");
}

HB_ViewMan::~HB_ViewMan()
{
    // The members are cleared before the delete, so a colour that calls forgetColour() while it is
    // destroyed meets an empty cache and no root.
    HB_Colour* root = mColourRoot;
    mColourRoot = nullptr;
    mColourCacheCount = 0;
    delete root; // before the host goes, so the colours leave it themselves
    HB_Graphic* graphics = mGraphicHead;
    mGraphicHead = nullptr;
    delete graphics;
}

HB_Colour* HB_ViewMan::getColour(const char* name)
{
    if (!name) return mColourRoot;
    for (int i = 0; i < mColourCacheCount; ++i)
    {
        HB_Colour* colour = mColourCache[static_cast<size_t>(i)];
        if (std::strcmp(colour->getName(), name) != 0) continue;
        colour->incrementUseCount();
        cacheHit(i);
        return colour;
    }
    HB_Colour* found = mColourRoot ? dynamic_cast<HB_Colour*>(mColourRoot->findByName(name)) : nullptr;
    if (!found) return nullptr;
    found->incrementUseCount();
    // Once 16 entries are filled, a new find takes the last slot, which leaves the entries that
    // hits have moved forward in place.
    if (mColourCacheCount < kColourCacheSize)
        mColourCache[static_cast<size_t>(mColourCacheCount++)] = found;
    else
        mColourCache.back() = found;
    return found;
}

void HB_ViewMan::cacheHit(int index)
{
    if (index == 0) return;
    auto& here = mColourCache[static_cast<size_t>(index)];
    auto& before = mColourCache[static_cast<size_t>(index - 1)];
    // With 5 uses before and 6 here the two swap; on equal counts both stay where they are.
    if (here->getUseCount() > before->getUseCount()) std::swap(here, before);
}

void HB_ViewMan::addColour(HB_Colour* colour)
{
    if (!colour) return;
    colour->setHost(&mObjectHost);
    if (!mColourRoot)
        mColourRoot = colour;
    else
        mColourRoot->addSibling(colour);
}

void HB_ViewMan::forgetColour(const HB_Colour* colour)
{
    int w = 0;
    // Closes the gap and keeps the order: A, B, C without B becomes A, C.
    for (int i = 0; i < mColourCacheCount; ++i)
        if (mColourCache[static_cast<size_t>(i)] != colour)
            mColourCache[static_cast<size_t>(w++)] = mColourCache[static_cast<size_t>(i)];
    mColourCacheCount = w;
    if (mColourRoot == colour) mColourRoot = nullptr;
}

std::optional<std::string> HB_ViewMan::getResourcePath(int kind) const
{
    const auto found = mResourcePaths.find(kind);
    if (found == mResourcePaths.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

void HB_ViewMan::setResourcePath(int kind, const std::string& path)
{
    mResourcePaths[kind] = path;
}

HB_Graphic* HB_ViewMan::getGraphic(const char* name)
{
    if (!mGraphicHead || !name) return nullptr;
    HB_Graphic* found = mGraphicHead->findGraphic(name, mSkinVariant);
    if (!found && mSkinVariant != 0) found = mGraphicHead->findGraphic(name, 0);
    if (found) found->incrementLookupCount();
    return found;
}

void HB_ViewMan::addGraphic(HB_Graphic* graphic)
{
    if (!graphic) return;
    graphic->setHost(&mObjectHost);
    if (!mGraphicHead)
        mGraphicHead = graphic;
    else
        mGraphicHead->addSibling(graphic);
}
