/*
 * Drives a scroll bar through direct calls and checks its position, its handle and its visibility.
 * The bars mostly come from makeBar, which sets the rectangles and step, then the content size,
 * then a clock that reads a global the test moves by hand. Position 0 is the start, and the far
 * end is the content length less v, where v is the visible length less 3. The expected numbers
 * follow from that: a visible length of 303 gives v = 300, so content of 1000 ends at 700.
 */
#include "Controls/Generic/Scroll/HB_ScrollBar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Nothing resets this between tests, so a test that depends on time has to set its own starting
// value first.
int64_t gNowNs = 0;
int64_t testClock()
{
    return gNowNs;
}

// A vertical bar whose view is `visible` high beside a bar 16 wide.
HB_ScrollBar makeBar(float visible, float content, float step, int showMode = HB_ScrollBar::kAlways)
{
    HB_ScrollBar bar(HB_ScrollBar::kVertical, showMode, HB_ScrollBar::kNextToView, HB_ScrollBar::kRounded);
    const HB_Rect view{0.f, 0.f, 84.f, visible};
    const HB_Rect barRect{84.f, 0.f, 16.f, visible};
    bar.setRects(&view, &barRect, step);
    bar.setContentSize(content);
    bar.setClock(&testClock);
    return bar;
}

} // namespace

TEST(HB_ScrollBar, SetPositionSnapsToTheStepAndReachesTheEnd)
{
    struct Case
    {
        float target, expected;
    };
    // v = 300, so the end is 700 and the last whole step before it 690
    const Case cases[] = {{704.f, 700.f}, {694.f, 700.f}, {686.f, 690.f}, {-5.f, 0.f}, {25.f, 30.f}};
    for (const Case& c : cases)
    {
        // A new bar for each case starts at 0, so no result depends on the position an earlier
        // case left. 694 ends at 700 although 690 is nearer, because it lies past that last step;
        // 25 is halfway between two steps and rounds up.
        HB_ScrollBar bar = makeBar(303.f, 1000.f, 10.f);
        bar.setPosition(c.target);
        EXPECT_EQ(bar.getPosition(), c.expected) << "target " << c.target;
        EXPECT_EQ(bar.getViewRect().y, c.expected) << "the view's origin follows";
    }
}

TEST(HB_ScrollBar, PageClicksMoveByTheVisibleLength)
{
    HB_ScrollBar bar = makeBar(303.f, 1000.f, 1.f);
    bool onHandle = false;
    // At position 0 the handle covers y from 3 to 93, so a press at 250 falls below it and adds
    // one page of v: 0 + 300.
    const vecT<float> below{92.f, 250.f};
    EXPECT_TRUE(bar.mouseDown(&below, &onHandle));
    EXPECT_FALSE(onHandle);
    EXPECT_EQ(bar.getPosition(), 300.f);

    bar.setPosition(700.f);
    const vecT<float> bottom{86.8f, 299.f}; // in the track, beside the handle's end
    EXPECT_TRUE(bar.mouseDown(&bottom, &onHandle)) << "at the end the click still reports a page";
    EXPECT_EQ(bar.getPosition(), 700.f);

    // The handle has moved down with the position, so y = 5 is now above it and the press goes
    // back a page: 700 - 300 = 400.
    const vecT<float> top{92.f, 5.f};
    EXPECT_TRUE(bar.mouseDown(&top, &onHandle));
    EXPECT_EQ(bar.getPosition(), 400.f);
    const vecT<float> outside{10.f, 5.f};
    EXPECT_FALSE(bar.mouseDown(&outside, &onHandle));
}

TEST(HB_ScrollBar, AHandleDragMovesByTheContentRatio)
{
    HB_ScrollBar bar = makeBar(303.f, 1000.f, 1.f);
    const HB_Rect handle = bar.getHandleRect();
    EXPECT_FLOAT_EQ(handle.y, 3.f);
    EXPECT_FLOAT_EQ(handle.h, 90.f) << "ratio 0.3 of v";
    bool onHandle = false;
    // A press on the handle returns false and sets onHandle instead; the return value reports a
    // page scroll, so callers need both results.
    const vecT<float> grab{92.f, 20.f};
    EXPECT_FALSE(bar.mouseDown(&grab, &onHandle));
    ASSERT_TRUE(onHandle);
    ASSERT_TRUE(bar.isDragging());
    // The pointer moves 30 along the track, and 30 / 0.3 is 100 of content.
    const vecT<float> moved{92.f, 50.f};
    EXPECT_TRUE(bar.drag(&moved));
    EXPECT_FLOAT_EQ(bar.getPosition(), 100.f);
    // 1980 from the grab point would be 6600 of content, far beyond the end at 700.
    const vecT<float> far{92.f, 2000.f};
    EXPECT_TRUE(bar.endDrag(&far));
    EXPECT_EQ(bar.getPosition(), 700.f) << "clamped to the end";
    EXPECT_FALSE(bar.isDragging());
}

TEST(HB_ScrollBar, ContentThatFitsRefusesPressesAndTheWheel)
{
    for (float content : {0.f, 200.f, 303.f})
    {
        HB_ScrollBar bar = makeBar(303.f, content, 1.f, HB_ScrollBar::kIfRequired);
        bool onHandle = false;
        const vecT<float> point{92.f, 50.f};
        EXPECT_FALSE(bar.mouseDown(&point, &onHandle)) << content;
        EXPECT_FALSE(onHandle);
        EXPECT_FALSE(bar.mouseWheel(0, -1, 0, false, false)) << content;
        // 303 equals the full visible length but is more than v, so the missing handle is checked
        // just for 0 and 200.
        if (content <= 300.f)
        {
            EXPECT_FALSE(bar.isOnHandle(&point)) << "no handle while not required";
        }
    }
}

TEST(HB_ScrollBar, TheWheelMovesWholeStepsUnsnapped)
{
    HB_ScrollBar bar = makeBar(303.f, 1000.f, 7.5f);
    // A negative dy moves forward: 2 * 7.5 = 15. The 5 steps back would then reach 15 - 37.5 =
    // -22.5, which is held at 0.
    EXPECT_TRUE(bar.mouseWheel(0, -2, 0, false, false));
    EXPECT_EQ(bar.getPosition(), 15.f);
    EXPECT_TRUE(bar.mouseWheel(0, 5, 0, false, false)) << "clamped, still a scroll";
    EXPECT_EQ(bar.getPosition(), 0.f);

    HB_ScrollBar horizontal(HB_ScrollBar::kHorizontal, HB_ScrollBar::kAlways, 0, 0);
    const HB_Rect view{0.f, 0.f, 303.f, 50.f};
    const HB_Rect barRect{0.f, 50.f, 303.f, 16.f};
    horizontal.setRects(&view, &barRect, 10.f);
    horizontal.setContentSize(1000.f);
    horizontal.setClock(&testClock);
    EXPECT_TRUE(horizontal.mouseWheel(0, 3, 0, true, false)) << "inverted: +dy moves on";
    EXPECT_EQ(horizontal.getPosition(), 30.f);
    // Taking dy again would add three steps and give 60; 40 shows that dx alone was used, for one
    // step of 10.
    EXPECT_TRUE(horizontal.mouseWheel(-1, 3, 0, true, true)) << "the horizontal delta when asked";
    EXPECT_EQ(horizontal.getPosition(), 40.f);
}

TEST(HB_ScrollBar, OnScrollShowsAfterAWheelStepAndHidesAfterTheTimeout)
{
    gNowNs = 40LL * 24 * 3600 * 1000000000LL; // weeks of uptime: the difference needs 64 bits
    HB_ScrollBar bar = makeBar(303.f, 1000.f, 1.f, HB_ScrollBar::kOnScroll);
    EXPECT_FALSE(bar.updateVisibility()) << "hidden before any wheel step";
    // The ticks below fall 16, 300 and 301 ms after this step. updateVisibility returns true just
    // when the state changes, so a repeated call at the same time gives false.
    ASSERT_TRUE(bar.mouseWheel(0, -1, 0, false, false));
    gNowNs += 16000000;
    EXPECT_TRUE(bar.updateVisibility()) << "shown on the first tick";
    EXPECT_FALSE(bar.updateVisibility());
    gNowNs += 284000000; // 300 ms after the step: still shown
    EXPECT_FALSE(bar.updateVisibility());
    gNowNs += 1000000;
    EXPECT_TRUE(bar.updateVisibility()) << "hidden more than 300 ms later";
    EXPECT_FALSE(bar.updateVisibility());
}

TEST(HB_ScrollBar, ShrinkingContentPullsThePositionBack)
{
    HB_ScrollBar bar = makeBar(303.f, 1000.f, 1.f);
    bar.setPosition(600.f);
    // The pull-back measures against the track's 298 and not v, hence 800 - 298 = 502 where
    // content less v would be 500.
    bar.setContentSize(800.f); // 800 - 600 <= 298, the track's height
    EXPECT_FLOAT_EQ(bar.getPosition(), 502.f);
    bar.setContentSize(100.f);
    EXPECT_EQ(bar.getPosition(), 0.f);
}

TEST(HB_ScrollBar, NoStepOrNoVisibleLengthNeverDividesByZero)
{
    HB_ScrollBar noStep = makeBar(303.f, 1000.f, 0.f);
    noStep.setPosition(123.4f);
    EXPECT_FLOAT_EQ(noStep.getPosition(), 123.4f);
    bool onHandle = false;
    const vecT<float> grab{92.f, 10.f};
    noStep.mouseDown(&grab, &onHandle);
    const vecT<float> moved{92.f, 40.f};
    noStep.drag(&moved);
    EXPECT_TRUE(std::isfinite(noStep.getPosition()));
    noStep.setStep(0.f);
    EXPECT_EQ(noStep.getStep(), 0.f) << "a step below 0.001 is ignored";

    // These lengths make v 0 and -2, so a ratio or page taken from v without a check would divide
    // by zero or turn negative.
    for (float visible : {3.f, 1.f})
    {
        HB_ScrollBar flat = makeBar(visible, 1000.f, 10.f);
        EXPECT_FALSE(flat.needsScrolling());
        EXPECT_FALSE(flat.mouseDown(&grab, &onHandle));
        EXPECT_FALSE(flat.mouseWheel(0, -1, 0, false, false));
        const HB_Rect handle = flat.getHandleRect();
        EXPECT_TRUE(std::isfinite(handle.y) && std::isfinite(handle.h)) << visible;
    }
}
