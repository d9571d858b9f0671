// The filter panel's stored settings edited from the editor alone, through the CLAP plug-in and the
// VST3 bundle: `q3host gui --session FILE` picks the oversampling exponent in its menu and types the
// stage and feedback bias over their knobs; the state the plug-in saves afterwards holds what was set,
// an undo takes the last edit back, and the sound of the saved state is the sound without the edits
// (no filter kernel reads the three).
#include "FloatWav.h"
#include "Q3HostSessionRun.h"
#include "TestSupport.h"
#include "X11TestRig.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace filtersession
{

using q3session::runCommand;
using q3session::playSession;
using q3session::userFolders;
using q3session::SessionOutcome;

// The "Key=value" lines of one module's section of the saved state (the engine's patch text:
// "#cm=NAME" opens a section).
std::map<std::string, std::string> sectionOf(const std::filesystem::path& base, const std::string& module)
{
    std::ifstream in(base / "state", std::ios::binary);
    std::map<std::string, std::string> values;
    bool inside = false;
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("#cm=", 0) == 0) inside = line == "#cm=" + module;
        const size_t equals = line.find('=');
        if (inside && line[0] != '#' && equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// The largest sample difference between the renders of two saved states, one held note each; a
// negative value when a render failed.
double largestRenderDifference(const std::filesystem::path& one, const std::filesystem::path& other,
                               const std::string& plugin)
{
    floatwav::WavData wav[2];
    const std::filesystem::path* states[2] = {&one, &other};
    for (int k = 0; k < 2; ++k)
    {
        const std::string wavPath = (*states[k] / "note.wav").string();
        const SessionOutcome play = runCommand(userFolders(*states[k]) + Q3_Q3HOST + " play " + plugin +
                                               " --load-state " + (*states[k] / "state").string() +
                                               " --note 48:0:1 -o " + wavPath);
        wav[k] = floatwav::readFloatWav(wavPath);
        if (play.status != 0 || wav[k].channels < 1) return -1.0;
    }
    if (wav[0].samples[0].size() != wav[1].samples[0].size()) return -1.0;
    double largest = 0.0, level = 0.0;
    for (int c = 0; c < wav[0].channels; ++c)
        for (size_t i = 0; i < wav[0].samples[c].size(); ++i)
        {
            largest = std::max(largest, double(std::fabs(wav[0].samples[c][i] - wav[1].samples[c][i])));
            level = std::max(level, double(std::fabs(wav[0].samples[c][i])));
        }
    return level > 0.01 ? largest : -1.0; // a silent render would prove nothing
}

// Window pixels of the opening layout. Filter1 joins the voice grid below Osc1, so it filters Osc1's
// column; its panel follows Osc1's. Under its main knobs: the oversampling display, then the two
// small bias knobs.
const std::string kSettle = "wait 25\n";
const std::string kAddFilter1 = "click 38 106\nwait 30\nclick 281 256\nwait 30\n";
const std::string kOversample3 = "click 594 269\nwait 10\nmenu 3\nwait 20\n";
// a '-' typed after the digits turns the typed number negative
const std::string kTypedBiases = "click 643 270\ntype 35\nkey Return\nwait 10\nclick 717 270\ntype 40-\nkey Return\nwait 20\n";
const std::string kUndo = "key ctrl+z\nwait 20\n";

} // namespace filtersession

// Each edit lands in the saved state of Filter1 alone; the host sees no parameter move, since the
// three are the editor's and the saved state's, not the host's.
TEST(Q3HostFilterPanelSession, TheOversamplingAndTheBiasesAreSetFromThePanel)
{
    using namespace filtersession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    struct Case
    {
        const char* what;
        std::string steps;
        const char *oversample, *stageBias, *feedbackBias;
    };
    const Case cases[] = {
        {"the menu and the typed values set all three", kOversample3 + kTypedBiases, "3", "35.00", "-40.00"},
        {"undo takes the feedback bias back", kOversample3 + kTypedBiases + kUndo, "3", "35.00", "0.00"},
    };
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
        for (const Case& c : cases)
        {
            TempFolder temp;
            const SessionOutcome run = playSession(temp.path(), plugin, kSettle + kAddFilter1 + c.steps);
            ASSERT_EQ(run.status, 0) << plugin << ": " << c.what << "\n" << run.output;
            std::map<std::string, std::string> filter1 = sectionOf(temp.path(), "Filter1");
            EXPECT_EQ(filter1["OSam"], c.oversample) << plugin << ": " << c.what;
            EXPECT_EQ(filter1["SBias"], c.stageBias) << plugin << ": " << c.what;
            EXPECT_EQ(filter1["FBBias"], c.feedbackBias) << plugin << ": " << c.what;
            std::map<std::string, std::string> filter2 = sectionOf(temp.path(), "Filter2");
            EXPECT_EQ(filter2["OSam"] + " " + filter2["SBias"] + " " + filter2["FBBias"], "0 0.00 0.00")
                << plugin << ": " << c.what << ": the other filters keep theirs";
            EXPECT_TRUE(run.edits.empty()) << plugin << ": " << c.what << ": the host saw an edit";
        }
}

// The filter renders Osc1's note the same with and without the three set: no kernel reads them.
TEST(Q3HostFilterPanelSession, TheStoredSettingsLeaveTheSoundAsItIs)
{
    using namespace filtersession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder plain, edited;
        ASSERT_EQ(playSession(plain.path(), plugin, kSettle + kAddFilter1).status, 0) << plugin;
        ASSERT_EQ(playSession(edited.path(), plugin, kSettle + kAddFilter1 + kOversample3 + kTypedBiases).status, 0)
            << plugin;
        ASSERT_EQ(sectionOf(edited.path(), "Filter1")["FBBias"], "-40.00") << plugin;
        EXPECT_EQ(largestRenderDifference(plain.path(), edited.path(), plugin), 0.0) << plugin;
    }
}

// An edit the host sees no value of still leaves its project unsaved: the plug-in says its state
// changed (CLAP state.mark_dirty, VST3 IComponentHandler2::setDirty) at each editor tick with an
// edit. The opening alone is no edit.
TEST(Q3HostFilterPanelSession, TheHostHearsOfEditsItSeesNoValueOf)
{
    using namespace filtersession;
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const std::string kDrawOnOsc1 = "drag 514 204 252 106\nwait 15\n"; // across Osc1's curve editor
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        int marks[4] = {};
        const std::string sessions[4] = {kSettle, kSettle + kDrawOnOsc1, kSettle + kAddFilter1,
                                         kSettle + kAddFilter1 + kOversample3};
        for (int k = 0; k < 4; ++k)
        {
            TempFolder temp;
            const SessionOutcome run = playSession(temp.path(), plugin, sessions[k]);
            ASSERT_EQ(run.status, 0) << plugin << "\n" << run.output;
            EXPECT_TRUE(run.edits.empty()) << plugin << ": session " << k << ": the host saw an edit";
            marks[k] = run.dirtyMarks;
        }
        EXPECT_EQ(marks[0], 0) << plugin << ": opening the editor marked the project unsaved";
        EXPECT_GE(marks[1], 1) << plugin << ": a curve drawn on Osc1";
        EXPECT_GE(marks[2], 1) << plugin << ": Filter1 put into the voice grid";
        EXPECT_GT(marks[3], marks[2]) << plugin << ": Filter1's oversampling picked";
    }
}
