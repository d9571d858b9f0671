// The Browser page's tag pane, used as a musician does, through the CLAP plug-in and the VST3 bundle:
// a patch saved into "User" and tagged there (or tagged first and saved then) carries the tags in its
// file's header and in the preset database, and a new instance finds it by a typed tag. The picture
// of the pane is compared with the reviewed one in tests/reference/editor/ (HB_TEST_BLESS=1 writes it).
#include "Q3HostSessionRun.h"
#include "ShotContext.h"
#include "Support/ReferenceImage.h"
#include "TestSupport.h"
#include "X11TestRig.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace
{

namespace fs = std::filesystem;

// The FM ratio as both formats publish it: the patch's mark, set before the session, read after the
// restart's load.
constexpr unsigned kFMRatio = 764;
constexpr double kMarkedRatio = 2.5;
// Window pixels of the product's layout.
const std::string kOpenBrowser = "wait 25\nclick 942 18\nwait 80\n"; // the page selector's "Browser"
const std::string kPickUser = "click 24 112\nwait 20\n";             // "User" in the tree
const std::string kSave = "click 368 18\nwait 40\ntype Tagged Pad\nkey Return\nwait 60\n";
const std::string kOpenTagPane = "click 1044 585\nwait 20\n"; // "TAG THIS PATCH" below the inspector
const std::string kOpenTagPaneFromSaver = "click 368 18 right\nwait 40\nmenu Tag this Patch\nwait 20\n";
// Categories: the "Pad" row opened, then its "Warm"; Features "Poly"; Character "Dark".
const std::string kTag = "click 367 464\nwait 10\nclick 497 438\nwait 10\nclick 608 451\nwait 10\n"
                         "click 774 438\nwait 30\n";
// A new instance first checks the preset folders against its database (the search field waits for
// it), then searches.
const std::string kSearchWarm =
    "wait 100\nclick 150 72\nwait 10\ntype #Warm\nkey Return\nwait 60\nclick 340 44\nwait 40\n";
const char* kPresetFile = "data/Audio/Presets/ostrel/Quenta3/Tagged Pad.vqp";
const char* kDatabase = "data/ostrel/Quenta3/PresetDatabase/Quenta3_Presets.presetsdb";

std::string userFolders(const fs::path& base)
{
    return "cd " + base.string() + " && " + q3session::userFolders(base) +
           "XDG_DATA_DIRS=" + (base / "local").string() + " ";
}

q3session::SessionOutcome playSession(const std::string& plugin, const fs::path& base,
                                      const std::string& steps, const std::string& more)
{
    std::ofstream(base / "session.txt") << steps;
    return q3session::runCommand(userFolders(base) + Q3_Q3HOST + " gui " + plugin +
                                 " --session session.txt --print-params " + more);
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The names of the tags the database holds for the preset of that name.
std::set<std::string> tagsInDatabase(const fs::path& database, const std::string& preset)
{
    std::set<std::string> names;
    sqlite3* db = nullptr;
    const fs::path tags = fs::path(database).replace_extension(".tagsdb");
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, ("ATTACH DATABASE '" + tags.string() + "' AS catalogue;").c_str(), nullptr, nullptr,
                     nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* query = nullptr;
        const char* text = "SELECT t.name FROM presets p JOIN tagMap m ON m.presetID = p.presetID "
                           "JOIN catalogue.tags t ON t.tagID = m.tagID WHERE p.name = ?;";
        if (sqlite3_prepare_v2(db, text, -1, &query, nullptr) == SQLITE_OK)
        {
            sqlite3_bind_text(query, 1, preset.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(query) == SQLITE_ROW)
                names.insert(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return names;
}

} // namespace

// Tagged with the pane after the save, the preset in the database takes each click at once (its file
// is rewritten); tagged before (the pane opened from the save button's menu), the engine keeps the
// tags and the save writes them. Either way a new instance's search for "#Warm" lists the preset first
// and loads it.
TEST(Q3HostTaggerSession, TagsSetInThePaneReachTheFileAndDatabaseAndFindThePresetAfterARestart)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    struct Case
    {
        const char* what;
        std::string steps;
        const char* shot; // the pane's picture, compared with its reference
    };
    const Case cases[] = {
        {"saved, then tagged", kOpenBrowser + kPickUser + kSave + kOpenTagPane + kTag + "shot tag-pane.png\n",
         "tag-pane"},
        {"tagged, then saved", kOpenBrowser + kPickUser + kOpenTagPaneFromSaver + kTag + kSave, nullptr},
    };
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
        for (const Case& c : cases)
        {
            TempFolder temp;
            const fs::path base(temp.path());
            fs::create_directories(base / "local");
            // the patch's mark: a ratio no start-up patch has
            const q3session::SessionOutcome marked = q3session::runCommand(
                userFolders(base) + Q3_Q3HOST + " play " + plugin + " --param " + std::to_string(kFMRatio) +
                "=" + std::to_string(kMarkedRatio) + " --save-state marked");
            ASSERT_EQ(marked.status, 0) << plugin << ": " << marked.output;

            const q3session::SessionOutcome tagging =
                playSession(plugin, base, c.steps, "--load-state marked");
            ASSERT_EQ(tagging.status, 0) << plugin << ": " << c.what << "\n" << tagging.output;
            const std::string file = readFile(base / kPresetFile);
            for (const char* header : {"Categories:\n'Pad:Warm'", "Features:\n'Poly'", "Character:\n'Dark'"})
                EXPECT_NE(file.find(header), std::string::npos) << plugin << ": " << c.what << ": " << header;
            EXPECT_EQ(tagsInDatabase(base / kDatabase, "Tagged Pad"),
                      (std::set<std::string>{"Warm", "Poly", "Dark"}))
                << plugin << ": " << c.what;
            if (c.shot)
            {
                ShotContext picture;
                ASSERT_TRUE(picture.load((base / (std::string(c.shot) + ".png")).string())) << plugin;
                const ImageComparison result = compareWithReference(
                    picture, std::string("tests/reference/editor/") + c.shot + ".png", 2);
                EXPECT_TRUE(result.matches) << plugin << ": " << result.report;
            }

            const q3session::SessionOutcome found = playSession(plugin, base, kOpenBrowser + kSearchWarm, "");
            ASSERT_EQ(found.status, 0) << plugin << ": " << c.what << "\n" << found.output;
            ASSERT_EQ(found.params.count(kFMRatio), 1u) << plugin << ": " << found.output;
            EXPECT_NEAR(found.params.at(kFMRatio), kMarkedRatio, 0.01)
                << plugin << ": " << c.what << ": the search's first row is the tagged patch";
        }
}

// The tags are hidden parameters, yet the host's project keeps them: a tag set in the pane tells the
// host that its state changed (CLAP state.mark_dirty, VST3 IComponentHandler2::setDirty), as an edit
// of a published value would, and still shows the host no value of its own. Restoring the host's
// state and opening the pane over it is no edit.
TEST(Q3HostTaggerSession, ATagSetInThePaneMarksTheHostStateChanged)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const std::string opened = kOpenBrowser + kPickUser + kOpenTagPaneFromSaver;
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const fs::path base(temp.path());
        fs::create_directories(base / "local");
        const q3session::SessionOutcome marked =
            q3session::runCommand(userFolders(base) + Q3_Q3HOST + " play " + plugin + " --save-state marked");
        ASSERT_EQ(marked.status, 0) << plugin << ": " << marked.output;
        const q3session::SessionOutcome untouched = playSession(plugin, base, opened, "--load-state marked");
        const q3session::SessionOutcome tagged =
            playSession(plugin, base, opened + kTag, "--load-state marked");
        for (const q3session::SessionOutcome* run : {&untouched, &tagged})
        {
            ASSERT_EQ(run->status, 0) << plugin << "\n" << run->output;
            EXPECT_TRUE(run->edits.empty()) << plugin << ": the host saw a value of the tags";
        }
        EXPECT_EQ(untouched.dirtyMarks, 0) << plugin << ": the restore or the opened pane marked the state";
        EXPECT_GE(tagged.dirtyMarks, 1) << plugin << ": the host heard nothing of the tags";
    }
}
