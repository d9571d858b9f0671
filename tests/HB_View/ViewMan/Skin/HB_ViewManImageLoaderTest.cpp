#include "ViewMan/Core/HB_ViewMan.h"

#include "Drawing/HB_X11_Graphic.h"
#include "TestSupport.h"
#include "ViewMan/Skin/HB_SkinImages.h"
#include "png/PngWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// A view manager with image graphics of count small PNG files, all in use.
struct LoaderRig
{
    TempFolder temp;
    HB_ViewMan viewMan;
    std::vector<HB_X11_Graphic*> images;

    LoaderRig(int count, int missing = 0)
    {
        const std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
        for (int i = 0; i < count + missing; ++i)
        {
            const auto path = std::filesystem::path(temp.path()) / ("loader" + std::to_string(i) + ".png");
            if (i < count) HB_Png::writeFile(path.string(), pixels.data(), 4, 4, 16);
            images.push_back(new HB_X11_Graphic(&viewMan, path.string(), 0));
            viewMan.addGraphic(images.back());
            images.back()->attach(nullptr);
        }
    }

    int loaded() const
    {
        int n = 0;
        for (HB_X11_Graphic* image : images)
            n += image->isLoaded() ? 1 : 0;
        return n;
    }

    // Ticks until the loader ends; the loaded counts seen, each once, in order.
    std::vector<int> tickUntilIdle()
    {
        std::vector<int> seen{loaded()};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            viewMan.timerTick();
            if (loaded() != seen.back()) seen.push_back(loaded());
        } while (viewMan.getImages().isImageLoaderBusy() && std::chrono::steady_clock::now() < until);
        viewMan.timerTick();
        return seen;
    }
};

} // namespace

TEST(HB_ViewManImageLoader, PassesServeTenImagesEachAndAnEmptyPassEnds)
{
    LoaderRig rig(25);
    rig.viewMan.timerTick();
    EXPECT_FALSE(rig.viewMan.getImages().isImageLoaderBusy()); // nothing requested yet
    rig.viewMan.getImages().requestImageLoad(true);
    rig.viewMan.timerTick();
    ASSERT_TRUE(rig.viewMan.getImages().isImageLoaderBusy());
    EXPECT_EQ(rig.tickUntilIdle(), (std::vector<int>{0, 10, 20, 25}));
    EXPECT_FALSE(rig.viewMan.getImages().isImageLoaderBusy());
}

TEST(HB_ViewManImageLoader, WaitsForThePresetDatabaseAndEndsDespiteBrokenFiles)
{
    LoaderRig rig(3, 2);
    rig.viewMan.getImages().setPresetDatabaseReady(false);
    rig.viewMan.getImages().requestImageLoad(false);
    for (int i = 0; i < 3; ++i)
        rig.viewMan.timerTick();
    EXPECT_FALSE(rig.viewMan.getImages().isImageLoaderBusy());
    rig.viewMan.getImages().setPresetDatabaseReady(true);
    rig.viewMan.timerTick();
    ASSERT_TRUE(rig.viewMan.getImages().isImageLoaderBusy());
    // the two missing files are tried once, then the loader ends instead of passing forever
    EXPECT_EQ(rig.tickUntilIdle().back(), 3);
    EXPECT_FALSE(rig.viewMan.getImages().isImageLoaderBusy());
    EXPECT_TRUE(rig.images[3]->hasLoadFailed());
    EXPECT_TRUE(rig.images[4]->hasLoadFailed());
}

TEST(HB_ViewManImageLoader, ClosingStopsALoaderThatWaits)
{
    auto rig = std::make_unique<LoaderRig>(2);
    rig->viewMan.getImages().requestImageLoad(false);
    rig->viewMan.timerTick();
    ASSERT_TRUE(rig->viewMan.getImages().isImageLoaderBusy());
    EXPECT_EQ(rig->loaded(), 0);
    rig->viewMan.beforeDelete(); // during the start delay: the loader ends before the graphics go
    EXPECT_FALSE(rig->viewMan.getImages().isImageLoaderBusy());
    rig->viewMan.timerTick(); // a closed editor's tick starts nothing
    EXPECT_FALSE(rig->viewMan.getImages().isImageLoaderBusy());
}
