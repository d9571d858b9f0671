// Favourite marks and their folders, favourites files dropped on them, the import and the
// library's consolidation.

#include "PresetList/VirtualFolders/PresetFavouriteFolder.h"
#include "PresetList/VirtualFolders/PresetFavouritesImport.h"
#include "PresetList/Folders/PresetFolderFiles.h"
#include "PresetList/PresetList_TestRig.h"

namespace PresetListTest
{
namespace
{

// Marks are numbers with fixed meanings: -1 is no mark, 0 is junk, and 1 to 98 are favourites.
// Values outside that range, here -2 and 99, get "?" and no icon instead of a made-up name.
TEST(FavouriteMarks, NamesShortNamesIconsAndNamesBackToMarks)
{
    struct Case
    {
        int32_t mark;
        const char* name;
        const char* shortName;
        const char* icon;
    } cases[] = {{-1, "None", "", "FavIcon-None"},   {0, "Junk", "", "JunkIcon"},
                 {1, "Favourite 1", "1", "FavIcon-1"}, {7, "Favourite 7", "7", "FavIcon-7"},
                 {98, "Favourite 98", "98", "FavIcon-98"}, {99, "?", "?", ""},
                 {-2, "?", "?", ""}};
    for (const Case& test : cases)
    {
        EXPECT_EQ(getFavouriteMarkName(test.mark), test.name);
        EXPECT_EQ(getFavouriteMarkShortName(test.mark), test.shortName) << test.mark;
        EXPECT_EQ(getFavouriteMarkIconName(test.mark), test.icon) << test.mark;
    }
    // The way back is strict about the text: a trailing blank, a missing blank or words in front
    // give -1, the same value as "no mark". Several blanks before the number are accepted, so
    // "Favourite  7" gives 7. Numbers from 1 to 99 are read, while 0 and 100 are refused.
    const std::pair<const char*, int32_t> names[] = {
        {"Junk", 0},          {"Favourite 5", 5},     {"Favourite 99", 99}, {"Favourite 100", -1},
        {"Favourite 0", -1},  {"Favourite", -1},      {"Favourite5", -1},   {"My Favourite 5", -1},
        {"Junk ", -1},        {"Favourite  7", 7},    {"None", -1},         {"", -1}};
    for (const auto& [name, mark] : names)
        EXPECT_EQ(getFavouriteMarkFromName(name), mark) << name;
}

// Fixture with four text presets, a file of another kind, and a tree that holds a folder for each
// mark. Tests set marks straight in the database and then look at what the folders make of them,
// so database and list must share the same object.
class FavouriteFolders : public PresetListDB
{
  protected:
    void SetUp() override
    {
        for (const char* name : {"Local/p1.vqp", "Local/p2.vqp", "Local/Sub/p3.vqp", "Local/Sub/p4.vqp"})
            write(name);
        // A preset that isn't a text preset. The drop test drags it along, and the consolidation
        // must leave it out of its count.
        write("Local/odd.fxp");
        database = openDatabase();
        list = makePatchList(database);
        list->updateDatabaseFolders();
        // addChild hands back the folder under its base type. The static cast holds because the
        // object was made as the derived type in the same statement.
        parent = static_cast<PresetFavouriteParentFolder*>(
            list->getRootFolder()->addChild(std::make_unique<PresetFavouriteParentFolder>()));
        // Starts at 1 because junk isn't a numbered favourite: its folder is added below the root
        // and not below the favourites parent. The upper bound is exclusive, and the tree test
        // finds folders 1 to 4.
        for (int32_t mark = 1; mark < list->getNumFavourites(); ++mark)
            marks[mark] = static_cast<PresetFavouriteFolder*>(
                parent->addChild(std::make_unique<PresetFavouriteFolder>(mark)));
        marks[0] = static_cast<PresetFavouriteFolder*>(
            list->getRootFolder()->addChild(std::make_unique<PresetFavouriteFolder>(0)));
    }
    // Fatal assertions can't be used in a function that returns a value, so a missing preset is
    // recorded as a failure and the test goes on with -1.
    int64_t id(const std::string& relative)
    {
        const std::optional<int64_t> found = database->getPresetIDForPath(at(relative).string());
        EXPECT_TRUE(found.has_value()) << relative;
        return found.value_or(-1);
    }
    // Junk is the real mark 0, so "no mark" is told by an empty optional and not by zero.
    std::optional<int32_t> markOf(const std::string& relative) { return database->getFavourite(id(relative)); }
    // A favourites file of the running product holding one mark (none: every mark).
    std::string writeFile(const std::string& name, std::optional<int32_t> mark)
    {
        // The file is stamped with the editor's own product, because an import of another
        // product's file is refused.
        const HB_ProcessDescription product = editor.getProcessDescription();
        EXPECT_TRUE(database->writeFavouritesFile(at(name).string(), product.manufacturer, product.main,
                                                  product.sub, mark));
        return at(name).string();
    }
    HB_DragDrop::Session& dragFile(const std::string& path)
    {
        return rig.drag({draggedFileItem(path, HB_Clipboard::kFavourites)});
    }

    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    // This pointer and those in the map refer to folders owned by the list's tree.
    PresetFavouriteParentFolder* parent = nullptr;
    // Keyed by mark, with 0 for junk. Looking up a mark that SetUp didn't add would insert a null
    // pointer.
    std::map<int32_t, PresetFavouriteFolder*> marks;
    DragRig rig;
};

} // namespace

TEST_F(FavouriteFolders, TreeOfMarksListsTheirPresetsAndTheJunkFolderFollowsItsPreference)
{
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"Favourite 1", "Favourite 2", "Favourite 3", "Favourite 4"}));
    database->setFavourite(id("Local/p1.vqp"), 0);
    database->setFavourite(id("Local/p2.vqp"), 2);
    ASSERT_FALSE(list->getShowJunk());
    // The folder shows its presets even while the preference hides junk elsewhere.
    EXPECT_EQ(names(marks[0]->getPresets()), std::vector<std::string>{"p1"}) << "junk listed while hidden";
    EXPECT_EQ(names(marks[2]->getPresets()), std::vector<std::string>{"p2"});
    // "p2" lies in "Local" itself, so narrowing the display to "Local/Sub" must empty the folder
    // of mark 2 although the mark still exists.
    list->setDisplayRootFolderByPath("/Local/Sub", true);
    EXPECT_TRUE(marks[2]->getPresets().empty()) << "below the display root only";

    // Hiding is stored in different places: the junk folder and the favourites parent pass the
    // flag on to the list's preferences, while a numbered folder keeps it for itself. Each is read
    // back through its own query to show that they don't mix.
    marks[0]->setHidden(true);
    EXPECT_TRUE(list->isJunkFolderHidden());
    EXPECT_TRUE(marks[0]->isHidden());
    marks[2]->setHidden(true);
    EXPECT_TRUE(marks[2]->isHidden());
    EXPECT_FALSE(list->isFavouritesFolderHidden()) << "a numbered mark keeps its own flag";
    parent->setHidden(true);
    EXPECT_TRUE(list->isFavouritesFolderHidden());
    EXPECT_EQ(marks[4]->getTagID(), (std::pair<int64_t, bool>{4, true}));
    EXPECT_EQ(marks[4]->getDragType(1), 5u);
}

TEST_F(FavouriteFolders, DropsMarkPresetsOfAnyKindAndMergeFavouriteFolders)
{
    // Gives the folder of mark 2 one preset, so dragging that folder has something to carry.
    database->setFavourite(id("Local/p1.vqp"), 2);
    struct Case
    {
        std::vector<HB_Clipboard::Item> items;
        int32_t count;
        const char* label;
        const char* value;
    };
    // A merge is offered when the drag is exactly one folder of another mark. With a second item
    // in the drag, or when the folder is dropped on itself, the label falls back to plain marking.
    // The count follows the number of dragged items, not the presets inside them.
    std::vector<Case> cases;
    cases.push_back({{}, 1, "Merge Favourite 2 With Favourite 3", ""});
    cases.back().items.push_back(draggedFolderItem(*list, "/Favourites/Favourite 2"));
    cases.push_back({{}, 2, "Mark As {favouriteType}", "Favourite 3"});
    cases.back().items.push_back(draggedFolderItem(*list, "/Favourites/Favourite 2"));
    cases.back().items.push_back(draggedFileItem(at("Local/odd.fxp"), HB_Clipboard::kVST2Preset));
    cases.push_back({{}, 1, "Mark As {favouriteType}", "Favourite 3"});
    cases.back().items.push_back(draggedFolderItem(*list, "/Favourites/Favourite 3"));
    for (Case& test : cases)
    {
        // The items are moved out of the case, so they can't be used again after this line.
        const HB_DragDrop::DropEvaluation evaluation = marks[3]->evaluateDrop(rig.drag(std::move(test.items)));
        EXPECT_EQ(evaluation.label, test.label);
        EXPECT_EQ(evaluation.value, test.value) << test.label;
        EXPECT_EQ(evaluation.count, test.count) << test.label;
    }
    HB_DragDrop::Session& merge =
        rig.drag({draggedFolderItem(*list, "/Favourites/Favourite 2"), draggedFileItem(at("Local/p2.vqp"))});
    // The drop is evaluated before it is handled, in the order in which a real drag runs.
    marks[3]->evaluateDrop(merge);
    // The result lists the presets that were marked, in the order of the dragged items: "p1" comes
    // out of the folder of mark 2, then "p2" from the file.
    EXPECT_EQ(marks[3]->handleDrop(merge),
              (std::vector<std::string>{at("Local/p1.vqp").string(), at("Local/p2.vqp").string()}));
    EXPECT_EQ(markOf("Local/p1.vqp"), 3);
    EXPECT_EQ(markOf("Local/p2.vqp"), 3);

    // A command is recognised by its exact text. A similar one must do nothing, so the real text
    // is taken from the folder itself.
    marks[3]->performCommand("Remove All Favourite 3 Marks", {});
    EXPECT_EQ(markOf("Local/p1.vqp"), 3) << "the text was never offered";
    marks[3]->performCommand(marks[3]->getRemoveAllText(), {});
    EXPECT_EQ(markOf("Local/p1.vqp"), std::nullopt);
    EXPECT_EQ(markOf("Local/p2.vqp"), std::nullopt);
}

TEST_F(FavouriteFolders, FavouritesFileLabelsDependOnItsMarksAndTheTarget)
{
    // The marks are set before the files are written, because each file records what the database
    // holds at that moment. The file of all marks therefore contains both a favourite and junk.
    database->setFavourite(id("Local/p1.vqp"), 3);
    database->setFavourite(id("Local/p2.vqp"), 0);
    const std::string three = writeFile("three.ostrel-fav", 3);
    const std::string junk = writeFile("junk.ostrel-fav", 0);
    const std::string all = writeFile("all.ostrel-fav", std::nullopt);
    const std::string damaged = at("damaged.ostrel-fav").string();
    // The closing brace is missing, so this isn't valid JSON. The temporary stream closes at the
    // end of the statement, and the file is complete on disk before it is dragged.
    std::ofstream(damaged) << "{\"tag-category-fav\": 5";
    // A file with one numbered mark may go to its own folder or, under another label, to a
    // different mark. A junk file fits the junk folder but not the parent, and a file of all marks
    // fits the parent but not a single mark. A damaged file is refused by both.
    struct Case
    {
        std::string file;
        PresetFolder* target;
        const char* label;
        const char* name;
        const char* value;
    } cases[] = {
        {three, marks[3], "Import {archive}", "archive", "Favourite 3"},
        {three, marks[4], "Import Favourite 3 to {favouriteTypeTo}", "favouriteTypeTo", "Favourite 4"},
        {junk, parent, "Not Allowed", "", ""},
        {junk, marks[0], "Import {archive}", "archive", "Junk"},
        {all, parent, "Import Favourites", "", ""},
        {all, marks[3], "Not Allowed", "", ""},
        {damaged, parent, "Not Allowed", "", ""},
        {damaged, marks[3], "Not Allowed", "", ""},
    };
    for (const Case& test : cases)
    {
        const HB_DragDrop::DropEvaluation evaluation = test.target->evaluateDrop(dragFile(test.file));
        EXPECT_EQ(evaluation.label, test.label) << test.file << " on " << test.target->getName();
        EXPECT_EQ(evaluation.name, test.name) << test.label;
        EXPECT_EQ(evaluation.value, test.value) << test.label;
        // Operation 0 goes with the refusal, and 1 with the labels that allow a drop.
        EXPECT_EQ(evaluation.operation, std::string(test.label) == "Not Allowed" ? 0 : 1) << test.label;
    }
    editor.messages.clear();
    // Handling the drop without regard to the refused evaluation must still end in a message and
    // an empty result, with the marks unchanged.
    EXPECT_TRUE(parent->handleDrop(dragFile(damaged)).empty());
    EXPECT_EQ(editor.heard("message "), std::vector<std::string>{"message Import Favourites: Can't import Favourites file"});
    EXPECT_EQ(markOf("Local/p1.vqp"), 3);
}

TEST_F(FavouriteFolders, DropOfAFileAsksOnlyWhenMarksArePresent)
{
    database->setFavourite(id("Local/p1.vqp"), 3);
    const std::string three = writeFile("three.ostrel-fav", 3);
    // The mark was needed just to write the file. Taking it away again means that a mark found
    // later must have come from the import.
    database->setFavourite(id("Local/p1.vqp"), -1);

    marks[4]->handleDrop(dragFile(three)); // never counted: merges without a question
    EXPECT_TRUE(editor.heard("choice ").empty());
    // The file says 3, but the folder it was dropped on decides, so the preset gets 4.
    EXPECT_EQ(markOf("Local/p1.vqp"), 4);

    database->setFavourite(id("Local/p1.vqp"), 3);
    database->setFavourite(id("Local/p2.vqp"), 3);
    // The question depends on the folders' stored counts, which don't follow a change made
    // directly in the database. They have to be refreshed first.
    for (PresetFolder* folder : parent->getChildren())
        folder->updateCount();
    editor.nextChoice = "Stop";
    parent->handleDrop(dragFile(three));
    // Just mark 3 is in use at this point, so there is no "Replace All" among the answers.
    EXPECT_EQ(editor.heard("choice "), std::vector<std::string>{"choice Import Favourite 3: What to do with old "
                                                                "Favourites? [Replace Fav 3|Merge|Stop]"});
    EXPECT_EQ(markOf("Local/p2.vqp"), 3) << "stopped: nothing changed";

    // A second mark in use adds "Replace All" to the question, since replacing one mark and
    // replacing all are now different things.
    database->setFavourite(id("Local/Sub/p3.vqp"), 2);
    for (PresetFolder* folder : parent->getChildren())
        folder->updateCount();
    editor.messages.clear();
    editor.nextChoice = "Replace Fav 3";
    parent->handleDrop(dragFile(three));
    EXPECT_EQ(editor.heard("choice "), std::vector<std::string>{"choice Import Favourite 3: What to do with old "
                                                                "Favourites? [Replace All|Replace Fav 3|Merge|Stop]"});
    // "p2" had mark 3 but isn't in the file, so replacing takes its mark away. "p1" is in the file
    // and gets it back.
    EXPECT_EQ(markOf("Local/p2.vqp"), std::nullopt) << "mark 3 cleared first";
    EXPECT_EQ(markOf("Local/p1.vqp"), 3);
    EXPECT_EQ(markOf("Local/Sub/p3.vqp"), 2) << "other marks stay";

    marks[3]->updateCount();
    editor.messages.clear();
    editor.nextChoice = "Merge";
    // Dropped on the folder of a mark, the target is already clear, so the answer is a plain
    // "Replace" without a number.
    marks[3]->handleDrop(dragFile(three));
    EXPECT_EQ(editor.heard("choice "), std::vector<std::string>{"choice Import Favourite 3: What to do with old "
                                                                "Favourites? [Replace|Merge|Stop]"});
}

TEST_F(FavouriteFolders, ImportWithReplaceClearsOnlyTheTargetMarkOrEveryFavourite)
{
    database->setFavourite(id("Local/p1.vqp"), 3);
    const std::string three = writeFile("three.ostrel-fav", 3);
    struct Case
    {
        // With a target, replacing clears that mark alone. With none it clears the numbered
        // favourites, so "p2" loses its 2 as well. Junk stays in both cases.
        std::optional<int32_t> target;
        std::optional<int32_t> p2, p3, p4; // marks afterwards
    } cases[] = {
        {3, 2, std::nullopt, 0}, // p3's mark 3 is gone, p2's 2 and p4's junk stay
        {std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const Case& test : cases)
    {
        // The starting marks are set anew in each round, because the import before has changed
        // them.
        database->setFavourite(id("Local/p1.vqp"), -1);
        database->setFavourite(id("Local/p2.vqp"), 2);
        database->setFavourite(id("Local/Sub/p3.vqp"), 3);
        database->setFavourite(id("Local/Sub/p4.vqp"), 0);
        list->importFavourites(three, true, 3, test.target);
        EXPECT_EQ(markOf("Local/p1.vqp"), 3);
        EXPECT_EQ(markOf("Local/p2.vqp"), test.p2);
        EXPECT_EQ(markOf("Local/Sub/p3.vqp"), test.p3);
        EXPECT_EQ(markOf("Local/Sub/p4.vqp"), test.p4);
    }
    // Without replacing, the target still overrides the file: the entry for "p1" says 3 and it
    // ends with 1.
    list->importFavourites(three, false, 3, 1);
    EXPECT_EQ(markOf("Local/p1.vqp"), 1) << "a target mark for the file's entries";

    editor.messages.clear();
    const std::string foreign = at("foreign.ostrel-fav").string();
    // The same kind of file, but written for another product, must be refused with one message.
    database->writeFavouritesFile(foreign, "Other", "Product", "Sub", 3);
    list->importFavourites(foreign, false, std::nullopt, std::nullopt);
    ASSERT_EQ(editor.heard("message ").size(), 1u);
    // Searching backwards from position 0 can match just at the start, so this tests the beginning
    // of the message and leaves the detail after it open.
    EXPECT_EQ(editor.heard("message ").front().rfind("message Error during importing Favourites file: ", 0), 0u);
}

TEST_F(FavouriteFolders, ConsolidationRewritesEachTextPresetOnceBelowTheFolders)
{
    list->updateDatabaseFolders();
    PresetFolder* local = list->getRootFolder()->findDBPathInPresets("/Local", true);
    PresetFolder* sub = list->getRootFolder()->findDBPathInPresets("/Local/Sub", true);
    ASSERT_NE(sub, nullptr);
    // The author is changed in the database alone. Finding it in the file at the end shows that
    // consolidation writes database values back into the preset.
    database->setMetaDataField(id("Local/Sub/p3.vqp"), HB_PresetMetaAuthor, "Consolidated");
    auto modules = makePatchList(database, "Osc1");
    LogCapture log;
    modules->consolidate({local});
    // This has to be checked before the next call, because the same capture goes on collecting
    // what the patch list logs.
    EXPECT_FALSE(log.contains("Starting to consolidate")) << "only the patch list";
    // "Sub" lies inside "Local", so its two presets are reached by both folders. The expected
    // total of 4 shows that they are counted once, and that "odd.fxp" isn't counted.
    list->consolidate({local, sub});
    EXPECT_TRUE(log.contains("Found 4 presets to consolidate in ")) << log.text();
    EXPECT_TRUE(log.contains("Finished consolidating in "));
    std::ifstream in(at("Local/Sub/p3.vqp"));
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}).find("Consolidated"), std::string::npos);
}

} // namespace PresetListTest

namespace PresetListTest
{

// Copying a folder puts a promise on the clipboard, and pack fulfils it later. The mode decides
// what is promised: for a numbered mark 0 gives a folder, 1 a favourites file and 2 a zip, while
// the parent offers the favourites file but no folder.
TEST_F(FavouriteFolders, CopiesPromiseAFavouritesFileThatPackWrites)
{
    database->setFavourite(id("Local/p1.vqp"), 4);
    database->setFavourite(id("Local/p2.vqp"), 2);
    struct Case
    {
        PresetFolder* folder;
        int32_t mode;
        const char* dropName; // none: nothing on the clipboard
        HB_Clipboard::Type type;
        // The marks expected in the written file. The parent's file names all of 1 to 4, even
        // though just 2 and 4 have presets here.
        std::vector<int32_t> marksWritten;
    } cases[] = {
        {marks[4], 1, "Favourite 4.ostrel-fav", HB_Clipboard::kFavourites, {4}},
        {marks[4], 2, "Favourite 4.zip", HB_Clipboard::kFolderPacked, {}},
        {marks[4], 0, "Favourite 4", HB_Clipboard::kFolder, {}},
        {marks[4], 3, nullptr, HB_Clipboard::kNone, {}},
        {parent, 1, "Favourites.ostrel-fav", HB_Clipboard::kFavourites, {1, 2, 3, 4}},
        {parent, 0, nullptr, HB_Clipboard::kNone, {}},
    };
    for (const Case& test : cases)
    {
        HB_Clipboard::Clipboard clipboard;
        test.folder->copyToClipboard(clipboard, nullptr, test.mode);
        ASSERT_EQ(clipboard.getNumItems(), test.dropName ? 1u : 0u) << test.folder->getName() << test.mode;
        // Without a drop name the clipboard is empty, so there is no item to look at.
        if (!test.dropName) continue;
        HB_Clipboard::Item& item = *clipboard.getItem(0);
        EXPECT_EQ(item.getString("DropName"), test.dropName);
        ASSERT_FALSE(item.getEntries().empty());
        EXPECT_EQ(item.getEntries().front().type, test.type) << test.dropName;
        // Promised means that copying alone creates no file, which keeps it cheap when nothing is
        // pasted.
        EXPECT_TRUE(item.getEntries().front().promised);
        const fs::path target = at(std::string("packed-") + test.dropName);
        test.folder->pack(item, test.type, target);
        // a promised folder is written as a directory of its presets, a favourites file as the marks
        EXPECT_EQ(fs::exists(target), !test.marksWritten.empty() || test.type == HB_Clipboard::kFolder)
            << test.dropName;
        if (!test.marksWritten.empty())
        {
            EXPECT_EQ(HB_Presets::readFavouritesFile(target.string()).marks, test.marksWritten);
        }
    }
}

TEST_F(FavouriteFolders, FolderDropNamesAreValidFileNames)
{
    // The drop name becomes a file name, so a leading dot turns into an underscore, a blank title
    // becomes "folder", and the slash and colon become blanks.
    const std::pair<const char*, const char*> titles[] = {{".Hidden", "_Hidden"}, {"   ", "folder"}, {"a/b:c", "a b c"}};
    for (const auto& [title, dropName] : titles)
    {
        HB_Clipboard::Clipboard clipboard;
        PresetFolder* folder = list->getRootFolder()->addChild(std::make_unique<PlainFolder>(title));
        folder->copyToClipboard(clipboard, nullptr, 0);
        EXPECT_EQ(clipboard.getItem(0)->getString("DropName"), dropName) << title;
        // The path text keeps the title as it is, because it has to find the folder in the tree
        // again and isn't used as a file name.
        EXPECT_EQ(clipboard.getItem(0)->getText(HB_Clipboard::kFolderDBPath), std::string("/") + title);
        // The second copy adds to the same clipboard, so the zip is item 1 and the folder from
        // before is still item 0.
        folder->copyToClipboard(clipboard, nullptr, 2);
        EXPECT_EQ(clipboard.getItem(1)->getString("DropName"), std::string(title) + ".zip");
    }
}

TEST_F(FavouriteFolders, FavouritesFilesOfWrongShapeAreRefusedWithoutChanges)
{
    database->setFavourite(id("Local/p1.vqp"), 3);
    // The first two are valid JSON with wrong types, on the outer and the inner level. The others
    // are an array where an object is needed, and an empty file.
    const char* contents[] = {
        R"({"manufacturer": 5, "tag-category-fav": {"Favourite 3": 7}})",
        R"({"tag-category-fav": {"Favourite 3": [{"db_path": 5, "name": [], "extension": {}}]}})",
        "[]",
        "",
    };
    for (const char* content : contents)
    {
        const std::string path = at("shape.ostrel-fav").string();
        std::ofstream(path) << content;
        editor.messages.clear();
        for (PresetFolder* target : std::vector<PresetFolder*>{parent, marks[3]})
        {
            // The count is refreshed and "Replace" is ready as an answer, so a question on the
            // mark's folder would lead to its mark being cleared. That "p1" keeps its 3 shows that
            // a file is checked before anything is removed.
            target->updateCount();
            editor.nextChoice = "Replace";
            target->evaluateDrop(dragFile(path));
            target->handleDrop(dragFile(path));
        }
        EXPECT_FALSE(editor.heard("message ").empty()) << content;
        EXPECT_EQ(markOf("Local/p1.vqp"), 3) << content;
    }
}

} // namespace PresetListTest

namespace PresetListTest
{

TEST_F(FavouriteFolders, PromisedFileIsWrittenOnceIntoAPrivateFolder)
{
    database->setFavourite(id("Local/p1.vqp"), 3);
    const std::string three = writeFile("three.ostrel-fav", 3);
    database->setFavourite(id("Local/p1.vqp"), -1);
    int fulfilled = 0;
    HB_Clipboard::Item promised;
    promised.addFilePromise(
        [&](HB_Clipboard::Item&, const std::string& folder) -> std::optional<std::string>
        {
            // Counts the calls, as the promise must be kept once although both the evaluation and
            // the drop need the file. A second copy into the same folder would also throw, since
            // copy_file doesn't overwrite by default.
            ++fulfilled;
            const fs::path copy = fs::path(folder) / "three.ostrel-fav";
            fs::copy_file(three, copy);
            return copy.string();
        },
        HB_Clipboard::kFavourites);
    HB_DragDrop::Session& session = rig.drag({promised});
    // The label depends on the marks inside the file, so the promise is already fulfilled while
    // the drag is being evaluated.
    EXPECT_EQ(marks[3]->evaluateDrop(session).label, "Import {archive}");
    marks[3]->handleDrop(session);
    EXPECT_EQ(fulfilled, 1) << "the second look finds the file written before";
    EXPECT_EQ(markOf("Local/p1.vqp"), 3);
    // The item remembers where the file was written, and this is how the drop finds it again.
    const std::optional<std::string> written = session.getClipboard().getItem(0)->getString("PromisedPath");
    ASSERT_TRUE(written.has_value());
    // The folder must give read, write and search rights to its owner and none to the group or
    // others.
    EXPECT_EQ(fs::status(fs::path(*written).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    HB_Clipboard::Item failing;
    // A promise may fail by throwing. The exception must not leave the lookup, which answers with
    // an empty path, and the drop then shows the same message as for a damaged file.
    failing.addFilePromise([](HB_Clipboard::Item&, const std::string&) -> std::optional<std::string>
                           { throw std::runtime_error("no disk"); },
                           HB_Clipboard::kFavourites);
    EXPECT_EQ(getFavouritesFilePath(failing), "");
    editor.messages.clear();
    parent->handleDrop(rig.drag({failing}));
    EXPECT_EQ(editor.heard("message "), std::vector<std::string>{"message Import Favourites: Can't import Favourites file"});
}

} // namespace PresetListTest
