/*
 * Runs a scroll view inside a test rig built from skin text and checks how its bar, its content
 * control and its timer keep in step. ScrollRig loads the skin, finds the view and its content,
 * and sends the initialise message before the bounds message. Moving the bar directly does not
 * move the content: the tests call scrollContent afterwards, while wheel and drag input through
 * the rig does both. With the default skin the view is 100 high and the content 300, so the bar's
 * usable length is 97 and its end is 203.
 */
#include "Controls/Generic/Scroll/HB_View_ScrollView.h"

#include "Preferences/HB_PreferenceOptions.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A content control that keeps the messages its scroll view sends it.
class RecordingContent : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    // Notes the value of orientation messages and then passes every message on, so the control
    // still behaves as its base class does.
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == HB_View_ScrollView::kMessageOrientation) orientations.push_back(value);
        TestControl::receiveMessage(sender, message, value, data);
    }
    std::vector<int32_t> orientations;
};

// Builds a root-level scroll view of 100 by 100 with one content pane inside it. The pane is 84
// wide, which is what a 16 wide bar beside it leaves free. A fractional contentHeight loses its
// fraction in the cast to int.
std::string scrollSkin(const char* placement, float contentHeight)
{
    return "COLOUR name='handle' rgba='c0c8d0ff'\n"
           "COLOUR name='track' rgba='303840ff'\n"
           "COLOUR name='contentBack' rgba='405060ff'\n"
           "CONTROL type='ScrollView' name='Scroll' parent='root' bounds='0 0 100 100'\n"
           "PROPERTY control='Scroll' name='Scroll Position' id='0' value='" +
           std::string(placement) +
           "'\n"
           "PROPERTY control='Scroll' name='colours' id='4' value='handle'\n"
           "PROPERTY control='Scroll' name='colours' id='2' value='track'\n"
           "CONTROL type='Pane' name='Content' parent='Scroll' bounds='0 0 84 " +
           std::to_string(static_cast<int>(contentHeight)) +
           "'\n"
           "PROPERTY control='Content' name='colours' id='0' value='contentBack'\n";
}

struct ScrollRig
{
    explicit ScrollRig(const char* placement = "NextToView", float contentHeight = 300.f)
        : rig(scrollSkin(placement, contentHeight), 120, 120)
    {
        view = rig.controlAs<HB_View_ScrollView>("Scroll");
        content = rig.control("Content");
        // The view is set up first, and the content then reports its size as the sender, so the
        // bar knows the content length before a test starts.
        view->receiveMessage(nullptr, HB_View_ScrollView::kMessageInitialise, 0, nullptr);
        view->receiveMessage(content, HB_View_ScrollView::kMessageBoundsChanged, 0, nullptr);
    }
    ViewTestRig rig;
    HB_View_ScrollView* view = nullptr;
    HB_ViewControl* content = nullptr;
};

// The comparison is exact, and a mismatch in one field does not stop the others from being
// reported.
void expectRect(const HB_Rect& r, HB_Rect expected, const char* what)
{
    EXPECT_EQ(r.x, expected.x) << what;
    EXPECT_EQ(r.y, expected.y) << what;
    EXPECT_EQ(r.w, expected.w) << what;
    EXPECT_EQ(r.h, expected.h) << what;
}

} // namespace

TEST(HB_View_ScrollView, PlacementDecidesWhereContentAndBarGo)
{
    ScrollRig beside;
    ASSERT_NE(beside.view, nullptr);
    expectRect(*beside.view->getContentRect(), {0.f, 0.f, 84.f, 100.f}, "NextToView content");
    expectRect(*beside.view->getScrollBar().getBarRect(), {84.f, 0.f, 16.f, 100.f}, "bar");
    expectRect(beside.content->getBounds(), {0.f, 0.f, 84.f, 300.f}, "content keeps its length");

    ScrollRig over("Overlay");
    // An overlaid bar takes no room from the content, so the rectangle is the full 100 and the
    // pane grows from the skin's 84 to match.
    expectRect(*over.view->getContentRect(), {0.f, 0.f, 100.f, 100.f}, "Overlay content");
    EXPECT_EQ(over.content->getBounds().w, 100.f) << "the content takes the full width";
}

TEST(HB_View_ScrollView, ShrinkingContentScrollsBackToTheOrigin)
{
    ScrollRig s;
    HB_ScrollBar& bar = s.view->getScrollBar();
    ASSERT_TRUE(bar.needsScrolling());
    bar.setPosition(50.f);
    // setPosition changes the bar alone; this call carries the position over to the content, whose
    // y is the position negated.
    s.view->scrollContent();
    EXPECT_EQ(s.content->getBounds().y, -50.f);

    // Writing through the pointer tells nobody, so the bounds message has to be sent by hand. At
    // 80 the content is shorter than the view's 100, which leaves 0 as the position.
    s.content->getBoundsPointer()->h = 80.f;
    s.view->receiveMessage(s.content, HB_View_ScrollView::kMessageBoundsChanged, 0, nullptr);
    EXPECT_EQ(bar.getPosition(), 0.f);
    EXPECT_EQ(s.content->getBounds().y, 0.f);
}

TEST(HB_View_ScrollView, ContentStaysOnTheDevicePixelGrid)
{
    ScrollRig s;
    s.rig.viewMan().setGUIScale(2.f);
    // With a step of 1 the bar would snap 10.3 to 10, so the step is made finer and the bar laid
    // out again before the position is set.
    s.view->setProperty("Mouse Wheel Scroll Speed", 0, "0.1");
    s.view->layoutScrollBar(1);
    s.view->getScrollBar().setPosition(10.3f);
    s.view->scrollContent();
    EXPECT_NEAR(s.view->getScrollBar().getPosition(), 10.3f, 1e-4f);
    // At scale 2 the grid is half a unit: 10.3 * 2 = 20.6 rounds to 21, and 21 / 2 = 10.5. Just
    // the content is rounded; the bar keeps 10.3, so rounding does not build up in the position.
    EXPECT_EQ(s.content->getBounds().y, -10.5f);
}

TEST(HB_View_ScrollView, ADirectionChangeTellsTheContent)
{
    ScrollRig s;
    auto* recorder = new RecordingContent(&s.rig.viewMan(), {0.f, 0.f, 50.f, 50.f});
    // a second scroll view around the recorder alone
    HB_Rect bounds{0.f, 0.f, 60.f, 60.f};
    auto* view = new HB_View_ScrollView(&s.rig.viewMan(), &bounds);
    s.rig.root()->addChildControl(view);
    // The recorder has to be a child before the initialise message goes out, because that message
    // is what sends it the first orientation, 0.
    view->addChildControl(recorder);
    view->receiveMessage(nullptr, HB_View_ScrollView::kMessageInitialise, 0, nullptr);
    ASSERT_EQ(recorder->orientations, std::vector<int32_t>{0});

    // The value is spelt "Horizonal" here and in the preference test, and both expect that
    // spelling to select the horizontal layout.
    view->setProperty("Scroll Direction", 0, "Horizonal");
    // The data pointer is the address of the edited field, here the bar's orientation. The
    // expected bar then starts at 60 - 16 = 44, and the 50 by 50 recorder is stretched to the 60
    // by 44 that remains.
    view->receiveMessage(nullptr, HB_View_ScrollView::kMessagePropertyEdited, 0, &view->getScrollBar().orientation);
    EXPECT_EQ(recorder->orientations, (std::vector<int32_t>{0, 1}));
    expectRect(*view->getScrollBar().getBarRect(), {0.f, 44.f, 60.f, 16.f}, "the bar runs along the bottom");
    expectRect(recorder->getBounds(), {0.f, 0.f, 60.f, 44.f}, "the content takes the content rectangle");
}

TEST(HB_View_ScrollView, TheWheelScrollsAndDragsMoveTheContent)
{
    ScrollRig s;
    s.rig.wheel("Scroll", -20);
    EXPECT_EQ(s.view->getScrollBar().getPosition(), 20.f);
    EXPECT_EQ(s.content->getBounds().y, -20.f);

    // drag the handle down by 30: 300 / 97 content units per unit
    const HB_Rect handle = s.view->getScrollBar().getHandleRect();
    const vecT<float> grab{handle.x + handle.w / 2.f, handle.y + 5.f};
    s.rig.dragFromTo(grab, {grab.x, grab.y + 30.f});
    // 300 / 97 * 30 is about 92.8, rounded to 93 because the bar's step is 1, which gives 113.
    // That is short of the end at 203, so clamping plays no part.
    EXPECT_NEAR(s.view->getScrollBar().getPosition(), 20.f + std::round(300.f / 97.f * 30.f), 0.5f);
    EXPECT_EQ(s.content->getBounds().y, -s.view->getScrollBar().getPosition());
}

TEST(HB_View_ScrollView, AnAnimatedScrollEndsAtTheTarget)
{
    ScrollRig s;
    s.view->createScrollAnimator(120.f);
    for (int i = 0; i < 40; ++i)
    {
        // Each tick is given a time one second ahead of the clock, so the animation can finish
        // without the test waiting. The target of 120 lies before the end at 203 and must be
        // reached exactly.
        s.rig.viewMan().getAnimationManager().tickAt(HB::Animation::Clock::now() + std::chrono::seconds(1));
    }
    EXPECT_EQ(s.view->getScrollBar().getPosition(), 120.f);
    EXPECT_EQ(s.content->getBounds().y, -120.f);
}

TEST(HB_View_ScrollView, TheBarDrawsBesideTheClippedContent)
{
    ScrollRig s;
    s.view->getScrollBar().setPosition(100.f);
    s.view->scrollContent();
    s.rig.expectImage("tests/data/HB_View/Controls/scroll-view-scrolled.png");
}

TEST(HB_View_ScrollView, OnlyAHorizontalViewFollowsTheHorizontalScrollPreference)
{
    ScrollRig s;
    EXPECT_TRUE(s.view->collectPreferenceHandlers().empty());
    // Setting the property is enough here: the handlers are collected according to the current
    // direction, with no edit message sent in between.
    s.view->setProperty("Scroll Direction", 0, "Horizonal");
    ASSERT_EQ(s.view->collectPreferenceHandlers().size(), 1u);
    EXPECT_STREQ(s.view->collectPreferenceHandlers()[0].name, "Scroll Horizontal");
    EXPECT_STREQ(s.view->collectPreferenceHandlers()[0].section, "All");
    EXPECT_TRUE(s.view->hasPreferenceHandler("Scroll Horizontal"));
    std::vector<const HB_PreferenceDescriptor*> described;
    s.view->providePreferenceDescriptors(described);
    ASSERT_EQ(described.size(), 1u);
    EXPECT_STREQ(described[0]->key, "Scroll Horizontal");
}

namespace
{

int64_t gScrollNowNs = 0;
int64_t scrollClock()
{
    return gScrollNowNs;
}

} // namespace

// The view's timer only hides the bar a wheel step showed: it joins the chain with the step, stays
// while the bar waits out its timeout (a later step starts the timeout again), and rests once the
// bar is hidden. Each row is a tick at that time after the first step.
TEST(HB_View_ScrollView, ItsTimerRunsOnlyFromAWheelStepUntilTheBarHidesAgain)
{
    struct Row
    {
        int64_t ms;
        bool wheelBefore; // a wheel step just before this tick
        bool onChainAfter, barShown;
    };
    // The step at 250 restarts the wait, so the bar is still shown at 500, which is 250 ms later,
    // and hidden at 551, which is 301 ms later. Without the restart it would be gone by 500. The
    // second row at 2000 shows that a hidden bar can be brought back, again for 300 ms.
    const Row rows[] = {
        {0, true, true, true},    {200, false, true, true},    {250, true, true, true},
        {500, false, true, true}, {551, false, false, false},  {2000, false, false, false},
        {2000, true, true, true}, {2301, false, false, false},
    };
    ScrollRig s;
    const int64_t start = 40LL * 24 * 3600 * 1000000000LL;
    gScrollNowNs = start;
    s.view->getScrollBar().setClock(&scrollClock);
    s.view->getScrollBar().showMode = HB_ScrollBar::kOnScroll;
    const auto onChain = [&s]
    {
        // Walks the linked timer chain from its head until a null link; the view counts as running
        // if it is found on the way.
        for (HB_ViewControl* c = s.rig.viewMan().getTimerChainHead(); c; c = c->getTimerNext())
            if (c == s.view) return true;
        return false;
    };
    s.rig.tick(2);
    EXPECT_FALSE(onChain()) << "before any wheel step";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.ms);
        // The clock is set before the wheel step so that the step is timed at this row's moment,
        // and the tick comes last because it is what updates the bar and the chain.
        gScrollNowNs = start + row.ms * 1000000;
        if (row.wheelBefore) s.rig.wheel("Scroll", -1);
        s.rig.tick();
        EXPECT_EQ(s.view->getScrollBar().visibilityPending(), row.barShown);
        EXPECT_EQ(onChain(), row.onChainAfter);
    }
}
