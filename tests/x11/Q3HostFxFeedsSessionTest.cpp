// An effect placed in FX column 2 works on Bus 1, which nothing feeds in the start-up patch: the
// FX page shows that column's send and bus volume beside the grid, and turning both up there makes
// the column heard. Through the CLAP plug-in and the VST3 bundle; the saved state and its render
// show what the steps did.
#include "FloatWav.h"
#include "Q3HostSessionRun.h"
#include "TestSupport.h"
#include "X11TestRig.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

// A value of a module in the saved state ("#cm=MODULE" opens its section), NaN when missing.
double stateValue(const fs::path& base, const std::string& module, const std::string& key)
{
    std::ifstream in(base / "state", std::ios::binary);
    bool inModule = false;
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("#cm=", 0) == 0) inModule = line == "#cm=" + module;
        if (inModule && line.rfind(key + "=", 0) == 0) return std::stod(line.substr(key.size() + 1));
    }
    return std::nan("");
}

// The RMS level of a held chord rendered from the saved state; -1 when it was not rendered.
double renderedLevel(const fs::path& base, const std::string& plugin)
{
    const std::string wavPath = (base / "chord.wav").string();
    const q3session::SessionOutcome play = q3session::runCommand(
        q3session::userFolders(base) + Q3_Q3HOST + " play " + plugin + " --load-state " +
        (base / "state").string() + " --notes \"48:0:1.5 55:0:1.5 64:0:1.5\" -o " + wavPath);
    const floatwav::WavData wav = floatwav::readFloatWav(wavPath);
    if (play.status != 0 || wav.channels < 1) return -1.0;
    double sum = 0.0;
    size_t count = 0;
    for (const std::vector<float>& channel : wav.samples)
        for (float s : channel)
            sum += static_cast<double>(s) * s, ++count;
    return count ? std::sqrt(sum / static_cast<double>(count)) : -1.0;
}

// Window pixels: the FX page, its grid's second column, the effect list's Filter 5 (as the
// reference session picks it), and the feeds panel's Send 1 and Bus 1 Vol knobs.
const std::string kPlaceInColumn2 =
    "wait 30\nclick 744 18\nwait 30\nclick 98 77\nwait 60\nclick 281 174\nwait 60\n";
const std::string kTurnUpBus1 = "drag 98 407 0 -150\nwait 20\ndrag 98 480 0 -150\nwait 20\n";

} // namespace

TEST(Q3HostFxFeedsSession, AnEffectInColumn2IsHeardOnceItsBusIsFedAndReturned)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder placed, fed;
        const q3session::SessionOutcome first =
            q3session::playSession(placed.path(), plugin, kPlaceInColumn2);
        ASSERT_EQ(first.status, 0) << plugin << "\n" << first.output;
        EXPECT_EQ(stateValue(placed.path(), "GridMix", "Send1"), 0.0) << plugin << ": nothing sends to Bus 1";
        EXPECT_EQ(stateValue(placed.path(), "MainMix", "VolBus1"), 0.0) << plugin << ": Bus 1 returns at 0";

        const q3session::SessionOutcome second =
            q3session::playSession(fed.path(), plugin, kPlaceInColumn2 + kTurnUpBus1);
        ASSERT_EQ(second.status, 0) << plugin << "\n" << second.output;
        EXPECT_GT(stateValue(fed.path(), "GridMix", "Send1"), 50.0) << plugin << ": the panel's Send 1 knob";
        EXPECT_GT(stateValue(fed.path(), "MainMix", "VolBus1"), 50.0)
            << plugin << ": the panel's Bus 1 Vol knob";

        const double silentColumn = renderedLevel(placed.path(), plugin);
        const double heardColumn = renderedLevel(fed.path(), plugin);
        ASSERT_GT(silentColumn, 0.0) << plugin << ": the chord was not rendered";
        EXPECT_GT(heardColumn, silentColumn * 1.2)
            << plugin << ": Bus 1 joins Main (" << silentColumn << " -> " << heardColumn << " RMS)";
    }
}
