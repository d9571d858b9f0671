/*
 * Edits an angle and a radius by dragging a ball or turning like a knob, and shows two metered
 * values with a second graphic. mouseDown picks the gesture and mouseDrag passes each move to
 * ballDragStep or angleDragStep, which send the results through the base class. polarPlacement
 * turns values into positions for both drawing and hit testing, and ballDragStep does the reverse,
 * so the two formulas must change together. Meter values arrive by polling in timer and go through
 * setParameterValue like any other value.
 */
#include "Controls/Generic/Dials/HB_View_RadiusDial.h"

#include "ViewMan/Menus/HB_Menu.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>
#include <numbers>

namespace
{

const int32_t kRadiusDialFloatKinds[] = {1, 2};
const int32_t kRadiusDialMeterKinds[] = {3};
const HB_PortDescriptor kRadiusDialPorts[HB_View_RadiusDial::kNumPorts] = {
    {0, "RadiusDial Angle", 2, kRadiusDialFloatKinds},
    {1, "RadiusDial Radius", 2, kRadiusDialFloatKinds},
    {2, "RadiusDial AngleMeter", 1, kRadiusDialMeterKinds},
    {3, "RadiusDial RadiusMeter", 1, kRadiusDialMeterKinds},
};
// Names stand in the order of the Graphic enum, which getGraphic is called with.
const HB_Name32 kRadiusDialGraphicNames[HB_View_RadiusDial::kNumGraphics] = {
    "RadiusDialBackground", "RadiusDialBall", "RadiusDialMeter"};

constexpr int kHiddenPointerDrag = 2;
constexpr float kTwoPi = 2.f * std::numbers::pi_v<float>;

// Angle units per two pixels of drag: coarse for wide ranges, fine for narrow ones.
float angleStepFor(float range)
{
    if (range > 320.f) return 4.f;
    if (range > 190.f) return 3.f;
    if (range > 130.f) return 2.f;
    if (range < 8.f) return 0.04f;
    if (range < 16.f) return 0.2f;
    if (range < 75.f) return 0.4f;
    return 1.f;
}

bool within(vecT<float> p, float x, float y, float limit)
{
    return std::hypot(p.x - x, p.y - y) < limit;
}

} // namespace

HB_ViewControl* HB_View_RadiusDial::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_RadiusDial(viewMan, bounds);
}

HB_View_RadiusDial::HB_View_RadiusDial(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("RadiusDial");
    setup(0, kNumPorts, kRadiusDialPorts, 0, nullptr, 0, nullptr, kNumGraphics, kRadiusDialGraphicNames, true);
}

bool HB_View_RadiusDial::connectParameterPort(int i, const HB_parameter* parameter)
{
    if (parameter && i == kPortAngle)
    {
        mAngleMin = parameter->minValue;
        mAngleMax = parameter->maxValue;
        mAngleDefault = parameter->defaultValue;
        // The step depends on the range just copied, so it is worked out again on each connection
        // of the angle.
        mAngleStep = angleStepFor(mAngleMax - mAngleMin);
        if (!(mAngleMax > 0.f))
            HB_STD::debugPrint("RadiusDial %s: angle maximum %f is not above 0, the angle stays at 0", getName(),
                               static_cast<double>(mAngleMax));
    }
    else if (parameter && i == kPortRadius)
    {
        mRadiusMin = parameter->minValue;
        mRadiusMax = parameter->maxValue;
        mRadiusDefault = parameter->defaultValue;
        if (!(mRadiusMax > 0.f))
            HB_STD::debugPrint("RadiusDial %s: radius maximum %f is not above 0, the ball stays in the centre",
                               getName(), static_cast<double>(mRadiusMax));
    }
    return HB_ViewControl::connectParameterPort(i, parameter);
}

void HB_View_RadiusDial::setParameterValue(int i, const void* value)
{
    // A null value leaves the stored number as it is but is still passed on to the base class.
    if (value)
    {
        const float v = *static_cast<const float*>(value);
        if (i == kPortAngle) mAngleValue = v;
        else if (i == kPortRadius) mRadiusValue = v;
        else if (i == kPortAngleMeter) mAngleMeterValue = v;
        else if (i == kPortRadiusMeter) mRadiusMeterValue = v;
    }
    HB_ViewControl::setParameterValue(i, value);
    invalidate();
}

float HB_View_RadiusDial::wrapAngle(float a) const
{
    // A maximum of 0 or below has no turn to wrap by: the loops below would never end.
    if (!(mAngleMax > 0.f) || !std::isfinite(a)) return 0.f;
    // Beyond 16 turns fmod does the bulk of the work, so the loops stay short: with a maximum of
    // 360, 7300 becomes 100. A small value such as -30 goes straight to the loop and becomes 330.
    // The maximum itself is kept and doesn't wrap to 0.
    if (std::fabs(a) > 16.f * mAngleMax) a = std::fmod(a, mAngleMax);
    while (a < 0.f) a += mAngleMax;
    while (a > mAngleMax) a -= mAngleMax;
    return a;
}

// Returns the graphic's rectangle with its centre on the polar position. The graphic's width is
// taken off the ring, so at full radius its edge touches the bounds instead of crossing them.
HB_Rect HB_View_RadiusDial::polarPlacement(float gw, float gh, float angle, float radius) const
{
    const HB_Rect& b = getBounds();
    // Subtracting an eighth of a turn puts angle 0 at the north-west; with a maximum of 360, an
    // angle of 45 points straight up and 135 to the right.
    const float theta = mAngleMax > 0.f ? angle / mAngleMax * kTwoPi - kTwoPi / 8.f : -kTwoPi / 8.f;
    const float d = mRadiusMax > 0.f ? (b.w - gw) * 0.5f * radius / mRadiusMax : 0.f;
    return {b.x + (b.w - gw) * 0.5f + std::sin(theta) * d, b.y + (b.h - gh) * 0.5f - std::cos(theta) * d, gw, gh};
}

void HB_View_RadiusDial::setAndSend(int port, float v)
{
    setAndSendParameterValue(port, &v);
}

// A context press opens the parameter menu, a press inside the ball's rectangle starts a ball
// drag, and any other press starts an angle drag. Without a ball graphic each ordinary press turns
// the angle.
bool HB_View_RadiusDial::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    mLastPoint = *p;
    HB_ViewMan* viewMan = getViewMan();
    if (modifiers & kModifierContext)
    {
        if (!viewMan) return false;
        HB_Menu::Menu menu(viewMan, 0);
        addParameterMenuItems(&menu);
        addMetaAssignMenu(&menu);
        return viewMan->showMenuAt(*p, 0, menu) != 0;
    }
    if (HB_Graphic* ball = getGraphic(kGraphicBall))
    {
        const HB_Rect r = polarPlacement(ball->getWidth(), ball->getHeight(), mAngleValue, mRadiusValue);
        if (p->x >= r.x && p->x <= r.x + r.w && p->y >= r.y && p->y <= r.y + r.h)
        {
            sendParameterValue(kPortRadius, &mRadiusValue);
            // The drag follows the ball's centre and not the pointer, so grabbing the ball
            // off-centre doesn't make it jump.
            mBallCentre = {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
            mBallDrag = true;
            return true;
        }
    }
    mBallDrag = false;
    mDragStartAngle = mAngleValue;
    sendParameterValue(kPortAngle, &mAngleValue);
    if (viewMan) viewMan->setMouseDragMode(kHiddenPointerDrag, this);
    return true;
}

// Moves the stored centre by the pointer's step and converts it back to angle and radius. It reads
// the ball graphic without a check, so mouseDrag must have found one first.
void HB_View_RadiusDial::ballDragStep(vecT<float> p)
{
    const HB_Rect& b = getBounds();
    const float gw = getGraphic(kGraphicBall)->getWidth();
    // The centre is not limited to the ring. When the pointer goes beyond the edge and comes back,
    // the ball leaves the edge only once the pointer has made up the distance.
    mBallCentre = {mBallCentre.x + p.x - mLastPoint.x, mBallCentre.y + p.y - mLastPoint.y};
    mLastPoint = p;
    const float vx = b.x + b.w * 0.5f - mBallCentre.x;
    const float vy = b.y + b.h * 0.5f - mBallCentre.y;
    const float ring = (b.w - gw) * 0.5f;
    // Bounds 100 wide with a 20 wide ball give a ring of 40, so a centre 20 away from the middle
    // means half the maximum radius. Anything further out than the ring is held at the maximum.
    const float radius = ring > 0.f ? std::min(std::hypot(vx, vy) / ring * mRadiusMax, mRadiusMax) : mRadiusMax;
    // Inverse of the angle in polarPlacement. A ball straight above the middle gives atan2 = 0 and
    // so 0.125 of the maximum; one to the right gives -0.25 turns and so 0.375. Positions further
    // round come out negative and are wrapped.
    const float angle = wrapAngle((std::atan2(vx, vy) / kTwoPi - 0.125f) * -mAngleMax);
    setAndSend(kPortAngle, angle);
    setAndSend(kPortRadius, radius);
}

void HB_View_RadiusDial::angleDragStep(vecT<float> p)
{
    // mLastPoint stays at the press during an angle drag, so the angle is always worked out from
    // its start value: with a step of 1, moving up 10 pixels adds 5.
    const float a = wrapAngle(mDragStartAngle + (mLastPoint.y - p.y) * 0.5f * mAngleStep);
    if (a != mAngleValue) setAndSend(kPortAngle, a);
}

bool HB_View_RadiusDial::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (mBallDrag && getGraphic(kGraphicBall))
    {
        ballDragStep(*p);
        return false;
    }
    angleDragStep(*p);
    return true;
}

void HB_View_RadiusDial::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    // Same condition as in mouseDrag, so the release is judged by the gesture that was actually
    // running.
    const bool angleDrag = !mBallDrag || !getGraphic(kGraphicBall);
    // With the pointer hidden and decoupled, the release point means nothing to the angle.
    if (angleDrag && viewMan && viewMan->filterMouseDragMode(kHiddenPointerDrag) == kHiddenPointerDrag) return;
    // The release point counts as one last drag step, so a move that came with the release isn't
    // lost.
    if (p) mouseDrag(p, modifiers);
}

// Jumps to a preset by the area clicked: the corners give full radius at 0, 1/4, 1/2 and 3/4 of
// the angle range, clockwise from the top left, and the middle gives both minima. The areas can
// overlap, and the first match wins.
void HB_View_RadiusDial::doubleClick(const vecT<float>* p, uint32_t /*modifiers*/)
{
    const HB_Rect& b = getBounds();
    const float c = b.w * 0.5f;
    const float range = mAngleMax - mAngleMin;
    float angle = mAngleMin, radius = -1.f;
    if (within(*p, b.x, b.y, c)) radius = mRadiusMax;
    else if (within(*p, b.x + c, b.y + b.h * 0.5f, c * 0.5f)) radius = mRadiusMin;
    else if (within(*p, b.x + b.w, b.y, c)) angle = mAngleMin + 0.25f * range, radius = mRadiusMax;
    else if (within(*p, b.x + b.w, b.y + b.h, c)) angle = mAngleMin + 0.5f * range, radius = mRadiusMax;
    else if (within(*p, b.x, b.y + b.h, c)) angle = mAngleMin + 0.75f * range, radius = mRadiusMax;
    // The radius still being -1 means no area was hit, so nothing is recorded or sent.
    if (radius < 0.f) return;
    // Undo entries are added before the values are sent, while the old ones still stand, and only
    // for ports with a parameter.
    if (HB_ViewMan* viewMan = getViewMan())
        for (int port : {kPortAngle, kPortRadius})
            if (getParamInfo(port))
                viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", port, this));
    setAndSend(kPortAngle, angle);
    setAndSend(kPortRadius, radius);
}

void HB_View_RadiusDial::mouseWheel(int dx, int dy, uint32_t /*modifiers*/, const vecT<float>* /*p*/, int /*phase*/)
{
    // The wheel turns the angle only on a plain knob, with neither a radius parameter nor a ball
    // graphic.
    if (getParamInfo(kPortRadius) || getGraphic(kGraphicBall)) return;
    // The stronger axis counts, with horizontal movement negated: dx = 3 and dy = 1 give -3, which
    // at a step of 1 lowers the angle by 1.5.
    const int n = std::abs(dx) > std::abs(dy) ? -dx : dy;
    const float a = wrapAngle(mAngleValue + static_cast<float>(n) * 0.5f * mAngleStep);
    if (a != mAngleValue) setAndSend(kPortAngle, a);
}

// Takes a meter value only when it has moved by more than the threshold. shown must be the field
// setParameterValue fills for this port, since it is that call which updates it and asks for the
// redraw.
bool HB_View_RadiusDial::pollMeter(int port, float& shown, float threshold)
{
    const HB_parameter* parameter = getParamInfo(port);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!parameter || !bridge) return false;
    const auto* current = static_cast<const float*>(bridge->getParameterValue(parameter->paramNumber));
    // Written as a negated comparison so that a NaN reading is rejected as well.
    if (!current || !(std::fabs(*current - shown) > threshold)) return false;
    setParameterValue(port, current);
    return true;
}

void HB_View_RadiusDial::timer()
{
    pollMeter(kPortAngleMeter, mAngleMeterValue, 0.01f);
    // The radius meter moves in coarse steps: small changes are not worth a redraw.
    pollMeter(kPortRadiusMeter, mRadiusMeterValue, 1.f);
}

// The ball is drawn last and so covers the meter graphic where they meet.
void HB_View_RadiusDial::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (HB_Graphic* g = getGraphic(kGraphicBackground)) g->draw(context, getBounds(), nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Graphic* g = getGraphic(kGraphicMeter))
        g->draw(context, polarPlacement(g->getWidth(), g->getHeight(), mAngleMeterValue, mRadiusMeterValue), nullptr,
                nullptr, 1.f, 0.f, 1.f);
    if (HB_Graphic* g = getGraphic(kGraphicBall))
        g->draw(context, polarPlacement(g->getWidth(), g->getHeight(), mAngleValue, mRadiusValue), nullptr, nullptr,
                1.f, 0.f, 1.f);
}
