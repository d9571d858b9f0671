/*
 * Drives a modulation graph view through a test rig and checks the bundles it lays out, the record
 * it keeps and the pixels it draws. The usual path is chain(), which turns lists of positions into
 * a Record, then setRecord(), then layoutBundles() or a paint. Layout also depends on the hover
 * state, so the hover test moves the pointer before it asks for bundles. The remaining tests cover
 * records with bad counts or names, a parameter of the wrong type, clipping at the view's edges
 * and reference images.
 */
#include "Controls/Displays/HB_View_ModGraphView.h"

#include "Controls/Displays/DisplayTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace modgraphview_test
{

using Record = HB_View_ModGraphView::Record;

// Entries named "M0".. with node index = position; links[k] lists the positions k modulates.
Record chain(const std::vector<std::vector<int>>& links)
{
    Record r{};
    r.count = static_cast<int32_t>(links.size());
    for (size_t k = 0; k < links.size(); ++k)
    {
        // Node index equals position here, so a link to position t is found through bit t. The
        // caller keeps links within the size of the entries array, as nothing here checks it.
        HB_View_ModGraphView::Entry& e = r.entries[k];
        std::snprintf(e.name, sizeof e.name, "M%zu", k);
        e.nodeIndex = static_cast<int32_t>(k);
        // The mask has one bit per node modulo 32, so 1 and 33 both set bit 1. The one is 64 bits
        // wide so that a shift by 31 stays clear of the sign bit.
        for (const int t : links[k])
            e.linkMask |= int64_t{1} << (t % 32);
    }
    return r;
}

const char kSkin[] = "CONTROL type='ModGraphView' name='Graph' parent='root' bounds='0 0 240 200'\n";

// Looks the control up by the name given in kSkin, so every script passed to a rig here has to
// call its view "Graph".
HB_View_ModGraphView* graph(ViewTestRig& rig)
{
    return rig.controlAs<HB_View_ModGraphView>("Graph");
}

struct LaneCase
{
    const char* what;
    std::vector<std::vector<int>> links;
    std::vector<int> lanes; // of the bundles in drawing order
};

// Lanes are handed out in drawing order. Spans 0-2 and 1-3 share cells, so the second moves out to
// lane 1, while 0-1 and 2-3 share none and both fit on lane 0.
TEST(HB_View_ModGraphView, BundlesTakeTheFirstLaneTheirSpanLeavesFree)
{
    const LaneCase cases[] = {
        {"first modulates third: one bundle on lane 0", {{2}, {}, {}}, {0}},
        {"spans 0-2 and 1-3 overlap", {{2}, {3}, {}, {}}, {0, 1}},
        {"spans 0-1 and 2-3 do not", {{1}, {}, {3}, {}}, {0, 0}},
    };
    for (const LaneCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new rig for each case keeps the record of one case out of the next.
        ViewTestRig rig(kSkin, 240, 200);
        graph(rig)->setRecord(chain(c.links));
        std::vector<int> lanes;
        for (const auto& b : graph(rig)->layoutBundles())
        {
            EXPECT_TRUE(b.down);
            lanes.push_back(b.lane);
        }
        EXPECT_EQ(lanes, c.lanes);
    }
    ViewTestRig rig(kSkin, 240, 200);
    graph(rig)->setRecord(chain({{2}, {}, {}}));
    const auto bundles = graph(rig)->layoutBundles();
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(bundles[0].targets, std::vector<int>{2}) << "one head, at the third cell";
    // With a single target the extreme is that target's position, the far end of the span 0-2.
    EXPECT_EQ(bundles[0].extreme, 2);
}

TEST(HB_View_ModGraphView, AnUpwardLinkRunsOnTheRightAndNode33ReadsBit1)
{
    ViewTestRig rig(kSkin, 240, 200);
    // Entry 2 modulates entry 1 above it, so its bundle is not a downward one.
    Record r = chain({{}, {}, {1}});
    graph(rig)->setRecord(r);
    auto bundles = graph(rig)->layoutBundles();
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_FALSE(bundles[0].down);
    EXPECT_EQ(bundles[0].targets, std::vector<int>{1});

    r.entries[0].linkMask = int64_t{1} << 1; // bit 1 names node 1 and node 33 alike
    graph(rig)->setRecord(r);
    bundles = graph(rig)->layoutBundles();
    // Entry 2 still has its link, so entry 0 adds a second bundle and comes first. No entry has
    // node index 33, so the shared bit resolves to position 1 alone.
    ASSERT_EQ(bundles.size(), 2u);
    EXPECT_TRUE(bundles[0].down);
    EXPECT_EQ(bundles[0].targets, std::vector<int>{1});
}

TEST(HB_View_ModGraphView, OversizedCountsAndUnterminatedNamesAreCut)
{
    ViewTestRig rig(kSkin, 240, 200);
    Record r = chain({{}, {}});
    r.count = 1000;
    // Fills the whole field and leaves no terminator, so the view has to cut the name itself; 31
    // characters remain.
    std::memset(r.entries[0].name, 'x', sizeof r.entries[0].name);
    graph(rig)->setRecord(r);
    EXPECT_EQ(graph(rig)->getRecord().count, HB_View_ModGraphView::kMaxEntries);
    EXPECT_EQ(std::strlen(graph(rig)->getRecord().entries[0].name), 31u);
    // The result is dropped: the call only has to get through a record whose count was cut to
    // kMaxEntries.
    graph(rig)->layoutBundles();
    r.count = -5;
    graph(rig)->setRecord(r);
    EXPECT_EQ(graph(rig)->getRecord().count, 0);
}

TEST(HB_View_ModGraphView, HoverDrawsTheEntrysArrowsLast)
{
    ViewTestRig rig(kSkin, 240, 200);
    // Entry 0 spans 0-2 and entry 1 spans 1-3. Without hover they are drawn in that order on lanes
    // 0 and 1; hovering entry 0 changes the order but must leave the lanes alone.
    graph(rig)->setRecord(chain({{2}, {3}, {}, {}}));
    const float left = graph(rig)->cellLeft();
    rig.hover({left + 10.f, graph(rig)->cellTop(0) + 5.f});
    rig.hover({left + 10.f, graph(rig)->cellTop(0) + 6.f});
    EXPECT_EQ(graph(rig)->getHoveredEntry(), 0);
    const auto bundles = graph(rig)->layoutBundles();
    ASSERT_EQ(bundles.size(), 2u);
    EXPECT_EQ(bundles.back().from, 0) << "drawn last";
    EXPECT_EQ(bundles.back().lane, 0) << "its lane reserved in its own turn";
    // This point lies outside the cells, which clears the hovered entry to -1.
    rig.hover({2.f, 2.f});
    EXPECT_EQ(graph(rig)->getHoveredEntry(), -1);
}

TEST(HB_View_ModGraphView, ABlockOfAnotherSizeIsLoggedOncePerBinding)
{
    ViewTestRig::Options options;
    options.parameters = [](RigBridge& b)
    { b.add(HB_parameter("Graph", "Graph block", k_complex, kUnitGeneric, 0.f, 100.f, 1.f), 1, 0.f); };
    // Capturing starts before the rig exists, so lines logged while the script is being bound are
    // counted too.
    LogCapture log;
    ViewTestRig rig(std::string(kSkin) +
                        "PARAMETER control='Graph' port='ModGraph Record' module='Osc1' parameter='Graph'\n",
                    240, 200, options);
    rig.tick(3);
    // The ticks give the mismatch a chance to be reported again; exactly one line may appear, and
    // the refused block leaves the record empty.
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "wrong parameter type for ModGraphRecord? Graph block"),
              1);
    EXPECT_EQ(graph(rig)->getRecord().count, 0);
}

// The stack is centred on the view whatever its length, and the lanes reach out from the cells:
// a graph taller and wider than the view is cut at the view's edges, and nothing lands on the
// controls around it (their next repaint would leave the cells half covered).
TEST(HB_View_ModGraphView, AGraphLargerThanTheViewStaysInsideIt)
{
    ViewTestRig rig("CONTROL type='ModGraphView' name='Graph' parent='root' bounds='100 100 200 100'\n"
                    "PROPERTY control='Graph' name='Line Distance' id='0' value='30'\n",
                    400, 300);
    rig.paintAll();
    // Pixels are stored row by row, so (x, y) sits at y * 400 + x; (100, 100) is at 40100.
    std::vector<Pixel> before;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) before.push_back(rig.context().pixel(x, y));
    std::vector<std::vector<int>> links(24); // every cell modulates the last: 23 nested bundles
    // The last entry gets no link of its own. The spans 0-23 to 22-23 all end at that cell, so no
    // two of them can share a lane.
    for (size_t k = 0; k + 1 < links.size(); ++k) links[k] = {23};
    graph(rig)->setRecord(chain(links));
    graph(rig)->invalidate();
    rig.paintAll();
    int inside = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
        {
            const bool changed = rig.context().pixel(x, y) != before[static_cast<size_t>(y * 400 + x)];
            // Half-open ranges match the bounds: x from 100 to 299 and y from 100 to 199, 20000
            // pixels in all. Outside them the first changed pixel ends the test.
            if (x >= 100 && x < 300 && y >= 100 && y < 200)
                inside += changed;
            else
                ASSERT_FALSE(changed) << "drawn at " << x << ", " << y;
        }
    // Guards against passing because nothing was drawn at all.
    EXPECT_GT(inside, 1000) << "the cells and lanes that fit are drawn";
}

TEST(HB_View_ModGraphView, Pictures)
{
    ViewTestRig rig("COLOUR name='Cell' rgba='2a3038ff'\nCOLOUR name='Ink' rgba='e0e0e0ff'\n"
                    "COLOUR name='Down' rgba='40a0e0ff'\n" +
                        std::string(kSkin) + "PROPERTY control='Graph' name='Cell Border' id='0' value='4'\n",
                    240, 200);
    HB_View_ModGraphView* view = graph(rig);
    view->setColour(rig.viewMan().getColour("Cell"), HB_View_ModGraphView::kColourCellBackground);
    view->setColour(rig.viewMan().getColour("Ink"), HB_View_ModGraphView::kColourText);
    view->setColour(rig.viewMan().getColour("Down"), HB_View_ModGraphView::kColourArrowDown);
    // Has to come before setRecord, as it pictures the view with no entries.
    rig.expectImage("tests/data/HB_View/Displays/modgraph-empty.png");
    // Entries 0 and 1 link downwards and entry 3 links up to entry 1, so one picture shows both
    // directions.
    view->setRecord(chain({{2, 3}, {3}, {}, {1}}));
    view->invalidate();
    rig.expectImage("tests/data/HB_View/Displays/modgraph.png");
}

} // namespace modgraphview_test
