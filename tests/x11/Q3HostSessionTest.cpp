// `q3host gui --session FILE --print-params` on the product's editor, through the CLAP plug-in and the
// VST3 bundle: a scripted user session played by XTest, asserted on the parameter values the
// format's parameter interface reports afterwards.
#include "TestSupport.h"
#include "X11TestRig.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{

struct SessionRun
{
    int status = -1;
    std::string output;
    std::map<int, double> params; // id: value, from the "param ID VALUE NAME" lines
};

// Runs the session on the plug-in in fresh user folders (no saved preferences of the machine's).
SessionRun playSession(const std::string& plugin, const std::string& steps)
{
    TempFolder temp;
    const std::filesystem::path base = temp.path();
    const std::string session = (base / "session.txt").string();
    std::ofstream(session) << steps;
    const std::string command =
        "HB_LOG_QUIET=1 HOME=" + (base / "home").string() + " XDG_DATA_HOME=" + (base / "data").string() +
        " XDG_CONFIG_HOME=" + (base / "config").string() + " XDG_CACHE_HOME=" + (base / "cache").string() +
        " " + Q3_Q3HOST + " gui " + plugin + " --session " + session + " --print-params 2>&1";
    SessionRun run;
    FILE* pipe = popen(command.c_str(), "r");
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

// Parameter ids as both formats publish them (the engine's parameter numbers).
constexpr int kOsc1Vol = 487, kFilter1Cut = 1049, kMM1Active = 11;
// The controls' middles in the editor's opening layout, window pixels: the voice grid holds Osc1
// alone, and its panel opens the voice rack.
constexpr const char* kOsc1VolKnob = "640 100";
// Filter1 joins the voice grid as a user adds it: a click on the empty cell beside Osc1 slides the
// module selector in, a click on its "Filter1" installs it there, and its panel follows Osc1's.
constexpr const char* kAddFilter1 = "click 98 77\nwait 30\nclick 281 256\nwait 30\n";
constexpr const char* kFilter1CutKnob = "528 256";
constexpr const char* kFilter1TypeDisplay = "640 221";
constexpr const char* kMatrixPage = "843 18"; // the page selector's "Matrix"
constexpr const char* kMM1OnButton = "81 77"; // slot 1's on/off switch on that page
constexpr const char* kSettle = "wait 25\n";  // the editor's first tick comes 0.3 s after it opens

} // namespace

TEST(Q3HostSession, EditsReachThePluginsParametersThroughBothFormats)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    struct Case
    {
        const char* what;
        std::string steps;
        int id;
        double value;
    };
    const Case cases[] = {
        {"a drag 40 px up raises the volume by 20 of its 0..100",
         std::string("drag ") + kOsc1VolKnob + " 0 -40\n", kOsc1Vol, 75.0},
        {"Ctrl-Z after the drag restores the volume",
         std::string("drag ") + kOsc1VolKnob + " 0 -40\nkey ctrl+z\n", kOsc1Vol, 55.0},
        {"typing a cutoff over its knob sets it",
         std::string(kAddFilter1) + "click " + kFilter1CutKnob + "\ntype 72\nkey Return\n", kFilter1Cut, 72.0},
        {"slot 1's switch on the matrix page turns the slot off",
         std::string("click ") + kMatrixPage + "\nclick " + kMM1OnButton + "\n", kMM1Active, 0.0},
    };
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
        for (const Case& c : cases)
        {
            const SessionRun run = playSession(plugin, kSettle + c.steps);
            ASSERT_EQ(run.status, 0) << plugin << ": " << run.output;
            ASSERT_TRUE(run.params.count(c.id)) << plugin << ": " << c.what;
            EXPECT_NEAR(run.params.at(c.id), c.value, 0.01)
                << plugin << ": " << c.what << run.output.substr(0, run.output.find("param "));
        }
}

TEST(Q3HostSession, ABadStepNamesItsLine)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    struct Case
    {
        const char* steps;
        const char* message;
    };
    const Case cases[] = {
        {"wait 1\n# a comment\nclick 10\n", "line 3: \"click\" takes 2 numbers"},
        {"drag 1 2 3 x\n", "line 1: \"x\" is not a number drag takes"},
        {"\nclick 1 2 up\n", "line 2: unknown button \"up\""},
        {"jump 1 2\n", "line 1: unknown step \"jump\""},
        {"key hyper+z\n", "line 1: bad key \"hyper+z\""},
        {"shot\n", "line 1: \"shot\" needs a file name"},
        {"key NoSuchKeyName\n", "line 1: no key \"NoSuchKeyName\""},
        {"wait 1\nmenu No Such Entry\n", "line 2: no open menu has an entry \"No Such Entry\""},
    };
    for (const Case& c : cases)
    {
        const SessionRun run = playSession(Q3_PRODUCT_CLAP, c.steps);
        EXPECT_EQ(run.status, 1) << c.steps;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

// Filter1's type display offers the filter types on a right click; the type is an editor-side
// parameter that no host sees, so the session proves the pick by finding and choosing the entry.
TEST(Q3HostSession, TheFilterTypeMenuOffersItsValues)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        const SessionRun run = playSession(plugin, std::string(kSettle) + kAddFilter1 + "click " + kFilter1TypeDisplay + " right\nmenu 2\n");
        EXPECT_EQ(run.status, 0) << plugin << ": " << run.output;
    }
}
