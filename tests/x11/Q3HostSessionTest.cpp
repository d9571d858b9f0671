// `q3host gui --session FILE --print-params` on the product's editor, through the CLAP plug-in and the
// VST3 bundle: a scripted user session played by XTest, asserted on the parameter values the
// format's parameter interface reports afterwards and on the gestures and edits the host saw.
#include "../HB_Files/PresetList/PresetList_TestRig.h"

#include "Files/HB_SpecialFolders.h"
#include "Platform/png/PngDecoder.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "TestSupport.h"
#include "X11TestRig.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct HostEditCounts
{
    int begins = 0, ends = 0, values = 0;
};

struct SessionRun
{
    int status = -1;
    std::string output;
    std::map<int, double> params; // id: value, from the "param ID VALUE NAME" lines
    std::map<int, HostEditCounts>
        edits; // id: what the host saw, from the "edit ID gesture-begins B gesture-ends E value-events V" lines
};

void readSessionLine(const std::string& text, SessionRun& run)
{
    std::istringstream line(text);
    std::string word;
    int id = 0;
    if (!(line >> word >> id)) return;
    double value = 0.0;
    HostEditCounts counts;
    std::string begin, end, values;
    if (word == "param" && line >> value) run.params[id] = value;
    if (word == "edit" && line >> begin >> counts.begins >> end >> counts.ends >> values >> counts.values)
        run.edits[id] = counts;
}

// Runs q3host gui with the arguments in fresh user folders under base (no saved preferences of the
// machine's).
SessionRun runGui(const std::filesystem::path& base, const std::string& plugin, const std::string& arguments)
{
    const std::string command =
        "HB_LOG_QUIET=1 HOME=" + (base / "home").string() + " XDG_DATA_HOME=" + (base / "data").string() +
        " XDG_CONFIG_HOME=" + (base / "config").string() + " XDG_CACHE_HOME=" + (base / "cache").string() +
        " " + Q3_Q3HOST + " gui " + plugin + " " + arguments + " 2>&1";
    SessionRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe))
    {
        run.output += chunk;
        readSessionLine(chunk, run);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Plays the steps; prepare may put files into the user folders under the base first.
SessionRun playSession(const std::string& plugin, const std::string& steps,
                       const std::function<void(const std::filesystem::path& base)>& prepare = {})
{
    TempFolder temp;
    const std::filesystem::path base = temp.path();
    if (prepare) prepare(base);
    const std::string session = (base / "session.txt").string();
    std::ofstream(session) << steps;
    return runGui(base, plugin, "--session " + session + " --print-params");
}

// Parameter ids as both formats publish them (the engine's parameter numbers).
constexpr int kOsc1Vol = 487, kFilter1Mode = 1048, kFilter1Cut = 1049, kMM1Active = 11;
// The controls' middles in the editor's opening layout, window pixels: the voice grid holds Osc1
// alone, and its panel opens the voice rack.
constexpr const char* kOsc1VolKnob = "640 100";
// Filter1 joins the voice grid as a user adds it: a click on the empty cell beside Osc1 slides the
// module selector in, a click on its "Filter1" installs it there, and its panel follows Osc1's.
constexpr const char* kAddFilter1 = "click 98 77\nwait 30\nclick 281 256\nwait 30\n";
constexpr const char* kFilter1CutKnob = "528 193";
constexpr const char* kFilter1TypeDisplay = "640 158";
constexpr const char* kMatrixPage = "843 18"; // the page selector's "Matrix"
constexpr const char* kMM1OnButton = "65 143"; // slot 1's on/off switch in the matrix rack
constexpr const char* kSettle = "wait 25\n";  // the editor's first tick comes 0.3 s after it opens
constexpr const char* kBrowserPage = "942 18";
constexpr const char* kUserFolder = "25 112";  // the browser tree's "User", below the mode buttons and the search field
constexpr const char* kFirstPreset = "340 44"; // the selector's first row
// The engine's state text with a few values away from their defaults, as the CLAP plug-in saves
// it (the host's header lines left out); empty when q3host could not make it.
std::string fixtureState(const std::filesystem::path& work)
{
    const std::filesystem::path saved = work / "fixture.state";
    const std::string command =
        "HB_LOG_QUIET=1 HOME=" + (work / "home").string() + " XDG_DATA_HOME=" + (work / "data").string() +
        " XDG_CONFIG_HOME=" + (work / "config").string() + " XDG_CACHE_HOME=" + (work / "cache").string() +
        " " + Q3_Q3HOST + " play " + Q3_PRODUCT_CLAP +
        " --param Osc1/Volume=30 --param Filter1/Cutoff=40 --param Filter1/Mode=2 --tail 0"
        " --save-state " +
        saved.string() + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(saved, std::ios::binary);
    const std::string state((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t engineText = state.find("#Check=");
    return engineText == std::string::npos ? std::string() : state.substr(engineText);
}

// The state saved as the preset "Fixture" in the user's preset folder under base, by the preset
// list's own save; false when it was not written.
bool saveFixturePreset(const std::filesystem::path& base, const std::string& state)
{
    ScopedXdgFolders xdg(base.string());
    const HB_OptionalPath presets =
        SFindDirectory(kFolderPresets, kDomainUser, "ostrel", "Quenta3", "Quenta3", kPathOnly);
    if (!presets) return false;
    std::filesystem::create_directories(*presets);
    PresetListTest::RecordingEditor editor;
    editor.withEngineFolders();
    editor.engineState.assign(state.begin(), state.end());
    ModulePresetList list(&editor, "Quenta3", "Presets", "main", ModulePresetList::kPatches);
    list.createRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", *presets));
    auto* user = dynamic_cast<PresetFileFolder*>(list.getRootFolder()->find("User", true));
    return user && list.savePatch("Fixture", true, true, user) &&
           std::filesystem::exists(*presets / "Fixture.vqp");
}

} // namespace

// A preset of the user's library, chosen in the browser, loads: every parameter the host reads
// equals what the same state gives when the host loads it, and the host saw no gesture.
TEST(Q3HostSession, APresetChosenInTheBrowserLoadsThroughBothFormats)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    TempFolder work;
    const std::string state = fixtureState(work.path());
    ASSERT_FALSE(state.empty()) << "q3host play made no state";
    const std::string stateFile = (std::filesystem::path(work.path()) / "fixture.txt").string();
    std::ofstream(stateFile, std::ios::binary) << state;
    const std::string steps = std::string(kSettle) + "click " + kBrowserPage + "\nwait 20\nclick " +
                              kUserFolder + "\nwait 30\nclick " + kFirstPreset + "\nwait 30\n";
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder referenceBase;
        const std::filesystem::path base = referenceBase.path();
        std::ofstream(base / "wait.txt") << "wait 1\n";
        const SessionRun reference = runGui(base, plugin,
                                            "--load-state " + stateFile + " --session " +
                                                (base / "wait.txt").string() + " --print-params");
        ASSERT_EQ(reference.status, 0) << plugin << ": " << reference.output;
        ASSERT_NEAR(reference.params.at(kOsc1Vol), 30.0, 0.01) << plugin << ": the host loaded the state";

        bool saved = false;
        const SessionRun run = playSession(
            plugin, steps, [&](const std::filesystem::path& b) { saved = saveFixturePreset(b, state); });
        ASSERT_TRUE(saved);
        ASSERT_EQ(run.status, 0) << plugin << ": " << run.output;
        EXPECT_NEAR(run.params.at(kOsc1Vol), 30.0, 0.01) << plugin;
        EXPECT_NEAR(run.params.at(kFilter1Cut), 40.0, 0.01) << plugin;
        EXPECT_NEAR(run.params.at(kFilter1Mode), 2.0, 0.01) << plugin;
        ASSERT_EQ(run.params.size(), reference.params.size()) << plugin;
        std::string differing;
        for (const auto& [id, value] : reference.params)
            if (std::abs(run.params.at(id) - value) > 1e-4 * (1.0 + std::abs(value)))
                differing += " " + std::to_string(id) + ": " + std::to_string(run.params.at(id)) + " not " +
                             std::to_string(value);
        EXPECT_EQ(differing, "") << plugin;
        // while the plug-in processes, it tells the host the values its engine changed, without a gesture
        for (const auto& [id, seen] : run.edits)
            EXPECT_EQ(seen.begins + seen.ends, 0) << plugin << ": a load is no edit, yet " << id << " had a gesture";
    }
}

// Each edit reaches the host as one gesture around its values, and only the parameter edited moves.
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
        int gestures;     // begin and end pairs the host saw for the parameter
        double tolerance; // a drag's value may run a fifth past its pixels on a loaded machine
    };
    const Case cases[] = {
        {"a drag 40 px up raises the volume by 20 of its 0..100",
         std::string("drag ") + kOsc1VolKnob + " 0 -40\n", kOsc1Vol, 75.0, 1, 4.0},
        {"Ctrl-Z after the drag restores the volume",
         std::string("drag ") + kOsc1VolKnob + " 0 -40\nkey ctrl+z\n", kOsc1Vol, 55.0, 2, 0.01},
        {"typing a cutoff over its knob sets it",
         std::string(kAddFilter1) + "click " + kFilter1CutKnob + "\ntype 72\nkey Return\n", kFilter1Cut, 72.0, 1, 0.01},
        {"the entry of value 2 in Filter1's type menu, which a click opens, sets its type",
         std::string(kAddFilter1) + "click " + kFilter1TypeDisplay + "\nmenu Linear LP 18 dB\n", kFilter1Mode, 2.0, 1,
         0.01},
        {"slot 1's switch on the matrix page turns the slot off",
         std::string("click ") + kMatrixPage + "\nclick " + kMM1OnButton + "\n", kMM1Active, 0.0, 1, 0.01},
    };
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
        for (const Case& c : cases)
        {
            const SessionRun run = playSession(plugin, kSettle + c.steps);
            ASSERT_EQ(run.status, 0) << plugin << ": " << run.output;
            ASSERT_TRUE(run.params.count(c.id)) << plugin << ": " << c.what;
            EXPECT_NEAR(run.params.at(c.id), c.value, c.tolerance)
                << plugin << ": " << c.what << run.output.substr(0, run.output.find("param "));
            ASSERT_EQ(run.edits.size(), 1u)
                << plugin << ": " << c.what << ": only the one parameter is edited";
            ASSERT_TRUE(run.edits.count(c.id)) << plugin << ": " << c.what;
            const HostEditCounts& seen = run.edits.at(c.id);
            EXPECT_EQ(seen.begins, c.gestures) << plugin << ": " << c.what;
            EXPECT_EQ(seen.ends, c.gestures) << plugin << ": " << c.what;
            EXPECT_GE(seen.values, c.gestures) << plugin << ": " << c.what;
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


// A wheel turn opens a host gesture that the editor closes a moment after the last notch; an editor
// closed inside that moment still ends it, so the host is left with no parameter touched.
TEST(Q3HostSession, AWheelEditsGestureEndsWhenTheEditorClosesAtOnce)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        const SessionRun run = playSession(plugin, std::string(kSettle) + "wheel " + kOsc1VolKnob + " 3\n");
        ASSERT_EQ(run.status, 0) << plugin << ": " << run.output;
        ASSERT_TRUE(run.edits.count(kOsc1Vol)) << plugin << ": " << run.output;
        const HostEditCounts& seen = run.edits.at(kOsc1Vol);
        EXPECT_EQ(seen.begins, 1) << plugin;
        EXPECT_EQ(seen.ends, seen.begins) << plugin << ": every gesture begun is ended";
        EXPECT_GE(seen.values, 1) << plugin;
    }
}

// The session's own faults and records: a point outside the editor fails its step, and each shot is
// saved where the shell's current folder says and named on the output.
TEST(Q3HostSession, AClickOutsideTheEditorFailsAndShotsArePrintedWhereTheyAreSaved)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const SessionRun outside = playSession(Q3_PRODUCT_CLAP, "click 1500 20\n");
    EXPECT_EQ(outside.status, 1) << outside.output;
    EXPECT_NE(outside.output.find("line 1: 1500 20 lies outside the editor's 1200 x 600 window"), std::string::npos)
        << outside.output;

    TempFolder temp;
    const std::filesystem::path base = temp.path();
    std::ofstream(base / "session.txt") << "wait 1\nshot here.png\n";
    const std::string command = "cd " + base.string() + " && HB_LOG_QUIET=1 HOME=" + (base / "home").string() +
                                " XDG_DATA_HOME=" + (base / "data").string() + " XDG_CONFIG_HOME=" +
                                (base / "config").string() + " XDG_CACHE_HOME=" + (base / "cache").string() + " " +
                                Q3_Q3HOST + " gui " + Q3_PRODUCT_CLAP + " --session session.txt 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe))
        output += chunk;
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_NE(output.find("q3host gui: shot here.png\n"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(base / "here.png"));
}

namespace
{

// A session shot's RGBA pixels, 1200 wide; empty when it cannot be read.
std::vector<uint8_t> readShot(const std::filesystem::path& path)
{
    std::vector<uint8_t> file, pixels;
    std::string error;
    if (!HB_Png::readFile(path.string(), file, &error)) return {};
    const bool decoded = HB_Png::decode(
        file.data(), file.size(),
        [&](uint32_t w, uint32_t h)
        {
            pixels.resize(static_cast<size_t>(w) * h * 4);
            return w == 1200 ? pixels.data() : nullptr;
        },
        &error);
    return decoded ? pixels : std::vector<uint8_t>{};
}

struct Area
{
    int x, y, w, h;
};

// The pixels of an area that differ between two shots by more than a shade.
size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, Area area)
{
    size_t n = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
        {
            const size_t i = (static_cast<size_t>(y) * 1200 + static_cast<size_t>(x)) * 4;
            n += std::abs(int(a[i]) - int(b[i])) + std::abs(int(a[i + 1]) - int(b[i + 1])) +
                     std::abs(int(a[i + 2]) - int(b[i + 2])) >
                 24;
        }
    return n;
}

constexpr Area kInfoDisplay{12, 8, 316, 20}, kUndoButton{480, 7, 46, 20}, kRedoButton{538, 7, 46, 20},
    kVoiceSelector{252, 45, 228, 365};

} // namespace

// What the editor shows as a musician plays it, shot by shot: a hovered knob and a hovered matrix
// source put their parameter into the info display; Escape closes the module selector a click
// opened; a typed value lights the undo button at once, and the redo button keeps its picture
// after the last redo.
TEST(Q3HostSession, TheEditorAnswersHoverEscapeAndTheUndoHistory)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    TempFolder temp;
    const std::filesystem::path base = temp.path();
    const auto shot = [&](const char* name) { return "shot " + (base / name).string() + "\n"; };
    const std::string steps = std::string(kSettle) + shot("open.png") + "hover " + kOsc1VolKnob + "\nwait 10\n" +
                              shot("hover-knob.png") + "hover 300 300\nclick 98 77\nwait 30\n" +
                              shot("selector.png") + "key Escape\nwait 30\n" + shot("escaped.png") + "click " +
                              kOsc1VolKnob + "\ntype 30\nkey Return\nwait 5\n" + shot("typed.png") +
                              "key ctrl+z\nkey ctrl+shift+z\nclick 561 17\nwait 5\n" + shot("redone.png") +
                              "click " + kMatrixPage + "\nwait 20\nhover 300 300\nwait 160\n" + shot("matrix.png") +
                              "hover 143 143\nwait 10\n" + shot("hover-source.png");
    const SessionRun run = playSession(Q3_PRODUCT_CLAP, steps);
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::vector<uint8_t>> shots;
    for (const char* name : {"open", "hover-knob", "selector", "escaped", "typed", "redone", "matrix", "hover-source"})
    {
        shots[name] = readShot(base / (std::string(name) + ".png"));
        ASSERT_FALSE(shots[name].empty()) << name;
    }
    EXPECT_GT(differing(shots["open"], shots["hover-knob"], kInfoDisplay), 100u) << "the knob's value is shown";
    EXPECT_GT(differing(shots["matrix"], shots["hover-source"], kInfoDisplay), 100u) << "the source is shown";
    EXPECT_GT(differing(shots["open"], shots["selector"], kVoiceSelector), 1000u) << "the click opens the selector";
    EXPECT_EQ(differing(shots["open"], shots["escaped"], kVoiceSelector), 0u) << "Escape closes it";
    EXPECT_GT(differing(shots["open"], shots["typed"], kUndoButton), 20u) << "a typed value is undoable";
    EXPECT_EQ(differing(shots["open"], shots["redone"], kRedoButton), 0u)
        << "at the end of the redo history the redo button shows its resting picture";
}
