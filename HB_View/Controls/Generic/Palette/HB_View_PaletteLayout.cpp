// The palette's layout (cells placed per group grid, groups flowing like words) and the timer's
// animation of positions, opacities and icon phases.

#include "Controls/Generic/Palette/HB_View_Palette.h"

#include "Core/Layout/HB_Animation.h"
#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kAnimateUpToScale = 100.f; // "Fast" 2 and "Smooth" 1 animate, "None" 1000 jumps

} // namespace

// --- the group grid ---

void HB_View_Palette::GroupGrid::ensureCell(int32_t column, int32_t row)
{
    // Cells are stored row by row, so with 4 columns, column 1 of row 2 is index 9. The column
    // must stay below columns, because a larger one would land in the next row. New cells start at
    // 0, which means free.
    const size_t index = static_cast<size_t>(column + row * columns);
    if (cells.size() <= index) cells.resize(index + 1, 0);
}

// Asking about a cell beyond the stored ones grows the vector and answers false, so place can
// search downwards without a limit.
bool HB_View_Palette::GroupGrid::taken(int32_t column, int32_t row)
{
    ensureCell(column, row);
    return cells[static_cast<size_t>(column + row * columns)] != 0;
}

bool HB_View_Palette::GroupGrid::free(int32_t column, int32_t row, int32_t sx, int32_t sy)
{
    for (int32_t r = row; r < row + sy; ++r)
        for (int32_t c = column; c < column + sx; ++c)
            if (taken(c, r)) return false;
    return true;
}

void HB_View_Palette::GroupGrid::mark(int32_t column, int32_t row, int32_t sx, int32_t sy)
{
    for (int32_t r = row; r < row + sy; ++r)
        for (int32_t c = column; c < column + sx; ++c)
        {
            ensureCell(c, r);
            cells[static_cast<size_t>(c + r * columns)] = 1;
        }
}

// Counts rows from the top while column 0 is taken and stops at the first gap. The size test comes
// before taken, so this count does not grow the grid.
int32_t HB_View_Palette::GroupGrid::usedRows()
{
    int32_t used = 0;
    while (static_cast<size_t>(used * columns) < cells.size() && taken(0, used))
        ++used;
    return used;
}

// Measures the first row alone: the unbroken run of taken cells from column 0. An empty grid gives
// 0. The group flow uses the result as the group's width.
int32_t HB_View_Palette::GroupGrid::usedColumns()
{
    for (int32_t c = 0; c < columns; ++c)
        if (!taken(c, 0)) return c;
    return columns;
}

// Finds room for one item and marks it. With 4 columns, a band of 2 and four 1x1 items, the first
// goes to (0,0), the second completes the band at (0,1), and the third and fourth fill (1,0) and
// (1,1). Items as high as the band fail both early cases on the first line and run left to right
// through the last scan.
std::pair<int32_t, int32_t> HB_View_Palette::GroupGrid::place(int32_t spanX, int32_t spanY, int32_t band)
{
    spanX = std::max(spanX, 1), spanY = std::max(spanY, 1), band = std::max(band, 1);
    // A span wider than the grid is cut to the grid's width. Otherwise columns - sx would be
    // negative, and the last scan would have no column to try and would not end.
    const int32_t sx = std::min(spanX, columns);
    const int32_t used = usedRows();
    std::optional<std::pair<int32_t, int32_t>> at;
    // The remainder tells how far the last band is filled: 5 used rows with a band of 3 leave 2
    // filled, so only an item one row high completes it. The second case looks through the rows
    // already in use, column by column, before a new row is opened.
    if (used % band != 0 && used % band + spanY <= band)
        at = std::make_pair(0, used); // completes the band in column 0
    else if (used > spanY && columns > sx)
        for (int32_t c = 1; c <= columns - sx && !at; ++c)
            for (int32_t t = 0; t <= used - spanY && !at; ++t)
                if (free(c, t, sx, spanY)) at = std::make_pair(c, t);
    for (int32_t t = 0; !at; ++t) // fresh rows are free, so this ends
        for (int32_t c = 0; c <= columns - sx && !at; ++c)
            if (free(c, t, sx, spanY)) at = std::make_pair(c, t);
    mark(at->first, at->second, sx, spanY);
    lastColumn = at->first, lastRow = at->second, lastSpanX = sx, lastSpanY = spanY;
    return *at;
}

// --- layout ---

int HB_View_Palette::getGridCapacity(int spanX, int spanY, int* columns, int* rows) const
{
    // Both grid sizes are at least 1, even in a palette smaller than one cell. The spans divide
    // separately: 7 columns by 4 rows hold 3 * 2 = 6 items of 2x2, and a span larger than the grid
    // gives 0. Either output pointer may be null.
    const HB_Rect& b = getBounds();
    const int c = std::max(1, static_cast<int>(std::floor((b.w - marginX) / columnStep())));
    const int r = std::max(1, static_cast<int>(std::floor((b.h - headingBand()) / rowStep())));
    if (columns) *columns = c;
    if (rows) *rows = r;
    return (c / std::max(1, spanX)) * (r / std::max(1, spanY));
}

// 0, the value the span menus store for "Default", takes the fallback, as does a value outside 1
// to 8.
int32_t HB_View_Palette::spanOrDefault(int32_t span, int32_t fallback) const
{
    return span >= 1 && span <= 8 ? span : fallback;
}

// A count of 0 makes layoutItems hide the group's heading and give the group no room in the flow.
std::vector<int32_t> HB_View_Palette::countGroupItems()
{
    std::vector<int32_t> counts(mHeadings.size(), 0);
    for (const PaletteItem* entry : mDisplayList)
    {
        const int32_t g = entry->group;
        if (g < 0 || static_cast<size_t>(g) >= counts.size())
        {
            HB_STD::debugPrint("%s : g < 0 || g >= counts.size() - %d", entry->name, g);
            continue;
        }
        // There is one bit per group in 32 bits, so group 33 shares bit 1 with group 1.
        const bool shown = (mShownGroups >> (static_cast<uint32_t>(g) % 32u)) & 1u;
        // Stacked items share one cell, so the head alone counts for its whole stack.
        const bool countsOnce = !(entry->stackHead || entry->stackMember) || entry->stackHead;
        if (shown && entry->kind != PaletteItem::kKindHeading && entry->visible && countsOnce)
            ++counts[static_cast<size_t>(g)];
    }
    return counts;
}

// Works in three passes: items are placed relative to their own group, the groups then get offsets
// from the size of their grids, and last the offsets are added to the targets. The order matters,
// since a group's size is known only after its items are placed.
void HB_View_Palette::layoutItems()
{
    // This comes first because timer() returns early for a palette at rest, which would make the
    // call at the end useless.
    setAtRest(false);
    HB_ViewMan* viewMan = getViewMan();
    mAnimate = !viewMan || viewMan->getAnimationManager().getSpeed() <= kAnimateUpToScale;
    bool changed = false;
    // a new list's cells start where they belong: gliding there from one corner, the rows would
    // cross each other
    const bool newList = firstClient() && (mDisplayList.empty() || displayListStale());
    if (firstClient())
    {
        if (newList)
            setupItems();
        else
            firstClient()->updatePaletteItems();
        if (mSettingsPending && !mDisplayList.empty()) applyStoredSettings();
        const HB_Rect& b = getBounds();
        const std::vector<int32_t> counts = countGroupItems();
        const auto inGroups = [&counts](const PaletteItem* e)
        { return e->group >= 0 && static_cast<size_t>(e->group) < counts.size(); };
        int columns = 1;
        getGridCapacity(1, 1, &columns, nullptr);
        const float lowestX = b.x + b.w - cellWidth, lowestY = b.y + b.h - cellHeight;
        std::vector<GroupGrid> grids(mHeadings.size());
        for (GroupGrid& grid : grids)
            grid.columns = columns;
        // first pass: sizes and targets inside each group
        for (size_t i = 0; i < mDisplayList.size(); ++i)
        {
            PaletteItem* e = mDisplayList[i];
            if (!inGroups(e)) continue;
            // Pulls the present position back towards the bounds, so that after the palette
            // shrinks a glide does not start outside it.
            e->x = e->x <= b.x ? b.x : std::min(e->x, lowestX);
            e->y = e->y <= b.y ? b.y : std::min(e->y, lowestY);
            if (e->kind == PaletteItem::kKindHeading)
            {
                // A heading takes no grid cell: it sits at its group's origin, and the items start
                // headingBand() below. This full width is a first value that the group flow can
                // replace.
                e->width = static_cast<float>(columns) * columnStep();
                e->height = headingHeight;
                e->visible = e->enabled = counts[static_cast<size_t>(e->group)] > 0;
                e->targetX = e->targetY = 0.f;
                continue;
            }
            const bool inStack = e->stackHead || e->stackMember;
            // The front item alone takes a cell for its stack; the others copy its target and size
            // below.
            if ((inStack && !e->stackFront) || !e->visible) continue;
            const int32_t sx = spanOrDefault(e->spanX, defaultSpanX),
                          sy = spanOrDefault(e->spanY, defaultSpanY);
            const auto [column, row] = grids[static_cast<size_t>(e->group)].place(sx, sy, defaultSpanY);
            // The margin after the last column is left out: with a step of 50 and a margin of 4, a
            // span of 2 is 96 wide.
            e->width = static_cast<float>(sx) * columnStep() - marginX;
            e->height = static_cast<float>(sy) * rowStep() - marginY;
            const float tx = static_cast<float>(column) * columnStep();
            const float ty = static_cast<float>(row) * rowStep() + headingBand();
            e->targetX = tx, e->targetY = ty;
            if (inStack)
                for (int k : getStackIndices(static_cast<int>(i)))
                {
                    PaletteItem* m = mDisplayList[static_cast<size_t>(k)];
                    m->targetX = tx, m->targetY = ty, m->width = e->width, m->height = e->height;
                }
        }
        // group flow: left to right, wrapping into lines like words
        std::vector<vecT<float>> offsets(mHeadings.size(), vecT<float>{0.f, 0.f});
        float x = 0.f, y = 0.f, lineHeight = 0.f;
        bool anyFitted = false;
        // With a palette 300 wide and groups of 120, 150 and 100, the first two start at x 0 and
        // 120. The third would end at 370, so it wraps to x 0, below the higher of the two. Empty
        // groups get an offset but do not move x.
        for (size_t g = 0; g < grids.size(); ++g)
        {
            const float groupWidth = columnStep() * static_cast<float>(grids[g].usedColumns());
            const float groupHeight = rowStep() * static_cast<float>(grids[g].usedRows()) + headingBand();
            const float right = x + groupWidth;
            if (counts[g] > 0 && right > b.w)
            {
                // When the very first group is too wide, lineHeight is still 0, so the group stays
                // on the top line.
                y += lineHeight;
                lineHeight = groupHeight;
                offsets[g] = {0.f, y};
            }
            else
                offsets[g] = {x, y};
            if (counts[g] > 0)
            {
                x = offsets[g].x + groupWidth;
                if (right <= b.w) lineHeight = std::max(lineHeight, groupHeight), anyFitted = true;
            }
        }
        // headings reach to the next shown group on their line, or to the right edge
        if (anyFitted && !grids.empty())
        {
            // Runs backwards, so the next shown group is known. In the 300 wide example the third
            // heading gets 300, the second 300 - 120 = 180 because its line ends there, and the
            // first 120.
            float nextY = offsets.back().y, nextX = b.w;
            for (size_t g = grids.size(); g-- > 0;)
                if (counts[g] > 0 && mHeadings[g].visible)
                {
                    mHeadings[g].width = (nextY != offsets[g].y ? b.w : nextX) - offsets[g].x;
                    nextX = offsets[g].x, nextY = offsets[g].y;
                }
        }
        for (PaletteItem* e : mDisplayList)
        {
            if (!inGroups(e)) continue;
            const size_t g = static_cast<size_t>(e->group);
            if (counts[g] == 0 || !e->visible)
            {
                // The timer moves visible entries only, so an animated entry that has just been
                // hidden fades where it stands.
                e->targetX = e->x, e->targetY = lowestY;
                continue;
            }
            e->targetX += b.x + offsets[g].x;
            e->targetY += b.y + offsets[g].y;
            // An opacity of 0 counts as a change even when the place is right, because the entry
            // still has to fade in.
            changed = changed || e->opacity == 0.f || e->targetX != e->x || e->targetY != e->y;
        }
    }
    if (!mAnimate || newList || (getEditFlags() & kEditMode))
        for (PaletteItem* e : mDisplayList)
            e->x = e->targetX, e->y = e->targetY;
    if (changed) timer();
}

// --- animation ---

void HB_View_Palette::timer()
{
    // the editor's panels hold palettes of a hundred cells each: one at rest, shown or hidden, is
    // left alone until a layout, a new list or a hover moves something again
    if (mAtRest && !displayListStale()) return;
    const bool hidden = !isVisible();
    HB_ViewMan* viewMan = getViewMan();
    if (viewMan && viewMan->isBeforeFirstFrame())
    {
        // the opening's first picture shows the cells in place, not on their way
        placeCellsAtOnce();
        setAtRest(true);
        return;
    }
    const float s = viewMan ? viewMan->getAnimationManager().getSpeed() : 1.f;
    // At speed 1, h is 0.01 and m is 0.25, so each tick covers a quarter of the remaining way. A
    // full fade in takes about 20 ticks and a full fade out about 10. From a speed of about 4, m
    // reaches 1 and cells jump.
    const float h = std::min(1.f, s * 0.01f);
    const float m = 25.f * h;
    bool anyChanged = false;
    for (PaletteItem* e : getDisplayList())
    {
        // Copied before anything moves, since the old place must be repainted too.
        const HB_Rect was{e->x, e->y, e->width, e->height};
        bool changed = false;
        float target = 0.f;
        if (e->visible)
        {
            target = e->enabled ? 1.f : 0.25f;
            if (e->graphicValue < 1.f)
                e->graphicValue = std::min(1.f, e->graphicValue + 4.f * h), changed = true;
        }
        if (e->opacity < target)
            e->opacity = std::min(target, e->opacity + 5.f * h), changed = true;
        else if (e->opacity > target)
            e->opacity = std::max(target, e->opacity - 10.f * h), changed = true;
        if (e->visible && (e->x != e->targetX || e->y != e->targetY))
        {
            const float dx = e->targetX - e->x, dy = e->targetY - e->y;
            // A step that is a fraction of the remaining way would approach the target without
            // quite arriving. Within 1 unit the cell snaps, which lets the palette come to rest.
            if (m < 1.f && std::hypot(dx, dy) > 1.f)
                e->x += dx * m, e->y += dy * m;
            else
                e->x = e->targetX, e->y = e->targetY;
            changed = true;
        }
        anyChanged = anyChanged || changed;
        // hidden, the cells reach their places unseen: what lies beneath has nothing new to show
        if (!changed || !viewMan || hidden) continue;
        // only the cells that moved or faded repaint, where they were and where they are
        const HB_Rect now{e->x, e->y, e->width, e->height};
        viewMan->invalidateRect(&was);
        viewMan->invalidateRect(&now);
    }
    // Rest needs one full pass in which no entry changed.
    setAtRest(!anyChanged);
}

void HB_View_Palette::setAtRest(bool on)
{
    if (on == mAtRest) return;
    mAtRest = on;
    timerRestChanged(); // it joins the chain until it rests again
}

// Shown again after resting: a list its client changed meanwhile is taken now, its cells where the
// unseen glide and fade would have left them.
void HB_View_Palette::timerWakes()
{
    if (displayListStale()) placeCellsAtOnce();
}

// Sets the same end values that timer() works towards. Hidden entries keep their position and only
// lose their opacity.
void HB_View_Palette::placeCellsAtOnce()
{
    for (PaletteItem* e : getDisplayList())
    {
        if (e->visible)
        {
            e->graphicValue = 1.f;
            e->x = e->targetX;
            e->y = e->targetY;
        }
        e->opacity = e->visible ? (e->enabled ? 1.f : 0.25f) : 0.f;
    }
}
