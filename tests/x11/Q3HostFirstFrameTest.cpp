// The editor's first picture is the page it settles on: the racks stand where their members end
// and the curve editor's tools sit in their places, in the CLAP plug-in and the VST3 bundle. A
// session's first shot is taken as soon as the window shows the editor.
#include "Q3HostSessionRun.h"
#include "ShotContext.h"
#include "TestSupport.h"
#include "X11TestRig.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace
{

// Rows of the window above the scope and the keyboard: the pages, which nothing animates at rest.
constexpr int kPageRows = 420;

// How many pixels of the page rows differ between two shots of one size; -1 when they cannot be read.
long differingPagePixels(const std::filesystem::path& first, const std::filesystem::path& later)
{
    ShotContext a, b;
    if (!a.load(first.string()) || !b.load(later.string())) return -1;
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.getHeight() < kPageRows)
        return -1;
    long differing = 0;
    for (int y = 0; y < kPageRows; ++y)
    {
        const uint32_t* rowA = a.getPixels() + static_cast<size_t>(y) * static_cast<size_t>(a.getStride());
        const uint32_t* rowB = b.getPixels() + static_cast<size_t>(y) * static_cast<size_t>(b.getStride());
        for (int x = 0; x < a.getWidth(); ++x)
            differing += rowA[x] != rowB[x];
    }
    return differing;
}

} // namespace

TEST(Q3HostFirstFrame, TheFirstPictureIsTheSettledPage)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const std::filesystem::path first = std::filesystem::path(temp.path()) / "first.png";
        const std::filesystem::path settled = std::filesystem::path(temp.path()) / "settled.png";
        const q3session::SessionOutcome run = q3session::playSession(
            temp.path(), plugin, "shot " + first.string() + "\nwait 40\nshot " + settled.string() + "\n");
        ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
        EXPECT_EQ(differingPagePixels(first, settled), 0)
            << plugin << ": the first picture moved on afterwards";
    }
}
