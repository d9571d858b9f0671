/*
 * Tests a read-only display that turns a parameter's value into text. Helpers build a one-control
 * skin and a rig with one millisecond parameter ranging from -10 to 10, optionally a meter or with
 * alternative units. Values are then placed in the bridge, and the tests read the text, the saved
 * properties, the graphic position or the number of redraws. A meter is polled on timer ticks
 * while other parameters rely on a message, so the redraw tests move values with and without one.
 * Two rendered formats and an unset one are also compared with a stored picture.
 */
#include "Controls/Basic/HB_View_ValueDisplay.h"

#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace
{

// Counts the redraw requests so a test sees which ticks would paint.
class CountingDisplay : public HB_View_ValueDisplay
{
  public:
    using HB_View_ValueDisplay::HB_View_ValueDisplay;
    // Factory with the signature the control type table expects; timeOptions registers it, which
    // lets a skin line name this type like a built-in control.
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds)
    {
        return new CountingDisplay(viewMan, bounds);
    }
    // Counts first, then forwards, so the display still paints as usual. Requests made while the
    // base constructor runs are not counted, because virtual calls do not reach this override
    // until then.
    void invalidate() override
    {
        ++redraws;
        HB_View_ValueDisplay::invalidate();
    }
    int redraws = 0;
};

// The property lines stand ahead of the PARAMETER line, so format and places are already read when
// the parameter is connected. The text is cut at 511 characters, which leaves room for short type
// and format names.
std::string displaySkin(const char* type, const char* format, int places)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "CONTROL type='%s' name='Time' parent='root' bounds='10 10 80 16'\n"
                  "PROPERTY control='Time' name='Text Format' id='0' value='%s'\n"
                  "PROPERTY control='Time' name='Decimal Places' id='0' value='%d'\n"
                  "PARAMETER control='Time' port='meter / parameter' module='Osc1' parameter='Time'\n",
                  type, format, places);
    return text;
}

// The lambda copies its arguments because the rig calls it after this function has returned.
// numAltUnits may be 0 to 2, the length of the units table; hertz is stored ahead of ratio, so the
// menu test can tell sorting from storage order.
ViewTestRig::Options timeOptions(float value, int32_t numAltUnits = 0, bool meter = false)
{
    ViewTestRig::Options options;
    options.parameters = [value, numAltUnits, meter](RigBridge& b) {
        HB_parameter p = viewcoretest::floatParameter("Time", -10.f, 10.f);
        p.unit = kUnitMilliseconds;
        if (meter) p.type = k_meter;
        const int32_t units[] = {kUnitHertz, kUnitRatio};
        for (int32_t i = 0; i < numAltUnits; ++i) p.altUnits[i] = units[i];
        p.numAltUnits = numAltUnits;
        b.add(p, 1, value);
    };
    options.controlTypes.push_back(HB_ControlTypeInfo{"CountingDisplay", 64, 12, 0x1100, CountingDisplay::create});
    return options;
}

std::string savedProperties(HB_ViewControl* control)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    control->outputProperties(file);
    // Closing comes before reading: open_memstream guarantees buffer and size only after a flush
    // or close. The buffer is allocated with malloc and belongs to the caller, hence the free
    // after copying.
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(ValueDisplay, TextFollowsFormatAndPlaces)
{
    struct Case
    {
        const char* format;
        int places;
        float value;
        const char* shown;
    };
    // In the Seconds format the value counts as seconds, and a magnitude below 1 is written in
    // milliseconds: 0.25 x 1000 gives "250.0ms", -0.5 gives "-500ms", while 1 itself stays "1.0s".
    // None writes the bare number with the given places, so 2.25 with 0 places is "2".
    const Case cases[] = {
        {"Seconds", 1, 0.25f, "250.0ms"}, {"Seconds", 1, 1.5f, "1.5s"},  {"Seconds", 1, 1.f, "1.0s"},
        {"Seconds", 0, -0.5f, "-500ms"},  {"None", 3, 2.5f, "2.500"},    {"None", 0, 2.25f, "2"},
        {"Alterantive", 2, 0.5f, "0.50 ms"}, // no unit chosen: the parameter's own text
        {"3", 2, 0.5f, "0.50"},            // a number is not a format name: None
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.value));
        ViewTestRig rig(displaySkin("ValueDisplay", c.format, c.places), 100, 40, timeOptions(c.value));
        auto* display = rig.controlAs<HB_View_ValueDisplay>("Time");
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->getDisplayText(), c.shown);
    }
}

TEST(ValueDisplay, ChosenAlternativeUnitIsWrittenWithItsOwnId)
{
    ViewTestRig rig(displaySkin("ValueDisplay", "Alterantive", 1), 100, 40, timeOptions(0.5f, 2));
    auto* display = rig.controlAs<HB_View_ValueDisplay>("Time");
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->hasAlternativeUnit());
    // Without a chosen unit no line may be saved for it, otherwise reloading would bring back a
    // choice nobody made.
    EXPECT_EQ(savedProperties(display).find("Alt Format"), std::string::npos);

    display->performEditMenu(rig.centerOf("Time"), true);
    // ascending unit ids: ratio (1) before hertz (5)
    const std::vector<std::string> units = rig.menuItems("Alt. Format");
    ASSERT_EQ(units.size(), 2u);
    // Hertz is first in the parameter's own table yet second here, which shows the menu sorts by
    // unit id.
    EXPECT_EQ(units[1], getUnitName(kUnitHertz));
    ASSERT_TRUE(rig.chooseMenu(getUnitName(kUnitHertz), "Alt. Format"));
    EXPECT_EQ(display->getAlternativeUnit(), kUnitHertz);

    const std::string saved = savedProperties(display);
    // The unit is saved by name under id 1 and the format under id 0. The next test reads the unit
    // back from the same kind of line.
    EXPECT_NE(saved.find(std::string("name='Alt Format' id='1' value='") + getUnitName(kUnitHertz) + "'"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("name='Text Format' id='0' value='Alterantive'"), std::string::npos) << saved;
}

TEST(ValueDisplay, UnitReadBeforeTheFirstConnectionSurvivesIt)
{
    std::string skin = displaySkin("ValueDisplay", "Alterantive", 1);
    // Inserted right before the PARAMETER line, so the unit is known before there is a parameter
    // to check it against. Connecting must not reset it.
    skin.insert(skin.find("PARAMETER"), std::string("PROPERTY control='Time' name='Alt Format' id='1' value='") +
                                            getUnitName(kUnitHertz) + "'\n");
    ViewTestRig rig(skin, 100, 40, timeOptions(0.5f, 2));
    auto* display = rig.controlAs<HB_View_ValueDisplay>("Time");
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->hasAlternativeUnit());
    EXPECT_EQ(display->getAlternativeUnit(), kUnitHertz);
}

// A meter's value moves without a message: the display polls it on the timer. Any other
// parameter's value comes with its message: the display takes it there and never polls.
TEST(ValueDisplay, RedrawsOnlyWhenTheValueMoved)
{
    for (const bool meter : {true, false})
    {
        SCOPED_TRACE(meter ? "meter" : "float");
        ViewTestRig rig(displaySkin("CountingDisplay", "None", 2), 100, 40, timeOptions(0.5f, 0, meter));
        auto* display = rig.controlAs<CountingDisplay>("Time");
        ASSERT_NE(display, nullptr);
        // The timer runs for the meter alone; the redraw counts below follow from this difference.
        EXPECT_EQ(display->isTimerActive(), meter);
        // the value moves in the engine; the message, where one comes, follows
        const auto move = [&](float value)
        {
            rig.bridge().values[0] = value;
            if (!meter) rig.bridge().extern_setParameter(0, &value, false);
        };
        move(0.25f);
        rig.tick(); // picks up the value that differs from the default
        // Cleared after the new value has been picked up, so the five ticks that follow measure an
        // unchanged value and must give no redraw.
        display->redraws = 0;
        rig.tick(5);
        EXPECT_EQ(display->redraws, 0);

        move(0.75f);
        rig.tick(3);
        // One change gives one redraw over three ticks: once 0.75 has been taken up, later ticks
        // find nothing new.
        EXPECT_EQ(display->redraws, 1);

        rig.bridge().values[0] = 0.6f; // no message
        display->redraws = 0;
        rig.tick(2);
        EXPECT_EQ(display->redraws, meter ? 1 : 0) << "only a meter is polled";

        // A comparison with NaN always reports a difference, so the meter redraws on each of its
        // three ticks. The float display compares only when its message arrives, so it redraws
        // once.
        rig.bridge().values[0] = std::numeric_limits<float>::quiet_NaN();
        display->redraws = 0;
        if (!meter) move(std::numeric_limits<float>::quiet_NaN());
        rig.tick(3);
        EXPECT_EQ(display->redraws, meter ? 3 : 1) << "NaN never equals itself";
    }
}

TEST(ValueDisplay, AHiddenMeterDisplayIsNotPolled)
{
    ViewTestRig rig(displaySkin("CountingDisplay", "None", 2), 100, 40, timeOptions(0.5f, 0, true));
    auto* display = rig.controlAs<CountingDisplay>("Time");
    ASSERT_NE(display, nullptr);
    // Takes up the starting value before hiding, so the only change left to notice is the 0.1 set
    // while hidden.
    rig.tick();
    display->setVisible(false);
    display->redraws = 0;
    rig.bridge().values[0] = 0.1f;
    rig.tick(2);
    EXPECT_EQ(display->redraws, 0) << "a hidden display does not poll";

    display->setVisible(true);
    // Cleared after showing the control, so a redraw asked for by setVisible itself cannot satisfy
    // the check; the tick has to cause it.
    display->redraws = 0;
    rig.tick();
    EXPECT_GE(display->redraws, 1) << "shown again, the next tick picks up the value";
}

TEST(ValueDisplay, ValueGraphicPositionOverTheRange)
{
    ViewTestRig rig(displaySkin("ValueDisplay", "None", 0), 100, 40, timeOptions(5.f));
    auto* display = rig.controlAs<HB_View_ValueDisplay>("Time");
    ASSERT_NE(display, nullptr);
    rig.tick();
    EXPECT_FLOAT_EQ(display->getGraphicPosition(), 0.75f); // (5 - -10) / 20

    const HB_Rect bounds{0, 0, 64, 12};
    // Built directly, without a parameter, so there is no range to divide by. The position must be
    // exactly 0 here rather than the NaN that 0 / 0 would give.
    HB_View_ValueDisplay unconnected(&rig.viewMan(), &bounds);
    EXPECT_EQ(unconnected.getGraphicPosition(), 0.f) << "an empty range shows the first frame";
}

TEST(ValueDisplay, Picture)
{
    const std::string skin =
        "COLOUR name='panel' rgba='303840ff'\n"
        "COLOUR name='frame' rgba='90a0b0ff'\n"
        "COLOUR name='ink' rgba='f0f0e0ff'\n"
        "CONTROL type='ValueDisplay' name='A' parent='root' bounds='10 8 90 16'\n"
        "PROPERTY control='A' name='Text Format' id='0' value='Seconds'\n"
        "PROPERTY control='A' name='Decimal Places' id='0' value='1'\n"
        "CONTROL type='ValueDisplay' name='B' parent='root' bounds='10 30 90 16'\n"
        "PROPERTY control='B' name='Decimal Places' id='0' value='3'\n"
        "CONTROL type='ValueDisplay' name='C' parent='root' bounds='10 52 90 16'\n"
        "PROPERTY control='C' name='Text Format' id='0' value='Generic'\n";
    std::string lines = skin;
    for (const char* name : {"A", "B", "C"})
    {
        const char* colours[] = {"panel", "frame", "ink"}; // slots Background, Border, Text
        for (int slot = 0; slot < 3; ++slot)
            lines += std::string("PROPERTY control='") + name + "' name='colours' id='" + std::to_string(slot) +
                     "' value='" + colours[slot] + "'\n";
        // Connections are appended after the format and colour properties. All three controls
        // share one parameter at 0.25, so any difference in the picture comes from their formats.
        lines += std::string("PARAMETER control='") + name +
                 "' port='meter / parameter' module='Osc1' parameter='Time'\n";
    }
    ViewTestRig rig(lines, 110, 76, timeOptions(0.25f));
    EXPECT_EQ(rig.controlAs<HB_View_ValueDisplay>("A")->getDisplayText(), "250.0ms");
    rig.tick();
    rig.expectImage("tests/data/HB_View/Controls/value-display-formats.png");
}

} // namespace
