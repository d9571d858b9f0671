// The inspector's tag sections over a real patch list and database: the buttons of the current
// preset's tags, the tag menus that add and remove tags, the changed group sent to the engine, and
// a search made from the preset's tags.

#include "../../../HB_Files/PresetList/PresetList_TestRig.h"

#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Basic/HB_View_Header.h"
#include "Controls/Browser/HB_View_PresetInspector.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Core/Objects/HB_NativeMenuTable.h"
#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/VirtualFolders/PresetSearchFolder.h"
#include "Support/NativeMenuRig.h"
#include "Support/ViewTestRig.h"
#include "ViewMan/Menus/HB_Menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace PresetListTest;

namespace
{

constexpr const char* kTagsTestMetaNames[] = {"MetaA",   "MetaB", "MetaD",  "MetaH",
                                              "MetaCat", "MetaF", "MetaCha"};
constexpr uint32_t kTagsTestTextType = 0x604; // a complex text parameter, as the inspector's ports take

// The engine's metadata texts in "VAzad"; what the inspector sends back is recorded by name.
class TagsInspectorBridge : public RigBridge
{
  public:
    TagsInspectorBridge()
    {
        // The index that add() returns becomes the key in texts, so getParameterValue finds the
        // same entry that setText reaches through indexOf(). Texts start out empty, so a field
        // that was not set reads as "" and not as an unknown parameter.
        for (const char* meta : kTagsTestMetaNames)
            texts[add(HB_parameter(meta, meta, kTagsTestTextType, kUnitGeneric, 0.f, 512.f, 0.f), 0, 0.f)] =
                "";
        std::strncpy(mModules[0].longName, "VAzad", sizeof mModules[0].longName - 1);
    }
    // Returns a pointer into the stored string, not a copy: it holds until that text is next
    // assigned. An index outside texts is left to RigBridge.
    const void* getParameterValue(int32_t index) override
    {
        const auto text = texts.find(index);
        return text != texts.end() ? static_cast<const void*>(text->second.c_str())
                                   : RigBridge::getParameterValue(index);
    }
    // A metadata text is recorded as name=value, such as "MetaF=Mono, Arp", and also stored, so
    // that a later getParameterValue gives back what was sent. A null value or another parameter
    // goes on to RigBridge.
    void view_setParameter(int32_t index, const void* value) override
    {
        for (const char* meta : kTagsTestMetaNames)
            if (indexOf(meta) == index && value)
            {
                sent.push_back(std::string(meta) + "=" + static_cast<const char*>(value));
                texts[index] = static_cast<const char*>(value);
                return;
            }
        RigBridge::view_setParameter(index, value);
    }
    // Changes the engine's text without going through view_setParameter: sent stays as it was and
    // the inspector is not told, so open() calls it before kMsgCurrentPreset.
    void setText(const char* name, const std::string& value) { texts[indexOf(name)] = value; }
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return list && name == list->getName() ? list : nullptr;
    }

    ModulePresetList* list = nullptr; // borrowed from the fixture
    std::map<int32_t, std::string> texts;
    std::vector<std::string> sent;
};

// The order matters: the colon names give the child groups Bass, Pad and Special in this order,
// and the tests expect buttons and sent texts to follow it.
constexpr const char* kTagsTestCatalogue =
    "Favourites:\n5\nCategories:\n'Bass:Sub, Bass:Reese, Pad:Warm, "
    "Special:Showcase'\nFeatures:\n'Mono, Arp'\nCharacter:\n'Dark, Bright'\n";

class PresetInspectorTags : public PresetListDB
{
  protected:
    // skinColours go before the inspector's line, skinProperties after it.
    void open(const std::string& skinColours = "", const std::string& skinProperties = "")
    {
        // The tags stand in another order than in the catalogue, Pad before Bass, so buttons in
        // catalogue order cannot simply be repeating the file's order.
        write("Local/Pads/Alpha.vqp",
              presetText("Categories:\n'Pad:Warm, Bass:Sub, Special:Showcase'\nFeatures:\n'Mono'"));
        write("User/Keys.fxp");
        editor.withEngineFolders();
        database = openDatabase(kTagsTestCatalogue);
        list = makePatchList(database);
        list->getRootFolder()->addChild(std::make_unique<PresetSearchFolder>(
            database->getSearchHistory(), PresetSearchFolder::kSearchHistory));
        list->setSelectedFolder(list->getRootFolder()->findDBPathInPresets("/Local/Pads", false), false);
        bridge.list = list.get();
        ViewTestRig::Options options;
        options.bridge = &bridge;
        rig = std::make_unique<ViewTestRig>(
            skinColours + "CONTROL type='PresetInspector' name='Info' parent='root' bounds='0 0 200 300'\n"
                          "PROPERTY control='Info' name='tag text marginH' id='0' value='3'\n"
                          "PARAMETER control='Info' port='Category' module='VAzad' parameter='MetaCat'\n"
                          "PARAMETER control='Info' port='Features' module='VAzad' parameter='MetaF'\n"
                          "PARAMETER control='Info' port='Character' module='VAzad' parameter='MetaCha'\n" +
                skinProperties,
            200, 300, options);
        inspector = rig->controlAs<HB_View_PresetInspector>("Info");
        // ASSERT macros need a function that returns void, so open() leaves its results in
        // members; a failure here ends open() and not the calling test.
        ASSERT_NE(inspector, nullptr);
        inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgViewInitialized, 0, nullptr);
        layoutPass();
        // The engine texts match the tags in Alpha's file and have to be in place before
        // kMsgCurrentPreset makes the inspector take up the preset.
        bridge.setText("MetaCat", "Pad:Warm, Bass:Sub, Special:Showcase");
        bridge.setText("MetaF", "Mono");
        PresetListItem* alpha = list->getItems(0).empty() ? nullptr : list->getItems(0).front();
        ASSERT_NE(alpha, nullptr);
        presetID = alpha->getPresetID();
        list->setCurrentPreset("Alpha", ".vqp", presetID, true);
        inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgCurrentPreset, 0, nullptr);
        layoutPass();
    }
    void layoutPass()
    {
        rig->viewMan().notifyLayoutClients();
        rig->paintAll();
    }
    // Walks the children of the LineFlow that is the section's first child and keeps the state
    // buttons in sibling order. A null section, a section without children and a first child of
    // another type all give an empty vector.
    std::vector<HB_StateButton::Control*> buttons(HB_View_Header* section) const
    {
        std::vector<HB_StateButton::Control*> found;
        auto* flow = section ? dynamic_cast<HB_Layout::LineFlow*>(section->getFirstChild()) : nullptr;
        for (HB_Tree* child = flow ? flow->getFirstChild() : nullptr; child; child = child->getNextSibling())
            if (auto* button = dynamic_cast<HB_StateButton::Control*>(child)) found.push_back(button);
        return found;
    }
    std::vector<std::string> texts(HB_View_Header* section) const
    {
        std::vector<std::string> result;
        for (HB_StateButton::Control* button : buttons(section))
            result.push_back(button->text);
        return result;
    }
    // strcmp makes both names match by case. A child group such as "Bass" is looked up by its own
    // name, without "Categories", and -1 stands for a group or tag the catalogue does not have.
    int64_t tagID(const char* group, const char* tag) const
    {
        const HB_Tags::TagGroup* g = database->getTagsDescription().findGroup(group, strcmp);
        const HB_Tags::Tag* t = g ? g->findTag(tag, strcmp) : nullptr;
        return t ? t->tagID : -1;
    }
    bool menuEnabled(const char* title, const char* parent = nullptr)
    {
        const int32_t n = nativemenurig::findEntry(rig->viewMan(), title, parent);
        return n && (rig->viewMan().getNativeMenuEntry(n)->flags & kNativeMenuDisabled) == 0;
    }
    bool menuChecked(const char* title, const char* parent)
    {
        const int32_t n = nativemenurig::findEntry(rig->viewMan(), title, parent);
        return n && (rig->viewMan().getNativeMenuEntry(n)->flags & HB_Menu::Action::kChecked) != 0;
    }
    void openMenuOn(HB_ViewControl* control)
    {
        vecT<float> point{control->getBounds().x + 2.f, control->getBounds().y + 2.f};
        ASSERT_NE(inspector->menuDelegate_performMenu(control, &point, HB_ViewControl::kModifierContext), 0u);
    }

    // Members are destroyed from the last to the first: the rig with its views goes before the
    // list, the database and the bridge. Keep the bridge above the rig, which is given its
    // address.
    TagsInspectorBridge bridge;
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    std::unique_ptr<ViewTestRig> rig;
    HB_View_PresetInspector* inspector = nullptr;
    int64_t presetID = 0;
};

} // namespace

TEST_F(PresetInspectorTags, CategoryButtonsFollowTheChildGroupsAndShowcaseOnlyForFactoryContent)
{
    open();
    EXPECT_EQ(texts(inspector->getCategoriesSection()), (std::vector<std::string>{"Bass:Sub", "Pad:Warm"}))
        << "child groups in catalogue order; no Showcase";
    EXPECT_EQ(texts(inspector->getFeaturesSection()), std::vector<std::string>{"Mono"});
    EXPECT_TRUE(texts(inspector->getCharacterSection()).empty());

    HB_StateButton::Control* sub = buttons(inspector->getCategoriesSection()).front();
    EXPECT_EQ(sub->getUserData<int64_t>("TagID"), std::optional<int64_t>(tagID("Bass", "Sub")));
    HB_Context* context = rig->viewMan().getContext();
    ASSERT_NE(context, nullptr);
    // The context has to carry the button's font size before it measures. A text 40.3 wide then
    // gives ceil(40.3) + 2 * 3 = 47, the 3 being 'tag text marginH' from the skin in open().
    context->setFontSize(sub->getFontSize());
    EXPECT_EQ(sub->getBounds().w, std::ceil(context->getStringWidth(sub->text)) + 2.f * 3.f)
        << "text width rounded up and twice the margin";

    // The preset is announced again after the preference changes, and Showcase then appears behind
    // Pad:Warm, where the catalogue has it. The tag was on the preset before as well; it just had
    // no button.
    editor.setPreference("PresetBrowser", "Factory Content Creation", "YES", 0, 1, false);
    inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgCurrentPreset, 0, nullptr);
    layoutPass();
    EXPECT_EQ(texts(inspector->getCategoriesSection()),
              (std::vector<std::string>{"Bass:Sub", "Pad:Warm", "Special:Showcase"}));
}

TEST_F(PresetInspectorTags, ANativePresetsTagsTakeTagBackgroundAPresetWithoutIdHeaderBackground)
{
    open("COLOUR name='TagsTestTag' rgba='c04020ff'\nCOLOUR name='TagsTestHeader' rgba='2060c0ff'\n",
         "PROPERTY control='Info' name='colours' id='2' value='TagsTestHeader'\n"
         "PROPERTY control='Info' name='colours' id='6' value='TagsTestTag'\n");
    // the left margin of the "Mono" button, beside its text
    const auto buttonFill = [this] {
        const std::vector<HB_StateButton::Control*> found = buttons(inspector->getFeaturesSection());
        if (found.empty()) return Pixel{};
        const HB_Rect b = found.front()->getBounds();
        // The sample lies 1.5 pixels from the left edge, half of the 3-pixel text margin, and at
        // mid height, so it meets the fill and no letter.
        return rig->context().pixel(static_cast<int>(b.x + 1.5f), static_cast<int>(b.y + b.h / 2.f));
    };
    EXPECT_EQ(buttonFill(), (Pixel{0xc0, 0x40, 0x20, 0xff})) << "a .vqp the database knows: \"Tag Background\"";

    // a preset the host restored, which the database does not know: its tags come from the engine
    list->setCurrentPreset("From Host", ".vqp", 0, false);
    ASSERT_FALSE(list->getCurrentPresetId().has_value());
    inspector->receiveMessage(nullptr, HB_View_PresetInspector::kMsgCurrentPreset, 0, nullptr);
    layoutPass();
    ASSERT_EQ(texts(inspector->getFeaturesSection()), std::vector<std::string>{"Mono"});
    EXPECT_EQ(buttonFill(), (Pixel{0x20, 0x60, 0xc0, 0xff})) << "no database id: \"Header Background\"";
}

TEST_F(PresetInspectorTags, TheTagMenuOffersRemovalASearchAndTheGroupsWithCounts)
{
    open();
    openMenuOn(buttons(inspector->getCategoriesSection()).front());
    // menuItems() without a title gives the plain entries of the top level; the group submenus are
    // read by their titles below.
    EXPECT_EQ(rig->menuItems(),
              (std::vector<std::string>{"Remove Tag 'Bass:Sub'", "Create Search from Tags"}));
    EXPECT_TRUE(menuEnabled("Remove Tag 'Bass:Sub'"));
    // a child group's first tag stands for the group as a whole
    EXPECT_EQ(rig->menuItems("Bass (1)"), (std::vector<std::string>{"Bass", "Sub", "Reese"}));
    EXPECT_EQ(rig->menuItems("Pad (1)"), (std::vector<std::string>{"Pad", "Warm"}));
    // The number in a title counts the preset's tags in that group: Bass has 1 of its 2 tags set.
    // Showcase is counted in "Special (1)" although the menu does not list it.
    EXPECT_EQ(rig->menuItems("Special (1)"), std::vector<std::string>{"Special"}) << "Showcase is left out";
    EXPECT_TRUE(menuChecked("Sub", "Bass (1)"));
    EXPECT_FALSE(menuChecked("Reese", "Bass (1)"));

    ASSERT_TRUE(rig->chooseMenu("Reese", "Bass (1)"));
    layoutPass();
    // One message carries the whole category text, rebuilt in catalogue order: Reese lands between
    // Sub and Pad:Warm. Showcase has no button but is kept, otherwise adding a tag would take it
    // off the preset.
    EXPECT_EQ(bridge.sent,
              std::vector<std::string>{"MetaCat=Bass:Sub, Bass:Reese, Pad:Warm, Special:Showcase"})
        << "every child group of Categories goes to the category text";

    bridge.sent.clear();
    // Opened on the section and not on a tag button, the menu has no entry for removal. Features
    // has no child groups, so its tags stand directly in the menu.
    openMenuOn(inspector->getFeaturesSection());
    EXPECT_EQ(rig->menuItems(), (std::vector<std::string>{"Create Search from Tags", "Mono", "Arp"}));
    ASSERT_TRUE(rig->chooseMenu("Arp"));
    layoutPass();
    EXPECT_EQ(bridge.sent, std::vector<std::string>{"MetaF=Mono, Arp"});
}

TEST_F(PresetInspectorTags, RemoveTagChangesTheDatabaseAndTheEngineText)
{
    open();
    openMenuOn(buttons(inspector->getCategoriesSection()).back()); // Pad:Warm
    ASSERT_TRUE(rig->chooseMenu("Remove Tag 'Pad:Warm'"));
    layoutPass();
    // The tags are read back by the id that open() kept. The loop looks through every group, since
    // Pad:Warm belongs to the child group Pad and not to Categories itself.
    const HB_Presets::MetaData meta = database->getMetaData(presetID);
    for (const auto& [group, tags] : meta.tags)
        EXPECT_EQ(std::count(tags.begin(), tags.end(), tagID("Pad", "Warm")), 0);
    EXPECT_EQ(bridge.sent, std::vector<std::string>{"MetaCat=Bass:Sub, Special:Showcase"});
}

TEST_F(PresetInspectorTags, ASearchFromTheTagsCoversTheDisplayRootAndIsSelected)
{
    open();
    list->setDisplayRootFolderByPath("/Local/Pads", false);
    inspector->handleCreateSearchFromTags();
    auto* selected = dynamic_cast<PresetSearchItemFolder*>(list->getSelectedFolder());
    ASSERT_NE(selected, nullptr);
    const HB_Presets::SearchItem& search = *selected->getSearchItem();
    EXPECT_EQ(search.searchPath, "/Local/Pads*");
    EXPECT_EQ(search.searchString, "");
    // Showcase is expected although the inspector gives it no button: the search takes the
    // preset's tags, not the visible ones. The order does not matter, so both vectors are sorted
    // before they are compared.
    std::vector<int64_t> expected{tagID("Bass", "Sub"), tagID("Pad", "Warm"), tagID("Special", "Showcase"),
                                  tagID("Features", "Mono")};
    std::vector<int64_t> included = search.tagsIncluded;
    std::sort(expected.begin(), expected.end());
    std::sort(included.begin(), included.end());
    EXPECT_EQ(included, expected);

    list->setDisplayRootFolderByPath("/", false);
    inspector->handleCreateSearchFromTags();
    ASSERT_NE(dynamic_cast<PresetSearchItemFolder*>(list->getSelectedFolder()), nullptr);
    EXPECT_EQ(dynamic_cast<PresetSearchItemFolder*>(list->getSelectedFolder())->getSearchItem()->searchPath,
              "");
}

TEST_F(PresetInspectorTags, AMistypedTagIdOpensNoMenu)
{
    open();
    HB_StateButton::Control* button = buttons(inspector->getCategoriesSection()).front();
    // Overwrites the id the inspector stored. User data is typed and the id is kept as int64_t, so
    // the int is not taken for tag 7 and no menu opens.
    button->setUserData("TagID", 7); // an int, not an int64
    vecT<float> point{1.f, 1.f};
    EXPECT_EQ(inspector->menuDelegate_performMenu(button, &point, HB_ViewControl::kModifierContext), 0u);
    EXPECT_EQ(rig->viewMan().getNativeMenuCount(), 0);
}

TEST(PresetInspectorTagText, EngineTextsAreCutAtAWholeTag)
{
    HB_Tags::Description catalogue;
    HB_Tags::TagGroup& group =
        catalogue.addGroup({10, "Features", "Features", 0, std::nullopt, std::nullopt});
    group.addTag({10000, std::string(200, 'a'), {}});
    group.addTag({10001, "Wärme", {}});
    group.addTag({10002, std::string(310, 'b'), {}});
    // The capacity counts the bytes of the text, separators included. The 'a' name with ", Wärme"
    // takes 200 + 2 + 6 = 208 bytes in UTF-8: it fits in 511 but not in 206. Adding the 'b' name
    // would make 208 + 2 + 310 = 520, over 511. The last two cases need 310 + 2 + 200 = 512, which
    // fits 512 exactly and fails at 511. A tag that does not fit is left out together with its
    // separator.
    struct Case
    {
        std::vector<int64_t> ids;
        size_t capacity;
        std::string text;
    } cases[] = {
        {{10000, 10001}, 511, std::string(200, 'a') + ", Wärme"},
        {{10000, 10001, 10002}, 511, std::string(200, 'a') + ", Wärme"},
        {{10000, 10001}, 206, std::string(200, 'a')}, // the 'ä' would be cut in two
        {{10002, 10000}, 511, std::string(310, 'b')},
        {{10002, 10000}, 512, std::string(310, 'b') + ", " + std::string(200, 'a')},
    };
    for (const Case& test : cases)
        EXPECT_EQ(HB_View_PresetInspector::joinTagNamesWithin(catalogue, test.ids, test.capacity), test.text)
            << test.ids.size() << " " << test.capacity;
}
