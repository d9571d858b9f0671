/*
 * Draws a button that switches key control on and off, and four corner marks around the control
 * that has the key focus. timer drives the marks: findTarget names the control, bindTarget or
 * followBoundControl updates the frame, and updateClipRect limits it to the visible part of the
 * parents. The frame shown, mCurrentFrame, is a blend of mStartFrame and mTargetFrame by
 * mProgress, where 1 means at rest. drawRaised paints the marks, draw paints the button.
 */
#include "Controls/Generic/Helpers/HB_KeyFocusVisualizer.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Core/HB_LayerList.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>

namespace
{

const HB_Name32 kFocusColourNames[HB_KeyFocusVisualizer::kNumColourSlots] = {
    "Background off", "Background on", "Border off", "Border on", "Focus Frame"};
const HB_Name32 kFocusGraphicNames[HB_KeyFocusVisualizer::kNumGraphicSlots] = {
    "KeyFocusBackground", "KeyFocusForeground", "KeyFocusOff", "KeyFocusOn"};

bool sameRect(const HB_Rect& a, const HB_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

float lerp(float a, float b, float t)
{
    return a + t * (b - a);
}

} // namespace

HB_ViewControl* HB_KeyFocusVisualizer::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_KeyFocusVisualizer(viewMan, bounds);
}

HB_KeyFocusVisualizer::HB_KeyFocusVisualizer(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("KeyFocusVisualizer");
    setup(0, 0, nullptr, 0, nullptr, kNumColourSlots, kFocusColourNames, kNumGraphicSlots, kFocusGraphicNames,
          true);
    mClear.setRGBA(0.f, 0.f, 0.f, 0.f);
    // The view manager's own focus marker is switched off, since this control draws one.
    if (viewMan) viewMan->setDrawsKeyFocusMarker(false);
}

HB_KeyFocusVisualizer::~HB_KeyFocusVisualizer()
{
    setOnTopLayer(false); // the layer list must not keep a dangling entry
}

int HB_KeyFocusVisualizer::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = 0;
    d[n++] = {kFloat, "Speed", nullptr, &mSpeed, 1.f, 100.f, 8.f, 1.f};
    d[n++] = {kFloat, "Excess", nullptr, &mExcess, 0.f, 20.f, 5.f, 1.f};
    d[n++] = {kFloat, "Frame", nullptr, &mFrameWidth, 1.f, 10.f, 3.f, 0.1f};
    d[n++] = {kFloat, "Corner", nullptr, &mCorner, 1.f, 100.f, 12.f, 1.f};
    d[n++] = {kFloat, "Border", nullptr, &mBorder, 0.f, 4.f, 1.f, 0.1f};
    return n;
}

bool HB_KeyFocusVisualizer::acceptsFirstMouse(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    HB_STD::debugPrint("NO");
    return false;
}

bool HB_KeyFocusVisualizer::mouseDown(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    // Switched before showHoverInfo runs, so that the info text names the new state.
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->setKeyControlEnabled(!viewMan->isKeyControlEnabled());
    showHoverInfo();
    invalidate();
    return false;
}

bool HB_KeyFocusVisualizer::mouseEnter(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    return showHoverInfo();
}

bool HB_KeyFocusVisualizer::showHoverInfo()
{
    HB_ViewMan* viewMan = getViewMan();
    // A record exists only if there is a view manager, so viewMan is used below without another
    // test.
    HB_InfoDisplayRecord* record = viewMan ? viewMan->getInfoDisplayRecord(1) : nullptr;
    if (!record) return true;
    record->setOwner(getName());
    record->setTitle("Key Control");
    record->setValueText(viewMan->isKeyControlEnabled() ? "Key Control On" : "Key Control Off");
    viewMan->commitInfoDisplayRecord(1, 0);
    return true;
}

HB_Rect HB_KeyFocusVisualizer::grown(const HB_Rect& r) const
{
    // With an excess of 5, a control at (10, 20) of size 100 x 30 gets a frame at (5, 15) of size
    // 110 x 40.
    return {r.x - mExcess, r.y - mExcess, r.w + 2.f * mExcess, r.h + 2.f * mExcess};
}

void HB_KeyFocusVisualizer::setOnTopLayer(bool on)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    // Removal looks the control up first, so switching off may be repeated, as bindTarget,
    // releaseIfFocusLost and the destructor can do in turn.
    if (on)
        viewMan->getLayers().addLayeredControl(this, true, false);
    else if (viewMan->getLayers().findLayeredControl(this) >= 0)
        viewMan->getLayers().removeLayeredControl(this);
}

void HB_KeyFocusVisualizer::invalidateDrawArea()
{
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->invalidateRect(&mDrawArea);
}

HB_ViewControl* HB_KeyFocusVisualizer::findTarget()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* candidate = viewMan ? viewMan->getKeyFocusControl() : nullptr;
    // A control without a parent is no target: updateClipRect needs the parent chain to limit the
    // frame.
    if (!candidate || !candidate->getParent()) return nullptr;
    mBoundTakesFocus = candidate->canTakeKeyFocus();
    return candidate->isVisible() && viewMan->isKeyControlEnabled() ? candidate : nullptr;
}

void HB_KeyFocusVisualizer::timer()
{
    // The pointer kept from the last tick is only compared here. It is dereferenced only when
    // findTarget has just returned the same control, so a control that has since been deleted is
    // not touched.
    HB_ViewControl* target = findTarget();
    if (target != mBoundControl)
        bindTarget(target);
    else
        followBoundControl();
    // Comes last because it works on the control bound in this tick.
    updateClipRect();
}

void HB_KeyFocusVisualizer::bindTarget(HB_ViewControl* target)
{
    const bool wasBound = mBoundControl != nullptr;
    mBoundControl = target;
    if (!target)
    {
        setOnTopLayer(false);
        if (mProgress < 1.f) glideStep();
        // Also needed when the glide is over: it marks the frame's area for repaint after the
        // control has left the top layer.
        placeFrame();
        return;
    }
    // The glide starts from where the frame is now, not from the old target, so a focus change in
    // mid-glide causes no jump.
    mStartFrame = mCurrentFrame;
    mTargetFrame = grown(target->getBounds());
    if (!wasBound)
    {
        setOnTopLayer(true);
        mProgress = 1.f; // shown at once, without a glide
        placeFrame();
        return;
    }
    mProgress = 0.f;
    // The first step is taken at once, so the frame already moves in the tick that found the new
    // target.
    glideStep();
    placeFrame();
}

void HB_KeyFocusVisualizer::followBoundControl()
{
    if (mBoundControl)
    {
        const HB_Rect now = grown(mBoundControl->getBounds());
        if (!sameRect(now, mTargetFrame))
        {
            // the control moved (a scroll, a layout): the frame moves with it, extents kept
            const float dx = now.x - mTargetFrame.x, dy = now.y - mTargetFrame.y;
            mTargetFrame.x += dx, mTargetFrame.y += dy;
            // The start moves by the same offset as the target, so a running glide keeps its
            // progress and path relative to the control: after a scroll by -20 each blend of the
            // two lies 20 higher as well.
            mStartFrame.x += dx, mStartFrame.y += dy;
            // Marks the old place before placeFrame overwrites mDrawArea; at rest no glideStep
            // does it.
            invalidateDrawArea();
            if (mProgress < 1.f) glideStep();
            placeFrame();
            return;
        }
    }
    if (mProgress < 1.f)
    {
        glideStep();
        placeFrame();
    }
}

void HB_KeyFocusVisualizer::glideStep()
{
    HB_ViewMan* viewMan = getViewMan();
    // A speed of 8 adds 0.08 per step, so a glide takes 13 steps: 0.96 after the twelfth, then
    // 1.04, which is cut to 1. While a mouse press is owned, the frame jumps straight to its
    // target.
    mProgress += mSpeed * 0.01f;
    if (mProgress > 1.f || (viewMan && viewMan->isMouseDownOwned())) mProgress = 1.f;
    invalidateDrawArea();
}

void HB_KeyFocusVisualizer::placeFrame()
{
    mCurrentFrame = {
        lerp(mStartFrame.x, mTargetFrame.x, mProgress), lerp(mStartFrame.y, mTargetFrame.y, mProgress),
        lerp(mStartFrame.w, mTargetFrame.w, mProgress), lerp(mStartFrame.h, mTargetFrame.h, mProgress)};
    // invalidateDrawArea works on mDrawArea, so the new place is stored before it is marked for
    // repaint.
    mDrawArea = mCurrentFrame;
    invalidateDrawArea();
}

void HB_KeyFocusVisualizer::updateClipRect()
{
    if (!mBoundControl)
    {
        mBoundTakesFocus = false;
        return;
    }
    HB_ViewControl* parent = controlOf(mBoundControl->getParent());
    if (!parent)
    {
        HB_STD::debugPrint("boundControl == nullptr - we should not get here");
        mBoundTakesFocus = false;
        return;
    }
    // Parents are grown by the excess like the frame itself; otherwise the marks of a control at
    // its parent's edge would be cut off.
    mClipRect = grown(parent->getBounds());
    for (HB_ViewControl* c = parent; c; c = controlOf(c->getParent()))
    {
        const HB_Rect a = grown(c->getBounds());
        // With an excess of 5, a parent spanning x 0 to 100 inside one spanning 60 to 200 gives -5
        // to 105 and 55 to 205, which leaves a clip from 55 with width 50.
        const float left = std::max(a.x, mClipRect.x), top = std::max(a.y, mClipRect.y);
        const float right = std::min(a.x + a.w, mClipRect.x + mClipRect.w);
        const float bottom = std::min(a.y + a.h, mClipRect.y + mClipRect.h);
        if (right < left || bottom < top) // touching edges still meet
        {
            // An empty clip tells drawRaised to paint nothing while the frame is at rest.
            mClipRect.w = mClipRect.h = 0.f;
            return;
        }
        mClipRect = {left, top, right - left, bottom - top};
    }
}

void HB_KeyFocusVisualizer::copyBounds(HB_Rect* out) const
{
    if (out) *out = mCurrentFrame;
}

void HB_KeyFocusVisualizer::releaseIfFocusLost()
{
    // Called from drawRaised, this catches a focus that was lost after the last timer tick.
    HB_ViewMan* viewMan = getViewMan();
    if (!mBoundControl || (viewMan && viewMan->getKeyFocusControl())) return;
    setOnTopLayer(false);
    mBoundControl = nullptr;
}

vecT<float> HB_KeyFocusVisualizer::armsFor(const HB_Rect& frame) const
{
    const float w = frame.w - mFrameWidth, h = frame.h - mFrameWidth;
    // Limits an arm to 2/5 of its side, so that the two arms on a side leave a gap. For a frame of
    // 110 x 25 with line width 3 and corner 12, the horizontal arms stay 12, while the vertical
    // ones shrink to 22 / 2.5 = 8.8.
    return {mCorner * 2.5f > w ? w / 2.5f : mCorner, mCorner * 2.5f > h ? h / 2.5f : mCorner};
}

void HB_KeyFocusVisualizer::drawRaised(HB_Context* context, const HB_Rect& /*area*/)
{
    releaseIfFocusLost();
    // Read once, so that saveState and restoreState stay paired; both early returns come before
    // the save. A gliding frame is not clipped and can cross from one parent to another.
    const bool atRest = mProgress >= 1.f;
    if (atRest && (mClipRect.w == 0.f || mClipRect.h == 0.f)) return;
    const HB_Colour* frameColour = getColour(kColourFocusFrame);
    if (!frameColour) return;
    if (atRest)
    {
        context->saveState();
        context->setClipRect(mClipRect);
    }
    // A bound control that cannot take the key focus gets its marks in the fully transparent
    // colour.
    context->setColour(mBoundControl && !mBoundTakesFocus ? &mClear : frameColour);
    const float t = mFrameWidth;
    const vecT<float> arm = armsFor(mCurrentFrame);
    // Lines are centred on their coordinates, so they are moved inwards by half their width. A
    // frame from 5 to 115 with width 3 is drawn at 6.5 and 113.5, and its outer edges fall on 5
    // and 115.
    const float x0 = mCurrentFrame.x + t / 2.f, y0 = mCurrentFrame.y + t / 2.f;
    const float x1 = x0 + mCurrentFrame.w - t, y1 = y0 + mCurrentFrame.h - t;
    const float a = arm.x, b = arm.y;
    const vec2 lines[8][2] = {{{x0, y0}, {x0 + a, y0}}, {{x0, y0}, {x0, y0 + b}}, {{x1, y0}, {x1 - a, y0}},
                              {{x1, y0}, {x1, y0 + b}}, {{x0, y1}, {x0 + a, y1}}, {{x0, y1}, {x0, y1 - b}},
                              {{x1, y1}, {x1 - a, y1}}, {{x1, y1}, {x1, y1 - b}}};
    for (const auto& line : lines)
        context->drawLine(line[0], line[1], t);
    if (atRest) context->restoreState();
}

void HB_KeyFocusVisualizer::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    HB_ViewMan* viewMan = getViewMan();
    const bool on = viewMan && viewMan->isKeyControlEnabled();
    const HB_Rect& r = getBounds();
    const float b = mBorder;
    const auto pick = [this, on](int onSlot, int offSlot)
    {
        // Without a colour in the "on" slot, the "off" colour serves both states.
        HB_Colour* c = on ? getColour(onSlot) : nullptr;
        return c ? c : getColour(offSlot);
    };
    if (HB_Colour* fill = pick(kColourBackgroundOn, kColourBackgroundOff))
    {
        context->setColour(fill);
        // Inset by the whole border width, while the stroke below is inset by half of it, so the
        // fill begins where the border ends.
        context->fillRect({r.x + b, r.y + b, r.w - 2.f * b, r.h - 2.f * b});
    }
    if (HB_Colour* border = pick(kColourBorderOn, kColourBorderOff))
    {
        context->setColour(border);
        context->strokeRect({r.x + b / 2.f, r.y + b / 2.f, r.w - b, r.h - b}, b);
    }
    const auto drawGraphic = [this, context, &r](unsigned slot, float phase)
    {
        if (HB_Graphic* graphic = getGraphic(static_cast<int>(slot)))
            graphic->draw(context, r, nullptr, nullptr, phase, 0.f, 1.f);
    };
    drawGraphic(kGraphicBackground, 1.f);
    drawGraphic(kGraphicForeground, on ? 1.f : 0.f);
    if (!on) drawGraphic(kGraphicOff, 1.f);
    if (on) drawGraphic(kGraphicOn, 1.f);
}
