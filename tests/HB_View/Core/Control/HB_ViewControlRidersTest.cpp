/*
 * Drives the inspector rows, called riders, that show a control's colours, name and properties.
 * updatePropertyRiders() looks rows up by name in the rig's tree, fills in caption and text,
 * clones missing rows from an earlier one and hides rows the control has no use for. The last test
 * goes the other way: choices from the edit menu change the control, and the rows follow. There
 * the menu is opened, an entry is chosen and the menu is released before the next one opens. The
 * small classes record messages or supply sizes and pages.
 */
#include "Core/Control/HB_ViewControl.h"

#include "Core/Objects/HB_UndoObject.h"
#include "Drawing/HB_Graphic.h"
#include "Scripts/HB_View_EditMenus.h"
#include "Scripts/InspectorTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditState.h"

#include <gtest/gtest.h>

#include <string>

using inspectortest::InspectorRig;

namespace
{

// Gives null both when no object has the name and when the object found is not an edit menu rider,
// so a null result covers either case.
HB_View_EditMenus* riderNamed(InspectorRig& rig, const char* name)
{
    return dynamic_cast<HB_View_EditMenus*>(HB_GuiObject::findByName(rig.root, name));
}

// Position and size are fixed apart from y, so a test can tell by y alone where a clone was
// placed.
HB_View_EditMenus* addRiderRow(InspectorRig& rig, const char* name, float y)
{
    const HB_Rect bounds{300.f, y, 64.f, 12.f};
    auto* rider = rig.add(new HB_View_EditMenus(rig.viewMan.get(), &bounds));
    rider->setName(name);
    return rider;
}

// Stands in for the colour swatches beside the colour rows.
class RidersSwatch : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    // Message 108 is recorded as its value and data pointer before the base class handles it.
    // Other messages go to the base class unrecorded.
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == 108) shown.emplace_back(value, data);
        TestControl::receiveMessage(sender, message, value, data);
    }
    std::vector<std::pair<int32_t, void*>> shown;
};

// Has a size but draws nothing; the menu test needs only its width and height, to fit a control to
// them.
class RidersGraphic : public HB_Graphic
{
  public:
    RidersGraphic(const char* name, float w, float h) : HB_Graphic(nullptr, 0)
    {
        setName(name);
        setWidth(w);
        setHeight(h);
    }
    void draw(HB_Context*, const HB_Rect&, HB_Colour*, HB_Colour*, float, float, float) override {}
};

// Starts with two pages, and addPage() merely counts up. Page 0 is "front" and any other page is
// "back", so the name "back" is unique only while there are two pages.
class RidersPagedControl : public inspectortest::InspectedControl
{
  public:
    explicit RidersPagedControl(HB_ViewMan* viewMan) : InspectedControl(viewMan)
    {
        mIsPageContainer = true;
        mNumPages = 2;
    }
    const char* getPageName(int page) override { return page == 0 ? "front" : "back"; }
    void selectPage(int page) override { mCurrentPage = page; }
    void addPage() override { ++mNumPages; }
};

} // namespace

TEST(HB_ViewControlRiders, MissingRowsAreClonedFromTheRowBefore)
{
    InspectorRig rig;
    HB_Colour* red = rig.colour("Knob Red", 0xFF0000FF);
    rig.inspected->setColour(red, 1);
    HB_View_EditMenus* colour0 = addRiderRow(rig, "*i*CtrlColour0", 100.f);
    // Rows 2 to 4 are missing between this one and the first two. Colour rows beyond the slots are
    // hidden even across such a gap, unlike the property rows in the next test.
    HB_View_EditMenus* stray = addRiderRow(rig, "*i*CtrlColour5", 300.f);
    auto* swatch = rig.add(new RidersSwatch(rig.viewMan.get(), {280.f, 100.f, 12.f, 12.f}));
    swatch->setName("*i*Ctrl_Co1");
    rig.inspected->updatePropertyRiders();

    HB_View_EditMenus* colour1 = riderNamed(rig, "*i*CtrlColour1");
    ASSERT_NE(colour1, nullptr);
    // The clone sits one row step below its model: 100 + 20 = 120.
    EXPECT_EQ(colour1->getBounds().y, colour0->getBounds().y + 20.f);
    EXPECT_STREQ(colour0->getCaption(), "Fill");
    EXPECT_STREQ(colour1->getCaption(), "Frame");
    EXPECT_STREQ(colour1->getText(), "Knob Red");
    EXPECT_EQ(riderNamed(rig, "*i*CtrlColour2"), nullptr); // the control has two slots
    EXPECT_FALSE(stray->isVisible());
    ASSERT_FALSE(swatch->shown.empty());
    // Only the latest message counts, since an update may send more than one.
    EXPECT_EQ(swatch->shown.back(), (std::pair<int32_t, void*>{0, nullptr}));
    auto* swatch2 = dynamic_cast<RidersSwatch*>(HB_GuiObject::findByName(rig.root, "*i*Ctrl_Co2"));
    EXPECT_EQ(swatch2, nullptr); // a swatch is cloned through the registry only for registered types

    // a control without colour slots: row 0 stays, pointed at nothing; the others hide
    auto* plain = rig.add(new viewcoretest::TestControl(rig.viewMan.get()));
    // The same rows now serve another control. The clone made earlier stays in the tree and is
    // only hidden, so colour1 is still valid below.
    plain->updatePropertyRiders();
    EXPECT_TRUE(colour0->isVisible());
    EXPECT_STREQ(colour0->getCaption(), "no colour object");
    EXPECT_STREQ(colour0->getText(), " . ");
    EXPECT_FALSE(colour1->isVisible());
}

TEST(HB_ViewControlRiders, NameAndPropertyRowsFollowTheControl)
{
    InspectorRig rig;
    HB_View_EditMenus* nameRow = addRiderRow(rig, "*i*CtrlName", 200.f);
    addRiderRow(rig, "*i*CtrlProperty0", 220.f);
    // Rows 4 and 5 do not exist, which leaves a gap between the last property and this row.
    HB_View_EditMenus* extra = addRiderRow(rig, "*i*CtrlProperty6", 400.f);
    rig.inspected->setName(std::string(40, 'x')); // longer than a name holds
    // The capture has to start before the update, because the message is printed while the missing
    // rows are being cloned.
    testing::internal::CaptureStdout();
    rig.inspected->updatePropertyRiders();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("creating clone for props!"), std::string::npos);

    // Of the 40 characters 31 are kept, and the row shows the shortened name.
    EXPECT_EQ(std::string(nameRow->getText()), std::string(31, 'x'));
    EXPECT_STREQ(nameRow->getCaption(), "Inspected");
    const struct
    {
        const char* row;
        const char* shows;
    } rows[] = {{"*i*CtrlProperty0", "1.00"},
                {"*i*CtrlProperty1", "NO"},
                {"*i*CtrlProperty2", "Soft"},
                {"*i*CtrlProperty3", "hello"}};
    for (const auto& r : rows)
    {
        HB_View_EditMenus* rider = riderNamed(rig, r.row);
        ASSERT_NE(rider, nullptr) << r.row;
        EXPECT_TRUE(rider->isVisible()) << r.row;
        EXPECT_EQ(rider->getDisplayText(), r.shows) << r.row;
    }
    // Each clone lies 20 below the row before it. Row 0 is at 220, so row 3 is at 220 + 3 * 20 =
    // 280, which is 80 below the name row at 200.
    EXPECT_EQ(riderNamed(rig, "*i*CtrlProperty3")->getBounds().y, nameRow->getBounds().y + 80.f);
    EXPECT_TRUE(extra->isVisible()); // rows are hidden only up to the first missing one
    EXPECT_EQ(riderNamed(rig, "*i*CtrlProperty4"), nullptr);
}

TEST(HB_ViewControlRiders, ASkinWithoutTemplateRidersShowsLess)
{
    InspectorRig rig;
    LogCapture log;
    rig.inspected->updatePropertyRiders(); // no riders at all
    EXPECT_EQ(riderNamed(rig, "*i*CtrlColour1"), nullptr);
    // The arguments are the tree to search, the name wanted, the name of the row to clone and the
    // distance in y. With neither row in the tree the result is null and the wanted name is
    // logged; a null model name also gives null.
    EXPECT_EQ(HB_View_EditMenus::findOrCloneRider(rig.root, "*i*ColSlider_1_1", "*i*ColSlider_0_1", 20.f),
              nullptr);
    EXPECT_TRUE(log.contains("*i*ColSlider_1_1"));
    EXPECT_EQ(HB_View_EditMenus::findOrCloneRider(rig.root, "*i*ColSlider_1_1", nullptr, 20.f), nullptr);

    HB_View_EditMenus* model = addRiderRow(rig, "*i*ColSlider_0_1", 100.f);
    // The model is at 100 and the distance is 60, so the clone lands at 160 and carries the wanted
    // name, not the model's.
    HB_View_EditMenus* made =
        HB_View_EditMenus::findOrCloneRider(rig.root, "*i*ColSlider_1_1", "*i*ColSlider_0_1", 60.f);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getName(), "*i*ColSlider_1_1");
    EXPECT_EQ(made->getBounds().y, model->getBounds().y + 60.f);
    // The second call finds the row by its name and returns it. Cloning again would leave two rows
    // with one name in the tree.
    EXPECT_EQ(HB_View_EditMenus::findOrCloneRider(rig.root, "*i*ColSlider_1_1", "*i*ColSlider_0_1", 60.f),
              made);
}

TEST(HB_ViewControlRiders, EditMenuItemsSetColoursSizesAndPages)
{
    InspectorRig rig;
    rig.viewMan->setEditMode(true);
    HB_Colour* red = rig.colour("Knob Red", 0xFF0000FF);
    rig.colour("defaultPanel", 0x202020FF);
    HB_View_EditMenus* colour0 = addRiderRow(rig, "*i*CtrlColour0", 100.f);
    rig.inspected->performEditMenu({5.f, 5.f}, true);
    // A path is the submenu's title and the entry's text joined by a slash. A colour whose name
    // starts with "default" is listed under "Default", while "Knob Red" is offered under the
    // caption of the slot it would fill.
    const auto paths = rig.viewMan->entryPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "Default/defaultPanel"), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "Fill/Knob Red"), paths.end());
    EXPECT_TRUE(rig.viewMan->choose("Knob Red"));
    rig.viewMan->releaseMenu();
    EXPECT_EQ(rig.inspected->getColour(0), red);
    EXPECT_EQ(rig.viewMan->getEditState().getRecentColour(), red);
    EXPECT_STREQ(colour0->getText(), "Knob Red"); // the riders follow

    auto* face = new RidersGraphic("face", 30.f, 50.f);
    rig.viewMan->addGraphic(face);
    rig.inspected->setGraphic(face, 0);
    // A copy, not a reference, so that it still holds the old width when undo() is checked.
    const HB_Rect before = rig.inspected->getBounds();
    rig.inspected->performEditMenu({5.f, 5.f}, true);
    int32_t n = 0;
    const HB_NativeMenuEntry* fit = nullptr;
    // Native menu entries are numbered from 1 up to and including the count. The entry is looked
    // up by its id here, not by its text.
    for (n = 1; n <= rig.viewMan->getNativeMenuCount(); ++n)
        if (rig.viewMan->getNativeMenuEntry(n)->id == 25) fit = rig.viewMan->getNativeMenuEntry(n);
    ASSERT_NE(fit, nullptr);
    // The entry is handed over before releaseMenu(), since fit points at an entry of the menu that
    // is open.
    EXPECT_TRUE(rig.viewMan->handleMenuResult(rig.inspected, {}, HB_ViewControl::kEditMenuSource, 1, fit));
    rig.viewMan->releaseMenu();
    EXPECT_EQ(rig.inspected->getBounds().w, 30.f);
    EXPECT_EQ(rig.inspected->getBounds().h, 50.f);
    rig.viewMan->undo();
    EXPECT_EQ(rig.inspected->getBounds().w, before.w);

    auto* model = rig.add(new viewcoretest::TestControl(rig.viewMan.get(), {0.f, 0.f, 70.f, 33.f}));
    model->setName("model");
    // The template control is set before the menu is opened, because the entry's text contains the
    // control's name.
    rig.viewMan->getEditState().setTemplateControl(model);
    rig.inspected->performEditMenu({5.f, 5.f}, true);
    EXPECT_TRUE(rig.viewMan->choose("size from model"));
    rig.viewMan->releaseMenu();
    EXPECT_EQ(rig.inspected->getBounds().w, 70.f);
    EXPECT_EQ(rig.inspected->getBounds().h, 33.f);

    auto* paged = rig.add(new RidersPagedControl(rig.viewMan.get()));
    paged->performEditMenu({5.f, 5.f}, true);
    EXPECT_TRUE(rig.viewMan->choose("back"));
    rig.viewMan->releaseMenu();
    // "back" is the name of page 1. Choosing "Create New" afterwards takes the count from 2 to 3.
    EXPECT_EQ(paged->getCurrentPage(), 1);
    paged->performEditMenu({5.f, 5.f}, true);
    EXPECT_TRUE(rig.viewMan->choose("Create New"));
    rig.viewMan->releaseMenu();
    EXPECT_EQ(paged->getNumPages(), 3);
}
