#include "Controls/Basic/HB_StateButton.h"

#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class FixedProgress : public HB_View_ProgressDelegate
{
  public:
    explicit FixedProgress(float value) : value(value) {}
    float progressDelegate_getProgress(HB_ViewControl*) override { return value; }
    float value;
};

class CountingWheel : public viewcoretest::TestControl
{
  public:
    CountingWheel(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds) {}
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds) { return new CountingWheel(viewMan, bounds); }
    const char* getTypeName() const override { return "CountingWheel"; }
    void mouseWheel(int, int, uint32_t, const vecT<float>*, int) override { ++wheels; }
    int wheels = 0;
};

const char kButtonSkin[] = "COLOUR name='idle' rgba='304050ff'\n"
                           "COLOUR name='done' rgba='40c060ff'\n"
                           "CONTROL type='StateButton' name='Task' parent='root' bounds='10 10 100 12'\n";

struct ButtonRig
{
    ButtonRig() : rig(kButtonSkin, 120, 32)
    {
        button = rig.controlAs<HB_StateButton::Control>("Task");
        button->setStateColour(0, HB_StateButton::State::kBackground, rig.viewMan().getColour("idle"));
        button->setStateColour(0, HB_StateButton::State::kProgress, rig.viewMan().getColour("done"));
    }
    ViewTestRig rig;
    HB_StateButton::Control* button = nullptr;
};

TEST(StateButton, ProgressFillsItsShareOfTheWidth)
{
    struct Case
    {
        float progress;
        int lastGreenX; // window pixel column of the last progress-coloured pixel
    };
    for (const Case& c : {Case{0.5f, 59}, Case{1.f, 109}, Case{0.f, -1}})
    {
        SCOPED_TRACE(c.progress);
        ButtonRig b;
        FixedProgress progress(c.progress);
        b.button->progressDelegate = &progress;
        b.button->invalidate();
        b.rig.paintAll();
        for (int x = 10; x < 110; ++x)
        {
            const auto pixel = b.rig.context().pixel(x, 15);
            EXPECT_EQ(pixel[1] == 0xc0, x <= c.lastGreenX) << "x " << x;
        }
    }
}

TEST(StateButton, StateIndexesStayInsideTheList)
{
    ButtonRig b;
    b.button->setStateCount(4);
    b.button->setState(3);
    b.button->setStateCount(5);
    EXPECT_EQ(b.button->getState(), 3);
    b.button->setStateCount(2);
    EXPECT_EQ(b.button->getState(), 0);
    b.button->setState(7); // ignored
    b.button->setState(-1);
    EXPECT_EQ(b.button->getState(), 0);
    b.button->setStateColour(9, 0, nullptr);
    b.button->setStateColour(0, 9, nullptr);
    b.button->setStateGraphic(1, 3, nullptr);
    b.rig.paintAll(); // still draws
}

TEST(StateButton, WheelWithoutDelegateReachesNobody)
{
    ViewTestRig::Options options;
    options.controlTypes.push_back(HB_ControlTypeInfo{"CountingWheel", 100, 100, 0, CountingWheel::create});
    ViewTestRig rig("CONTROL type='CountingWheel' name='Scroller' parent='root' bounds='0 0 120 60'\n"
                    "CONTROL type='StateButton' name='Task' parent='Scroller' bounds='10 10 100 12'\n",
                    120, 60, options);
    rig.wheel("Task", 2);
    EXPECT_EQ(rig.controlAs<CountingWheel>("Scroller")->wheels, 0);
}

TEST(StateButton, MeasuredWidthIsTextPlusInsets)
{
    ButtonRig b;
    b.button->insetH = 6.f;
    b.button->text.clear();
    b.button->measureWidth(&b.rig.context());
    EXPECT_EQ(b.button->getBounds().w, 12.f);
    b.button->text = "Browse";
    b.button->measureWidth(&b.rig.context());
    EXPECT_GT(b.button->getBounds().w, 12.f);
    b.button->displayMode = HB_StateButton::Control::kIcon;
    const float withText = b.button->getBounds().w;
    b.button->measureWidth(&b.rig.context());
    EXPECT_EQ(b.button->getBounds().w, withText + 12.f) << "icon mode leaves a square of the height";
}

TEST(StateButton, InfoTextsComeFromUserData)
{
    ButtonRig b;
    EXPECT_EQ(b.button->getString(), "");
    b.button->setUserData("InfoDisplay", std::string("Load"));
    b.button->setUserData("Info2Display", 42); // not a text
    EXPECT_EQ(b.button->getString(), "Load");
    EXPECT_EQ(b.button->getString2(), "");
}

TEST(StateButton, ProgressPicture)
{
    ButtonRig b;
    FixedProgress progress(0.5f);
    b.button->progressDelegate = &progress;
    b.button->setStateColour(0, HB_StateButton::State::kText, b.rig.viewMan().getColour("white"));
    b.button->text = "Installing";
    b.button->invalidate();
    b.rig.expectImage("tests/data/HB_View/Controls/state-button-progress.png");
}

} // namespace
