// Author and bank value folders and their parents: counts in names, rebuilds, drops and the new
// value by command or dialog.

#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/VirtualFolders/PresetAuthorParentFolder.h"
#include "PresetList/VirtualFolders/PresetBankParentFolder.h"
#include "PresetList/VirtualFolders/PresetMetaDataFolder.h"
#include "PresetList/VirtualFolders/PresetTagFolder.h"
#include "PresetList/PresetList_TestRig.h"

#include <cstring>

namespace PresetListTest
{
namespace
{

// The four presets leave a gap on each side: four.vqp has no author and one.vqp has no bank, so
// both parents have a preset for their empty value. Pads is the one value that two presets share.
class ValueFolders : public PresetListDB
{
  protected:
    void SetUp() override
    {
        write("Local/A/one.vqp", presetText("Author:\n'bob'"));
        write("Local/A/two.vqp", presetText("Author:\n'Ann'\nBank:\n'Pads'"));
        write("Local/B/three.vqp", presetText("Author:\n'Carl'\nBank:\n'Pads'"));
        write("User/four.vqp", presetText("Bank:\n'Keys'"));
        database = openDatabase();
        list = makePatchList(database);
        list->updateDatabaseFolders();
        // The title given here is also the first part of the children's paths, as in /Author/Ann,
        // which the drop tests use to name folders.
        authors = static_cast<PresetAuthorParentFolder*>(
            list->getRootFolder()->addChild(std::make_unique<PresetAuthorParentFolder>("Author")));
        banks = static_cast<PresetBankParentFolder*>(
            list->getRootFolder()->addChild(std::make_unique<PresetBankParentFolder>("Bank")));
    }
    // Gives null when the parent has no folder for the value, which the tests use to show that one
    // is gone. Look a folder up again after a rebuild unless its value is sure to be found again.
    PresetFolder* value(PresetFolder* parent, const std::string& name) { return parent->find(name, false); }
    // The path is relative to the test's directory; one that the database doesn't know gives -1.
    int64_t idOf(const std::string& relative)
    {
        return database->getPresetIDForPath(at(relative).string()).value_or(-1);
    }
    std::string authorOf(const std::string& relative) { return database->getMetaData(idOf(relative)).author; }
    // Without a folder the result is a single odd name, so a failed lookup reads as a plain
    // mismatch and doesn't end in a null pointer.
    static std::vector<std::string> presetNamesOf(PresetFolder* folder)
    {
        return folder ? names(folder->getPresets()) : std::vector<std::string>{"(no folder)"};
    }

    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    PresetAuthorParentFolder* authors = nullptr;
    PresetBankParentFolder* banks = nullptr;
    DragRig rig;
};

} // namespace

TEST_F(ValueFolders, ValuesOrderWithoutCaseAndTheEmptyValueComesLast)
{
    // Lower-case bob stands between Ann and Carl; a sort by character code would put it after
    // Carl.
    EXPECT_EQ(childNames(authors), (std::vector<std::string>{"Ann", "bob", "Carl", "[no Author]"}));
    EXPECT_EQ(childNames(banks), (std::vector<std::string>{"Keys", "Pads", "[no Bank]"}));
    EXPECT_EQ(presetNamesOf(value(authors, "[no Author]")), std::vector<std::string>{"four"});
    EXPECT_EQ(presetNamesOf(value(banks, "Pads")), (std::vector<std::string>{"three", "two"}));
    EXPECT_EQ(value(banks, "Pads")->getPath(), "/Bank/Pads");

    // Only one.vqp and two.vqp are left below this root, so Carl goes. The empty value keeps its
    // folder although both presets have an author.
    list->setDisplayRootFolderByPath("/Local/A", true);
    EXPECT_EQ(childNames(authors), (std::vector<std::string>{"Ann", "bob", "[no Author]"}))
        << "values below the display root only";
    EXPECT_EQ(presetNamesOf(value(banks, "Pads")), std::vector<std::string>{"two"});
}

TEST_F(ValueFolders, NameShowsTheCountOnlyOnceCountedAndAgainAfterAChange)
{
    // Puts four.vqp, which is in User, out of reach. It is the only preset without an author, so
    // the empty value counts 0 while its folder is still there.
    list->setDisplayRootFolderByPath("/Local", true);
    struct Case
    {
        const char* folder;
        const char* beforeCount;
        const char* afterCount;
    } cases[] = {{"Ann", "Ann (*)", "Ann (1)"}, {"[no Author]", "[no Author] (*)", "[no Author] (0)"}};
    for (const Case& test : cases)
    {
        PresetFolder* folder = value(authors, test.folder);
        ASSERT_NE(folder, nullptr) << test.folder;
        EXPECT_EQ(folder->getDisplayName(), test.beforeCount);
        folder->updateCount();
        EXPECT_EQ(folder->getDisplayName(), test.afterCount);
        // The folder doesn't ask whether its own value was touched: a tag change is enough to make
        // an author count outdated.
        folder->handlePresetTagChanged(false);
        EXPECT_EQ(folder->getDisplayName(), test.beforeCount) << "a change makes the count outdated";
    }
    PresetFolder* empty = value(authors, "[no Author]");
    EXPECT_FALSE(empty->hasContent());
    // The child is built by hand from a title, an SQL condition, the value bound to it and the
    // field it stands on. It must be counted, because the parent has 0 presets of its own and gets
    // its content from the child's 1.
    empty->addChild(std::make_unique<PresetMetaDataFolder>("Ann", "p.author=?", std::vector<std::string>{"Ann"},
                                                           HB_PresetMetaAuthor))
        ->updateCount();
    EXPECT_TRUE(empty->hasContent()) << "a child with content";
}

TEST_F(ValueFolders, RebuildKeepsTheFoldersOfValuesFoundAgain)
{
    PresetFolder* ann = value(authors, "Ann");
    PresetFolder* nobody = value(authors, "[no Author]");
    ann->setOpen(true);
    write("User/five.vqp", presetText("Author:\n'Dee'"));
    // The database is changed directly and the folders learn of it through rebuildChildren(). Dee
    // is new, and bob goes because his only preset is deleted next.
    database->addPreset(at("User/five.vqp").string(), 0, false);
    database->deletePreset(idOf("Local/A/one.vqp"), false);
    authors->rebuildChildren();
    EXPECT_EQ(childNames(authors), (std::vector<std::string>{"Ann", "Carl", "Dee", "[no Author]"}));
    // This compares pointers: the rebuild must keep the folder object itself, since the open state
    // checked next would be lost with a new one of the same name.
    EXPECT_EQ(value(authors, "Ann"), ann);
    EXPECT_TRUE(ann->isOpen());
    EXPECT_EQ(value(authors, "[no Author]"), nobody);
}

TEST_F(ValueFolders, ValuesWithSqlCharactersMatchOnlyThemselves)
{
    // Pasted into SQL text, a quote would end the literal and the third value would make a
    // condition true for every row; in a LIKE pattern, % would match everything. The value with a
    // slash is set through the database because rename() refuses it.
    const std::string values[] = {"O'Neil", "a:b", "x' OR '1'='1", "%", std::string(1000, 'z'), "a/b"};
    const char* files[] = {"Local/A/one.vqp", "Local/A/two.vqp", "Local/B/three.vqp", "User/four.vqp"};
    for (size_t i = 0; i < std::size(files); ++i)
        database->setMetaDataField(idOf(files[i]), HB_PresetMetaAuthor, values[i]);
    write("User/five.vqp");
    write("User/six.vqp");
    // The database was opened in SetUp(), before these two files were written, so they have to be
    // added by hand.
    database->addPreset(at("User/five.vqp").string(), 0, false);
    database->addPreset(at("User/six.vqp").string(), 0, false);
    database->setMetaDataField(idOf("User/five.vqp"), HB_PresetMetaAuthor, values[4]);
    database->setMetaDataField(idOf("User/six.vqp"), HB_PresetMetaAuthor, values[5]);
    authors->rebuildChildren();
    // In the same order as values: preset i got value i, so each folder must list exactly one
    // preset, its own.
    const char* expected[] = {"one", "two", "three", "four", "five", "six"};
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(presetNamesOf(value(authors, values[i])), std::vector<std::string>{expected[i]})
            << values[i].substr(0, 20);
}

TEST_F(ValueFolders, DisplayRootsWithQuotesAndBracketsKeepTheirValues)
{
    // These names hold characters with a meaning in SQL or in GLOB patterns. Unescaped, "[x]"
    // would match a folder called x, and "a*" would also match "a*-not".
    const char* folders[] = {"It's", "[x]", "a*"};
    // Each folder gets a sibling that begins with the same name but has another author: "It's"
    // holds Q and "It's-not" holds R. An R among the values would show that the root reaches into
    // the sibling.
    for (const char* folder : folders)
        for (const auto& [suffix, author] : {std::pair{"", "Q"}, std::pair{"-not", "R"}})
        {
            const std::string relative = std::string("Local/") + folder + suffix + "/p.vqp";
            write(relative, presetText(std::string("Author:\n'") + author + "'"));
            database->addPreset(at(relative).string(), 0, false);
        }
    // The folder cache and then the list must learn of the new folders before their paths can
    // serve as display roots.
    database->rebuildFolderCache();
    list->updateDatabaseFolders();
    for (const char* folder : folders)
    {
        list->setDisplayRootFolderByPath(std::string("/Local/") + folder, true);
        // Makes sure the root was accepted; otherwise the values checked next might belong to
        // another one.
        EXPECT_EQ(list->getDisplayRootFolderPath(), std::string("/Local/") + folder);
        EXPECT_EQ(childNames(authors), (std::vector<std::string>{"Q", "[no Author]"})) << folder;
    }
}

TEST_F(ValueFolders, EmptyValueFolderCanNeitherBeRenamedNorEmptiedAndHasItsOwnIcon)
{
    editor.images = {{"BrowserIcon-UntaggedFolder.svg", 0}, {"BrowserIcon-AuthorFolder.SVG", 0}};
    PresetFolder* nobody = value(authors, "[no Author]");
    PresetFolder* ann = value(authors, "Ann");
    EXPECT_FALSE(nobody->canRename());
    EXPECT_FALSE(nobody->canMoveToTrash());
    EXPECT_TRUE(ann->canRename());
    EXPECT_NE(nobody->getIcon(editor, true), nullptr);
    EXPECT_EQ(ann->getIcon(editor, true), authors->getIcon(editor, true)) << "the parent's icon";
    EXPECT_NE(ann->getIcon(editor, true), nullptr);
    EXPECT_EQ(nobody->getIcon(editor, false), nullptr);
    EXPECT_EQ(value(banks, "Keys")->getIcon(editor, true), nullptr) << "no bank graphic";

    // performCommand() goes by the command's text. The text from getRemoveAllText() clears the
    // author of Ann's preset further down, while "Move to Trash" leaves it as it is.
    nobody->performCommand(nobody->getRemoveAllText(), {});
    EXPECT_EQ(authorOf("User/four.vqp"), "");
    EXPECT_EQ(ann->getRemoveAllText(), "Remove Author from Presets");
    EXPECT_EQ(value(banks, "Keys")->getRemoveAllText(), "Remove Presets from Bank");
    ann->performCommand("Move to Trash", {});
    EXPECT_EQ(authorOf("Local/A/two.vqp"), "Ann") << "another command";
    ann->performCommand(ann->getRemoveAllText(), {});
    EXPECT_EQ(authorOf("Local/A/two.vqp"), "");
}

TEST_F(ValueFolders, RenameRefusesSlashesAndRenamesTheValueEverywhere)
{
    PresetFolder* ann = value(authors, "Ann");
    // The second name holds one backslash between A and nn, not a line break.
    for (const char* refused : {"A/nn", "A\\nn"})
    {
        // The messages pile up in the editor, so without this the second name would find two of
        // them.
        editor.messages.clear();
        ann->rename(refused);
        EXPECT_EQ(editor.heard("message "),
                  std::vector<std::string>{"message Invalid Characters: Name can't include / or \\ characters."});
    }
    EXPECT_EQ(authorOf("Local/A/two.vqp"), "Ann");
    // Gives the engine's text the old author and makes two.vqp the current preset, both before the
    // rename, so that there is something for it to update.
    editor.engineTexts["MetaA"] = "Ann";
    list->setCurrentPreset("two", ".vqp", idOf("Local/A/two.vqp"), true);
    ann->rename("Anna");
    EXPECT_EQ(authorOf("Local/A/two.vqp"), "Anna");
    // Looks the value up afresh. ann is not used again, because a rebuild keeps only the folders
    // of values found again and Ann is no longer one.
    EXPECT_NE(value(authors, "Anna"), nullptr) << "the parent rebuilt";
    EXPECT_EQ(editor.engineTexts["MetaA"], "Anna") << "the current preset's author follows";
}

TEST_F(ValueFolders, DropsOnAValueFolderChangeOrMergeTheValue)
{
    PresetFolder* ann = value(authors, "Ann");
    struct Case
    {
        std::vector<std::string> folders; // dragged browser folders
        bool withFile;
        // The presets in the drag, counted even if they already have the value: Ann's own folder
        // dropped on Ann still gives 1. bob's folder together with four.vqp gives 1 + 1 = 2.
        int32_t count;
        // Merging is offered for a folder of the same parent dragged by itself. A file beside it,
        // or a folder from the bank parent, makes it a change of author.
        const char* label;
    } cases[] = {
        {{"/Author/bob"}, false, 1, "Merge Author 'bob' with 'Ann'"},
        {{"/Author/bob"}, true, 2, "Change Author to Ann"},
        {{"/Bank/Pads"}, false, 1, "Change Author to Ann"},
        {{"/Author/Ann"}, false, 1, "Merge Author 'Ann' with 'Ann'"},
        {{"/Author/Gone"}, false, 0, "Not Allowed"},
    };
    for (const Case& test : cases)
    {
        std::vector<HB_Clipboard::Item> items;
        for (const std::string& folder : test.folders)
            items.push_back(draggedFolderItem(*list, folder));
        if (test.withFile) items.push_back(draggedFileItem(at("User/four.vqp")));
        const HB_DragDrop::DropEvaluation evaluation = ann->evaluateDrop(rig.drag(std::move(items)));
        EXPECT_EQ(evaluation.count, test.count) << test.label;
        EXPECT_EQ(evaluation.label, test.label);
        // Merge and change share one operation; it is 0 when nothing counts. The braces give both
        // sides of the ?: the same type.
        EXPECT_EQ(evaluation.operation, test.count ? int32_t{HB_DragDrop::kOperationPrivate1} : 0) << test.label;
    }

    HB_DragDrop::Session& merge = rig.drag({draggedFolderItem(*list, "/Author/bob")});
    ann->evaluateDrop(merge);
    ann->handleDrop(merge);
    EXPECT_EQ(authorOf("Local/A/one.vqp"), "Ann");
    EXPECT_EQ(list->getSelectedFolderPath(), "/Author/Ann");
    // bob had a single preset, and with that one moved to Ann there is no such value left to make
    // a folder for.
    EXPECT_EQ(value(authors, "bob"), nullptr) << "the merged folder went with the rebuild";

    PresetFolder* nobody = value(authors, "[no Author]");
    HB_DragDrop::Session& clear = rig.drag({draggedFileItem(at("Local/B/three.vqp"))});
    nobody->evaluateDrop(clear);
    EXPECT_EQ(nobody->handleDrop(clear), std::vector<std::string>{at("Local/B/three.vqp").string()});
    EXPECT_EQ(authorOf("Local/B/three.vqp"), "") << "dropped on the empty value: the author goes";
}

TEST_F(ValueFolders, FilesThatDoNotBelongToTheListDoNotCount)
{
    write("Outside/x.vqp", presetText("Author:\n'Zed'"));
    // This file lies below Local and is added to the database, so its place can't be what rules it
    // out; what differs is the header text it is written with.
    write("Local/A/other.vqp", "/*@Meta\nAuthor: x\n*/\n#cm=VAzad\n#HB=Ostinato\nbody\n");
    database->addPreset(at("Local/A/other.vqp").string(), 0, false);
    HB_Clipboard::Item promised;
    // The callback gives no file, so the item announces a preset type without a path that could be
    // looked up.
    promised.addFilePromise([](HB_Clipboard::Item&, const std::string&) { return std::nullopt; },
                            HB_Clipboard::kVQPPreset);
    // Each item is ruled out for a different reason: its place, its header, having no file yet,
    // and its type. A single one that counted would change the label.
    std::vector<HB_Clipboard::Item> items;
    items.push_back(draggedFileItem(at("Outside/x.vqp")));
    items.push_back(draggedFileItem(at("Local/A/other.vqp")));
    items.push_back(std::move(promised));
    items.push_back(draggedFileItem(at("Local/A/one.nksf"), HB_Clipboard::kNKSPreset));
    HB_DragDrop::Session& session = rig.drag(std::move(items));
    PresetFolder* ann = value(authors, "Ann");
    EXPECT_EQ(ann->evaluateDrop(session).label, HB_DragDrop::kNotAllowed);
    EXPECT_TRUE(ann->handleDrop(session).empty());
}

TEST_F(ValueFolders, NewAuthorByCommandOrDialogGivesTheDroppedPresetsTheValue)
{
    // The folder of Carl stands for his one preset, so the drop comes to two paths, one.vqp and
    // three.vqp.
    HB_DragDrop::Session& session =
        rig.drag({draggedFileItem(at("Local/A/one.vqp")), draggedFolderItem(*list, "/Author/Carl")});
    // The drop returns the paths at once but changes no author yet; that waits for the dialog's
    // callback.
    EXPECT_EQ(authors->handleDrop(session),
              (std::vector<std::string>{at("Local/A/one.vqp").string(), at("Local/B/three.vqp").string()}));
    EXPECT_EQ(editor.heard("dialog "), std::vector<std::string>{"dialog HB_PresetFolder.newAuthor NameSize=256"});
    ASSERT_TRUE(editor.dialogCallback);
    // Cancel must change nothing even though a name was entered. The same callback is then called
    // with Create and still knows the dropped presets.
    editor.dialogCallback("Cancel", {{"NameText", "Nope"}});
    EXPECT_EQ(authorOf("Local/A/one.vqp"), "bob");
    editor.dialogCallback("Create", {{"NameText", "Zed"}});
    EXPECT_EQ(authorOf("Local/A/one.vqp"), "Zed");
    EXPECT_EQ(authorOf("Local/B/three.vqp"), "Zed");

    // The commands work on the presets dropped above and open no dialog, as the name comes as the
    // argument. The row that succeeds is the last, so Zed can be expected in all those before it.
    struct Case
    {
        std::vector<std::string> arguments;
        const char* command;
        const char* author; // of one.vqp afterwards
        // A slash in the name is reported. Two arguments, or the command of the other parent, are
        // passed over without a message.
        size_t messages;
    } cases[] = {
        {{"Yo/u"}, "New Author...", "Zed", 1},     {{"Yo", "u"}, "New Author...", "Zed", 0},
        {{"You"}, "New Bank...", "Zed", 0},        {{"You"}, "New Author...", "You", 0},
    };
    for (const Case& test : cases)
    {
        editor.messages.clear();
        authors->performCommand(test.command, test.arguments);
        EXPECT_EQ(authorOf("Local/A/one.vqp"), test.author) << test.arguments.front();
        EXPECT_EQ(editor.heard("message ").size(), test.messages);
    }
}

TEST_F(ValueFolders, ParentsJudgeDropsAndProposeABankName)
{
    const int64_t sub = database->getTagsDescription().findTagIDs("Sub", strcmp).front();
    // Gives the Sub folder a preset, so that dragging the folder is not an empty drop.
    database->addTag(idOf("Local/A/two.vqp"), sub);
    list->getRootFolder()->addChild(std::make_unique<PresetTagFolder>(sub, "Sub", false));
    // A text file is no preset, so dropping this folder leaves nothing to do.
    write("Local/Empty/readme.txt", "x");
    struct Case
    {
        std::vector<HB_Clipboard::Item> items;
        const char* authorLabel;
        const char* bankLabel;
        // The bank name proposed after the evaluation. A folder dragged first lends its own name,
        // as with Ann, Sub and B; a single file gives its preset name, two; several files give the
        // folder of the first one, A.
        const char* suggested;
    };
    std::vector<Case> cases;
    // the parent's own values are no drop for it, another parent's are
    cases.push_back({{}, "Not Allowed", "Create New Bank with Folder Content", "Ann"});
    cases.back().items.push_back(draggedFolderItem(*list, "/Author/Ann"));
    cases.push_back({{}, "Assign New Author to Folder Content", "Create New Bank with Folder Content", "Sub"});
    cases.back().items.push_back(draggedFolderItem(*list, "/Sub"));
    cases.push_back({{}, "Assign New Author to Presets", "Create New Bank with Presets", "two"});
    cases.back().items.push_back(draggedFileItem(at("Local/A/two.vqp")));
    cases.push_back({{}, "Assign New Author to Presets", "Create New Bank with Presets", "A"});
    cases.back().items.push_back(draggedFileItem(at("Local/A/two.vqp")));
    cases.back().items.push_back(draggedFileItem(at("Local/B/three.vqp")));
    cases.push_back({{}, "Folder empty - Nothing to Do", "Folder empty - Nothing to Do", ""});
    cases.back().items.push_back(draggedFileItem(at("Local/Empty"), HB_Clipboard::kFolder));
    cases.push_back({{}, "Assign New Author to Folder Content", "Create New Bank with Presets & Folder Contents", "B"});
    cases.back().items.push_back(draggedFileItem(at("Local/B"), HB_Clipboard::kFolder));
    cases.back().items.push_back(draggedFileItem(at("Local/A/two.vqp")));
    for (Case& test : cases)
    {
        // Both parents judge the same items, but drag() takes them over. The author parent
        // therefore gets a copy and the bank parent the originals, which is why test is not const.
        std::vector<HB_Clipboard::Item> copy = test.items;
        EXPECT_EQ(authors->evaluateDrop(rig.drag(std::move(copy))).label, test.authorLabel) << test.bankLabel;
        EXPECT_EQ(banks->evaluateDrop(rig.drag(std::move(test.items))).label, test.bankLabel);
        // The name comes from the evaluation just made, so the two calls must stay in this order.
        // The empty folder must give "" and not the A of the row before.
        EXPECT_EQ(banks->getSuggestedBankName(), test.suggested) << test.bankLabel;
    }
}

} // namespace PresetListTest
