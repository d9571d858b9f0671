/*
 * Turns a mouse gesture into a rectangle of grid cells and edits the curve under it. With a grid
 * set, mouse down and each drag step cover the cells from the start position to the pointer, then
 * call applyToGrid, where a subclass places a shape, shifts a column or draws a flat line. The
 * rectangle is shared state: it is the input of the edit and also the feedback shown. Mouse down
 * has to come first, because it sets the start position and the limits that later steps clip
 * against.
 */
#include "Controls/CurveEditor/Tools/UNO_Grid_Based_Tool.h"

#include "Controls/CurveEditor/Grids/Abstract_UNO_Grid.h"
#include "Curves/UnoSpline_Selection.h"
#include "Curves/UnoSpline_Shaping.h"
#include "ViewMan/Input/HB_Cursor.h"

#include <algorithm>
#include <cmath>

using UnoSpline::Array;

namespace
{

// Grid lines are searched this far: a pointer far outside the curve (or a grid whose lines never
// reach it) ends at the last line searched, which the limit rectangle then cuts.
constexpr int kMaxGridLines = 4096;

template <class LineAt> int firstLineAtLeast(LineAt lineAt, float value)
{
    for (int k = 1; k < kMaxGridLines; ++k)
        if (lineAt(k) >= value) return k;
    return kMaxGridLines;
}

const char* backgroundHint(int32_t hitKind, std::string& cursorName, const char* cursor, const char* hint)
{
    if (hitKind != HitKind::Background)
    {
        cursorName = HB_Cursor::arrowCursorName();
        return nullptr;
    }
    cursorName = cursor;
    return hint;
}

bool isLoopRegionPoint(const Array& curve, int i)
{
    const UnoSpline::PointRange r = curve.region();
    return i >= r.first && i < r.end;
}

// A fresh point: straight handles, no morph vector, no flags.
UnoSpline::Point plainPoint(float x, float y)
{
    UnoSpline::Point p;
    p.XY = {x, y};
    return p;
}

void sortAndRenumber(Array& curve)
{
    curve.sortByX();
    curve.renumber();
}

} // namespace

// --- the shared gesture ---

void UNO_Grid_Based_Tool::coverCells(vecT<float> a, vecT<float> b)
{
    const auto columnX = [this](int k) { return grid->getColumnX(k); };
    const auto rowY = [this](int k) { return grid->getRowY(k); };
    const float left = columnX(firstLineAtLeast(columnX, std::min(a.x, b.x)) - 1);
    const float low = rowY(firstLineAtLeast(rowY, std::min(a.y, b.y)) - 1);
    const float right = columnX(firstLineAtLeast(columnX, std::max(a.x, b.x)));
    const float high = rowY(firstLineAtLeast(rowY, std::max(a.y, b.y)));
    cellRect = HB_Rect::fromCorners({left, low}, {right, high});

    if (cellRect.touches(limitRect))
    {
        // The far ends are taken before x and y change, since they are computed from the old
        // origin.
        const float endX = std::min(cellRect.x + cellRect.w, limitRect.x + limitRect.w);
        const float endY = std::min(cellRect.y + cellRect.h, limitRect.y + limitRect.h);
        cellRect.x = std::max(cellRect.x, limitRect.x);
        cellRect.y = std::max(cellRect.y, limitRect.y);
        cellRect.w = std::max(endX - cellRect.x, 0.f);
        cellRect.h = std::max(endY - cellRect.y, 0.f);
    }
    else
        cellRect.w = cellRect.h = 0.f;

    cellRect.y = std::clamp(cellRect.y, 0.f, 1.f);
    if (cellRect.y + cellRect.h > 1.f) cellRect.h = 1.f - cellRect.y;
    cellRect.h = std::max(cellRect.h, 0.f);
}

bool UNO_Grid_Based_Tool::mouseDown(vecT<float> p)
{
    startPosition = p;
    if (curve)
    {
        const UnoSpline::Rect bounds = UnoSpline::regionBounds(*curve);
        limitRect = {bounds.x, 0.f, bounds.width, 1.f};
    }
    cellRect = HB_Rect::fromCorners(p, {p.x + kNoGridCellSize, p.y + kNoGridCellSize});
    if (grid) coverCells(p, p);
    applyToGrid(p);
    return true;
}

bool UNO_Grid_Based_Tool::mouseDrag(vecT<float> p)
{
    draggedDown = startPosition.y > p.y;
    draggedLeft = startPosition.x > p.x;
    if (grid) coverCells(startPosition, p);
    applyToGrid(p);
    return true;
}

bool UNO_Grid_Based_Tool::mouseUp(vecT<float> /*position*/)
{
    cellRect.w = cellRect.h = 0.f;
    return true;
}

bool UNO_Grid_Based_Tool::getFeedbackRect(HB_Rect& rect)
{
    if (!(cellRect.w > 0.f && cellRect.h > 0.f)) return false;
    rect = cellRect;
    return true;
}

// --- placing a shape ---

const char* UNO_Place_A_Shape_Tool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    return backgroundHint(hitKind, cursorName, "System.PointingHand",
                          "Click & drag: Place selected Shape into Grid Cells.");
}

void UNO_Place_A_Shape_Tool::applyToGrid(vecT<float> /*position*/)
{
    if (!curve || !shape || !(cellRect.w * cellRect.h > 0.f) || shape->pointCount() == 0) return;
    Array copy = *shape;
    if (autoFlip)
    {
        // falls when dragged down, rises otherwise; reversed when dragged to the left
        const float firstY = copy.points[0].XY.y;
        // A shape starting at 0.1 counts as rising: dragging down flips it, dragging up leaves it.
        // One starting at exactly 0.5 is not flipped vertically.
        if (draggedDown ? firstY < 0.5f : firstY > 0.5f) UnoSpline::flipRegionVertically(copy);
        if (draggedLeft) UnoSpline::mirrorRegionHorizontally(copy);
    }
    UnoSpline::fitRegionIntoRect(copy, {cellRect.x, cellRect.y, cellRect.w, cellRect.h});
    curve->replacePointsInRange(copy, true);
}

// --- moving columns ---

const char* UNO_Grid_Move_Y_Tool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    return backgroundHint(hitKind, cursorName, "UnoSplineWave.GridMoveY",
                          "Click & drag: Move everything inside Grid Column up or down");
}

void UNO_Grid_Move_Y_Tool::applyToGrid(vecT<float> p)
{
    const float left = cellRect.x, right = cellRect.x + cellRect.w;
    // The full column height is set before the early return, so the feedback shows the whole
    // column even at mouse down, when dy is 0 and the curve stays untouched.
    cellRect.y = 0.f;
    cellRect.h = 1.f;
    const float dy = p.y - startPosition.y;
    if (!curve || dy == 0.f || curve->pointCount() < 2) return;
    Array& k = *curve;

    // a column edge inside the curve gets a step to the unchanged curve beside it
    bool keepLeft = true, keepRight = true;
    if (left > k.points[0].XY.x)
    {
        k.splitAtX(left);
        keepLeft = false;
    }
    if (right < k.points[k.pointCount() - 1].XY.x)
    {
        k.splitAtX(right);
        keepRight = false;
    }
    sortAndRenumber(k);

    int leftIndex = -1, rightIndex = -1;
    UnoSpline::Point leftCopy, rightCopy;
    const UnoSpline::PointRange r = k.region();
    for (int i = r.first; i < r.end; ++i)
    {
        const UnoSpline::Point& point = k.points[i];
        // The exact comparison finds points lying precisely on the edge. The last one at left and
        // the first one at right bound the block, so an existing vertical step keeps its outer
        // point in place.
        if (point.XY.x == left)
        {
            if (leftIndex > 0) keepLeft = true; // a vertical step is already there
            leftIndex = i;
            leftCopy = point;
        }
        if (point.XY.x == right)
        {
            if (rightIndex < 0)
            {
                rightIndex = i;
                rightCopy = point;
            }
            else
                keepRight = true;
        }
    }
    // a full curve refused the split: the column runs between the points inside it, with no new step
    if (leftIndex < 0)
    {
        keepLeft = true;
        for (leftIndex = r.first; leftIndex < r.end - 1 && k.points[leftIndex].XY.x < left;)
            ++leftIndex;
    }
    if (rightIndex < 0)
    {
        keepRight = true;
        for (rightIndex = r.end - 1; rightIndex > r.first && k.points[rightIndex].XY.x > right;)
            --rightIndex;
    }

    for (int i = 0; i < k.pointCount(); ++i)
    {
        // The selection is rewritten to be exactly the block, because moveSelection would
        // otherwise also take along points selected earlier.
        if (isLoopRegionPoint(k, i) && i >= leftIndex && i <= rightIndex)
            k.points[i].flags |= UnoSpline::kFlagSelected;
        else
            k.points[i].flags &= ~(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected);
    }
    k.moveSelection(UnoSpline::kMoveFree, {0.f, dy});

    leftCopy.flags = rightCopy.flags = 0;
    // The copies hold the edge points as they were before the move and so form the step. The right
    // one goes in first: inserting the left one would shift the position that rightIndex refers
    // to.
    if (!keepRight) k.insertPoint(rightCopy, rightIndex);
    if (!keepLeft && leftIndex > 0) k.insertPoint(leftCopy, leftIndex - 1);
}

// --- drawing a step ---

const char* UNO_Grid_Step_Tool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    return backgroundHint(hitKind, cursorName, "UnoSplineWave.GridStep",
                          "Click & drag: Draw horizontal Lines on Grid");
}

void UNO_Grid_Step_Tool::applyToGrid(vecT<float> p)
{
    if (!curve) return;
    // Only the row at the pointer's height counts here, however far the drag has travelled
    // vertically.
    if (grid) coverCells({startPosition.x, p.y}, p);
    if (!(cellRect.w > 0.f)) return; // outside the loop region: no columns to draw over
    const float lower = cellRect.y, upper = cellRect.y + cellRect.h;
    // Picks the nearer row line: in a cell from 0.25 to 0.5, a pointer at 0.3 draws at 0.25. A tie
    // goes to the upper line.
    const float lineY = std::fabs(lower - p.y) < std::fabs(upper - p.y) ? lower : upper;
    const float left = cellRect.x, right = cellRect.x + cellRect.w;
    Array& k = *curve;
    k.clearRange(left, right);
    sortAndRenumber(k);

    int index = -1;
    const UnoSpline::PointRange r = k.region();
    // Keeps the last point found at left; after the renumbering its index serves as its array
    // position.
    for (int i = r.first; i < r.end; ++i)
        if (k.points[i].XY.x == left) index = k.points[i].index;
    if (index < 0 || index + 1 >= k.pointCount()) return;
    // Both points are inserted behind the same index, so the right one goes in first and the left
    // one then lands before it. An existing point already at lineY makes the insertion on its side
    // unnecessary.
    if (k.points[index + 1].XY.y != lineY) k.insertPoint(plainPoint(right, lineY), index);
    if (k.points[index].XY.y != lineY) k.insertPoint(plainPoint(left, lineY), index);
    sortAndRenumber(k);
}
