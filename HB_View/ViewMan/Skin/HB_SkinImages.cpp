/*
 * Turns the PNG files of a skin's folder tree into graphics registered with the view manager, and
 * drives the background image loader. scanImages() resets the shared gImageScan, and the recursive
 * scan then carries the theme, the current animation and the path index through it.
 * serveImageLoader() is the periodic step that feeds the loader its passes, asks for the repaint
 * when it ends and starts it when a load was requested.
 */
#include "ViewMan/Skin/HB_SkinImages.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_MultiFrameGraphic.h"
#include "Drawing/HB_X11_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Skin/HB_GraphicPaths.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Lies above kLastFolderDepth, so a flat scan never descends into subfolders.
constexpr int kFlatDepth = 256;
constexpr int kLastFolderDepth = 99;
// Counts the extension too; createGraphic() returns null for a longer name and the scan skips that
// file.
constexpr size_t kMaxImageNameBytes = 63;

// Process-wide like the GUI thread that runs every scan; reset by each scanImages.
struct ImageScanState
{
    int32_t themeIndex = 0;
    HB_MultiFrameGraphic* animation = nullptr; // borrowed: owned by the graphic list
    int32_t pathIndex = 0;
    std::set<fs::path> visited; // resolved folders: a link back to one of them is not followed again
};
ImageScanState gImageScan;

// Entries sorted by name, so graphics, path indexes and frames never depend on the file system.
std::vector<fs::directory_entry> sortedEntries(const fs::path& folder)
{
    // A folder that cannot be read gives an empty list. The order is bytewise, so "10.png" comes
    // before "2.png" and frame numbers need leading zeros to play in sequence.
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b)
              { return a.path().filename().native() < b.path().filename().native(); });
    return entries;
}

} // namespace

HB_Graphic* HB_SkinImages::createGraphic(const std::string& path, int32_t themeIndex)
{
    const std::string name = fs::path(path).filename().string();
    if (name.empty() || name.size() > kMaxImageNameBytes) return nullptr;
    return new HB_X11_Graphic(&mViewMan, path, themeIndex);
}

namespace
{

// Depth 1 is the folder given to scanImages(). In Animations/Spin/01.png, listing depth 1 sets the
// path index to 4 for "Animations", listing depth 2 creates the multi-frame graphic "Spin", and
// depth 3 adds 01.png to it as a frame.
void scanImageFolder(HB_SkinImages& images, HB_ViewMan& viewMan, const fs::path& folder, int depth,
                     const std::string& productName)
{
    std::error_code error;
    const fs::path resolved = fs::canonical(folder, error);
    // A folder already visited ends the recursion here, which also stops links that form a cycle.
    if (error || !gImageScan.visited.insert(resolved).second) return;
    for (const fs::directory_entry& entry : sortedEntries(resolved))
    {
        const bool isFolder = entry.is_directory(error) && !error;
        if (depth > kLastFolderDepth || !isFolder)
        {
            // vector images join here when their graphic class exists
            const std::string extension = entry.path().extension().string();
            if (extension != ".png" && extension != ".PNG") continue;
            HB_Graphic* graphic = images.createGraphic(entry.path().string(), gImageScan.themeIndex);
            if (graphic == nullptr) continue;
            if (depth == 3 && gImageScan.animation != nullptr)
                gImageScan.animation->add(graphic);
            else
            {
                viewMan.addGraphic(graphic);
                // An image outside an animation ends the current one, so later images are not
                // added to it as frames.
                gImageScan.animation = nullptr;
            }
            graphic->setPathIndex(gImageScan.pathIndex);
            continue;
        }
        // A path with a trailing slash has an empty filename; its parent_path() then yields the
        // folder itself.
        const fs::path named = folder.filename().empty() ? folder.parent_path() : folder;
        const std::string parent = named.filename().string(); // as listed, not where a link leads
        const std::string name = entry.path().filename().string();
        if (parent == "Animations" || parent == "Stickers")
        {
            auto* animation = new HB_MultiFrameGraphic(&viewMan, gImageScan.themeIndex);
            // Set before the recursion below, which adds the frames to this graphic.
            gImageScan.animation = animation;
            viewMan.addGraphic(animation);
            animation->setName(name.c_str());
            animation->setPathIndex(HB_GraphicPaths::find(parent.c_str()));
        }
        else
        {
            if (depth == 2 && name != productName) HB_STD::debugPrint("omitting dir %s", entry.path().c_str());
            gImageScan.animation = nullptr;
            gImageScan.pathIndex = HB_GraphicPaths::find(name.c_str());
        }
        scanImageFolder(images, viewMan, entry.path(), depth + 1, productName);
    }
}

} // namespace

void HB_SkinImages::scanImages(const std::string& folder, int32_t themeIndex)
{
    gImageScan = ImageScanState{};
    gImageScan.themeIndex = themeIndex;
    if (!folder.empty()) scanImageFolder(*this, mViewMan, folder, 1, mProductName);
}

void HB_SkinImages::scanImageFolderFlat(const std::string& folder)
{
    // Only the visited set is cleared, so a folder scanned before can be scanned again; the theme
    // and path index of the last scan still apply.
    gImageScan.visited.clear();
    scanImageFolder(*this, mViewMan, folder, kFlatDepth, mProductName);
}

void HB_SkinImages::requestImageLoad(bool repaintAfterLoad)
{
    mLoadRequested = true;
    // Only ever raised here, so a later request without repaint does not cancel an earlier one
    // that wants it.
    if (repaintAfterLoad) mRepaintAfterLoad = true;
}

void HB_SkinImages::serveImageLoader()
{
    HB_ImageLoader& loader = mLoader;
    if (loader.wantsPass())
    {
        // The loader asks for a pass only after finishing the previous one, so that pass's
        // failures are complete here. The pass merely points at this local set, which has to
        // outlive the broadcast.
        const std::set<std::string> failed = loader.takeFailures();
        HB_ImageLoadPass pass;
        pass.failedKeys = &failed;
        // Without an object host the pass stays empty, and serving it ends the loader.
        if (HB_ObjectHost* host = mViewMan.getObjectHost())
            host->broadcast(nullptr, HB_Graphic::kFlagGraphic, HB_Graphic::kMessageLoadImages, 0, &pass);
        loader.servePass(std::move(pass.decodes));
    }
    if (loader.takeFinished() && mRepaintAfterLoad)
    {
        mRepaintAfterLoad = false;
        mViewMan.requestRedraw();
    }
    // A request made while a loader runs, or before the preset database is ready, stays pending
    // until a later call finds both conditions met.
    if (mPresetDatabaseReady && mLoadRequested && !loader.isBusy())
    {
        mLoadRequested = false;
        loader.start();
    }
}
