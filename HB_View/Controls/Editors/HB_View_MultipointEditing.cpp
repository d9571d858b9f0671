// The waveset editor's mouse and menu: points are selected, dragged, smoothed, inserted and
// removed; samples are drawn freehand; the menu carries the point and sample commands and the
// process-wide waveset copy. Every edit sends the whole changed store.

#include "Controls/Editors/HB_View_Multipoint.h"

#include "Controls/Editors/HB_View_MultiOrder.h"
#include "Core/Objects/HB_NativeMenuTable.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Holds both stores by value, so a paste needs nothing from the editor that was copied.
struct WavesetClipboard
{
    HB_View_Multipoint::PointSet points;
    HB_View_Multipoint::SampleSet samples;
    // Menus and paste both test this flag first, so clearing it is enough to empty the clipboard
    // while the old data stays in place unread.
    bool full = false;
};

// The local static is built zeroed on the first call and then lives as long as the process, which
// is how every editor reaches the same copy.
WavesetClipboard& wavesetClipboard()
{
    static WavesetClipboard clipboard{};
    return clipboard;
}

// Limits to -1..1. A NaN comes out as -1, because fmax returns its other argument.
float multipointClampUnit(float v)
{
    return std::fmin(1.f, std::fmax(-1.f, v));
}

} // namespace

void HB_View_Multipoint::resetSharedState()
{
    wavesetClipboard().full = false;
}

bool HB_View_Multipoint::isWavesetClipboardFull()
{
    return wavesetClipboard().full;
}

// --- press ---

int32_t HB_View_Multipoint::hitDot(vecT<float> p) const
{
    int32_t hit = -1;
    // Distances are compared squared, so 59 means a radius of about 7.7 pixels. On a tie the lower
    // index wins.
    float best = 59.f;
    for (int32_t i = 0; i <= count(); ++i)
    {
        const vecT<float> d = dotPosition(i);
        const float distance = (d.x - p.x) * (d.x - p.x) + (d.y - p.y) * (d.y - p.y);
        if (distance < best)
        {
            best = distance;
            hit = i;
        }
    }
    return hit == count() ? 0 : hit; // the wrap dot stands for point 0
}

// Records the press in all pointer fields and refreshes mInner, which the press handlers use to
// convert pixels into wave units. The result is true when a stroke, drag or rubber band starts,
// and false when the press was finished at once by a menu, a toggle or an insert or remove.
bool HB_View_Multipoint::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return false;
    mInner = getInnerRect();
    mPressPoint = mLastPointer = mPressPointCopy = *p;
    HB_ViewMan* viewMan = getViewMan();
    mPressMouseLocation = viewMan ? viewMan->getMouseLocation() : *p;
    return mDisplayMode == 2 ? pressSamples(*p, modifiers) : pressCurve(*p, modifiers);
}

bool HB_View_Multipoint::pressSamples(vecT<float> p, uint32_t modifiers)
{
    // Without an anchor the first sample of this stroke is not joined by a line to the end of the
    // previous one.
    mAnchorSample = -1;
    if (modifiers & kModifierContext)
    {
        openMenu(p, -1);
        return false;
    }
    // Mode 2 writes zeros, mode 1 draws straight lines from a fixed anchor, and 0 is freehand.
    // Command wins when both modifiers are held.
    mDragMode = (modifiers & kModifierCommand) ? 2 : (modifiers & kModifierCoarse) ? 1 : 0;
    // A press outside the graph draws nothing but still starts the gesture, so the stroke begins
    // where the pointer first enters.
    if (p.x >= mInner.x && p.x <= mInner.x + mInner.w && p.y >= mInner.y && p.y <= mInner.y + mInner.h)
        dragSamples(p, true);
    return true;
}

bool HB_View_Multipoint::pressCurve(vecT<float> p, uint32_t modifiers)
{
    const int32_t hit = hitDot(p);
    mDragMode = 0;
    const bool context = (modifiers & kModifierContext) != 0;
    if (context && (modifiers & kModifierCommand))
    {
        // The shortcut spares point 0 and leaves at least four points. When neither the remove nor
        // the insert applies, control falls through to the menu below.
        if (hit > 0 && count() >= 5)
        {
            removePoint(hit);
            sendPoints();
            return false;
        }
        if (hit < 0 && count() <= 31)
        {
            // Turns pixels into wave units: x runs 0..1 and the value runs from -1 at the top to
            // +1 at the bottom. A press a quarter of the way down gives 2 * 0.25 - 1 = -0.5.
            insertPoint((p.x - mInner.x) / mInner.w, 2.f * (p.y - mInner.y) / mInner.h - 1.f);
            sendPoints();
            refreshStrip();
            return false;
        }
    }
    if (context)
    {
        openMenu(p, hit);
        return false;
    }
    if (hit < 0)
    {
        // With Fine held the old selection survives, so the band adds to it.
        if (!(modifiers & kModifierFine)) clearSelection();
        mRubberBand = 1;
        mDragRect = {p.x, p.y, 0.f, 0.f};
        invalidate();
        return true;
    }
    if (modifiers & kModifierFine)
    {
        // Toggles one dot without starting a drag. mSelectedCount must follow each change of
        // mSelected, since the menu and movePoints rely on it.
        mSelected[hit] = mSelected[hit] ? 0 : 1;
        mSelectedCount += mSelected[hit] ? 1 : -1;
        invalidate();
        return false;
    }
    // A dot that is already selected keeps the whole group, so several points can be dragged
    // together.
    if (!mSelected[hit])
    {
        clearSelection();
        mSelected[hit] = 1;
        mSelectedCount = 1;
    }
    // The bits combine: 1 bends smoothIn, 2 bends smoothOut, 3 bends both. With neither set the
    // drag moves the points.
    if (modifiers & kModifierCoarse) mDragMode |= 1;
    if (modifiers & kModifierCommand) mDragMode |= 2;
    // Must come after the selection is settled, because the limits are taken from the selected
    // points.
    setDragLimits();
    mRubberBand = 0;
    invalidate();
    return true;
}

// Computes the rectangle the pointer may roam in before some selected point would leave its range,
// so a group keeps its shape at the edges. With selected values -0.5 and 0.25, lowV is -0.5 and
// highV is 0.75; in a graph 200 pixels high that allows 50 pixels up and 75 down.
void HB_View_Multipoint::setDragLimits()
{
    float lowX = -1.f, highX = 1.f, lowV = -2.f, highV = 2.f;
    const auto& pos = mPoints.pointPos[mCurrentWave];
    const auto& val = mPoints.pointValue[mCurrentWave];
    for (int32_t i = 0; i < count(); ++i)
    {
        if (!mSelected[i]) continue;
        // Point 0 never moves sideways, so it does not narrow the horizontal range.
        if (i > 0)
        {
            lowX = std::max(lowX, -pos[i]);
            highX = std::min(highX, 1.f - pos[i]);
        }
        lowV = std::max(lowV, -(val[i] + 1.f));
        highV = std::min(highV, 1.f - val[i]);
    }
    mDragRect = {mPressPoint.x + lowX * mInner.w, mPressPoint.y + lowV * mInner.h / 2.f, (highX - lowX) * mInner.w,
                 (highV - lowV) * mInner.h / 2.f};
}

void HB_View_Multipoint::clearSelection()
{
    std::fill(std::begin(mSelected), std::end(mSelected), 0);
    mSelectedCount = 0;
}

// --- drag and release ---

bool HB_View_Multipoint::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    // A repeated position is dropped, so the extra call from mouseUp does not send the store
    // again. The rubber band is let through even when the pointer has not moved, so its rectangle
    // is built for a plain click too.
    if (!p || (p->x == mLastPointer.x && p->y == mLastPointer.y && !mRubberBand)) return false;
    mLastPointer = *p;
    dragTo(*p, true);
    return false;
}

void HB_View_Multipoint::dragSamples(vecT<float> p, bool send)
{
    if (mInner.w <= 0.f || mInner.h <= 0.f) return;
    // The factor 127 puts sample 0 on the left edge and sample 127 on the right. Positions beside
    // the graph are ignored, while heights beyond it are clamped below.
    const auto k = static_cast<int32_t>(std::floor((p.x - mInner.x) * 127.f / mInner.w));
    if (k < 0 || k >= kNumSamples) return;
    float* wave = mSamples.samples[mCurrentWave];
    const float value =
        mDragMode == 2 ? 0.f : multipointClampUnit((mInner.y + mInner.h / 2.f - p.y) / (mInner.h / 2.f));
    wave[k] = value;
    const int32_t a = mAnchorSample;
    // A fast pointer skips samples, so the gap back to the anchor is filled with a straight line.
    // From sample 10 at 0 to sample 14 at 1, samples 11 to 13 become 0.25, 0.5 and 0.75.
    if (a >= 0 && std::abs(a - k) >= 2)
    {
        const float from = wave[a];
        const int32_t step = k > a ? 1 : -1;
        for (int32_t j = a + step; j != k; j += step)
            wave[j] = from + (value - from) * static_cast<float>(j - a) / static_cast<float>(k - a);
    }
    // In mode 1 the anchor stays at the first sample, so each further move redraws the line from
    // there. Otherwise it follows the pointer.
    if (a < 0 || mDragMode != 1) mAnchorSample = k;
    if (send) sendSamples();
}

void HB_View_Multipoint::dragTo(vecT<float> point, bool send)
{
    mInner = getInnerRect();
    if (mDisplayMode == 2)
    {
        dragSamples(point, send);
        return;
    }
    if (mRubberBand)
    {
        // The minimum and the absolute difference keep the size positive whichever way the band is
        // pulled. The extra pixel on each side gives a click without movement a small area as
        // well.
        mDragRect = {std::min(mPressPoint.x, point.x) - 1.f, std::min(mPressPoint.y, point.y) - 1.f,
                     std::fabs(mPressPoint.x - point.x) + 2.f, std::fabs(mPressPoint.y - point.y) + 2.f};
        if (send) invalidate();
        return;
    }
    if (mDragMode & 3)
    {
        // One pixel changes the smoothing by 0.01, so dragging up by 50 pixels lowers it by 0.5.
        const float s = 0.01f * (mPressPoint.y - point.y);
        for (int32_t i = 0; i < count(); ++i)
        {
            if (!mSelected[i]) continue;
            if (mDragMode & 1) mPoints.smoothIn[mCurrentWave][i] = multipointClampUnit(mPoints.smoothIn[mCurrentWave][i] - s);
            if (mDragMode & 2) mPoints.smoothOut[mCurrentWave][i] = multipointClampUnit(mPoints.smoothOut[mCurrentWave][i] - s);
        }
    }
    else
    {
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow. That can occur when stored points already lie outside their range.
        point.x = std::clamp(point.x, mDragRect.x, std::max(mDragRect.x, mDragRect.x + mDragRect.w));
        point.y = std::clamp(point.y, mDragRect.y, std::max(mDragRect.y, mDragRect.y + mDragRect.h));
        if (mInner.w > 0.f && mInner.h > 0.f)
            movePoints((mPressPoint.x - point.x) / mInner.w, 2.f * (mPressPoint.y - point.y) / mInner.h);
    }
    // The press point is moved to the point just handled, so the next call applies only the new
    // distance. It uses the clamped point, while mDragRect stays fixed for the whole drag.
    const vecT<float> d{mPressPoint.x - point.x, mPressPoint.y - point.y};
    mDragging = true;
    if (send) sendPoints();
    mPressPoint = {mPressPoint.x - d.x, mPressPoint.y - d.y};
}

// Exchanges every field of two points in one wave. Selection marks exist only for the current
// wave, so withSelection must be false for the others or the marks would be shuffled repeatedly.
void HB_View_Multipoint::swapPoints(int32_t wave, int32_t i, int32_t j, bool withSelection)
{
    std::swap(mPoints.pointPos[wave][i], mPoints.pointPos[wave][j]);
    std::swap(mPoints.pointValue[wave][i], mPoints.pointValue[wave][j]);
    std::swap(mPoints.smoothIn[wave][i], mPoints.smoothIn[wave][j]);
    std::swap(mPoints.smoothOut[wave][i], mPoints.smoothOut[wave][j]);
    if (withSelection) std::swap(mSelected[i], mSelected[j]);
}

void HB_View_Multipoint::movePoints(float ux, float uv)
{
    // Sorting reorders points while the selection is being walked, so a mark of 2 means "still to
    // move" and 1 means "done". The marks travel with the points through swapPoints, so each
    // selected point is moved exactly once.
    const int32_t c = count();
    const int32_t w = mCurrentWave;
    for (int32_t i = 0; i < c; ++i)
        if (mSelected[i]) mSelected[i] = 2;
    for (int32_t round = 0; round < mSelectedCount; ++round)
    {
        // The search restarts at 0 because a swap can put an unmoved point at a lower index. With
        // points 1 and 2 selected at 0.2 and 0.3 and a move of +0.2, the first goes to 0.4 and
        // passes the second; the next round finds the second in slot 1 and takes it to 0.5.
        int32_t i = 0;
        while (i < c && mSelected[i] != 2) ++i;
        if (i >= c) break;
        mSelected[i] = 1;
        mPoints.pointValue[w][i] = multipointClampUnit(mPoints.pointValue[w][i] - uv);
        if (i == 0) continue; // point 0 stays first
        float& position = mPoints.pointPos[w][i];
        position -= ux;
        if (ux < 0.f)
        {
            position = std::min(position, 1.f);
            for (; i + 1 < c && mPoints.pointPos[w][i] > mPoints.pointPos[w][i + 1]; ++i) swapPoints(w, i, i + 1, true);
        }
        else if (ux > 0.f)
        {
            position = std::max(position, 0.f);
            // Stopping at slot 1 keeps point 0 first even when another point reaches position 0.
            for (; i > 1 && mPoints.pointPos[w][i - 1] > mPoints.pointPos[w][i]; --i) swapPoints(w, i, i - 1, true);
        }
    }
    for (int32_t i = 0; i < c; ++i)
        if (mSelected[i]) mSelected[i] = 1;
}

void HB_View_Multipoint::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    // Applies the final pointer position while the drag mode and rubber band are still set.
    mouseDrag(p, modifiers);
    mDragging = false;
    if (mDisplayMode != 2 && mRubberBand)
    {
        const HB_Rect r = mDragRect;
        for (int32_t i = 0; i <= count(); ++i)
        {
            const vecT<float> d = dotPosition(i);
            // The wrap dot selects point 0. The test for an existing mark keeps point 0 from being
            // counted twice when both of its dots lie in the band.
            const int32_t point = i < count() ? i : 0;
            if (d.x >= r.x && d.x <= r.x + r.w && d.y >= r.y && d.y <= r.y + r.h && !mSelected[point])
            {
                mSelected[point] = 1;
                ++mSelectedCount;
            }
        }
    }
    else if (mStrip)
        mStrip->activateSlot(mCurrentWave);
    mRubberBand = 0;
    mDragMode = 0;
    invalidate();
}

// --- points ---

void HB_View_Multipoint::insertPoint(float x, float v)
{
    const int32_t n = count();
    if (n >= kMaxPoints) return;
    // Positions beyond the graph are pulled just inside it, while exactly 0 and 1 are kept.
    x = x > 1.f ? 0.999f : x < 0.f ? 0.001f : x;
    v = multipointClampUnit(v);
    clearSelection();
    // The new point becomes the sole selection. Its mark starts in slot n and moves along when the
    // current wave is sorted below.
    mSelected[n] = 1;
    mSelectedCount = 1;
    mPoints.pointCount = n + 1;
    // All waves share one point count, so each of them gets a point at the same x. Its slot may
    // differ from wave to wave, because their other positions differ.
    for (int32_t w = 0; w < kNumWaves; ++w)
    {
        mPoints.pointPos[w][n] = x;
        mPoints.pointValue[w][n] = v;
        mPoints.smoothIn[w][n] = mPoints.smoothOut[w][n] = 0.f;
        if (n == 0) continue;
        int32_t k = n;
        // Sinks the new point from the end to its sorted slot, never in front of point 0. With
        // points at 0, 0.4 and 0.8 and x = 0.5, it swaps once and stops in slot 2.
        for (; k > 1 && mPoints.pointPos[w][k] < mPoints.pointPos[w][k - 1]; --k) swapPoints(w, k, k - 1, w == mCurrentWave);
        // the other waves keep their curves: the new point lies on the segment it splits
        if (w != mCurrentWave && mPoints.pointPos[w][0] <= x) mPoints.pointValue[w][k] = evaluateSegment(k - 1, k + 1, w, x);
    }
}

void HB_View_Multipoint::removePoint(int32_t r)
{
    const int32_t c = count();
    if (r < 0 || r >= c || c < 1) return;
    // The mark is dropped before the shift, so the count stays right and no mark is carried into
    // the slot that falls out of use.
    if (mSelected[r])
    {
        mSelected[r] = 0;
        --mSelectedCount;
    }
    for (int32_t w = 0; w < kNumWaves; ++w)
    {
        // Swaps carry the removed point to the end, where the lower count hides it. The same index
        // goes from every wave, whatever its position there.
        for (int32_t i = r; i < c - 1; ++i) swapPoints(w, i, i + 1, w == mCurrentWave);
        if (mStrip) mStrip->activateSlot(w);
    }
    mPoints.pointCount = c - 1;
}

// --- menus ---

void HB_View_Multipoint::openMenu(vecT<float> p, int32_t hit)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    viewMan->getMainMenu(this, p, 0);
    // The command sits in the upper 16 bits and the item kind 5 in the lower ones, so kInsertPoint
    // (0x23) becomes 0x230005.
    auto item = [&](const char* title, int32_t command) { viewMan->addNativeMenuItem(0, itemId(command), title, nullptr, 0, nullptr); };
    auto separator = [&] { viewMan->addNativeMenuItem(0, 0, "-", nullptr, kNativeMenuSeparator, nullptr); };
    if (mDisplayMode == 2)
    {
        item("blur", kBlur);
        item("sharpen", kSharpen);
        item("maximize", kMaximize);
        separator();
        item("copy waveset", kCopyWaveset);
        if (isWavesetClipboardFull()) item("paste waveset", kPasteWaveset);
        viewMan->popUpMenu(0, 0);
        return;
    }
    if (hit < 0 && count() <= 31)
    {
        // Kept for performCommand, which receives only the command number and not where the menu
        // was opened.
        mInsertPosition = {(p.x - mInner.x) / mInner.w, 2.f * (p.y - mInner.y) / mInner.h - 1.f};
        item("insert point", kInsertPoint);
        separator();
    }
    else if (hit >= 0 && count() >= 5)
    {
        mPointToRemove = hit;
        item("remove point", kRemovePoint);
        separator();
    }
    // The titles follow the tests in setSmoothing and performCommand: no selection means all
    // points, and lining up needs three selected.
    const bool any = mSelectedCount > 0;
    item(any ? "smooth selected" : "all smooth", kSmooth);
    item(any ? "linear selected" : "all linear", kLinear);
    item(any ? "peaks selected" : "all peaks", kPeaks);
    separator();
    item("distribute all", kDistributeAll);
    item(mSelectedCount >= 3 ? "line up selected" : "clear", kLineUpOrClear);
    separator();
    item("copy waveset", kCopyWaveset);
    if (isWavesetClipboardFull()) item("paste waveset", kPasteWaveset);
    separator();
    addParameterMenus(0);
    viewMan->popUpMenu(0, 0);
}

int HB_View_Multipoint::handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item)
{
    if (!chosen) return 1;
    // Entries from another source or of another kind belong to the base class.
    if (source != 0 || !item || (item->id & 0xFFFF) != 5)
        return HB_ViewControl::handleMenuPerformed(point, source, chosen, item);
    performCommand(item->id >> 16);
    return 1;
}

void HB_View_Multipoint::performCommand(int32_t command)
{
    const int32_t c = count();
    auto& pos = mPoints.pointPos[mCurrentWave];
    auto& val = mPoints.pointValue[mCurrentWave];
    switch (command)
    {
    case kCopyWaveset:
        wavesetClipboard().points = mPoints;
        wavesetClipboard().samples = mSamples;
        wavesetClipboard().full = true;
        return;
    case kPasteWaveset:
        if (!wavesetClipboard().full) return;
        mPoints = wavesetClipboard().points;
        mSamples = wavesetClipboard().samples;
        sendPoints();
        sendSamples();
        // The pasted points replace the ones the marks referred to, so the selection no longer
        // applies.
        clearSelection();
        return;
    case kInsertPoint:
        insertPoint(mInsertPosition.x, mInsertPosition.y);
        sendPoints();
        refreshStrip();
        return;
    case kRemovePoint:
        removePoint(mPointToRemove);
        sendPoints();
        return;
    case kSmooth:
        setSmoothing(1.f / 3.f);
        return;
    case kLinear:
        setSmoothing(0.f);
        return;
    case kPeaks:
        setSmoothing(-1.f);
        return;
    case kDistributeAll:
        // Dividing by c rather than c - 1 leaves a segment of equal width after the last point.
        // Four points take 0.25, 0.5 and 0.75 behind point 0, which keeps its place.
        if (c >= 2)
            for (int32_t k = 1; k < c; ++k) pos[k] = static_cast<float>(k) / static_cast<float>(c);
        sendPoints();
        return;
    case kLineUpOrClear:
        if (mSelectedCount >= 3)
        {
            lineUp();
            return;
        }
        if (c >= 2)
            for (int32_t k = 1; k < c; ++k) val[k] = val[0];
        sendPoints();
        return;
    case kBlur:
        // These weights add up to 1, those of sharpen to 0.6. filterSamples restores the peak, so
        // the level does not depend on the sum.
        filterSamples(0.25f, 0.5f);
        sendSamples();
        return;
    case kSharpen:
        filterSamples(-0.1f, 0.8f);
        sendSamples();
        return;
    case kMaximize:
        maximize();
        sendSamples();
        return;
    default:
        return;
    }
}

void HB_View_Multipoint::setSmoothing(float value)
{
    // Without a selection all 32 slots are written, including those beyond the count; insertPoint
    // sets its own smoothing to 0 when it takes one over.
    for (int32_t i = 0; i < kMaxPoints; ++i)
        if (mSelectedCount == 0 || (i < count() && mSelected[i]))
            mPoints.smoothIn[mCurrentWave][i] = mPoints.smoothOut[mCurrentWave][i] = value;
    sendPoints();
}

void HB_View_Multipoint::lineUp()
{
    const int32_t c = count();
    int32_t s = 0;
    while (s < c && !mSelected[s]) ++s;
    if (s >= c)
    {
        std::printf("damn, havn't found selected start...\n");
        return;
    }
    int32_t e = c - 1;
    while (e > s && !mSelected[e]) --e;
    auto& pos = mPoints.pointPos[mCurrentWave];
    auto& val = mPoints.pointValue[mCurrentWave];
    const float a = val[s];
    const float span = pos[e] != pos[s] ? pos[e] - pos[s] : 1e-9f;
    // Values follow the line between the first and last selected points. From -0.5 at 0.2 to 0.5
    // at 0.6 the slope is 2.5, and a point at 0.4 becomes 0. When the run starts at point 0 the
    // slope is 0, so the selected points take its value.
    const float slope = s == 0 ? 0.f : (val[e] - a) / span;
    for (int32_t k = s + 1; k < c; ++k)
        if (mSelected[k]) val[k] = multipointClampUnit(a + (pos[k] - pos[s]) * slope);
    sendPoints();
}

// Runs a circular three-tap filter twice over the current wave, then scales it back to its former
// peak. For blur, a lone sample of 1 becomes 0.375 with neighbours of 0.25 and 0.0625, and scaling
// brings the centre back to 1.
void HB_View_Multipoint::filterSamples(float side, float centre)
{
    float* s = mSamples.samples[mCurrentWave];
    auto peakOf = [](const float* w) {
        float peak = 0.f;
        for (int k = 0; k < kNumSamples; ++k) peak = std::max(peak, std::fabs(w[k]));
        return peak;
    };
    const float peak0 = peakOf(s);
    float t[kNumSamples];
    // Input and output must be different arrays, since each result needs the unfiltered
    // neighbours. Sample 0 and sample 127 count as neighbours.
    auto pass = [&](const float* in, float* out) {
        for (int k = 0; k < kNumSamples; ++k)
            out[k] = side * in[(k + kNumSamples - 1) % kNumSamples] + centre * in[k] + side * in[(k + 1) % kNumSamples];
    };
    pass(s, t);
    pass(t, s);
    const float peak1 = peakOf(s);
    if (peak1 > 0.f)
        for (int k = 0; k < kNumSamples; ++k) s[k] *= peak0 / peak1;
}

void HB_View_Multipoint::maximize()
{
    float* s = mSamples.samples[mCurrentWave];
    // Both extremes start at 0, so zero always counts as part of the range. With hi 0.5 and lo
    // -0.25 the centre is 0.125 and the span 0.75, which maps them to +1 and -1 and moves zero to
    // about -0.33.
    float hi = 0.f, lo = 0.f;
    for (int k = 0; k < kNumSamples; ++k)
    {
        hi = std::max(hi, s[k]);
        lo = std::min(lo, s[k]);
    }
    // An all-zero wave has no span to divide by and stays as it is.
    if (hi - lo <= 0.f) return;
    for (int k = 0; k < kNumSamples; ++k) s[k] = (s[k] - (hi + lo) / 2.f) * 2.f / (hi - lo);
}
