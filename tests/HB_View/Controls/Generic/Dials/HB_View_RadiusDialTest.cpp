// The radius dial: angle steps chosen from the range, the polar placement of ball and meter, ball
// drags that stop at the ring, turns that wrap, the corner double clicks, the meters' thresholds
// and ranges whose maximum is not above 0.

#include "Controls/Generic/Dials/HB_View_RadiusDial.h"

#include "../../Basic/BasicControlsTestRig.h"
#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

using basiccontrolstest::floatRange;
using basiccontrolstest::FrameRecordingGraphic;
using basiccontrolstest::Rig;

namespace
{

// The radius parameter is published but left unconnected, so a test starts with a plain angle dial
// and calls connectRadius() when it needs the ball to move in and out. Each meter shares the
// maximum of the parameter it follows.
struct RadiusDialRig : Rig
{
    RadiusDialRig(float angleMax, float radiusMax = 100.f)
    {
        angle = bridge.add(floatRange("Angle", 0.f, angleMax, 0.f), 1, 0.f);
        radius = bridge.add(floatRange("Radius", 0.f, radiusMax, 0.f), 1, 0.f);
        angleMeter = bridge.add(HB_parameter("AM", "AM", k_meter, kUnitGeneric, 0.f, angleMax, 0.f), 1, 0.f);
        radiusMeter = bridge.add(HB_parameter("RM", "RM", k_meter, kUnitGeneric, 0.f, radiusMax, 0.f), 1, 0.f);
        dial = make<HB_View_RadiusDial>({0.f, 0.f, 64.f, 64.f});
        dial->connectParameterPort(HB_View_RadiusDial::kPortAngle, info(angle));
        dial->connectParameterPort(HB_View_RadiusDial::kPortAngleMeter, info(angleMeter));
        dial->connectParameterPort(HB_View_RadiusDial::kPortRadiusMeter, info(radiusMeter));
    }
    // The view manager lives in the base, which is destroyed after this struct's own members.
    // Resetting it here takes the dial down while the ball graphic it points to still exists.
    ~RadiusDialRig() { viewMan.reset(); }
    void connectRadius() { dial->connectParameterPort(HB_View_RadiusDial::kPortRadius, info(radius)); }
    // The dial gets a plain pointer and the rig keeps ownership. A second call would destroy the
    // earlier ball after its replacement is built but before the dial is given the new one.
    void withBall(float size)
    {
        ball = std::make_unique<FrameRecordingGraphic>(viewMan.get());
        ball->setWidth(size);
        ball->setHeight(size);
        dial->setGraphic(ball.get(), HB_View_RadiusDial::kGraphicBall);
    }
    // The dial receives the address of this function's own copy of v, which is valid just for the
    // duration of the call.
    void set(int port, float v) { dial->setParameterValue(port, &v); }
    int32_t angle, radius, angleMeter, radiusMeter;
    HB_View_RadiusDial* dial;
    std::unique_ptr<FrameRecordingGraphic> ball;
};

} // namespace

TEST(HB_View_RadiusDial, VerticalDragsTurnByTheStepOfTheRange)
{
    // In each row ten pixels are worth five steps, so a pixel turns the dial by half a step: 360
    // has step 4, and 10 px give 10 * 4 / 2 = 20.
    const struct
    {
        float angleMax, step, turnFor10px;
    } cases[] = {{360.f, 4.f, 20.f}, {100.f, 1.f, 5.f}, {200.f, 3.f, 15.f}, {10.f, 0.2f, 1.f}, {50.f, 0.4f, 2.f}};
    for (const auto& c : cases)
    {
        RadiusDialRig rig(c.angleMax);
        EXPECT_FLOAT_EQ(rig.dial->getAngleStep(), c.step) << c.angleMax;
        // Starting at 1 keeps every case clear of wrapping: the largest turn ends at 21 of 360,
        // and the narrowest range ends at 2 of 10.
        rig.set(HB_View_RadiusDial::kPortAngle, 1.f);
        // The ten pixels come in two moves of five, so the turn has to add up over the moves of
        // one drag.
        Rig::drag(rig.dial, {32.f, 32.f}, {{32.f, 27.f}, {32.f, 22.f}});
        EXPECT_NEAR(rig.value(rig.angle), 1.f + c.turnFor10px, 1e-4f) << c.angleMax;
    }
}

TEST(HB_View_RadiusDial, TurningPastEitherEndWraps)
{
    // A range of 100 has step 1, or half a unit per pixel. Ten pixels up add 5 and twelve pixels
    // down take off 6.
    RadiusDialRig rig(100.f);
    rig.set(HB_View_RadiusDial::kPortAngle, 98.f);
    Rig::drag(rig.dial, {32.f, 32.f}, {{32.f, 22.f}});
    EXPECT_FLOAT_EQ(rig.value(rig.angle), 3.f) << "98 + 5 goes round to 3";
    Rig::drag(rig.dial, {32.f, 32.f}, {{32.f, 44.f}});
    EXPECT_FLOAT_EQ(rig.value(rig.angle), 97.f) << "3 - 6 goes round to 97";
}

TEST(HB_View_RadiusDial, TheBallSitsAtItsAngleAndDistance)
{
    // The ball's left edge is the centre 32 minus half its size, so 28 means centred. A quarter of
    // the angle range is a quarter turn clockwise from north-west, and sqrt(0.5) is the share of
    // the distance that falls on each axis at 45 degrees. At angle 25 and full radius, left is 28
    // + 19.8 = 47.8 and top is 28 - 19.8 = 8.2.
    const struct
    {
        float angle, radius, left, top;
    } cases[] = {
        // 64 px dial, 8 px ball: the ring reaches 28 px from the centre
        {0.f, 100.f, 28.f - 28.f * std::sqrt(0.5f), 28.f - 28.f * std::sqrt(0.5f)}, // north-west
        {25.f, 100.f, 28.f + 28.f * std::sqrt(0.5f), 28.f - 28.f * std::sqrt(0.5f)}, // north-east
        {50.f, 50.f, 28.f + 14.f * std::sqrt(0.5f), 28.f + 14.f * std::sqrt(0.5f)},  // south-east, half out
        {30.f, 0.f, 28.f, 28.f},                                                     // the centre
    };
    for (const auto& c : cases)
    {
        RadiusDialRig rig(100.f);
        rig.connectRadius();
        rig.withBall(8.f);
        rig.set(HB_View_RadiusDial::kPortAngle, c.angle);
        rig.set(HB_View_RadiusDial::kPortRadius, c.radius);
        PixelTestContext context(64, 64);
        rig.dial->draw(&context, rig.dial->getBounds());
        // One draw must place the ball exactly once; the assertion also guards the calls[0] access
        // that follows.
        ASSERT_EQ(rig.ball->calls.size(), 1u);
        const HB_Rect r = rig.ball->calls[0].first;
        EXPECT_NEAR(r.x, c.left, 1e-3f) << c.angle;
        EXPECT_NEAR(r.y, c.top, 1e-3f) << c.angle;
        EXPECT_EQ(r.w, 8.f);
    }
}

TEST(HB_View_RadiusDial, ABallDraggedPastTheEdgeKeepsTheLargestRadius)
{
    RadiusDialRig rig(100.f);
    rig.connectRadius();
    rig.withBall(8.f);
    rig.set(HB_View_RadiusDial::kPortAngle, 0.f);
    rig.set(HB_View_RadiusDial::kPortRadius, 0.f);
    // From the centre straight up and far beyond the top edge: half an eighth of a turn on from
    // north-west, so the angle is an eighth of 100.
    Rig::drag(rig.dial, {32.f, 32.f}, {{32.f, 10.f}, {32.f, -100.f}});
    // The pointer ends 132 px above the centre while the ring reaches 28 px, so the radius stops
    // at its maximum and the angle still follows the direction of the pointer.
    EXPECT_FLOAT_EQ(rig.value(rig.radius), 100.f);
    EXPECT_NEAR(rig.value(rig.angle), 12.5f, 1e-3f);
    // Dropped where it is drawn, the ball keeps its values.
    const float before = rig.value(rig.angle);
    // The ball's centre is drawn at 32 - 28 = 4, so a press at 4.5 catches it slightly off centre.
    // The drag ends where it began, and that half pixel must not turn into a change of angle.
    Rig::drag(rig.dial, {32.f, 4.5f}, {{32.f, 4.5f}});
    EXPECT_NEAR(rig.value(rig.angle), before, 1e-3f);
}

TEST(HB_View_RadiusDial, DoubleClicksNearTheCornersJumpToPresetPositions)
{
    // The corners are quarter turns clockwise from north-west, hence 0, 25, 50 and 75 of 100 at
    // full radius. The middle puts both values to 0.
    const struct
    {
        vecT<float> at;
        float angle, radius;
    } cases[] = {{{2.f, 2.f}, 0.f, 100.f},  {{32.f, 32.f}, 0.f, 0.f},   {{62.f, 2.f}, 25.f, 100.f},
                 {{62.f, 62.f}, 50.f, 100.f}, {{2.f, 62.f}, 75.f, 100.f}};
    for (const auto& c : cases)
    {
        RadiusDialRig rig(100.f);
        rig.connectRadius();
        // No preset uses 60, so a double click that left either value alone would fail the checks
        // below.
        rig.hostSets(rig.angle, 60.f);
        rig.hostSets(rig.radius, 60.f);
        rig.dial->handleDoubleClick(&c.at, 0);
        EXPECT_FLOAT_EQ(rig.value(rig.angle), c.angle) << c.at.x << "," << c.at.y;
        EXPECT_FLOAT_EQ(rig.value(rig.radius), c.radius) << c.at.x << "," << c.at.y;
        // The change is still pending after the double click. It has to be committed before its
        // name is listed and undo() can take it back.
        rig.viewMan->commitPendingUndo();
        EXPECT_EQ(rig.undoNames(), (std::vector<std::string>{"Change Parameter"}));
        rig.viewMan->undo();
        EXPECT_FLOAT_EQ(rig.value(rig.angle), 60.f) << "one undo step restores both";
        EXPECT_FLOAT_EQ(rig.value(rig.radius), 60.f);
    }
}

TEST(HB_View_RadiusDial, MetersTakeAngleChangesOfAHalfButNotRadiusChanges)
{
    RadiusDialRig rig(100.f);
    // The values are written straight into the bridge, and the dial picks them up when timer()
    // runs.
    rig.bridge.values[static_cast<size_t>(rig.angleMeter)] = 0.5f;
    rig.bridge.values[static_cast<size_t>(rig.radiusMeter)] = 0.5f;
    rig.dial->timer();
    EXPECT_FLOAT_EQ(rig.dial->getAngleMeter(), 0.5f);
    EXPECT_FLOAT_EQ(rig.dial->getRadiusMeter(), 0.f);
    // The refused 0.5 left the stored radius meter at 0, so this change counts as 1.5 and is large
    // enough to be taken.
    rig.bridge.values[static_cast<size_t>(rig.radiusMeter)] = 1.5f;
    rig.dial->timer();
    EXPECT_FLOAT_EQ(rig.dial->getRadiusMeter(), 1.5f);
}

TEST(HB_View_RadiusDial, TheWheelTurnsOnlyADialWithoutRadiusOrBall)
{
    RadiusDialRig rig(100.f);
    rig.set(HB_View_RadiusDial::kPortAngle, 10.f);
    vecT<float> p{32.f, 32.f};
    // With step 1 each wheel unit is worth half a unit of angle: 2 units give 10 + 1 = 11. In the
    // next call -4 outweighs 1 and counts as +4, which gives 11 + 2 = 13.
    rig.dial->mouseWheel(0, 2, 0, &p, 0);
    EXPECT_FLOAT_EQ(rig.value(rig.angle), 11.f);
    rig.dial->mouseWheel(-4, 1, 0, &p, 0);
    EXPECT_FLOAT_EQ(rig.value(rig.angle), 13.f) << "a wider horizontal move counts, negated";
    // Once the radius is connected the same wheel move that turned the dial before must leave the
    // angle at 13.
    rig.connectRadius();
    rig.dial->mouseWheel(0, 2, 0, &p, 0);
    EXPECT_FLOAT_EQ(rig.value(rig.angle), 13.f);
}

TEST(HB_View_RadiusDial, MaximaNotAboveZeroNeverHang)
{
    // A maximum of 0 makes the range empty and -10 puts it below the minimum. Either could lead to
    // a division by zero, or to a wrap that finds no end.
    for (float maximum : {0.f, -10.f})
    {
        RadiusDialRig rig(maximum, maximum);
        rig.connectRadius();
        rig.withBall(8.f);
        Rig::drag(rig.dial, {32.f, 32.f}, {{32.f, 0.f}, {60.f, 60.f}});
        Rig::drag(rig.dial, {1.f, 63.f}, {{1.f, 0.f}});
        EXPECT_TRUE(std::isfinite(rig.value(rig.angle))) << maximum;
        EXPECT_TRUE(std::isfinite(rig.value(rig.radius))) << maximum;
        // Near 1e30 a float is too coarse for a subtraction of 10 to change it, so wrapping by
        // repeated subtraction would not finish. For these ranges the result is 0.
        EXPECT_EQ(rig.dial->wrapAngle(1e30f), 0.f);
        PixelTestContext context(64, 64);
        rig.dial->draw(&context, rig.dial->getBounds());
        EXPECT_TRUE(std::isfinite(rig.ball->calls.at(0).first.x)) << maximum;
    }
}
