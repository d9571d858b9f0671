// Settings of the default skin that a musician finds beside what they belong to, set in the editor
// alone through the CLAP plug-in and the VST3 bundle (`q3host gui --session FILE` plays the steps
// by XTest and saves the plug-in's state): the saved state holds what was set, and a render of it
// is heard as the setting says.
#include "FloatWav.h"
#include "Q3HostSessionRun.h"
#include "ShotContext.h"
#include "TestSupport.h"
#include "X11TestRig.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace skincontrols
{

using q3session::playSession;
using q3session::runCommand;
using q3session::SessionOutcome;
using q3session::userFolders;

// The value of a module's setting ("Key=value" in the module's "#cm=" section) of the saved state.
std::string moduleSetting(const std::filesystem::path& state, const std::string& module,
                          const std::string& key)
{
    std::ifstream in(state, std::ios::binary);
    bool inModule = false;
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("#cm=", 0) == 0) inModule = line == "#cm=" + module;
        if (inModule && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

// Window pixels of the opening layout. The Global page, scrolled by six wheel steps over the left
// column's margin to its CONTROLS A-D panel, whose last row ends in the MPE input switch.
std::string mpeInputOn()
{
    std::string steps = "wait 25\nclick 1042 17\nwait 30\n";
    for (int i = 0; i < 6; ++i)
        steps += "wheel 12 450 -1\nwait 5\n";
    return steps + "click 241 219\nwait 30\n";
}
// The FX page's bypass switch under its grid.
const std::string kFxGridBypassed = "wait 25\nclick 744 18\nwait 30\nclick 188 258\nwait 30\n";
// The Global page's second column wheeled down to the end of its SCOPE panel, where the scope's
// value grid is set to its most lines and its afterglow knob turned fully up.
const std::string kScopeLook =
    "wait 25\nclick 1042 17\nwait 30\nwheel 600 300 -12\nwait 30\n"
    "click 517 547\nwait 20\nmenu Many Lines\nwait 20\ndrag 446 523 0 -200\nwait 20\n";
// The voice page, where the scope is, shot once its graph has drawn.
std::string voicePageShot(const std::filesystem::path& shot)
{
    return "click 643 18\nwait 60\nshot " + shot.string() + "\n";
}

// How many pixels of the voice page's scope differ between two shots; -1 when they cannot be read.
long differingScopePixels(const std::filesystem::path& first, const std::filesystem::path& second)
{
    constexpr int kLeft = 8, kTop = 428, kRight = 380, kBottom = 592; // window pixels of the scope
    ShotContext a, b;
    if (!a.load(first.string()) || !b.load(second.string())) return -1;
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.getHeight() < kBottom ||
        a.getWidth() < kRight)
        return -1;
    long differing = 0;
    for (int y = kTop; y < kBottom; ++y)
    {
        const uint32_t* rowA = a.getPixels() + static_cast<size_t>(y) * static_cast<size_t>(a.getStride());
        const uint32_t* rowB = b.getPixels() + static_cast<size_t>(y) * static_cast<size_t>(b.getStride());
        for (int x = kLeft; x < kRight; ++x)
            differing += rowA[x] != rowB[x];
    }
    return differing;
}

// The RMS level in dBFS of the left channel from `from` to `to` seconds; -999 for no signal, NaN
// (which every comparison fails) for no recording.
double levelDb(const floatwav::WavData& wav, double from, double to)
{
    if (wav.channels < 1 || wav.rate <= 0) return std::nan("");
    const auto& left = wav.samples[0];
    const size_t begin = size_t(from * wav.rate), end = std::min(left.size(), size_t(to * wav.rate));
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += double(left[i]) * left[i];
    if (end <= begin || sum <= 0.0) return -999.0;
    return 10.0 * std::log10(sum / double(end - begin));
}

// Half a second of middle C rendered offline from the saved state, 6 s of tail: the level after the
// voice's release is over (the start-up patch releases in 3.6 s), where only an effect's tail sounds.
double tailLevelDb(const std::filesystem::path& base, const std::string& plugin)
{
    const std::string wav = (base / "note.wav").string();
    const SessionOutcome play =
        runCommand(userFolders(base) + Q3_Q3HOST + " play " + plugin + " --load-state " +
                   (base / "state").string() + " --note 60:0:0.5 --tail 6 -o " + wav);
    if (play.status != 0) return std::nan("");
    return levelDb(floatwav::readFloatWav(wav), 4.5, 5.0);
}

} // namespace skincontrols

// Each setting made in its panel lands in the saved state under its module's key; the state left
// alone keeps the default.
TEST(Q3HostSkinControlsSession, EachSettingMadeInItsPanelIsWhatTheStateSaves)
{
    using namespace skincontrols;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const struct
    {
        const char* what;
        std::string steps;
        const char *module, *key, *set, *untouched;
    } cases[] = {
        {"MPE input on the Global page", mpeInputOn(), "MPE", "Status", "1", "0"},
        {"FX grid bypass on the FX page", kFxGridBypassed, "FXGrid", "GByp", "1", "0"},
        {"scope's value grid on the Global page", kScopeLook, "Scope", "GridY", "3", "1"},
        {"scope's afterglow on the Global page", kScopeLook, "Scope", "AGlow", "100.00", "50.00"},
    };
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder untouched;
        ASSERT_EQ(playSession(untouched.path(), plugin, "wait 25\n").status, 0) << plugin;
        for (const auto& c : cases)
        {
            TempFolder temp;
            const SessionOutcome run = playSession(temp.path(), plugin, c.steps);
            ASSERT_EQ(run.status, 0) << plugin << ": " << c.what << "\n" << run.output;
            EXPECT_EQ(moduleSetting(std::filesystem::path(temp.path()) / "state", c.module, c.key), c.set)
                << plugin << ": " << c.what;
            EXPECT_EQ(moduleSetting(std::filesystem::path(untouched.path()) / "state", c.module, c.key),
                      c.untouched)
                << plugin << ": " << c.what << " left alone";
        }
    }
}

// The scope's value grid set on the Global page draws on the voice page's scope: at rest its traces
// are flat, and the grid adds its lines and their labels (1.00 and -1.00 about each trace's zero).
TEST(Q3HostSkinControlsSession, TheScopesValueGridSetOnTheGlobalPageDrawsOnItsGraph)
{
    using namespace skincontrols;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const std::filesystem::path folder = temp.path();
        std::filesystem::create_directories(folder / "a");
        std::filesystem::create_directories(folder / "b");
        ASSERT_EQ(
            playSession(folder / "a", plugin, "wait 25\n" + voicePageShot(folder / "untouched.png")).status,
            0);
        ASSERT_EQ(playSession(folder / "b", plugin, kScopeLook + voicePageShot(folder / "grid.png")).status,
                  0);
        EXPECT_GT(differingScopePixels(folder / "untouched.png", folder / "grid.png"), 500) << plugin;
    }
}

// The FX grid's bypass heard: the start-up patch's reverb rings on after the voice has ended, and
// with the grid bypassed nothing sounds there.
TEST(Q3HostSkinControlsSession, TheFxGridBypassedOnItsPageSilencesTheReverbsTail)
{
    using namespace skincontrols;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder untouched, bypassed;
        ASSERT_EQ(playSession(untouched.path(), plugin, "wait 25\n").status, 0) << plugin;
        ASSERT_EQ(playSession(bypassed.path(), plugin, kFxGridBypassed).status, 0) << plugin;
        EXPECT_GT(tailLevelDb(untouched.path(), plugin), -120.0) << plugin << ": the reverb's tail";
        EXPECT_LT(tailLevelDb(bypassed.path(), plugin), -200.0) << plugin << ": bypassed, a tail sounds";
    }
}
