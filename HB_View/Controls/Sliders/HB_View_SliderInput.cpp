// The slider's input in play mode: iterative clicks, press, drag (jump, fine, hundredth, relative
// and absolute rules), snapping, release, double click, wheel, hover and the context menu.

#include "Controls/Sliders/HB_View_Slider.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

void HB_View_Slider::setAndSend(float v)
{
    setAndSendParameterValue(kPortValue, &v);
}

void HB_View_Slider::takeFeedbackAsValue()
{
    if (mFeedbackIsValue && getParamInfo(kPortFeedback)) setAndSend(mFeedbackValue);
}

bool HB_View_Slider::iterativeApplies() const
{
    if (!mIntegerMode) return false;
    return mIterativeMode == kIterativeAll ||
           (mIterativeMode == kIterativeOnlyButtons && std::floor(mMaximum - mMinimum + 0.5f) == 1.f);
}

// --- snapping ---

void HB_View_Slider::buildSnapList()
{
    mSnapCount = 0;
    const HB_parameter* p = getParamInfo(kPortSnapping);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    const auto* list = p && bridge
                           ? static_cast<const HB_SnapPointList*>(bridge->getParameterValue(p->paramNumber))
                           : nullptr;
    if (!list) return;
    // the count comes from the engine: never copy past the sixteen entries the record holds
    const uint64_t count = std::min(list->count, HB_SnapPointList::kMaxPoints);
    for (uint64_t i = 0; i < count; ++i)
    {
        HB_SnapPoint point = list->points[i];
        if (!std::isfinite(point.position)) continue;
        point.label[sizeof(point.label) - 1] = '\0';
        mSnapPoints[mSnapCount++] = point;
    }
    std::sort(mSnapPoints.begin(), mSnapPoints.begin() + static_cast<std::ptrdiff_t>(mSnapCount),
              [](const HB_SnapPoint& a, const HB_SnapPoint& b) { return a.position > b.position; });
}

float HB_View_Slider::snap(float n) const
{
    if (mSnapCount == 0) return n;
    bool hasUpper = false, hasLower = false;
    float upper = 0.f, lower = 0.f;
    for (uint64_t i = 0; i < mSnapCount; ++i)
    {
        const float s = mSnapPoints[i].position;
        if (s >= n && (!hasUpper || s < upper)) upper = s, hasUpper = true;
        if (s <= n && (!hasLower || s > lower)) lower = s, hasLower = true;
    }
    if (!hasUpper) upper = 1.f;
    if (!hasLower) lower = 0.f;
    if (hasUpper && hasLower) return upper - n < n - lower ? upper : lower;
    if (hasLower) return 1.f - n <= n - lower ? 1.f : lower;
    return n - 0.f <= upper - n ? 0.f : upper;
}

float HB_View_Slider::snapped(float v) const
{
    if (mIntegerMode || !mSnapping || !const_cast<HB_View_Slider*>(this)->getParamInfo(kPortSnapping))
        return v;
    const float r = mMaximum - mMinimum;
    if (r == 0.f) return v;
    return mMinimum + r * snap((v - mMinimum) / r);
}

// --- press, drag, release ---

bool HB_View_Slider::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!p) return false;
    mIterativePress = false;
    if (!(modifiers & kModifierContext) && matrixSpotMouseDown(*p, modifiers)) return true;
    buildSnapList();
    mSnapping = (modifiers & kModifierCommand) && !mVertical;
    const HB_parameter* parameter = getParamInfo(kPortValue);
    HB_ViewMan* viewMan = getViewMan();
    if ((modifiers & kModifierContext) && parameter && viewMan)
    {
        HB_Menu::Menu menu(viewMan, 0);
        if (std::unique_ptr<HB_Menu::Menu> modulation = MC_createMenu(parameter);
            modulation && modulation->getNumItems())
        {
            menu.mergeItems(*modulation, 1);
            menu.addSeparator();
        }
        addParameterMenuItems(&menu);
        addMetaAssignMenu(&menu);
        return viewMan->showMenuAt(*p, modifiers, menu) != 0;
    }
    if (iterativeApplies())
    {
        mIterativePress = true;
        takeFeedbackAsValue();
        float v = std::floor(mValue + 1.f + 0.5f);
        if (v > mMaximum) v = mMinimum;
        setAndSend(v);
        return false;
    }
    if (modifiers & kModifierCoarse)
    {
        setAndSend(quantiseValue(kPortValue, 1, mDefault));
        return false;
    }
    takeFeedbackAsValue();
    if (mIntegerMode)
        mJumpToPointer = true;
    else
    {
        mJumpToPointer = false;
        mFine = (modifiers & kModifierFine) != 0;
        if (mFine || mVertical || (!mSnapping && mRelativeEnabled))
            mRelativeDrag = true;
        else if (mMaximum - mMinimum > 3.f)
        {
            HB_STD::debugPrint("click ain't in handle, we set a straight value");
            mJumpToPointer = true;
        }
    }
    if (mRelativeDrag && !mIntegerMode && !mJumpToPointer)
    {
        mDragStartValue = mValue;
        mDragStartPoint = *p;
    }
    else
        dragTo(*p);
    sendParameterValue(kPortValue, &mValue);
    return true;
}

bool HB_View_Slider::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!p) return false;
    if (matrixSpotMouseDrag(*p)) return true;
    if (!mIterativePress) dragTo(*p);
    return true;
}

void HB_View_Slider::dragTo(vecT<float> p)
{
    const float r = mMaximum - mMinimum;
    const HB_Rect& b = *getBoundsPointer();
    const float extent = mVertical ? b.h : b.w;
    const float d = mVertical ? mDragStartPoint.y - p.y : p.x - mDragStartPoint.x;
    float u;
    if (mJumpToPointer) return setAndSend(snapped(std::floor(positionToValue(p) + 0.5f)));
    if (mFine)
        u = mDragStartValue + d * (mMoveMultiplier != 0.f ? 0.01f / mMoveMultiplier : 0.01f);
    else if (extent > 100.f * r)
        return setAndSend(std::floor(positionToValue(p) * 100.f + 0.5f) * 0.01f);
    else if (mRelativeDrag && !mIntegerMode)
        u = mDragStartValue + valuePerPixel() * d;
    else
        return absoluteDragTo(p);
    setAndSend(u);
    HB_ViewMan* viewMan = getViewMan();
    // at a range end, re-anchor so that turning back acts at once
    if (mValue != u && viewMan && viewMan->filterMouseDragMode(1) == 1)
    {
        mDragStartPoint = p;
        mDragStartValue = mValue;
    }
}

void HB_View_Slider::absoluteDragTo(vecT<float> p)
{
    const float r = mMaximum - mMinimum;
    const HB_Rect& b = *getBoundsPointer();
    const float e = mHandleExtent;
    const float half = std::floor(e * 0.5f);
    float n = mVertical ? 1.f - (p.y - (b.y + 1.f + half)) / (b.h - 2.f - e)
                        : (p.x - (b.x + 1.f + half)) / (b.w - 2.f - e);
    if (mIntegerMode && r != 0.f) n = std::floor(n * r + 0.5f) / r;
    const float v = snapped(mUpsideDown ? mMaximum - n * r : mMinimum + n * r);
    if (v != mValue && std::isfinite(v)) setAndSend(v);
}

void HB_View_Slider::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    if (matrixSpotMouseUp()) return;
    if (mReturnToDefault) setAndSend(mDefault);
}

void HB_View_Slider::doubleClick(const vecT<float>* p, uint32_t modifiers)
{
    if (p && matrixSpotDoubleClick(*p)) return;
    if (iterativeApplies())
    {
        mouseDown(p, modifiers);
        return;
    }
    HB_ViewMan* viewMan = getViewMan();
    if (!getParamInfo(kPortValue) || !viewMan) return;
    viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", kPortValue, this));
    setAndSend(mDefault);
}

// --- wheel and hover ---

void HB_View_Slider::handleMouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* /*p*/, int phase)
{
    if (matrixSpotScrollWheel(dx, dy, modifiers) || mReturnToDefault || isMouseEditActive()) return;
    HB_ViewMan* viewMan = getViewMan();
    const HB_parameter* parameter = getParamInfo(kPortValue);
    if (parameter && viewMan && !viewMan->getUndo().getPending())
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", parameter, this));
    if (phase == 0) mFine = (modifiers & kModifierFine) != 0;
    if (mMaximum - mMinimum <= 1.f && mValueTexts.empty()) mFine = true;
    int d;
    if (viewMan && viewMan->isHorizontalWheelEnabled())
        d = mVertical ? dy : -dx;
    else
    {
        if (std::abs(dx) > 2 * std::abs(dy)) return;
        d = mVertical || (viewMan && viewMan->isHorizontalScrollInverted(false)) ? dy : -dy;
    }
    float step = mFine ? 0.01f : 1.f;
    if (mUpsideDown) step = -step;
    const float v = std::clamp(d > 0 ? mValue + step : d < 0 ? mValue - step : mValue, mMinimum, mMaximum);
    if (v != mValue) setAndSend(v);
}

bool HB_View_Slider::mouseEnter(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    const HB_parameter* parameter = getParamInfo(kPortValue);
    if (parameter && (parameter->flags & kParamFlagHidden)) return false;
    if (parameter && mIntegerMode)
    {
        showIntegerInfo();
        return true;
    }
    const float q = quantiseValue(kPortValue, 0, mValue);
    showParameterValue(kPortValue, &q);
    return true;
}
