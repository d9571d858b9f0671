#include "Platform/png/PngDecoder.h"
#include "TestSupport.h"
#include "X11TestRig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    while (std::fgets(chunk, sizeof chunk, pipe))
        run.output += chunk;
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
        const HostRun run = runQ3Host("HB_LOG_QUIET=1", "--screenshot " + shot + " --seconds 1", plugin);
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
        } cases[] = {{"top bar", 6, 18, 0x14, 0x17, 0x1b},
                     {"voice page", 6, 40, 0x23, 0x2a, 0x33},
                     {"scope and keyboard", 6, 596, 0x1a, 0x1e, 0x24}};
        for (const auto& c : cases)
        {
            const uint8_t* p = &pixels[(static_cast<size_t>(c.y) * width + c.x) * 4];
            EXPECT_EQ(p[0], c.r) << plugin << " " << c.area;
            EXPECT_EQ(p[1], c.g) << plugin << " " << c.area;
            EXPECT_EQ(p[2], c.b) << plugin << " " << c.area;
        }
        // the panels' own images lie over the voice rack: the first oscillator's, halfway down its gradient
        const uint8_t* panel = &pixels[(117 * static_cast<size_t>(width) + 634) * 4];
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
        // three seconds: the voice rack slides its panels in once the editor's first tick has come, and
        // the curve tools' palette animates its cells to their places, slower on a loaded machine
        const std::string shot = (base / name).string();
        const HostRun run = runQ3Host(environment, "--screenshot " + shot + " --seconds 3", plugin);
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
    const size_t colour = text.find("name='voiceBackground' rgba='232a33ff'");
    ASSERT_NE(colour, std::string::npos);
    text.replace(text.find("232a33ff", colour), 8, "ff0000ff");
    std::ofstream(script, std::ios::trunc) << text;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> own = shoot(alone.string(), "user.png", width, height);
    ASSERT_EQ(own.size(), static_cast<size_t>(1200) * 600 * 4);
    const uint8_t* band = &own[(40 * static_cast<size_t>(width) + 6) * 4];
    EXPECT_EQ(band[0], 0xff);
    EXPECT_EQ(band[1], 0x00);
    EXPECT_EQ(band[2], 0x00);
}

// The product's knob look shows its value: knobs drawn with the default skin's own knob lines, bound
// to parameters at known places of their ranges, each carry their pointer at the angle that place
// gives on the dial's 300 degree sweep (0 at the top, clockwise positive).
TEST(Q3HostGui, TheProductsKnobsPointAtTheirValues)
{
    namespace fs = std::filesystem;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    TempFolder temp;
    const fs::path base = temp.path();
    const fs::path skin = base / "data" / "ostrel" / "Quenta3" / "Skin";
    fs::create_directories(skin);
    fs::copy(fs::path(Q3_SOURCE_DIR) / "Projects" / "Quenta3" / "Skin", skin, fs::copy_options::recursive);
    std::string knobLook; // the product's lines for one knob, its name left open
    {
        std::ifstream in(skin / "Scripts" / "Quenta3.txt");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("PROPERTY control='Filter1CutKnob' ", 0) == 0)
                knobLook += line.replace(0, std::strlen("PROPERTY control='Filter1CutKnob'"),
                                         "PROPERTY control='%'") +
                            "\n";
    }
    ASSERT_FALSE(knobLook.empty());
    struct Case
    {
        const char* module;
        const char* parameter;
        float degrees; // where the opening value sits on the sweep
    };
    const Case cases[] = {{"Filter1", "Cut", 150.f},  // 150 of 0..150
                          {"Filter1", "Res", -150.f}, // 0 of 0..100
                          {"Osc1", "Pos", 0.f},       // 50 of 0..100
                          {"Osc1", "Pitch", -37.5f},  // -12 of -48..48
                          {"Osc1", "Vol", 15.f}};     // 55 of 0..100
    // a row of dials 44 wide, 60 apart, from (20, 20)
    std::string script = "CONTROL type='Layout-Stack' name='Main' bounds='0 0 1200 600' parent='root'\n"
                         "CONTROL type='Layout-Stack' name='Dials' bounds='0 0 1200 84' parent='Main'\n"
                         "PROPERTY control='Dials' name='orientation' id='0' value='horizontal'\n"
                         "PROPERTY control='Dials' name='margin H' id='0' value='20'\n"
                         "PROPERTY control='Dials' name='margin V' id='0' value='20'\n"
                         "PROPERTY control='Dials' name='spacing' id='0' value='16'\n";
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string name = "Dial" + std::to_string(i);
        script += "CONTROL type='Knob' name='" + name + "' bounds='0 0 44 44' parent='Dials'\n";
        std::string look = knobLook;
        for (size_t at; (at = look.find("'%'")) != std::string::npos;)
            look.replace(at, 3, "'" + name + "'");
        script += look + "PARAMETER control='" + name + "' port='Knob Value' module='" + cases[i].module +
                  "' parameter='" + cases[i].parameter + "'\n";
    }
    std::ofstream(skin / "Scripts" / "Quenta3.txt", std::ios::trunc) << script;
    const std::string shot = (base / "dials.png").string();
    const HostRun run = runQ3Host("HB_LOG_QUIET=1 HOME=" + (base / "home").string() +
                                      " XDG_DATA_HOME=" + (base / "data").string() +
                                      " XDG_CACHE_HOME=" + (base / "cache").string(),
                                  "--screenshot " + shot + " --seconds 0.6", Q3_PRODUCT_CLAP);
    ASSERT_EQ(run.status, 0) << run.output;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = q3hostGuiShot(shot, width, height);
    ASSERT_EQ(width, 1200u);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // the pointer: the near-white pixels inside the dial's dark disc
        const float cx = 20.f + 60.f * static_cast<float>(i) + 22.f, cy = 42.f;
        float sx = 0.f, sy = 0.f;
        int count = 0;
        for (int y = 20; y < 64; ++y)
            for (int x = static_cast<int>(cx) - 22; x < static_cast<int>(cx) + 22; ++x)
            {
                const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
                const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
                if (dx * dx + dy * dy > 16.f * 16.f || p[0] < 200 || p[1] < 200 || p[2] < 220) continue;
                sx += dx;
                sy += dy;
                ++count;
            }
        ASSERT_GT(count, 8) << cases[i].module << "/" << cases[i].parameter << ": no pointer drawn";
        const float degrees = std::atan2(sx / count, -sy / count) * 180.f / 3.14159265f;
        EXPECT_NEAR(degrees, cases[i].degrees, 6.f) << cases[i].module << "/" << cases[i].parameter;
    }
}

// The product's skin loads whole: every control type it names has its class, every PARAMETER line
// finds its port, and every pane a button or selector names exists.
TEST(Q3HostGui, TheProductsSkinLoadsWithoutRegistryOrBindingWarnings)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    TempFolder temp;
    const std::filesystem::path base = temp.path();
    const HostRun run = runQ3Host("HB_LOG_QUIET=0 HB_LOG_VERBOSE=1 HOME=" + (base / "home").string() +
                                      " XDG_DATA_HOME=" + (base / "data").string() +
                                      " XDG_CACHE_HOME=" + (base / "cache").string(),
                                  "--seconds 0.6", Q3_PRODUCT_CLAP);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_NE(run.output.find("Quenta3.skin/Scripts/Quenta3.txt"), std::string::npos)
        << "the product's skin loaded";
    for (const char* warning : {"NO SUCH CONTROL TYPE", "wrong port", "WOOOPS", "not built: its parent"})
        EXPECT_EQ(run.output.find(warning), std::string::npos) << warning << " in:\n" << run.output;
}

// The editor while the plug-in plays in real time: the chord given on the command line lights its
// keys on the on-screen keyboard, the scope draws its trace and the recording holds its sound,
// where the same editor without notes shows unlit keys and flat lines; a press on a key plays too.
TEST(Q3HostGui, TheEditorShowsAndRecordsWhatThePluginPlays)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    TempFolder temp;
    const std::filesystem::path base = temp.path();
    const std::string environment = "HB_LOG_QUIET=1 HOME=" + (base / "home").string() +
                                    " XDG_DATA_HOME=" + (base / "data").string() +
                                    " XDG_CONFIG_HOME=" + (base / "config").string() +
                                    " XDG_CACHE_HOME=" + (base / "cache").string();
    // the recording's peak, from the line q3host prints; -1 when it printed none
    const auto recordedPeak = [](const std::string& output)
    {
        const size_t at = output.find(": peak ", output.find("q3host gui: recorded "));
        return at == std::string::npos ? -1.0 : std::atof(output.c_str() + at + 7);
    };
    struct Shot
    {
        std::vector<uint8_t> pixels;
        uint32_t width = 0, height = 0;
        const uint8_t* at(uint32_t x, uint32_t y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
    };
    const auto readShot = [](const std::filesystem::path& png)
    {
        Shot shot;
        shot.pixels = q3hostGuiShot(png.string(), shot.width, shot.height);
        return shot;
    };
    // three shots a fifth of a second apart: the scope shows what its last refresh caught, which on a
    // busy machine may be a moment late
    const std::filesystem::path session = base / "shots.txt";
    std::ofstream(session) << "wait 50\nshot " << (base / "0.png").string() << "\nwait 10\nshot "
                           << (base / "1.png").string() << "\nwait 10\nshot " << (base / "2.png").string() << "\n";
    const auto play = [&](const std::string& name, const std::string& notes, std::vector<Shot>& shots)
    {
        const HostRun run = runQ3Host(environment,
                                      notes + " --record " + (base / (name + ".wav")).string() + " --session " +
                                          session.string(),
                                      Q3_PRODUCT_CLAP);
        EXPECT_EQ(run.status, 0) << run.output;
        for (const char* png : {"0.png", "1.png", "2.png"})
        {
            shots.push_back(readShot(base / png));
            std::filesystem::rename(base / png, base / (name + "-" + png));
        }
        return run;
    };
    std::vector<Shot> silentShots, chordShots;
    const HostRun quiet = play("silent", "", silentShots);
    const HostRun played = play("chord", "--notes \"60:0.1:8 64:0.1:8 67:0.1:8\"", chordShots);
    const Shot& silent = silentShots.front();
    const Shot& chord = chordShots.front();
    ASSERT_EQ(silent.width, 1200u);
    for (const Shot& shot : chordShots)
        ASSERT_EQ(shot.width, 1200u);
    EXPECT_EQ(recordedPeak(quiet.output), 0.0) << quiet.output;
    EXPECT_GT(recordedPeak(played.output), 0.1) << played.output;

    // the white keys of C4, E4 and G4 (window pixels, low on the key where no black key lies)
    for (const uint32_t x : {708u, 752u, 797u})
        EXPECT_GT(int(chord.at(x, 535)[0]), int(silent.at(x, 535)[0]) + 40) << "the key at x " << x << " is lit";
    EXPECT_EQ(chord.at(730, 535)[0], silent.at(730, 535)[0]) << "D4 is not played";
    size_t traced = 0;
    for (const Shot& shot : chordShots)
    {
        size_t differing = 0;
        for (uint32_t y = 432; y < 588; ++y)
            for (uint32_t x = 12; x < 376; ++x)
                differing += std::abs(int(shot.at(x, y)[1]) - int(silent.at(x, y)[1])) > 24;
        traced = std::max(traced, differing);
    }
    EXPECT_GT(traced, 100u) << "the scope draws the chord's trace";

    // a press held on the keyboard's C4 plays it
    const std::filesystem::path press = base / "press.txt";
    std::ofstream(press) << "wait 25\ndrag 708 535 0 0\nwait 10\n";
    const HostRun pressed = runQ3Host(environment,
                                      "--session " + press.string() + " --record " +
                                          (base / "press.wav").string(),
                                      Q3_PRODUCT_CLAP);
    EXPECT_EQ(pressed.status, 0) << pressed.output;
    EXPECT_GT(recordedPeak(pressed.output), 0.001) << pressed.output;
}
