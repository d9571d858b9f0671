// The browser's searches over a real database and patch list with its two search folders: the
// search path, the field's text, the list's own selection message during a start, adoption of a
// picked search, edits in place, the end of a search and a database that cannot be read or written.

#include "../../../HB_Files/PresetList/PresetList_TestRig.h"

#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Basic/HB_View_TextInput.h"
#include "Controls/Browser/HB_View_PresetBrowser.h"
#include "Controls/Browser/HB_View_TagFilter.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/VirtualFolders/PresetSearchFolder.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace PresetListTest;

namespace
{

// Hands the list's broadcasts to the browser as the editor's root control would.
class SearchForwardingEditor : public RecordingEditor
{
  public:
    SearchForwardingEditor() : RecordingEditor("BrowserSearchTest") {}
    int32_t broadcastMessage(int32_t message, int32_t value, const void* data) override
    {
        // The message is recorded before the browser hears it, so a broadcast the browser sends
        // back while handling it is recorded after its cause. The caller gets the recorder's
        // answer, whatever the browser does.
        const int32_t answer = RecordingEditor::broadcastMessage(message, value, data);
        // Two messages, kMsgSelectionChanged and 118, are recorded but never passed on. With no
        // browser set, as while the list is being built and after TearDown, the others are only
        // recorded too.
        if (browser && message != ModulePresetList::kMsgSelectionChanged && message != 118)
            browser->receiveMessage(nullptr, message, value, const_cast<void*>(data));
        return answer;
    }
    HB_View_PresetBrowser* browser = nullptr; // borrowed from the rig
};

// Hears the browser's broadcasts from the root.
class ShowGroupRecorder : public HB_GuiObject
{
  public:
    using HB_GuiObject::HB_GuiObject;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        // For this message data has to be a C string, as it is appended to the text; value 3 with
        // "main" is kept as "3:main". Everything, this message included, still goes on to the base
        // class.
        if (message == HB_View_PresetBrowser::kMsgShowTagGroup)
            shown.push_back(std::to_string(value) + ":" + static_cast<const char*>(data));
        HB_GuiObject::receiveMessage(sender, message, value, data);
    }
    std::vector<std::string> shown;
};

// Lets the browser find the list by its name. A wrong name gets null, and so does any name asked
// for before build has set the list.
class SearchBrowserBridge : public RigBridge
{
  public:
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return list && name == list->getName() ? list : nullptr;
    }
    ModulePresetList* list = nullptr; // borrowed from the fixture
};

// A name with a colon puts the tag into a child group: 'Bass:Sub' is the tag Sub in the group
// Bass, so the tests look it up as tagID("Bass", "Sub"). Mono, Dark and the like sit directly in
// the group whose heading they follow.
constexpr const char* kSearchTags = "Favourites:\n5\nCategories:\n'Bass:Sub, Pad:Warm'\nFeatures:\n'Mono, "
                                    "Arp'\nCharacter:\n'Dark, Bright'\n";

class PresetBrowserSearch : public PresetListDB
{
  protected:
    // The presets are written before the database is opened, so that its scan finds them. Without
    // withDatabase the database is opened all the same and the two search folders still show its
    // searches; just the list is not given it.
    void open(bool withFilter = true, bool withDatabase = true)
    {
        writePresets();
        database = openDatabase(kSearchTags);
        build(withFilter, withDatabase);
    }
    void writePresets()
    {
        // Warm.vqp is the one preset with "Warm" in its name and the one with the tag Pad:Warm, so
        // a search for either leaves a single row. Low.vqp has neither and shows that rows are
        // really filtered out.
        write("Local/Pads/Warm.vqp", presetText("Author:\n'Ann'\n\nCategories:\n'Pad:Warm'"));
        write("Local/Bass/Low.vqp", presetText("Author:\n'Bob'"));
    }
    // The list over the database and the browser with its field (and filter) over the list.
    void build(bool withFilter, bool withDatabase)
    {
        // The name "main" ties the parts together: the bridge compares it, and the list's messages
        // carry it as their data, as in "117:0:main".
        list = std::make_unique<ModulePresetList>(&forwarding, "Quenta3", "Presets", "main",
                                                  ModulePresetList::kPatches);
        PresetRootFolder* root = list->createRootFolder();
        root->addChild(std::make_unique<PresetDBFolder>("Local", at("Local")));
        root->addChild(std::make_unique<PresetSearchFolder>(database->getSearchHistory(),
                                                            PresetSearchFolder::kSearchHistory));
        root->addChild(std::make_unique<PresetSearchFolder>(database->getSavedSearches(),
                                                            PresetSearchFolder::kSavedSearches));
        if (withDatabase) list->setDatabase(database);
        // Set before the rig exists, so that a control asking for "main" gets the list from its
        // creation on.
        bridge.list = list.get();
        ViewTestRig::Options options;
        options.bridge = &bridge;
        std::string skin = "CONTROL type='PresetBrowser' name='Browser' parent='root' bounds='0 0 400 200'\n"
                           "CONTROL type='TextInput' name='_SearchTextInput' parent='Browser' bounds='0 0 "
                           "300 16'\n"
                           "CONTROL type='StateButton' name='_DatabaseUpdateIndicator' parent='Browser' "
                           "bounds='300 0 100 16'\n";
        if (withFilter)
            skin += "CONTROL type='TagFilter' name='_TagFilterView' parent='Browser' bounds='0 20 100 100'\n";
        rig = std::make_unique<ViewTestRig>(skin, 400, 200, options);
        browser = rig->controlAs<HB_View_PresetBrowser>("Browser");
        // The ASSERT macros return from the function they stand in, so build and the functions
        // like it that use them have to return void.
        ASSERT_NE(browser, nullptr);
        browser->setEditMode(false);
        forwarding.browser = browser; // it hears the list's answers to its questions too
        browser->findChildren();
        field = rig->controlAs<HB_View_TextInput>("_SearchTextInput");
        ASSERT_NE(field, nullptr);
        if (withFilter)
        {
            filter = rig->controlAs<HB_View_TagFilter>("_TagFilterView");
            ASSERT_NE(filter, nullptr);
        }
        recorder = new ShowGroupRecorder(&rig->viewMan());
        rig->root()->add(recorder); // owned by the root from here on
    }
    // Runs before the members are destroyed. The rig goes before the list, so a message the list
    // sent on its way out would otherwise reach a browser that no longer exists.
    void TearDown() override { forwarding.browser = nullptr; }

    // Finds the group by its own name, child groups included, and then the tag inside it; strcmp
    // makes both matches exact in case. The result is -1 when either is missing.
    int64_t tagID(const char* group, const char* tag) const
    {
        const HB_Tags::TagGroup* g = database->getTagsDescription().findGroup(group, strcmp);
        const HB_Tags::Tag* t = g ? g->findTag(tag, strcmp) : nullptr;
        return t ? t->tagID : -1;
    }
    int64_t groupID(const char* group) const
    {
        const HB_Tags::TagGroup* g = database->getTagsDescription().findGroup(group, strcmp);
        return g ? g->tagGroupID : -1;
    }
    std::string fieldText() const { return field->getText(); }
    size_t historySize() const { return database->getSearchHistory()->items().size(); }
    // Null when no folder is selected and equally when the selected one is an ordinary folder.
    PresetSearchItemFolder* selectedSearchFolder() const
    {
        return dynamic_cast<PresetSearchItemFolder*>(list->getSelectedFolder());
    }
    // Calls the browser's delegate directly and does not write the text into the field. What
    // fieldText returns afterwards is therefore what the browser put there, unlike with type(),
    // which goes through the field itself.
    void enter(const std::string& text, bool cancelled = false)
    {
        browser->textInputDelegate_textEntered(field, text, cancelled);
    }
    // A selection the user makes in the filter: the filter keeps it and tells the browser.
    void pick(const std::vector<int64_t>& tags, const std::vector<int64_t>& groups)
    {
        filter->setSelection(tags, groups);
        // The browser is given what the filter holds after the call above, not the arguments, so
        // both agree on the selection.
        browser->tagFilterDelegate_selectionChanged(filter->getSelectedTags(), filter->getSelectedGroups());
    }

    // Members are destroyed from the last to the first: the rig with its controls goes before the
    // list, and the list before the bridge and the editor it was built with. Keep this order when
    // adding members.
    SearchForwardingEditor forwarding;
    SearchBrowserBridge bridge;
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    std::unique_ptr<ViewTestRig> rig;
    HB_View_PresetBrowser* browser = nullptr;
    HB_View_TextInput* field = nullptr;
    HB_View_TagFilter* filter = nullptr; // null when opened without one
    ShowGroupRecorder* recorder = nullptr;
};

// The browser over a database whose scan waits at its start until the test lets it go, and then
// scans the folders as it always does: a fresh file is rewritten (not readable meanwhile), an old
// one rescanned (readable, but busy).
class PresetBrowserWhileScanning : public PresetBrowserSearch
{
  protected:
    // Opens the database with its scan held back, then builds the browser over it, so the browser
    // meets a busy database from its first question. With rescan a finished database file is left
    // on disk first; without it only the tags and the map file are written.
    void openScanning(bool rescan)
    {
        writePresets();
        if (rescan)
            openDatabase(
                kSearchTags); // scanned once and closed again; the same tags (a new file would rewrite)
        else
        {
            // Each stream is a temporary that closes at the end of its statement, so both files
            // are complete before open reads them.
            std::ofstream(at("Quenta3_Presets.tags")) << kSearchTags;
            std::ofstream(at("Quenta3.nksmap")) << "Synth\nNKSVersion=1.5\n";
        }
        HB_Presets::DatabaseSteps steps = HB_Presets::DatabaseSteps::standard();
        // Stands in for the standard scan step and hands over to the real scan once released. It
        // has to run on another thread than the test, since open returns while mayScan is still
        // false. It uses the fixture through this, so the fixture must outlive the scan.
        steps.scan = [this](HB_Presets::Database::Impl& impl, int globalsCheck, bool logTimes, bool delayed)
        {
            // An abort request ends the wait as well, so a scan that a test never releases does
            // not wait here for good.
            while (!mayScan && !impl.isAbortRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            impl.scanPresets(globalsCheck, logTimes, delayed, false);
        };
        database = std::make_shared<HB_Presets::Database>(at("Quenta3_Presets.presetsdb").string(), steps);
        database->addRootFolder("/Local", at("Local").string());
        database->addRootFolder("/User", at("User").string());
        database->open(at("Quenta3_Presets.tags").string(), at("Quenta3.nksmap").string(), false, rescan,
                       false);
        build(true, true); // the browser asks the list for the database's state
    }
    // Takes everything down in an order that matters: the scan is let go before its database is
    // dropped, the editor forgets the browser before the rig destroys it, and the rig goes before
    // the list. At the end mayScan is lowered again, or the next openScanning would start with a
    // scan that does not wait.
    void close()
    {
        mayScan = true;
        forwarding.browser = nullptr;
        rig.reset();
        list.reset();
        database.reset();
        mayScan = false;
    }
    // A press on the field opens its editor; the editor writes the text and ends, as the view
    // manager's in-place input does.
    bool press()
    {
        // The press lands 4 pixels inside the top left corner, well within the field's 300 by 16
        // pixels. The result tells whether the field took it and opened its editor.
        const HB_Rect& b = field->getBounds();
        const vecT<float> inside{b.x + 4.f, b.y + 4.f};
        field->handleMouseDown(&inside, 0);
        field->handleMouseUp(&inside, 0);
        return field->isEditing();
    }
    // Goes the user's way through the field, so a field that refuses the press makes it return
    // false with nothing entered. The text is set before the end is reported, and the value 0
    // stands for an accepted edit; 1 is a cancelled one.
    bool type(const std::string& text)
    {
        if (!press()) return false;
        field->setText(text);
        field->receiveMessage(nullptr, HB_View_TextInput::kMessageTextInputEnded, 0, nullptr);
        return true;
    }
    // Lets the scan go and waits for its end, which the editor's next tick reports.
    bool letTheScanEnd()
    {
        mayScan = true;
        for (int i = 0; i < 10000 && database->getState() != HB_Presets::kStateReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        forwarding.tick();
        return database->getState() == HB_Presets::kStateReady;
    }
    std::string indicatorText() const
    {
        auto* indicator = rig->controlAs<HB_StateButton::Control>("_DatabaseUpdateIndicator");
        return indicator ? indicator->text : "(none)";
    }

    // Atomic because the test's thread writes it while the scan's thread reads it.
    std::atomic<bool> mayScan{false};
};

} // namespace

TEST_F(PresetBrowserSearch, TheSearchPathFollowsTheDisplayRoot)
{
    open();
    EXPECT_EQ(browser->searchPathForDisplayRoot(), std::nullopt) << "the root gives no path";
    list->setDisplayRootFolderByPath("/Local/Pads", false);
    EXPECT_EQ(browser->searchPathForDisplayRoot(), std::optional<std::string>("/Local/Pads*"));
}

// Starting a search selects its folder in the list, and the list answers with message 117 while
// the start is still running. From elsewhere such a message ends the current search, so the
// browser has to tell its own selection apart.
TEST_F(PresetBrowserSearch, AStartedSearchIsSelectedAndItsOwnSelectionDoesNotEndIt)
{
    open();
    list->setDisplayRootFolderByPath("/Local/Pads", false);
    // Warm belongs to the child group Pad and Bright directly to Character, so both ways of
    // writing a tag turn up in the field's text below.
    const std::vector<int64_t> tags{tagID("Pad", "Warm"), tagID("Character", "Bright")},
        groups{groupID("Bass")};
    browser->startNewSearch("warm", tags, groups, browser->searchPathForDisplayRoot());
    ASSERT_NE(browser->getCurrentSearch(), nullptr) << "the 117 the start causes must not end it";
    EXPECT_EQ(browser->getCurrentSearch()->searchPath, "/Local/Pads*");
    ASSERT_NE(selectedSearchFolder(), nullptr);
    EXPECT_EQ(selectedSearchFolder()->getSearchItem(), browser->getCurrentSearch());
    // Proves that the 117 was really sent; without it the search could have survived simply
    // because no message came.
    EXPECT_FALSE(forwarding.heard("117:0:main").empty());

    // Outside search mode the field spells out the whole search: the words, then @ and the path,
    // then a # for each group and tag. A group ends in :*, a tag of a child group carries the
    // group's name, and Bright stands alone.
    browser->receiveMessage(nullptr, HB_View_PresetBrowser::kMsgDirectoryMode, 0, nullptr);
    browser->updateSearchText();
    // the tags description qualifies only the tags of child groups
    EXPECT_EQ(fieldText(), "warm @/Local/Pads* #Bass:* #Pad:Warm #Bright");
    browser->receiveMessage(nullptr, HB_View_PresetBrowser::kMsgSearchMode, 0, nullptr);
    EXPECT_EQ(fieldText(), "warm @/Local/Pads*") << "in search mode the filter shows the tags";
}

TEST_F(PresetBrowserSearch, AnotherListsSelectionEndsTheSearchAndAdoptsNothing)
{
    open();
    enter("warm");
    ASSERT_NE(browser->getCurrentSearch(), nullptr);
    // "Osc" is not the name of this browser's list. The folder of the search just started was
    // selected in "main", so a browser that ignored the name could adopt that search again instead
    // of ending up with none.
    browser->receiveMessage(nullptr, HB_View_PresetBrowser::kMsgSelectedFolderChanged, 0,
                            const_cast<char*>("Osc"));
    EXPECT_EQ(browser->getCurrentSearch(), nullptr);
    EXPECT_EQ(fieldText(), "");
    EXPECT_TRUE(browser->getFilterTags().empty());
}

TEST_F(PresetBrowserSearch, APickedSavedSearchIsAdoptedAndTypingMakesOneNewHistoryEntry)
{
    open();
    const std::vector<int64_t> sub{tagID("Bass", "Sub")};
    const HB_Presets::SearchList::Item saved =
        database->getSavedSearches()->addSearch("pad", sub, {}, std::string("Pads"));
    ASSERT_NE(saved, nullptr);
    const size_t before = historySize();
    // The folder is found by the identity of its search item, not by its text, so another search
    // with the same words could not be mistaken for it.
    PresetFolder* savedFolder = list->getRootFolder()->findFolderIf(
        [&](PresetFolder* f)
        {
            auto* item = dynamic_cast<PresetSearchItemFolder*>(f);
            return item && item->getSearchItem() == saved;
        });
    ASSERT_NE(savedFolder, nullptr);
    list->setSelectedFolder(savedFolder, true); // the 117 reaches the browser
    EXPECT_EQ(browser->getCurrentSearch(), saved);
    // The flag marks an adopted search as one that must not be edited: the next entry starts a new
    // search and lowers the flag, as the checks after the entry show.
    EXPECT_TRUE(browser->getRestartSearch());
    EXPECT_EQ(browser->getFilterTags(), sub) << "the filter shows the search's tags";
    // The tag Sub sits in the child group Bass, so that group's ID is expected and not the one of
    // Categories. Comparing the whole vector also proves that the message came just once.
    EXPECT_EQ(recorder->shown, std::vector<std::string>{std::to_string(groupID("Bass")) + ":main"})
        << "the group of its first tag is shown in the filter";

    enter("pad bright");
    EXPECT_EQ(historySize(), before + 1);
    EXPECT_NE(browser->getCurrentSearch(), saved);
    EXPECT_FALSE(browser->getRestartSearch());
    EXPECT_EQ(saved->searchString, "pad") << "the saved search is unchanged";
    // The item is looked up again by its ID, since the list could hold a changed replacement while
    // the object held here stayed as it was.
    ASSERT_NE(database->getSavedSearches()->findItem(saved->ID), nullptr);
    EXPECT_EQ(database->getSavedSearches()->findItem(saved->ID)->searchString, "pad");
}

TEST_F(PresetBrowserSearch, EditsChangeTheCurrentSearchInPlaceAndKeepItsPath)
{
    open();
    list->setDisplayRootFolderByPath("/Local", false);
    enter("warm");
    // Kept so that the checks below can tell a changed search from a new one: the same item must
    // stay current while its text and tags change, and the number of history entries must not
    // grow.
    const HB_Presets::SearchList::Item current = browser->getCurrentSearch();
    ASSERT_NE(current, nullptr);
    const size_t entries = historySize();

    const std::vector<int64_t> dark{tagID("Character", "Dark")};
    pick(dark, {});
    EXPECT_EQ(browser->getCurrentSearch(), current);
    EXPECT_EQ(current->tagsIncluded, dark);
    EXPECT_EQ(historySize(), entries);

    // In search mode a typed text replaces just the words. "cold" names neither a tag nor a path,
    // yet Dark and /Local* both stay.
    browser->receiveMessage(nullptr, HB_View_PresetBrowser::kMsgSearchMode, 0, nullptr);
    enter("cold");
    EXPECT_EQ(browser->getCurrentSearch(), current);
    EXPECT_EQ(current->searchString, "cold");
    EXPECT_EQ(current->tagsIncluded, dark) << "in search mode the filter's tags stay";
    EXPECT_EQ(current->searchPath, "/Local*") << "a change in place keeps the path";
    EXPECT_EQ(historySize(), entries);
    EXPECT_EQ(fieldText(), "cold @/Local*");

    // Outside search mode the text is read as the full search, so "colder" without any # drops the
    // tag Dark. The path is the exception and stays although the text has no @.
    browser->receiveMessage(nullptr, HB_View_PresetBrowser::kMsgDirectoryMode, 0, nullptr);
    enter("colder");
    EXPECT_TRUE(current->tagsIncluded.empty()) << "outside search mode the text is the whole search";
    EXPECT_EQ(fieldText(), "colder @/Local*");
}

TEST_F(PresetBrowserSearch, ClearingTheHistoryEndsTheSearch)
{
    open();
    // With no search running, a pick in the filter starts one by itself; the entry that follows
    // then changes it.
    pick({tagID("Character", "Dark")}, {});
    ASSERT_NE(browser->getCurrentSearch(), nullptr);
    enter("warm");
    // Makes sure there is text to lose, or the check for an empty field after the clearing would
    // prove nothing.
    EXPECT_NE(fieldText(), "");
    database->getSearchHistory()->performCommand("Clear");
    browser->receiveMessage(nullptr, HB_View_PresetBrowser::kMsgSearchListChanged, 0,
                            const_cast<char*>("main"));
    EXPECT_EQ(browser->getCurrentSearch(), nullptr);
    EXPECT_EQ(fieldText(), "");
    EXPECT_TRUE(browser->getFilterTags().empty());
    EXPECT_TRUE(browser->getFilterGroups().empty());
}

TEST_F(PresetBrowserSearch, CancelledEntriesStartASearchOnlyWithTagsAndGroupsSelected)
{
    open();
    // Of the four combinations just the last one starts a search: a cancelled entry needs both a
    // tag and a group selected, and one of them alone is not enough.
    struct Case
    {
        bool tags, groups;
        bool starts;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    HB_Presets::SearchHistory& history = *database->getSearchHistory();
    for (const Case& test : cases)
    {
        // a filter selection without a search: heard while the history could not be written
        history.clear();
        // With the table gone the search that the pick would start cannot be stored, so the filter
        // keeps its selection while the browser has no search. The table is created again below,
        // before the cancelled entry, so that this one is able to start a search.
        database->getSqliteDatabase().exec("DROP TABLE main.searchHistory;");
        pick(test.tags ? std::vector<int64_t>{tagID("Bass", "Sub")} : std::vector<int64_t>{},
             test.groups ? std::vector<int64_t>{groupID("Pad")} : std::vector<int64_t>{});
        history.createTable();
        ASSERT_EQ(browser->getCurrentSearch(), nullptr);
        enter("x", true);
        EXPECT_EQ(browser->getCurrentSearch() != nullptr, test.starts) << test.tags << test.groups;
        // Ends the search the last case may have started, so that each round begins without one.
        browser->endSearch();
    }
}

TEST_F(PresetBrowserSearch, WithoutAFilterACancelledEntryStartsNothing)
{
    open(false);
    enter("x", true);
    EXPECT_EQ(browser->getCurrentSearch(), nullptr);
    // The same text, not cancelled, does start a search, which shows that the cancellation and not
    // the missing filter held back the first one.
    enter("x");
    EXPECT_NE(browser->getCurrentSearch(), nullptr);
}

TEST_F(PresetBrowserSearch, WithoutAReadableDatabaseNothingChanges)
{
    open(true, false);
    enter("warm");
    pick({1}, {});
    browser->receiveMessage(nullptr, HB_View_PresetBrowser::kMsgSearchMode, 0, nullptr);
    EXPECT_EQ(browser->getCurrentSearch(), nullptr);
    // The list has no database, but the fixture's own is open, so its history can be read to show
    // that nothing was written.
    EXPECT_TRUE(database->getSearchHistory()->items().empty());
}

TEST_F(PresetBrowserSearch, AFailedInsertLogsAndLeavesTheBrowserAbleToEndSearches)
{
    open();
    enter("warm");
    ASSERT_NE(browser->getCurrentSearch(), nullptr);
    // Dropping the table after the first search makes the next insert fail while there is still a
    // current search to keep.
    database->getSqliteDatabase().exec("DROP TABLE main.searchHistory;");
    LogCapture log;
    browser->receiveMessage(nullptr, HB_View_PresetBrowser::kMsgSearchModeRestart, 0, nullptr);
    browser->startNewSearch("cold", {}, {}, std::nullopt);
    EXPECT_TRUE(log.contains("ERROR: Could not add the search 'cold'")) << log.text();
    ASSERT_NE(browser->getCurrentSearch(), nullptr) << "the search that was current stays";
    // While a search starts, a guard keeps the browser from reacting to its own selection. Had the
    // failed insert left it raised, this message would be ignored and the search could never be
    // ended.
    browser->receiveMessage(nullptr, HB_View_PresetBrowser::kMsgSearchEnded, 0, nullptr);
    EXPECT_EQ(browser->getCurrentSearch(), nullptr) << "the start's guard was lowered";
}

// A musician types into the search field while the database scans: the field looks disabled yet
// takes the press and the text, the text stays in it, and the search runs once the scan has ended,
// so the list shows what the field says.
TEST_F(PresetBrowserWhileScanning, AnEntryTypedDuringTheScanRunsWhenTheScanEnds)
{
    const struct Case
    {
        const char* name;
        bool rescan;
        const char* shown;
    } cases[] = {{"fresh database", false, "refresh"}, {"rescan", true, "scan"}};
    // Each round builds its own database, list and browser and closes them at its end, so that the
    // second case cannot pass on the first one's search.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        openScanning(c.rescan);
        ASSERT_NE(database->getState(), HB_Presets::kStateReady);
        EXPECT_EQ(indicatorText(), c.shown);
        EXPECT_TRUE(field->isDimmed()) << "the field looks disabled while the database is busy";
        ASSERT_TRUE(type("warm")) << "the press reached the dimmed field";
        EXPECT_EQ(fieldText(), "warm");
        // The text is in the field but no search exists yet; the browser has to keep the entry
        // until the tick in letTheScanEnd reports the database ready.
        EXPECT_EQ(browser->getCurrentSearch(), nullptr) << "no search before the scan has ended";

        ASSERT_TRUE(letTheScanEnd());
        EXPECT_EQ(indicatorText(), "ready") << "the editor's tick reported the end of the scan";
        EXPECT_FALSE(field->isDimmed());
        ASSERT_NE(browser->getCurrentSearch(), nullptr) << "the kept entry ran";
        EXPECT_EQ(browser->getCurrentSearch()->searchString, "warm");
        EXPECT_EQ(fieldText(), "warm");
        EXPECT_EQ(rowNames(*list), std::vector<std::string>{"Warm"}) << "the list matches the field";
        close();
    }
}

// Several entries during one scan: the last one is the search, and a cancelled edit (the field
// going back to its text) changes nothing.
TEST_F(PresetBrowserWhileScanning, TheLastEntryOfTheScanIsTheSearch)
{
    openScanning(false);
    ASSERT_TRUE(type("low"));
    ASSERT_TRUE(type("warm"));
    // Opens the editor a third time and ends it with the value 1, a cancelled edit. The kept entry
    // must remain "warm", neither cleared nor replaced.
    ASSERT_TRUE(press());
    field->receiveMessage(nullptr, HB_View_TextInput::kMessageTextInputEnded, 1, nullptr);
    EXPECT_EQ(fieldText(), "warm");
    ASSERT_TRUE(letTheScanEnd());
    ASSERT_NE(browser->getCurrentSearch(), nullptr);
    EXPECT_EQ(browser->getCurrentSearch()->searchString, "warm");
    EXPECT_EQ(rowNames(*list), std::vector<std::string>{"Warm"});
    // Neither "low", which was replaced before it could run, nor the cancelled edit leaves an
    // entry.
    EXPECT_EQ(historySize(), 1u) << "only the entry that ran is in the history";
}

// A tag picked in the filter during the scan stays picked and is searched once the scan has ended.
TEST_F(PresetBrowserWhileScanning, ATagPickedDuringTheScanIsSearchedWhenTheScanEnds)
{
    openScanning(false);
    // The ID is looked up while the scan still waits, so the tags have to be known before the
    // presets are scanned.
    const std::vector<int64_t> warm{tagID("Pad", "Warm")};
    pick(warm, {});
    EXPECT_EQ(browser->getCurrentSearch(), nullptr);
    ASSERT_TRUE(letTheScanEnd());
    EXPECT_EQ(browser->getFilterTags(), warm);
    ASSERT_NE(browser->getCurrentSearch(), nullptr);
    EXPECT_EQ(browser->getCurrentSearch()->tagsIncluded, warm);
    EXPECT_EQ(rowNames(*list), std::vector<std::string>{"Warm"});
}
