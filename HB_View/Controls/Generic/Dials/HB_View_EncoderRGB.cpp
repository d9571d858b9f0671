/*
 * Turns wheel and mouse input into parameter values and paints a light from three polled meters. A
 * press sends 1 on the button port and mouseUp sends 0, called either by the mouse or by timer
 * once the countdown ends. The timer also polls the colours and asks for a redraw only when one
 * has changed. The light's fill or outline depends on mPressed, while the step position is sent
 * but not drawn.
 */
#include "Controls/Generic/Dials/HB_View_EncoderRGB.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>

namespace
{

const int32_t kEncoderIntegerKinds[] = {0};
const int32_t kEncoderMeterKinds[] = {3};
// Listed in the order of the Port enum, whose values are used as port numbers throughout the
// class.
const HB_PortDescriptor kEncoderPorts[HB_View_EncoderRGB::kNumPorts] = {
    {0, "EncoderRGB Position", 1, kEncoderIntegerKinds}, {1, "EncoderRGB R", 1, kEncoderMeterKinds},
    {2, "EncoderRGB G", 1, kEncoderMeterKinds},          {3, "EncoderRGB B", 1, kEncoderMeterKinds},
    {4, "EncoderRGB Button", 1, kEncoderIntegerKinds},
};
const HB_Name32 kEncoderGraphicNames[] = {"EncoderRGBBackground"};

// The remainder in C++ keeps the sign of the dividend, so negative results are lifted by one
// revolution: −1 gives 23, 25 gives 1.
int32_t wrapStep(int32_t v)
{
    const int32_t m = v % HB_View_EncoderRGB::kSteps;
    return m < 0 ? m + HB_View_EncoderRGB::kSteps : m;
}

} // namespace

HB_ViewControl* HB_View_EncoderRGB::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_EncoderRGB(viewMan, bounds);
}

HB_View_EncoderRGB::HB_View_EncoderRGB(HB_ViewMan* viewMan, const HB_Rect* bounds)
    : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("EncoderRGB");
    setup(0, kNumPorts, kEncoderPorts, 0, nullptr, 0, nullptr, 1, kEncoderGraphicNames, true);
}

int HB_View_EncoderRGB::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = 0;
    // The descriptor holds the address of mPadMode, so it must not outlive this control.
    d[n++] = {kBoolean, "Pad Mode", nullptr, &mPadMode, 0.f, 1.f, 0.f, 1.f};
    return n;
}

void HB_View_EncoderRGB::setParameterValue(int i, const void* value)
{
    if (value)
    {
        const float v = *static_cast<const float*>(value);
        // A value that is not finite leaves the position alone, because converting it to an
        // integer is undefined. Colours are stored as they come.
        if (i == kPortPosition && std::isfinite(v))
            mPosition = static_cast<int32_t>(std::floor(v + 0.5f));
        else if (i == kPortRed)
            mRed = v;
        else if (i == kPortGreen)
            mGreen = v;
        else if (i == kPortBlue)
            mBlue = v;
    }
    // The base class is told in every case, also for a null value or a port not stored here.
    HB_ViewControl::setParameterValue(i, value);
}

bool HB_View_EncoderRGB::acceptsFirstMouse(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    HB_STD::debugPrint("NO");
    return false;
}

void HB_View_EncoderRGB::sendButton(float v)
{
    setAndSendParameterValue(kPortButton, &v);
}

bool HB_View_EncoderRGB::mouseDown(const vecT<float>* /*p*/, uint32_t modifiers)
{
    // The second click on a latched button only drops the latch; mPressed stays true and no value
    // is sent until mouseUp follows.
    if (mLatched)
    {
        mLatched = false; // the following mouse up releases the button
        return true;
    }
    mPressed = true;
    // A context click holds the button with no countdown, while a plain click starts one that
    // timer ends.
    if (modifiers & kModifierContext)
        mLatched = true;
    else
        mReleaseCountdown = kPulseTicks;
    sendButton(1.f);
    invalidate();
    return mLatched;
}

void HB_View_EncoderRGB::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    // The mouse up that belongs to the latching click is ignored, which is what keeps the button
    // down.
    if (mLatched) return;
    mPressed = false;
    sendButton(0.f);
    invalidate();
}

void HB_View_EncoderRGB::mouseWheel(int /*dx*/, int dy, uint32_t /*modifiers*/, const vecT<float>* /*p*/,
                                    int /*phase*/)
{
    // Wrapped after adding, so any dy works: from step 23, a dy of 2 leads to step 1.
    const int32_t v = wrapStep(mPosition + dy);
    mPosition = v;
    HB_STD::debugPrint("HB_View_EncoderRGB::mouseWheel %f", static_cast<double>(v));
    const float value = static_cast<float>(v);
    setAndSendParameterValue(kPortPosition, &value);
}

bool HB_View_EncoderRGB::pollMeter(int port, float& shown)
{
    const HB_parameter* p = getParamInfo(port);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    // Without a bound parameter, an interface or a value, the last colour stays and no change is
    // reported.
    if (!p || !bridge) return false;
    const auto* current = static_cast<const float*>(bridge->getParameterValue(p->paramNumber));
    if (!current) return false;
    const float v = *current;
    // A value that is not a number equals nothing, itself included, so it is reported as a change
    // on each poll.
    if (v == shown && !std::isnan(v) && !std::isnan(shown)) return false;
    shown = v;
    return true;
}

void HB_View_EncoderRGB::timer()
{
    // Zero means that no release is pending. A countdown of 3 runs to 2, 1 and 0, so the third
    // tick releases the button; mouseUp uses neither argument, so null is fine.
    if (mReleaseCountdown != 0 && --mReleaseCountdown == 0) mouseUp(nullptr, 0);
    bool changed = pollMeter(kPortRed, mRed);
    // The poll stands left of the ||, since otherwise a change in red would skip green and blue
    // for this tick.
    changed = pollMeter(kPortGreen, mGreen) || changed;
    changed = pollMeter(kPortBlue, mBlue) || changed;
    if (changed) invalidate();
}

void HB_View_EncoderRGB::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    if (HB_Graphic* graphic = getGraphic(0)) graphic->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    mLight.setRGBA(mRed, mGreen, mBlue, 1.f);
    context->setColour(&mLight);
    if (mPadMode)
    {
        if (mPressed) return context->fillRect(b);
        // Inset by 2, half the stroke width of 4, so that a stroke centred on this edge ends at
        // the bounds.
        const HB_Rect r{b.x + 2.f, b.y + 2.f, b.w - 4.f, b.h - 4.f};
        context->strokeRect(r, 4.f);
        // The inner area is filled twice at 0.3, which with ordinary blending covers 1 − 0.7 × 0.7
        // = 0.51 of what lies beneath.
        mLight.setRGBA(mRed, mGreen, mBlue, 0.3f);
        context->setColour(&mLight);
        context->fillRect(r);
        context->fillRect({r.x + 2.f, r.y + 2.f, r.w - 4.f, r.h - 4.f}); // the centre is covered twice
        return;
    }
    const vec2 centre{b.x + b.w * 0.5f, b.y + b.h * 0.5f};
    // The outline's radius is reduced by half its width so it ends where the filled circle does: a
    // width of 100 gives radius 45 and a 6-point line centred at 42, from 39 to 45.
    const float radius = kRingRadius * b.w;
    if (mPressed)
        context->fillCircle(centre, radius);
    else
        context->strokeCircle(centre, radius - kRingWidth * 0.5f, kRingWidth);
}
