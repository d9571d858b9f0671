// Settings of the default skin that a musician finds beside what they belong to, set in the editor
// alone through the CLAP plug-in and the VST3 bundle (`q3host gui --session FILE` plays the steps
// by XTest and saves the plug-in's state): the saved state holds what was set, and a render of it
// is heard as the setting says.
#include "FloatWav.h"
#include "Q3HostSessionRun.h"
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
std::string moduleSetting(const std::filesystem::path& state, const std::string& module, const std::string& key)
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

// The RMS level in dBFS of the left channel from `from` to `to` seconds; -999 for no signal.
double levelDb(const floatwav::WavData& wav, double from, double to)
{
    if (wav.channels < 1 || wav.rate <= 0) return 999.0;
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
    const SessionOutcome play = runCommand(userFolders(base) + Q3_Q3HOST + " play " + plugin + " --load-state " +
                                           (base / "state").string() + " --note 60:0:0.5 --tail 6 -o " + wav);
    if (play.status != 0) return 999.0;
    return levelDb(floatwav::readFloatWav(wav), 4.5, 5.0);
}

} // namespace skincontrols

// Each switch set in its panel lands in the saved state under its module's key; the state left
// alone keeps the switch off.
TEST(Q3HostSkinControlsSession, EachSwitchSetInItsPanelIsWhatTheStateSaves)
{
    using namespace skincontrols;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const struct
    {
        const char* what;
        std::string steps;
        const char *module, *key;
    } cases[] = {
        {"MPE input on the Global page", mpeInputOn(), "MPE", "Status"},
        {"FX grid bypass on the FX page", kFxGridBypassed, "FXGrid", "GByp"},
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
            EXPECT_EQ(moduleSetting(std::filesystem::path(temp.path()) / "state", c.module, c.key), "1")
                << plugin << ": " << c.what;
            EXPECT_EQ(moduleSetting(std::filesystem::path(untouched.path()) / "state", c.module, c.key), "0")
                << plugin << ": " << c.what << " left alone";
        }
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
