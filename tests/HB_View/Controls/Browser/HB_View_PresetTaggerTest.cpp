// The tag grid over a real patch list and database: which group a meta text shows, the cells its
// text lights, clicks written to the database (exclusive pairs, the two-column category layout,
// the refused eleventh category tag) and the cell geometry.

#include "../../../HB_Files/PresetList/PresetList_TestRig.h"

#include "Controls/Browser/HB_View_PresetTagger.h"
#include "Exchange/HB_Dialog.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PresetListTest;

namespace
{

// Stands in for the host's lookup of modules by name. A list is found only under its own name and
// only while the pointer is set, so a null pointer plays the part of a patch list that cannot be
// reached yet.
class TaggerTestBridge : public RigBridge
{
  public:
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        // The pointer is tested first because getName() would otherwise be called on null.
        return list && name == list->getName() ? list : nullptr;
    }
    ModulePresetList* list = nullptr; // borrowed from the fixture
};

// Keeps the alerts shown and answers OK.
class TaggerAlerts : public HB_Dialog::AlertRunner
{
  public:
    // The runner is registered for exactly the lifetime of this object, and the destructor takes
    // out the same pointer.
    TaggerAlerts() { HB_Dialog::installAlertRunner(this); }
    ~TaggerAlerts() override { HB_Dialog::removeAlertRunner(this); }
    int32_t runAlert(const HB_Dialog::AlertRequest& request) override
    {
        shown.push_back(request);
        return 0;
    }
    // An empty optional means no file was picked.
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest&) override { return {}; }
    std::vector<HB_Dialog::AlertRequest> shown;
};

// Child groups "G1" .. "Gn" of Categories, each with its main tag and one further tag "Gi x".
std::string categoryGroups(int count)
{
    std::string text = "Favourites:\n5\nCategories:\n'";
    // For a count of 2 the quoted list becomes "G1:G1 x, G2:G2 x". The colon joins a main tag to
    // its further tag, and the space belongs to the second name, so tests look it up as "G1 x".
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? ", G" : "G") + std::to_string(i) + ":G" + std::to_string(i) + " x";
    return text + "'\nFeatures:\n'Mono, Arp, Poly'\nCharacter:\n'Dark, Bright, Wide, Narrow'\n";
}

class PresetTaggerView : public PresetListDB
{
  protected:
    // listLater: the editor opens before the patch list can be read (its database busy elsewhere)
    void open(const std::string& tags = categoryGroups(3), const char* bounds = "0 0 200 100",
              bool listLater = false)
    {
        // The preset file is written before the list is built and its folder selected, so that
        // makeAlphaCurrent() can find a row for it.
        write("User/Alpha.vqp");
        editor.withEngineFolders();
        list = makePatchList(openDatabase(tags));
        list->setSelectedFolder(list->getRootFolder()->find("User", true), false);
        // The list exists either way; listLater only hides it from the view. A test using it sets
        // bridge.list itself afterwards.
        bridge.list = listLater ? nullptr : list.get();
        ViewTestRig::Options options;
        options.bridge = &bridge;
        // the engine's meta texts: kind 6 of the data blocks, as the port takes them
        options.parameters = [](RigBridge& b)
        {
            // These parameters are registered with the bridge, so bridge.indexOf() finds them.
            // Those from metaText() are separate objects that only share the names.
            for (const char* name : {"MetaCat", "MetaF", "MetaCha"})
                b.add(HB_parameter(name, name, k_complex | (6u << 8), kUnitGeneric, 0.f, 512.f, 0.f), 0, 0.f);
        };
        rig = std::make_unique<ViewTestRig>(std::string("CONTROL type='PresetTagger' name='Tags' parent='root' "
                                                        "bounds='") +
                                                bounds + "'\n",
                                            240, 320, options);
        tagger = rig->controlAs<HB_View_PresetTagger>("Tags");
        // A fatal assertion needs a function returning void, which is why open() hands its result
        // over in the member.
        ASSERT_NE(tagger, nullptr);
    }
    // The preset the list loaded last, with its database id.
    int64_t makeAlphaCurrent()
    {
        // The id is taken from the list row, so it is the key under which the tests then read and
        // write tags in the database.
        for (PresetListItem* item : list->getItems(0))
            if (item->getName() == "Alpha")
            {
                list->setCurrentPreset("Alpha", ".vqp", item->getPresetID(), true);
                return item->getPresetID();
            }
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded here and -1 goes back to the caller.
        ADD_FAILURE() << "no row Alpha";
        return -1;
    }
    void bind(const HB_parameter& parameter, const char* text)
    {
        // The connection chooses the tag group and the text then says which tags are set, so the
        // two calls belong in this order.
        tagger->connectParameterPort(0, &parameter);
        tagger->setParameterValue(0, text);
    }
    static HB_parameter metaText(const char* name)
    {
        return HB_parameter(name, name, k_complex, kUnitGeneric, 0.f, 64.f, 0.f);
    }
    const HB_Tags::Description& catalogue() { return *list->getTagsDescription(); }
    int64_t tagID(const std::string& name)
    {
        // The comparison by strcmp is case-sensitive and must give exactly one id. Test catalogues
        // therefore need distinct tag names; an unknown name fails the expectation and yields -1.
        const std::vector<int64_t> ids = catalogue().findTagIDs(name, std::strcmp);
        EXPECT_EQ(ids.size(), 1u) << name;
        return ids.empty() ? -1 : ids.front();
    }
    // Names come out in cell order, whatever the order in the parameter text: "Narrow,Bright"
    // gives Bright, then Narrow.
    std::vector<std::string> litCells()
    {
        std::vector<std::string> lit;
        for (int32_t i = 0; i < tagger->getCellCount(); ++i)
            if (tagger->isTagSet(tagger->cellTagID(i))) lit.push_back(tagger->cellText(i));
        return lit;
    }
    // Clicks the centre of the cell as the tagger itself reports it, so no test holds pixel
    // positions. Each test that clicks places the tagger at 0 0, so an offset between control and
    // window plays no part.
    void clickCell(int32_t column, int32_t index)
    {
        const HB_Rect cell = tagger->cellRect(column, index);
        rig->clickAt({cell.x + cell.w / 2.f, cell.y + cell.h / 2.f});
    }
    // Asks the database through the list and not the tagger, so the tests can check the control's
    // state and the stored state separately.
    bool inDatabase(int64_t preset, int64_t tag)
    {
        return list->getDatabase(ModulePresetList::kReadAccess)->hasTag(preset, tag);
    }

    TaggerTestBridge bridge;
    std::unique_ptr<ModulePresetList> list;
    // Members are destroyed in reverse order, so the view goes before the list and the bridge it
    // was given. The alert runner, declared last, is removed first.
    std::unique_ptr<ViewTestRig> rig;
    HB_View_PresetTagger* tagger = nullptr;
    TaggerAlerts alerts;
};

} // namespace

TEST_F(PresetTaggerView, MetaTextChoosesTheGroupByNameOrAlias)
{
    open();
    ASSERT_NE(tagger->getTagGroup(), nullptr);
    EXPECT_EQ(tagger->getTagGroup()->name, "Categories") << "unbound";
    struct Case
    {
        HB_parameter parameter;
        const char* group;
    };
    // The order matters, as one tagger runs through all cases. Categories comes third so that the
    // alias must really switch the group to Features, which the last case then has to leave alone.
    // "Meta" is a prefix of the known names and still does not match.
    const Case cases[] = {
        {metaText("MetaF"), "Features"},
        {metaText("MetaCha"), "Character"},
        {metaText("MetaCat"), "Categories"},
        {metaText("Other").withAlias("MetaF"), "Features"},
        {metaText("Meta"), "Features"}, // no match keeps the group shown before
    };
    for (const Case& c : cases)
    {
        tagger->connectParameterPort(0, &c.parameter);
        ASSERT_NE(tagger->getTagGroup(), nullptr) << c.parameter.shortName;
        EXPECT_EQ(tagger->getTagGroup()->name, c.group) << c.parameter.shortName;
    }
}

TEST_F(PresetTaggerView, ParameterTextLightsTheCellsOfItsTags)
{
    open();
    const HB_parameter character = metaText("MetaCha");
    struct Case
    {
        const char* text;
        std::vector<std::string> lit;
    };
    // Each text replaces the set before it: after "Dark, Wide", the second case must show neither
    // of the two. The blank after the comma is optional, and an empty text clears everything.
    const Case cases[] = {
        {"Dark, Wide", {"Dark", "Wide"}},
        {"Narrow,Bright", {"Bright", "Narrow"}},
        {"Dark, Nowhere", {"Dark"}}, // unknown names are passed over
        {"", {}},
    };
    for (const Case& c : cases)
    {
        bind(character, c.text);
        EXPECT_EQ(litCells(), c.lit) << c.text;
    }
}

TEST_F(PresetTaggerView, ExclusivePartnerGivesWayInControlAndDatabase)
{
    open();
    // With a current preset, clicks are written to the database as well as shown.
    const int64_t preset = makeAlphaCurrent();
    bind(metaText("MetaCha"), "Dark");
    // Dark is stored directly, so that control and database start out equal and its later removal
    // can be seen in both.
    ASSERT_TRUE(list->addTagToPreset(preset, tagID("Dark"), 0));
    // pairs sit side by side
    EXPECT_EQ(tagger->cellRect(0, 1).y, tagger->cellRect(0, 0).y);
    // Both cells are asked for in column 0. In this layout the index alone leads from one partner
    // to the other.
    EXPECT_GT(tagger->cellRect(0, 1).x, tagger->cellRect(0, 0).x);

    clickCell(0, 1); // Bright
    EXPECT_EQ(litCells(), std::vector<std::string>{"Bright"});
    EXPECT_TRUE(inDatabase(preset, tagID("Bright")));
    EXPECT_FALSE(inDatabase(preset, tagID("Dark")));

    // A second click on a set tag clears it, and the partner that gave way does not come back.
    clickCell(0, 1);
    EXPECT_TRUE(litCells().empty());
    EXPECT_FALSE(inDatabase(preset, tagID("Bright")));
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(PresetTaggerView, ClicksOutsideTheDatabaseChangeOnlyTheControl)
{
    open();
    // No preset is made current here. Features has no exclusive pairs, so Poly at index 2 joins
    // Mono.
    bind(metaText("MetaF"), "Mono");
    clickCell(0, 2);
    EXPECT_EQ(litCells(), (std::vector<std::string>{"Mono", "Poly"}));
    clickCell(0, 0);
    EXPECT_EQ(litCells(), std::vector<std::string>{"Poly"});
}

// Each click that changes the set hands the engine its text (qualified names, as a preset's header
// reads them), in the database or not; a click that only opens a row sends nothing.
TEST_F(PresetTaggerView, EachEditSendsTheSetTagsAsTheMetaText)
{
    open();
    struct Click
    {
        int32_t column, index;
        const char* sent; // nullptr: nothing sent
    };
    struct Case
    {
        const char* meta;
        const char* text;
        bool inDatabase;
        std::vector<Click> clicks;
    };
    // In the last case the first click opens row 1, the second adds "G2 x", the third opens row 0
    // and the fourth clears G1. The Features case ends with Mono set again after Poly, yet the
    // text reads "Mono, Poly": it does not follow click order.
    const Case cases[] = {
        {"MetaF", "Mono", false, {{0, 2, "Mono, Poly"}, {0, 0, "Poly"}, {0, 0, "Mono, Poly"}}},
        {"MetaCha", "Dark", true, {{0, 1, "Bright"}, {0, 1, ""}}},
        {"MetaCat", "G1", true, {{0, 1, nullptr}, {1, 0, "G1, G2:G2 x"}, {0, 0, nullptr}, {0, 0, "G2:G2 x"}}},
    };
    for (const Case& c : cases)
    {
        // The case without a database comes first, because Alpha stays current for the rest of the
        // test once it has been chosen.
        if (c.inDatabase) makeAlphaCurrent();
        // The registered parameter is bound here, since the sent text is checked against its
        // index.
        const int32_t index = bridge.indexOf(c.meta);
        ASSERT_GE(index, 0) << c.meta;
        bind(bridge.parameters[static_cast<size_t>(index)], c.text);
        for (const Click& click : c.clicks)
        {
            // Cleared before each click, so that the count covers this click alone and not the
            // binding or earlier clicks.
            bridge.sentTexts.clear();
            clickCell(click.column, click.index);
            if (!click.sent)
            {
                EXPECT_TRUE(bridge.sentTexts.empty()) << c.meta << " " << click.index;
                continue;
            }
            ASSERT_EQ(bridge.sentTexts.size(), 1u) << c.meta << " " << click.index;
            EXPECT_EQ(bridge.sentTexts[0].first, index) << c.meta;
            EXPECT_EQ(bridge.sentTexts[0].second, click.sent) << c.meta << " " << click.index;
        }
    }
}

TEST_F(PresetTaggerView, EleventhCategoryTagIsTakenBackWithAMessage)
{
    open(categoryGroups(11), "0 0 200 110");
    const int64_t preset = makeAlphaCurrent();
    std::string text;
    // Ten tags go into both the database and the text, which fills the limit before the click on
    // G11.
    for (int i = 1; i <= 10; ++i)
    {
        const std::string name = "G" + std::to_string(i);
        ASSERT_TRUE(list->addTagToPreset(preset, tagID(name), 0)) << name;
        text += (i > 1 ? ", " : "") + name;
    }
    bind(metaText("MetaCat"), text.c_str());
    ASSERT_TRUE(tagger->isHierarchical());

    // Indices count from 0, so row 10 is G11.
    clickCell(0, 10);
    EXPECT_EQ(tagger->getSelectedRow(), 10) << "the first click only opens the row";
    EXPECT_TRUE(alerts.shown.empty());
    clickCell(0, 10);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Tag could not be set!");
    EXPECT_EQ(alerts.shown[0].text, "Preset exceeded maximum number of category tags.");
    EXPECT_EQ(alerts.shown[0].style, 4);
    EXPECT_FALSE(tagger->isTagSet(tagID("G11")));
    EXPECT_FALSE(inDatabase(preset, tagID("G11")));
    // The ten earlier tags must survive the refusal.
    EXPECT_EQ(tagger->getSetTags().size(), 10u);
}

TEST_F(PresetTaggerView, TwoColumnLayoutMovesBetweenMainAndSpecificTags)
{
    open();
    const int64_t preset = makeAlphaCurrent();
    bind(metaText("MetaCat"), "G2");
    ASSERT_TRUE(list->addTagToPreset(preset, tagID("G2"), 0));
    EXPECT_EQ(tagger->getRows(), 10) << "three child groups keep the rows";
    // Painting is what opens the row. The clicks in column 1 below rely on it, since that column
    // lists the specific tags of the open row.
    rig->paintAll();
    EXPECT_EQ(tagger->getSelectedRow(), 1) << "the first set row opens when drawn";

    clickCell(1, 0); // "G2 x": the specific tag replaces the main one
    EXPECT_EQ(tagger->getSetTags(), std::vector<int64_t>{tagID("G2 x")});
    EXPECT_TRUE(inDatabase(preset, tagID("G2 x")));
    EXPECT_FALSE(inDatabase(preset, tagID("G2")));

    clickCell(1, 0); // deselecting the last specific tag falls back to the main tag
    EXPECT_EQ(tagger->getSetTags(), std::vector<int64_t>{tagID("G2")});
    EXPECT_TRUE(inDatabase(preset, tagID("G2")));
    EXPECT_FALSE(inDatabase(preset, tagID("G2 x")));

    // Sets "G2 x" again, so that the next click meets a row with a specific tag. Row 1 is already
    // open, so that single click acts at once.
    clickCell(1, 0);
    clickCell(0, 1); // the main tag of a row with specific tags clears them and stays unset
    EXPECT_TRUE(tagger->getSetTags().empty());
    EXPECT_FALSE(inDatabase(preset, tagID("G2 x")));
    EXPECT_FALSE(inDatabase(preset, tagID("G2")));

    clickCell(0, 1);
    EXPECT_EQ(tagger->getSetTags(), std::vector<int64_t>{tagID("G2")});
}

TEST_F(PresetTaggerView, ManyChildGroupsRaiseTheRows)
{
    open(categoryGroups(25), "0 0 200 250");
    struct Case
    {
        const char* meta;
        int32_t rows;
        bool hierarchical;
    };
    EXPECT_EQ(tagger->getRows(), 25) << "unbound, the tagger shows the categories";
    EXPECT_TRUE(tagger->isHierarchical());
    // 250 units over 25 rows make 10 a row, so row 24 starts at 24 * 10 = 240.
    EXPECT_EQ(tagger->cellRect(0, 24).y, 240.f) << "the last of 25 rows ends at the bottom";
    // in binding order: rows only ever grow
    const Case cases[] = {
        {"MetaF", 25, false},
        {"MetaCat", 25, true},
        {"MetaCha", 25, false},
    };
    for (const Case& c : cases)
    {
        bind(metaText(c.meta), "");
        EXPECT_EQ(tagger->getRows(), c.rows) << c.meta;
        EXPECT_EQ(tagger->isHierarchical(), c.hierarchical) << c.meta;
    }
}

TEST_F(PresetTaggerView, CellsLieOnTwentiethsInEveryLayout)
{
    // The origin is off the grid on purpose: 3.33 * 20 is 66.6 and 7.07 * 20 is 141.4, neither a
    // whole number.
    open(categoryGroups(7), "3.33 7.07 201.3 97.9");
    for (const char* meta : {"MetaCat", "MetaF", "MetaCha"})
    {
        bind(metaText(meta), "");
        for (int32_t column = 0; column < 2; ++column)
            for (int32_t i = 0; i < tagger->getCellCount(); ++i)
            {
                // A coordinate is on the grid of 0.05 when twenty times its value is whole. The
                // comparison allows for float rounding, as most such steps have no exact binary
                // form.
                const HB_Rect cell = tagger->cellRect(column, i);
                for (float v : {cell.x, cell.y, cell.w, cell.h})
                    EXPECT_FLOAT_EQ(v * 20.f, std::round(v * 20.f)) << meta << " cell " << column << "/" << i;
            }
    }
}

// A tagger built while the catalogue cannot be read shows the group its binding asked for once the
// list reports its database ready.
TEST_F(PresetTaggerView, GroupAskedForBeforeTheDatabaseComesWithItsReadiness)
{
    open(categoryGroups(3), "0 0 200 100", true);
    EXPECT_EQ(tagger->getTagGroup(), nullptr);
    // Nothing can be shown yet, but the request must be kept: the binding is not repeated after
    // the list appears.
    tagger->connectParameterPort(0, &bridge.parameters[static_cast<size_t>(bridge.indexOf("MetaF"))]);
    EXPECT_EQ(tagger->getTagGroup(), nullptr);
    // The list has to be reachable before the message goes out, because the tagger looks up its
    // group in response to it.
    bridge.list = list.get();
    rig->root()->broadcastMessage(0, ModulePresetList::kMsgDatabaseReady, 0, nullptr);
    ASSERT_NE(tagger->getTagGroup(), nullptr);
    EXPECT_EQ(tagger->getTagGroup()->name, "Features");
    EXPECT_EQ(tagger->getCellCount(), 3);
}

TEST_F(PresetTaggerView, UnknownGroupShowsNothingAndIgnoresClicks)
{
    open();
    bind(metaText("MetaF"), "Mono");
    // Asking for an unknown group by name empties the grid, whereas binding a parameter with an
    // unknown name keeps the group shown before.
    tagger->setTagGroup("Nowhere");
    EXPECT_EQ(tagger->getTagGroup(), nullptr);
    EXPECT_EQ(tagger->getCellCount(), 0);
    rig->clickAt({10.f, 5.f});
    rig->paintAll();
    // The set tags do not depend on the group shown, so Mono stays set while no cell stands for
    // it.
    EXPECT_EQ(tagger->getSetTags(), std::vector<int64_t>{tagID("Mono")});
}

TEST_F(PresetTaggerView, OpenRowShowsItsSpecificTagsBesideTheArrow)
{
    open(categoryGroups(3), "10 10 200 100");
    // The colours are defined before the properties that refer to them. All five differ, so the
    // image tells background, border and text apart, set or not.
    rig->read("COLOUR name='TagBack' rgba='303840ff'\n"
              "COLOUR name='TagBorder' rgba='a0a8b0ff'\n"
              "COLOUR name='TagText' rgba='d0d4d8ff'\n"
              "COLOUR name='TagSelBack' rgba='3060a0ff'\n"
              "COLOUR name='TagSelText' rgba='ffffffff'\n"
              "PROPERTY control='Tags' name='colours' id='0' value='TagBack'\n"
              "PROPERTY control='Tags' name='colours' id='1' value='TagBorder'\n"
              "PROPERTY control='Tags' name='colours' id='2' value='TagText'\n"
              "PROPERTY control='Tags' name='colours' id='3' value='TagSelBack'\n"
              "PROPERTY control='Tags' name='colours' id='4' value='TagSelText'\n");
    bind(metaText("MetaCat"), "G2:G2 x");
    // This paint also opens row 1, the row of the set tag "G2 x", so it must come before the check
    // and the image.
    rig->paintAll();
    EXPECT_EQ(tagger->getSelectedRow(), 1);
    rig->expectImage("tests/data/HB_View/PresetTagger/open-row.png");
}
