// The segment selector: row masks, painting, row buttons, keys, the playing cell's fade and its picture.

#include "Controls/Envelopes/HB_View_SegmentSelector.h"

#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// The name is an array at namespace scope because a string literal cannot be a template argument,
// while an object with static storage can.
constexpr char kRowButtonType[] = "RowButton";
using RowButton = viewcoretest::NamedControl<kRowButtonType>;

// The same text serves as both names of the parameter. The range is 0 to maximum, so a row mask
// passes 255, a button 1 and a meter 7.
HB_parameter intParameter(const char* name, float maximum)
{
    HB_parameter p(name, name, k_int, kUnitGeneric, 0.f, maximum, 0.f);
    p.flags |= kParamFlagAutomatable;
    return p;
}

// A selector in "rows" layout at (0, 0), 256 x 64 (cells 32 x 16), rows bound to "A".."D" and the
// meters "PA".."PD", with four row buttons "B1".."B4" linked to its listen ports.
struct SelectorRig
{
    // The skin text is put together in dependency order: the selector first, then for each row its
    // button before the LISTENER line that refers to it. The extra lines come last, so a test can
    // set properties on a selector that is already declared.
    explicit SelectorRig(const std::string& extra = "")
    {
        std::string skin = "CONTROL type='SegmentSelector' name='Sel' parent='root' bounds='0 0 256 64'\n"
                           "PROPERTY control='Sel' name='layout' id='0' value='0'\n";
        const char* rows[] = {"A", "B", "C", "D"};
        for (int r = 0; r < 4; ++r)
        {
            // Button names count from 1 while rows count from 0, so row 2 gets "B3" at y 32. All
            // four sit at x 260, just right of the selector's edge at 256 and level with their
            // rows.
            const std::string button = "B" + std::to_string(r + 1);
            skin += "CONTROL type='RowButton' name='" + button + "' parent='root' bounds='" +
                    std::to_string(260) + " " + std::to_string(r * 16) + " 16 16'\n";
            skin += std::string("PARAMETER control='Sel' port='Select ") + rows[r] +
                    "' module='Osc1' parameter='" + rows[r] + "'\n";
            skin += std::string("PARAMETER control='Sel' port='Meter ") + rows[r] +
                    "' module='Osc1' parameter='P" + rows[r] + "'\n";
            skin += "PARAMETER control='" + button + "' port='Whole' module='Osc1' parameter='S" +
                    std::to_string(r + 1) + "'\n";
            skin += "LISTENER control='Sel' listento='" + button + "' port='Row " + std::to_string(r + 1) +
                    "' extport='Whole'\n";
        }
        skin += extra;
        ViewTestRig::Options options;
        // The skin asks for the type "RowButton" by name, so the type has to be registered in the
        // options before the rig reads the skin.
        options.controlTypes.push_back(HB_ControlTypeInfo{"RowButton", 16, 16, 0, RowButton::create});
        // The array of row names is captured by copy, so the callback does not depend on this
        // constructor's local staying alive.
        options.parameters = [rows](RigBridge& b)
        {
            for (const char* row : rows)
                b.add(intParameter(row, 255), 1, 0.f);
            for (const char* button : {"S1", "S2", "S3", "S4"})
                b.add(intParameter(button, 1), 1, 0.f);
            for (const char* row : rows)
            {
                // A meter runs from 0 to 7, one value per segment, and starts at -1, which is no
                // segment.
                HB_parameter meter = intParameter((std::string("P") + row).c_str(), 7);
                meter.type = k_meter;
                b.add(meter, 1, -1.f);
            }
        };
        rig = std::make_unique<ViewTestRig>(skin, 280, 70, options);
        view = rig->controlAs<HB_View_SegmentSelector>("Sel");
    }
    // Turns a cell into view coordinates: row 1, segment 3 gives x = 32 * 3 + 16 = 112 and y = 16
    // + 8 = 24. This holds only while the selector stays at the origin with 32 x 16 cells.
    vecT<float> cellCentre(int row, int segment) { return {32.f * segment + 16.f, 16.f * row + 8.f}; }
    void press(const char* button, float value)
    {
        rig->control(button)->setParameterValue(2, &value); // as the button's own edit stores it
    }
    // Reads port 2, the one press() writes, and puts B1 first, so "0010" means that B3 alone is
    // on.
    std::string buttons()
    {
        std::string s;
        for (const char* b : {"B1", "B2", "B3", "B4"})
            s += rig->control(b)->getValue(2) != 0.f ? '1' : '0';
        return s;
    }

    // Owns the whole view. The view pointer below comes out of it and must not be used once the
    // rig is gone.
    std::unique_ptr<ViewTestRig> rig;
    HB_View_SegmentSelector* view = nullptr;
};

// Port 1 is the mask of row 1 and bit k of it is segment k: 5 is binary 101, so cells 0 and 2 are
// on.
TEST(SegmentSelector, RowMaskTurnsCellsOnAndOff)
{
    SelectorRig s;
    ASSERT_NE(s.view, nullptr);
    // 256 has bit 8 alone, so its low byte is 0 and the cells that 5 switched on must go off
    // again.
    const float five = 5.f, overflow = 256.f;
    s.view->setParameterValue(1, &five);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(s.view->isOn(1, k), k == 0 || k == 2) << k;
    EXPECT_FALSE(s.view->isOn(0, 0));
    s.view->setParameterValue(1, &overflow); // only the low eight bits count
    for (int k = 0; k < 8; ++k)
        EXPECT_FALSE(s.view->isOn(1, k));
}

// The first cell touched decides the direction of the whole stroke: off means that the stroke
// switches on, on means that it switches off.
TEST(SegmentSelector, PaintingSwitchesEveryCellPassed)
{
    SelectorRig s;
    // all rows live: a drag from an off cell across rows 0 and 1 switches them on
    s.rig->dragFromTo(s.cellCentre(0, 1), s.cellCentre(1, 1), 0, 4);
    EXPECT_TRUE(s.view->isOn(0, 1));
    EXPECT_TRUE(s.view->isOn(1, 1));
    // Segment 1 is bit 1, so each row that was crossed sends the mask 2.
    EXPECT_FLOAT_EQ(s.rig->lastSent("A"), 2.f);
    EXPECT_FLOAT_EQ(s.rig->lastSent("B"), 2.f);
    // starting on an on cell switches off
    s.rig->dragFromTo(s.cellCentre(0, 1), s.cellCentre(0, 2), 0, 2);
    EXPECT_FALSE(s.view->isOn(0, 1));
    EXPECT_FLOAT_EQ(s.rig->lastSent("A"), 0.f);
}

// Either one row is selected, with its button alone lit, or all rows are live, with every button
// lit. Edits made anywhere in the grid go to the selected row.
TEST(SegmentSelector, RowButtonsFormASoloGroup)
{
    SelectorRig s;
    s.press("B3", 1.f); // row 2 selected
    EXPECT_EQ(s.view->getSelectedRow(), 2);
    EXPECT_FALSE(s.view->isAllRows());
    EXPECT_EQ(s.buttons(), "0010");
    // a click in row 0 edits the same segment of the selected row
    s.rig->clickAt(s.cellCentre(0, 3));
    EXPECT_TRUE(s.view->isOn(2, 3));
    EXPECT_FALSE(s.view->isOn(0, 3));
    // The click hit row 0, but row 2 is selected, so C receives the mask 1 << 3 = 8.
    EXPECT_FLOAT_EQ(s.rig->lastSent("C"), 8.f);
    // switching the selected row's button off returns to all rows; another row's button solos it
    s.press("B3", 0.f);
    EXPECT_TRUE(s.view->isAllRows());
    EXPECT_EQ(s.buttons(), "1111");
    // B2 already holds 1 here, as the string "1111" shows, so the selector must act on a press
    // that leaves the button's value as it was.
    s.press("B2", 1.f);
    EXPECT_EQ(s.buttons(), "0100");
}

// Digits 1 to 8 toggle segments 0 to 7 and letters choose rows, 'd' being row 3. A digit needs a
// row to work on, so with none selected it falls back to row 0.
TEST(SegmentSelector, Keys)
{
    SelectorRig s;
    s.press("B1", 1.f);
    s.press("B1", 0.f); // all rows, selectedRow -1
    ASSERT_EQ(s.view->getSelectedRow(), -1);
    s.view->handleKeyEvent('3', 0);
    EXPECT_EQ(s.view->getSelectedRow(), 0);
    EXPECT_TRUE(s.view->isOn(0, 2));
    EXPECT_FLOAT_EQ(s.rig->lastSent("A"), 4.f);
    EXPECT_TRUE(s.view->handleKeyEvent('d', 0));
    EXPECT_EQ(s.view->getSelectedRow(), 3);
    s.view->handleKeyEvent('8', 0);
    // Key 8 is segment 7, which gives the mask 1 << 7 = 128.
    EXPECT_FLOAT_EQ(s.rig->lastSent("D"), 128.f);
    EXPECT_TRUE(s.view->handleKeyEvent('+', 0));
    EXPECT_EQ(s.rig->undoSteps().size(), 4u); // one step per bound row, once per key edit
}

TEST(SegmentSelector, PlayingCellFadesOut)
{
    SelectorRig s;
    RigBridge& bridge = s.rig->bridge();
    const size_t meter = static_cast<size_t>(bridge.indexOf("PA"));
    // The meter is changed on the bridge, not on the control, so nothing moves until the next tick
    // reads it.
    bridge.values[meter] = 3.f;
    s.rig->tick();
    EXPECT_EQ(s.view->getPosition(0), 3);
    EXPECT_FLOAT_EQ(s.view->getFade(0, 3), 1.f); // jumps to full at once
    bridge.values[meter] = 4.f;
    int ticks = 0;
    // The limit of 20 ends the loop even if the fade never falls. The small tolerance absorbs
    // float rounding, which could otherwise cost one tick more.
    for (; ticks < 20 && s.view->getFade(0, 3) > 0.1f + 1e-6f; ++ticks)
        s.rig->tick();
    // Nine ticks take the cell that was left from 1 down to 0.1, as an even drop of 0.1 a tick
    // does.
    EXPECT_EQ(ticks, 9);
    EXPECT_FLOAT_EQ(s.view->getFade(0, 4), 1.f);
}

TEST(SegmentSelector, Picture)
{
    SelectorRig s("COLOUR name='r1' rgba='e07050ff'\n"
                  "COLOUR name='r2' rgba='50b0e0ff'\n"
                  "COLOUR name='edge' rgba='8090a0ff'\n"
                  "COLOUR name='field' rgba='181c20ff'\n"
                  "PROPERTY control='Sel' name='colours' id='0' value='field'\n"
                  "PROPERTY control='Sel' name='colours' id='1' value='edge'\n"
                  "PROPERTY control='Sel' name='colours' id='3' value='r1'\n"
                  "PROPERTY control='Sel' name='colours' id='4' value='r2'\n"
                  "PROPERTY control='Sel' name='colours' id='5' value='r1'\n"
                  "PROPERTY control='Sel' name='colours' id='6' value='r2'\n"
                  "PROPERTY control='Sel' name='handle width' id='0' value='80'\n"
                  "PROPERTY control='Sel' name='handle height' id='0' value='70'\n"
                  "PROPERTY control='Sel' name='soft fade' id='0' value='0'\n");
    // Four distinct patterns make a swapped row or a mirrored bit order visible: alternate cells,
    // the first four, the last four, and both ends.
    const float masks[] = {0x55, 0x0f, 0xf0, 0x81};
    for (int r = 0; r < 4; ++r)
        s.view->setParameterValue(r, &masks[r]);
    // The playing cell is segment 2 of row 1, which 0x0f has on. The tick has to come before the
    // picture, since it is what brings the meter value to the control.
    s.rig->bridge().values[static_cast<size_t>(s.rig->bridge().indexOf("PB"))] = 2.f;
    s.rig->tick();
    // Segment 5 of row 3 is off in 0x81, so the picture also holds a hovered cell that is off.
    s.rig->hover(s.cellCentre(3, 5));
    s.rig->expectImage("tests/data/HB_View/Controls/Envelopes/segment-selector.png");
}

} // namespace
