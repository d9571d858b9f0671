// A modulation routed, changed and removed from the editor alone, through the CLAP plug-in and the
// VST3 bundle: `q3host gui --session FILE --print-params` plays the user's steps by XTest; the matrix
// slots of the state the plug-in saves afterwards show what the steps did.
#include "FloatWav.h"
#include "TestSupport.h"
#include "ToneMeasurement.h"
#include "Q3HostSessionRun.h"
#include "ShotContext.h"
#include "X11TestRig.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace modsession
{

using q3session::HostEdit;
using q3session::runCommand;
using q3session::playSession;
using q3session::userFolders;
using q3session::SessionOutcome;

// The matrix slots of the saved state that route the source to the destination (the engine's
// patch text: "#cm=MMn" opens a slot, "Key=value" lines follow): the depth of each.
std::vector<double> routeDepths(const std::filesystem::path& base, int source, const std::string& dest)
{
    std::ifstream in(base / "state", std::ios::binary);
    std::string line, slotSource, slotDest;
    std::vector<double> depths;
    bool inSlot = false;
    while (std::getline(in, line))
    {
        if (line.rfind("#cm=", 0) == 0) inSlot = line.rfind("#cm=MM", 0) == 0, slotSource.clear(), slotDest.clear();
        if (!inSlot) continue;
        if (line.rfind("Source=", 0) == 0) slotSource = line.substr(7);
        if (line.rfind("Dest1=", 0) == 0) slotDest = line.substr(6);
        if (line.rfind("Depth1=", 0) == 0 && slotSource == std::to_string(source) && slotDest == dest)
            depths.push_back(std::stod(line.substr(7)));
    }
    return depths;
}

// A value of a module in the saved state ("#cm=MODULE" opens its section), empty when missing.
std::string moduleValue(const std::filesystem::path& base, const std::string& module, const std::string& key)
{
    std::ifstream in(base / "state", std::ios::binary);
    std::string line;
    bool inModule = false;
    while (std::getline(in, line))
    {
        if (line.rfind("#cm=", 0) == 0) inModule = line == "#cm=" + module;
        if (inModule && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

// The spectral centroid of a held note of the saved state, rendered by `q3host play` with the host's
// edits on top, over short windows while the key is held: its least and largest value and its mean.
struct CentroidRange
{
    double low = 1e9, high = 0.0, mean = 0.0;
    double swing() const { return high - low; }
};

CentroidRange heldCentroid(const std::filesystem::path& base, const std::string& plugin, const std::string& edits)
{
    const std::string wavPath = (base / "note.wav").string();
    const SessionOutcome play = runCommand(userFolders(base) + Q3_Q3HOST + " play " + plugin + " --load-state " +
                                           (base / "state").string() + edits + " --note 48:0:2 -o " + wavPath);
    const floatwav::WavData wav = floatwav::readFloatWav(wavPath);
    CentroidRange range;
    if (play.status != 0 || wav.channels < 1 || wav.rate <= 0) return {-1.0, -1.0, -1.0};
    constexpr int kOrder = 12; // 4096 samples, 85 ms at 48 kHz: steady over a period of the note
    const std::vector<float>& left = wav.samples[0];
    const size_t step = static_cast<size_t>(wav.rate) / 40, held = static_cast<size_t>(wav.rate) * 19 / 10;
    int windows = 0;
    for (size_t from = static_cast<size_t>(wav.rate) / 5; from + (size_t(1) << kOrder) < std::min(held, left.size());
         from += step, ++windows)
    {
        const double hz = tonemeasure::spectralCentroidHz(left, from, kOrder, wav.rate);
        range.low = std::min(range.low, hz);
        range.high = std::max(range.high, hz);
        range.mean += hz;
    }
    if (windows > 0) range.mean /= windows;
    return range;
}

constexpr int kLfo1 = 18, kPressure = 13; // in the engine's modulation menu
const std::string kCutoff = "Filter1:Cut";

// Window pixels of the opening layout. Filter1 joins the voice grid as a user adds it: the empty
// cell below Osc1, then "Filter1" in the module selector, so it filters Osc1's column (a module
// beside Osc1 would read its own, empty column); its panel follows Osc1's. The start-up patch
// already routes Pressure to its cutoff.
const std::string kSettle = "wait 25\n";
const std::string kAddFilter1 = "click 38 106\nwait 30\nclick 281 256\nwait 30\n";
// From LFO 1's assigner in the voice page's sources strip onto Filter1's cutoff knob (528 193).
const std::string kRouteLfo1 = "drag 558 561 -30 -368\nwait 30\n";
// The knob's matrix spot, near its top-right corner: 30 px up raises the depth by 30.
const std::string kDepthOnSpot = "drag 545 176 0 -30\nwait 30\n";
// A number typed after a click on the spot.
const std::string kTypeOnSpot = "click 545 176\nwait 10\ntype 20\nkey Return\nwait 30\n";
const std::string kRemoveFromMenu =
    "click 528 193 right\nwait 10\nmenu Remove Modulation\nwait 10\nmenu LFO 1 (MM18:1)\nwait 30\n";
const std::string kUndo = "key ctrl+z\nwait 20\n", kRedo = "key ctrl+shift+z\nwait 20\n";

} // namespace modsession

// Each step as a musician takes it, in both formats: the slot's source, target and depth after it.
TEST(Q3HostModulationSession, ARoutingIsAddedChangedAndRemovedFromTheEditorAlone)
{
    using namespace modsession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    struct Case
    {
        const char* what;
        std::string steps;
        std::vector<double> lfoDepths; // of LFO 1's routes to the cutoff
    };
    const Case cases[] = {
        {"the drop routes LFO 1 to the cutoff in a free slot", kRouteLfo1, {0.0}},
        {"a drag on the knob's spot sets the depth", kRouteLfo1 + kDepthOnSpot, {30.0}},
        {"the knob's menu removes it", kRouteLfo1 + kDepthOnSpot + kRemoveFromMenu, {}},
        {"undo brings it back", kRouteLfo1 + kDepthOnSpot + kRemoveFromMenu + kUndo, {30.0}},
        {"redo removes it again", kRouteLfo1 + kDepthOnSpot + kRemoveFromMenu + kUndo + kRedo, {}},
        {"undo of the depth leaves the route at depth 0", kRouteLfo1 + kDepthOnSpot + kUndo, {0.0}},
        {"a number typed on the spot sets the depth", kRouteLfo1 + kTypeOnSpot, {20.0}},
        {"undo of the typed depth leaves the route at depth 0", kRouteLfo1 + kTypeOnSpot + kUndo, {0.0}},
    };
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        std::string startCutoff; // as the first case leaves it: a drop moves no value
        for (const Case& c : cases)
        {
            TempFolder temp;
            const modsession::SessionOutcome run = playSession(temp.path(), plugin, kSettle + kAddFilter1 + c.steps);
            ASSERT_EQ(run.status, 0) << plugin << ": " << c.what << "\n" << run.output;
            const std::string cutoff = moduleValue(temp.path(), "Filter1", "Cut");
            if (startCutoff.empty()) startCutoff = cutoff;
            EXPECT_FALSE(cutoff.empty()) << plugin << ": " << c.what;
            EXPECT_EQ(cutoff, startCutoff) << plugin << ": " << c.what << ": the knob's own cutoff stays";
            // on a loaded machine a drag's first moves may be taken by the press, and while the editor
            // plays live audio a late motion can land after the pointer's last step: the spot raises the
            // depth by about the drag's pixels, by well over half of them and by a fifth more at most
            const std::vector<double> depths = routeDepths(temp.path(), kLfo1, kCutoff);
            ASSERT_EQ(depths.size(), c.lfoDepths.size()) << plugin << ": " << c.what;
            for (size_t k = 0; k < depths.size(); ++k)
            {
                EXPECT_LE(depths[k], c.lfoDepths[k] * 1.2 + 0.01) << plugin << ": " << c.what;
                EXPECT_GE(depths[k], c.lfoDepths[k] * 0.6 - 0.01) << plugin << ": " << c.what;
            }
            EXPECT_EQ(routeDepths(temp.path(), kPressure, kCutoff), std::vector<double>{30.0})
                << plugin << ": " << c.what << ": the patch's own route stays";
        }
    }
}

// The routing is heard: with LFO 1 on the cutoff the held note's brightness swings with the LFO,
// without it the note stays put. The host makes Filter1 a low-pass at a middle cutoff and Osc1 a
// single voice (the patch's unison beats move the spectrum by themselves).
TEST(Q3HostModulationSession, TheRoutingMovesTheCutoffInTheRenderedSound)
{
    using namespace modsession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    // by id, as both formats take them: Osc1's unison 1, Filter1 "Linear LP 24 dB" at cutoff 90
    const std::string tone = " --param 493=1 --param 1048=3 --param 1049=90";
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        double swingHz[2] = {};
        for (const bool routed : {false, true})
        {
            TempFolder temp;
            const std::string steps = kSettle + kAddFilter1 + (routed ? kRouteLfo1 + kDepthOnSpot : "");
            const SessionOutcome run = playSession(temp.path(), plugin, steps);
            ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
            ASSERT_EQ(routeDepths(temp.path(), kLfo1, kCutoff).size(), routed ? 1u : 0u) << plugin;
            swingHz[routed] = heldCentroid(temp.path(), plugin, tone).swing();
            ASSERT_GE(swingHz[routed], 0.0) << plugin << ": the note was not rendered";
        }
        EXPECT_GT(swingHz[1], 60.0) << plugin << ": the routed cutoff moves the sound";
        EXPECT_GT(swingHz[1], 3.0 * swingHz[0]) << plugin << ": unrouted swing " << swingHz[0] << " Hz";
    }
}

namespace modsession
{

// Every parameter the editor sent the host was inside gestures that all ended.
void expectBalancedGestures(const SessionOutcome& run, const std::string& what)
{
    EXPECT_FALSE(run.edits.empty()) << what << ": the host saw no edit";
    for (const HostEdit& e : run.edits)
    {
        EXPECT_GE(e.begins, 1) << what << ": parameter " << e.id << " was edited outside a gesture";
        EXPECT_EQ(e.begins, e.ends) << what << ": parameter " << e.id;
    }
}

} // namespace modsession

// A mapper's steps drawn in its panel are what it plays: Mapper 1 routed to the cutoff, set to pick
// its step by the key, and every step drawn at the top of its graph, or at the bottom; the held
// note is brighter with the steps up than down.
TEST(Q3HostModulationSession, StepsDrawnInTheMapperPanelMoveTheMappedCutoff)
{
    using namespace modsession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    constexpr int kMapper1 = 34;
    const std::string tone = " --param 493=1 --param 1048=3 --param 1049=90";
    const std::string route = "drag 710 580 -182 -387\nwait 30\n" + kDepthOnSpot; // Map1's assigner onto the cutoff
    const std::string openByKey = "click 710 580\nwait 40\nclick 866 355\nwait 20\nmenu Key\nwait 20\n";
    auto drawAcross = [](int y) { return "drag 828 " + std::to_string(y) + " 332 0\nwait 30\n"; };
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        double meanHz[2] = {};
        for (const bool up : {false, true})
        {
            TempFolder temp;
            const std::string steps = kSettle + kAddFilter1 + route + openByKey + drawAcross(up ? 274 : 330);
            const SessionOutcome run = playSession(temp.path(), plugin, steps);
            ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
            ASSERT_EQ(routeDepths(temp.path(), kMapper1, kCutoff).size(), 1u) << plugin << ": Mapper 1 on the cutoff";
            expectBalancedGestures(run, std::string(plugin) + ": the mapper's route");
            meanHz[up] = heldCentroid(temp.path(), plugin, tone).mean;
            ASSERT_GT(meanHz[up], 0.0) << plugin << ": the note was not rendered";
        }
        EXPECT_GT(meanHz[1], 1.5 * meanHz[0]) << plugin << ": steps up " << meanHz[1] << " Hz, down " << meanHz[0];
    }
}

namespace modsession
{

// Pixels brighter than the field's ground in the info field of a shot: text is shown there.
int infoFieldTextPixels(const std::string& shot)
{
    ShotContext picture;
    if (!picture.load(shot)) return -1;
    int bright = 0;
    for (int y = 8; y < 28; ++y)
        for (int x = 12; x < 278; ++x)
        {
            const auto* p = reinterpret_cast<const uint8_t*>(picture.getPixels() + static_cast<size_t>(y) * picture.getStride() + x);
            bright += std::max({p[0], p[1], p[2]}) > 150;
        }
    return bright;
}

} // namespace modsession

// The info field names what the pointer rests on from the first hover on, in both formats: the knob's
// parameter shows at once; over a control that has nothing to show (an assigner, a grid cell) the
// field keeps the last text for its hold and is then empty.
TEST(Q3HostModulationSession, TheInfoFieldShowsEachHoveredKnobAndEmptiesAfterItsHold)
{
    using namespace modsession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    struct Shot
    {
        const char* what;
        const char* steps;
        bool text;
    };
    const Shot shots[] = {
        {"the tune knob, the first hover", "hover 528 97\nwait 10\n", true},
        {"LFO 1's assigner after the hold", "hover 558 561\nwait 170\n", false},
        {"the morph knob", "hover 584 97\nwait 10\n", true},
        {"a grid cell after the hold", "hover 98 77\nwait 170\n", false},
    };
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const std::filesystem::path folder = temp.path();
        auto shotPath = [&](size_t k) { return (folder / (std::to_string(k) + ".png")).string(); };
        std::string steps = kSettle;
        for (size_t k = 0; k < std::size(shots); ++k)
            steps += shots[k].steps + std::string("shot ") + shotPath(k) + "\n";
        const SessionOutcome run = playSession(temp.path(), plugin, steps);
        ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
        for (size_t k = 0; k < std::size(shots); ++k)
        {
            const int bright = infoFieldTextPixels(shotPath(k));
            ASSERT_GE(bright, 0) << plugin << ": " << shots[k].what << ": no shot";
            if (shots[k].text)
                EXPECT_GT(bright, 40) << plugin << ": " << shots[k].what;
            else
                EXPECT_EQ(bright, 0) << plugin << ": " << shots[k].what;
        }
    }
}

namespace modsession
{

// The Matrix page; its last rows after three notches of the wheel beside the list (the free slot
// then stands at the bottom, the slot above it is the last used one).
const std::string kMatrixPage = "click 843 17\nwait 30\n";
const std::string kMatrixEnd = "wheel 20 300 -3\nwait 30\n";
const std::string kRemoveFirstSlot = "click 1165 143\nwait 30\n";
// Parameter ids, the same in both formats.
constexpr int kCutoffId = 1049, kLfo2RateId = 228, kLfo3RateId = 244;

} // namespace modsession

// Each modulation edit reaches the host inside gestures: the drop onto a knob, the depth drag on its
// spot, a wheel gesture on the knob (one undo step for its five notches) and the undo itself.
TEST(Q3HostModulationSession, EveryModulationEditIsAHostGestureAndAWheelGestureOneUndoStep)
{
    using namespace modsession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const std::string wheelDown = "wheel 528 193 -5\nwait 80\n"; // the wheel gesture ends after its pause
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder before, routed, undone;
        const SessionOutcome start = playSession(before.path(), plugin, kSettle + kAddFilter1);
        ASSERT_EQ(start.status, 0) << plugin << "\n" << start.output;
        const SessionOutcome run =
            playSession(routed.path(), plugin, kSettle + kAddFilter1 + wheelDown + kRouteLfo1 + kDepthOnSpot);
        ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
        expectBalancedGestures(run, std::string(plugin) + ": wheel, drop and depth drag");
        const int cutoff = kCutoffId;
        EXPECT_LT(run.params.at(cutoff), start.params.at(cutoff)) << plugin << ": the wheel moved the cutoff";
        ASSERT_EQ(routeDepths(routed.path(), kLfo1, kCutoff).size(), 1u) << plugin;

        const SessionOutcome back = playSession(undone.path(), plugin, kSettle + kAddFilter1 + wheelDown + kUndo);
        ASSERT_EQ(back.status, 0) << plugin << "\n" << back.output;
        expectBalancedGestures(back, std::string(plugin) + ": the wheel and its undo");
        EXPECT_EQ(back.params.at(cutoff), start.params.at(cutoff)) << plugin << ": one undo takes back five notches";
    }
}

// The × of a slot removes it and shifts every later slot up (well over a hundred parameters): all of
// them inside gestures, and one undo puts the whole matrix back.
TEST(Q3HostModulationSession, ASlotRemovedOnTheMatrixPageIsOneGestureGroupAndOneUndoStep)
{
    using namespace modsession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder before, removed, undone;
        const SessionOutcome start = playSession(before.path(), plugin, kSettle + kMatrixPage);
        ASSERT_EQ(start.status, 0) << plugin << "\n" << start.output;
        const SessionOutcome run = playSession(removed.path(), plugin, kSettle + kMatrixPage + kRemoveFirstSlot);
        ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
        expectBalancedGestures(run, std::string(plugin) + ": the slot's removal");
        EXPECT_GT(run.edits.size(), 100u) << plugin << ": the later slots moved up";
        EXPECT_TRUE(routeDepths(removed.path(), kPressure, kCutoff).size() == 1u) << plugin;

        const SessionOutcome back = playSession(undone.path(), plugin, kSettle + kMatrixPage + kRemoveFirstSlot + kUndo);
        ASSERT_EQ(back.status, 0) << plugin << "\n" << back.output;
        expectBalancedGestures(back, std::string(plugin) + ": the removal and its undo");
        EXPECT_EQ(back.params, start.params) << plugin << ": one undo brings every slot back";
    }
}

namespace modsession
{

// The matrix slots of the saved state that take a source.
int usedSlots(const std::filesystem::path& base)
{
    std::ifstream in(base / "state", std::ios::binary);
    int used = 0;
    bool inSlot = false;
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("#cm=", 0) == 0) inSlot = line.rfind("#cm=MM", 0) == 0 && line.size() > 6 && std::isdigit(line[6]);
        if (inSlot && line.rfind("Source=", 0) == 0 && line != "Source=0") ++used;
    }
    return used;
}

// A load reaches the host as one rescan of every value: each value the host saw besides came
// inside a gesture of the user's own edits.
void expectNoBareValues(const SessionOutcome& run, const std::string& what)
{
    for (const HostEdit& e : run.edits)
        EXPECT_GE(e.begins, 1) << what << ": parameter " << e.id << " reached the host as a bare value";
}

} // namespace modsession

// "Init" in the info field's menu puts the plug-in into its initial patch as one undo step, and the
// host hears that every value changed each time (a state load's rescan, no value event besides): the
// matrix is empty after it, and one undo brings the routed patch back whole.
TEST(Q3HostModulationSession, InitEmptiesTheMatrixAsOneUndoStepAndTellsTheHost)
{
    using namespace modsession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const std::string routed = kSettle + kAddFilter1 + kRouteLfo1; // no drag's pixels: each run routes alike
    const std::string init = "click 140 17\nwait 20\nmenu Init\nwait 40\n";
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder before, initialised, undone;
        const SessionOutcome start = playSession(before.path(), plugin, routed);
        ASSERT_EQ(start.status, 0) << plugin << "\n" << start.output;
        ASSERT_EQ(routeDepths(before.path(), kLfo1, kCutoff).size(), 1u) << plugin;
        EXPECT_EQ(start.valueRescans, 0) << plugin << ": the edits are gestures, not loads";

        const SessionOutcome run = playSession(initialised.path(), plugin, routed + init);
        ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
        EXPECT_EQ(usedSlots(initialised.path()), 0) << plugin << ": the initial patch routes nothing";
        EXPECT_GE(run.valueRescans, 1) << plugin << ": the host was told of the load";
        expectNoBareValues(run, std::string(plugin) + ": Init");

        const SessionOutcome back = playSession(undone.path(), plugin, routed + init + kUndo);
        ASSERT_EQ(back.status, 0) << plugin << "\n" << back.output;
        EXPECT_EQ(routeDepths(undone.path(), kLfo1, kCutoff), routeDepths(before.path(), kLfo1, kCutoff)) << plugin;
        EXPECT_EQ(usedSlots(undone.path()), usedSlots(before.path())) << plugin << ": one undo brings every slot back";
        EXPECT_EQ(back.params, start.params) << plugin << ": and every value";
        EXPECT_GT(back.valueRescans, run.valueRescans) << plugin << ": the host was told of the undo";
        expectNoBareValues(back, std::string(plugin) + ": its undo");
    }
}

// A slot is routed on the Matrix page alone: the free slot's source from its menu, then its target
// from the target menu that a click on the target cell opens.
TEST(Q3HostModulationSession, TheMatrixPageRoutesAFreeSlotByItsTargetMenu)
{
    using namespace modsession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    constexpr int kLfo2 = 19;
    const std::string steps = kSettle + kMatrixPage + kMatrixEnd + "click 144 566\nwait 20\nmenu LFO 2\nwait 20\n" +
                              "click 504 536\nwait 20\nmenu Oscillator 1\nwait 10\nmenu Volume\nwait 30\n";
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const SessionOutcome run = playSession(temp.path(), plugin, steps);
        ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
        EXPECT_EQ(routeDepths(temp.path(), kLfo2, "Osc1:Vol").size(), 1u) << plugin << ": LFO 2 routed to the volume";
        expectBalancedGestures(run, std::string(plugin) + ": the matrix page's menus");
    }
}

// A modulator nothing routes opens on a click on its handle (the sources strip, the Global page's
// graph), on its page and scrolled to, and its panel edits it.
TEST(Q3HostModulationSession, AModulatorOpensOnAClickOnItsHandleBeforeItIsRouted)
{
    using namespace modsession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    struct Case
    {
        const char* what;
        std::string open;
        int rate;
    };
    // the opened panel comes into view below LFO 1's, its Rate knob at 845 213
    const Case cases[] = {
        {"LFO 2 from the sources strip", "click 596 561\nwait 40\n", kLfo2RateId},
        {"LFO 3 from the Global page's graph", "click 1040 17\nwait 30\nclick 200 100\nwait 40\n", kLfo3RateId},
    };
    const std::string editRate = "drag 845 213 0 -20\nwait 30\n";
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
        for (const Case& c : cases)
        {
            TempFolder before, after;
            const SessionOutcome start = playSession(before.path(), plugin, kSettle);
            const SessionOutcome run = playSession(after.path(), plugin, kSettle + c.open + editRate);
            ASSERT_EQ(run.status, 0) << plugin << ": " << c.what << "\n" << run.output;
            EXPECT_GT(run.params.at(c.rate), start.params.at(c.rate)) << plugin << ": " << c.what << ": the panel edits it";
            expectBalancedGestures(run, std::string(plugin) + ": " + c.what);
        }
}

// MIDI learn to the end: learn mode on, a click arms Osc1's volume knob, controller 20 moves it and
// is assigned; out of learn mode the controller still moves the knob, and a new instance in the same
// user folders reads the assignment back.
TEST(Q3HostModulationSession, AControllerLearntInTheEditorMovesItsKnobAndStaysAssigned)
{
    using namespace modsession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    constexpr int kVolumeId = 487; // Osc1's volume, 0..100
    const std::string learnButton = "click 1122 17\nwait 20\n";
    const std::string learn = kSettle + learnButton + "click 640 97\nwait 20\ncc 20 100\nwait 30\n" + learnButton +
                              "cc 20 30\nwait 30\n";
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const SessionOutcome learnt = playSession(temp.path(), plugin, learn);
        ASSERT_EQ(learnt.status, 0) << plugin << "\n" << learnt.output;
        EXPECT_NEAR(learnt.params.at(kVolumeId), 30.0 / 127.0 * 100.0, 1.0) << plugin << ": the knob follows";
        std::ifstream file(std::filesystem::path(temp.path()) / "data" / "ostrel" / "com.ostrel.Quenta3.midiassign.txt");
        const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_NE(saved.find(":20=Osc1:Vol"), std::string::npos) << plugin << ": the assignment is saved\n" << saved;

        const SessionOutcome again = playSession(temp.path(), plugin, kSettle + "cc 20 127\nwait 30\n");
        ASSERT_EQ(again.status, 0) << plugin << "\n" << again.output;
        EXPECT_NEAR(again.params.at(kVolumeId), 100.0, 0.5) << plugin << ": a new instance keeps the assignment";
    }
}
