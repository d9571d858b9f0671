// The segment envelope's input: hit tests, hover, clicks and drags with their value arithmetic, double
// clicks, the wheel, keys, the shape menu, the edit-mode "Magnified View" menu and the shape buttons.

#include "Controls/Envelopes/HB_View_SegmentEnvelope.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Objects/HB_UndoObject.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <algorithm>
#include <cmath>

namespace
{

// Kind of the shape menu's items, held in the low 16 bits of the item id; handleMenuPerformed()
// separates it from the shape in the high bits.
constexpr int32_t kSegmentEditingControlSpecific = 5;
constexpr int32_t kMagnifierItem = 16;
constexpr int kSlots = SegmentEnvelopeData::kSlots;

bool inside(const HB_Rect& r, vecT<float> p)
{
    return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

// Snap steps per view height.
float stepsFor(float height)
{
    // Taller views get a finer grid: 1 percent steps below 200 pixels, 0.5 percent below 400 and
    // 0.25 percent from there on.
    return height < 200.f ? 100.f : height < 400.f ? 200.f : 400.f;
}

} // namespace

HB_Rect HB_View_SegmentEnvelope::toolRect(int i, int32_t tool) const
{
    const HB_Rect R = segmentRect(i);
    // Three squares stacked with four equal gaps. For a segment 150 high and tools of 10 the gap
    // is 30, and the squares start 30, 70 and 110 below the top.
    const float T = mToolSize, gap = (R.h - 3.f * T) / 4.f;
    const auto x = static_cast<float>(R.x + (static_cast<double>(R.w) - T) / 2.0);
    // Relies on the three tool values following one another in SegmentPart.
    const int k = std::clamp(tool - partShapeTool, 0, 2); // only the three tools have rectangles
    return {x, R.y + static_cast<float>(k + 1) * gap + static_cast<float>(k) * T, T, T};
}

int32_t HB_View_SegmentEnvelope::hitTestSegment(vecT<float> p, int i) const
{
    // Takes the -1 of a missed segment, so callers can pass the result of segmentAtPoint()
    // unchecked; segmentRect() would clamp it to slot 0.
    if (i < 0 || i >= kSlots) return partNone;
    const HB_Rect R = segmentRect(i);
    if (!inside(R, p)) return partNone;
    // Handles are tested before tools and the maximum before the minimum, which settles overlaps
    // in a narrow segment. Parts the profile hides cannot be hit.
    if (mFlags.showHandles)
    {
        const float hw = mHandleWidth, hh = mHandleHeight;
        const float maxTop = R.y + (1.f - mEnvelope->max[i]) * (R.h - hh);
        const float minTop = R.y + (1.f - mEnvelope->min[i]) * (R.h - hh);
        // Four extra pixels above and below make the thin handle easier to grab.
        if (p.x >= R.x && p.x <= R.x + hw && p.y >= maxTop - 4.f && p.y <= maxTop + hh + 4.f)
            return partMaxHandle;
        if (p.x >= R.x + R.w - hw && p.x <= R.x + R.w && p.y >= minTop - 4.f && p.y <= minTop + hh + 4.f)
            return partMinHandle;
    }
    if (mFlags.showTools)
        for (int32_t tool : {partShapeTool, partCurveTool, partRatchetTool})
            if (inside(toolRect(i, tool), p)) return tool;
    return partNone;
}

// --- hover ---

bool HB_View_SegmentEnvelope::mouseEnter(vecT<float> previous, vecT<float> point)
{
    // The profile may have changed since the last drawing, and the hit test that follows reads the
    // flags.
    applyUsageProfile();
    mouseOver(previous, point);
    return true;
}

void HB_View_SegmentEnvelope::mouseOver(vecT<float> /*previous*/, vecT<float> point)
{
    const int s = segmentAtPoint(point);
    const bool changed = s != mHoveredSegment;
    mHoveredSegment = s;
    if (mFlags.showHandles || mFlags.showTools)
    {
        // Repaints when the part changes, even within one segment, because the part decides the
        // highlight colours. A miss arrives here as s = -1 and gives partNone.
        const int32_t part = hitTestSegment(point, s);
        if (part != mHoverPart)
        {
            mHoverPart = part;
            invalidate();
            return;
        }
    }
    if (changed) invalidate();
}

void HB_View_SegmentEnvelope::mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    mHoveredSegment = -1;
    invalidate();
}

// --- press and drag ---

bool HB_View_SegmentEnvelope::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return false;
    // Hides the handles and tools during the press; the next mouseOver() brings them back.
    mHoveredSegment = -1;
    mDragStartPoint = *p;
    mClickPart = partNone;
    const int s = segmentAtPoint(*p);
    // In a magnifier a press outside the enlarged segment navigates: the view moves to the
    // neighbour that was hit and no value is edited. A miss is ignored by moveMagnifierTo().
    if (mMagnifierSource && s != mMagnifyStep)
    {
        moveMagnifierTo(s);
        return false;
    }
    // Remembered for the whole gesture: a drag that does not run across segments keeps editing
    // this one, and the shape menu's answer is applied to it.
    mMenuSegment = s;
    mClickPart = hitTestSegment(*p, s);
    // The ratchet drag takes precedence over the menu, and replaces whatever part was hit.
    if (modifiers & kModifierContext)
    {
        if (mFlags.secondaryDragRatchet)
            mClickPart = partRatchetTool;
        else if (mFlags.secondaryClickMenu)
            return showShapeMenu(*p, s);
    }
    // In these profiles a press anywhere in a segment that hits no handle or tool bends its curve.
    if (mClickPart == partNone && mFlags.clickEditsCurve) mClickPart = partCurveTool;
    const float H = getBounds().h;
    mDragActive = false;
    // The lines above may have chosen a part although no segment was hit. It must be dropped,
    // since the cases below index the arrays with s.
    if (s < 0 && mClickPart != partNone) mClickPart = partNone;
    switch (mClickPart)
    {
    case partNone:
        if (!mMagnifier) return false;
        // With a magnifier linked, a press on no part selects the segment, and dragging on moves
        // the selection along with the pointer.
        mClickPart = partSelect;
        mDragActive = true;
        dragStep(*p);
        return true;
    case partMaxHandle:
    case partMinHandle:
        // Start values are kept in pixels so that dragStep() can add the pointer's travel
        // directly. In a view 200 high a maximum of 0.5 starts at 100, and dragging up by 50 gives
        // 150 / 200 = 0.75.
        mDragStartValue = H * (mClickPart == partMaxHandle ? mEnvelope->max[s] : mEnvelope->min[s]);
        // If set, the drag gives its level to whichever segment lies under the pointer, so one
        // stroke can level several.
        mDragActive = mFlags.dragLevelsAcross;
        break;
    case partShapeTool:
        // the middle of the shape's third of the view height: a click keeps the shape
        mDragStartValue = (static_cast<float>(std::clamp(mEnvelope->shape[s], 0, 2)) + 0.5f) * H / 3.f;
        break;
    case partCurveTool:
        mDragStartValue = H * mEnvelope->curve[s];
        // Fixed at the press for the whole drag. When the minimum lies above the maximum, dragging
        // up lowers the curve value instead of raising it.
        mCurveInverted = mEnvelope->min[s] > mEnvelope->max[s];
        break;
    case partRatchetTool:
        // One view height of travel changes the ratchet by 1.
        mDragStartValue = H * mEnvelope->ratchet[s];
        break;
    default:
        break;
    }
    mHoveredSegment = -1;
    invalidate();
    if (mMagnifierSource) mMagnifierSource->invalidate();
    return true;
}

int HB_View_SegmentEnvelope::dragSegmentAt(vecT<float> p) const
{
    // Unlike segmentAtPoint() this ignores y, so a level drag goes on above and below the view,
    // where the value is simply clamped. The right end is exclusive, so a shared edge belongs to
    // the upper slot.
    const float x0 = slotOrigin(), W = slotWidth();
    for (int k = 0; k < kSlots; ++k)
        if (x0 + static_cast<float>(k) * W <= p.x && p.x < x0 + static_cast<float>(k + 1) * W)
            return segmentOwner(*mEnvelope, k);
    return -1;
}

void HB_View_SegmentEnvelope::dragStep(vecT<float> p)
{
    const float H = getBounds().h;
    // The height is a divisor below.
    if (!(H > 0.f)) return;
    // Screen y grows downwards, so moving up gives a positive dy and a larger value.
    const float dy = mDragStartPoint.y - p.y, v = mDragStartValue + dy;
    // Follows the pointer while dragging across segments, otherwise stays with the pressed one.
    // Beyond the left or right end of the envelope the index is -1 and nothing is edited.
    const int s = mDragActive ? dragSegmentAt(p) : mMenuSegment;
    if (s < 0 || s >= kSlots) return;
    const float E = stepsFor(H);
    // Rounds to the nearest grid step. With H = 150 the grid has 100 steps, so v = 80 gives 53.33
    // and is stored as 0.53.
    const auto snapped = [H, E](float value) { return std::floor(value / H * E + 0.5f) / E; };
    SegmentEnvelopeData& b = *mEnvelope;
    switch (mClickPart)
    {
    case partMaxHandle:
        b.max[s] = std::clamp(snapped(v), 0.f, 1.f);
        showEditInfo("Max", 100.f * b.max[s]);
        break;
    case partMinHandle:
        b.min[s] = std::clamp(snapped(v), 0.f, 1.f);
        showEditInfo("Min", 100.f * b.min[s]);
        break;
    case partShapeTool:
    {
        // The upper limit just below 3 keeps the cast at 2 or less, the last shape.
        const float t = std::clamp(v / (H / 3.f), 0.f, 2.999f); // one view height steps through the three
        b.shape[s] = static_cast<int32_t>(t);
        syncShapeListeners();
        showEditInfo("Shape", t);
        break;
    }
    case partCurveTool:
        b.curve[s] = std::clamp(snapped(mCurveInverted ? mDragStartValue - dy : v), -1.f, 1.f);
        showEditInfo("Curve", 100.f * b.curve[s]);
        break;
    case partRatchetTool:
        b.ratchet[s] = std::clamp(snapped(v), 1.f, 4.f);
        showEditInfo("Ratchet", b.ratchet[s]);
        break;
    case partSelect:
        if (!mMagnifier) return;
        mSelectedSegment = s;
        mHoveredSegment = -1;
        setMagnifyStep(mMagnifier, this, s);
        syncShapeListeners();
        invalidate();
        // A selection leaves the block unchanged, so this returns before sendAndRedraw() would
        // send it.
        return;
    default:
        break;
    }
    sendAndRedraw();
}

bool HB_View_SegmentEnvelope::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (p) dragStep(*p);
    return false;
}

void HB_View_SegmentEnvelope::mouseUp(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // Applies the release position too, in case the pointer moved after the last drag event.
    if (p) dragStep(*p);
}

void HB_View_SegmentEnvelope::doubleClick(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p) return;
    const int s = segmentAtPoint(*p);
    if (s < 0) return;
    // A view that is no magnifier edits the segment directly, and so does a magnifier for its
    // enlarged segment. In a magnifier any other segment is moved to instead.
    if (s == mMagnifyStep || !mMagnifierSource)
    {
        // Taken before the block changes, so that the old state is still there to record.
        addParameterUndo(0);
        SegmentEnvelopeData& b = *mEnvelope;
        // Enlarged, a double click straightens the curve; in the whole view it swaps the two
        // levels and so turns the segment upside down.
        if (mMagnifyStep >= 0)
            b.curve[s] = 0.f;
        else
            std::swap(b.min[s], b.max[s]);
        sendAndRedraw();
        return;
    }
    moveMagnifierTo(s);
}

// --- wheel and keys ---

void HB_View_SegmentEnvelope::mouseWheel(int /*dx*/, int dy, uint32_t modifiers, const vecT<float>* /*p*/,
                                         int /*phase*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !(mFlags.wheelCyclesShape || mFlags.wheelEditsRatchet)) return;
    if (const HB_parameter* parameter = getParamInfo(0); parameter && !viewMan->getWheelEditFlag())
    {
        // one undo step per wheel gesture: the view manager clears the flag when the gesture ends
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", parameter, this));
        viewMan->setWheelEditFlag(true);
    }
    // Uses the view manager's pointer position, as the point passed in is ignored.
    const int s = segmentAtPoint(viewMan->getMousePosition());
    if (s < 0) return;
    const int d = dy > 0 ? 1 : -1;
    SegmentEnvelopeData& b = *mEnvelope;
    if (mFlags.wheelCyclesShape)
    {
        // Wraps in both directions. The extra + 3 is needed because % keeps the sign: from 0
        // downwards, -1 % 3 is -1 and becomes 2; from 2 upwards, 3 % 3 gives 0.
        b.shape[s] = ((std::clamp(b.shape[s], 0, 2) + d) % 3 + 3) % 3;
        sendAndRedraw();
        showEditInfo("Shape", static_cast<float>(b.shape[s]));
        syncShapeListeners();
    }
    if (mFlags.wheelEditsRatchet)
    {
        // A notch moves the ratchet by 0.1, or by 0.01 with the fine modifier, and stops at 1 and
        // 4.
        b.ratchet[s] = std::clamp(
            b.ratchet[s] + static_cast<float>(d) * ((modifiers & kModifierFine) ? 0.01f : 0.1f), 1.f, 4.f);
        sendAndRedraw();
        showEditInfo("Ratchet", b.ratchet[s]);
    }
}

bool HB_View_SegmentEnvelope::selectNeighbour(bool next)
{
    int target = -1;
    if (next)
    {
        // Skips inactive slots, which are covered by a longer segment. With nothing selected the
        // search forward starts at slot 0, and the search backward finds nothing.
        for (int k = mSelectedSegment + 1; k < kSlots && target < 0; ++k)
            if (mEnvelope->segmentActive(k)) target = k;
    }
    else
        for (int k = mSelectedSegment - 1; k >= 0 && target < 0; --k)
            if (mEnvelope->segmentActive(k)) target = k;
    // At either end the key still counts as handled, so it is not passed on to the base class.
    if (target < 0) return true;
    // The selection lives in both linked views, so the move is made from whichever side received
    // the key. A view without a link keeps its selection.
    if (mMagnifierSource) moveMagnifierTo(target);
    if (mMagnifier)
    {
        mSelectedSegment = target;
        setMagnifyStep(mMagnifier, this, target);
        invalidate();
        mMagnifier->invalidate();
        syncShapeListeners();
        mMagnifier->syncShapeListeners();
    }
    return true;
}

bool HB_View_SegmentEnvelope::handleKeyEvent(int charCode, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    switch (charCode)
    {
    case 8:
    case 13:
    case 43:
    case 45:
        // Opens one undo step for a run of key presses: the flag stays set, so further keys add no
        // more while the edit is open. It is set just when the undo was really added.
        if (viewMan && !viewMan->getUndo().isKeyEditOpen() && addParameterUndo(0))
            viewMan->getUndo().setKeyEditOpen(true);
        if (charCode == 43 || charCode == 45) invalidate();
        return true;
    case 28:
    case 29:
        // The coarse modifier turns codes 28 and 29 into previous and next segment; without it
        // they go to the base class.
        if (modifiers & kModifierCoarse) return selectNeighbour(charCode == 29);
        break;
    default:
        break;
    }
    return HB_ViewControl::handleKeyEvent(charCode, modifiers);
}

// --- shape buttons ---

void HB_View_SegmentEnvelope::listenerValueChanged(int listenPort, const void* value,
                                                   const HB_PortDescriptor*)
{
    // Ignores the echo of syncShapeListeners() setting the buttons itself.
    if (mUpdatingListeners) return;
    // A button going off changes no shape, but still reaches the refresh at the end, which
    // switches the current shape's button on again. That gives the three their radio behaviour.
    if (value && *static_cast<const float*>(value) != 0.f && listenPort >= 0 && listenPort < 3)
    {
        HB_ViewMan* viewMan = getViewMan();
        if (mSelectedSegment < 0)
            HB_STD::debugPrint("HB_View_SegmentEnvelope::listenerValueChanged but selectedSegment is -1");
        else
        {
            // Must precede the assignment below, so that the undo is created while the old shape
            // is still in the block.
            if (const HB_parameter* parameter = getParamInfo(0); parameter && viewMan)
                viewMan->addUndo(
                    new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", parameter, this));
            mEnvelope->shape[mSelectedSegment] = listenPort;
            sendAndRedraw();
        }
    }
    syncShapeListeners();
}

// --- menus ---

bool HB_View_SegmentEnvelope::showShapeMenu(vecT<float> p, int s)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || s < 0) return false;
    viewMan->getMainMenu(this, p, 0);
    const char* titles[] = {"Saw", "Square", "Triangle"};
    for (int k = 0; k < 3; ++k)
        viewMan->addNativeMenuItem(0, (k + 1) * 65536 + kSegmentEditingControlSpecific, titles[k], nullptr,
                                   0x20000u | (mEnvelope->shape[s] == k ? 0x40000u : 0u), nullptr);
    return viewMan->popUpMenu(0, 0) != 0;
}

int HB_View_SegmentEnvelope::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                                 const HB_NativeMenuEntry* item)
{
    if (!chosen || !item) return 1;
    const int32_t kind = item->id & 0xffff, v = item->id >> 16;
    if (source == 0 && kind == kSegmentEditingControlSpecific)
    {
        // Uses the segment remembered by mouseDown(), because the pointer may be elsewhere by the
        // time an item is chosen.
        if (v >= 1 && v <= 3 && mMenuSegment >= 0 && mMenuSegment < kSlots)
            mEnvelope->shape[mMenuSegment] = v - 1;
        syncShapeListeners();
        sendAndRedraw();
        return 1;
    }
    if (source == kEditMenuSource && kind == kMagnifierItem)
    {
        // performEditMenu() stored the candidate view in the item's data.
        auto* chosenView = static_cast<HB_ViewControl*>(item->data);
        // Sets just this side of the link; the chosen view learns its source and step from
        // setMagnifyStep() when a segment is next selected here.
        mMagnifier = dynamic_cast<HB_View_SegmentEnvelope*>(chosenView);
        return 1;
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}

int32_t HB_View_SegmentEnvelope::performEditMenu(vecT<float> point, bool popUp)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return HB_ViewControl::performEditMenu(point, false);
    if (popUp)
    {
        // The main menu is started here and shown at the very end, so the base class is called
        // with popUp false and the items of both land in one menu.
        viewMan->getMainMenu(this, point, kEditMenuSource);
        viewMan->addNativeMenuItem(0, 0, getName(), nullptr, 0, nullptr);
    }
    HB_ViewControl::performEditMenu(point, false);
    // A view that already serves as a magnifier is not offered one of its own.
    if (!mMagnifierSource)
    {
        const int32_t submenu = viewMan->addNativeSubMenu(0, "Magnified View", nullptr, true);
        int visited = 0, found = 0;
        // Walks the control tree with its own stack instead of recursion. Null siblings, children
        // and even a null root are pushed freely and dropped when popped.
        std::vector<HB_Tree*> stack{viewMan->getRootControl()};
        while (!stack.empty())
        {
            HB_Tree* node = stack.back();
            stack.pop_back();
            if (!node) continue;
            ++visited;
            auto* other = dynamic_cast<HB_View_SegmentEnvelope*>(node);
            // Leaves out this view, since a view must not magnify itself, and views with this edit
            // flag set. Without a valid submenu nothing is added.
            if (other && other != this && !(other->getEditFlags() & 0x1000000u) && submenu > 0)
            {
                viewMan->addNativeMenuItem(submenu, kMagnifierItem, other->getName(), nullptr,
                                           other == mMagnifier ? 0x60000u : 0u, other);
                ++found;
            }
            stack.push_back(node->getNextSibling());
            stack.push_back(node->getFirstChild());
        }
        HB_STD::debugPrint("Palette_MenuMaker visitied %d controls, found %d Palettes", visited, found);
    }
    return popUp ? viewMan->popUpMenu(0, 0) : 1;
}
