// The slider: its geometry, user edits (drag, iterative clicks, wheel, snapping, return to
// default), script output and how its value bar looks.

#include "Controls/Sliders/HB_View_Slider.h"

#include "../Basic/BasicControlsTestRig.h"
#include "Drawing/HB_Colour.h"
#include "Support/PixelTestRig.h"
#include "Support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using basiccontrolstest::floatRange;
using basiccontrolstest::intRange;
using basiccontrolstest::Rig;

namespace
{

struct SliderRig : Rig
{
    HB_View_Slider* slider(const HB_parameter& p, float value, HB_Rect bounds = {0.f, 0.f, 24.f, 103.f})
    {
        id = bridge.add(p, 1, value);
        auto* s = make<HB_View_Slider>(bounds);
        s->connectParameterPort(HB_View_Slider::kPortValue, info(id));
        s->setParameterValue(HB_View_Slider::kPortValue, &value);
        if (snapId >= 0) s->connectParameterPort(HB_View_Slider::kPortSnapping, info(snapId));
        return s;
    }
    // A snap list for the next slider's "Snapping" port, count as the engine claims it; before
    // slider(), as the bridge sizes its tables when the editor opens.
    void addSnapList(std::initializer_list<float> positions, uint64_t count)
    {
        HB_SnapPointList list{};
        uint64_t i = 0;
        for (float p : positions)
            list.points[i++].position = p;
        list.count = count;
        snapId = bridge.add(HB_parameter("Snaps", "Snaps", k_complex, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f);
        bridge.texts.emplace_back(snapId, std::string(reinterpret_cast<const char*>(&list), sizeof(list)));
    }
    void click(HB_View_Slider* s, vecT<float> at = {12.f, 50.f})
    {
        if (s->handleMouseDown(&at, 0)) s->handleMouseUp(&at, 0);
    }
    int32_t id = -1;
    int32_t snapId = -1;
};

std::string sliderScriptOf(HB_View_Slider* s)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    s->outputControl(f);
    std::fclose(f);
    std::string out(text, size);
    std::free(text);
    return out;
}

TEST(HB_View_Slider, NewSliderIsVerticalFromZeroToOneAndDragsInHundredths)
{
    SliderRig rig;
    auto* s = rig.make<HB_View_Slider>({0.f, 0.f, 24.f, 103.f});
    EXPECT_TRUE(s->isVertical());
    EXPECT_EQ(s->getMinimum(), 0.f);
    EXPECT_EQ(s->getMaximum(), 1.f);
    EXPECT_EQ(s->getDefaultValue(), 0.f);

    SliderRig bound;
    HB_View_Slider* b = bound.slider(floatRange("Level", 0.f, 1.f), 0.f);
    Rig::drag(b, {12.f, 90.f}, {{12.f, 30.f}});
    // 103 px over a range of 1: the pointer's place in steps of 0.01
    EXPECT_NEAR(bound.value(bound.id), 0.71f, 1e-5f);
}

TEST(HB_View_Slider, ValuePerPixelIsARoundStep)
{
    const struct
    {
        float maximum, trackPx, expected;
    } cases[] = {{1000.f, 100.f, 10.f}, {1.f, 100.f, 0.005f}, {120.f, 100.f, 1.f}, {127.f, 103.f, 1.f}};
    for (const auto& c : cases)
    {
        SliderRig rig;
        HB_View_Slider* s = rig.slider(floatRange("Level", 0.f, c.maximum), 0.f, {0.f, 0.f, 24.f, c.trackPx});
        EXPECT_FLOAT_EQ(s->valuePerPixel(), c.expected) << c.maximum << " on " << c.trackPx;
    }
    SliderRig rig;
    HB_View_Slider* s = rig.slider(floatRange("Level", 0.f, 127.f), 60.f);
    Rig::drag(s, {12.f, 50.f}, {{12.f, 40.f}});
    EXPECT_FLOAT_EQ(rig.value(rig.id), 70.f); // relative: one unit per pixel
}

TEST(HB_View_Slider, IterativeModeAdvancesByClicks)
{
    SliderRig all;
    HB_View_Slider* s = all.slider(intRange("Mode", 0.f, 4.f), 0.f);
    s->callPreferenceHandler("Iterative Mode", "All");
    std::vector<float> seen;
    for (int i = 0; i < 5; ++i)
    {
        all.click(s);
        seen.push_back(all.value(all.id));
    }
    EXPECT_EQ(seen, (std::vector<float>{1.f, 2.f, 3.f, 4.f, 0.f}));

    // "Only Buttons": a five-valued slider drags, a two-valued one toggles by click and double click
    SliderRig buttons;
    HB_View_Slider* wide = buttons.slider(intRange("Mode", 0.f, 4.f), 0.f);
    wide->callPreferenceHandler("Iterative Mode", "Only Buttons");
    Rig::drag(wide, {12.f, 100.f}, {{12.f, 10.f}});
    EXPECT_EQ(buttons.value(buttons.id), 4.f);
    SliderRig two;
    HB_View_Slider* toggle = two.slider(intRange("On", 0.f, 1.f), 0.f);
    toggle->callPreferenceHandler("Iterative Mode", "Only Buttons");
    two.click(toggle);
    EXPECT_EQ(two.value(two.id), 1.f);
    const vecT<float> at{12.f, 50.f};
    toggle->handleDoubleClick(&at, 0);
    EXPECT_EQ(two.value(two.id), 0.f);

    SliderRig off;
    HB_View_Slider* plain = off.slider(intRange("On", 0.f, 1.f), 0.f);
    plain->callPreferenceHandler("Iterative Mode", "Off");
    EXPECT_EQ(plain->getIterativeMode(), HB_View_Slider::kIterativeOff);
}

TEST(HB_View_Slider, WheelStepsInValueUnits)
{
    const struct
    {
        const char* what;
        float maximum, start;
        uint32_t modifiers;
        const char* order;
        float expected;
    } cases[] = {
        {"0..1 always fine", 1.f, 0.5f, 0, "", 0.51f},
        {"0..127 whole units", 127.f, 60.f, 0, "", 61.f},
        {"0..127 with Shift", 127.f, 60.f, HB_ViewControl::kModifierFine, "", 60.01f},
        {"upside down reverses", 127.f, 60.f, 0, "upsideDown", 59.f},
    };
    for (const auto& c : cases)
    {
        SliderRig rig;
        HB_View_Slider* s = rig.slider(floatRange("Level", 0.f, c.maximum), c.start);
        s->setProperty("order", 0, c.order);
        const vecT<float> at{12.f, 50.f};
        s->handleMouseWheel(0, 1, c.modifiers, &at, 0);
        EXPECT_NEAR(rig.value(rig.id), c.expected, 1e-4f) << c.what;
    }
}

TEST(HB_View_Slider, SnapsToTheNearestPointOrEnd)
{
    SliderRig rig;
    rig.addSnapList({0.25f, 0.75f}, 2);
    HB_View_Slider* s = rig.slider(floatRange("Pos", 0.f, 10.f), 0.f, {0.f, 0.f, 103.f, 24.f});
    s->setProperty("direction", 0, "horizontal");
    s->buildSnapList();
    EXPECT_EQ(s->snap(0.5f), 0.25f); // a tie goes to the lower
    EXPECT_EQ(s->snap(0.9f), 1.f);
    EXPECT_EQ(s->snap(0.1f), 0.f);
    // with Command held a press on a horizontal slider jumps to the nearest snap point: 6 -> 7.5
    Rig::drag(s, {60.f, 12.f}, {}, HB_ViewControl::kModifierCommand);
    EXPECT_FLOAT_EQ(rig.value(rig.id), 7.5f);
}

TEST(HB_View_Slider, SnapCountFromTheEngineIsLimitedToTheRecord)
{
    SliderRig rig;
    rig.addSnapList({0.1f, 0.2f}, 100000);
    HB_View_Slider* s = rig.slider(floatRange("Pos", 0.f, 1.f), 0.f);
    s->buildSnapList();
    EXPECT_EQ(s->getSnapPointCount(), HB_SnapPointList::kMaxPoints);
}

TEST(HB_View_Slider, ReturnToDefaultOnReleaseAndNoWheel)
{
    SliderRig rig;
    HB_View_Slider* s = rig.slider(floatRange("Bend", -1.f, 1.f, 0.f), 0.f);
    s->setProperty("wantRTZ", 0, "YES");
    Rig::drag(s, {12.f, 50.f}, {{12.f, 20.f}});
    EXPECT_EQ(rig.value(rig.id), 0.f);
    const vecT<float> at{12.f, 50.f};
    s->handleMouseWheel(0, 3, 0, &at, 0);
    EXPECT_EQ(rig.value(rig.id), 0.f);
}

TEST(HB_View_Slider, ScriptWritesDirectionAndOrder)
{
    SliderRig rig;
    HB_View_Slider* s = rig.make<HB_View_Slider>({0.f, 0.f, 24.f, 103.f});
    EXPECT_NE(sliderScriptOf(s).find("name='direction' id='0' value='vertical'"), std::string::npos);
    EXPECT_EQ(sliderScriptOf(s).find("name='order'"), std::string::npos);
    s->setProperty("direction", 0, "horizontal");
    s->setProperty("order", 0, "upsideDown");
    const std::string text = sliderScriptOf(s);
    EXPECT_NE(text.find("name='direction' id='0' value='horizontal'"), std::string::npos);
    EXPECT_NE(text.find("name='order' id='0' value='upsideDown'"), std::string::npos);
    auto* copy = rig.make<HB_View_Slider>({0.f, 0.f, 24.f, 103.f});
    s->copyPropertiesTo(copy);
    EXPECT_FALSE(copy->isVertical());
    EXPECT_TRUE(copy->isUpsideDown());
}

TEST(HB_View_Slider, BipolarBarsGrowFromZero)
{
    const struct
    {
        const char* reference;
        float value;
    } cases[] = {
        {"tests/data/HB_View/Controls/slider-bipolar-up.png", 0.5f},
        {"tests/data/HB_View/Controls/slider-bipolar-down.png", -0.25f},
    };
    for (const auto& c : cases)
    {
        SliderRig rig;
        HB_View_Slider* s = rig.slider(floatRange("Bend", -1.f, 1.f), c.value, {2.f, 2.f, 24.f, 103.f});
        HB_Colour back, border, bar;
        back.setRGBA(0.12f, 0.13f, 0.15f, 1.f);
        border.setRGBA(0.6f, 0.6f, 0.65f, 1.f);
        bar.setRGBA(0.35f, 0.62f, 0.85f, 1.f);
        s->setColour(&back, HB_View_Slider::kColourBackground);
        s->setColour(&border, HB_View_Slider::kColourBorder);
        s->setColour(&bar, HB_View_Slider::kColourValue);
        PixelTestContext context(28, 107);
        context.clear();
        s->draw(&context, s->getBounds());
        expectPremultiplied(context);
        expectImage(context, c.reference);
        // the zero line is the middle of the bar area (y 3..104): lit above it for a positive value
        const int mid = 3 + 101 / 2;
        const Pixel lit = context.pixel(14, c.value > 0.f ? mid - 10 : mid + 10);
        const Pixel dark = context.pixel(14, c.value > 0.f ? mid + 10 : mid - 10);
        EXPECT_NE(lit, dark) << c.reference;
        s->setColour(nullptr, HB_View_Slider::kColourBackground);
        s->setColour(nullptr, HB_View_Slider::kColourBorder);
        s->setColour(nullptr, HB_View_Slider::kColourValue);
    }
}

} // namespace
