// The Browser page over the factory bank as `make install` lays it out (the machine-wide presets
// folder that the tree's "Local" reads), through the CLAP plug-in and the VST3 bundle: a search typed
// into the search field and a tag picked in the tag filter each narrow the list, and the first row
// then loads the preset it names (the host reads that preset's values afterwards); a tag added in the
// inspector reaches the file and the engine. The pictures are compared with reviewed ones in
// tests/reference/editor/ (HB_TEST_BLESS=1 writes them).
#include "Q3HostSessionRun.h"
#include "ShotContext.h"
#include "Support/ReferenceImage.h"
#include "TestSupport.h"
#include "X11TestRig.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Parameter ids as both formats publish them.
constexpr unsigned kOscSource = 490, kFMRatio = 764;
// The window's pixels of the browser's parts in the product's layout.
constexpr const char* kFactoryFolder = "48 112"; // "Factory" below "Local" in the tree
constexpr const char* kSearchField = "150 72";
constexpr const char* kSearchButton = "224 46";
constexpr const char* kPadTag = "70 111"; // the categories' "Pad" in the tag filter
constexpr const char* kFirstRow = "340 44";
constexpr const char* kFirstFeatureTag = "911 283"; // the inspector's first tag of its features
// the tree is there once the database has scanned the bank
constexpr const char* kOpenBrowser = "wait 25\nclick 942 18\nwait 80\n"; // the page selector's "Browser"

using BrowserRun = q3session::SessionOutcome;

// The bank in a machine-wide data folder of its own under base, as `make install` copies it.
void installBank(const fs::path& base)
{
    const fs::path presets = base / "local" / "Audio" / "Presets" / "ostrel" / "Quenta3" / "Factory";
    fs::create_directories(presets);
    for (const fs::directory_entry& file :
         fs::directory_iterator(fs::path(Q3_SOURCE_DIR) / "Projects/Quenta3/Presets/Factory"))
        fs::copy_file(file.path(), presets / file.path().filename(), fs::copy_options::skip_existing);
}

BrowserRun playBrowserSession(const std::string& plugin, const fs::path& base, const std::string& steps,
                              const std::string& more = "")
{
    installBank(base);
    std::ofstream(base / "session.txt") << steps;
    const std::string command = "cd " + base.string() + " && HB_LOG_QUIET=1 HOME=" + (base / "home").string() +
                                " XDG_DATA_HOME=" + (base / "data").string() +
                                " XDG_CONFIG_HOME=" + (base / "config").string() +
                                " XDG_CACHE_HOME=" + (base / "cache").string() +
                                " XDG_DATA_DIRS=" + (base / "local").string() + " " + Q3_Q3HOST + " gui " + plugin +
                                " --session session.txt --print-params " + more;
    return q3session::runCommand(command);
}

// Another instance of the plug-in scanning the shared database, as the product marks it: the
// database's lock file held and its scan flag set. An instance opened meanwhile waits for it.
class OtherInstanceScan
{
  public:
    explicit OtherInstanceScan(const fs::path& database) : mDatabase(database)
    {
        mLock = ::open((database.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        mHeld = mLock != -1 && ::flock(mLock, LOCK_EX | LOCK_NB) == 0 && setScanFlag(2);
    }
    ~OtherInstanceScan() { finish(); }
    bool held() const { return mHeld; }
    // The scan's end: the flag back to idle, the lock let go (and its file removed, as a holder does).
    void finish()
    {
        if (mLock == -1) return;
        setScanFlag(0);
        ::unlink((mDatabase.string() + ".lock").c_str());
        ::close(mLock);
        mLock = -1;
    }

  private:
    bool setScanFlag(int flag)
    {
        sqlite3* db = nullptr;
        const bool done =
            sqlite3_open(mDatabase.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, ("UPDATE main.globals SET scan=" + std::to_string(flag) + ";").c_str(), nullptr,
                         nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return done;
    }
    fs::path mDatabase;
    int mLock = -1;
    bool mHeld = false;
};

// Plays the steps while another instance scans, until the editor has saved the shot named: then
// that scan ends, and the session goes on.
BrowserRun playWhileAnotherInstanceScans(const std::string& plugin, const fs::path& base,
                                         const std::string& steps, const char* scanEndsAfterShot)
{
    OtherInstanceScan scan(base / "data/ostrel/Quenta3/PresetDatabase/Quenta3_Presets.presetsdb");
    if (!scan.held()) return {};
    std::atomic<bool> ended{false};
    BrowserRun run;
    std::thread session(
        [&]
        {
            run = playBrowserSession(plugin, base, steps);
            ended = true;
        });
    const fs::path shot = base / scanEndsAfterShot;
    while (!ended && !fs::exists(shot))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    scan.finish();
    session.join();
    return run;
}

// The shot compared with the reviewed picture of its own name, or of the name given.
void expectShotMatches(const fs::path& base, const char* shot, const std::string& plugin,
                       const char* reference = nullptr)
{
    ShotContext picture;
    ASSERT_TRUE(picture.load((base / (std::string(shot) + ".png")).string())) << plugin << " " << shot;
    const ImageComparison result = compareWithReference(
        picture, std::string("tests/reference/editor/") + (reference ? reference : shot) + ".png", 2);
    EXPECT_TRUE(result.matches) << plugin << ": " << result.report;
}

} // namespace

// "Bell" typed into the search field lists the four presets whose name or description holds it
// (the three bells and the electric piano's bell-like tine); the first, Cold Bell, loads with its
// FM ratio of 3.5.
TEST(Q3HostBrowserSession, ATypedSearchNarrowsTheListToThePresetsItFinds)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const std::string steps = std::string(kOpenBrowser) + "click " + kFactoryFolder + "\nwait 30\n" +
                              "shot browser-bank.png\nclick " + kSearchField + "\nwait 10\ntype Bell\nkey Return\n" +
                              "wait 40\nshot browser-search.png\nclick " + kFirstRow + "\nwait 40\n";
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const BrowserRun run = playBrowserSession(plugin, temp.path(), steps);
        ASSERT_EQ(run.status, 0) << plugin << ": " << run.output;
        ASSERT_EQ(run.params.count(kFMRatio), 1u) << plugin << ": " << run.output;
        EXPECT_NEAR(run.params.at(kFMRatio), 3.5, 0.01) << plugin << ": the first row is Cold Bell";
        EXPECT_GE(run.valueRescans, 1) << plugin << ": the host was told of the load";
        for (const q3session::HostEdit& e : run.edits)
            EXPECT_GE(e.begins, 1) << plugin << ": parameter " << e.id << " reached the host as a bare value";
        expectShotMatches(temp.path(), "browser-bank", plugin);
        expectShotMatches(temp.path(), "browser-search", plugin);
    }
}

// A category typed as a tag, as the field's prompt shows it, finds the presets of its sub-tags
// ("Bell:Metallic", "Bell:Glass"): the first row is Cold Bell again.
TEST(Q3HostBrowserSession, ACategoryTypedAsATagFindsThePresetsOfItsSubTags)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const std::string steps = std::string(kOpenBrowser) + "click " + kFactoryFolder + "\nwait 30\nclick " +
                              kSearchField + "\nwait 10\ntype #Bell\nkey Return\nwait 40\nclick " +
                              kFirstRow + "\nwait 40\n";
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const BrowserRun run = playBrowserSession(plugin, temp.path(), steps);
        ASSERT_EQ(run.status, 0) << plugin << ": " << run.output;
        ASSERT_EQ(run.params.count(kFMRatio), 1u) << plugin << ": " << run.output;
        EXPECT_NEAR(run.params.at(kFMRatio), 3.5, 0.01) << plugin << ": the first row is Cold Bell";
    }
}

// SEARCH switches the first column to the tag filter; its "Pad" leaves the four pads, the first of
// them Spectral Choir, whose oscillator draws from its curve's spectrum. The shot waits out the
// info display's hold of the button's hint (three seconds of wall clock).
TEST(Q3HostBrowserSession, ATagPickedInTheFilterNarrowsTheListToItsPresets)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const std::string steps = std::string(kOpenBrowser) + "click " + kSearchButton + "\nwait 30\nclick " + kPadTag +
                              "\nwait 160\nshot browser-tags.png\nclick " + kFirstRow + "\nwait 40\n";
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const BrowserRun run = playBrowserSession(plugin, temp.path(), steps);
        ASSERT_EQ(run.status, 0) << plugin << ": " << run.output;
        ASSERT_EQ(run.params.count(kOscSource), 1u) << plugin << ": " << run.output;
        EXPECT_EQ(run.params.at(kOscSource), 1.0) << plugin << ": the first row is Spectral Choir";
        EXPECT_NEAR(run.params.at(kFMRatio), 0.0, 0.01) << plugin;
        expectShotMatches(temp.path(), "browser-tags", plugin);
    }
}

// A feature added through the inspector's tag menu lands in the preset's database row and file
// header, shows among the inspector's tags, and reaches the engine, whose state the host saves.
TEST(Q3HostBrowserSession, ATagAddedInTheInspectorReachesTheFileAndTheEngine)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const std::string steps = std::string(kOpenBrowser) + "click " + kSearchButton + "\nwait 30\nclick " + kPadTag +
                              "\nwait 40\nclick " + kFirstRow + "\nwait 40\nhover " + kFirstFeatureTag +
                              "\nwait 20\nclick " + kFirstFeatureTag + " right\nwait 60\nmenu Stereo\nwait 160\n" +
                              "shot browser-tagged.png\n";
    auto read = [](const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const fs::path state = fs::path(temp.path()) / "saved.state";
        const BrowserRun run = playBrowserSession(plugin, temp.path(), steps, "--save-state " + state.string());
        ASSERT_EQ(run.status, 0) << plugin << ": " << run.output;
        const std::string file = read(fs::path(temp.path()) /
                                      "local/Audio/Presets/ostrel/Quenta3/Factory/Spectral Choir.vqp");
        EXPECT_NE(file.find("Features:\n'Poly, Chord, Stereo'"), std::string::npos) << plugin;
        EXPECT_NE(read(state).find("Features:\n'Poly, Chord, Stereo'"), std::string::npos)
            << plugin << ": the engine's metadata holds the tag";
        expectShotMatches(temp.path(), "browser-tagged", plugin);
    }
}

// Typed while another instance scans the shared database (the field dimmed, the list waiting),
// "Bell" stays in the field and is searched once that scan has ended: the screen is then the one of
// "Bell" typed at a ready database, and the first row loads Cold Bell.
TEST(Q3HostBrowserSession, TextTypedWhileTheDatabaseScansIsSearchedWhenTheScanEnds)
{
    x11test::HostRig rig;
    X11_REQUIRE(rig);
    const std::string steps = std::string(kOpenBrowser) + "click " + kSearchField + "\nwait 10\ntype Bell\n" +
                              "key Return\nwait 40\nshot browser-scan-typed.png\nwait 150\n" +
                              "shot browser-scan-ended.png\nclick " + kFirstRow + "\nwait 40\n";
    for (const char* plugin : {Q3_PRODUCT_CLAP, Q3_PRODUCT_VST3})
    {
        TempFolder temp;
        const fs::path base(temp.path());
        const BrowserRun first = playBrowserSession(plugin, base, "wait 100\n"); // the database, scanned
        ASSERT_EQ(first.status, 0) << plugin << ": " << first.output;
        const BrowserRun run = playWhileAnotherInstanceScans(plugin, base, steps, "browser-scan-typed.png");
        ASSERT_EQ(run.status, 0) << plugin << ": " << run.output;
        ASSERT_EQ(run.params.count(kFMRatio), 1u) << plugin << ": " << run.output;
        EXPECT_NEAR(run.params.at(kFMRatio), 3.5, 0.01) << plugin << ": the first row is Cold Bell";
        expectShotMatches(base, "browser-scan-typed", plugin);
        expectShotMatches(base, "browser-scan-ended", plugin, "browser-search");
    }
}
