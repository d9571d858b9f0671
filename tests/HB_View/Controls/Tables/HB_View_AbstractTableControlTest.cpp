/*
 * Drives the table control through a scripted view: skin text builds one or more TestTables over a
 * row store they share, then the tests paint, click, drag, scroll and page, and compare rows,
 * selection, log text, pixels and reference images. TableRig wipes and sizes that store before it
 * builds the view, so a test fills in its values after the rig exists, and a second rig in the
 * same test replaces the data under the first. Tables can be chained, F showing the rows that
 * follow T's window. A line counts from the top of a window, an absolute row from the start of the
 * data.
 */
#include "Controls/Tables/HB_View_AbstractTableControl.h"

#include "Support/ViewTestRig.h"
#include "TableTestControls.h"

#include <gtest/gtest.h>

#include <cstdio>

using tabletest::sharedRows;
using tabletest::TestTable;

namespace
{

// The lines from tableLines refer to these colours by name, so this text stands before them in the
// script. The meter's ff8000 is also the exact colour the bipolar slider test counts pixel by
// pixel, so the two have to change together.
const std::string kTableLook = "COLOUR name='cellBG' rgba='303840ff'\n"
                               "COLOUR name='cellFrame' rgba='8090a0ff'\n"
                               "COLOUR name='handle' rgba='f0f0f0ff'\n"
                               "COLOUR name='meter' rgba='ff8000ff'\n";

// A table at x with the test look: row numbers left of the cells, a header band above them.
std::string tableLines(const std::string& name, const std::string& x)
{
    std::string lines =
        "CONTROL type='TestTable' name='" + name + "' parent='root' bounds='" + x + " 5 200 200'\n";
    const char* properties[][2] = {
        {"gapYRow", "2"},           {"offsetXRowIndex", "40"},     {"headerOffsetY", "16"},
        {"rowHeightFactor", "1.6"}, {"valueBarHeightShrink", "1"}, {"widthValue", "80"},
        {"widthStep", "60"}};
    for (const auto& p : properties)
        lines += "PROPERTY control='" + name + "' name='" + p[0] + "' id='0' value='" + p[1] + "'\n";
    // Pairs of colour slot and colour name. The slot is written as the property's id, so the order
    // of the pairs is free, but renumbering the table's slots would send these colours to other
    // parts of the picture.
    const char* colours[][2] = {
        {"0", "cellBG"}, {"1", "cellFrame"}, {"14", "handle"}, {"13", "cellFrame"}, {"15", "meter"}};
    for (const auto& c : colours)
        lines += "PROPERTY control='" + name + "' name='colours' id='" + c[0] + "' value='" + c[1] + "'\n";
    return lines;
}

// A table "T" over `rows` rows with the extra skin lines; small lines so a picture stays small.
struct TableRig
{
    explicit TableRig(size_t rows, const std::string& lines = "", int width = 460, int height = 260)
    {
        // The row store outlives a rig, so it is replaced first; otherwise values or a minValue
        // set by an earlier test would leak into this one. The extra lines follow T's own, so they
        // can name T as a master.
        sharedRows() = tabletest::Rows{};
        sharedRows().resize(rows);
        ViewTestRig::Options options;
        options.controlTypes.push_back(tabletest::testTableType());
        rig =
            std::make_unique<ViewTestRig>(kTableLook + tableLines("T", "5") + lines, width, height, options);
        table = rig->controlAs<TestTable>("T");
    }
    // The middle of a cell of table t (column index, shown line).
    static vecT<float> cell(HB_View_AbstractTableControl* t, int column, int line)
    {
        const AbstractTableColumn* c = t->getColumns()[size_t(column)];
        return {t->getBounds().x + c->getX() + c->getWidth() / 2.f, t->getBounds().y + t->getHeaderOffsetY() +
                                                                        float(line) * t->getRowPitch() +
                                                                        t->getRowHeight() / 2.f};
    }
    // The table pointer leads to a control made by this rig, so it is of no use once the rig is
    // gone.
    std::unique_ptr<ViewTestRig> rig;
    TestTable* table = nullptr;
};

std::string tableScriptOf(HB_ViewControl* control)
{
    // open_memstream allocates the buffer and brings text and size up to date only on a flush or
    // close. The string is therefore built after fclose, and the buffer, which closing does not
    // release, is freed by hand.
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    control->outputProperties(file);
    std::fclose(file);
    std::string result(text, size);
    std::free(text);
    return result;
}

// T and F show ten lines each. Over 35 rows a page moves the chain on by ten rows, not twenty: T
// starts at 0, 10 and 20 while F starts at 10, 20 and 30. The masterTable line comes last because
// it needs both tables to exist.
const std::string kChainLines = "PROPERTY control='T' name='maxDisplayedRows' id='0' value='10'\n" +
                                tableLines("F", "230") +
                                "PROPERTY control='F' name='maxDisplayedRows' id='0' value='10'\n"
                                "PROPERTY control='F' name='masterTable' id='1' value='T'\n";

// Looks the action up by its name among those the table offers. A name that matches nothing runs
// nothing and reports nothing, so a misspelt name only shows up in the expectations that follow
// the call.
void runAction(HB_View_AbstractTableControl* table, const std::string& name)
{
    std::vector<View_ButtonAction*> actions;
    table->getButtonActions(actions);
    for (View_ButtonAction* action : actions)
        if (action->getName() == name) action->executeAction(nullptr);
}

} // namespace

TEST(HB_View_AbstractTableControl, EmptyTableDrawsHeaderAndAFullLengthHandle)
{
    TableRig t(0, "PROPERTY control='T' name='maxDisplayedRows' id='0' value='4'\n");
    // With no rows there is no row 3 to scroll to, so the first row has to fall back to 0.
    t.table->setFirstRow(3);
    t.rig->paintAll();
    EXPECT_EQ(t.table->getFirstRow(), 0);
    EXPECT_TRUE(t.table->drawn.empty());
    // the handle fills the track inside its inset: rowsHeight - 2.4 W - 2 - 0.3 W
    const float w = 10.f;
    // With W = 10 this is the rows' height less 24, 2 and 3, so 29 less than the rows' height.
    EXPECT_FLOAT_EQ(t.table->getHandleLength(), t.table->getRowsHeight() - 2.4f * w - 2.f - 0.3f * w);
    t.rig->expectImage("tests/data/HB_View/Tables/empty.png");
}

TEST(HB_View_AbstractTableControl, RowNumbersCountFromOneAndTheAddRowLineFollowsTheData)
{
    TableRig t(3, "PROPERTY control='T' name='maxDisplayedRows' id='0' value='5'\n");
    sharedRows().values = {0.25f, 0.5f, 1.f};
    sharedRows().steps = {1, 2, 3};
    t.table->setShowAddRow(true);
    t.table->setSelectedRow(1, true, true);
    // Drops whatever was recorded before this point, so that the list compared below comes from
    // this one paint.
    t.table->drawn.clear();
    t.rig->paintAll();
    // The second number is the state a row was drawn in: 0 plain, 1 selected, 2 the add-row line.
    // That line takes index 3, one past the last of the three rows, and the fifth line of the
    // window is not drawn as a row.
    const std::vector<TestTable::DrawnRow> expected{{0, 0}, {1, 1}, {2, 0}, {3, 2}};
    EXPECT_EQ(t.table->drawn, expected);
    t.rig->expectImage("tests/data/HB_View/Tables/rows-and-add-line.png");
}

TEST(HB_View_AbstractTableControl, ChainPagesAsOneWithTheRootsRowCount)
{
    TableRig t(35, kChainLines);
    auto* follower = t.rig->controlAs<TestTable>("F");
    ASSERT_EQ(follower->getMasterTable(), t.table);
    ASSERT_EQ(t.table->getFollowerTable(), follower);
    // Page 2 is the last because T then shows rows 20 to 29 and F the remaining 30 to 34. On page
    // 1 the chain ends at row 29, so five rows would still be out of reach.
    EXPECT_EQ(t.table->getLastPage(), 2);
    struct Case
    {
        const char* action;
        int page;
        int rootFirst, rootShown, followerFirst, followerShown;
    };
    // The cases run in order on one chain, each starting from the page the one before it left, so
    // they can't be reordered or dropped singly. The repeated steps at both ends check that paging
    // stops there instead of wrapping round.
    const Case cases[] = {
        {"previous Page", 0, 0, 10, 10, 10}, // nothing before page 0
        {"next Page", 1, 10, 10, 20, 10},     {"next Page", 2, 20, 10, 30, 5},
        {"next Page", 2, 20, 10, 30, 5}, // nothing after the last page
        {"previous Page", 1, 10, 10, 20, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.action) + " to page " + std::to_string(c.page));
        runAction(t.table, c.action);
        EXPECT_EQ(t.table->getPage(), c.page);
        EXPECT_EQ(follower->getPage(), c.page);
        EXPECT_EQ(t.table->toAbsoluteRow(0), c.rootFirst);
        EXPECT_EQ(t.table->getNumShownRows(), c.rootShown);
        EXPECT_EQ(follower->toAbsoluteRow(0), c.followerFirst);
        EXPECT_EQ(follower->getNumShownRows(), c.followerShown);
    }
    // the follower's page actions page the chain too
    runAction(follower, "next Page");
    EXPECT_EQ(t.table->getPage(), 2);
}

TEST(HB_View_AbstractTableControl, SelectionIsUniqueAlongTheChainAndFollowsTheRowAcrossPages)
{
    TableRig t(35, kChainLines);
    auto* follower = t.rig->controlAs<TestTable>("F");
    t.rig->clickAt(TableRig::cell(t.table, 1, 2));
    EXPECT_EQ(t.table->getSelectedAbsoluteRow(), 2);
    t.rig->clickAt(TableRig::cell(follower, 1, 4));
    EXPECT_EQ(t.table->getSelectedRow(), -1);
    EXPECT_EQ(follower->getSelectedAbsoluteRow(), 14);
    t.rig->clickAt(TableRig::cell(t.table, 1, 3));
    EXPECT_EQ(follower->getSelectedRow(), -1);
    // row 14 selected in the follower: on the next page the root shows it on the same line
    t.rig->clickAt(TableRig::cell(follower, 1, 4));
    t.table->setPage(1);
    EXPECT_EQ(follower->getSelectedRow(), -1);
    EXPECT_EQ(t.table->getSelectedRow(), 4);
    EXPECT_EQ(t.table->getSelectedAbsoluteRow(), 14);
    t.table->setPage(0);
    EXPECT_EQ(follower->getSelectedAbsoluteRow(), 14);
}

TEST(HB_View_AbstractTableControl, ShowingTheAddRowLineJumpsToTheEnd)
{
    TableRig t(35, kChainLines);
    auto* follower = t.rig->controlAs<TestTable>("F");
    // The add-row line sits at index 35, just after the data. On page 2 F's window starts at 30
    // and holds that index, so F takes the flag although the call was made on T.
    t.table->setShowAddRow(true); // handed on to the table whose window holds the end of the data
    EXPECT_TRUE(follower->getShowAddRow());
    EXPECT_FALSE(t.table->getShowAddRow());
    EXPECT_EQ(t.table->getPage(), 2);

    // This rig resizes the shared rows to 20, so the 35-row chain above must not be checked after
    // this line. Twenty rows and the add-row line make 21 lines; with 15 shown, the first is 21 -
    // 15 = 6.
    TableRig alone(20, "PROPERTY control='T' name='maxDisplayedRows' id='0' value='15'\n");
    alone.table->setShowAddRow(true);
    EXPECT_EQ(alone.table->getFirstRow(), 6);
}

TEST(HB_View_AbstractTableControl, WheelScrollsOneRowPerEventUpToTheLastWindow)
{
    struct Case
    {
        bool addRow;
        int lastFirstRow;
    };
    for (const Case c : {Case{false, 5}, Case{true, 6}})
    {
        SCOPED_TRACE(c.addRow ? "with the add-row line" : "without the add-row line");
        TableRig t(20);
        if (c.addRow) t.table->setShowAddRow(true);
        // Turning on the add-row line has already scrolled to the end, so both cases are put back
        // to the top before the wheel is tried.
        t.table->setFirstRow(0);
        t.rig->paintAll();
        t.table->mouseWheel(0, -1, 0, nullptr, 0);
        EXPECT_EQ(t.table->getFirstRow(), 0) << "a delta of 1 is ignored";
        // Ten events are more than either case needs to reach its end, 5 or 6 rows down, so the
        // surplus ones check that scrolling stops at the last full window. Negative deltas scroll
        // down, and a delta of 2 or 3 moves a single row.
        for (int i = 0; i < 10; ++i)
        {
            t.table->mouseWheel(0, -2, 0, nullptr, 0);
            t.rig->paintAll();
        }
        EXPECT_EQ(t.table->getFirstRow(), c.lastFirstRow);
        t.table->mouseWheel(0, 3, 0, nullptr, 0);
        EXPECT_EQ(t.table->getFirstRow(), c.lastFirstRow - 1);
    }
}

TEST(HB_View_AbstractTableControl, DraggingACellEditsItsRowAndTheWheelIgnoresChains)
{
    TableRig t(4, "PROPERTY control='T' name='maxDisplayedRows' id='0' value='4'\n");
    // Twenty pixels upward at one percent each add 0.2 to a range of 1. The row above is checked
    // as well, since the pointer moves towards it during the drag and must not start editing it.
    t.rig->dragFromTo(TableRig::cell(t.table, 0, 2),
                      {TableRig::cell(t.table, 0, 2).x, TableRig::cell(t.table, 0, 2).y - 20.f});
    EXPECT_NEAR(sharedRows().values[2], 0.2f, 1e-5f); // one percent of the range per pixel, upwards
    EXPECT_EQ(sharedRows().values[1], 0.f);
    t.rig->dragFromTo(TableRig::cell(t.table, 1, 3),
                      {TableRig::cell(t.table, 1, 3).x, TableRig::cell(t.table, 1, 3).y - 3.f});
    EXPECT_EQ(sharedRows().steps[3], 3);
    t.rig->doubleClickAt(TableRig::cell(t.table, 0, 2));
    EXPECT_EQ(sharedRows().values[2], 0.f) << "a double click restores the default";

    // The new rig replaces the shared rows, so it is built only after the edits above have been
    // checked. In a chain the page decides the window, and a wheel event must leave the first row
    // alone.
    TableRig chained(35, kChainLines);
    chained.table->mouseWheel(0, -2, 0, nullptr, 0);
    EXPECT_EQ(chained.table->getFirstRow(), 0);
}

TEST(HB_View_AbstractTableControl, PressesOutsideTheRowsDoNothing)
{
    TableRig t(2, "PROPERTY control='T' name='maxDisplayedRows' id='0' value='4'\n");
    const vecT<float> header{TableRig::cell(t.table, 1, 0).x, t.table->getBounds().y + 3.f};
    const vecT<float> pastData = TableRig::cell(t.table, 1, 3);
    for (vecT<float> p : {header, pastData})
    {
        t.rig->clickAt(p);
        EXPECT_EQ(t.table->getSelectedRow(), -1);
    }
    t.table->setShowAddRow(true);
    t.rig->clickAt(TableRig::cell(t.table, 1, 2));
    EXPECT_EQ(t.table->getSelectedAbsoluteRow(), 2) << "the add-row line takes presses";
}

TEST(HB_View_AbstractTableControlColumns, IntegerDragStepsBySensitivity)
{
    TableRig t(1);
    tabletest::StepDrag* drag = t.table->stepDrag();
    drag->setSensitivity(0.5f);
    const vecT<float> p{};
    drag->mouseDown(&p, 0, 0);
    struct Case
    {
        float dy;
        bool handled;
        int value;
    };
    // The cases build on one another: each delta is applied to the value the last one left. A
    // delta is halved and cut to whole steps, so -7.8 gives 3.9, cut to 3, and 1 + 3 = 4. Dragging
    // down by 100 stops at 0, and a further 4 down changes nothing, so it is reported as not
    // handled.
    const Case cases[] = {
        {-1.f, false, 0}, {-2.f, true, 1}, {-7.8f, true, 4}, {100.f, true, 0}, {4.f, false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dy);
        EXPECT_EQ(drag->onMouseDrag(&p, {0.f, c.dy}), c.handled);
        EXPECT_EQ(sharedRows().steps[0], c.value);
    }
}

TEST(HB_View_AbstractTableControlColumns, FloatDragMovesAPercentOfTheRangePerPixel)
{
    struct Case
    {
        const char* name;
        bool fine;
        int orientation;
        vecT<float> delta;
        float expected;
    };
    const Case cases[] = {
        {"up", false, 0, {0.f, -10.f}, 0.2f}, // range 2: 0.02 per pixel
        {"fine", true, 0, {0.f, -10.f}, 0.002f},
        {"right", false, 1, {10.f, 0.f}, 0.2f},
        {"below a fifth of a pixel", false, 0, {0.f, -0.1f}, 0.f},
        {"clamped", false, 0, {0.f, -1000.f}, 1.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TableRig t(1);
        // Set after the rig is built because its constructor resets the rows. With the lower end
        // at -1 the range is 2, so 10 pixels give 0.2, or a hundredth of that in fine mode; 1000
        // pixels would give 20 and stop at 1.
        sharedRows().minValue = -1.f;
        tabletest::ValueDrag* drag = t.table->valueDrag();
        drag->setOrientation(c.orientation);
        drag->prepare(0, c.fine);
        const vecT<float> p{};
        drag->onMouseDrag(&p, c.delta);
        EXPECT_NEAR(sharedRows().values[0], c.expected, 1e-6f);
    }
}

TEST(HB_View_AbstractTableControlColumns, BipolarSliderAtZeroDrawsNoBar)
{
    TableRig t(3, "PROPERTY control='T' name='maxDisplayedRows' id='0' value='3'\n");
    sharedRows().minValue = -1.f;
    // In a range from -1 to 1 the bar grows from the middle: 0 gives no bar, -1 one that reaches
    // the left end, and 0.5 one that covers half of the right side.
    sharedRows().values = {0.f, -1.f, 0.5f};
    const int meterSlot = HB_View_AbstractTableControl::kNumOwnColourSlots + 2; // the slider's "ValueMeter"
    ASSERT_STREQ(t.table->getColourSlotName(meterSlot), "ValueMeter");
    t.rig->paintAll();
    const AbstractTableColumn* slider = t.table->getColumns()[0];
    const auto meterPixelsOnLine = [&](int line)
    {
        int count = 0;
        // Reads a single row of pixels through the middle of the cell. Only exact matches of the
        // meter colour count, so a blended edge pixel is missed, which is why the comparisons
        // allow a difference of one.
        const int y = int(TableRig::cell(t.table, 0, line).y);
        for (int x = int(t.table->getBounds().x + slider->getX());
             x < int(t.table->getBounds().x + slider->getX() + slider->getWidth()); ++x)
        {
            const auto p = t.rig->context().pixel(x, y);
            count += p[0] == 0xff && p[1] == 0x80 && p[2] == 0x00;
        }
        return count;
    };
    EXPECT_EQ(meterPixelsOnLine(0), 0);
    // inside the frame, less the handle's 3.5 on each side
    const float inner = slider->getWidth() - 1.f - 7.f;
    EXPECT_NEAR(meterPixelsOnLine(1), int(inner / 2.f), 1) << "-1 fills the left half";
    EXPECT_NEAR(meterPixelsOnLine(2), int(inner / 4.f), 1);
    t.rig->expectImage("tests/data/HB_View/Tables/bipolar-slider.png");
}

TEST(HB_View_AbstractTableControlColumns, LongColumnNamesAreCutToThirtyCharacters)
{
    // This test builds its view without TableRig, so it has to reset the shared rows itself.
    sharedRows() = tabletest::Rows{};
    ViewTestRig::Options options;
    options.controlTypes.push_back(HB_ControlTypeInfo{
        "TestTable", 300, 100, 0,
        [](HB_ViewMan* viewMan, const HB_Rect* bounds) -> HB_ViewControl*
        {
            return new TestTable(viewMan, bounds,
                                 {new GenericTableColumn_FloatValueDisplay(
                                     "AVeryLongColumnNameThatGoesOnAndOn", 0, 3, new tabletest::ValueDrag)});
        }});
    ViewTestRig rig("CONTROL type='TestTable' name='T' parent='root'\n", 100, 100, options);
    HB_View_Property::Descriptor descriptors[HB_View_Property::kMaxDescriptors];
    const int n = rig.control("T")->getProperties(descriptors);
    bool found = false;
    for (int i = 0; i < n; ++i)
        if (std::string(descriptors[i].name).rfind("widthAVery", 0) == 0)
        {
            found = true;
            // The limit covers the whole property name with its 'width' prefix, not the column
            // name alone, which leaves 'widthAVeryLongColumnNameThatGo'.
            EXPECT_EQ(std::string(descriptors[i].name),
                      std::string("widthAVeryLongColumnNameThatGoesOnAndOn").substr(0, 30));
        }
    // Without this the test would also pass if no descriptor matched and the comparison in the
    // loop never ran.
    EXPECT_TRUE(found);
}

TEST(HB_View_AbstractTableControlColumns, ManyDescriptorsStopAtTheLimit)
{
    sharedRows() = tabletest::Rows{};
    ViewTestRig::Options options;
    options.controlTypes.push_back(HB_ControlTypeInfo{
        "TestTable", 300, 100, 0,
        [](HB_ViewMan* viewMan, const HB_Rect* bounds) -> HB_ViewControl*
        {
            std::vector<AbstractTableColumn*> many;
            for (int i = 0; i < 40; ++i)
                many.push_back(new GenericTableColumn_FloatValueSlider(("S" + std::to_string(i)).c_str(), 1,
                                                                       10 + i, new tabletest::ValueDrag));
            return new TestTable(viewMan, bounds, many);
        }});
    LogCapture log;
    ViewTestRig rig("CONTROL type='TestTable' name='T' parent='root'\n"
                    "PROPERTY control='T' name='maxDisplayedRows' id='0' value='4'\n",
                    100, 100, options);
    // One descriptor more than the limit, with its name filled with x as a marker. If the table
    // wrote past kMaxDescriptors, the marker would change instead of memory beyond the array.
    HB_View_Property::Descriptor descriptors[HB_View_Property::kMaxDescriptors + 1];
    std::memset(descriptors[HB_View_Property::kMaxDescriptors].name, 'x', 31);
    descriptors[HB_View_Property::kMaxDescriptors].name[31] = 0;
    EXPECT_EQ(rig.control("T")->getProperties(descriptors), HB_View_Property::kMaxDescriptors);
    EXPECT_EQ(std::string(descriptors[HB_View_Property::kMaxDescriptors].name), std::string(31, 'x'));
    EXPECT_TRUE(log.contains("ERROR: wow?! many properties?"));
    // writing the script still works on the first hundred
    EXPECT_NE(tableScriptOf(rig.control("T")).find("name='maxDisplayedRows'"), std::string::npos);
}

TEST(HB_View_AbstractTableControlChain, MasterLinksThatCloseALoopAreRefused)
{
    struct Case
    {
        const char* name;
        const char* lines;
        const char* logged;
    };
    // In the cycle case F's link to T is accepted and T's link back to F is the one refused, so T
    // must end without a master in all three cases.
    const Case cases[] = {
        {"itself", "PROPERTY control='T' name='masterTable' id='1' value='T'\n",
         "the chain would close a loop"},
        {"a cycle",
         "CONTROL type='TestTable' name='F' parent='root' bounds='230 5 140 200'\n"
         "PROPERTY control='F' name='masterTable' id='1' value='T'\n"
         "PROPERTY control='T' name='masterTable' id='1' value='F'\n",
         "the chain would close a loop"},
        {"a missing control", "PROPERTY control='T' name='masterTable' id='1' value='Nowhere'\n",
         "WOOOPS... T wants masterTable Nowhere, but it doesn't exist..."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The capture has to start before the rig, because the refusals are logged while its
        // constructor reads the script.
        LogCapture log;
        TableRig t(35, c.lines);
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(t.table->getMasterTable(), nullptr);
        t.rig->paintAll(); // the chain arithmetic ends
        t.table->setPage(1);
        EXPECT_LE(t.table->getChainOffset(), 35);
    }
}

TEST(HB_View_AbstractTableControlChain, ANewMasterUnlinksThePreviousPartners)
{
    TableRig t(35,
               kChainLines +
                   std::string("CONTROL type='TestTable' name='G' parent='root' bounds='230 5 140 200'\n"));
    auto* f = t.rig->controlAs<TestTable>("F");
    auto* g = t.rig->controlAs<TestTable>("G");
    // A table has at most one follower, so linking G to T also has to clear F's side of the old
    // link. A master pointer left in F would have it still count its rows from T.
    g->setProperty("masterTable", 1, "T"); // T continues in G now: F stands alone again
    EXPECT_EQ(t.table->getFollowerTable(), g);
    EXPECT_EQ(f->getMasterTable(), nullptr);
    g->setProperty("masterTable", 1, "F"); // G leaves T for F
    EXPECT_EQ(t.table->getFollowerTable(), nullptr);
    EXPECT_EQ(f->getFollowerTable(), g);
    // G now comes after F alone, so its offset is F's ten lines; T no longer counts.
    EXPECT_EQ(g->getChainOffset(), 10);
}

TEST(HB_View_AbstractTableControlChain, ScriptLinesRoundTrip)
{
    // The pane is declared before the property that names it. Both references are expected back by
    // name with id 1, and the plain number with id 0.
    TableRig t(35,
               kChainLines + std::string("CONTROL type='Pane' name='Sure' parent='root' bounds='0 0 10 10'\n"
                                         "PROPERTY control='F' name='deleteAllPane' id='1' value='Sure'\n"));
    const std::string written = tableScriptOf(t.rig->control("F"));
    EXPECT_NE(written.find("PROPERTY control='F' name='masterTable' id='1' value='T'"), std::string::npos);
    EXPECT_NE(written.find("PROPERTY control='F' name='deleteAllPane' id='1' value='Sure'"),
              std::string::npos);
    EXPECT_NE(written.find("name='maxDisplayedRows' id='0' value='10'"), std::string::npos);
}
