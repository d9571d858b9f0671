/*
 * Lets the user edit one of eight multi-stage envelopes with the mouse and menus. Incoming blocks
 * are repaired into mBlocks, and mShown selects the one that shown() edits and sendShown() passes
 * on. A press chooses mDragKind, dragTo routes each movement to the handler for that kind, and
 * mouseUp sends the result and clears the state. Edit mode and snaps exist both as members and
 * packed in the block, so decodeSettings must follow a change of block and storeSettings a change
 * of member. mVisibleUnits and mScrollStart hold the requested view, from which alignTimeAxis
 * derives the range used for drawing positions.
 */
#include "Controls/Envelopes/HB_View_MultiStage.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{

const int32_t kBlockKinds[] = {k_complex};
const int32_t kMeterKinds[] = {k_meter};
// Blocks and phases alternate in groups of four: envelope 1 uses ports 0 and 4, envelope 5 uses
// ports 8 and 12. The index arithmetic in setParameterValue and the order in connectParameterPort
// depend on this layout.
const HB_PortDescriptor kPorts[HB_View_MultiStage::kNumPorts] = {
    {0, "MSEG1", 1, kBlockKinds},   {1, "MSEG2", 1, kBlockKinds},   {2, "MSEG3", 1, kBlockKinds},
    {3, "MSEG4", 1, kBlockKinds},   {4, "Phase1", 1, kMeterKinds},  {5, "Phase2", 1, kMeterKinds},
    {6, "Phase3", 1, kMeterKinds},  {7, "Phase4", 1, kMeterKinds},  {8, "MSEG5", 1, kBlockKinds},
    {9, "MSEG6", 1, kBlockKinds},   {10, "MSEG7", 1, kBlockKinds},  {11, "MSEG8", 1, kBlockKinds},
    {12, "Phase5", 1, kMeterKinds}, {13, "Phase6", 1, kMeterKinds}, {14, "Phase7", 1, kMeterKinds},
    {15, "Phase8", 1, kMeterKinds}};
const HB_Name32 kColourNames[HB_View_MultiStage::kNumColourSlots] = {
    "Background", "Border",     "Dot",      "Line",      "Text",      "SelectDot", "Grid",
    "SelectLoop", "LoopRegion", "ShadeEnv", "LoopPoint", "PhaseLine", "OffLine",   "Fill"};
const HB_Name32 kGraphicNames[HB_View_MultiStage::kNumGraphicSlots] = {"Background", "EnvDrag0", "EnvDrag1",
                                                                       "EnvDrag2", "MultiEnv"};
const HB_Name32 kDotShapes[] = {"square", "circle", ""};
// Low half of the ids of this control's own menu items, by which handleMenuPerformed tells them
// from other entries.
constexpr int32_t kControlSpecific = 5;
// Compared with dx * dx + dy * dy, so a point is caught within about 7.7 pixels.
constexpr float kPickDistance = 59.f; // squared pixels

HB_MultiStageBlock& copyBuffer()
{
    static HB_MultiStageBlock buffer{}; // shared by every MSEG editor of the process (GUI thread)
    return buffer;
}

// A separate flag is needed because the zeroed buffer looks like an ordinary block with no
// segments and could not show that nothing was copied.
bool& copyFilled()
{
    static bool filled = false;
    return filled;
}

// Rounds halves up for v >= 0, which its callers pass: 2.5 becomes 3. Truncation moves negative
// values toward 0, so -1.5 would become -1.
float roundHalfUp(float v)
{
    return std::trunc(v + 0.5f);
}

// Command in the upper 16 bits, marker in the lower; handleMenuPerformed splits the id again with
// a shift and a mask.
int32_t itemId(int32_t command)
{
    return command * 65536 + kControlSpecific;
}

} // namespace

HB_ViewControl* HB_View_MultiStage::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_MultiStage(viewMan, bounds);
}

HB_View_MultiStage::HB_View_MultiStage(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("MultiStage");
    setup(0, kNumPorts, kPorts, 0, nullptr, kNumColourSlots, kColourNames, kNumGraphicSlots, kGraphicNames,
          true);
    listenFor(kListenedSourceInUse);
    // All slots need valid blocks before anything reads shown(), and updatePlotArea has to precede
    // alignTimeAxis, which divides by the plot width.
    mBlocks.fill(makeFreshMultiStageBlock());
    updatePlotArea();
    alignTimeAxis();
    setTimerActive(true);
}

bool HB_View_MultiStage::copyBufferFilled()
{
    return copyFilled();
}

int HB_View_MultiStage::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    // The descriptors carry the addresses of the members themselves, and d must have room for all
    // the entries copied below.
    const Descriptor own[] = {
        describe("layerOffset", kInteger, nullptr, &mLayerOffset, 0.f, 28.f, 0.f, 1.f),
        describe("alpha icon off", kFloat, nullptr, &mAlphaIconOff, 0.f, 100.f, 100.f, 1.f),
        describe("line width", kFloat, nullptr, &mLineWidth, 1.f, 10.f, 1.f, 0.1f),
        describe("dot size", kFloat, nullptr, &mDotSize, 3.f, 10.f, 5.f, 0.1f),
        describe("dot shape", kInteger, kDotShapes, &mDotShape, 0.f, 1.f, 0.f, 1.f),
    };
    std::copy(std::begin(own), std::end(own), d);
    return static_cast<int>(std::size(own));
}

// --- geometry ---

void HB_View_MultiStage::updatePlotArea()
{
    // Leaves 5 pixels at either side, 12 above for the loop markers and 16 below for the mode
    // icons.
    const HB_Rect& b = getBounds();
    mPlot = {b.x + 5.f, b.y + 12.f, b.w - 10.f, b.h - 28.f};
}

void HB_View_MultiStage::alignTimeAxis()
{
    // one time unit spans a whole number of pixels
    const float w = mPlot.w > 0.f ? mPlot.w : 1.f;
    // A 500 pixel plot showing 16 units has 31.25 pixels per unit; this is rounded to 31 and the
    // range widened to about 16.13 units. At least one pixel per unit remains.
    const float ppu = w / mVisibleUnits;
    const float whole = std::max(roundHalfUp(ppu), 1.f);
    mViewRange = mVisibleUnits / (whole / ppu);
    mViewOffset = mScrollStart + (std::trunc(mPlot.x) - mPlot.x) / w * mViewRange;
}

float HB_View_MultiStage::screenX(float t) const
{
    // Inverse of timeAt. Dividing by mViewRange relies on alignTimeAxis having run.
    return mPlot.x + (t - mViewOffset) / mViewRange * mPlot.w;
}

float HB_View_MultiStage::screenY(float v) const
{
    return mPlot.y + mPlot.h - v * mPlot.h;
}

float HB_View_MultiStage::timeAt(float px) const
{
    // A plot without width answers with the left edge instead of dividing by zero.
    return mPlot.w > 0.f ? (px - mPlot.x) / mPlot.w * mViewRange + mViewOffset : mViewOffset;
}

// --- blocks and settings ---

void HB_View_MultiStage::decodeSettings()
{
    // Refreshes the members from the shown block. Needed whenever mShown or the block's contents
    // change, or the next storeSettings would write the previous settings into this block.
    const HB_MultiStageSettings s = unpackMultiStageSettings(shown().settings);
    mEditMode = s.editMode;
    mUnitSnap = static_cast<float>(s.unitSnap);
    mValueSnap = static_cast<float>(s.valueSnap);
}

void HB_View_MultiStage::storeSettings()
{
    // Rebuilds the whole settings word but does not send it; callers follow with sendShown.
    shown().settings = packMultiStageSettings(
        {mEditMode, static_cast<int32_t>(mUnitSnap), static_cast<int32_t>(mValueSnap)});
}

void HB_View_MultiStage::sendShown()
{
    // Passes the slot's own address, which setParameterValue recognises and does not copy onto
    // itself.
    setAndSendParameterValue(blockPort(mShown), &shown());
}

bool HB_View_MultiStage::connectParameterPort(int i, const HB_parameter* parameter)
{
    // Port of each envelope in envelope order. The check runs before the base class connects port
    // i, so the lowest connected envelope ends up shown: connecting port 9 first shows envelope
    // index 5, and connecting port 2 later changes that to index 2.
    static constexpr int kOrder[kEnvelopes] = {0, 1, 2, 3, 8, 9, 10, 11};
    for (int e = 0; e < kEnvelopes && parameter; ++e)
    {
        if (getParamInfo(kOrder[e])) break; // an earlier block port is connected: the shown envelope stays
        if (kOrder[e] == i)
        {
            mShown = e;
            break;
        }
    }
    return HB_ViewControl::connectParameterPort(i, parameter);
}

void HB_View_MultiStage::setParameterValue(int i, const void* value)
{
    if (i < 0 || i >= kNumPorts || (i % 8) >= 4) return; // phases are polled, never delivered
    HB_ViewControl::setParameterValue(i, value);
    // Ports 0..3 map to slots 0..3 and ports 8..11 to slots 4..7; the test above has already
    // dropped the phase ports.
    const int e = i < 4 ? i : i - 4;
    HB_MultiStageBlock& slot = mBlocks[static_cast<size_t>(e)];
    if (value == &slot) return;
    const HB_parameter* parameter = getParamInfo(i);
    if (!value || !parameter)
    {
        HB_STD::debugPrint(
            "HB_View_MultiStage::setParameterValue ( int inNumPort, void* inValue ) value NULL");
        return;
    }
    // a complex parameter declares its data size as its maximum; never more than one block is read
    const float declared = parameter->maxValue;
    // The bounds keep the conversion to size_t defined. NaN, negative and huge sizes become 0, and
    // readMultiStageBlock then yields a fresh block.
    const size_t size = declared > 0.f && declared < 1e6f ? static_cast<size_t>(declared) : 0;
    readMultiStageBlock(value, size, slot);
    // Reads the shown block even if another slot was just filled, in which case the members keep
    // matching values.
    decodeSettings();
}

void HB_View_MultiStage::setVisible(bool on, uint32_t layerMask, bool withSiblings)
{
    HB_ViewControl::setVisible(on, layerMask, withSiblings);
    // The lowest set layer bit picks the envelope: mask 0x20 with layer offset 3 gives 5 - 3 = 2.
    // An empty mask is handled apart because __builtin_ctz is undefined for 0.
    const int index = !on ? 0 : layerMask == 0 ? 32 : __builtin_ctz(layerMask);
    const int e = index - mLayerOffset;
    if (e >= 0 && e < kEnvelopes && getParamInfo(blockPort(e)))
    {
        mShown = e;
        decodeSettings();
    }
}

void HB_View_MultiStage::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == HB_View_Interface::kMessageSourceInUse && data)
        for (int e = 0; e < kEnvelopes; ++e)
        {
            // Unconnected envelopes are passed over, so a source name takes effect only for an
            // envelope that has a parameter.
            if (!getParamInfo(blockPort(e))) continue;
            char name[8];
            std::snprintf(name, sizeof name, "MSEG%d", e + 1);
            if (std::strcmp(name, static_cast<const char*>(data)) != 0) continue;
            const bool active = value != 0;
            // Repaints only on a real change, since the same state may be reported repeatedly.
            if (active != mSourceActive[static_cast<size_t>(e)])
            {
                mSourceActive[static_cast<size_t>(e)] = active;
                invalidate();
            }
            break;
        }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

void HB_View_MultiStage::timer()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    const HB_parameter* phase = getParamInfo(phasePort(mShown));
    if (!isVisible() || mPointerMode == 0 || !phase || !viewInterface) return;
    const auto* value = static_cast<const float*>(viewInterface->getParameterValue(phase->paramNumber));
    if (!value) return;
    // The coarse pointer moves in steps above 0.1, the fine one above 0.02. mLastPhase changes
    // only with a repaint, so slow movement adds up: in coarse mode 0.50 to 0.55 is skipped, but
    // 0.61 repaints.
    const float threshold = mPointerMode == 1 ? 0.1f : 0.02f;
    if (std::fabs(*value - mLastPhase) > threshold)
    {
        mLastPhase = *value;
        invalidate();
    }
}

// --- points ---

int HB_View_MultiStage::nearestPoint(vecT<float> p)
{
    // Finds the closest used point within the pick distance, or -1. The strict comparison gives
    // coincident points to the lowest index. As a side effect mGrab records the offset from
    // pointer to point, which dragPoint adds back so the point does not jump under the pointer.
    const HB_MultiStageBlock& b = shown();
    int best = -1;
    float bestDistance = kPickDistance;
    for (int i = 0; i <= std::min(b.numSegments, HB_MultiStageBlock::kMaxSegments); ++i)
    {
        const float dx = screenX(b.points[i].x) - p.x, dy = screenY(b.points[i].y) - p.y;
        const float d = dx * dx + dy * dy;
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
            mGrab = {dx, dy};
        }
    }
    return best;
}

int HB_View_MultiStage::hitSegment(vecT<float> p) const
{
    const HB_MultiStageBlock& b = mBlocks[static_cast<size_t>(mShown)];
    const float t = timeAt(p.x);
    if (t < b.points[0].x) return -1;
    int k = 0;
    // Looks for the first segment ending after t, so segments of zero width are passed over. Times
    // before the first point or beyond the last one hit nothing.
    while (k < b.numSegments && !(b.points[k + 1].x > t))
        ++k;
    if (k >= b.numSegments) return -1;
    const HB_MultiStageSegmentCurve curve = multiStageSegmentCurve(b, k);
    // Approximates part of the curve by the box around two samples. Boxes flatter than 5 pixels
    // gain 2.5 above and below, without which a level segment could hardly be hit.
    const auto boxHit = [&](float s0, float s1)
    {
        const vecT<float> a = curve.at(s0), e = curve.at(s1);
        const float x = screenX(a.x), w = screenX(e.x) - x;
        float y = std::min(screenY(a.y), screenY(e.y)), h = std::fabs(screenY(e.y) - screenY(a.y));
        if (h < 5.f)
        {
            y -= 2.5f;
            h += 5.f;
        }
        return w >= 0.f && p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h;
    };
    // Five boxes cover the curve, then four more shifted by half a box cover the places where
    // neighbouring boxes meet just at a corner.
    for (float s = 0.f; s < 0.95f; s += 0.2f)
        if (boxHit(s, s + 0.2f)) return k;
    for (float s = 0.1f; s < 0.85f; s += 0.2f)
        if (boxHit(s, s + 0.2f)) return k;
    return -1;
}

void HB_View_MultiStage::removePoint(int i)
{
    HB_MultiStageBlock& b = shown();
    // Point 0 anchors the envelope at time 0 and cannot be removed.
    if (i <= 0 || i > b.numSegments) return;
    const HB_MultiStagePoint removed = b.points[i];
    for (int k = i; k < b.numSegments; ++k)
        b.points[k] = b.points[k + 1];
    // Parks the removed record in the slot that falls out of use, so the array keeps all its
    // records.
    b.points[b.numSegments] = removed;
    // Keeps the loop on its points: with loop 4 to 12, removing point 2 gives 3 to 11, and
    // removing point 4 gives 4 to 11. If both ends sat on the removed point, the end moves down
    // first and the start follows it.
    if (i < b.loopStart) --b.loopStart;
    if (i <= b.loopEnd) --b.loopEnd;
    if (b.loopEnd < b.loopStart) b.loopStart = b.loopEnd;
    --b.numSegments;
}

void HB_View_MultiStage::insertPoint(float t, float v)
{
    HB_MultiStageBlock& b = shown();
    // Another point would need index kMaxPoints, past the array; a full envelope stays as it is.
    if (b.numSegments >= HB_MultiStageBlock::kMaxSegments) return;
    t = std::clamp(t, 0.f, HB_MultiStageBlock::kMaxTime);
    v = std::clamp(v, 0.f, 1.f);
    // The search begins at 1 so nothing lands before point 0, and a point at an equal time goes
    // after the existing one.
    int j = 1;
    while (j <= b.numSegments && !(b.points[j].x > t))
        ++j;
    // Shifts from the top down; going upward would copy one record over all the later ones.
    for (int k = b.numSegments + 1; k > j; --k)
        b.points[k] = b.points[k - 1];
    // The new point inherits the bend of the segment it splits, so both halves start with the same
    // bend values.
    b.points[j] = {t, v, b.points[j - 1].bendX, b.points[j - 1].bendY};
    // Loop ends at or after the new index move along with their points: inserting at index 3 turns
    // loop 4 to 12 into 5 to 13.
    if (b.loopStart >= j) ++b.loopStart;
    if (b.loopEnd >= j) ++b.loopEnd;
    ++b.numSegments;
}

// --- mouse ---

bool HB_View_MultiStage::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    // Tests the areas in a fixed order: mode icons at the bottom, loop markers at the top, then
    // the plot. A press in either strip that hits nothing there still goes on to plotMouseDown.
    if (!p) return false;
    mLastPointer = mDownPoint = *p;
    mDownAbsolute = getViewMan() ? getViewMan()->getMouseLocation() : *p;
    mMoved = false;
    mLastDrag = {0.f, 0.f};
    const HB_Rect& b = getBounds();
    HB_MultiStageBlock& blk = shown();
    if (p->y > b.y + b.h - 14.f)
        for (int i = 0; i < 3; ++i)
        {
            const HB_Rect& r = mIconRects[static_cast<size_t>(i)];
            if (!(p->x >= r.x && p->x <= r.x + r.w && p->y >= r.y && p->y <= r.y + r.h)) continue;
            // Choosing a different mode changes the block's settings word, so it is stored and
            // sent; a click on the current mode changes nothing.
            if (i != mEditMode)
            {
                mEditMode = i;
                storeSettings();
                sendShown();
            }
            return false;
        }
    if (p->y < b.y + 10.f)
    {
        // The markers are picked 3 pixels outside their points, the start to the left and the end
        // to the right.
        const float xs = screenX(blk.points[blk.loopStart].x), xe = screenX(blk.points[blk.loopEnd].x);
        if (std::fabs(xs - 3.f - p->x) < 8.f)
        {
            // The start is tested first, so with both ends on one point the end would be hard to
            // reach. With both at pixel 100, a press at 103 takes the end and one at 97 the start.
            mDragKind = blk.loopStart == blk.loopEnd && p->x > xs ? kDragLoopEnd : kDragLoopStart;
            invalidate();
            return true;
        }
        if (std::fabs(xe + 3.f - p->x) < 8.f)
        {
            mDragKind = kDragLoopEnd;
            invalidate();
            return true;
        }
    }
    return plotMouseDown(*p, modifiers);
}

bool HB_View_MultiStage::plotMouseDown(vecT<float> p, uint32_t modifiers)
{
    HB_MultiStageBlock& blk = shown();
    const int i = nearestPoint(p);
    // Points take precedence over segments, and segments over the background. The selection made
    // here is what dragPoint moves.
    mSelectedPoint = i;
    if (i >= 0)
    {
        if (modifiers & kModifierContext) return showPointMenu(p, i);
        if (modifiers & kModifierCommand)
        {
            mSelectedPoint = -1;
            // Keeps at least one segment. After the removal the press stays in erase mode, so
            // dragging on clears further points.
            if (blk.numSegments < 2) return false;
            removePoint(i); // never point 0
            sendShown();
            mDragKind = kDragErase;
            return true;
        }
        mFine = (modifiers & kModifierFine) != 0;
        // The coarse modifier swaps the two behaviours: it draws levels in modes 0 and 1, and
        // moves a point in mode 2.
        mDragKind =
            (mEditMode == 2) != ((modifiers & kModifierCoarse) != 0) ? kDragDrawLevels : kDragMovePoint;
        invalidate();
        return true;
    }
    if (modifiers & kModifierCommand)
    {
        if (blk.numSegments < HB_MultiStageBlock::kMaxSegments)
        {
            // Time and level may lie outside the envelope here; insertPoint clamps both. The press
            // then returns false without choosing a drag kind.
            insertPoint(timeAt(p.x), (mPlot.y + mPlot.h - p.y) / mPlot.h);
            sendShown();
        }
        return false;
    }
    mHoveredSegment = hitSegment(p);
    if (mHoveredSegment < 0)
    {
        if (modifiers & kModifierContext) return showBackgroundMenu(p);
        mDragKind = kDragScrollZoom;
        mDragBend = {0.f, 0.f};
        return true;
    }
    HB_MultiStagePoint& k = blk.points[mHoveredSegment];
    // Drops the weaker bend, which has no effect on the drawn curve, before the drag starts. A tie
    // clears bendX, matching the choice in multiStageSegmentCurve.
    if (std::fabs(k.bendX) <= std::fabs(k.bendY))
        k.bendX = 0.f;
    else
        k.bendY = 0.f;
    // The drag accumulates from the current bend, so the first movement does not jump.
    mDragBend = {k.bendX, k.bendY};
    mAllSegments = (modifiers & kModifierCoarse) != 0;
    mDragKind = kDragBend;
    invalidate();
    return true;
}

bool HB_View_MultiStage::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // Repeated events at the same position are dropped, which avoids sending the block again for
    // nothing.
    if (!p || (p->x == mLastDrag.x && p->y == mLastDrag.y)) return false;
    mLastDrag = *p;
    dragTo(*p, true);
    return false;
}

void HB_View_MultiStage::dragTo(vecT<float> p, bool send)
{
    // Positive when the pointer moves left or up. mLastPointer is advanced by the handlers that
    // need relative movement, not here, so each decides how much of a movement it has used.
    const float dx = mLastPointer.x - p.x, dy = mLastPointer.y - p.y;
    switch (mDragKind)
    {
    case kDragMovePoint:
        dragPoint(p);
        break;
    case kDragScrollZoom:
        dragScrollZoom(p, dx, dy);
        break;
    case kDragBend:
        dragBend(p, dy);
        break;
    case kDragDrawLevels:
        dragLevels(p);
        break;
    case kDragErase:
        // Removes points as the pointer comes within reach of them until one segment is left;
        // point 0 is skipped.
        if (shown().numSegments >= 2)
            if (const int i = nearestPoint(p); i > 0) removePoint(i);
        break;
    case kDragLoopStart:
    case kDragLoopEnd:
        dragLoop(p, dx, mDragKind == kDragLoopStart);
        break;
    default:
        return;
    }
    // Scrolling and zooming alter just the view, so the block is not sent for them.
    if (send && mDragKind != kDragScrollZoom) sendShown();
    invalidate();
}

void HB_View_MultiStage::dragPoint(vecT<float> p)
{
    HB_MultiStageBlock& b = shown();
    const int i = mSelectedPoint;
    if (i < 0 || i > b.numSegments) return;
    // Adds the grab offset from nearestPoint and turns the pixel into a level with 1 at the top.
    float level = std::clamp((mPlot.h - (p.y + mGrab.y - mPlot.y)) / mPlot.h, 0.f, 1.f);
    float x = 0.f;
    // Point 0 keeps time 0. Later points stop at the previous neighbour, and at the next one too
    // unless mode 1 carries the following points along. The last point stops at kMaxTime.
    if (i > 0)
    {
        x = std::max(timeAt(p.x + mGrab.x), b.points[i - 1].x);
        if (i == b.numSegments)
            x = std::min(x, HB_MultiStageBlock::kMaxTime);
        else if (mEditMode != 1 && b.points[i + 1].x < x)
            x = b.points[i + 1].x;
    }
    if (x == b.points[i].x && level == b.points[i].y) return;
    // Scrolls the view just far enough to keep the point visible. Only mViewOffset moves; the next
    // alignTimeAxis sets it again from mScrollStart.
    if (x > b.points[i].x && x - mViewRange > mViewOffset) mViewOffset = x - mViewRange;
    if (x < b.points[i].x && x < mViewOffset) mViewOffset = x;
    // With unit snap 4, time 2.3 becomes 9.2, then 9, then 2.25. The fine modifier, read at the
    // press, turns both snaps off for the whole drag.
    if (!mFine)
    {
        if (mUnitSnap > 0.f)
            x = std::min(roundHalfUp(x * mUnitSnap) / mUnitSnap, HB_MultiStageBlock::kMaxTime);
        if (mValueSnap > 0.f) level = std::min(roundHalfUp(level * mValueSnap) / mValueSnap, 1.f);
    }
    if (mEditMode == 1)
    {
        // Taken before point i changes, so the same shift reaches all later points and their
        // spacing is kept. Points that would pass kMaxTime gather there.
        const float shift = x - b.points[i].x;
        for (int k = i; k <= b.numSegments; ++k)
            b.points[k].x = std::min(b.points[k].x + shift, HB_MultiStageBlock::kMaxTime);
    }
    else
        b.points[i].x = x;
    b.points[i].y = level;
    mMoved = true;
}

void HB_View_MultiStage::dragScrollZoom(vecT<float> p, float dx, float dy)
{
    // Every 4 pixels of vertical movement change the view by a quarter unit: 10 pixels up give 2
    // steps, or 0.5 units more.
    float step = std::trunc(dy * 0.25f) * 0.25f;
    step = std::clamp(mVisibleUnits + step, 1.f, 128.f) - mVisibleUnits;
    if (step != 0.f)
    {
        mVisibleUnits += step;
        // Moves the start so that the time under the pointer stays in place: growing by 2 units
        // with the pointer mid-plot moves the start back by 1.
        mScrollStart += (mPlot.x - p.x) * step / mPlot.w;
        // Advanced only when a step was taken, so slow movements of less than 4 pixels add up
        // instead of getting lost.
        mLastPointer.y = p.y;
    }
    // The limit at 0 comes first and the limit at 128 second; as at most 128 units are visible,
    // the second cannot push the start below 0.
    mScrollStart = std::max(0.f, mScrollStart + dx * mVisibleUnits / mPlot.w);
    if (mVisibleUnits + mScrollStart > 128.f) mScrollStart = 128.f - mVisibleUnits;
    mLastPointer.x = p.x;
    alignTimeAxis();
}

void HB_View_MultiStage::dragBend(vecT<float> p, float dy)
{
    HB_MultiStageBlock& b = shown();
    const float dx = mLastPointer.x - p.x;
    mLastPointer = p;
    if (dy == 0.f || mHoveredSegment < 0) return;
    // 100 pixels make a full bend. The sum itself is not clamped, so after overshooting a limit
    // the pointer must come back the same distance before the bend changes.
    mDragBend.x += dx * 0.01f;
    mDragBend.y += dy * 0.01f;
    const float bx = std::clamp(mDragBend.x, -1.f, 1.f), by = std::clamp(mDragBend.y, -1.f, 1.f);
    // A segment's bend lives in its first point, so the last used point is left out: 16 segments
    // touch points 0 to 15.
    const int first = mAllSegments ? 0 : mHoveredSegment,
              last = mAllSegments ? b.numSegments - 1 : mHoveredSegment;
    for (int k = first; k <= last; ++k)
    {
        b.points[k].bendX = bx;
        b.points[k].bendY = by;
    }
    mMoved = true;
}

void HB_View_MultiStage::dragLevels(vecT<float> p)
{
    HB_MultiStageBlock& b = shown();
    // Changes one level per event and leaves times alone. Only the horizontal distance counts, and
    // going downward lets the later of two points at the same time win.
    for (int i = b.numSegments; i >= 0; --i)
        if (std::fabs(screenX(b.points[i].x) - p.x) < 6.f)
        {
            b.points[i].y = std::clamp((mPlot.y + mPlot.h - p.y) / mPlot.h, 0.f, 1.f);
            return;
        }
}

void HB_View_MultiStage::dragLoop(vecT<float> p, float dx, bool start)
{
    HB_MultiStageBlock& b = shown();
    const float t = timeAt(p.x);
    int32_t& target = start ? b.loopStart : b.loopEnd;
    // Moving right, the scan runs downward and finds the last point already passed; moving left,
    // it runs upward and finds the first point still ahead. With unit spacing, a start at 2
    // dragged right to time 5.4 goes to point 5, and one at 4 dragged left to 1.5 goes to point 2.
    // The scan ranges keep the start at or before the end.
    if (dx <= 0.f)
    {
        const int from = start ? b.loopEnd : b.numSegments, to = start ? b.loopStart + 1 : b.loopEnd + 1;
        for (int k = from; k >= to; --k)
            if (b.points[k].x < t)
            {
                target = k;
                break;
            }
    }
    else
    {
        const int from = start ? 0 : b.loopStart, to = start ? b.loopStart - 1 : b.loopEnd - 1;
        for (int k = from; k <= to; ++k)
            if (t < b.points[k].x)
            {
                target = k;
                break;
            }
    }
    mLastPointer = p;
}

void HB_View_MultiStage::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    mSelectedPoint = -1;
    HB_STD::debugPrint("void HB_View_MultiStage::mouseUp ( HB_Point *inPoint )");
    HB_STD::debugPrint("mode %d", mDragKind);
    HB_STD::debugPrint("didMouse %d", mMoved ? 1 : 0);
    if (mDragKind == kDragBend)
    {
        HB_MultiStageBlock& b = shown();
        // mMoved tells a click from a drag; a press that changed the bend must not be straightened
        // here.
        if (!mMoved && mHoveredSegment >= 0)
        {
            // a click on a segment straightens it
            const int first = mAllSegments ? 0 : mHoveredSegment;
            const int last = mAllSegments ? b.numSegments - 1 : mHoveredSegment;
            for (int k = first; k <= last; ++k)
                b.points[k].bendX = b.points[k].bendY = 0.f;
        }
        mHoveredSegment = -1;
    }
    // Sends the final state before the kind is cleared, which also covers a click that
    // straightened a segment and was not sent by any drag.
    if (mDragKind != kDragNone) sendShown();
    mDragKind = kDragNone;
    invalidate();
}

void HB_View_MultiStage::doubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    const HB_MultiStageBlock& b = shown();
    const float last = b.points[std::clamp(b.numSegments, 0, HB_MultiStageBlock::kMaxSegments)].x;
    // Rounds the last time up to whole units, so 5.3 shows 6 and 5.0 shows 5, with 4 units as the
    // minimum. The view then starts at 0, fitting the whole envelope.
    float units = roundHalfUp(last);
    if (units < last) units += 1.f;
    mVisibleUnits = std::max(4.f, units);
    mScrollStart = 0.f;
    alignTimeAxis();
    invalidate();
}

// --- menus ---

bool HB_View_MultiStage::showPointMenu(vecT<float> p, int i)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    const HB_MultiStageBlock& b = shown();
    mMenuPoint = i; // the press's selection ends with the release, before a menu answers
    viewMan->getMainMenu(this, p, 0);
    // Items appear only where the command makes sense: point 0 and a lone segment cannot be
    // removed, and a loop end is not offered on or beyond the opposite one.
    if (b.numSegments > 1 && i > 0)
        viewMan->addNativeMenuItem(0, itemId(kRemovePoint), "remove point", nullptr, 0, nullptr);
    if (i < b.loopEnd)
        viewMan->addNativeMenuItem(0, itemId(kLoopStartHere), "loop start", nullptr, 0, nullptr);
    if (b.loopStart < i) viewMan->addNativeMenuItem(0, itemId(kLoopEndHere), "loop end", nullptr, 0, nullptr);
    return viewMan->popUpMenu(0, 0) != 0;
}

// Adds one option of a group such as the snaps, ticked if it is the current one. The value is
// stored as a number in pointer form and is not an address; 0 becomes a null pointer, which
// runCommand has to allow for.
void HB_View_MultiStage::addChoice(int32_t command, const char* title, int value, bool ticked)
{
    // the item carries its value in its data word
    getViewMan()->addNativeMenuItem(0, itemId(command), title, nullptr, ticked ? 0x40000u : 0u,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}

bool HB_View_MultiStage::offersDoubleSize() const
{
    const HB_MultiStageBlock& b = mBlocks[static_cast<size_t>(mShown)];
    // Doubling a last time of up to 64 stays within the 128 units a block may hold.
    return b.points[std::clamp(b.numSegments, 0, HB_MultiStageBlock::kMaxSegments)].x <= 64.f;
}

bool HB_View_MultiStage::showBackgroundMenu(vecT<float> p)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    const auto separator = [viewMan]
    { viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr); };
    const auto item = [viewMan](int32_t command, const char* title)
    { viewMan->addNativeMenuItem(0, itemId(command), title, nullptr, 0, nullptr); };
    viewMan->getMainMenu(this, p, 0);
    item(kCopy, "Copy");
    // Paste appears once something has been copied, which runCommand relies on, as it does not
    // check the buffer itself.
    if (copyFilled()) item(kPaste, "Paste");
    separator();
    item(kHalfSize, "Half Size");
    if (offersDoubleSize()) item(kDoubleSize, "Double Size");
    item(kUpsideDown, "Upside Down");
    separator();
    const auto unit = static_cast<int>(mUnitSnap), value = static_cast<int>(mValueSnap);
    addChoice(kUnitSnap, "Unit snap off", 0, unit == 0);
    for (int s : {3, 4, 6, 8})
    {
        static const char* const kTitles[] = {"Unit snap 3", "Unit snap 4", "Unit snap 6", "Unit snap 8"};
        addChoice(kUnitSnap, kTitles[s == 3 ? 0 : s == 4 ? 1 : s == 6 ? 2 : 3], s, unit == s);
    }
    separator();
    addChoice(kValueSnap, "Value snap off", 0, value == 0);
    static const char* const kValueTitles[] = {"Value snap 12", "Value snap 24", "Value snap 36",
                                               "Value snap 48", "Value snap 15"};
    const int valueSnaps[] = {12, 24, 36, 48, 15};
    for (int k = 0; k < 5; ++k)
        addChoice(kValueSnap, kValueTitles[k], valueSnaps[k], value == valueSnaps[k]);
    separator();
    // Without a snap there is no grid to quantise to, so the item is left out.
    if (mUnitSnap != 0.f || mValueSnap != 0.f) item(kQuantise, "Quantise to Snap");
    item(kUnitSpacing, "Unit Spacing");
    item(kEvenSpacing, "Even Spacing");
    separator();
    addChoice(kPointer, "Pointer off", 0, mPointerMode == 0);
    addChoice(kPointer, "Pointer coarse", 1, mPointerMode == 1);
    addChoice(kPointer, "Pointer fine", 2, mPointerMode == 2);
    separator();
    addParameterMenus(0);
    return viewMan->popUpMenu(0, 0) != 0;
}

void HB_View_MultiStage::quantise()
{
    HB_MultiStageBlock& b = shown();
    // Rounding does not reverse the order of times, though points may come to share one. With unit
    // snap 3, time 1.4 becomes 4.2, then 4, then about 1.333.
    for (int i = 0; i <= b.numSegments; ++i)
    {
        HB_MultiStagePoint& pt = b.points[i];
        if (mUnitSnap > 0.f)
            pt.x = std::min(std::max(roundHalfUp(pt.x * mUnitSnap) / mUnitSnap, 0.f),
                            HB_MultiStageBlock::kMaxTime);
        if (mValueSnap > 0.f)
            pt.y = std::min(std::max(roundHalfUp(pt.y * mValueSnap) / mValueSnap, 0.f), 1.f);
    }
}

void HB_View_MultiStage::runCommand(int32_t command, const HB_NativeMenuEntry* item)
{
    // Commands that change the block leave the switch with break and are sent and repainted below;
    // copying and the pointer mode return early because the block stays the same.
    HB_MultiStageBlock& b = shown();
    const int count = b.numSegments;
    const bool hasValue = item && item->data != nullptr;
    // Reads the number that addChoice packed into the data word.
    const auto value = static_cast<float>(item ? reinterpret_cast<intptr_t>(item->data) : 0);
    switch (command)
    {
    case kCopy:
        copyBuffer() = b;
        copyFilled() = true;
        return;
    case kPaste:
        // Replaces the whole block, including its loop points and settings word.
        b = copyBuffer();
        break;
    case kHalfSize:
    case kDoubleSize:
        for (int i = 0; i <= count; ++i)
            b.points[i].x *= command == kHalfSize ? 0.5f : 2.f;
        break;
    case kUpsideDown:
        for (int i = 0; i <= count; ++i)
            b.points[i].y = 1.f - b.points[i].y;
        break;
    case kUnitSnap:
    case kValueSnap:
        // "off" carries 0, which the data word cannot tell from no value: only the off items lack one
        (command == kUnitSnap ? mUnitSnap : mValueSnap) = hasValue ? value : 0.f;
        storeSettings();
        break;
    case kQuantise:
        quantise();
        break;
    case kUnitSpacing:
        for (int i = 0; i <= count; ++i)
            b.points[i].x = static_cast<float>(i);
        break;
    case kEvenSpacing:
        // With one segment there is no inner point to place, and with none the division below
        // would be by zero.
        if (count <= 1) return;
        // The last point is rewritten last, so its time stays valid as the total: 4 segments
        // ending at 6 get times 0, 1.5, 3, 4.5 and 6.
        for (int i = 0; i <= count; ++i)
            b.points[i].x = static_cast<float>(i) * b.points[count].x / static_cast<float>(count);
        break;
    case kPointer:
        mPointerMode = static_cast<int32_t>(value);
        return;
    case kRemovePoint:
        // Uses mMenuPoint because mouseUp has already cleared mSelectedPoint by then. Both are
        // reset so a later command cannot act on an old index.
        if (mMenuPoint > 0) removePoint(mMenuPoint);
        mSelectedPoint = mMenuPoint = -1;
        break;
    case kLoopStartHere:
        // Checked against the present loop and not just when the menu was built; this keeps the
        // start at or before the end and rejects -1.
        if (mMenuPoint >= 0 && mMenuPoint <= b.loopEnd) b.loopStart = mMenuPoint;
        mSelectedPoint = mMenuPoint = -1;
        break;
    case kLoopEndHere:
        if (mMenuPoint >= b.loopStart && mMenuPoint <= count) b.loopEnd = mMenuPoint;
        mSelectedPoint = mMenuPoint = -1;
        break;
    default:
        return;
    }
    sendShown();
    invalidate();
}

int HB_View_MultiStage::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                                            const HB_NativeMenuEntry* item)
{
    // A menu closed without a choice counts as handled and changes nothing.
    if (!chosen || !item) return 1;
    // Ids carrying this control's marker are split into their command; for anything else, such as
    // entries of the parameter menus, the base class decides.
    if (source == 0 && (item->id & 0xffff) == kControlSpecific)
    {
        runCommand(item->id >> 16, item);
        return 1;
    }
    return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
}
