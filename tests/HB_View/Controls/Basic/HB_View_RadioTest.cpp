/*
 * Checks that a radio group turns the set bits of its parameters' maximums into rows, and that a
 * click flips the matching bit of the value. radioRig writes a skin with one control named Modes,
 * connects the given ports to integer parameters and returns a running ViewTestRig. The tests then
 * compare rows, sent values and a painted picture.
 */
#include "Controls/Basic/HB_View_Radio.h"

#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

HB_parameter radioIntegerParameter(const char* name, float maximum)
{
    HB_parameter p(name, name, k_int, kUnitGeneric, 0.f, maximum, 0.f);
    p.flags |= kParamFlagAutomatable;
    return p;
}

// The maximum acts as a bit mask: each set bit gives one row. The value decides which of those
// rows are on.
struct Port
{
    const char* port;
    const char* name;
    float maximum;
    float value;
};

// The extra lines follow the CONTROL line because they may refer to 'Modes'. The ports are
// captured by value, so the callback does not depend on the caller's vector.
std::unique_ptr<ViewTestRig> radioRig(const std::vector<Port>& ports, const char* extraLines = "")
{
    std::string skin = "CONTROL type='Radio/Buttongroup' name='Modes' parent='root' bounds='10 10 30 100'\n";
    skin += extraLines;
    for (const Port& p : ports)
        skin += std::string("PARAMETER control='Modes' port='") + p.port + "' module='Osc1' parameter='" + p.name + "'\n";
    ViewTestRig::Options options;
    options.parameters = [ports](RigBridge& b) {
        for (const Port& p : ports) b.add(radioIntegerParameter(p.name, p.maximum), 1, p.value);
    };
    return std::make_unique<ViewTestRig>(skin, 60, 120, options);
}

// The last argument counts the set bits of the mask, not bit positions: in mask 10 bit number 1 is
// worth 8. Mask 1 has no second bit, so 5 comes back unchanged. Negative numbers count as having
// no bits.
TEST(RadioGroup, BitHelpers)
{
    struct Case
    {
        int32_t value, mask, n, flipped;
    };
    for (const Case& c : {Case{2, 3, 0, 3}, Case{2, 3, 1, 0}, Case{0, 10, 0, 2}, Case{0, 10, 1, 8}, Case{5, 1, 1, 5}})
        EXPECT_EQ(flipBitForMaxValue(c.value, c.mask, c.n), c.flipped) << c.value << " " << c.mask << " " << c.n;
    EXPECT_EQ(countSetBits(0), 0);
    EXPECT_EQ(countSetBits(15), 4);
    EXPECT_EQ(countSetBits(10), 2);
    EXPECT_EQ(countSetBits(-2), 0);
}

// Value 2 under maximum 3 is binary 10, so the first row is off and the second on. Rows of several
// ports are appended in port order, and a maximum of 0 gives none.
TEST(RadioGroup, RowsFollowTheBitsOfEveryConnectedPort)
{
    struct Case
    {
        std::vector<Port> ports;
        std::vector<bool> rows;
    };
    const Case cases[] = {
        {{{"Radio 1", "Mode", 3, 2}}, {false, true}},
        // port 2 unconnected: port 0 gives one row, port 3 two more
        {{{"Radio 1", "A", 1, 1}, {"Radio 3", "B", 3, 2}}, {true, false, true}},
        {{{"Radio 1", "Zero", 0, 0}}, {}},
        // maximum 10 has bits 1 and 3: the rows show those bits of the value
        {{{"Radio 1", "Sparse", 10, 8}}, {false, true}},
    };
    for (const Case& c : cases)
    {
        auto rig = radioRig(c.ports);
        auto* radio = rig->controlAs<HB_View_Radio>("Modes");
        ASSERT_NE(radio, nullptr);
        EXPECT_EQ(radio->getRows(), c.rows) << c.ports.front().name;
    }
}

// The control is 100 high and divided evenly among its rows. With three rows, 40 lies in the
// second, which is the first bit of B, so B receives 1 and A is left alone.
TEST(RadioGroup, ClickTogglesTheBitOfTheRowUnderThePoint)
{
    struct Case
    {
        std::vector<Port> ports;
        float dy;
        const char* parameter;
        float sent;
    };
    const Case cases[] = {
        {{{"Radio 1", "Mode", 3, 2}}, 10, "Mode", 3},
        {{{"Radio 1", "Mode", 3, 2}}, 60, "Mode", 0},
        // four rows of 25: 24 below the top is still the first row, 26 the second
        {{{"Radio 1", "Four", 15, 0}}, 24, "Four", 1},
        {{{"Radio 1", "Four", 15, 0}}, 26, "Four", 2},
        {{{"Radio 1", "A", 1, 0}, {"Radio 3", "B", 3, 0}}, 40, "B", 1},
        {{{"Radio 1", "Sparse", 10, 0}}, 10, "Sparse", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.parameter) + " at " + std::to_string(c.dy));
        auto rig = radioRig(c.ports);
        const HB_Rect b = rig->control("Modes")->getBounds();
        // The click is given in window coordinates, so the control's origin is added to the offset
        // of each case.
        rig->clickAt({b.x + 5, b.y + c.dy});
        EXPECT_EQ(rig->lastSent(c.parameter), c.sent);
        EXPECT_FALSE(rig->undoSteps().empty());
    }
}

// This control is built directly and never drawn, so it has no row layout to match a point
// against. The same press on a drawn control would send 3, as in the test above.
TEST(RadioGroup, ClickBeforeTheFirstDrawingDoesNothing)
{
    const HB_Rect bounds{0, 0, 30, 100};
    auto rig = radioRig({{"Radio 1", "Mode", 3, 2}});
    HB_View_Radio fresh(&rig->viewMan(), &bounds);
    fresh.connectParameterPort(0, rig->viewMan().getViewInterface()->getParamInfo(0, false));
    const vecT<float> at{5, 10};
    fresh.mouseDown(&at, 0);
    EXPECT_EQ(rig->bridge().sent.size(), 0u);
}

// Value 5 is binary 0101, so the first and third of the four rows are lit. Painting has to come
// before the comparison.
TEST(RadioGroup, Picture)
{
    const char colours[] = "COLOUR name='off' rgba='303840ff'\n"
                           "COLOUR name='on' rgba='d08020ff'\n"
                           "COLOUR name='ink' rgba='e0e0e0ff'\n"
                           "COLOUR name='edge' rgba='90a0b0ff'\n"
                           "PROPERTY control='Modes' name='colours' id='0' value='off'\n"
                           "PROPERTY control='Modes' name='colours' id='1' value='edge'\n"
                           "PROPERTY control='Modes' name='colours' id='2' value='ink'\n"
                           "PROPERTY control='Modes' name='colours' id='3' value='on'\n";
    auto rig = radioRig({{"Radio 1", "Four", 15, 5}}, colours);
    rig->paintAll();
    rig->expectImage("tests/data/HB_View/Controls/radio-rows.png");
}

} // namespace
