/*
 * Feeds mouse, wheel, tick and direct calls to display controls and checks what reaches the
 * parameter, the menu, the log, the pixels and the written script. displaySkin makes the skin text
 * for one control bound to the parameter "Wave", withParameter registers a parameter of that name
 * on the rig's bridge, and display fetches the control the rig built from both. The skin is read
 * and the parameters are registered while the rig is constructed, so a test sets up its bridge,
 * options and log capture before the rig. After that the rig records sent values, menu items and
 * undo steps for the test to compare.
 */
#include "Controls/Displays/HB_View_Display.h"

#include "Controls/Displays/DisplayTestRig.h"
#include "Model/HB_ValueMenu.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

using displaytest::DisplayBridge;
using displaytest::intParameter;

namespace display_test
{

// The extra lines go between the CONTROL and the PARAMETER line, so they must end with their own
// newline or they run into the PARAMETER line. Bounds are x, y, width and height. The text is cut
// at 1023 characters, which limits how much a test can add.
std::string displaySkin(const char* extra = "", const char* bounds = "10 10 64 12")
{
    char text[1024];
    std::snprintf(text, sizeof text,
                  "CONTROL type='Display' name='Wave' parent='root' bounds='%s'\n%s"
                  "PARAMETER control='Wave' port='integer' module='Osc1' parameter='Wave'\n",
                  bounds, extra);
    return text;
}

// The lambda copies the parameter and the value, because it runs after this function has returned.
// The bridge is kept as a plain pointer, so a caller that passes one must keep it alive as long as
// the rig; with null the rig still offers a bridge of its own through bridge().
ViewTestRig::Options withParameter(HB_parameter p, float value, DisplayBridge* bridge = nullptr)
{
    ViewTestRig::Options options;
    options.bridge = bridge;
    options.parameters = [p, value](RigBridge& b) { b.add(p, 1, value); };
    return options;
}

HB_View_Display* display(ViewTestRig& rig)
{
    return rig.controlAs<HB_View_Display>("Wave");
}

TEST(HB_View_Display, APressOnAnEmptyRangeIsIgnored)
{
    // Minimum, maximum and default are all 2, so the range is zero and there is nothing to choose
    // or drag. The click must report that it was not handled, and neither a send nor a menu may
    // follow.
    ViewTestRig rig(displaySkin(), 100, 40, withParameter(intParameter("Wave", 2.f, 2.f, 2.f), 2.f));
    EXPECT_FALSE(rig.click("Wave"));
    EXPECT_EQ(rig.sentCount(rig.bridge().indexOf("Wave")), 0);
    EXPECT_TRUE(rig.menuItems().empty());
}

TEST(HB_View_Display, AutoModeOpensTheMenuUpToRange49AndDragsFrom50)
{
    // The two maxima sit on either side of the limit. A range of 49 has the values 0 to 49 and
    // gives 50 menu entries; a range of 50 gives no menu and arms the drag instead.
    for (const float maximum : {49.f, 50.f})
    {
        SCOPED_TRACE(maximum);
        ViewTestRig rig(displaySkin(), 100, 40, withParameter(intParameter("Wave", 0.f, maximum), 10.f));
        rig.click("Wave");
        EXPECT_EQ(rig.menuItems().size(), maximum == 49.f ? 50u : 0u);
        EXPECT_EQ(display(rig)->isDragArmed(), maximum == 50.f);
    }
}

TEST(HB_View_Display, IterateWrapsAndADoubleClickResetsOnlyAfterADrag)
{
    // With iterate on, a click steps the value by one: 3 wraps to 0, then 0 goes to 1. The double
    // click is called directly, without a press before it, so the step from 1 to 2 is its own
    // work.
    ViewTestRig rig(displaySkin("PROPERTY control='Wave' name='iterate' id='1' value='yes'\n"), 100, 40,
                    withParameter(intParameter("Wave", 0.f, 3.f, 1.f), 3.f));
    rig.click("Wave");
    EXPECT_EQ(rig.lastSent("Wave"), 0.f) << "the maximum wraps to the minimum";
    rig.click("Wave");
    EXPECT_EQ(rig.lastSent("Wave"), 1.f);
    display(rig)->doubleClick(nullptr, 0);
    EXPECT_EQ(rig.lastSent("Wave"), 2.f) << "one step; never dragged, so no reset";

    // The default of 7 differs from the start value 50 and from the dragged value 70, so a reset
    // cannot be mistaken for either. Moving up by 20 pixels adds 20, one unit per pixel.
    ViewTestRig dragged(displaySkin(), 100, 40, withParameter(intParameter("Wave", 0.f, 100.f, 7.f), 50.f));
    dragged.drag("Wave", 0.f, -20.f);
    EXPECT_EQ(dragged.lastSent("Wave"), 70.f);
    display(dragged)->doubleClick(nullptr, 0);
    EXPECT_EQ(dragged.lastSent("Wave"), 7.f) << "armed by the drag: back to the default";
}

TEST(HB_View_Display, MovesUnderOneUnitAddUpAgainstTheKeptReference)
{
    ViewTestRig rig(displaySkin(), 100, 40, withParameter(intParameter("Wave", 0.f, 100.f), 50.f));
    // Both moves are positions measured from the press point, 0.6 and then 1.2 pixels above it.
    // The second is only 0.6 from the first, so 51 is reached only when the travel under one unit
    // is kept. Dropping the remainder at each move would leave the value at 50.
    const vecT<float> start = rig.centerOf("Wave");
    rig.press(start);
    rig.moveTo({start.x, start.y - 0.6f});
    EXPECT_EQ(rig.sentCount(rig.bridge().indexOf("Wave")), 1) << "only the press's own value";
    rig.moveTo({start.x, start.y - 1.2f});
    rig.release({start.x, start.y - 1.2f});
    EXPECT_EQ(rig.lastSent("Wave"), 51.f);
}

TEST(HB_View_Display, NormedMouseTravelCoversTheRangeInItsShareOfTheEditorHeight)
{
    // The property is a percentage of the editor's height: 50 percent of 400 pixels is 200 pixels
    // for the whole range of 0 to 100. The control sits at y 300 so that a drag of 200 pixels
    // upwards ends inside the editor.
    ViewTestRig rig(
        displaySkin("PROPERTY control='Wave' name='normedMouseTravel' id='0' value='50'\n", "10 300 64 12"),
        100, 400, withParameter(intParameter("Wave", 0.f, 100.f), 0.f));
    rig.drag("Wave", 0.f, -200.f, 0, 8);
    EXPECT_EQ(rig.lastSent("Wave"), 100.f);
}

TEST(HB_View_Display, AWheelGestureIsOneUndoStep)
{
    // Three wheel steps take 5 to 8 and send three changes, yet they must be gathered under a
    // single "Change Parameter" entry, so that one undo takes the whole gesture back.
    ViewTestRig rig(displaySkin(), 100, 40, withParameter(intParameter("Wave", 0.f, 10.f), 5.f));
    rig.wheel("Wave", 1);
    rig.wheel("Wave", 1);
    rig.wheel("Wave", 1);
    EXPECT_EQ(rig.lastSent("Wave"), 8.f);
    EXPECT_EQ(std::count(rig.undoSteps().begin(), rig.undoSteps().end(), "Change Parameter"), 1);
}

TEST(HB_View_Display, AWheelStepOfZeroOnAMaskedParameterEnds)
{
    HB_parameter p = intParameter("Wave", 0.f, 10.f);
    p.hasMask = 1;
    // Clearing the whole mask first leaves just the bits set below, 0, 2 and 4, as allowed values.
    // A wheel step of zero has no direction in which to look for the next allowed value, so the
    // call has to return with the value still at 2. A step of one skips the forbidden 3 and lands
    // on 4.
    for (uint32_t& word : p.allowedMask)
        word = 0;
    p.allowedMask[0] = 0b10101;
    ViewTestRig rig(displaySkin(), 100, 40, withParameter(p, 2.f));
    display(rig)->mouseWheel(0, 0, 0, nullptr, 0);
    EXPECT_EQ(display(rig)->getShownValue(), 2.f);
    display(rig)->mouseWheel(0, 1, 0, nullptr, 0);
    EXPECT_EQ(rig.lastSent("Wave"), 4.f) << "the next allowed index";
}

TEST(HB_View_Display, InvisibleDefaultIsBlankAtTheDefaultOnly)
{
    ViewTestRig rig("COLOUR name='Ink' rgba='ffffffff'\n" +
                        displaySkin("PROPERTY control='Wave' name='invisibleDefault' id='1' value='yes'\n"),
                    100, 40, withParameter(intParameter("Wave", 0.f, 10.f, 3.f), 3.f));
    display(rig)->setColour(rig.viewMan().getColour("Ink"), HB_View_Display::kColourBackground);
    rig.paintAll();
    // The point 12, 12 lies inside the control's box, which starts at 10, 10. At the default of 3
    // not even the white background is painted there. The wheel step to 4 is followed by a tick
    // rather than a full paint, so the second reading also depends on the change having asked for
    // a redraw.
    const Pixel atDefault = rig.context().pixel(12, 12);
    display(rig)->mouseWheel(0, 1, 0, nullptr, 0);
    rig.tick();
    const Pixel elsewhere = rig.context().pixel(12, 12);
    EXPECT_NE(atDefault[0], elsewhere[0]) << "the white background shows only away from the default";
    EXPECT_EQ(elsewhere[0], 255);
}

TEST(HB_View_Display, ValueTextsFollowTheValueAndHoverFillsRecordZero)
{
    DisplayBridge bridge;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    options.parameters = [&bridge](RigBridge& b) {
        // The texts are keyed by the index that add returns. Text positions count from the
        // parameter's minimum, so with a range of 1 to 3 the value 2 belongs to position 1,
        // "Square".
        bridge.texts[b.add(intParameter("Wave", 1.f, 3.f), 1, 2.f)] = {"Saw", "Square", "Sine"};
    };
    ViewTestRig rig(displaySkin(), 100, 40, options);
    auto* wave = display(rig);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->getValueText(2.f), "Square");
    rig.hover("Wave");
    const HB_InfoDisplayRecord* record = rig.viewMan().getInfoDisplayRecord(0);
    EXPECT_STREQ(record->getTitle(), "Wave");
    EXPECT_STREQ(record->getValueText(), "Square");
    EXPECT_EQ(record->getState(), 1);
}

TEST(HB_View_Display, AMissingClientPaneIsLogged)
{
    // The capture has to exist before the rig, because the pane's name is looked up while the skin
    // is being loaded and the message would otherwise be missed.
    LogCapture log;
    ViewTestRig rig(displaySkin("PROPERTY control='Wave' name='clientpane' id='1' value='Nowhere'\n"), 100,
                    40, withParameter(intParameter("Wave", 0.f, 3.f), 1.f));
    EXPECT_TRUE(log.contains("WOOOPS... Wave wants clientpane Nowhere, but it doesn't exist..."));
    EXPECT_EQ(display(rig)->getClientPane(), nullptr);
}

TEST(HB_View_Display, ANegativeTextIndexFallsBackToTheDefaultThenToTheFirstText)
{
    DisplayBridge bridge;
    // The default is -5 on purpose, so that each fallback fails in turn: the value -3 is below
    // zero, the value read again is -3, the default is -5, and the first text is what remains.
    ViewTestRig rig(displaySkin(), 100, 40,
                    withParameter(intParameter("Wave", 0.f, 2.f, -5.f), 0.f, &bridge));
    LogCapture log;
    const float below = -3.f;
    display(rig)->setParameterValue(HB_View_Display::kPortValue, &below);
    // The bridge must hold the bad value too. The display reads the parameter again as its first
    // remedy, and a valid value here would end the search before the default is tried.
    bridge.values[static_cast<size_t>(bridge.indexOf("Wave"))] = -3.f;
    rig.paintAll();
    EXPECT_TRUE(
        log.contains("WARNING: Display Wave wants to display a valueStrings for param Wave, but the index is "
                     "below zero: -3"));
    EXPECT_TRUE(log.contains("retrieving value has not helped... trying default value"));
    EXPECT_TRUE(log.contains("ERROR: Can't set default value either... using 0"));
}

TEST(HB_View_Display, ScriptLinesRoundTrip)
{
    ViewTestRig rig(displaySkin("PROPERTY control='Wave' name='iterate' id='1' value='yes'\n"
                                "PROPERTY control='Wave' name='normedMouseTravel' id='0' value='30'\n"),
                    100, 40, withParameter(intParameter("Wave", 0.f, 3.f), 1.f));
    char* buffer = nullptr;
    size_t size = 0;
    // The stream's buffer and size are valid once the stream is closed, so the text is built after
    // fclose. The buffer comes from malloc and is freed by the test after the copy. The property
    // that was not set, invisibleDefault, must not appear in the output.
    FILE* file = open_memstream(&buffer, &size);
    display(rig)->outputProperties(file);
    std::fclose(file);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_NE(text.find("name='iterate' id='1' value='yes'"), std::string::npos) << text;
    EXPECT_NE(text.find("name='normedMouseTravel' id='0' value='30'"), std::string::npos) << text;
    EXPECT_EQ(text.find("invisibleDefault"), std::string::npos) << text;
}

} // namespace display_test

namespace display_test
{

TEST(HB_View_Display, AnIdleEditorOfFiftyDisplaysAndAnInfoDisplayPaintsNothing)
{
    std::string skin = "CONTROL type='InfoDisplay' name='Info' parent='root' bounds='0 0 200 24'\n";
    for (int k = 0; k < 50; ++k)
    {
        // The displays stand in five rows of ten, 66 pixels apart across and 14 down. D23, for
        // example, is at x 198 and y 58. The last ends at 658 by 98, inside the 700 by 120 editor,
        // and they share the parameter "Wave".
        const std::string name = "D" + std::to_string(k);
        skin += "CONTROL type='Display' name='" + name + "' parent='root' bounds='" +
                std::to_string(k % 10 * 66) + " " + std::to_string(30 + k / 10 * 14) + " 64 12'\n";
        skin += "PARAMETER control='" + name + "' port='integer' module='Osc1' parameter='Wave'\n";
    }
    ViewTestRig rig(skin, 700, 120, withParameter(intParameter("Wave", 0.f, 10.f), 3.f));
    rig.tick(12); // past the info display's start-up ticks
    const auto redraws = [&rig]
    {
        int32_t sum = rig.control("Info")->getRedrawCount();
        for (int k = 0; k < 50; ++k)
            sum += rig.control(("D" + std::to_string(k)).c_str())->getRedrawCount();
        return sum;
    };
    // The sum covers the info display and the fifty displays, so a single redraw in one of them
    // during the hundred idle ticks is enough to break the equality. The wheel step afterwards
    // shows that the counters do move.
    const int32_t before = redraws();
    rig.tick(100);
    EXPECT_EQ(redraws(), before);
    rig.wheel("D0", 1);
    EXPECT_GT(redraws(), before) << "a change still paints";
}

} // namespace display_test

namespace display_test
{

TEST(HB_View_Display, Pictures)
{
    DisplayBridge bridge;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    options.parameters = [&bridge](RigBridge& b) {
        bridge.texts[b.add(intParameter("Wave", 0.f, 2.f), 1, 1.f)] = {"Saw", "Square", "Sine"};
    };
    // The property inactiveValue is 2 while the parameter starts at 1, so the first picture shows
    // "Square" in the normal text colour. One wheel step reaches 2, "Sine", where the inactive
    // colour applies.
    ViewTestRig rig(
        "COLOUR name='Ink' rgba='f0f0e0ff'\nCOLOUR name='Box' rgba='303a48ff'\n"
        "COLOUR name='Dim' rgba='808080ff'\n" +
            displaySkin("PROPERTY control='Wave' name='inactiveValue' id='0' value='2'\n", "10 10 80 16"),
        100, 36, options);
    HB_View_Display* wave = display(rig);
    wave->setColour(rig.viewMan().getColour("Ink"), HB_View_Display::kColourText);
    wave->setColour(rig.viewMan().getColour("Box"), HB_View_Display::kColourBackground);
    wave->setColour(rig.viewMan().getColour("Ink"), HB_View_Display::kColourBorder);
    wave->setColour(rig.viewMan().getColour("Dim"), HB_View_Display::kColourTextInactive);
    rig.expectImage("tests/data/HB_View/Displays/display-square.png");
    rig.wheel("Wave", 1);
    rig.expectImage("tests/data/HB_View/Displays/display-inactive-sine.png");
}

} // namespace display_test
