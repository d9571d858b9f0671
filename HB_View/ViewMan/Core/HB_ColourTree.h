#pragma once
/* The view manager's colours: the tree (the first colour is its root, later ones the root's
   siblings), a small cache of the colours found recently, and, while a skin is read, the names
   looked for in vain. GUI thread only. */

#include <array>
#include <string>
#include <unordered_set>

class HB_Colour;

class HB_ColourTree
{
  public:
    HB_ColourTree() = default;
    HB_ColourTree(const HB_ColourTree&) = delete;
    HB_ColourTree& operator=(const HB_ColourTree&) = delete;

    HB_Colour* getRoot() const { return mRoot; }
    // A null name answers the root. The cache is searched first, then the whole tree; every hit
    // counts as a use.
    HB_Colour* find(const char* name);
    // The first colour becomes the root, later ones join the root's sibling chain.
    void add(HB_Colour* colour);
    // A colour being destroyed leaves the cache (and the root).
    void forget(const HB_Colour* colour);
    // The tree for its owner to delete; the cache is emptied.
    HB_Colour* release();
    void colourMade() { mMissing.clear(); } // a name looked for in vain may exist now
    // While a skin is read, its controls ask for thousands of "default..." colours it does not
    // define: between these calls a name looked for in vain is not looked for again until a
    // colour is made.
    void keepMisses() { ++mMissesKept; }
    void releaseMisses();

  private:
    static constexpr int kCacheSize = 16;

    void cacheHit(int index);

    HB_Colour* mRoot = nullptr;                  // not owned here: the view manager deletes release()
    std::array<HB_Colour*, kCacheSize> mCache{}; // borrowed from the tree
    int mCacheCount = 0;
    int mMissesKept = 0;
    std::unordered_set<std::string> mMissing;
};
