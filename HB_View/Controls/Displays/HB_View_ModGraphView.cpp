/*
 * Draws a centred vertical stack of named cells and the arrows that link them, from a fixed-size
 * record behind the parameter port. The timer compares that record with mRecord byte by byte and,
 * when they differ, passes a copy through setRecord and asks for a redraw. Drawing, hit testing
 * and link lookup then work on mRecord alone. Links are grouped into one downward and one upward
 * bundle per cell, each given a lane beside the stack so that lines overlap as little as possible.
 * The hovered cell's bundles are highlighted and drawn last.
 */
#include "Controls/Displays/HB_View_ModGraphView.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const HB_Name32 kModGraphColourNames[HB_View_ModGraphView::kNumColourSlots] = {
    "Background", "CellBackground", "CellBorder", "Text", "Arrow Down", "Arrow Up"};
const HB_Name32 kModGraphGraphicNames[] = {"ModGraphViewBackground"};
const int32_t kModGraphComplexKinds[] = {k_complex};
const HB_PortDescriptor kModGraphPorts[] = {{0, "ModGraph Record", 1, kModGraphComplexKinds}};
// An arrow head is 6 long and reaches 3 to either side of its line. Lines meet a cell 2 inside its
// top or bottom edge.
constexpr float kHeadLength = 6.f, kHeadHalf = 3.f, kInset = 2.f;

using Lanes =
    std::array<std::array<bool, HB_View_ModGraphView::kMaxEntries>, HB_View_ModGraphView::kOverflowLane>;

// The first lane free over every position from `from` towards `to` (exclusive), marked taken.
int takeLane(Lanes& lanes, int from, int to)
{
    // The range is half open: from 1 to 3 occupies positions 1 and 2, so a bundle starting at 3 in
    // the same direction can use the same lane. Upward bundles walk with step -1.
    const int step = to > from ? 1 : -1;
    for (int lane = 0; lane < HB_View_ModGraphView::kLanes; ++lane)
    {
        bool free = true;
        for (int p = from; p != to && free; p += step)
            free = !lanes[static_cast<size_t>(lane)][static_cast<size_t>(p)];
        if (!free) continue;
        for (int p = from; p != to; p += step)
            lanes[static_cast<size_t>(lane)][static_cast<size_t>(p)] = true;
        return lane;
    }
    // Nothing is marked for the overflow lane, so several bundles may share it and overlap there.
    return HB_View_ModGraphView::kOverflowLane;
}

} // namespace

HB_ViewControl* HB_View_ModGraphView::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_ModGraphView(viewMan, bounds);
}

HB_View_ModGraphView::HB_View_ModGraphView(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_FontControl(viewMan, bounds)
{
    setNumberedName("ModGraphView");
    setup(0, 1, kModGraphPorts, 0, nullptr, kNumColourSlots, kModGraphColourNames, 1, kModGraphGraphicNames, true);
}

bool HB_View_ModGraphView::connectParameterPort(int i, const HB_parameter* parameter)
{
    // A newly connected parameter is checked afresh, and a wrong size is logged once more.
    mSizeWarned = false;
    return HB_FontControl::connectParameterPort(i, parameter);
}

// --- the record ---

void HB_View_ModGraphView::setRecord(const Record& record)
{
    mRecord = record;
    // The count bounds every loop over the entries, so it is limited here, once, before anything
    // uses it.
    mRecord.count = std::clamp(mRecord.count, 0, kMaxEntries);
    // Each name gets a terminating zero in its last byte, because drawText is handed the bare
    // character array and the record's source may have filled it completely.
    for (Entry& e : mRecord.entries)
        e.name[kNameSize - 1] = 0;
}

void HB_View_ModGraphView::timer()
{
    const HB_parameter* p = getParamInfo(0);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!p || !bridge) return;
    // The parameter's maximum is used as the record's size in bytes. It has to match exactly,
    // since the comparison and the copy below read a whole record from the value pointer. A
    // mismatch is logged on the first tick only and the old record stays.
    if (p->maxValue != static_cast<float>(kRecordSize))
    {
        if (!mSizeWarned) HB_STD::debugPrint("wrong parameter type for ModGraphRecord? %s", p->longName);
        mSizeWarned = true;
        return;
    }
    const void* value = bridge->getParameterValue(p->paramNumber);
    // a record as the view already holds it has nothing new to show
    if (!value || std::memcmp(value, &mRecord, sizeof mRecord) == 0) return;
    // Copied into a local first, so that the new data reaches mRecord only through setRecord and
    // its limits.
    Record record;
    std::memcpy(&record, value, sizeof record);
    setRecord(record);
    invalidate();
}

// --- geometry and hover ---

float HB_View_ModGraphView::cellLeft() const
{
    const HB_Rect& b = getBounds();
    // Rounded down to a whole coordinate: a view at x 0 with width 201 and cells 120 wide gives
    // 40.5, so 40.
    return std::floor(b.x + b.w / 2.f - mCellWidth / 2.f);
}

float HB_View_ModGraphView::cellTop(int position) const
{
    const HB_Rect& b = getBounds();
    const float pitch = mCellHeight + mCellDistance;
    const auto n = static_cast<float>(mRecord.count);
    // Centres the stack on the view's middle. With height 20, distance 10, three cells and the
    // middle at y 100, the tops are 60, 90 and 120, so the stack runs from 60 to 140. A stack
    // taller than the view starts above its top edge.
    return std::floor(static_cast<float>(position) * pitch + (b.y + b.h / 2.f) - pitch * (n - 1.f) / 2.f -
                      mCellHeight / 2.f);
}

int HB_View_ModGraphView::hitTest(vecT<float> point) const
{
    const float left = cellLeft();
    for (int p = 0; p < mRecord.count; ++p)
    {
        const float top = cellTop(p);
        // All four edges count as inside. The gaps between cells and the lanes beside them belong
        // to no cell and give -1.
        if (point.x >= left && point.x <= left + mCellWidth && point.y >= top && point.y <= top + mCellHeight)
            return p;
    }
    return -1;
}

bool HB_View_ModGraphView::mouseEnter(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    return true;
}

void HB_View_ModGraphView::mouseOver(vecT<float> /*previous*/, vecT<float> point)
{
    const int hovered = hitTest(point);
    // Moving within the same cell or the same gap causes no redraw.
    if (hovered == mHoveredEntry) return;
    mHoveredEntry = hovered;
    invalidate();
}

void HB_View_ModGraphView::mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    if (mHoveredEntry == -1) return;
    mHoveredEntry = -1;
    invalidate();
}

// --- bundles ---

std::vector<int> HB_View_ModGraphView::targetsOf(int position) const
{
    std::array<int, kMaxEntries> positionOfNode;
    positionOfNode.fill(-1);
    // Links name nodes, while drawing needs stack positions, so this builds the map from one to
    // the other. Node indices out of range are left out, and if two cells carry the same one, the
    // lower cell in the stack wins.
    for (int p = 0; p < mRecord.count; ++p)
    {
        const int32_t node = mRecord.entries[p].nodeIndex;
        if (node >= 0 && node < kMaxEntries) positionOfNode[static_cast<size_t>(node)] = p;
    }
    // node i is tested with bit (i mod 32): the upper half repeats the sign of bit 31
    std::vector<int> targets;
    const uint64_t mask = mRecord.entries[position].linkMask;
    // With nodes 2, 0 and 1 at positions 0, 1 and 2, a mask of binary 101 selects nodes 0 and 2
    // and returns positions 1 and 0. The result follows node order, so callers can't take it as
    // sorted by position.
    for (int i = 0; i < mRecord.count; ++i)
        if ((mask >> (i % 32)) & 1u)
            if (const int t = positionOfNode[static_cast<size_t>(i)]; t >= 0) targets.push_back(t);
    return targets;
}

std::vector<HB_View_ModGraphView::Bundle> HB_View_ModGraphView::layoutBundles() const
{
    Lanes down{}, up{};
    std::vector<Bundle> bundles, hovered;
    for (int k = 0; k < mRecord.count; ++k)
    {
        const std::vector<int> targets = targetsOf(k);
        if (targets.empty()) continue;
        // Hovered bundles are only set aside for the drawing order. Lanes are still given out in
        // stack order, so no line jumps to another lane as the mouse moves.
        std::vector<Bundle>& into = k == mHoveredEntry ? hovered : bundles;
        // The farthest target below decides how long the lane is. For cell 1 with targets 0, 3 and
        // 4, the down bundle reaches 4 and takes positions 1 to 3, while the up bundle reaches 0
        // and takes position 1. A cell linked to itself adds to neither.
        const int last = std::max(k, *std::max_element(targets.begin(), targets.end()));
        if (last > k)
        {
            Bundle b{k, true, takeLane(down, k, last), last, {}};
            for (const int t : targets)
                if (t > k) b.targets.push_back(t);
            into.push_back(std::move(b));
        }
        const int first = std::min(k, *std::min_element(targets.begin(), targets.end()));
        if (first < k)
        {
            Bundle b{k, false, takeLane(up, k, first), first, {}};
            for (const int t : targets)
                if (t < k) b.targets.push_back(t);
            into.push_back(std::move(b));
        }
    }
    bundles.insert(bundles.end(), hovered.begin(), hovered.end());
    return bundles;
}

// --- drawing ---

void HB_View_ModGraphView::drawBundle(HB_Context* context, const Bundle& bundle, bool highlighted)
{
    HB_ViewMan* viewMan = getViewMan();
    // A highlighted bundle takes the upward arrows' colour in both directions. Without that colour
    // slot it falls back to white, other bundles to black.
    HB_Colour* colour = getColour(highlighted || !bundle.down ? kColourArrowUp : kColourArrowDown);
    if (!colour && viewMan) colour = viewMan->getColour(highlighted ? "white" : "black");
    colour ? context->setColour(colour) : context->setRGBA32(highlighted ? 0xFFFFFFFFu : 0x000000FFu);
    const float left = cellLeft(), right = left + mCellWidth;
    // Lane 0 lies one line distance away from the cells: at a distance of 15, lane 0 is 15 out and
    // lane 2 is 45 out.
    const float o = static_cast<float>(bundle.lane + 1) * mLineDistance;
    const int k = bundle.from;
    if (bundle.down)
    {
        // Downward bundles run on the left: out from near the cell's bottom edge, down to the
        // farthest target, with a branch into the top of each target.
        const float y = cellTop(k) + mCellHeight - kInset;
        context->drawLine({left, y}, {left - o, y}, mLineWidth);
        context->drawLine({left - o, y}, {left - o, cellTop(bundle.extreme) + kInset}, mLineWidth);
        for (const int t : bundle.targets)
        {
            const float ty = cellTop(t) + kInset;
            // The branch stops at the base of the head, so that a thick line doesn't blunt the
            // tip.
            context->drawLine({left - o, ty}, {left - kHeadLength, ty}, mLineWidth);
            std::vector<vec2> head{
                {left, ty}, {left - kHeadLength, ty + kHeadHalf}, {left - kHeadLength, ty - kHeadHalf}};
            context->fillPath(head);
        }
        return;
    }
    // Upward bundles mirror this on the right, from near the cell's top edge to the bottom of each
    // target, so the two directions never share a side.
    const float y = cellTop(k) + kInset;
    context->drawLine({right, y}, {right + o, y}, mLineWidth);
    context->drawLine({right + o, y}, {right + o, cellTop(bundle.extreme) + mCellHeight - kInset},
                      mLineWidth);
    for (const int t : bundle.targets)
    {
        const float ty = cellTop(t) + mCellHeight - kInset;
        context->drawLine({right + o, ty}, {right + kHeadLength, ty}, mLineWidth);
        std::vector<vec2> head{
            {right, ty}, {right + kHeadLength, ty - kHeadHalf}, {right + kHeadLength, ty + kHeadHalf}};
        context->fillPath(head);
    }
}

void HB_View_ModGraphView::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    // the stack is centred however long it is, and the lanes reach out beside it: what does not
    // fit is cut at the view's edges instead of landing on the controls around it
    context->saveState();
    context->setClipRect(getBounds());
    drawGraph(context);
    context->restoreState();
}

void HB_View_ModGraphView::drawGraph(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    HB_ViewMan* viewMan = getViewMan();
    const auto colourOr = [&](int slot, const char* fallback)
    {
        HB_Colour* c = getColour(slot);
        if (!c && viewMan) c = viewMan->getColour(fallback);
        c ? context->setColour(c) : context->setRGBA32(0x000000FFu);
    };
    // A background graphic takes precedence over the background colour; with neither, the
    // background isn't painted.
    if (HB_Graphic* background = getGraphic(0))
        background->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    else if (HB_Colour* fill = getColour(kColourBackground))
    {
        context->setColour(fill);
        context->fillRect(b);
    }
    if (getFont()) context->setFont(getFont());
    context->setFontSize(getFontSize());
    const float left = cellLeft();
    for (int p = 0; p < mRecord.count; ++p)
    {
        const HB_Rect cell{left, cellTop(p), mCellWidth, mCellHeight};
        if (HB_Colour* fill = getColour(kColourCellBackground))
        {
            context->setColour(fill);
            context->fillRect(cell);
        }
        if (mCellBorder > 0.f)
        {
            colourOr(kColourCellBorder, "black");
            // A stroke lies half on each side of its rectangle, so the rectangle is moved in by
            // half the border: a border of 2 on a 120 by 20 cell strokes 118 by 18 and stays
            // inside the cell.
            const float h = mCellBorder / 2.f;
            context->strokeRect({cell.x + h, cell.y + h, cell.w - mCellBorder, cell.h - mCellBorder},
                                mCellBorder);
        }
        colourOr(kColourText, "black");
        context->drawText(mRecord.entries[p].name, cell, getFontAlignment(), getFontVAlignment());
    }
    // Arrows come after all cells, so that their heads and lines aren't covered by a cell's fill.
    for (const Bundle& bundle : layoutBundles())
        drawBundle(context, bundle, bundle.from == mHoveredEntry);
}

// --- script ---

int HB_View_ModGraphView::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The base class writes its descriptors first and returns their count; the ones here follow
    // on, and the total is returned. The caller's array has to have room for both. Each descriptor
    // points straight at a member of this view.
    int n = HB_FontControl::getPropertyDescriptors(d);
    d[n++] = {kFloat, "Cell Height", nullptr, &mCellHeight, 10.f, 30.f, 20.f, 1.f};
    d[n++] = {kFloat, "Cell Width", nullptr, &mCellWidth, 80.f, 300.f, 120.f, 1.f};
    d[n++] = {kFloat, "Cell Border", nullptr, &mCellBorder, 0.f, 5.f, 2.f, 1.f};
    d[n++] = {kFloat, "Cell Distance", nullptr, &mCellDistance, 1.f, 30.f, 10.f, 1.f};
    d[n++] = {kFloat, "Line Width", nullptr, &mLineWidth, 0.1f, 5.f, 2.f, 0.1f};
    d[n++] = {kFloat, "Line Distance", nullptr, &mLineDistance, 2.f, 30.f, 15.f, 1.f};
    return n;
}
