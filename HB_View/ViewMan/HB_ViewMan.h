#pragma once
/* HB_ViewMan: one editor window's manager. It owns the window's object host (the registry that
   broadcasts reach), numbers the window's GUI objects, and holds the colour tree that skins fill.
   Later it also holds the graphics, the controls, the timer and the platform connection.

   Colour lookup by name searches a small cache of recently found colours first (a hit moves one
   place forward once it is used more often than the entry before it), then the whole tree. GUI
   thread only. */

#include "Core/HB_Object.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

class HB_Colour;
class HB_Graphic;

class HB_ViewMan
{
  public:
    HB_ViewMan();
    virtual ~HB_ViewMan();
    HB_ViewMan(const HB_ViewMan&) = delete;
    HB_ViewMan& operator=(const HB_ViewMan&) = delete;

    // The counter's current value, then incremented: each GUI object of the window takes one.
    int32_t takeObjectNumber() { return mObjectCounter++; }
    int32_t getObjectCounter() const { return mObjectCounter; }

    // A null name answers the root of the colour tree. Every hit counts as a use of the colour.
    HB_Colour* getColour(const char* name);
    // Takes ownership: the first colour is the root, later ones join the root's sibling chain.
    void addColour(HB_Colour* colour);
    // A colour being destroyed leaves the lookup cache.
    void forgetColour(const HB_Colour* colour);

    HB_ObjectHost* getObjectHost() { return &mObjectHost; }

    // By name, in the current skin variant first, then in variant 0; each hit counts a look-up.
    HB_Graphic* getGraphic(const char* name);
    // Takes ownership and appends to the graphic list.
    void addGraphic(HB_Graphic* graphic);
    HB_Graphic* getGraphicList() const { return mGraphicHead; }
    int getSkinVariant() const { return mSkinVariant; }
    void setSkinVariant(int variant) { mSkinVariant = variant; }
    // 0..4: the gamma images are pre-rendered at (2 leaves them as they are)
    int getGraphicsGamma() const { return mGraphicsGamma; }
    void setGraphicsGamma(int gamma) { mGraphicsGamma = gamma; }
    bool loadsImagesOnAttach() const { return mLoadImagesOnAttach; }
    void setLoadsImagesOnAttach(bool on) { mLoadImagesOnAttach = on; }
    // While a whole-script write with the backup option runs, graphics leave out their size lines.
    bool isWritingBackupScript() const { return mWritingBackupScript; }
    void setWritingBackupScript(bool on) { mWritingBackupScript = on; }

    static constexpr int kResourceFonts = 5;
    // The skin's folders by kind; empty when no path is set.
    std::optional<std::string> getResourcePath(int kind) const;
    void setResourcePath(int kind, const std::string& path);

  private:
    static constexpr int kColourCacheSize = 16;

    void cacheHit(int index);

    HB_ObjectHost mObjectHost{256};
    int32_t mObjectCounter = 0;
    HB_Colour* mColourRoot = nullptr; // owned with its sibling chain and their elements
    std::array<HB_Colour*, kColourCacheSize> mColourCache{}; // borrowed from the tree
    int mColourCacheCount = 0;
    std::map<int, std::string> mResourcePaths;
    HB_Graphic* mGraphicHead = nullptr; // owned with its sibling chain
    int mSkinVariant = 0;
    int mGraphicsGamma = 2;
    bool mLoadImagesOnAttach = false;
    bool mWritingBackupScript = false;
};
