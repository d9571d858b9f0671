// The information column over a real patch list and database: the multiple selection, a preset
// loaded from the host, presets of other formats, the tag sections the catalogue names, and the
// Categories section following the "ShowTagInspector" preference.

#include "../../../HB_Files/PresetList/PresetList_TestRig.h"

#include "Controls/Basic/HB_View_Header.h"
#include "Controls/Basic/HB_View_Label.h"
#include "Controls/Browser/HB_View_PresetInspector.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace PresetListTest;

namespace
{

constexpr const char* kInspectorMetaNames[] = {"MetaA", "MetaB", "MetaD", "MetaH", "MetaCat", "MetaF", "MetaCha"};

// The engine's metadata texts in the core module "VAzad", and the patch list "Presets".
class InspectorTestBridge : public RigBridge
{
  public:
    InspectorTestBridge()
    {
        // The texts are registered under the index add() returns and start out empty, so a field
        // the test does not set reaches the inspector as "" and not as a null pointer.
        for (const char* meta : kInspectorMetaNames)
            texts[add(HB_parameter(meta, meta, k_complex, kUnitGeneric, 0.f, 512.f, 0.f), 0, 0.f)] = "";
        std::strncpy(mModules[0].longName, "VAzad", sizeof mModules[0].longName - 1);
    }
    const void* getParameterValue(int32_t index) override
    {
        const auto text = texts.find(index);
        return text != texts.end() ? static_cast<const void*>(text->second.c_str())
                                   : RigBridge::getParameterValue(index);
    }
    void setText(const char* name, const std::string& value) { texts[indexOf(name)] = value; }
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return list && name == list->getName() ? list : nullptr;
    }

    ModulePresetList* list = nullptr; // borrowed from the fixture
    std::map<int32_t, std::string> texts;
};

class PresetInspectorView : public PresetListDB
{
  protected:
    static constexpr const char* kThreeTagGroups =
        "Favourites:\n5\nCategories:\n'Bass:Sub, Pad:Warm'\nFeatures:\n'Mono, Arp'\nCharacter:\n'Dark, Bright'\n";

    void open(const std::string& tags = kThreeTagGroups)
    {
        write("User/Alpha.vqp");
        write("User/Beta.vqp");
        write("User/Keys.fxp"); // scanned as a preset of another format
        editor.withEngineFolders();
        list = makePatchList(openDatabase(tags));
        // makeCurrent finds its rows in the selected folder, so "User" has to be selected before a
        // row is asked for.
        list->setSelectedFolder(list->getRootFolder()->find("User", true), false);
        bridge.list = list.get();
        ViewTestRig::Options options;
        options.bridge = &bridge;
        // The skin line has no PARAMETER entries. The inspector takes up the bridge's texts with
        // the preset message, and the test of long texts sets the port itself.
        rig = std::make_unique<ViewTestRig>(
            "CONTROL type='PresetInspector' name='Info' parent='root' bounds='0 0 200 300'\n", 200, 300, options);
        inspector = rig->controlAs<HB_View_PresetInspector>("Info");
        ASSERT_NE(inspector, nullptr);
        inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgViewInitialized, 0, nullptr);
        layoutPass();
    }
    // The database's id of a file below "User": presets of other formats have no row in the patch list.
    void makeCurrentFile(const std::string& name, const std::string& extension)
    {
        // The id is looked up by the path on disk, since row() could not find such a file. The
        // optional is checked before it is dereferenced: a file the scan did not take up fails
        // with its name.
        const std::optional<int64_t> id = list->getDatabase(ModulePresetList::kReadAccess)
                                              ->getPresetIDForPath(at("User/" + name + extension).string());
        ASSERT_TRUE(id.has_value()) << name << extension;
        list->setCurrentPreset(name, extension, *id, true);
        inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgCurrentPreset, 0, nullptr);
        layoutPass();
    }
    // Compares names without the extension and returns the first match. A missing row is reported
    // with ADD_FAILURE, because ASSERT cannot be used in a function that returns a value; the
    // caller still gets null.
    PresetListItem* row(const std::string& name)
    {
        for (PresetListItem* item : list->getItems(0))
            if (item->getName() == name) return item;
        ADD_FAILURE() << "no row " << name;
        return nullptr;
    }
    void makeCurrent(const std::string& name, const std::string& extension)
    {
        PresetListItem* item = row(name);
        ASSERT_NE(item, nullptr);
        list->setCurrentPreset(name, extension, item->getPresetID(), true);
        inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgCurrentPreset, 0, nullptr);
        layoutPass();
    }
    void layoutPass()
    {
        rig->viewMan().notifyLayoutClients();
        rig->paintAll();
    }
    // A missing label gives "(none)", so it cannot pass for a label whose text is empty.
    std::string text(const HB_View_Label* label) const { return label ? label->getText() : "(none)"; }
    static bool shown(const HB_ViewControl* control) { return control && control->isVisible(); }

    // Members are destroyed in reverse order, so the rig and its views go before the list and the
    // bridge they use.
    InspectorTestBridge bridge;
    std::unique_ptr<ModulePresetList> list;
    std::unique_ptr<ViewTestRig> rig;
    HB_View_PresetInspector* inspector = nullptr;
};

} // namespace

TEST_F(PresetInspectorView, DatabasePresetShowsItsRowAndTheEngineTexts)
{
    open();
    // Set before makeCurrent, whose message makes the inspector read the texts. MetaB stays empty,
    // which gives the "[no Bank]" below.
    bridge.setText("MetaA", "Ann");
    bridge.setText("MetaD", "A warm pad.");
    makeCurrent("Alpha", ".vqp");
    EXPECT_EQ(text(inspector->getNameLabel()), "Alpha");
    EXPECT_EQ(text(inspector->getPathLabel()), "/User");
    EXPECT_TRUE(inspector->isNativePreset());
    EXPECT_TRUE(shown(inspector->getAuthorLabel()));
    EXPECT_EQ(text(inspector->getAuthorLabel()), "by Ann");
    EXPECT_EQ(text(inspector->getBankLabel()), "in [no Bank]") << "a missing text reads as empty";
    EXPECT_EQ(inspector->getMetaData().description, "A warm pad.");
}

TEST_F(PresetInspectorView, TwoSelectedPresetsShowMultipleSelectionUntilOneIsLeft)
{
    open();
    makeCurrent("Alpha", ".vqp");
    // selectItem adds to the selection, so after the second call both rows are selected. The
    // selection message passes the list as its last argument, where the preset message passes
    // null.
    list->selectItem(row("Alpha"), false);
    list->selectItem(row("Beta"), false);
    inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgSelection, 0, list.get());
    layoutPass();
    EXPECT_EQ(text(inspector->getNameLabel()), "[Multiple Selection]");
    EXPECT_EQ(text(inspector->getPathLabel()), "");
    EXPECT_FALSE(shown(inspector->getAuthorLabel()));
    EXPECT_FALSE(shown(inspector->getBankLabel()));

    // Alpha is now the one row left and also the current preset, so its name comes back together
    // with author and bank.
    list->deselectItem(row("Beta"), false);
    inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgSelection, 0, list.get());
    layoutPass();
    EXPECT_EQ(text(inspector->getNameLabel()), "Alpha");
    EXPECT_TRUE(shown(inspector->getAuthorLabel()));
    EXPECT_TRUE(shown(inspector->getBankLabel()));
}

TEST_F(PresetInspectorView, PresetLoadedFromTheHostShowsTheEngineMetadata)
{
    open();
    bridge.setText("MetaA", "Bob");
    bridge.setText("MetaB", "Factory");
    bridge.setText("MetaH", "Mod wheel opens the filter.");
    bridge.setText("MetaCat", "Bass:Sub, Pad:Warm");
    bridge.setText("MetaCha", "Dark");
    // Without an extension and with id 0 there is no database row to read, so author, bank, usage
    // and tags have to come from the bridge's texts; "[Loaded]" stands in for the path.
    list->setCurrentPreset("From Host", "", 0, false);
    inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgCurrentPreset, 0, nullptr);
    layoutPass();
    EXPECT_EQ(text(inspector->getNameLabel()), "From Host");
    EXPECT_EQ(text(inspector->getPathLabel()), "[Loaded]");
    EXPECT_FALSE(inspector->isNativePreset());
    EXPECT_EQ(text(inspector->getAuthorLabel()), "by Bob");
    EXPECT_EQ(text(inspector->getBankLabel()), "in Factory");
    EXPECT_EQ(inspector->getMetaData().usage, "Mod wheel opens the filter.");

    const HB_Tags::Description* catalogue = list->getTagsDescription();
    ASSERT_NE(catalogue, nullptr);
    std::map<std::string, size_t> tagsPerGroup;
    // The ids are turned into names, so the comparison does not depend on their values. "Bass:Sub,
    // Pad:Warm" gives one tag in Bass, one in Pad and no entry for Categories, "Dark" gives one in
    // Character, and the empty MetaF gives no Features entry, not one with 0.
    for (const auto& [groupId, tags] : inspector->getMetaData().tags)
        tagsPerGroup[catalogue->findGroupByID(groupId)->name] = tags.size();
    // "Bass:Sub" is held by the child group "Bass" of "Categories"
    const std::map<std::string, size_t> expected{{"Bass", 1}, {"Pad", 1}, {"Character", 1}};
    EXPECT_EQ(tagsPerGroup, expected) << "each tag under the group that holds it; an empty text adds none";
}

TEST_F(PresetInspectorView, PresetOfAnotherFormatHidesAuthorAndBank)
{
    open();
    // Left in the bridge so that reading it by mistake would show: the description has to stay
    // empty for the .fxp preset.
    bridge.setText("MetaD", "stale text of the sound before");
    makeCurrentFile("Keys", ".fxp");
    EXPECT_EQ(text(inspector->getNameLabel()), "Keys");
    EXPECT_FALSE(inspector->isNativePreset());
    EXPECT_FALSE(shown(inspector->getAuthorLabel()));
    EXPECT_FALSE(shown(inspector->getBankLabel()));
    EXPECT_EQ(inspector->getMetaData().description, "") << "the engine's texts are not read for it";
}

TEST_F(PresetInspectorView, ShowTagInspectorOffHidesOnlyCategories)
{
    open();
    makeCurrent("Alpha", ".vqp");
    // The toggle flips whatever state it finds, so the starting state is made certain first.
    ASSERT_TRUE(list->getShowTagInspector());
    EXPECT_TRUE(shown(inspector->getCategoriesSection()));
    list->toggleShowTagInspector();
    inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgTagInspector, 0, nullptr);
    layoutPass();
    EXPECT_FALSE(shown(inspector->getCategoriesSection()));
    EXPECT_TRUE(shown(inspector->getFeaturesSection()));
    EXPECT_TRUE(shown(inspector->getCharacterSection()));
    list->toggleShowTagInspector();
    inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgTagInspector, 0, nullptr);
    // Checked without a layout pass: the message alone brings the section back.
    EXPECT_TRUE(shown(inspector->getCategoriesSection()));
}

TEST_F(PresetInspectorView, SectionsFollowTheCatalogue)
{
    open(kTwoTagGroups);
    EXPECT_NE(inspector->getCategoriesSection(), nullptr);
    // No section is made for a group the catalogue lacks, so these getters return null and a
    // caller has to expect that.
    EXPECT_EQ(inspector->getFeaturesSection(), nullptr);
    EXPECT_EQ(inspector->getCharacterSection(), nullptr);
    EXPECT_EQ(inspector->getCategoriesSection()->getLabelText(), "CATEGORIES");
}

TEST_F(PresetInspectorView, LongTextsGrowTheirSectionAndBringTheScrollBar)
{
    open();
    makeCurrent("Alpha", ".vqp");
    EXPECT_FALSE(inspector->getScrollBar().needsScrolling());
    std::string longText;
    // 33 characters 40 times make 1320, far more than a column 200 wide and 300 high can show
    // without scrolling.
    for (int i = 0; i < 40; ++i) longText += "A line of usage text that wraps. ";
    bridge.setText("MetaH", longText);
    // The port receives the text directly. The bridge holds the same one, so a later read from the
    // engine would not put back an empty text.
    inspector->setParameterValue(HB_View_PresetInspector::kPortUsage, longText.c_str());
    layoutPass();
    const auto* usage = dynamic_cast<const HB_View_Label*>(inspector->getUsageSection()->getFirstChild());
    ASSERT_NE(usage, nullptr);
    EXPECT_GT(usage->getLines().size(), 5u);
    // The label is 16 high per line with nothing added, so 20 lines would make it 320, more than
    // the whole view of 300.
    EXPECT_EQ(usage->getBounds().h, 16.f * static_cast<float>(usage->getLines().size()));
    EXPECT_TRUE(inspector->getScrollBar().needsScrolling());
}
