// The tag filter over a real patch list and database: the sections it builds from the catalogue
// (grouped and flat categories, headers, pairs, favourites), the clicks that change the selection
// and what the delegate hears, the selection pushed in by the browser, message 197, the remove
// buttons and their key focus, collapsing and scrolling.

#include "../../../HB_Files/PresetList/PresetList_TestRig.h"

#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Basic/HB_View_Header.h"
#include "Controls/Browser/HB_View_PresetBrowser.h"
#include "Controls/Browser/HB_View_TagFilter.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Core/Layout/HB_LayoutStack.h"
#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

using namespace PresetListTest;

namespace
{

// Drives a tag filter control with synthetic clicks, keys, wheel steps and messages, then checks
// button states, the texts in its flows and the recorded delegate calls. The fixture's open()
// builds a database from a tag description, puts its list behind the bridge and only then creates
// the view, because the filter gets its catalogue through that bridge. press() finds a button by
// text and kind, clicks its centre and ticks the rig, so the filter has updated its flows before
// the next check. Button pointers taken before a tick may be out of date after it, so most checks
// look the button up again by text.
class FilterTestBridge : public RigBridge
{
  public:
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        // A null list also ends here, which lets a test run the filter with no list at all by
        // clearing the pointer.
        return list && name == list->getName() ? list : nullptr;
    }
    ModulePresetList* list = nullptr; // borrowed from the fixture
};

// Every selection the filter handed over, as "tags|groups".
class RecordingFilterDelegate : public HB_TagFilterDelegate
{
  public:
    // Both vectors are copied, so an early call can still be compared after later clicks have
    // changed the selection.
    void tagFilterChanged(const std::vector<int64_t>& tagIDs, const std::vector<int64_t>& groupIDs) override
    {
        calls.push_back({tagIDs, groupIDs});
    }
    // One notification. The filter hands over its whole selection each time, not a difference:
    // after a click on Bass the tags are empty and the groups hold that one ID.
    struct Call
    {
        std::vector<int64_t> tags, groups;
    };
    std::vector<Call> calls;
};

// Child groups Bass (Sub, Reese), Pad (Warm, Glass), Lead; Features; Character in exclusive pairs.
constexpr const char* kFilterTags = "Favourites:\n3\nCategories:\n'Bass:Sub, Bass:Reese, Pad:Warm, Pad:Glass, "
                                    "Lead:Mono Lead'\nFeatures:\n'Arp, Chord, Seq'\n"
                                    "Character:\n'Dark, Bright, Wide, Narrow'\n";
// CategoriesHidden in place of Categories makes the filter build one flat flow of category tags,
// with no group buttons and no sub-category flow to open.
constexpr const char* kFlatFilterTags = "Favourites:\n3\nCategoriesHidden:\n'Bass:Sub, Pad:Warm'\n"
                                        "Features:\n'Arp'\n";

// The position in this array is the slot number that colourProperties() writes as the property id,
// so the order must match the filter's slots. Header Text, for example, stands at index 3 and is
// bound to slot 3. A list shorter than kNumColourSlots would still compile and leave null entries,
// which the name comparison cannot take.
const char* const kFilterColourNames[HB_View_TagFilter::kNumColourSlots] = {
    "Background", "Frame", "Header Background", "Header Text", "Header Frame", "Header Line",
    "Tag Separator Line", "Tag Background Off", "Tag Frame Off", "Tag Text Off", "Tag Background On", "Tag Frame On",
    "Tag Text On", "Tag Background Delete", "Tag Frame Delete", "Tag Text Delete", "Scrollbar Background",
    "Scrollbar Frame", "Scrollbar Handle", "Tag Background Off alt", "Category Background Off VS",
    "Category Frame VS", "Category Text On", "Category Background On VS"};

// Declared ahead because open() calls it, while its definition follows the fixture.
std::string colourProperties(const std::string& skin);

class TagFilterView : public PresetListDB
{
  protected:
    // Leaves the view built, ticked and connected to the recorder. The default bounds are tall
    // enough for the click tests to reach their buttons without scrolling; the wheel test passes a
    // low view instead.
    void open(const std::string& tags = kFilterTags, const char* bounds = "0 0 220 400",
              const std::string& skin = "")
    {
        write("User/Alpha.vqp");
        editor.withEngineFolders();
        list = makePatchList(openDatabase(tags));
        // The bridge must hold the list before the filter gets its init message below, since a
        // filter that finds no list builds no content.
        bridge.list = list.get();
        ViewTestRig::Options options;
        options.bridge = &bridge;
        // The order of the description matters to the reader of it: colours first, then the
        // control, then the properties that name both the control and a colour.
        rig = std::make_unique<ViewTestRig>(skin + "CONTROL type='TagFilter' name='Filter' parent='root' bounds='" +
                                                bounds + "'\n" + colourProperties(skin),
                                            240, 420, options);
        filter = rig->controlAs<HB_View_TagFilter>("Filter");
        ASSERT_NE(filter, nullptr);
        // The message asks for the sections and the tick below gives the filter a layout pass, so
        // they stand when open() returns.
        filter->receiveMessage(nullptr, HB_View_TagFilter::kMsgViewInitialized, 0, nullptr);
        filter->delegate = &heard;
        rig->tick();
    }
    const HB_Tags::Description& catalogue() { return *list->getTagsDescription(); }
    // Matches the exact case through strcmp and expects one hit, so the names in the test
    // descriptions must be unique among tags. An unknown name fails the expectation and yields -1,
    // which keeps the test running without reading an empty vector.
    int64_t tagID(const std::string& name)
    {
        const std::vector<int64_t> ids = catalogue().findTagIDs(name, std::strcmp);
        EXPECT_EQ(ids.size(), 1u) << name;
        return ids.empty() ? -1 : ids.front();
    }
    // Looks only among groups, so "Bass" gives the category group and not a tag. An unknown name
    // reports a failure and yields -1 instead of following a null pointer.
    int64_t groupID(const std::string& name)
    {
        const HB_Tags::TagGroup* group = catalogue().findGroup(name, std::strcmp);
        EXPECT_NE(group, nullptr) << name;
        return group ? group->tagGroupID : -1;
    }
    // Walks the tree depth first: a button comes before the buttons inside it, and siblings keep
    // their order. The root itself is not reported, and visibility is not looked at, so buttons in
    // a hidden flow count too. A null root gives an empty list, so a missing flow shows up as a
    // failed comparison and not as a crash.
    static std::vector<HB_StateButton::Control*> buttonsIn(HB_Tree* root)
    {
        std::vector<HB_StateButton::Control*> found;
        for (HB_Tree* node = root ? root->getFirstChild() : nullptr; node; node = node->getNextSibling())
        {
            if (auto* button = dynamic_cast<HB_StateButton::Control*>(node)) found.push_back(button);
            for (HB_StateButton::Control* inner : buttonsIn(node))
                found.push_back(inner);
        }
        return found;
    }
    // The texts keep tree order, so comparing them checks the order of the buttons as well as
    // their presence.
    static std::vector<std::string> textsIn(HB_Tree* root)
    {
        std::vector<std::string> texts;
        for (HB_StateButton::Control* button : buttonsIn(root))
            texts.push_back(button->text);
        return texts;
    }
    // The shown button of that text and kind, first in tree order.
    HB_StateButton::Control* button(const std::string& text, int32_t kind)
    {
        // Text alone is not enough: once Bass is open, a button "Bass" stands both in the group
        // flow and at the head of the sub-category flow. The kind stored under "Type" tells them
        // apart.
        for (HB_StateButton::Control* b : buttonsIn(filter))
            if (b->text == text && b->getUserData<HB_View_TagFilter::ItemType>("Type") == kind) return b;
        ADD_FAILURE() << "no button " << text << " of kind " << kind;
        return nullptr;
    }
    // Sends a real mouse click through the view instead of calling the filter, so hit testing and
    // modifiers take part. The assertions here leave only this helper when they fail; the calling
    // test goes on.
    void press(const std::string& text, int32_t kind, uint32_t modifiers = 0)
    {
        HB_StateButton::Control* b = button(text, kind);
        ASSERT_NE(b, nullptr);
        const HB_Rect r = b->getBounds();
        // A button scrolled out of the content rectangle would let the click land on something
        // else, so this stops with its name. The centre is used for the click: a remove button of
        // 14 by 14 is hit 7 units in from its corner.
        ASSERT_TRUE(filter->getContentRect().contains({r.x + r.w / 2.f, r.y + r.h / 2.f})) << text << " off view";
        rig->clickAt({r.x + r.w / 2.f, r.y + r.h / 2.f}, modifiers);
        // Rebuilding the flows is left to the tick. Until then a clicked remove button still
        // exists, which the focus test relies on.
        rig->tick();
    }
    // Looks only at the direct children of the content, where the section headers sit, so the
    // result is the order of the sections from top to bottom.
    std::vector<std::string> headerTexts()
    {
        std::vector<std::string> texts;
        for (HB_Tree* node = filter->getContent()->getFirstChild(); node; node = node->getNextSibling())
            if (auto* header = dynamic_cast<HB_View_Header*>(node)) texts.push_back(header->getLabelText());
        return texts;
    }
    // Flat tags use 0 for off and 1 for on. Category groups use 0 for closed and unselected, 1 for
    // closed and selected whole, 2 for closed with a tag selected, 3 for open and selected whole,
    // and 4 for open with a tag selected. A missing button gives -1, which matches none of them.
    int stateOf(const std::string& text, int32_t kind)
    {
        HB_StateButton::Control* b = button(text, kind);
        return b ? b->getState() : -1;
    }

    FilterTestBridge bridge;
    std::unique_ptr<ModulePresetList> list;
    // Declared after the list and the bridge, so it is destroyed before them and the view never
    // outlives the data it reads.
    std::unique_ptr<ViewTestRig> rig;
    // Borrowed from the rig's view tree; valid only as long as the rig lives.
    HB_View_TagFilter* filter = nullptr;
    RecordingFilterDelegate heard;
};

using Kind = HB_View_TagFilter::ItemType;

// Every colour the skin defines, bound to the filter's slot of the same name.
std::string colourProperties(const std::string& skin)
{
    std::string lines;
    // The 6 is the length of the text name=' that find() stops at, so the name runs from there to
    // the next quote. Every name=' in the skin is taken for a colour, so the skin passed in must
    // hold nothing but COLOUR lines. An empty skin gives no properties.
    for (size_t at = skin.find("name='"); at != std::string::npos; at = skin.find("name='", at + 1))
    {
        const size_t end = skin.find('\'', at + 6);
        const std::string name = skin.substr(at + 6, end - at - 6);
        // The whole name must be equal, so 'Tag Background Off' goes to slot 7 and 'Tag Background
        // Off alt' to slot 19, though one begins with the other. A colour with no slot of its name
        // is passed over.
        for (int slot = 0; slot < HB_View_TagFilter::kNumColourSlots; ++slot)
            if (name == kFilterColourNames[slot])
                lines += "PROPERTY control='Filter' name='colours' id='" + std::to_string(slot) + "' value='" + name +
                         "'\n";
    }
    return lines;
}

} // namespace

TEST_F(TagFilterView, GroupedCatalogueBuildsUpperCaseSectionsOfButtons)
{
    open();
    // Favourites stand first in the description but last in the view. Only the header labels are
    // in upper case; the flows are still looked up as "Features" and "Favourites".
    EXPECT_EQ(headerTexts(), (std::vector<std::string>{"CATEGORIES", "FEATURES", "CHARACTER", "FAVOURITES"}));
    ASSERT_NE(filter->getCategoryGroupFlow(), nullptr);
    EXPECT_EQ(filter->getFlatCategoryFlow(), nullptr);
    EXPECT_STREQ(filter->getCategoryGroupFlow()->getName(), "Categories-LineFlow");
    EXPECT_EQ(textsIn(filter->getCategoryGroupFlow()), (std::vector<std::string>{"Bass", "Pad", "Lead"}));
    for (HB_StateButton::Control* b : buttonsIn(filter->getCategoryGroupFlow()))
    {
        // Five states are needed to combine open or closed with nothing, the whole group or single
        // tags selected.
        EXPECT_EQ(b->getStateCount(), 5);
        EXPECT_EQ(b->getUserData<Kind>("Type"), HB_View_TagFilter::kCategoryGroup);
    }
    EXPECT_FALSE(filter->getSubCategoryFlow()->isVisible()) << "no group open yet";
    EXPECT_FALSE(filter->getSelectedCategoryTagsFlow()->isVisible());
    EXPECT_EQ(textsIn(filter->getGroupFlow("Features")), (std::vector<std::string>{"Arp", "Chord", "Seq"}));
    // junk is tag id 0: no button; favourite marks show their icon
    const std::vector<HB_StateButton::Control*> marks = buttonsIn(filter->getGroupFlow("Favourites"));
    ASSERT_EQ(marks.size(), 2u);
    for (HB_StateButton::Control* b : marks)
    {
        // value_or(0) turns a button with no TagID into a failure as well, since 0 is not
        // accepted.
        EXPECT_GT(b->getUserData<int64_t>("TagID").value_or(0), 0);
        EXPECT_EQ(b->displayMode, HB_StateButton::Control::kIcon);
    }
    for (HB_StateButton::Control* b : buttonsIn(filter))
        EXPECT_EQ(b->getBounds().h, 14.f) << b->text;
    // The scroll bar works out its end position from this size, so it must follow the laid-out
    // height of the content.
    EXPECT_EQ(filter->getScrollBar().getContentSize(), filter->getContent()->getBounds().h);
}

TEST_F(TagFilterView, FlatCatalogueListsEveryCategoryTagByItsAlternativeName)
{
    open(kFlatFilterTags);
    EXPECT_EQ(filter->getCategoryGroupFlow(), nullptr);
    ASSERT_NE(filter->getFlatCategoryFlow(), nullptr);
    // The description says Bass:Sub and Pad:Warm; the flat flow shows only the part after the
    // colon.
    EXPECT_EQ(textsIn(filter->getFlatCategoryFlow()), (std::vector<std::string>{"Sub", "Warm"}));
    for (HB_StateButton::Control* b : buttonsIn(filter->getFlatCategoryFlow()))
        EXPECT_EQ(b->getStateCount(), 5);
    press("Warm", HB_View_TagFilter::kFlatTag);
    ASSERT_EQ(heard.calls.size(), 1u);
    EXPECT_EQ(heard.calls[0].tags, std::vector<int64_t>{tagID("Warm")});
    EXPECT_EQ(stateOf("Warm", HB_View_TagFilter::kFlatTag), 1);
}

TEST_F(TagFilterView, FlatTagClicksToggleAndPairsNeverBothStaySelected)
{
    open();
    press("Arp", HB_View_TagFilter::kFlatTag);
    ASSERT_EQ(heard.calls.size(), 1u);
    EXPECT_EQ(heard.calls[0].tags, std::vector<int64_t>{tagID("Arp")});
    EXPECT_EQ(stateOf("Arp", HB_View_TagFilter::kFlatTag), 1);
    press("Arp", HB_View_TagFilter::kFlatTag);
    // Clearing the last tag is reported too, as a call with an empty list, so the delegate can
    // tell that nothing is selected any more.
    EXPECT_TRUE(heard.calls.back().tags.empty());
    EXPECT_EQ(stateOf("Arp", HB_View_TagFilter::kFlatTag), 0);

    // Character is a pair group: Dark/Bright and Wide/Narrow exclude each other
    const std::pair<const char*, std::vector<const char*>> clicks[] = {
        {"Dark", {"Dark"}}, {"Bright", {"Bright"}}, {"Wide", {"Bright", "Wide"}}, {"Narrow", {"Bright", "Narrow"}},
        {"Dark", {"Dark", "Narrow"}}};
    // Each click builds on the selection left by the one before. Bright pushes out Dark, Wide
    // joins Bright, Narrow pushes out Wide, and the last Dark pushes out Bright while Narrow from
    // the other pair stays.
    for (const auto& [click, expected] : clicks)
    {
        press(click, HB_View_TagFilter::kFlatTag);
        std::vector<int64_t> ids;
        for (const char* name : expected)
            ids.push_back(tagID(name));
        // The filter's selection is compared in ascending ID order, so the expected IDs are sorted
        // and the order of the clicks plays no part.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(filter->getSelectedTags(), ids) << click;
        // All four buttons are checked after each click, so one that stays lit after its partner
        // took over is caught. The result of the search is a bool and compares as state 0 or 1.
        // strcmp is needed because the names are plain pointers.
        for (const char* name : {"Dark", "Bright", "Wide", "Narrow"})
            EXPECT_EQ(stateOf(name, HB_View_TagFilter::kFlatTag),
                      std::find_if(expected.begin(), expected.end(),
                                   [name](const char* e) { return std::strcmp(e, name) == 0; }) != expected.end())
                << click << " " << name;
    }
}

TEST_F(TagFilterView, CategoryGroupsOpenSelectAndClose)
{
    open();
    press("Bass", HB_View_TagFilter::kCategoryGroup);
    ASSERT_EQ(heard.calls.size(), 1u);
    EXPECT_TRUE(heard.calls[0].tags.empty());
    EXPECT_EQ(heard.calls[0].groups, std::vector<int64_t>{groupID("Bass")});
    EXPECT_TRUE(filter->getSubCategoryFlow()->isVisible());
    // The flow starts with a button for the whole group, followed by the tags of that group.
    EXPECT_EQ(textsIn(filter->getSubCategoryFlow()), (std::vector<std::string>{"Bass", "Sub", "Reese"}));
    EXPECT_EQ(stateOf("Bass", HB_View_TagFilter::kCategoryGroup), 3) << "open and selected whole";

    press("Pad", HB_View_TagFilter::kCategoryGroup);
    EXPECT_EQ(heard.calls.back().groups, std::vector<int64_t>{groupID("Pad")}) << "a plain click replaces";
    press("Lead", HB_View_TagFilter::kCategoryGroup, HB_ViewControl::kModifierCommand);
    // With the command modifier the click adds Lead to the selection and keeps Pad. Only one group
    // can be open, so Pad falls back to state 1, closed but still selected whole.
    EXPECT_EQ(heard.calls.back().groups, (std::vector<int64_t>{groupID("Pad"), groupID("Lead")}));
    EXPECT_EQ(stateOf("Pad", HB_View_TagFilter::kCategoryGroup), 1);
    EXPECT_EQ(textsIn(filter->getSubCategoryFlow()), (std::vector<std::string>{"Lead", "Mono Lead"}));

    // a sub-category tag takes its group's place; the last one gone gives it back
    press("Mono Lead", HB_View_TagFilter::kSubCategoryTag);
    EXPECT_EQ(heard.calls.back().tags, std::vector<int64_t>{tagID("Mono Lead")});
    // Lead leaves the group list as soon as one of its tags is selected, otherwise the selection
    // would ask for the whole group and the single tag at once. Pad is not affected.
    EXPECT_EQ(heard.calls.back().groups, std::vector<int64_t>{groupID("Pad")});
    EXPECT_EQ(stateOf("Lead", HB_View_TagFilter::kCategoryGroup), 4) << "open with a tag selected";
    EXPECT_EQ(stateOf("Mono Lead", HB_View_TagFilter::kSubCategoryTag), 1);
    EXPECT_TRUE(filter->getSelectedCategoryTagsFlow()->isVisible());
    // Each selected category tag is shown as a label with its group's name in front, followed by
    // its own remove button "X".
    EXPECT_EQ(textsIn(filter->getSelectedCategoryTagsFlow()), (std::vector<std::string>{"Lead:Mono Lead", "X"}));
    press("Mono Lead", HB_View_TagFilter::kSubCategoryTag);
    EXPECT_TRUE(heard.calls.back().tags.empty());
    EXPECT_EQ(heard.calls.back().groups, (std::vector<int64_t>{groupID("Pad"), groupID("Lead")}));

    // the open group clicked again closes; it was selected whole, so the delegate hears it go
    const size_t before = heard.calls.size();
    press("Lead", HB_View_TagFilter::kCategoryGroup);
    EXPECT_EQ(heard.calls.size(), before + 1);
    // A plain click on another group replaces the selection, but on the open group it takes out
    // only that group, so Pad remains.
    EXPECT_EQ(heard.calls.back().groups, std::vector<int64_t>{groupID("Pad")});
    EXPECT_FALSE(filter->hasOpenGroup());
    EXPECT_FALSE(filter->getSubCategoryFlow()->isVisible());

    // open with a tag selected, then closed: not in the group list, so nothing is said
    press("Bass", HB_View_TagFilter::kCategoryGroup);
    press("Sub", HB_View_TagFilter::kSubCategoryTag);
    EXPECT_EQ(stateOf("Bass", HB_View_TagFilter::kCategoryGroup), 4);
    const size_t quiet = heard.calls.size();
    press("Bass", HB_View_TagFilter::kCategoryGroup);
    // The call count is compared, not the content, since a repeated call with the same selection
    // would otherwise go unnoticed.
    EXPECT_EQ(heard.calls.size(), quiet);
    EXPECT_EQ(stateOf("Bass", HB_View_TagFilter::kCategoryGroup), 2) << "closed with a tag selected";
}

TEST_F(TagFilterView, RemoveButtonsDropTheirTagAndHandTheFocusOn)
{
    open();
    press("Pad", HB_View_TagFilter::kCategoryGroup);
    press("Glass", HB_View_TagFilter::kSubCategoryTag);
    press("Warm", HB_View_TagFilter::kSubCategoryTag);
    // Glass was clicked before Warm, yet Warm comes first: the labels do not follow the order of
    // the clicks.
    EXPECT_EQ(textsIn(filter->getSelectedCategoryTagsFlow()),
              (std::vector<std::string>{"Pad:Warm", "X", "Pad:Glass", "X"}));
    // Labels and remove buttons alternate, so index 1 is the remove button of Warm and index 3
    // that of Glass. These pointers are for use before the next tick only.
    const std::vector<HB_StateButton::Control*> flow = buttonsIn(filter->getSelectedCategoryTagsFlow());
    EXPECT_EQ(flow[1]->getBounds().w, 14.f);
    EXPECT_EQ(flow[1]->getBounds().h, 14.f);
    EXPECT_EQ(flow[0]->keyDelegate, nullptr) << "labels take no keys";

    // the focus sits on Warm's remove button when it goes
    HB_StateButton::Control* remove = flow[1];
    const HB_Rect r = remove->getBounds();
    // Clicked by hand because press() would tick at once, and the focus has to be checked while
    // the button still exists.
    rig->clickAt({r.x + r.w / 2.f, r.y + r.h / 2.f});
    ASSERT_EQ(rig->viewMan().getKeyFocusControl(), remove);
    rig->tick();
    EXPECT_EQ(filter->getSelectedTags(), std::vector<int64_t>{tagID("Glass")});
    EXPECT_EQ(textsIn(filter->getSelectedCategoryTagsFlow()), (std::vector<std::string>{"Pad:Glass", "X"}));
    // The focus must not stay on a button that is gone. It passes to the Bass group button and not
    // to the remaining remove button.
    EXPECT_EQ(rig->viewMan().getKeyFocusControl(), button("Bass", HB_View_TagFilter::kCategoryGroup));

    // the last tag of the open group removed: the group is selected whole again
    press("X", HB_View_TagFilter::kRemoveCategory);
    EXPECT_TRUE(filter->getSelectedTags().empty());
    EXPECT_EQ(heard.calls.back().groups, std::vector<int64_t>{groupID("Pad")});
    EXPECT_EQ(stateOf("Pad", HB_View_TagFilter::kCategoryGroup), 3);
}

TEST_F(TagFilterView, TheBrowsersSelectionChangesButtonsWithoutTellingIt)
{
    open();
    // One feature tag, one category tag and one tag of a pair group, plus a whole group, so each
    // kind of button has to follow the pushed selection.
    filter->setSelection({tagID("Seq"), tagID("Reese"), tagID("Narrow")}, {groupID("Pad")});
    rig->tick();
    // Telling the delegate here would send the browser its own selection back.
    EXPECT_TRUE(heard.calls.empty());
    EXPECT_EQ(stateOf("Seq", HB_View_TagFilter::kFlatTag), 1);
    EXPECT_EQ(stateOf("Narrow", HB_View_TagFilter::kFlatTag), 1);
    EXPECT_EQ(stateOf("Arp", HB_View_TagFilter::kFlatTag), 0);
    EXPECT_EQ(stateOf("Pad", HB_View_TagFilter::kCategoryGroup), 1);
    // Reese is selected but Bass was never opened, hence state 2. Pad came in as a whole group and
    // shows 1.
    EXPECT_EQ(stateOf("Bass", HB_View_TagFilter::kCategoryGroup), 2);
    EXPECT_EQ(textsIn(filter->getSelectedCategoryTagsFlow()), (std::vector<std::string>{"Bass:Reese", "X"}));
    // a tag the catalogue does not know stays selected, with no label
    filter->setSelection({tagID("Reese"), 20099}, {});
    EXPECT_EQ(filter->getSelectedTags(), (std::vector<int64_t>{tagID("Reese"), 20099}));
    EXPECT_EQ(textsIn(filter->getSelectedCategoryTagsFlow()), (std::vector<std::string>{"Bass:Reese", "X"}));

    filter->clearSelection();
    rig->tick();
    EXPECT_TRUE(heard.calls.empty());
    EXPECT_TRUE(filter->getSelectedTags().empty());
    EXPECT_EQ(stateOf("Seq", HB_View_TagFilter::kFlatTag), 0);
    EXPECT_EQ(stateOf("Bass", HB_View_TagFilter::kCategoryGroup), 0);
    EXPECT_FALSE(filter->getSelectedCategoryTagsFlow()->isVisible());
}

TEST_F(TagFilterView, Message197OpensACategoryGroupOnce)
{
    open();
    // The group ID travels in the message's integer parameter, hence the narrowing cast.
    filter->receiveMessage(nullptr, HB_View_TagFilter::kMsgOpenCategoryGroup, static_cast<int32_t>(groupID("Pad")),
                           nullptr);
    rig->tick();
    EXPECT_TRUE(filter->hasOpenGroup());
    EXPECT_EQ(filter->getOpenGroup(), groupID("Pad"));
    EXPECT_EQ(textsIn(filter->getSubCategoryFlow()), (std::vector<std::string>{"Pad", "Warm", "Glass"}));
    // The button's address serves as its identity: if the flow were built again, another button
    // would stand here.
    HB_StateButton::Control* first = buttonsIn(filter->getSubCategoryFlow()).front();
    filter->receiveMessage(nullptr, HB_View_TagFilter::kMsgOpenCategoryGroup, static_cast<int32_t>(groupID("Pad")),
                           nullptr);
    rig->tick();
    EXPECT_EQ(buttonsIn(filter->getSubCategoryFlow()).front(), first) << "the same group: nothing rebuilt";
    // Opening by message does not select the group, unlike a click, so the delegate hears nothing.
    EXPECT_TRUE(heard.calls.empty());
    // a group the catalogue does not know leaves the flow shown and empty
    filter->receiveMessage(nullptr, HB_View_TagFilter::kMsgOpenCategoryGroup, 77, nullptr);
    rig->tick();
    EXPECT_TRUE(filter->getSubCategoryFlow()->isVisible());
    EXPECT_TRUE(buttonsIn(filter->getSubCategoryFlow()).empty());
}

TEST_F(TagFilterView, HeadersCollapseByKeyAndTheStackClosesTheGap)
{
    open();
    // The header is the parent of its section's flow, so it can be reached from there without a
    // name of its own.
    auto* features = dynamic_cast<HB_View_Header*>(filter->getGroupFlow("Features")->getParent());
    ASSERT_NE(features, nullptr);
    HB_StateButton::Control* dark = button("Dark", HB_View_TagFilter::kFlatTag);
    const float darkY = dark->getBounds().y;
    // The key goes straight to the filter's handler, with the header passed as the control that
    // had the focus.
    EXPECT_TRUE(filter->keyDelegate_handleKey(features, '-', 0));
    rig->tick();
    // The sections below move up only when the stack is laid out again, so positions are read
    // after painting.
    rig->paintAll();
    EXPECT_TRUE(features->isCollapsed());
    EXPECT_FALSE(filter->getGroupFlow("Features")->isVisible());
    EXPECT_LT(button("Dark", HB_View_TagFilter::kFlatTag)->getBounds().y, darkY);
    EXPECT_TRUE(filter->keyDelegate_handleKey(features, '-', 0)) << "handled even when nothing changes";
    EXPECT_TRUE(filter->keyDelegate_handleKey(features, 13, 0));
    // '-' only ever collapses, so a second one changes nothing. Return (13) opens the collapsed
    // header again.
    EXPECT_FALSE(features->isCollapsed());
    EXPECT_FALSE(filter->keyDelegate_handleKey(features, 'a', 0));
    rig->paintAll();
    // Exact equality shows that collapsing and opening leave no drift in the layout.
    EXPECT_EQ(button("Dark", HB_View_TagFilter::kFlatTag)->getBounds().y, darkY);
    // Return on a tag button clicks it
    EXPECT_TRUE(!filter->keyDelegate_handleKey(dark, 13, 0));
    // The selection has changed although the handler returned false, so the return value does not
    // tell whether the click took effect.
    EXPECT_EQ(filter->getSelectedTags(), std::vector<int64_t>{tagID("Dark")});
}

TEST_F(TagFilterView, TheWheelScrollsByWholeStepsAndStopsAtTheEnds)
{
    open(kFilterTags, "0 0 220 60");
    rig->paintAll();
    const HB_ScrollBar& bar = filter->getScrollBar();
    ASSERT_TRUE(bar.needsScrolling());
    const float top = filter->getContent()->getBounds().y;
    // Of the 60 units of height, 3 are not available to the content, so 57 are visible. Content
    // 200 high, for instance, could scroll to 143.
    const float end = bar.getContentSize() - (60.f - 3.f);
    filter->mouseWheel(0, -1, 0, nullptr, 0);
    EXPECT_EQ(bar.getPosition(), 16.f);
    // The content moves by the same amount as the bar but the other way, so one step down of 16
    // lifts it by 16.
    EXPECT_EQ(filter->getContent()->getBounds().y, top - 16.f);
    // Forty steps of 16 would cover 640 units, more than enough to run into the end. The position
    // must stop exactly there, even where the remaining distance is no whole step.
    for (int i = 0; i < 40; ++i)
        filter->mouseWheel(0, -1, 0, nullptr, 0);
    EXPECT_EQ(bar.getPosition(), end);
    for (int i = 0; i < 40; ++i)
        filter->mouseWheel(0, 1, 0, nullptr, 0);
    EXPECT_EQ(bar.getPosition(), 0.f);
    EXPECT_EQ(filter->getContent()->getBounds().y, top);
}

TEST_F(TagFilterView, WithoutAListOrDatabaseNothingIsBuilt)
{
    bridge.list = nullptr;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    // A rig of its own is used because open() always puts a list behind the bridge.
    ViewTestRig bare("CONTROL type='TagFilter' name='Filter' parent='root' bounds='0 0 200 100'\n", 220, 120,
                     options);
    auto* lonely = bare.controlAs<HB_View_TagFilter>("Filter");
    ASSERT_NE(lonely, nullptr);
    lonely->receiveMessage(nullptr, HB_View_TagFilter::kMsgViewInitialized, 0, nullptr);
    bare.tick();
    EXPECT_EQ(lonely->getContent(), nullptr);
    lonely->setSelection({10001}, {});
    // The selection is kept even with no content and no catalogue to look the tag up in.
    EXPECT_EQ(lonely->getSelectedTags(), std::vector<int64_t>{10001});
    HB_View_Property::Descriptor descriptors[32];
    EXPECT_EQ(lonely->getPropertyDescriptors(descriptors), 18);
    EXPECT_STREQ(descriptors[5].name, "tag font size");
    // The descriptor's value points at the live setting, so this reads the current size and not
    // the declared default checked below.
    EXPECT_EQ(*static_cast<float*>(descriptors[5].value), 9.f) << "starts at 9, declares 2";
    EXPECT_EQ(descriptors[5].defaultValue, 2.f);
}

TEST_F(TagFilterView, PictureOfAnOpenGroupWithSelectedTags)
{
    // Some slots, such as Frame and Header Frame, are left without a colour here, and no property
    // is written for those. The top left corner is moved to 10, 10, so the picture also covers a
    // view that does not start at the origin.
    open(kFilterTags, "10 10 210 250",
         "COLOUR name='Background' rgba='1c2024ff'\n"
         "COLOUR name='Header Background' rgba='2c3238ff'\n"
         "COLOUR name='Header Text' rgba='c8ccd0ff'\n"
         "COLOUR name='Header Line' rgba='50585fff'\n"
         "COLOUR name='Tag Separator Line' rgba='40484fff'\n"
         "COLOUR name='Tag Background Off' rgba='303840ff'\n"
         "COLOUR name='Tag Frame Off' rgba='4a525aff'\n"
         "COLOUR name='Tag Text Off' rgba='a8b0b8ff'\n"
         "COLOUR name='Tag Background On' rgba='3060a0ff'\n"
         "COLOUR name='Tag Frame On' rgba='5080c0ff'\n"
         "COLOUR name='Tag Text On' rgba='ffffffff'\n"
         "COLOUR name='Tag Background Delete' rgba='803030ff'\n"
         "COLOUR name='Tag Text Delete' rgba='ffffffff'\n"
         "COLOUR name='Tag Background Off alt' rgba='383030ff'\n"
         "COLOUR name='Category Background Off VS' rgba='284868ff'\n"
         "COLOUR name='Category Frame VS' rgba='80b0e0ff'\n"
         "COLOUR name='Scrollbar Background' rgba='202428ff'\n"
         "COLOUR name='Scrollbar Handle' rgba='606870ff'\n");
    press("Pad", HB_View_TagFilter::kCategoryGroup);
    press("Warm", HB_View_TagFilter::kSubCategoryTag);
    press("Dark", HB_View_TagFilter::kFlatTag);
    press("Chord", HB_View_TagFilter::kFlatTag);
    rig->paintAll();
    // Checked before the picture, so a wrong selection is reported as such and not only as
    // differing pixels.
    EXPECT_EQ(stateOf("Pad", HB_View_TagFilter::kCategoryGroup), 4);
    rig->expectImage("tests/data/HB_View/TagFilter/open-group.png");
}

TEST_F(TagFilterView, TheBrowserHearsTheFilterAndPushesItsSearchesBack)
{
    write("User/Alpha.vqp");
    editor.withEngineFolders();
    list = makePatchList(openDatabase(kFilterTags));
    bridge.list = list.get();
    ViewTestRig::Options options;
    options.bridge = &bridge;
    // open() is not used because the filter has to be a child of the browser, and its delegate
    // must be set by the browser and not by the test.
    rig = std::make_unique<ViewTestRig>(
        "CONTROL type='PresetBrowser' name='Browser' parent='root' bounds='0 0 240 400'\n"
        "CONTROL type='TagFilter' name='_TagFilterView 1' parent='Browser' bounds='0 0 220 400'\n",
        240, 420, options);
    auto* browser = rig->controlAs<HB_View_PresetBrowser>("Browser");
    filter = rig->controlAs<HB_View_TagFilter>("_TagFilterView 1");
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(filter, nullptr);
    browser->setEditMode(false);
    // Sent down from the root so that the browser gets it as well as the filter; the two are
    // connected by the time the tick is done.
    rig->root()->broadcastMessage(0, HB_View_TagFilter::kMsgViewInitialized, 0, nullptr);
    rig->tick();
    EXPECT_EQ(filter->delegate, browser) << "found by the start of its name";

    // a click starts the browser's search with the tag
    press("Arp", HB_View_TagFilter::kFlatTag);
    ASSERT_NE(browser->getCurrentSearch(), nullptr);
    EXPECT_EQ(browser->getCurrentSearch()->tagsIncluded, std::vector<int64_t>{tagID("Arp")});
    press("Bass", HB_View_TagFilter::kCategoryGroup);
    // Tags and whole groups end up in separate fields of the search, just as the filter hands them
    // over in separate lists.
    EXPECT_EQ(browser->getCurrentSearch()->allInGroup, std::vector<int64_t>{groupID("Bass")});

    // the search's end clears the filter without it calling back
    browser->endSearch();
    rig->tick();
    EXPECT_TRUE(filter->getSelectedTags().empty());
    // Both halves of the selection must go, since Arp was held as a tag and Bass as a group.
    EXPECT_TRUE(filter->getSelectedGroups().empty());
    EXPECT_EQ(stateOf("Arp", HB_View_TagFilter::kFlatTag), 0);
    EXPECT_EQ(browser->getCurrentSearch(), nullptr);
}

TEST_F(TagFilterView, TheShowcaseTagShowsOnlyWhileTheListIgnoresIt)
{
    open("Favourites:\n3\nCategoriesHidden:\n'Bass:Sub, Pad:Warm, Pad:Showcase'\n");
    EXPECT_EQ(textsIn(filter->getFlatCategoryFlow()), (std::vector<std::string>{"Sub", "Warm"}));
    list->setShowcaseHidden(true);
    // The init message is sent again so that the sections are built from the list's changed
    // setting. The new button goes to its place in the catalogue, after Warm.
    filter->receiveMessage(nullptr, HB_View_TagFilter::kMsgViewInitialized, 0, nullptr);
    rig->tick();
    EXPECT_EQ(textsIn(filter->getFlatCategoryFlow()), (std::vector<std::string>{"Sub", "Warm", "Showcase"}));
}

TEST_F(TagFilterView, WithoutADrawingContextTheSectionsWaitForTheNextLayoutPass)
{
    open();
    // The name marks this content object. A content that is built afresh will not carry it, so the
    // name tells whether a rebuild took place.
    filter->getContent()->setName("before");
    HB_Context* context = rig->viewMan().getContext();
    rig->viewMan().setContext(nullptr);
    filter->receiveMessage(nullptr, HB_View_TagFilter::kMsgViewInitialized, 0, nullptr);
    // Called directly, so the layout pass runs while the context is missing.
    filter->layoutBeforeRepaint();
    EXPECT_STREQ(filter->getContent()->getName(), "before") << "nothing built without a context";
    rig->viewMan().setContext(context);
    // No second message is sent: the request made without a context must still be pending and be
    // carried out now.
    rig->tick();
    EXPECT_STRNE(filter->getContent()->getName(), "before");
    EXPECT_EQ(textsIn(filter->getCategoryGroupFlow()), (std::vector<std::string>{"Bass", "Pad", "Lead"}));
}
