// The Global page's performance settings set from the editor alone, through the CLAP plug-in and the
// VST3 bundle, and heard: `q3host gui --session FILE` plays the user's steps by XTest and saves the
// plug-in's state; a second run plays that state in real time with the host's controller steps and
// records it, and the recording is measured.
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

namespace settingssession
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

std::string coreSetting(const std::filesystem::path& state, const std::string& key)
{
    return moduleSetting(state, "VAzad", key);
}

// The stereo balance of a recording over windows of 100 ms: (right - left) / (right + left) of
// their RMS levels, -1 hard left, +1 hard right; windows below -60 dBFS are left out.
struct BalanceRange
{
    double low = 1.0, high = -1.0;
};

BalanceRange balanceRange(const floatwav::WavData& wav)
{
    BalanceRange range;
    if (wav.channels != 2 || wav.rate <= 0) return range;
    const size_t window = static_cast<size_t>(wav.rate) / 10;
    for (size_t from = 0; from + window <= wav.samples[0].size(); from += window)
    {
        double left = 0.0, right = 0.0;
        for (size_t i = from; i < from + window; ++i)
        {
            left += double(wav.samples[0][i]) * wav.samples[0][i];
            right += double(wav.samples[1][i]) * wav.samples[1][i];
        }
        left = std::sqrt(left / double(window));
        right = std::sqrt(right / double(window));
        if (left + right < 2e-3) continue;
        const double balance = (right - left) / (right + left);
        range.low = std::min(range.low, balance);
        range.high = std::max(range.high, balance);
    }
    return range;
}

// Window pixels of the opening layout. From Control A's assigner in the voice page's sources strip
// onto Osc1's Pan knob (696 97), then 40 px up on the knob's matrix spot: Control A pans the voice
// by about 0.3 of the balance at its largest. The patch alone leans left by less than 0.1 at times.
const std::string kSettle = "wait 25\n";
constexpr double kPanned = 0.18, kCentred = 0.12;
const std::string kRouteControlAToPan = "drag 406 580 290 -483\nwait 30\ndrag 713 80 0 -40\nwait 30\n";
// The Global page, scrolled by six wheel steps over the left column's margin to its CONTROLS A-D
// and SWING panels.
std::string openControlsPanel()
{
    std::string steps = "click 1042 17\nwait 30\n";
    for (int i = 0; i < 6; ++i)
        steps += "wheel 12 450 -1\nwait 5\n";
    return steps;
}
const std::string kControlAOnCC20 = "click 66 153\nwait 20\nmenu CC 20\nwait 20\n";
const std::string kControlABipolar = "click 66 170\nwait 20\nmenu Bipolar\nwait 20\n";
// From MSEG 1's assigner onto Osc1's Pan knob, 60 px up on its spot: the start-up MSEG's attack,
// timed in quarter notes, pans the voice to the right and back to its sustain.
const std::string kRouteMseg1ToPan = "drag 710 561 -14 -464\nwait 30\ndrag 713 80 0 -60\nwait 30\n";
// The swing knob turned fully up (the Global page scrolled as above); its note stays 1/4.
const std::string kFullSwing = "drag 49 285 0 -200\nwait 30\n";

// Controller 20 at its least, middle and largest value, a second each, while a note is held.
const std::string kSweepCC20 = "wait 25\ncc 20 0\nwait 50\ncc 20 64\nwait 50\ncc 20 127\nwait 50\n";

// The saved state played in real time with the controller sweep, Osc1 at one unison voice (the
// patch's unison spreads its voices across the field by itself): the balance range heard.
BalanceRange sweptBalance(const std::filesystem::path& base, const std::string& plugin)
{
    const std::string single = (base / "single").string();
    const SessionOutcome set =
        runCommand(userFolders(base) + Q3_Q3HOST + " play " + plugin + " --load-state " +
                   (base / "state").string() + " --param 493=1 --save-state " + single);
    if (set.status != 0) return {};
    const std::string sweep = (base / "sweep.txt").string(), wav = (base / "sweep.wav").string();
    std::ofstream(sweep) << kSweepCC20;
    const SessionOutcome run =
        runCommand(userFolders(base) + Q3_Q3HOST + " gui " + plugin + " --load-state " + single +
                   " --notes 48:0:30 --session " + sweep + " --record " + wav);
    if (run.status != 0) return {};
    return balanceRange(floatwav::readFloatWav(wav));
}

// When the balance of a held note, rendered offline from the saved state (Osc1 at one unison voice),
// is farthest right: seconds from the note's start, over windows of 20 ms.
double balancePeakSeconds(const std::filesystem::path& base, const std::string& plugin)
{
    const std::string wavPath = (base / "note.wav").string();
    const SessionOutcome play =
        runCommand(userFolders(base) + Q3_Q3HOST + " play " + plugin + " --load-state " +
                   (base / "state").string() + " --param 493=1 --note 48:0:2 -o " + wavPath);
    const floatwav::WavData wav = floatwav::readFloatWav(wavPath);
    if (play.status != 0 || wav.channels != 2 || wav.rate <= 0) return -1.0;
    const size_t window = static_cast<size_t>(wav.rate) / 50;
    double best = -2.0, at = -1.0;
    for (size_t from = 0; from + window <= wav.samples[0].size() && from < size_t(wav.rate) * 2;
         from += window)
    {
        double left = 0.0, right = 0.0;
        for (size_t i = from; i < from + window; ++i)
        {
            left += double(wav.samples[0][i]) * wav.samples[0][i];
            right += double(wav.samples[1][i]) * wav.samples[1][i];
        }
        if (left + right < 1e-8) continue;
        const double balance = (std::sqrt(right) - std::sqrt(left)) / (std::sqrt(right) + std::sqrt(left));
        if (balance > best) best = balance, at = double(from + window / 2) / wav.rate;
    }
    return at;
}

} // namespace settingssession

// Control A's controller and polarity picked on the Global page: the controller then moves what
// Control A modulates (here the voice's pan), one way while positive and both ways while bipolar;
// without the assignment the same controller moves nothing.
TEST(Q3HostSettingsSession, ControlAFollowsTheControllerAndPolarityPickedOnTheGlobalPage)
{
    using namespace settingssession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    struct Case
    {
        const char* what;
        std::string steps;
        const char *controller, *bipolar;
        bool bothWays; // the pan swings to the left too
    };
    const std::string assign = openControlsPanel() + kControlAOnCC20;
    const Case cases[] = {
        {"positive: controller 20 pans one way", assign, "20", "0", false},
        {"bipolar: controller 20 pans both ways", assign + kControlABipolar, "20", "1", true},
    };
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        for (const Case& c : cases)
        {
            TempFolder temp;
            const SessionOutcome run =
                playSession(temp.path(), plugin, kSettle + kRouteControlAToPan + c.steps);
            ASSERT_EQ(run.status, 0) << plugin << ": " << c.what << "\n" << run.output;
            EXPECT_EQ(coreSetting(std::filesystem::path(temp.path()) / "state", "CtrlA"), c.controller)
                << plugin << ": " << c.what;
            EXPECT_EQ(coreSetting(std::filesystem::path(temp.path()) / "state", "bCA"), c.bipolar)
                << plugin << ": " << c.what;
            const BalanceRange heard = sweptBalance(temp.path(), plugin);
            EXPECT_GE(heard.high, kPanned)
                << plugin << ": " << c.what << ": heard " << heard.low << ".." << heard.high;
            if (c.bothWays)
                EXPECT_LE(heard.low, -kPanned) << plugin << ": " << c.what;
            else
                EXPECT_GE(heard.low, -kCentred) << plugin << ": " << c.what << ": it stays on one side";
        }
        // the route alone: Control A keeps its start-up controller, and controller 20 leaves the pan
        TempFolder temp;
        const SessionOutcome run = playSession(temp.path(), plugin, kSettle + kRouteControlAToPan);
        ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
        EXPECT_EQ(coreSetting(std::filesystem::path(temp.path()) / "state", "CtrlA"), "2") << plugin;
        const BalanceRange heard = sweptBalance(temp.path(), plugin);
        EXPECT_LT(heard.high, kCentred) << plugin << ": the unassigned controller moved the pan";
        EXPECT_GT(heard.low, -kCentred) << plugin << ": the unassigned controller moved the pan";
    }
}

// The swing set on the Global page moves a tempo-synced modulator's timing in the sound: with full
// swing over quarter notes the swung clock starts each half note slowly, so the MSEG's attack peak
// comes later (at 120 BPM a peak at 0.4 s moves to about 0.6 s).
TEST(Q3HostSettingsSession, SwingSetOnTheGlobalPageDelaysASyncedModulator)
{
    using namespace settingssession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        double peak[2] = {};
        for (const bool swung : {false, true})
        {
            TempFolder temp;
            const std::string steps =
                kSettle + kRouteMseg1ToPan + (swung ? openControlsPanel() + kFullSwing : "");
            const SessionOutcome run = playSession(temp.path(), plugin, steps);
            ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
            EXPECT_EQ(coreSetting(std::filesystem::path(temp.path()) / "state", "Swing"),
                      swung ? "100.00" : "0.00")
                << plugin;
            peak[swung] = balancePeakSeconds(temp.path(), plugin);
            ASSERT_GT(peak[swung], 0.0) << plugin << ": the note was not rendered";
        }
        EXPECT_GT(peak[1], peak[0] + 0.1)
            << plugin << ": the swung peak at " << peak[1] << " s, straight at " << peak[0];
    }
}

namespace settingssession
{

// The pixel of a shot at a window point (premultiplied RGBA as the decoder gives it); 0 when the
// shot cannot be read.
uint32_t pixelAt(const std::filesystem::path& shot, int x, int y)
{
    ShotContext picture;
    if (!picture.load(shot.string())) return 0;
    return picture.getPixels()[static_cast<size_t>(y) * static_cast<size_t>(picture.getStride()) + size_t(x)];
}

} // namespace settingssession

// The curve editor's Listen and Help switches light while they are on, as its lit mode does: Osc1's
// panel on the voice page, each switch clicked on and off, the shots' pixels at the cells' left
// ends (clear of their names) read against the lit Edit cell's.
TEST(Q3HostCurveEditorSession, ListenAndHelpLightWhileTheyAreOn)
{
    using namespace settingssession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    constexpr int kListenX = 510, kHelpX = 598, kViewY = 352; // the View row's cells
    constexpr int kEditX = 598, kModeY = 394;                 // the Mode row's lit Edit cell
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const std::filesystem::path base = temp.path();
        auto shot = [&](const char* name) { return "wait 20\nshot " + (base / name).string() + "\n"; };
        const std::string steps = kSettle + shot("off.png") + "click 546 357\n" + shot("listen.png") +
                                  "click 635 357\n" + shot("both.png") + "click 546 357\n" +
                                  shot("help.png") + "click 635 357\n" + shot("none.png");
        const SessionOutcome run = playSession(base, plugin, steps);
        ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
        const uint32_t lit = pixelAt(base / "off.png", kEditX, kModeY);
        ASSERT_NE(lit, 0u) << plugin;
        struct Case
        {
            const char* shot;
            bool listen, help;
        };
        for (const Case& c :
             {Case{"off.png", false, false}, Case{"listen.png", true, false}, Case{"both.png", true, true},
              Case{"help.png", false, true}, Case{"none.png", false, false}})
        {
            EXPECT_EQ(pixelAt(base / c.shot, kListenX, kViewY) == lit, c.listen)
                << plugin << ": Listen in " << c.shot;
            EXPECT_EQ(pixelAt(base / c.shot, kHelpX, kViewY) == lit, c.help)
                << plugin << ": Help in " << c.shot;
        }
    }
}

// Every kind of modulator opens from its handle in the voice page's sources strip before anything
// routes it, and the opened panel edits it: each handle clicked in a session of its own, then the
// first control of the panel the rack brings into view (an envelope's, a mod maths' or a mapper's
// at the rack's foot, an MSEG's, taller than the rack, at its head) dragged up, or the mapper's
// mode picked.
TEST(Q3HostModulationHandles, EveryKindOfModulatorOpensFromItsHandleBeforeItIsRouted)
{
    using namespace settingssession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    struct Case
    {
        const char* what;
        std::string steps;
        const char *module, *key;
    };
    const Case cases[] = {
        {"Envelope 3", "click 482 561\nwait 40\ndrag 845 278 0 -20\nwait 30\n", "Env3", "Attack"},
        {"MSEG 2", "click 748 561\nwait 40\ndrag 845 70 0 -20\nwait 30\n", "MSEG2", "Attack"},
        {"ModMath 2", "click 900 580\nwait 40\ndrag 845 363 0 -20\nwait 30\n", "MMath2", "x"},
        {"Mapper 4", "click 824 580\nwait 40\nclick 866 355\nwait 20\nmenu Key\nwait 20\n", "MMap4", "Mode"},
    };
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder start;
        ASSERT_EQ(playSession(start.path(), plugin, kSettle).status, 0) << plugin;
        for (const Case& c : cases)
        {
            TempFolder temp;
            const SessionOutcome run = playSession(temp.path(), plugin, kSettle + c.steps);
            ASSERT_EQ(run.status, 0) << plugin << ": " << c.what << "\n" << run.output;
            const std::string before =
                moduleSetting(std::filesystem::path(start.path()) / "state", c.module, c.key);
            const std::string after =
                moduleSetting(std::filesystem::path(temp.path()) / "state", c.module, c.key);
            ASSERT_FALSE(before.empty()) << plugin << ": " << c.what;
            ASSERT_FALSE(after.empty()) << plugin << ": " << c.what;
            EXPECT_NE(after, before) << plugin << ": " << c.what << ": the opened panel edits it";
        }
    }
}

// The wheel over Osc1's curve editor, which has no zoom, scrolls the voice rack as it does over the
// rest of the panel: one step moves the panel up by the rest of its height (82 px), so the View
// row's Listen cell comes under a click 82 px higher and lights there.
TEST(Q3HostCurveEditorSession, TheWheelOverACurveEditorWithoutZoomScrollsTheRack)
{
    using namespace settingssession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    constexpr int kScrolled = 82;
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const std::filesystem::path base = temp.path();
        const std::string steps = kSettle + "wheel 640 250 -1\nwait 20\nclick 546 " +
                                  std::to_string(357 - kScrolled) + "\nwait 20\nshot " +
                                  (base / "scrolled.png").string() + "\n";
        const SessionOutcome run = playSession(base, plugin, steps);
        ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
        const std::filesystem::path shot = base / "scrolled.png";
        const uint32_t lit = pixelAt(shot, 598, 394 - kScrolled); // the Edit cell, moved up with it
        ASSERT_NE(lit, 0u) << plugin;
        EXPECT_EQ(pixelAt(shot, 510, 352 - kScrolled), lit)
            << plugin << ": Listen lit where the rack moved it";
    }
}

namespace settingssession
{

// The amplitude of frequency hz over samples [from, from + count) (a single-bin DFT).
double amplitudeAt(const std::vector<float>& x, double rate, size_t from, size_t count, double hz)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < count && from + i < x.size(); ++i)
    {
        const double phase = 2.0 * M_PI * hz * double(i) / rate;
        re += x[from + i] * std::cos(phase);
        im += x[from + i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / double(count);
}

// The second harmonic of a held note of the saved state against its first, rendered offline with
// Osc1 at one plain voice and its curve morph at morph (0 the first curve, 100 the second); the
// note (A3) is searched around 220 Hz, where the calibration leaves it.
double secondHarmonic(const std::filesystem::path& base, const std::string& plugin, int morph)
{
    const std::string wavPath = (base / ("morph" + std::to_string(morph) + ".wav")).string();
    const std::string fixture =
        " --param Osc1/Unison=1 --param Osc1/Tune=0 --param Osc1FX1/Bypass=1 --param "
        "Osc1FX2/Bypass=1 --param \"Rev1/Dry/Wet Mix=0\" --param \"Osc1/Curve Morph=" +
        std::to_string(morph) + "\"";
    const SessionOutcome play =
        runCommand(userFolders(base) + Q3_Q3HOST + " play " + plugin + " --load-state " +
                   (base / "state").string() + fixture + " --note 57:0:2 --tail 0 -o " + wavPath);
    const floatwav::WavData wav = floatwav::readFloatWav(wavPath);
    if (play.status != 0 || wav.channels < 1 || wav.rate <= 0) return -1.0;
    const std::vector<float>& left = wav.samples[0];
    const size_t from = size_t(wav.rate), count = size_t(wav.rate) / 4;
    double f0 = 0.0, first = 0.0;
    for (double hz = 200.0; hz < 240.0; hz += 0.5)
        if (const double a = amplitudeAt(left, wav.rate, from, count, hz); a > first) first = a, f0 = hz;
    return first > 0.0 ? amplitudeAt(left, wav.rate, from, count, 2.0 * f0) / first : -1.0;
}

} // namespace settingssession

// The curve editor's Morph mode shows Osc1's second curve (the triangle the patch morphs to) below
// the first: its peak dragged to the right makes it lopsided, which the oscillator plays at full
// morph (a second harmonic where the triangle has none), while the first curve plays on unchanged.
TEST(Q3HostCurveEditorSession, TheMorphModesTargetCurveIsWhatPlaysAtFullMorph)
{
    using namespace settingssession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const std::string morphMode = "click 725 399\nwait 30\n", movePeak = "drag 640 262 60 0\nwait 30\n";
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder untouched, edited;
        ASSERT_EQ(playSession(untouched.path(), plugin, kSettle + morphMode).status, 0) << plugin;
        const SessionOutcome run = playSession(edited.path(), plugin, kSettle + morphMode + movePeak);
        ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
        // the engine's state either format saves, played through the CLAP plug-in by its names
        const double triangle = secondHarmonic(untouched.path(), Q3_PRODUCT_CLAP, 100);
        const double lopsided = secondHarmonic(edited.path(), Q3_PRODUCT_CLAP, 100);
        ASSERT_GE(triangle, 0.0) << plugin;
        EXPECT_LT(triangle, 0.02) << plugin << ": the patch's second curve is a triangle";
        EXPECT_GT(lopsided, 0.15) << plugin << ": the moved peak plays at full morph";
        EXPECT_NEAR(secondHarmonic(edited.path(), Q3_PRODUCT_CLAP, 0),
                    secondHarmonic(untouched.path(), Q3_PRODUCT_CLAP, 0), 0.01)
            << plugin << ": the first curve plays as before";
    }
}
