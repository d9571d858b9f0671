#include "Platform/png/PngDecoder.h"
#include "TestSupport.h"
#include "X11TestRig.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

struct HostRun
{
    int status;
    std::string output;
};

HostRun runQ3Host(const std::string& environment, const std::string& arguments,
                  const std::string& plugin = Q3_TEST_SINE_PLUGIN)
{
    const std::string command = environment + " " + Q3_Q3HOST + " gui " + plugin + " " + arguments + " 2>&1";
    HostRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe)) run.output += chunk;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The screenshot's pixels (RGBA) and size; empty after a failure.
std::vector<uint8_t> q3hostGuiShot(const std::string& path, uint32_t& width, uint32_t& height)
{
    std::vector<uint8_t> file, pixels;
    std::string error;
    if (!HB_Png::readFile(path, file, &error)) return {};
    const bool decoded = HB_Png::decode(
        file.data(), file.size(),
        [&](uint32_t w, uint32_t h)
        {
            width = w;
            height = h;
            pixels.resize(static_cast<size_t>(w) * h * 4);
            return pixels.data();
        },
        &error);
    return decoded ? pixels : std::vector<uint8_t>{};
}

} // namespace

// The product's editor through both plug-in formats, as a host opens it: each area's background
// colour at its place in a frame of the editor's size.
TEST(Q3HostGui, TheProductsEditorPaintsItsAreasThroughBothFormats)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    std::filesystem::create_directories(Q3_X11_SCREENS);
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        const std::string shot = std::string(Q3_X11_SCREENS) + "/q3host-gui-" +
                                 std::filesystem::path(plugin).filename().string() + ".png";
        std::filesystem::remove(shot);
        const HostRun run = runQ3Host("HB_LOG_QUIET=1", "--screenshot " + shot + " --seconds 0.6", plugin);
        ASSERT_EQ(run.status, 0) << plugin << ": " << run.output;
        uint32_t width = 0, height = 0;
        const std::vector<uint8_t> pixels = q3hostGuiShot(shot, width, height);
        ASSERT_EQ(width, 1200u) << plugin;
        ASSERT_EQ(height, 600u) << plugin;
        const struct
        {
            const char* area;
            uint32_t x, y;
            uint8_t r, g, b;
        } cases[] = {{"oscillators", 6, 75, 0x2a, 0x34, 0x40},
                     {"filters", 6, 225, 0x3a, 0x2a, 0x40},
                     {"modulators", 6, 375, 0x2a, 0x40, 0x34},
                     {"effects", 6, 525, 0x40, 0x38, 0x2a}};
        for (const auto& c : cases)
        {
            const uint8_t* p = &pixels[(static_cast<size_t>(c.y) * width + c.x) * 4];
            EXPECT_EQ(p[0], c.r) << plugin << " " << c.area;
            EXPECT_EQ(p[1], c.g) << plugin << " " << c.area;
            EXPECT_EQ(p[2], c.b) << plugin << " " << c.area;
        }
        // the panels' own images lie over the bands: the first oscillator's, halfway down its gradient
        const uint8_t* panel = &pixels[(75 * static_cast<size_t>(width) + 150) * 4];
        EXPECT_NEAR(panel[0], 52, 6) << plugin;
        EXPECT_NEAR(panel[1], 65, 6) << plugin;
        EXPECT_NEAR(panel[2], 80, 6) << plugin;
    }
}

TEST(Q3HostGui, TestSinesEditorIsScreenshotAtItsSizeAndColour)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    std::filesystem::create_directories(Q3_X11_SCREENS);
    const std::string shot = std::string(Q3_X11_SCREENS) + "/q3host-gui-TestSine.png";
    std::filesystem::remove(shot);
    const HostRun run = runQ3Host("", "--screenshot " + shot + " --seconds 0.3");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("editor 320 x 200"), std::string::npos) << run.output;
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(HB_Png::readFile(shot, file, &error)) << error;
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(HB_Png::decode(
        file.data(), file.size(),
        [&](uint32_t w, uint32_t h)
        {
            width = w;
            height = h;
            pixels.resize(static_cast<size_t>(w) * h * 4);
            return pixels.data();
        },
        &error))
        << error;
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 200u);
    size_t wrong = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] != 48 || pixels[i + 1] != 144 || pixels[i + 2] != 208 || pixels[i + 3] != 255) ++wrong;
    EXPECT_EQ(wrong, 0u) << "every pixel shows the editor's colour";
}

TEST(Q3HostGui, NoEditorOrNoDisplayEndsWithAClearMessage)
{
    struct Case
    {
        const char* environment;
        const char* message;
    };
    const Case cases[] = {
        {"Q3_TEST_SINE_FAULT=nogui", "the plug-in has no embeddable x11 editor"},
        {"DISPLAY=:9999", "no X display could be opened"},
    };
    for (const Case& c : cases)
    {
        const HostRun run = runQ3Host(c.environment, "--seconds 0.1");
        EXPECT_EQ(run.status, 1) << c.environment << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

// The plug-in file copied alone into an empty folder (no skin beside it, no build tree in reach)
// opens the full editor from the skin it carries, pixel for pixel as the installed one; a skin in
// the user's data folder still wins over the carried one.
TEST(Q3HostGui, APluginFileCopiedAloneOpensItsFullEditor)
{
    namespace fs = std::filesystem;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    TempFolder temp;
    const fs::path base = temp.path();
    const fs::path alone = base / "alone" / "Quenta3.clap";
    fs::create_directories(alone.parent_path());
    fs::copy_file(Q3_PRODUCT_CLAP, alone);
    const std::string environment = "HB_LOG_QUIET=1 HOME=" + (base / "home").string() +
                                    " XDG_DATA_HOME=" + (base / "data").string() +
                                    " XDG_CACHE_HOME=" + (base / "cache").string();
    auto shoot = [&](const std::string& plugin, const std::string& name, uint32_t& width, uint32_t& height)
    {
        const std::string shot = (base / name).string();
        const HostRun run = runQ3Host(environment, "--screenshot " + shot + " --seconds 0.6", plugin);
        EXPECT_EQ(run.status, 0) << plugin << ": " << run.output;
        return q3hostGuiShot(shot, width, height);
    };
    uint32_t installedWidth = 0, installedHeight = 0, aloneWidth = 0, aloneHeight = 0;
    const std::vector<uint8_t> installed =
        shoot(Q3_PRODUCT_CLAP, "installed.png", installedWidth, installedHeight);
    const std::vector<uint8_t> carried = shoot(alone.string(), "alone.png", aloneWidth, aloneHeight);
    EXPECT_EQ(aloneWidth, 1200u);
    EXPECT_EQ(aloneHeight, 600u);
    ASSERT_EQ(carried.size(), installed.size());
    size_t differing = 0;
    for (size_t i = 0; i < carried.size(); ++i)
        differing += carried[i] != installed[i];
    EXPECT_EQ(differing, 0u) << "the carried skin paints the installed one's picture";

    // the user's copy of the skin, with the oscillators' band in red
    fs::path unpacked;
    for (const fs::directory_entry& entry : fs::directory_iterator(base / "cache" / "ostrel" / "Quenta3"))
        unpacked = entry.path();
    ASSERT_FALSE(unpacked.empty()) << "the carried skin is unpacked into the user's cache";
    const fs::path user = base / "data" / "ostrel" / "Quenta3" / "Skin";
    fs::copy(unpacked, user, fs::copy_options::recursive);
    const fs::path script = user / "Scripts" / "Quenta3.txt";
    std::string text;
    {
        std::ifstream in(script);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t colour = text.find("name='oscBackground' rgba='2a3440ff'");
    ASSERT_NE(colour, std::string::npos);
    text.replace(text.find("2a3440ff", colour), 8, "ff0000ff");
    std::ofstream(script, std::ios::trunc) << text;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> own = shoot(alone.string(), "user.png", width, height);
    ASSERT_EQ(own.size(), static_cast<size_t>(1200) * 600 * 4);
    const uint8_t* band = &own[(75 * static_cast<size_t>(width) + 6) * 4];
    EXPECT_EQ(band[0], 0xff);
    EXPECT_EQ(band[1], 0x00);
    EXPECT_EQ(band[2], 0x00);
}
