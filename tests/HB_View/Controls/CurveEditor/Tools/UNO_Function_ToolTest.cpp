// Function tools: how often and on what an action runs in each mode, the region it sees, and the
// order and numbering the curve is left in.

#include "Controls/CurveEditor/Tools/UNO_Function_Tool.h"

#include "Curves/UnoSpline_Array.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

namespace unofunctiontooltest
{

using UnoSpline::Array;

// Runs function tools directly on a curve of ten points, without a view or controller, and records
// what the action gets to see. tenPoints spaces the points by 1/9 in X and selects the given ones;
// Recorder supplies an action that notes the curve's region and selection at each run. A tool
// narrows the region, and in one mode the selection, around the action and puts both back
// afterwards, so the tests compare the values during the run with those after it. A region from 0
// to -1 stands for the whole curve.
Array tenPoints(std::initializer_list<int> selected)
{
    Array a;
    for (int i = 0; i < 10; ++i) a.points[a.numPoints++].XY = {static_cast<float>(i) / 9.f, 0.5f};
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[9].flags = UnoSpline::kFlagLast;
    for (int i : selected) a.points[i].flags |= UnoSpline::kFlagSelected;
    a.renumber();
    return a;
}

// Gathers the indices of the selected points, so one comparison covers both the points that should
// be selected and those that should not.
std::set<int> selection(const Array& a)
{
    std::set<int> s;
    for (int i = 0; i < a.pointCount(); ++i)
        if (a.points[i].flags & UnoSpline::kFlagSelected) s.insert(i);
    return s;
}

// What each run of the action saw: its region and its selection.
struct Recorder
{
    std::vector<std::pair<int, int>> regions;
    std::vector<std::set<int>> selections;
    // The returned action writes into this Recorder, which therefore has to outlive the tool that
    // holds it.
    UNO_Function_Tool::Action action()
    {
        return [this](Array* k)
        {
            // The values are copied during the run, because the tool restores the region before
            // mouseDown returns.
            regions.emplace_back(k->regionFirst, k->regionLast);
            selections.push_back(selection(*k));
        };
    }
};

TEST(UnoFunctionTool, SelectedSpansRunOncePerRunWithTheRegionNarrowed)
{
    Recorder seen;
    Array a = tenPoints({2, 3, 4, 7, 8});
    UNO_Function_Tool tool(FunctionToolMode::SelectedSpans, seen.action(), UNO_Function_Tool::Condition{});
    tool.curve = &a;
    EXPECT_TRUE(tool.mouseDown({}));
    // Two neighbouring groups are selected, so the action runs twice, first over 2 to 4 and then
    // over 7 to 8.
    EXPECT_EQ(seen.regions, (std::vector<std::pair<int, int>>{{2, 4}, {7, 8}}));
    EXPECT_EQ(a.regionFirst, 0);
    EXPECT_EQ(a.regionLast, -1);
}

TEST(UnoFunctionTool, SelectedSpansWithoutARunRunOnceOnTheRegion)
{
    // A single point is too short to be a run, an empty selection has none, and a full selection
    // counts as no run either. All three fall back to one call.
    for (auto selected : {std::initializer_list<int>{5}, std::initializer_list<int>{},
                          std::initializer_list<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}})
    {
        Recorder seen;
        Array a = tenPoints(selected);
        // A region other than the default shows that the fallback uses the one already set instead
        // of the whole curve.
        a.regionFirst = 1;
        a.regionLast = 6;
        UNO_Function_Tool tool(FunctionToolMode::SelectedSpans, seen.action(), UNO_Function_Tool::Condition{});
        tool.curve = &a;
        tool.mouseDown({});
        EXPECT_EQ(seen.regions, (std::vector<std::pair<int, int>>{{1, 6}})) << selected.size();
        EXPECT_EQ(a.regionLast, 6) << "left as it was";
    }
}

TEST(UnoFunctionTool, HitPointRunsOnTheUnselectedPointAlone)
{
    Recorder seen;
    Array a = tenPoints({7});
    // With this mode the first and last points are linked, so a hit on point 0 also concerns point
    // 9.
    a.modeBits |= UnoSpline::kModeWrapStart;
    UNO_Function_Tool tool(FunctionToolMode::HitPoint, seen.action(), UNO_Function_Tool::Condition{});
    tool.curve = &a;
    tool.setHitPoint(0);
    tool.mouseDown({});
    ASSERT_EQ(seen.regions.size(), 1u);
    EXPECT_EQ(seen.regions[0], std::make_pair(0, 0));
    // For the length of the run the hit point and its linked end join the selected point 7, while
    // the region covers point 0 alone. Afterwards only 7 is selected again.
    EXPECT_EQ(seen.selections[0], (std::set<int>{0, 7, 9})) << "the user's selection, the point and its linked end";
    EXPECT_EQ(selection(a), (std::set<int>{7}));
    EXPECT_EQ(a.regionLast, -1);
    // The hit is used up by the run, so a later run cannot act on an old index.
    EXPECT_EQ(tool.hitPoint, -1);
}

TEST(UnoFunctionTool, HitPointOnNothingSelectedOrStaleRunsOnTheCurve)
{
    // -1 means nothing was hit, 3 is the selected point, 10 is one past the last index and 200
    // lies far outside. In each case the action runs once on the whole curve.
    for (int hit : {-1, 3, 10, 200})
    {
        Recorder seen;
        Array a = tenPoints({3});
        UNO_Function_Tool tool(FunctionToolMode::HitPoint, seen.action(), UNO_Function_Tool::Condition{});
        tool.curve = &a;
        tool.setHitSegment(hit, hit + 1, 0.5f);
        tool.mouseDown({});
        ASSERT_EQ(seen.regions.size(), 1u) << hit;
        EXPECT_EQ(seen.regions[0], std::make_pair(0, -1)) << hit;
        EXPECT_EQ(seen.selections[0], (std::set<int>{3})) << hit;
    }
}

TEST(UnoFunctionTool, LeavesTheCurveSortedAndNumbered)
{
    Array a = tenPoints({});
    // The action moves point 2 from 2/9 to 0.95, past point 8 at 0.889 but short of point 9 at 1.
    // After sorting it must therefore be at index 8.
    UNO_Function_Tool tool(
        FunctionToolMode::WholeCurve, [](Array* k) { k->points[2].XY.x = 0.95f; }, UNO_Function_Tool::Condition{});
    tool.curve = &a;
    tool.mouseDown({});
    for (int i = 0; i < a.pointCount(); ++i)
    {
        // The stored index must equal the place in the array after the sort.
        EXPECT_EQ(a.points[i].index, i);
        if (i > 0)
        {
            EXPECT_LE(a.points[i - 1].XY.x, a.points[i].XY.x);
        }
    }
    EXPECT_FLOAT_EQ(a.points[8].XY.x, 0.95f);
}

TEST(UnoFunctionTool, ConditionKeyAndEmptyTool)
{
    Array a = tenPoints({});
    // Neither an action nor a condition is given: the tool counts as executable, and running it
    // must leave the curve as it was.
    UNO_Function_Tool open(FunctionToolMode::WholeCurve, nullptr, UNO_Function_Tool::Condition{});
    open.curve = &a;
    EXPECT_TRUE(open.canExecute());
    EXPECT_TRUE(open.applyAt({5.f, 5.f}));
    open.execute();
    EXPECT_FALSE(Array::isDifferent(a, tenPoints({})));
    EXPECT_EQ(open.keyCode, 0);
    EXPECT_EQ(open.keyModifiers, 0);

    UNO_Function_Tool guarded(
        FunctionToolMode::WholeCurve, [](Array*) {}, [](Array* k) { return k->pointCount() > 20; }, 'v', 8);
    guarded.curve = &a;
    EXPECT_FALSE(guarded.applyAt({}));
    EXPECT_EQ(guarded.keyCode, 'v');
    EXPECT_EQ(guarded.keyModifiers, 8);
    // The action would empty the curve, so a point count of 10 afterwards proves that it never
    // ran, although mouseDown still answers true.
    UNO_Function_Tool bad(7, [](Array* k) { k->numPoints = 0; }, UNO_Function_Tool::Condition{});
    bad.curve = &a;
    EXPECT_TRUE(bad.mouseDown({}));
    EXPECT_EQ(a.pointCount(), 10) << "an unknown mode runs nothing";
}

} // namespace unofunctiontooltest
