#pragma once
/* One editor window's skin images: the scan that turns the image files below the skin's folders
   into graphics of the view manager (sorted by name, subfolders of "Animations" and "Stickers"
   into animations, folders into graphic paths), and the loader thread that decodes them later
   (HB_ImageLoader) with the requests the GUI tick serves. GUI thread only. */

#include "ViewMan/Skin/HB_ImageLoader.h"

#include <cstdint>
#include <string>

class HB_Graphic;
class HB_ViewMan;

class HB_SkinImages
{
  public:
    explicit HB_SkinImages(HB_ViewMan& viewMan) : mViewMan(viewMan) {}

    // Turns every image below folder into a graphic of the view manager, with the theme index.
    void scanImages(const std::string& folder, int32_t themeIndex);
    // One folder's images only, keeping the scan's theme index, path index and animation.
    void scanImageFolderFlat(const std::string& folder);
    // About one editor in 23, chosen by its address, also scans the maker's image folders.
    static bool scansExtraImageFolders(uintptr_t address) { return (address >> 8) % 23 == 7; }
    // A graphic of the image file; null for names of 64 bytes or more.
    HB_Graphic* createGraphic(const std::string& path, int32_t themeIndex);
    // The product name the image folder's top subfolders may carry without a log line.
    void setImageProductName(const std::string& name) { mProductName = name; }

    // A tick starts the loader once the preset database is ready; a request while it runs waits.
    void requestImageLoad(bool repaintAfterLoad);
    // The first editor of the process requests a load when it is initialised, if it is set to.
    void requestImageLoadAtInitialise() { mLoadRequested = mLoadAtInitialise; }
    void setLoadsImagesAtInitialise(bool on) { mLoadAtInitialise = on; }
    // Initialisation clears it while a "Presets" list's database is scanning; the editor side of
    // the preset lists (their PresetListEditor) sets it from setPresetListReady.
    void setPresetDatabaseReady(bool ready) { mPresetDatabaseReady = ready; }
    bool isImageLoaderBusy() const { return mLoader.isBusy(); }
    void stopImageLoader() { mLoader.stop(); }
    // The tick's step: the pass the loader waits for, a finished loader's redraw, a requested start.
    void serveImageLoader();

  private:
    HB_ViewMan& mViewMan;
    std::string mProductName;
    HB_ImageLoader mLoader;
    bool mLoadRequested = false;
    bool mLoadAtInitialise = true;
    bool mRepaintAfterLoad = false;
    bool mPresetDatabaseReady = true; // an editor without a "Presets" list never waits
};
