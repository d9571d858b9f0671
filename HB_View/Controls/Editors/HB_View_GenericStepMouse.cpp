// The step graph's mouse: the press picks a gesture, every drag step recomputes the values and
// sends the block, the release runs a last drag step. Undo steps and host gestures come from the
// control base around the press.

#include "Controls/Editors/HB_View_GenericStep.h"

#include "Core/Log/HB_STD_Log.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// A NaN becomes -1 here too, since std::fmax returns its other argument.
float mouseClampUnit(float v)
{
    return std::fmin(1.f, std::fmax(-1.f, v));
}

// Folds a value back into -1..1 from the opposite end, so 1.3 becomes -0.7. Both -1 and 1 are left
// as they are.
float wrapUnit(float v)
{
    // Subtracting 2 from infinity leaves infinity, so the loops below would never end without this
    // test.
    if (!std::isfinite(v)) return 0.f;
    while (v < -1.f) v += 2.f;
    while (v > 1.f) v -= 2.f;
    return v;
}

} // namespace

// Sends the whole array, whichever steps changed.
void HB_View_GenericStep::sendSteps()
{
    setAndSendParameterValue(kPortSteps, mSteps);
}

void HB_View_GenericStep::clampAll()
{
    for (float& v : mSteps) v = mouseClampUnit(v);
}

bool HB_View_GenericStep::mouseDown(const vecT<float>* point, uint32_t f)
{
    mPressModifiers = f;
    if (mShowSteps == 0 || !hasSteps() || !point) return false;
    // Draw tools, modifier draws and dot drags work from this snapshot on each drag step, so
    // moving the pointer back also takes the change back. It is in place before the context menu
    // opens.
    std::memcpy(mStepsBackup, mSteps, sizeof mSteps);
    mGrabbedStep = -1;
    vecT<float> p = *point;
    // The half-step offset matches the one in gestureFreehand, so press and drag pick the same
    // step for the same pointer position.
    if (mStepMode == 1) p.x += mStepWidth / 2.f;
    mPressPoint = p;
    const HitResult hit = hitTest(p, false);
    const int32_t s = hit.step;
    float v = hit.value;
    mEditStep = mPressStep = s;
    mEditValue = v;
    mPressOnDot = hit.nearDot;
    // The modifiers are tested in order of priority, and the context menu wins over the rest. It
    // gets the original point, not the shifted one.
    if (f & kModifierContext) return performContextMenu(*point, f) != 0;
    mHoverStep = s;
    // Accepts the press but does nothing with it: mouseDrag returns on this gesture before it
    // changes or sends anything.
    if (f & kModifierCoarse)
    {
        mGesture = Ignore;
        return true;
    }
    if (f & kModifierCommand)
    {
        mGesture = ModifierDraw;
        return true;
    }
    mGesture = drawMode == kDrawFreehand ? Freehand : DrawTool;
    const bool inSteps = s >= 0 && s < std::min(mNumSteps, kMaxSteps);
    // This modifier normally edits the selection. Freehand on a dot is the exception, where it
    // asks gestureDragDot for finer movement instead.
    if ((f & kModifierFine) && !(drawMode == kDrawFreehand && hit.nearDot))
    {
        mGesture = SelectAdd;
        if (mSelectionMode)
        {
            // The first step pressed decides the whole stroke: starting on a selected step removes
            // marks, starting elsewhere adds them. An unselected step is not marked here but by
            // gestureSelect, which mouseUp runs even when the pointer has not moved.
            if (inSteps && mSelected[s])
            {
                mSelected[s] = 0;
                mGesture = SelectRemove;
            }
        }
        else
        {
            // Leaving selection mode does not always clear the marks, so old ones have to go
            // before a new selection starts.
            std::fill(std::begin(mSelected), std::end(mSelected), 0);
            if (inSteps) mSelected[s] = 1;
            mSelectionMode = true;
        }
        invalidate();
        return true;
    }
    if (mStepMode == 2 && hit.nearDot && inSteps)
    {
        mGrabbedStep = s;
        mHoverOnDot = true;
        // Grabbing a dot outside the selection ends selection mode, so that dot can move. Grabbing
        // a selected one keeps the mode, and the whole selection follows it.
        if (mSelectionMode && !mSelected[s]) mSelectionMode = false;
        if (drawMode == kDrawFreehand) mGesture = DragDot;
        mGraphRect = getGraphRect();
        computePitch();
        // Takes the step's own value in place of the pointer's height, so grabbing a dot slightly
        // off its centre does not make it jump.
        v = mEditValue = mSteps[s];
    }
    else if (mSelectionMode && !(inSteps && mSelected[s]))
    {
        // A press outside the selection may be a click to deselect or the start of a stroke over
        // selected steps. No value is written yet; mouseDrag drops the flag once the pointer
        // reaches another step, and mouseUp acts on it otherwise.
        mPendingDeselect = true;
        return true;
    }
    if (inSteps)
    {
        v = mouseClampUnit(v);
        // Sends only when the press really changes the step.
        if (v != mSteps[s] || std::isnan(v) || std::isnan(mSteps[s]))
        {
            mSteps[s] = v;
            sendSteps();
        }
    }
    mAnchorValue = v;
    return true;
}

bool HB_View_GenericStep::mouseDrag(const vecT<float>* point, uint32_t /*modifiers*/)
{
    if (!point) return false;
    if (mPendingDeselect && hitTest(*point, false).step != mPressStep) mPendingDeselect = false;
    // Read before the gesture runs. The selecting gestures switch it off because they change marks
    // and not values.
    bool restore = mSelectionMode;
    switch (mGesture)
    {
    case Freehand:
        gestureFreehand(*point);
        break;
    case DrawTool:
        gestureDrawTool(*point);
        break;
    case ModifierDraw:
        gestureModifierDraw(*point);
        break;
    case SelectAdd:
    case SelectRemove:
        gestureSelect(*point);
        restore = false;
        break;
    case DragDot:
        gestureDragDot(*point);
        break;
    default:
        return false;
    }
    // Gestures may leave values outside -1..1 or a NaN from the arithmetic; this catches both
    // before anything is sent.
    clampAll();
    // The gestures may write any step in their span, and the unselected ones are put back here in
    // one place.
    if (restore && mSelectionMode)
        for (int i = 0; i < kMaxSteps; ++i)
            if (!mSelected[i]) mSteps[i] = mStepsBackup[i];
    sendSteps();
    invalidate();
    return false;
}

void HB_View_GenericStep::mouseUp(const vecT<float>* point, uint32_t modifiers)
{
    // Once the pressed step was the last one marked, selection mode ends and later strokes reach
    // all steps again.
    if (mGesture == SelectRemove)
        mSelectionMode = std::any_of(std::begin(mSelected), std::end(mSelected), [](int32_t m) { return m != 0; });
    // Has to run before the deselect below. While selection mode is still on, a click on an
    // unselected step has its value put back by this drag step, so the click deselects without
    // drawing.
    mouseDrag(point, modifiers);
    if (point && mPendingDeselect && hitTest(*point, false).step == mPressStep) mSelectionMode = false;
    mPendingDeselect = false;
    mGesture = Freehand;
    invalidate();
}

void HB_View_GenericStep::gestureFreehand(vecT<float> point)
{
    if (mStepMode == 1) point.x += mStepWidth / 2.f;
    mPressPoint = point;
    const HitResult hit = hitTest(point, false);
    const int32_t s = hit.step;
    const float v = snapToGrid(hit.value);
    mHoverStep = s;
    int32_t start = s, end = s;
    float value = v, slope = 0.f;
    // Fills the steps the pointer jumped over since the last event, always from the lower index to
    // the higher. Going from step 2 at 0 to step 5 at 0.6 gives a slope of 0.2 and the values 0,
    // 0.2, 0.4, 0.6. On the same step the slope stays 0 and one step is written.
    if (s > mEditStep)
    {
        start = mEditStep;
        value = mEditValue;
        slope = (v - mEditValue) / static_cast<float>(s - mEditStep);
    }
    else if (s < mEditStep)
    {
        end = mEditStep;
        slope = (mEditValue - v) / static_cast<float>(mEditStep - s);
    }
    const int32_t n = std::min(mNumSteps, kMaxSteps);
    for (int32_t i = start; i <= end; ++i)
    {
        value = mouseClampUnit(value);
        if (mGridSnap == 2) value = nearestLevel(value);
        // The pointer may lie outside the steps in use, so the index is checked for each write
        // while the slope still counts the steps outside.
        if (i >= 0 && i < n) mSteps[i] = value;
        value += slope;
    }
    // The end of this stretch is the start of the next one.
    mEditStep = s;
    mEditValue = v;
}

void HB_View_GenericStep::gestureDrawTool(vecT<float> point)
{
    const int32_t n = std::clamp(mNumSteps, 1, kMaxSteps);
    const HitResult hit = hitTest(point, true);
    const int32_t s = std::clamp(hit.step, 0, n - 1);
    float v;
    if (s == mGrabbedStep)
    {
        v = mSteps[s];
        mHoverOnDot = true;
    }
    else if (hit.nearDot)
    {
        // Passing close to another dot takes that step's value from before the press, so a line
        // can be joined exactly to an existing step.
        v = mStepsBackup[s];
        mHoverOnDot = true;
    }
    else
    {
        v = snapToGrid(hit.value);
        mHoverOnDot = false;
    }
    const int32_t lo = std::min(s, mPressStep), hi = std::max(s, mPressStep);
    mHoverStep = mEditStep = s;
    // Steps the stroke no longer covers return to the snapshot, so pulling the pointer back
    // shortens the stroke.
    for (int32_t i = 0; i < kMaxSteps; ++i)
        if (i < lo || i > hi) mSteps[i] = mStepsBackup[i];
    if (lo == hi)
    {
        if (lo >= 0 && lo < kMaxSteps) mSteps[lo] = v;
        // While the pointer stays on the pressed step the start value follows it. A grabbed dot
        // keeps its own value as the start.
        if (mGrabbedStep == -1) mAnchorValue = v;
        return;
    }
    mEditValue = v;
    const float a = mAnchorValue;
    const float dt = 1.f / static_cast<float>(hi - lo);
    // t runs from 0 at the pressed step to 1 at the pointer's step
    const bool forward = s >= mPressStep;
    float t = 0.f;
    for (int32_t k = 0; k <= hi - lo; ++k)
    {
        const int32_t i = forward ? lo + k : hi - k;
        float value;
        // The half cosine eases in and out between the two ends. From 0 to 1 it gives about 0.146
        // at a quarter of the way, where the straight line gives 0.25; both pass 0.5 in the
        // middle.
        if (drawMode == kDrawHalfsine)
            value = a + (v - a) * (0.5f - 0.5f * std::cos(3.1415927f * t));
        else if (drawMode == kDrawLevel)
            value = v;
        else
            value = a + (v - a) * t;
        if (i >= 0 && i < kMaxSteps) mSteps[i] = value;
        t += dt;
    }
    // Adding up dt leaves a rounding error, so the step under the pointer is set to its exact
    // value.
    mSteps[s] = v;
}

void HB_View_GenericStep::gestureModifierDraw(vecT<float> point)
{
    const int32_t n = std::clamp(mNumSteps, 1, kMaxSteps);
    const HitResult hit = hitTest(point, false);
    const int32_t s = std::clamp(hit.step, 0, n - 1);
    // This gesture never updates mEditValue or mEditStep, so both still describe the press, and
    // all amounts below are measured from there.
    const float v = hit.value, vp = mEditValue;
    const int32_t anchor = mEditStep;
    const int32_t lo = std::min(s, anchor), hi = std::max(s, anchor);
    mHoverStep = s;
    for (int32_t i = 0; i < kMaxSteps; ++i)
        if (i < lo || i > hi) mSteps[i] = mStepsBackup[i];
    switch (modifierDrawMode)
    {
    case kModScale:
        // The factor is 1 at the height of the press. Pressing at 0.2 and moving up to 0.7 scales
        // the snapshot by 1.5.
        for (int32_t i = 0; i < n; ++i) mSteps[i] = mStepsBackup[i] * (v + 1.f - vp);
        break;
    case kModShift:
    {
        prepareWorkbench();
        const int32_t c = mWorkbenchCount;
        // With nothing to shift, the loop below would never bring a negative offset up to 0, and
        // the remainder would divide by 0.
        if (c == 0) break;
        int32_t off = anchor - s;
        while (off < 0) off += c;
        // The longer pointer travel since the press picks the direction, anew on each drag step.
        // Horizontally the row rotates: 2 steps to the right among 16 gives an offset of 14, so
        // step 2 reads old step 0. Vertically the values move and wrap at the ends.
        const bool horizontal = std::fabs(mPressPoint.x - point.x) > std::fabs(mPressPoint.y - point.y);
        for (int32_t i = 0; i < c; ++i)
            mWorkbench[i] = wrapUnit(horizontal ? mWorkbenchSource[(i + off) % c] : mWorkbenchSource[i] + (v - vp));
        commitWorkbench();
        break;
    }
    case kModWarp:
        warp(s, v, vp);
        break;
    case kModFine:
        // Counts in hundredths and cuts off the rest: a step of 0.5 with the pointer 1.2 above the
        // press gives 51.2, then 51, then 0.51.
        for (int32_t i = 0; i < n; ++i)
            mSteps[i] = static_cast<float>(std::trunc(100.f * mStepsBackup[i] + (v - vp))) * 0.01f;
        break;
    case kModErase:
        for (int32_t i = lo; i <= hi; ++i) mSteps[i] = 0.f;
        break;
    default:
        break;
    }
}

// Bends the row in time and height with two power curves, chosen so that the pressed point moves
// to the pointer while the ends of both ranges stay put.
void HB_View_GenericStep::warp(int32_t s, float v, float vp)
{
    prepareWorkbench();
    const int32_t c = mWorkbenchCount;
    if (c < 1) return;
    const double n = static_cast<double>(std::max(mNumSteps, 1));
    // Keeps both logarithms finite and the divisors away from 0, as log(0) is infinite and log(1)
    // is 0.
    auto limit = [](double x) { return std::max(0.0001, std::min(0.9999, x)); };
    const double a = limit(static_cast<float>(v * 0.5 + 0.5));
    const double b = limit(static_cast<float>(vp * 0.5 + 0.5));
    // Solves b^q = a on heights mapped to 0..1. Pressing at 0 and dragging to -0.5 gives b = 0.5,
    // a = 0.25 and q = 2, so a step at 0 ends at -0.5.
    const double q = std::log(a) / std::log(b);
    const double pd = limit(mEditStep / n), pc = limit(s / n);
    // Solves pc^k = pd, so the pointer's position reads what was at the pressed one. Pressing step
    // 4 of 16 and moving to step 8 gives k = 2, and position 0.5 then reads from 0.25.
    const double k = std::log(pd) / std::log(pc);
    HB_STD::debugPrint("warpPhase %f - %d sampels", k, c);
    const double dx = c > 1 ? 1.0 / (c - 1) : 0.0;
    double x = 0.0;
    for (int32_t i = 0; i < c; ++i, x += dx)
    {
        // The read position falls between two entries and is interpolated. It is held inside the
        // row, and the upper neighbour of the last entry is that entry itself.
        double w = std::max(0.0, std::pow(x, k) * (c - 1));
        if (!(w < c)) w = c - 1;
        const auto j = static_cast<int32_t>(w);
        const int32_t j1 = j + 1 >= c ? c - 1 : j + 1;
        const auto r = static_cast<float>(mWorkbenchSource[j] + (mWorkbenchSource[j1] - mWorkbenchSource[j]) * (w - j));
        mWorkbench[i] = static_cast<float>(2.0 * std::pow((r + 1.0) * 0.5, q) - 1.0);
    }
    commitWorkbench();
}

void HB_View_GenericStep::gestureSelect(vecT<float> point)
{
    const int32_t n = std::clamp(mNumSteps, 1, kMaxSteps);
    const int32_t s = hitTest(point, false).step;
    const int32_t lo = std::clamp(std::min(s, mEditStep), 0, n - 1);
    const int32_t hi = std::clamp(std::max(s, mEditStep), 0, n - 1);
    mHoverStep = s;
    // Marks everything between the pressed step and the pointer. Moving back does not undo marks
    // already changed by the stroke.
    for (int32_t i = lo; i <= hi; ++i) mSelected[i] = mGesture == SelectAdd ? 1 : 0;
}

void HB_View_GenericStep::gestureDragDot(vecT<float> point)
{
    const int32_t g = mGrabbedStep;
    if (g < 0 || g >= kMaxSteps) return;
    // Taken from the press, so pressing or releasing the modifier during the drag has no effect.
    const bool shift = (mPressModifiers & kModifierFine) != 0;
    const float dy = mPressPoint.y - point.y;
    const float h = getGraphRect().h;
    // Taller graphs move less per pixel: 10 pixels change the value by 0.1 at a height of 150,
    // 0.05 at 300 and 0.025 at 500. The fine drag ignores height and grid, and 10 pixels give
    // 0.001.
    const float sensitivity = shift ? 0.0001f : h <= 200.f ? 0.01f : h <= 400.f ? 0.005f : 0.0025f;
    float v = mStepsBackup[g] + dy * sensitivity;
    if (!shift) v = snapToGrid(v);
    v = mouseClampUnit(v);
    mSteps[g] = v;
    // The other selected steps move by the grabbed step's change after snapping and clamping. Each
    // starts from its snapshot, so steps that hit a limit regain their distance when the drag
    // returns.
    if (mSelectionMode)
        for (int32_t i = 0; i < std::min(mNumSteps, kMaxSteps); ++i)
            if (i != g && mSelected[i]) mSteps[i] = mouseClampUnit(mStepsBackup[i] + (v - mStepsBackup[g]));
    mEditValue = v;
}

// Packs the chosen steps side by side from mStepsBackup, not from mSteps, so a fresh snapshot must
// exist. Callers read mWorkbenchSource and write mWorkbench, which lets them reorder without
// overwriting values they still need.
void HB_View_GenericStep::prepareWorkbench()
{
    const int32_t n = std::clamp(mNumSteps, 0, kMaxSteps);
    mWorkbenchCount = 0;
    for (int32_t i = 0; i < n; ++i)
        if (!mSelectionMode || mSelected[i])
        {
            mWorkbench[mWorkbenchCount] = mWorkbenchSource[mWorkbenchCount] = mStepsBackup[i];
            ++mWorkbenchCount;
        }
    HB_STD::debugPrint("prepareWorkbench - %d samples", mWorkbenchCount);
}

// Walks the steps by the same rule as prepareWorkbench, so entry k returns to the step it came
// from. The selection and the step count must not change between the two calls.
void HB_View_GenericStep::commitWorkbench()
{
    const int32_t n = std::clamp(mNumSteps, 0, kMaxSteps);
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i)
        if (!mSelectionMode || mSelected[i])
        {
            if (mSelectionMode && written >= mWorkbenchCount) break;
            mSteps[i] = mWorkbench[written++];
        }
    HB_STD::debugPrint("commitWorkbench - %d samples", written);
}

void HB_View_GenericStep::mouseWheel(int /*dx*/, int dy, uint32_t f, const vecT<float>* /*p*/, int /*phase*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    const int32_t s = hitTest(viewMan->getMousePosition(), false).step;
    const bool shift = (f & kModifierFine) != 0;
    // One wheel unit moves a step by 0.01, or by 0.0001 with the fine modifier.
    float u = std::floor(static_cast<float>(dy) * (shift ? 1.f : 100.f) + 0.5f) / 10000.f;
    const bool hard = !shift && mGridSnap == 2;
    // With hard snap the wheel moves one grid level whatever the size of dy: 0.125 for 8 lines.
    // nearestLevel then brings a step that was off the grid onto it.
    if (hard) u = (dy <= 0 ? -1.f : 1.f) / static_cast<float>(std::max(mGridLines, 1));
    auto step = [&](float v) {
        v += u;
        return mouseClampUnit(hard ? nearestLevel(v) : v);
    };
    const bool inSteps = s >= 0 && s < std::min(mNumSteps, kMaxSteps);
    // Over a selected step the whole selection moves. Over any other step only that one does, even
    // in selection mode.
    if (mSelectionMode && inSteps && mSelected[s])
    {
        std::memcpy(mStepsBackup, mSteps, sizeof mSteps);
        for (int i = 0; i < kMaxSteps; ++i) mSteps[i] = mSelected[i] ? step(mSteps[i]) : mStepsBackup[i];
    }
    else if (inSteps)
        mSteps[s] = step(mSteps[s]);
    sendSteps();
    if (inSteps) showStepValue(s);
    invalidate();
}

bool HB_View_GenericStep::mouseEnter(vecT<float> previous, vecT<float> point)
{
    // Shows the hover state at once instead of waiting for the next movement.
    mouseOver(previous, point);
    return true;
}

void HB_View_GenericStep::mouseOver(vecT<float> /*previous*/, vecT<float> point)
{
    if (!mHasDrawn) return;
    const HitResult hit = hitTest(point, false);
    const bool wasOnDot = mHoverOnDot;
    mHoverOnDot = hit.nearDot;
    const int32_t s = std::clamp(hit.step, 0, std::clamp(mNumSteps, 1, kMaxSteps) - 1);
    if (!hasSteps()) return;
    showStepValue(s);
    // Redraws only when the step or the dot state under the pointer changes, since this runs for
    // each movement.
    if (hit.nearDot != wasOnDot || s != mHoverStep)
    {
        mHoverStep = s;
        invalidate();
    }
}

void HB_View_GenericStep::mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    // A hover step of -1 means none is shown, so there is nothing to clear or redraw.
    if (!mHasDrawn || mHoverStep == -1) return;
    mHoverOnDot = false;
    mHoverStep = -1;
    invalidate();
}
