// A modulation routed, changed and removed from the editor alone, through the CLAP plug-in and the
// VST3 bundle: `q3host gui --session FILE --print-params` plays the user's steps by XTest; the matrix
// slot's parameters the format reports afterwards, and a held note rendered from the saved state,
// show what the steps did.
#include "TestSupport.h"
#include "ToneMeasurement.h"
#include "Wavetable/HB_WavFile.h"
#include "X11TestRig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace modsession
{

struct Run
{
    int status = -1;
    std::string output;
    std::map<int, double> params; // id: value, from the "param ID VALUE NAME" lines
};

std::string userFolders(const std::filesystem::path& base)
{
    return "HB_LOG_QUIET=1 HOME=" + (base / "home").string() + " XDG_DATA_HOME=" + (base / "data").string() +
           " XDG_CONFIG_HOME=" + (base / "config").string() + " XDG_CACHE_HOME=" + (base / "cache").string() + " ";
}

Run runCommand(const std::string& command)
{
    Run run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe))
    {
        run.output += chunk;
        std::istringstream line(chunk);
        std::string word;
        int id = 0;
        double value = 0.0;
        if (line >> word >> id >> value && word == "param") run.params[id] = value;
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Plays the steps in fresh user folders under base and saves the plug-in's state there as "state".
Run playSession(const std::filesystem::path& base, const std::string& plugin, const std::string& steps)
{
    const std::string session = (base / "session.txt").string();
    std::ofstream(session) << steps;
    return runCommand(userFolders(base) + Q3_Q3HOST + " gui " + plugin + " --session " + session +
                      " --print-params --save-state " + (base / "state").string());
}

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

// Two seconds of a held A3 from the state, as the left channel's samples and their rate; empty
// when none came.
std::vector<float> renderHeldNote(const std::filesystem::path& base, double& rate)
{
    const std::filesystem::path wav = base / "held.wav";
    const Run run = runCommand(userFolders(base) + Q3_Q3HOST + " play " + Q3_PRODUCT_CLAP + " --load-state " +
                               (base / "state").string() + " --note 57:0:2 --tail 0 -o " + wav.string());
    HB_WavFile file;
    if (run.status != 0 || !file.load(wav.string().c_str()) || file.numChannels() < 1) return {};
    rate = file.sampleRate();
    return std::vector<float>(file.channel(0), file.channel(0) + file.numSamples());
}

// The spectral centroid (Hz) of successive 4096-sample frames after the attack: the filter's
// brightness over time.
std::vector<double> centroidTrack(const std::vector<float>& x, double rate)
{
    constexpr int kOrder = 12;
    constexpr size_t kFrame = size_t(1) << kOrder;
    std::vector<double> track;
    for (size_t from = static_cast<size_t>(0.2 * rate); from + kFrame <= x.size(); from += kFrame / 2)
    {
        const std::vector<double> db = tonemeasure::spectrumDb(x, from, kOrder);
        double weighted = 0.0, total = 0.0;
        for (size_t j = 1; j < db.size(); ++j)
        {
            const double power = std::pow(10.0, db[j] / 10.0);
            weighted += power * static_cast<double>(j) * rate / static_cast<double>(kFrame);
            total += power;
        }
        track.push_back(total > 0.0 ? weighted / total : 0.0);
    }
    return track;
}

double spread(const std::vector<double>& track)
{
    if (track.empty()) return 0.0;
    const auto [low, high] = std::minmax_element(track.begin(), track.end());
    return *high - *low;
}

constexpr int kLfo1 = 18, kPressure = 13; // in the engine's modulation menu
const std::string kCutoff = "Filter1:Cut";

// Window pixels of the opening layout. Filter1 joins the voice grid as a user adds it (the empty
// cell beside Osc1, then "Filter1" in the module selector); its panel follows Osc1's. The start-up
// patch already routes Pressure to its cutoff.
const std::string kSettle = "wait 25\n";
const std::string kAddFilter1 = "click 98 77\nwait 30\nclick 281 256\nwait 30\n";
// From LFO 1's assigner in the voice page's sources strip onto Filter1's cutoff knob (528 256).
const std::string kRouteLfo1 = "drag 558 561 -30 -305\nwait 30\n";
// The knob's matrix spot, near its top-right corner: 30 px up raises the depth by 30.
const std::string kDepthOnSpot = "drag 545 239 0 -30\nwait 30\n";
const std::string kRemoveFromMenu =
    "click 528 256 right\nwait 10\nmenu Remove Modulation\nwait 10\nmenu LFO 1 (MM18:1)\nwait 30\n";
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
    };
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
        for (const Case& c : cases)
        {
            TempFolder temp;
            const Run run = playSession(temp.path(), plugin, kSettle + kAddFilter1 + c.steps);
            ASSERT_EQ(run.status, 0) << plugin << ": " << c.what << "\n" << run.output;
            EXPECT_EQ(routeDepths(temp.path(), kLfo1, kCutoff), c.lfoDepths) << plugin << ": " << c.what;
            EXPECT_EQ(routeDepths(temp.path(), kPressure, kCutoff), std::vector<double>{30.0})
                << plugin << ": " << c.what << ": the patch's own route stays";
        }
}

// The routing moves the filter: a held note's brightness swings with LFO 1 once the route has a
// depth, and stays put without it.
TEST(Q3HostModulationSession, TheRoutedLfoMovesTheCutoffInTheRenderedNote)
{
    using namespace modsession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    TempFolder plain, routed;
    ASSERT_EQ(playSession(plain.path(), Q3_PRODUCT_CLAP, kSettle + kAddFilter1).status, 0);
    ASSERT_EQ(playSession(routed.path(), Q3_PRODUCT_CLAP, kSettle + kAddFilter1 + kRouteLfo1 + kDepthOnSpot).status, 0);
    double rate = 0.0;
    const std::vector<float> still = renderHeldNote(plain.path(), rate), moving = renderHeldNote(routed.path(), rate);
    ASSERT_FALSE(still.empty());
    ASSERT_FALSE(moving.empty());
    const double stillSpread = spread(centroidTrack(still, rate)), movingSpread = spread(centroidTrack(moving, rate));
    EXPECT_GT(movingSpread, 4.0 * stillSpread + 50.0)
        << "centroid swing " << movingSpread << " Hz with the route, " << stillSpread << " Hz without";
}
