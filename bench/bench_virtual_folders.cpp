// The preset list's virtual folders over a database of 10,000 presets by 200 authors in 100 banks,
// each preset with two of 30 tags: building the tree part they make (the author and bank values,
// the favourites, the tag groups and "[no Tags]"), and counting every value folder once, as the
// idle counting does when the tree is first shown.

#include "BenchPresetFiles.h"
#include "BenchPresetListEditor.h"
#include "PresetDB/HB_PresetDatabase.h"
#include "PresetDB/HB_TagsDescription.h"
#include "PresetList/HB_ModulePresetList.h"
#include "PresetList/PresetAuthorParentFolder.h"
#include "PresetList/PresetBankParentFolder.h"
#include "PresetList/PresetDBFolder.h"
#include "PresetList/PresetFavouriteFolder.h"
#include "PresetList/PresetTagFolder.h"
#include "PresetList/PresetUntaggedFolder.h"
#include "PresetList/PresetVirtualFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace
{

namespace fs = std::filesystem;

// Times the making and the counting of the virtual folders over a temporary library that is set up
// outside the timed loops. BenchTaggedLibrary writes the files and fills the preset and tag
// databases in its constructor, openList opens them and returns a list with a root folder, and
// addVirtualFolders hangs the virtual part under that root. One benchmark times addVirtualFolders
// alone, the other times countValueFolders over a single finished tree. The list is given a
// pointer to the library's editor, so the library has to outlive the list.
constexpr int kPresets = 10000;
constexpr int kAuthors = 200;
constexpr int kBanks = 100;
constexpr int kTagGroups = 3;
constexpr int kTagsPerGroup = 10; // 30 tags

class BenchTaggedLibrary : public BenchPresetFiles
{
  public:
    // The folder of a preset is its id modulo 100, so preset 1334 lies in "/Local/Bank 34".
    // makeTree is static and can therefore be handed to the base before this object's own members
    // exist.
    BenchTaggedLibrary()
        : BenchPresetFiles(
              "virtualfolders", kPresets, [](int id) { return "/Local/Bank " + std::to_string(id % kBanks); },
              &BenchTaggedLibrary::makeTree)
    {
        for (int bank = 0; bank < kBanks; ++bank)
            fs::create_directories(folder() + "/Local/Bank " + std::to_string(bank));
        // Has to come before the attach below, which needs the finished tag database.
        writeTags();
        HB_Presets::Database::Impl impl(nullptr, databasePath(), {});
        HB_Sqlite::Database& connection = impl.connection();
        // One transaction holds the update and all 20,000 tag rows, so there is a single commit
        // instead of one per row.
        HB_Sqlite::Transaction transaction(connection);
        // Both values follow from the id: preset 1334 gets 'Author 134' and 'Bank 34'. Over ids 0
        // to 9999 that makes 50 presets per author and 100 per bank, and an author's presets all
        // share one bank.
        const std::string values = "UPDATE main.presets SET author='Author ' || (presetID % " +
                                   std::to_string(kAuthors) + "), bank='Bank ' || (presetID % " +
                                   std::to_string(kBanks) + ");";
        connection.exec(values.c_str());
        // two tags of two groups per preset: group g's tags are g * 10000 + index
        HB_Sqlite::Statement tag(connection, "INSERT INTO main.tagMap VALUES(?, ?);");
        // Even ids take groups 1 and 2, odd ids groups 2 and 3. Preset 13 gets 20003 and 30003.
        // The index has the parity of the id, so group 1 is used only at even indices and group 3
        // only at odd ones, with 1000 presets for each tag in use.
        for (int id = 0; id < kPresets; ++id)
            for (int group = 1; group <= 2; ++group)
            {
                tag.bind(1, int64_t{id});
                tag.bind(2, int64_t{(group + id % 2) * 10000 + id % kTagsPerGroup});
                tag.step();
                // SQLite accepts new bindings only on a statement that has been reset after its
                // step.
                tag.reset();
            }
        connection.attach(tagsDatabase(), "tagsDB");
        // Copies the creation stamp of the tag database just built, so that the two databases
        // agree when openList opens them.
        connection.exec("UPDATE main.globals SET tagCreate=(SELECT creation FROM tagsDB.tagGlobals);");
        transaction.commit();
    }

    static HB_Presets::FolderTreeNode makeTree(const std::string& folder)
    {
        HB_Presets::FolderTreeNode root{"/", "/", "/", {}};
        HB_Presets::FolderTreeNode local{folder + "/Local", "/Local", "", {}};
        for (int bank = 0; bank < kBanks; ++bank)
        {
            // Must spell the banks as the constructor does, since the same names appear in the
            // preset paths and on disk.
            const std::string name = "/Bank " + std::to_string(bank);
            local.children.push_back({local.folderPath + name, "/Local" + name, "", {}});
        }
        root.children.push_back(std::move(local));
        return root;
    }

    // The root path is registered before the database is opened, and the list has its root folder
    // before it receives the database. Each call replaces the shared database of the library.
    std::unique_ptr<ModulePresetList> openList()
    {
        database = std::make_shared<HB_Presets::Database>(databasePath());
        database->addRootFolder("/Local", folder() + "/Local");
        database->open(tagsFile(), nksMapFile(), false, false, false);
        database->getTimerClient().onTimer();
        auto list = std::make_unique<ModulePresetList>(&editor, "Quenta3", "Presets", "main", 0);
        list->createRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", folder() + "/Local"));
        list->setDatabase(database);
        return list;
    }

    // The virtual part of the tree, as the tree builder makes it.
    static void addVirtualFolders(ModulePresetList& list)
    {
        PresetFolder* root = list.getRootFolder();
        root->addChild(std::make_unique<PresetAuthorParentFolder>("Author"));
        root->addChild(std::make_unique<PresetBankParentFolder>("Bank"));
        // addChild takes over the new folder and returns a plain pointer to it, which is used here
        // only to add the children.
        PresetFolder* favourites = root->addChild(std::make_unique<PresetFavouriteParentFolder>());
        // Mark 0 is left out of this loop because its folder goes directly under the root, below.
        for (int32_t mark = 1; mark < list.getNumFavourites(); ++mark)
            favourites->addChild(std::make_unique<PresetFavouriteFolder>(mark));
        root->addChild(std::make_unique<PresetFavouriteFolder>(0));
        PresetFolder* tags = root->addChild(std::make_unique<TagsParentFolder>());
        const HB_Tags::Description* description = list.getTagsDescription();
        for (const auto& group : description->groups())
        {
            if (group->tagGroupID == 0) continue; // the marks
            PresetFolder* groupFolder =
                tags->addChild(std::make_unique<PresetVirtualFolder>(group->name, "BrowserIcon-TagsFolder"));
            for (const HB_Tags::Tag& tag : group->tags)
                groupFolder->addChild(std::make_unique<PresetTagFolder>(tag, true, false));
        }
        tags->addChild(std::make_unique<PresetUntaggedFolder>());
    }

    BenchPresetListEditor editor{"VirtualFoldersBench"};
    std::shared_ptr<HB_Presets::Database> database;

  private:
    std::string nksMapFile() const { return folder() + "/Quenta3.nksmap"; }
    // The definition file is read only beside an NKS map.
    void writeTags()
    {
        std::ofstream tags(tagsFile());
        tags << "Favourites:\n5\n";
        for (int group = 1; group <= kTagGroups; ++group)
        {
            // Writes a group as a heading and one quoted line, for example Group1: followed by
            // 'T1-0, T1-1, ... T1-9'.
            tags << "Group" << group << ":\n'";
            for (int index = 0; index < kTagsPerGroup; ++index)
                tags << (index ? ", " : "") << "T" << group << "-" << index;
            tags << "'\n";
        }
        // Closing flushes the text to disk before buildDatabase reads the file.
        tags.close();
        std::ofstream(nksMapFile()) << "Synth\nNKSVersion=1.5\n";
        fs::remove(tagsDatabase());
        HB_Tags::buildDatabase(tagsDatabase(), tagsFile(), nksMapFile());
    }
};

int32_t countValueFolders(ModulePresetList& list)
{
    int32_t counted = 0;
    forEachFolder(list.getRootFolder(),
                  [&counted](PresetFolder* f)
                  {
                      // Folders that show no count, such as plain parents, are passed over and not
                      // included in the returned number.
                      if (!dynamic_cast<PresetFolderWithCountInName*>(f)) return;
                      f->updateCount();
                      ++counted;
                  });
    return counted;
}

} // namespace

static void BM_BuildVirtualFoldersOf10000Presets(benchmark::State& state)
{
    BenchTaggedLibrary library;
    auto list = library.openList();
    for (auto _ : state)
    {
        state.PauseTiming();
        // The root is made anew with the timer stopped, so neither this nor the local folder
        // enters the figure.
        list->createRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", library.folder() + "/Local"));
        state.ResumeTiming();
        BenchTaggedLibrary::addVirtualFolders(*list);
    }
    state.counters["folders"] = list->getRootFolder()->getNumSubFolders(true);
}
BENCHMARK(BM_BuildVirtualFoldersOf10000Presets)->Unit(benchmark::kMillisecond);

static void BM_CountEveryValueFolderOnce(benchmark::State& state)
{
    BenchTaggedLibrary library;
    auto list = library.openList();
    BenchTaggedLibrary::addVirtualFolders(*list);
    int32_t counted = 0;
    for (auto _ : state)
        counted = countValueFolders(*list);
    state.counters["value folders"] = counted;
    PresetFolder* tagFolder = list->getRootFolder()->findFolderIf(
        [](PresetFolder* f) { return dynamic_cast<PresetTagFolder*>(f) != nullptr; });
    // A tag folder without content would mean that the tags did not reach the list, and the timing
    // would then describe empty folders, so the run is marked as failed.
    if (!tagFolder || !tagFolder->hasContent()) state.SkipWithError("the tags were not found");
}
BENCHMARK(BM_CountEveryValueFolderOnce)->Unit(benchmark::kMillisecond);
