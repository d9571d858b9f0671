// The preset database's speed: opening an up-to-date database of 10,000 presets in 2,000 folders
// (to the ready state and its report), saving and loading the folder cache of 2,000 folders, the
// polls of every GUI tick (the timer step and the change-counter check; aim: under 1 ms), parsing
// one preset header, building a tags database from a definition file, and five typical searches
// translated and run over the 10,000 presets (aim: under 50 ms, one runs per keystroke); a full
// scan of 10,000 preset files in 500 folders (aim: under 5 s), an incremental scan finding 10
// new files, and a favourites file of 10,000 marks written and applied.

#include "Shared/BenchPresetFiles.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_TimerClient.h"
#include "PresetDB/Scan/HB_Parser.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "PresetDB/Search/HB_PresetSearch.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <thread>

namespace
{

namespace fs = std::filesystem;

// Used by both fixtures: the number of presets in BenchPresetDatabase and the number of files
// BenchPresetFolders writes. The us_per_preset counter divides by it too, so the figures stay per
// preset if it changes.
constexpr int kPresets = 10000;
// Only makeFolderTree reads this: 2000 / 40 - 1 gives 49 sub-folders per top folder. The 40 and 49
// in BenchPresetDatabase and the 40 in the open check are written out, so they have to change
// together with it.
constexpr int kFolders = 2000;

// Folders of 40 top folders with 49 sub-folders each (2,000 nodes).
HB_Presets::FolderTreeNode makeFolderTree()
{
    HB_Presets::FolderTreeNode root{"/", "/", "/", {}};
    for (int top = 0; top < 40; ++top)
    {
        // The top folders hang directly below the root, with no node for "/Local" between them. A
        // node's first path is the place on the disk and its second the folder name in the
        // database: "/presets/Local/Bank 3" and "/Local/Bank 3".
        const std::string topPath = "/Local/Bank " + std::to_string(top);
        HB_Presets::FolderTreeNode node{"/presets" + topPath, topPath, "", {}};
        for (int sub = 0; sub < kFolders / 40 - 1; ++sub)
            node.children.push_back({node.folderPath + "/Sub " + std::to_string(sub),
                                     topPath + "/Sub " + std::to_string(sub),
                                     "",
                                     {}});
        root.children.push_back(std::move(node));
    }
    return root;
}

// Spreads the presets over the sub-folders of makeFolderTree: id 123 goes to "/Local/Bank 3/Sub
// 25" (123 % 40 and 123 % 49). As 40 and 49 share no factor, 1,960 consecutive ids name each bank
// and sub pair once. The tree function ignores the folder it is given, because these paths need
// not exist on the disk.
class BenchPresetDatabase : public BenchPresetFiles
{
  public:
    BenchPresetDatabase()
        : BenchPresetFiles(
              "presetdb", kPresets,
              [](int id)
              { return "/Local/Bank " + std::to_string(id % 40) + "/Sub " + std::to_string(id % 49); },
              [](const std::string&) { return makeFolderTree(); })
    {
    }
};

} // namespace

static void BM_PresetDatabaseOpenToReady(benchmark::State& state)
{
    BenchPresetDatabase files;
    for (auto _ : state)
    {
        // Made inside the loop, so constructing and closing the database count in the time as well
        // as opening it.
        HB_Presets::Database database(files.databasePath());
        database.open(files.tagsFile(), "", false, false, false);
        database.getTimerClient().onTimer(); // reports 6: the folder cache is read back
        // Keeps a failed open from passing as a fast one: the state must be ready and the tree
        // must have the 40 top folders that makeFolderTree gives.
        if (database.getState() != HB_Presets::kStateReady || database.getTreeA().children.size() != 40)
            state.SkipWithError("not ready");
    }
}
BENCHMARK(BM_PresetDatabaseOpenToReady)->Unit(benchmark::kMillisecond);

static void BM_FolderCacheSave2000(benchmark::State& state)
{
    BenchPresetDatabase files;
    HB_Sqlite::Database connection(files.databasePath().c_str());
    const HB_Presets::FolderTreeNode tree = makeFolderTree();
    // The tree is built before the loop, so only the saving is timed. The passes write the same
    // tree through one connection, so a later pass meets the cache an earlier one saved.
    for (auto _ : state)
        HB_Presets::saveFolderCache(tree, connection, false);
}
BENCHMARK(BM_FolderCacheSave2000)->Unit(benchmark::kMillisecond);

static void BM_FolderCacheLoad2000(benchmark::State& state)
{
    BenchPresetDatabase files;
    HB_Sqlite::Database connection(files.databasePath().c_str());
    // One root serves the whole loop: from the second pass on, the load is handed a node that an
    // earlier pass has already loaded into.
    HB_Presets::FolderTreeNode root{"/", "/", "/", {}};
    for (auto _ : state)
        HB_Presets::loadFolderCache(root, connection, false);
}
BENCHMARK(BM_FolderCacheLoad2000)->Unit(benchmark::kMillisecond);

static void BM_GuiTickPolls(benchmark::State& state)
{
    BenchPresetDatabase files;
    HB_Presets::Database database(files.databasePath());
    database.open(files.tagsFile(), "", false, false, false);
    for (auto _ : state)
    {
        // No timer step runs before the loop, so the first pass also takes the step that follows
        // opening. The passes after it are the plain polls.
        database.getTimerClient().onTimer();
        benchmark::DoNotOptimize(database.checkChangeCounter());
    }
}
BENCHMARK(BM_GuiTickPolls)->Unit(benchmark::kMicrosecond);

static void BM_PresetHeaderParse(benchmark::State& state)
{
    // The header is followed by 4,000 characters of body, so the parser is handed a whole preset
    // text and not just its header.
    const std::string text =
        "/*@Meta\n\nBank:\n'Factory'\n\nAuthor:\n'Ann'\n\nDescription:\n'A warm pad with a slow "
        "attack'\n\nCategories:\n'Pads:Warm, Bass:Sub'\n\nFeatures:\n'Mono, Arp'\n\nCharacter:\n'Dark, "
        "Wide'\n\n*/\n\n" +
        std::string(4000, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(HB_Parser::readMetaData(text));
}
BENCHMARK(BM_PresetHeaderParse)->Unit(benchmark::kMicrosecond);

static void BM_TagsDatabaseBuild(benchmark::State& state)
{
    BenchPresetDatabase files;
    std::string definition = "Favourites:\n10\n\nCategories:\n'";
    // Adds 200 tags, from "Group0:Tag0" to "Group19:Tag9", with a comma before each one but the
    // first. The inner parentheses make a std::string first; without them two character pointers
    // would be added, which does not compile.
    for (int group = 0; group < 20; ++group)
        for (int tag = 0; tag < 10; ++tag)
            definition +=
                (group || tag ? ", " : "") + ("Group" + std::to_string(group)) + ":Tag" + std::to_string(tag);
    definition +=
        "'\n\nFeatures:\n'Mono, Arp, Sequence, Chord'\n\nCharacter:\n'Bright, Dark, Wide, Narrow'\n";
    const std::string tagsFile = files.tagsFile() + "-bench.tags";
    // The unnamed stream closes at the end of the statement, so the definition is fully on the
    // disk before buildDatabase reads it.
    std::ofstream(tagsFile) << definition;
    std::ofstream(files.tagsFile() + ".nksmap") << "";
    for (auto _ : state)
    {
        // Each build has to start without the file of the pass before. On the first pass there is
        // nothing to remove, which fs::remove reports by returning false and not by an error.
        fs::remove(tagsFile + "db");
        HB_Tags::buildDatabase(tagsFile + "db", tagsFile, files.tagsFile() + ".nksmap");
    }
}
BENCHMARK(BM_TagsDatabaseBuild)->Unit(benchmark::kMillisecond);

static void BM_FiveTypicalSearches(benchmark::State& state)
{
    BenchPresetDatabase files;
    HB_Presets::Database database(files.databasePath());
    database.open(files.tagsFile(), "", false, false, false);
    // A reference into the database object, so it is valid only as long as that object lives.
    const HB_Tags::Description& tags = database.getTagsDescription();
    const char* texts[] = {"pre", "preset 12", "name=Preset 1*", "author:auth OR bank:bank",
                           "preset NOT 5 #Favourite 1"};
    // One pass runs the five searches in turn, so the reported time is their sum and not the time
    // of one keystroke.
    for (auto _ : state)
        for (const char* text : texts)
        {
            HB_Presets::SearchItem item;
            // The whole path of a search is timed: the text is parsed with the tags description,
            // the item becomes SQL text with separate values, and the statement is prepared, bound
            // and run. Nothing is kept for the next pass.
            item.setSearch(text, {}, {}, tags);
            const auto query = HB_Presets::buildSearchListQuery(item, tags, 0, false, "/", false);
            HB_Sqlite::Statement select(database.getSqliteDatabase(), query.sql.c_str());
            HB_Sqlite::bindAll(select, query.values);
            int rows = 0;
            // Stepping through to the end makes SQLite produce the complete result; a single step
            // could stop at the first row.
            while (select.step() == 100)
                ++rows;
            benchmark::DoNotOptimize(rows);
        }
}
BENCHMARK(BM_FiveTypicalSearches)->Unit(benchmark::kMillisecond);

namespace
{

// 10,000 presets with a header of author, bank and two tags in 500 folders, written once.
class BenchPresetFolders
{
  public:
    BenchPresetFolders()
    {
        char folder[] = "/tmp/q3-bench-presetscan-XXXXXX";
        // mkdtemp writes the unique name over the X's, so it needs a writable array and not a
        // string literal. Its result points into that local array, and the assignment to the
        // string copies it before the array goes.
        mFolder = mkdtemp(folder);
        std::ofstream(tagsFile()) << "Favourites:\n10\nCategories:\n'Bass:Sub, Pad:Warm'\n";
        std::ofstream(nksMap()) << "Synth\nNKSVersion=1.5\n";
        for (int i = 0; i < kPresets; ++i)
        {
            // Gives 20 presets per folder: "Bank 7" gets presets 7, 507, 1007 and so on up to
            // 9507. The folder is asked for again with each preset, which create_directories
            // accepts when it exists.
            const fs::path folderPath = fs::path(mFolder) / "Local" / ("Bank " + std::to_string(i % 500));
            fs::create_directories(folderPath);
            std::ofstream(folderPath / ("Preset " + std::to_string(i) + ".vqp"))
                << "/*@Meta\nAuthor:\n'Ann'\nBank:\n'Bank'\nCategories:\n'Bass:Sub, "
                   "Pad:Warm'\n*/\n#cm=VAzad\nbody\n";
        }
    }
    // Removes the database along with the presets. A database opened here should be closed first,
    // which the benchmarks get by declaring it after the fixture.
    ~BenchPresetFolders() { fs::remove_all(mFolder); }

    std::string tagsFile() const { return mFolder + "/Quenta3_Presets.tags"; }
    std::string nksMap() const { return mFolder + "/Quenta3.nksmap"; }
    std::string databasePath() const { return mFolder + "/Quenta3_Presets.presetsdb"; }

    // Returns the database once its scan is over. With fresh set, the old file goes together with
    // SQLite's "-wal" and "-shm" files, since a log left behind would belong to a database that is
    // gone. No database on this path may be open at that moment.
    std::unique_ptr<HB_Presets::Database> open(bool fresh)
    {
        if (fresh)
            for (const char* suffix : {"", "-wal", "-shm"})
                fs::remove(databasePath() + suffix);
        auto database = std::make_unique<HB_Presets::Database>(databasePath());
        database->addRootFolder("/Local", mFolder + "/Local");
        database->open(tagsFile(), nksMap(), false, fresh, false);
        waitUntilReady(*database);
        return database;
    }

    // Only reads the state and sleeps, so the scan must be running on another thread. The polling
    // can add about a millisecond to a measured time.
    static void waitUntilReady(HB_Presets::Database& database)
    {
        while (database.getState() != HB_Presets::kStateReady)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::string mFolder;
    // Drops the log lines so that writing them is not part of the figures. The log holds a plain
    // pointer to this member, so each benchmark sets the sink back to nullptr before the fixture
    // is destroyed.
    struct QuietSink : HB_STD::LogSink
    {
        void write(const char*, size_t) override {}
    } mQuiet;
};

} // namespace

// A full scan of 10,000 presets in 500 folders from a new database file (aim: under 5 s).
static void BM_FullScan10000(benchmark::State& state)
{
    BenchPresetFolders folders;
    HB_STD::setLogSink(&folders.mQuiet);
    // The returned database is dropped at the end of the statement. That puts closing it into the
    // time, and leaves the file closed when the next pass removes it.
    for (auto _ : state)
        folders.open(true);
    // The rate is presets times iterations over the measured time, then inverted to seconds per
    // preset. Two passes in 6 s give 20,000 / 6 = 3,333 per second, stored as 0.0003, which is 300
    // us.
    state.counters["us_per_preset"] = benchmark::Counter(
        kPresets, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    HB_STD::setLogSink(nullptr);
}
BENCHMARK(BM_FullScan10000)->Unit(benchmark::kMillisecond)->Iterations(2);

// An incremental scan that finds 10 new files among 10,000.
static void BM_IncrementalScan10New(benchmark::State& state)
{
    BenchPresetFolders folders;
    HB_STD::setLogSink(&folders.mQuiet);
    // The full scan happens before the loop, so the timed scans find the 10,000 presets already in
    // the database.
    auto database = folders.open(true);
    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The round in the name keeps the files new: "New 0-0" to "New 0-9", then "New 1-0" and
        // on. Without it a later pass would write over the files of the first, and its scan would
        // find no new ones. Earlier files stay, so "Bank 0" grows by ten per pass.
        for (int i = 0; i < 10; ++i)
            std::ofstream(folders.mFolder + "/Local/Bank 0/New " + std::to_string(round) + "-" +
                          std::to_string(i) + ".vqp")
                << "/*@Meta\nAuthor:\n'Ann'\n*/\n";
        ++round;
        state.ResumeTiming();
        // The wait below returns at once if the state is still ready, so the measurement depends
        // on startScan leaving that state before it returns.
        database->startScan(false, false, true);
        BenchPresetFolders::waitUntilReady(*database);
    }
    HB_STD::setLogSink(nullptr);
}
BENCHMARK(BM_IncrementalScan10New)->Unit(benchmark::kMillisecond)->Iterations(3);

// A favourites file of 10,000 marks written, then applied to the cleared database.
static void BM_FavouritesFile10000(benchmark::State& state)
{
    BenchPresetFolders folders;
    HB_STD::setLogSink(&folders.mQuiet);
    auto database = folders.open(true);
    // Gives each preset one mark from 1 to 9: presetID 17 gets 1 + 17 % 9 = 9, and presetID 18
    // gets 1.
    database->getSqliteDatabase().exec(
        "INSERT INTO main.tagMap SELECT presetID, 1 + presetID % 9 FROM main.presets;");
    const std::string file = folders.mFolder + "/marks.ostrel-fav";
    for (auto _ : state)
    {
        // The order matters over several passes: the marks are written before they are cleared,
        // and applying the file puts them back for the next pass to write. The three steps are
        // timed together.
        database->writeFavouritesFile(file, "Maker", "Quenta", "Quenta3", std::nullopt);
        database->clearFavourites(std::nullopt);
        database->applyFavouritesFile(file, "Maker", "Quenta", "Quenta3", false, std::nullopt, std::nullopt);
    }
    HB_STD::setLogSink(nullptr);
}
BENCHMARK(BM_FavouritesFile10000)->Unit(benchmark::kMillisecond)->Iterations(2);
