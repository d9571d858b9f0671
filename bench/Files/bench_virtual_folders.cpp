// The preset list's virtual folders over the tagged library (BenchTaggedLibrary.h): building the
// tree part they make (the author and bank values, the favourites, the tag groups and "[no Tags]"),
// and counting every value folder once, as the idle counting does when the tree is first shown.

#include "Shared/BenchPresetListEditor.h"
#include "Shared/BenchTaggedLibrary.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/VirtualFolders/PresetAuthorParentFolder.h"
#include "PresetList/VirtualFolders/PresetBankParentFolder.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "PresetList/VirtualFolders/PresetFavouriteFolder.h"
#include "PresetList/VirtualFolders/PresetTagFolder.h"
#include "PresetList/VirtualFolders/PresetUntaggedFolder.h"
#include "PresetList/VirtualFolders/PresetVirtualFolder.h"

#include <benchmark/benchmark.h>

namespace
{

// Opens the library as a preset list and adds the virtual folders to it. The list is handed the
// address of the editor in here, so an instance must outlive the lists it opens.
class VirtualFoldersLibrary : public BenchTaggedLibrary
{
  public:
    VirtualFoldersLibrary() : BenchTaggedLibrary("virtualfolders") {}

    // The timer step after opening brings the database to ready before the list gets it. The list
    // needs its root before "Local" can be added, and the database comes last. The database is
    // also kept here, and a second call replaces it.
    std::unique_ptr<ModulePresetList> openList()
    {
        database = std::make_shared<HB_Presets::Database>(databasePath());
        database->addRootFolder("/Local", localFolder());
        database->open(tagsFile(), nksMapFile(), false, false, false);
        database->getTimerClient().onTimer();
        auto list = std::make_unique<ModulePresetList>(&editor, "Quenta3", "Presets", "main", 0);
        list->createRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", localFolder()));
        list->setDatabase(database);
        return list;
    }

    // The virtual part of the tree, as the tree builder makes it.
    static void addVirtualFolders(ModulePresetList& list)
    {
        // Needs a list with a root folder and a database already set, since the tags description
        // is used below without a check for null. addChild takes over the new folder and returns a
        // plain pointer to it, which is how the next level is attached.
        PresetFolder* root = list.getRootFolder();
        root->addChild(std::make_unique<PresetAuthorParentFolder>("Author"));
        root->addChild(std::make_unique<PresetBankParentFolder>("Bank"));
        PresetFolder* favourites = root->addChild(std::make_unique<PresetFavouriteParentFolder>());
        // Mark 0 is left out here and gets its folder directly below the root. With 10 favourites
        // this loop makes the folders of marks 1 to 9.
        for (int32_t mark = 1; mark < list.getNumFavourites(); ++mark)
            favourites->addChild(std::make_unique<PresetFavouriteFolder>(mark));
        root->addChild(std::make_unique<PresetFavouriteFolder>(0));
        PresetFolder* tags = root->addChild(std::make_unique<TagsParentFolder>());
        const HB_Tags::Description* description = list.getTagsDescription();
        for (const auto& group : description->groups())
        {
            // The folders of the marks were made above, so making this group as well would show
            // them a second time among the tags.
            if (group->tagGroupID == 0) continue; // the marks
            PresetFolder* groupFolder =
                tags->addChild(std::make_unique<PresetVirtualFolder>(group->name, "BrowserIcon-TagsFolder"));
            for (const HB_Tags::Tag& tag : group->tags)
                groupFolder->addChild(std::make_unique<PresetTagFolder>(tag, true, false));
        }
        // Sits beside the tag groups and not inside one, as having no tags concerns no single
        // group.
        tags->addChild(std::make_unique<PresetUntaggedFolder>());
    }

    BenchPresetListEditor editor{"VirtualFoldersBench"};
    std::shared_ptr<HB_Presets::Database> database;
};

// Updates the folders that show a count in their name and returns how many there were. It calls
// updateCount directly, so no idle-time budget cuts the work short.
int32_t countValueFolders(ModulePresetList& list)
{
    int32_t counted = 0;
    forEachFolder(list.getRootFolder(),
                  [&counted](PresetFolder* f)
                  {
                      // Leaves only this call of the lambda; the walk goes on with the next
                      // folder.
                      if (!dynamic_cast<PresetFolderWithCountInName*>(f)) return;
                      f->updateCount();
                      ++counted;
                  });
    return counted;
}

} // namespace

static void BM_BuildVirtualFoldersOf10000Presets(benchmark::State& state)
{
    VirtualFoldersLibrary library;
    auto list = library.openList();
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new root for each pass, outside the time. Otherwise the virtual folders of earlier
        // passes would pile up beside the new ones, and the folders counter would grow with the
        // number of passes.
        list->createRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", library.localFolder()));
        state.ResumeTiming();
        VirtualFoldersLibrary::addVirtualFolders(*list);
    }
    // Read after the loop, so it describes the tree of the last pass: "Local" and one set of
    // virtual folders.
    state.counters["folders"] = list->getRootFolder()->getNumSubFolders(true);
}
BENCHMARK(BM_BuildVirtualFoldersOf10000Presets)->Unit(benchmark::kMillisecond);

static void BM_CountEveryValueFolderOnce(benchmark::State& state)
{
    VirtualFoldersLibrary library;
    auto list = library.openList();
    // Built once before the loop: only the counting is timed, over the same folders in each pass.
    VirtualFoldersLibrary::addVirtualFolders(*list);
    int32_t counted = 0;
    // Assigned and not added up, so the counter shows the folders of one pass.
    for (auto _ : state)
        counted = countValueFolders(*list);
    state.counters["value folders"] = counted;
    // Takes the first tag folder as a sample after the counting. If it is missing or empty, the
    // tag searches found nothing and their time would say little, so the result is reported as an
    // error.
    PresetFolder* tagFolder = list->getRootFolder()->findFolderIf(
        [](PresetFolder* f) { return dynamic_cast<PresetTagFolder*>(f) != nullptr; });
    if (!tagFolder || !tagFolder->hasContent()) state.SkipWithError("the tags were not found");
}
BENCHMARK(BM_CountEveryValueFolderOnce)->Unit(benchmark::kMillisecond);
