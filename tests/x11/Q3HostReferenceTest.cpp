// The product's editor as a host shows it, through the CLAP plug-in and the VST3 bundle: `q3host gui`
// sessions shoot the opening state, each page, an open value menu, the preset browser, the
// oscillator's panel scrolled to its effect slots and the modulation controls at work, and each shot
// is compared with a reviewed picture in tests/reference/editor/ (every channel within 2 levels: the
// skin brings its own DejaVu fonts, so FreeType draws the same glyphs on every machine). A mismatch writes the shot
// beside the reference as NAME.new.png; only HB_TEST_BLESS=1 writes references.
#include "ShotContext.h"
#include "Support/ReferenceImage.h"
#include "TestSupport.h"
#include "X11TestRig.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

int runShots(const std::string& plugin, const std::filesystem::path& folder, const std::string& steps)
{
    const std::string session = (folder / "session.txt").string();
    std::ofstream(session) << steps;
    // a session's shots are saved relative to the current folder
    const std::string command = "cd " + folder.string() + " && HB_LOG_QUIET=1 HOME=" + (folder / "home").string() +
                                " XDG_DATA_HOME=" + (folder / "data").string() +
                                " XDG_CONFIG_HOME=" + (folder / "config").string() +
                                " XDG_CACHE_HOME=" + (folder / "cache").string() + " " + Q3_Q3HOST + " gui " +
                                plugin + " --session " + session + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Plays the steps in both formats and compares each shot with its reviewed picture.
void expectShotsMatchTheirReferences(const std::string& steps, const std::vector<const char*>& shots)
{
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const std::filesystem::path folder = temp.path();
        ASSERT_EQ(runShots(plugin, folder, steps), 0) << plugin;
        for (const char* shot : shots)
        {
            ShotContext picture;
            ASSERT_TRUE(picture.load((folder / (std::string(shot) + ".png")).string()))
                << plugin << " " << shot;
            const ImageComparison result =
                compareWithReference(picture, std::string("tests/reference/editor/") + shot + ".png", 2);
            EXPECT_TRUE(result.matches) << plugin << ": " << result.report;
        }
    }
}

} // namespace

TEST(Q3HostReference, TheEditorsPagesMenuAndBrowserMatchTheirReviewedPictures)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    // the shots, each a moment after the steps before it (the editor paints at its next tick); a shot
    // after an edit waits out the info display's three seconds (a wall-clock hold), so a loaded
    // machine cannot catch it half way;
    // the voice rack slides its panels in after the first tick; a click on an empty cell of a grid
    // slides its module selector in (a second click slides it out), a click on the voice selector's
    // "Filter1" installs that filter and opens its panel; Escape closes the menu before the pages change;
    // the wheel over the voice rack's scroll bar moves the rack a row per notch; the pointer rests on
    // the filter's mode before the press, so a tick has painted its info (the menu's loop holds the
    // editor's painting, and a pointer arriving with the press leaves it unpainted on a slow machine)
    const std::string steps = "wait 30\nshot open.png\n"
                              "click 98 77\nwait 30\nshot voice-selector.png\n"
                              "click 281 256\nwait 60\nhover 640 158\nwait 20\nclick 640 158\nwait 160\nshot filter-type-menu.png\n"
                              "key Escape\n"
                              "click 744 18\nwait 160\nshot page-fx.png\n"
                              "click 98 77\nwait 160\nshot fx-selector.png\nclick 98 77\nwait 30\n"
                              "click 843 18\nwait 10\nshot page-matrix.png\n"
                              "click 943 18\nwait 10\nshot browser.png\n"
                              "click 1043 18\nwait 30\nshot page-global.png\n"
                              "click 643 18\nwait 30\nwheel 800 300 3\nwait 40\nshot osc-panel.png\n";
    expectShotsMatchTheirReferences(steps, {"open", "voice-selector", "filter-type-menu", "page-fx", "fx-selector",
                                            "page-matrix", "browser", "page-global", "osc-panel"});
}

// Modulation as a musician sees it: LFO 1 picked in the companion under Osc1's tune knob with a
// depth on its small knob (the ring on the tune knob); Filter1 added below Osc1, its cutoff turned
// down, LFO 1's assigner dragged onto the cutoff and the depth raised on the knob's spot (the ring
// of the routed source); the assigner's menu opened with a right click (above the pointer, inside
// the window) once the pointer rests on the assigner: the menu's loop holds the editor's painting,
// so the finder's frames and the hover mark show beneath it only when a tick painted them before
// the press (a pointer that arrives with the press leaves them unpainted on a slow machine); its
// target finder set to "Lasers" and shown while the pointer rests on the assigner. A shot after an
// edit waits out the info display's hold, as above.
TEST(Q3HostReference, TheModulationRingsAssignerMenuAndTargetFinderMatchTheirReviewedPictures)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const std::string steps = "wait 25\nclick 528 157\nwait 10\nmenu LFO 1\nwait 20\ndrag 528 174 0 -24\nwait 160\n"
                              "shot companion.png\n"
                              "click 38 106\nwait 30\nclick 281 256\nwait 30\ndrag 528 193 0 60\nwait 20\n"
                              "drag 558 561 -30 -368\nwait 30\ndrag 545 176 0 -30\nwait 160\nshot mod-ring.png\n"
                              "hover 558 561\nwait 20\nclick 558 561 right\nwait 160\nshot assigner-menu.png\n"
                              "menu Target Finder\nwait 10\nmenu Lasers\nwait 20\n"
                              "hover 600 500\nwait 10\nhover 558 561\nwait 20\nshot target-finder.png\n";
    expectShotsMatchTheirReferences(steps, {"companion", "mod-ring", "assigner-menu", "target-finder"});
}

// The panels that edit the rest of the instrument, each in a session of its own: Noise 1 with its key
// and velocity zones, Filter 1 with its type pad and the table of types the pad opens, Filter 5 on the
// FX page with its stored settings beside its sources and its pad, Modal 1 with its profile edits and
// the profiles its selector lists, the Global page's pitch keys and micro tuning, the preferences
// pane, Mapper 1 opened from its handle with its step graph, and the MIDI table's add-row line after
// its Add button. Each shot waits out the info display's hold, as above.
TEST(Q3HostReference, TheInstrumentsRemainingPanelsMatchTheirReviewedPictures)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const std::string settle = "wait 160\n";
    const struct
    {
        std::string steps;
        std::vector<const char*> shots;
    } sessions[] = {
        {"wait 30\nclick 38 106\nwait 30\nclick 398 114\nwait 60\nwheel 640 300 -4\n" + settle +
             "shot panel-noise.png\n",
         {"panel-noise"}},
        {"wait 30\nclick 38 106\nwait 30\nclick 281 256\nwait 60\nwheel 640 300 -4\n" + settle +
             "shot panel-filter.png\nclick 680 366\n" + settle + "shot filter-type-table.png\n",
         {"panel-filter", "filter-type-table"}},
        {"wait 30\nclick 744 18\nwait 30\nclick 98 77\nwait 60\nclick 281 174\nwait 60\n" + settle +
             "shot panel-fx-filter.png\n",
         {"panel-fx-filter"}},
        {"wait 30\nclick 38 106\nwait 30\nclick 398 174\nwait 60\nwheel 800 300 -20\n" + settle +
             "shot panel-modal.png\n",
         {"panel-modal"}},
        {"wait 30\nclick 1043 18\nwait 30\nwheel 600 300 -6\nwait 20\nwheel 1000 300 -10\n" + settle +
             "shot global-pitch-tuning.png\n",
         {"global-pitch-tuning"}},
        {"wait 30\nclick 309 18\n" + settle + "shot preferences.png\n", {"preferences"}},
        {"wait 30\nclick 710 580\n" + settle + "shot panel-mapper.png\n", {"panel-mapper"}},
        {"wait 30\nclick 1168 17\nwait 30\nclick 299 378\n" + settle + "shot midi-table-add-row.png\n",
         {"midi-table-add-row"}},
    };
    for (const auto& session : sessions)
        expectShotsMatchTheirReferences(session.steps, session.shots);
}
