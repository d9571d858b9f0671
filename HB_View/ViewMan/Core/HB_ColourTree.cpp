/*
 * Finds colours by name in a small array kept roughly in order of use, then in the tree, whose
 * result goes into the array for next time. Both only borrow the colours, so one about to be
 * deleted must go through forget first, or find would read a dead pointer. Between keepMisses and
 * releaseMisses a set of failed names spares repeated searches of the whole tree.
 */
#include "ViewMan/Core/HB_ColourTree.h"

#include "Drawing/HB_Colour.h"

#include <cstring>
#include <utility>

// A hit moves one place forward once it is used more often than the entry before it.
HB_Colour* HB_ColourTree::find(const char* name)
{
    if (!name) return mRoot;
    for (int i = 0; i < mCacheCount; ++i)
    {
        HB_Colour* colour = mCache[static_cast<size_t>(i)];
        const char* own = colour->getName();
        if (own[0] != name[0] || std::strcmp(own, name) != 0) continue;
        colour->incrementUseCount();
        cacheHit(i);
        return colour;
    }
    if (mMissesKept > 0 && mMissing.count(name) > 0) return nullptr;
    HB_Colour* found = mRoot ? dynamic_cast<HB_Colour*>(mRoot->findByName(name)) : nullptr;
    if (!found)
    {
        if (mMissesKept > 0) mMissing.insert(name);
        return nullptr;
    }
    found->incrementUseCount();
    // A full cache gives up only its last entry, so the often used ones nearer the front stay.
    if (mCacheCount < kCacheSize)
        mCache[static_cast<size_t>(mCacheCount++)] = found;
    else
        mCache.back() = found;
    return found;
}

void HB_ColourTree::cacheHit(int index)
{
    if (index == 0) return;
    auto& here = mCache[static_cast<size_t>(index)];
    auto& before = mCache[static_cast<size_t>(index - 1)];
    if (here->getUseCount() > before->getUseCount()) std::swap(here, before);
}

void HB_ColourTree::add(HB_Colour* colour)
{
    if (!mRoot)
        mRoot = colour;
    else
        mRoot->addSibling(colour);
}

void HB_ColourTree::forget(const HB_Colour* colour)
{
    // Closes the gap and keeps the order; slots from the new count on may hold old pointers, which
    // no loop reads.
    int w = 0;
    for (int i = 0; i < mCacheCount; ++i)
        if (mCache[static_cast<size_t>(i)] != colour)
            mCache[static_cast<size_t>(w++)] = mCache[static_cast<size_t>(i)];
    mCacheCount = w;
    if (mRoot == colour) mRoot = nullptr;
}

HB_Colour* HB_ColourTree::release()
{
    HB_Colour* root = mRoot;
    mRoot = nullptr;
    mCacheCount = 0;
    return root;
}

void HB_ColourTree::releaseMisses()
{
    // Calls nest: after two keepMisses the first release leaves 1 and keeps the names.
    if (--mMissesKept == 0) mMissing.clear();
}
