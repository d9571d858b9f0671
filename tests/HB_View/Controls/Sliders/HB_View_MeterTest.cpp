// The meter: its level bar, running light, multi-channel marks and surround lamps, polling that
// redraws only on a visible change, and records from the engine with values out of range.

#include "Controls/Sliders/HB_View_Meter.h"

#include "../Basic/BasicControlsTestRig.h"
#include "Drawing/HB_Colour.h"
#include "Support/PixelTestRig.h"
#include "Support/ReferenceImage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using basiccontrolstest::FrameRecordingGraphic;
using basiccontrolstest::Rig;

namespace
{

constexpr uint32_t kRecordType = 260;

// A film strip of the given number of frames that records its draws.
class StripGraphic : public FrameRecordingGraphic
{
  public:
    StripGraphic(HB_ViewMan* viewMan, int32_t frames) : FrameRecordingGraphic(viewMan), mFrames(frames) {}
    int32_t getNumChildren() const override { return mFrames; }

  private:
    int32_t mFrames;
};

struct MeterRig : Rig
{
    MeterRig()
    {
        level = bridge.add(HB_parameter("Lvl", "Level", k_meter, kUnitGeneric, 0.f, 10.f, 0.f), 1, 0.f);
        record = bridge.add(HB_parameter("Rec", "Record", kRecordType, kUnitGeneric, 0.f, 12.f, 0.f), 1, 0.f);
        back.setRGBA(0.1f, 0.1f, 0.12f, 1.f);
        lamp.setRGBA(0.2f, 0.9f, 0.3f, 1.f);
        second.setRGBA(0.95f, 0.6f, 0.1f, 1.f);
    }
    ~MeterRig() { viewMan.reset(); }
    HB_View_Meter* meter(HB_Rect bounds = {0.f, 0.f, 103.f, 16.f})
    {
        auto* m = make<HB_View_Meter>(bounds);
        m->setColour(&back, HB_View_Meter::kColourBackground);
        m->setColour(&lamp, HB_View_Meter::kColourValue);
        m->setColour(&second, HB_View_Meter::kColourValue + 1);
        return m;
    }
    void engineWrites(HB_MultiMeterRecord r)
    {
        bridge.texts.clear();
        bridge.texts.emplace_back(record, std::string(reinterpret_cast<const char*>(&r), sizeof(r)));
    }
    void engineLevel(float v) { bridge.values[static_cast<size_t>(level)] = v; }
    int32_t level, record;
    HB_Colour back, lamp, second;
};

TEST(HB_View_Meter, ANewMeterShowsOnlyItsBackgroundUntilBound)
{
    MeterRig rig;
    HB_View_Meter* m = rig.meter({2.f, 2.f, 103.f, 16.f});
    EXPECT_FALSE(m->isVertical());
    float v = 1.f;
    m->setParameterValue(HB_View_Meter::kPortValue, &v);
    PixelTestContext context(107, 20);
    context.clear();
    m->draw(&context, m->getBounds());
    EXPECT_EQ(m->getShownValue(), 1.f);                    // 0..1: the clamp keeps it
    EXPECT_EQ(context.pixel(50, 10), context.pixel(3, 3)); // no bar
}

TEST(HB_View_Meter, RunningLightIsLitInsideItsWindow)
{
    const struct
    {
        float value;
        bool dimming;
        float alpha; // of the lamp over a cleared context
    } cases[] = {{1.9f, false, 0.f}, {2.f, false, 1.f}, {2.9f, false, 1.f},
                 {3.f, false, 0.f},  {2.f, true, 1.f},  {2.5f, true, 0.5f}};
    for (const auto& c : cases)
    {
        MeterRig rig;
        HB_View_Meter* m = rig.make<HB_View_Meter>({0.f, 0.f, 20.f, 10.f});
        m->setColour(&rig.lamp, HB_View_Meter::kColourValue);
        m->connectParameterPort(HB_View_Meter::kPortValue, rig.info(rig.level));
        m->setProperty("RunningLight", 0, "Yes");
        m->setProperty("runningStep", 0, "2");
        m->setProperty("runningRange", 0, "1");
        if (c.dimming) m->setProperty("Dimming", 0, "Yes");
        m->setParameterValue(HB_View_Meter::kPortValue, &c.value);
        PixelTestContext context(20, 10);
        context.clear();
        m->draw(&context, m->getBounds());
        EXPECT_NEAR(context.pixel(10, 5)[3] / 255.f, c.alpha, 0.02f)
            << c.value << (c.dimming ? " dimmed" : "");
    }
    MeterRig rig;
    HB_View_Meter* first = rig.make<HB_View_Meter>();
    first->connectParameterPort(HB_View_Meter::kPortValue, rig.info(rig.level));
    first->setProperty("RunningLight", 0, "Yes");
    first->setProperty("runningStep", 0, "2");
    auto* next = rig.make<HB_View_Meter>();
    first->copyPropertiesTo(next);
    EXPECT_TRUE(next->isRunningLight());
    EXPECT_EQ(next->getRunningStep(), 3.f);
    EXPECT_EQ(next->getRunningRange(), 1.f);
    EXPECT_EQ(next->getParamInfo(HB_View_Meter::kPortValue), rig.info(rig.level));
}

TEST(HB_View_Meter, MultiMeterMarksAndSurroundLamps)
{
    MeterRig rig;
    rig.start();
    HB_View_Meter* m = rig.meter({2.f, 2.f, 16.f, 103.f});
    m->setProperty("direction", 0, "vertical");
    m->connectParameterPort(HB_View_Meter::kPortMultiMeter, rig.info(rig.record));
    rig.engineWrites({{0, 127, 255, 255, 255, 255, 255, 255}, 254});
    m->timer();
    PixelTestContext context(20, 107);
    context.clear();
    m->draw(&context, m->getBounds());
    expectPremultiplied(context);
    expectImage(context, "tests/data/HB_View/Controls/meter-multi.png");
    const Pixel lampColour = context.pixel(10, 2 + 102);       // channel 0 at the bottom
    const Pixel secondColour = context.pixel(10, 2 + 102 / 2); // channel 1 in the middle
    EXPECT_NE(lampColour, context.pixel(10, 30));
    EXPECT_NE(secondColour, context.pixel(10, 30));
    EXPECT_NE(lampColour, secondColour);

    // two 4-bit levels per channel: 0xF0 lights the upper lamp fully, the lower stays at frame 0
    MeterRig vu;
    vu.start();
    HB_View_Meter* s = vu.make<HB_View_Meter>({0.f, 0.f, 103.f, 16.f});
    auto* strip = new StripGraphic(vu.viewMan.get(), 16);
    vu.viewMan->addGraphic(strip);
    s->setGraphic(strip, HB_View_Meter::kGraphicValue);
    s->connectParameterPort(HB_View_Meter::kPortSurround, vu.info(vu.record));
    vu.engineWrites({{0xF0, 0, 0, 0, 0, 0, 0, 0}, 0});
    s->timer();
    PixelTestContext scratch(103, 16);
    s->draw(&scratch, s->getBounds());
    ASSERT_EQ(strip->calls.size(), 16u);
    EXPECT_EQ(strip->calls[0].second, 1.f);
    EXPECT_EQ(strip->calls[1].second, 0.f);
    EXPECT_EQ(basiccontrolstest::rectOf(strip->calls[0].first), std::make_tuple(0.f, 0.f, 13.f, 8.f));
}

TEST(HB_View_Meter, ThePictureOfItsModes)
{
    // a level bar at 6 of 10, a running light inside its window, one dimmed half way
    MeterRig rig;
    rig.start();
    HB_View_Meter* bar = rig.meter({2.f, 2.f, 103.f, 16.f});
    HB_View_Meter* light = rig.meter({2.f, 22.f, 103.f, 16.f});
    HB_View_Meter* dimmed = rig.meter({2.f, 42.f, 103.f, 16.f});
    for (HB_View_Meter* m : {bar, light, dimmed})
        m->connectParameterPort(HB_View_Meter::kPortValue, rig.info(rig.level));
    for (HB_View_Meter* m : {light, dimmed})
    {
        m->setProperty("RunningLight", 0, "Yes");
        m->setProperty("runningStep", 0, "2");
        m->setProperty("runningRange", 0, "1");
    }
    dimmed->setProperty("Dimming", 0, "Yes");
    const float six = 6.f, two = 2.f, twoAndAHalf = 2.5f;
    bar->setParameterValue(HB_View_Meter::kPortValue, &six);
    light->setParameterValue(HB_View_Meter::kPortValue, &two);
    dimmed->setParameterValue(HB_View_Meter::kPortValue, &twoAndAHalf);
    PixelTestContext context(107, 60);
    context.clear();
    for (HB_View_Meter* m : {bar, light, dimmed})
        m->draw(&context, m->getBounds());
    expectPremultiplied(context);
    expectImage(context, "tests/data/HB_View/Controls/meter-modes.png");
}

TEST(HB_View_Meter, RecordsOutOfRangeAndWithoutDivisor)
{
    MeterRig rig;
    rig.start();
    HB_View_Meter* m = rig.meter({0.f, 0.f, 16.f, 103.f});
    m->setProperty("direction", 0, "vertical");
    m->connectParameterPort(HB_View_Meter::kPortMultiMeter, rig.info(rig.record));
    // divisor 0: scale 1/254, logged once per binding rather than on every draw
    rig.engineWrites({{127, 254, 200, 255, 255, 255, 255, 255}, 0});
    m->timer();
    LogCapture log;
    PixelTestContext context(16, 103);
    for (int i = 0; i < 3; ++i)
        m->draw(&context, m->getBounds());
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("div not set - 0"));
    // levels above a small divisor stay inside the bounds
    rig.engineWrites({{200, 255, 255, 255, 255, 255, 255, 255}, 10});
    for (int i = 0; i < 6; ++i)
        m->timer();
    PixelTestContext fresh(16, 103);
    fresh.clear();
    m->draw(&fresh, m->getBounds());
    EXPECT_NE(fresh.pixel(8, 0)[3], 0);
}

TEST(HB_View_Meter, PollingRedrawsOnlyVisibleChanges)
{
    MeterRig rig;
    rig.start();
    HB_View_Meter* plain = rig.make<HB_View_Meter>();
    plain->connectParameterPort(HB_View_Meter::kPortValue, rig.info(rig.level));
    rig.engineLevel(0.005f);
    plain->timer();
    EXPECT_EQ(plain->getShownValue(), 0.f);
    rig.engineLevel(0.02f);
    plain->timer();
    EXPECT_EQ(plain->getShownValue(), 0.02f);

    // eleven frames over 0..1 of the shown value: only a new tenth-step frame redraws
    MeterRig framed;
    framed.start();
    HB_View_Meter* m = framed.make<HB_View_Meter>();
    auto* strip = new StripGraphic(framed.viewMan.get(), 11);
    framed.viewMan->addGraphic(strip);
    m->setGraphic(strip, HB_View_Meter::kGraphicValue);
    m->connectParameterPort(HB_View_Meter::kPortValue, framed.info(framed.level));
    framed.engineLevel(0.04f);
    m->timer();
    EXPECT_EQ(m->getShownValue(), 0.f);
    framed.engineLevel(0.06f);
    m->timer();
    EXPECT_EQ(m->getShownValue(), 0.06f);
}

} // namespace
