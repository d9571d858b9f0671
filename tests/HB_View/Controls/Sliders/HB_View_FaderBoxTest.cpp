// The fader box: its cells and gaps, the highlighted step from a step parameter, sweeps that set
// only the faders under the reported pointer positions, bars from zero and its picture.

#include "Controls/Sliders/HB_View_FaderBox.h"

#include "../Basic/BasicControlsTestRig.h"
#include "Drawing/HB_Colour.h"
#include "Support/PixelTestRig.h"
#include "Support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using basiccontrolstest::floatRange;
using basiccontrolstest::Rig;

namespace
{

struct FaderBoxRig : Rig
{
    // Sixteen faders 0..1 (fader 15 from -1 to 1 when bipolar) and a step meter, at 161 x 103.
    explicit FaderBoxRig(bool bipolar = false)
    {
        for (int i = 0; i < 16; ++i)
        {
            const bool wide = bipolar && i == 15;
            values.push_back(bridge.add(floatRange("Step", wide ? -1.f : 0.f, 1.f), 1, 0.f));
        }
        step = bridge.add(HB_parameter("Pos", "Pos", k_meter, kUnitGeneric, -16.f, 32.f, 0.f), 1, 0.f);
        box = make<HB_View_FaderBox>({0.f, 0.f, 161.f, 103.f});
        for (int i = 0; i < 16; ++i)
            box->connectParameterPort(i + HB_View_FaderBox::kPortFirstValue, info(values[size_t(i)]));
        box->connectParameterPort(HB_View_FaderBox::kPortHiliteStep, info(step));
    }
    void stepIs(float v)
    {
        bridge.values[size_t(step)] = v;
        box->timer();
    }
    std::vector<int32_t> values;
    int32_t step;
    HB_View_FaderBox* box;
};

TEST(HB_View_FaderBox, SixteenCellsWithOnePixelGaps)
{
    FaderBoxRig rig;
    EXPECT_TRUE(rig.box->isVertical());
    EXPECT_EQ(rig.box->getCount(), 16);
    const HB_Rect c0 = rig.box->getCell(0), c1 = rig.box->getCell(1);
    EXPECT_FLOAT_EQ(c1.x - c0.x, 9.9375f);
    EXPECT_FLOAT_EQ(c0.w, 8.9375f);
    EXPECT_FLOAT_EQ(c0.x, 1.5f);

    // a press in the gap between cells 0 and 1 changes nothing; inside cell 1 it sets fader 1
    const float gap = c0.x + c0.w + 0.5f;
    EXPECT_EQ(rig.box->faderAt({gap, 50.f}), -1);
    Rig::drag(rig.box, {gap, 20.f}, {});
    for (int32_t id : rig.values)
        EXPECT_EQ(rig.value(id), 0.f);
    Rig::drag(rig.box, {c1.x + 2.f, 1.f}, {});
    EXPECT_EQ(rig.value(rig.values[1]), 1.f); // the top of the inner area
}

TEST(HB_View_FaderBox, TheStepParameterHighlightsItsFader)
{
    FaderBoxRig rig;
    EXPECT_EQ(rig.box->getHighlightedStep(), -1);
    const struct
    {
        float step;
        int32_t highlighted;
    } cases[] = {{17.f, 1}, {-0.5f, 0}, {-1.f, -1}, {3.9f, 3}, {-20.f, -4}};
    for (const auto& c : cases)
    {
        rig.stepIs(c.step);
        EXPECT_EQ(rig.box->getHighlightedStep(), c.highlighted) << c.step;
    }
}

TEST(HB_View_FaderBox, ASweepSetsOnlyTheFadersUnderReportedPositions)
{
    FaderBoxRig rig;
    const auto middle = [&](int i)
    {
        const HB_Rect c = rig.box->getCell(i);
        return c.x + c.w * 0.5f;
    };
    // press on fader 0, moves reported over faders 3 and 7, release over fader 10
    Rig::drag(rig.box, {middle(0), 52.f}, {{middle(3), 27.f}, {middle(7), 77.f}, {middle(10), 90.f}});
    for (int i = 0; i < 16; ++i)
    {
        const bool touched = i == 0 || i == 3 || i == 7 || i == 10;
        EXPECT_EQ(rig.value(rig.values[size_t(i)]) != 0.f, touched) << i;
    }
    EXPECT_NEAR(rig.value(rig.values[0]), 0.5f, 0.01f);
    EXPECT_NEAR(rig.value(rig.values[3]), 0.75f, 0.01f);
    EXPECT_NEAR(rig.value(rig.values[7]), 0.25f, 0.01f);
}

// The box with a background, green bars, a yellow highlight, fader 15 bipolar.
void paintBox(FaderBoxRig& rig, PixelTestContext& context)
{
    static HB_Colour back, value, hilite;
    back.setRGBA(0.12f, 0.13f, 0.15f, 1.f);
    value.setRGBA(0.3f, 0.8f, 0.4f, 1.f);
    hilite.setRGBA(1.f, 0.85f, 0.2f, 1.f);
    rig.box->setColour(&back, HB_View_FaderBox::kColourBackground);
    rig.box->setColour(&value, HB_View_FaderBox::kColourValue);
    rig.box->setColour(&hilite, HB_View_FaderBox::kColourHilite);
    context.clear();
    rig.box->draw(&context, rig.box->getBounds());
    for (int slot : {HB_View_FaderBox::kColourBackground, HB_View_FaderBox::kColourValue,
                     HB_View_FaderBox::kColourHilite})
        rig.box->setColour(nullptr, slot);
}

TEST(HB_View_FaderBox, BarsGrowFromZeroAndAHighlightedZeroShowsOnePixel)
{
    FaderBoxRig rig(true);
    for (int i = 0; i < 15; ++i)
    {
        const float v = float(i % 8) / 7.f;
        rig.box->setParameterValue(i + HB_View_FaderBox::kPortFirstValue, &v);
    }
    const float negative = -0.5f;
    rig.box->setParameterValue(16, &negative);
    rig.stepIs(0.f); // fader 0 highlighted at the value 0
    PixelTestContext context(161, 103);
    paintBox(rig, context);
    expectPremultiplied(context);
    expectImage(context, "tests/data/HB_View/Controls/fader-box.png");

    // fader 0: one pixel's height of yellow at its zero line (split over two rows), nothing above
    const int x0 = 5;
    float hiliteRows = 0.f;
    for (int y = 0; y < 103; ++y)
        hiliteRows += float(context.pixel(x0, y)[0] - 31) / float(255 - 31);
    EXPECT_NEAR(hiliteRows, 1.f, 0.2f); // antialiased coverage
    EXPECT_LT(context.pixel(x0, 90)[0], 40);
    // fader 15 (-1..1 at -0.5): green below the middle, not above
    const HB_Rect c15 = rig.box->getCell(15);
    const int x15 = int(c15.x + c15.w * 0.5f);
    EXPECT_GT(context.pixel(x15, 60)[1], 150);
    EXPECT_LT(context.pixel(x15, 40)[1], 60);
}

TEST(HB_View_FaderBox, DirectionScriptLineAndTheRegistry)
{
    FaderBoxRig rig;
    rig.box->setProperty("direction", 0, "horizontal");
    EXPECT_FALSE(rig.box->isVertical());
    EXPECT_FLOAT_EQ(rig.box->getCell(1).y - rig.box->getCell(0).y, 101.f / 16.f);
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    rig.box->outputControl(f);
    std::fclose(f);
    const std::string out(text, size);
    std::free(text);
    EXPECT_NE(out.find("name='direction' id='0' value='horizontal'"), std::string::npos) << out;
    HB_ViewControl* made = rig.viewMan->createControl("FaderBox16", nullptr);
    ASSERT_NE(dynamic_cast<HB_View_FaderBox*>(made), nullptr);
    EXPECT_EQ(made->getBounds().w, 161.f);
    delete made;
}

} // namespace
