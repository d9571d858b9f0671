/*
 * Exercises HB_View_EditMenus riders, the small inspector controls that show and edit one aspect
 * of another control or a colour. Each test binds a rider with one of the show calls, then changes
 * the data through the rider or behind its back. Changes made elsewhere reach the rider on its
 * next timer() call, which the tests make by hand. Input on the rider writes straight to the bound
 * value, clamps it to its range and, for lists and properties, tells the owner. The last test
 * deletes what riders are bound to and requires them to drop their pointers.
 */
#include "Scripts/HB_View_EditMenus.h"

#include "InspectorTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using inspectortest::InspectorRig;

namespace
{

// Riders are 12 high, so tests that use several of them place them 20 apart to avoid overlap.
// Without a name argument the control's name is left alone.
HB_View_EditMenus* newRider(InspectorRig& rig, const char* name = nullptr, float y = 100.f)
{
    const HB_Rect bounds{300.f, y, 64.f, 12.f};
    auto* rider = rig.add(new HB_View_EditMenus(rig.viewMan.get(), &bounds));
    if (name) rider->setName(name);
    return rider;
}

// No mouse up is sent, so the drag stays open and a test may continue it with further mouseDrag
// calls measured from the same press.
void dragRider(HB_View_EditMenus& rider, vecT<float> from, vecT<float> to)
{
    rider.mouseDown(&from, 0);
    rider.mouseDrag(&to, 0);
}

} // namespace

TEST(HB_View_EditMenus, SlotRidersNameWhatTheSlotHolds)
{
    InspectorRig rig;
    HB_Colour* red = rig.colour("Knob Red", 0xFF0000FF);
    rig.inspected->setColour(red, 1);
    // A missing owner is reported as such in the caption, while an index outside the slots,
    // negative ones included, gives "n/a". The text falls back to " . " whenever there is no
    // colour to name.
    const struct
    {
        bool withOwner;
        int index;
        const char* caption;
        const char* text;
    } cases[] = {
        {true, 0, "Fill", " . "}, {true, 1, "Frame", "Knob Red"}, {false, 0, "no colour object", " . "},
        {true, 5, "n/a", " . "},  {true, -1, "n/a", " . "},
    };
    for (const auto& c : cases)
    {
        HB_View_EditMenus* rider = newRider(rig);
        rider->showColourSlot(c.withOwner ? rig.inspected : nullptr, c.index);
        EXPECT_STREQ(rider->getCaption(), c.caption) << c.index;
        EXPECT_STREQ(rider->getText(), c.text) << c.index;
    }

    HB_View_EditMenus* rider = newRider(rig);
    rider->showColourSlot(rig.inspected, 0);
    rig.inspected->setColour(red, 0); // changed elsewhere: the next tick follows
    rider->timer();
    EXPECT_STREQ(rider->getText(), "Knob Red");

    rider->showGraphicSlot(nullptr, 0);
    EXPECT_STREQ(rider->getCaption(), "no graphic object");
    rider->showParameterPort(rig.inspected, 9);
    EXPECT_STREQ(rider->getCaption(), "n/a");
    EXPECT_STREQ(rider->getText(), " . ");
}

TEST(HB_View_EditMenus, AParameterRiderNamesModuleAndParameter)
{
    InspectorRig rig(
        [](viewcoretest::TableBridge& bridge)
        { bridge.add(HB_parameter("Cut", "Cutoff", k_float, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f); });
    HB_View_EditMenus* rider = newRider(rig);
    rider->showParameterPort(rig.inspected, 0);
    EXPECT_STREQ(rider->getCaption(), "Value");
    EXPECT_STREQ(rider->getText(), " . ");
    // The port is connected directly on the control, so the rider still shows " . " until the tick
    // below.
    rig.inspected->connectParameterPort(0, rig.bridge.getParamInfo(0, false));
    rider->timer();
    EXPECT_STREQ(rider->getText(), "Osc1: Cutoff");
}

TEST(HB_View_EditMenus, ValueListsToggleStepOrOfferTheirChoices)
{
    InspectorRig rig;
    const HB_Name32 twoNames[] = {"no", "yes"};
    int32_t value = 0;
    HB_View_EditMenus* rider = newRider(rig);
    rider->showValueList(rig.inspected, "Flag", &value, twoNames, 0, 1);
    const vecT<float> p{310.f, 105.f};
    // With two values there is nothing to choose from: the press itself flips 0 to 1 and no menu
    // opens. It returns false because no drag is to follow.
    EXPECT_FALSE(rider->mouseDown(&p, 0));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(rider->getDisplayText(), "yes");
    EXPECT_EQ(rig.viewMan->shown, 0);
    EXPECT_EQ(rig.inspected->riderChanges.back(), &value); // the owner hears about it

    const HB_Name32 threeNames[] = {"a", "b", "c"};
    rider->showValueList(rig.inspected, nullptr, &value, threeNames, 0, 2);
    rider->mouseDown(&p, 0);
    EXPECT_EQ(rig.viewMan->shown, 1); // named lists open the choice menu

    int32_t steps = 3;
    rider->showValueList(rig.inspected, nullptr, &steps, nullptr, 0, 16);
    // One step takes 5 points and partial steps are dropped: 4 points give 0 steps, 12 give 2, so
    // 3 becomes 5. Results are clamped to 0 to 16: -50 is ten steps down from 3 and ends at 0, and
    // 200 is forty steps up and ends at 16.
    const struct
    {
        float dy; // upwards is positive
        int32_t expected;
    } drags[] = {{4.f, 3}, {5.f, 4}, {12.f, 5}, {-10.f, 1}, {-50.f, 0}, {200.f, 16}};
    for (const auto& d : drags)
    {
        steps = 3;
        // The variable was reset behind the rider's back; without this tick the drag could start
        // from the value left by the previous case.
        rider->timer(); // takes the reset value
        // Heights grow downwards, so an upward drag subtracts from y.
        dragRider(*rider, {310.f, 100.f}, {310.f, 100.f - d.dy});
        EXPECT_EQ(steps, d.expected) << d.dy;
    }
}

TEST(HB_View_EditMenus, ComponentSlidersShowAndStoreTheirChannel)
{
    InspectorRig rig;
    rig.colour("green", 0x00FF00FF);
    HB_Colour* colour = rig.colour("edited", 0xFF000000);
    colour->setRGBA(0.5f, 0.f, 0.f, 1.f);
    colour->updateHSV();
    HB_View_EditMenus* red = newRider(rig);
    red->showColourComponent(rig.inspected, colour, HB_View_EditMenus::kRed, false);
    // The channel is rounded to the nearest whole step: 0.5 x 255 = 127.5 is shown as 128. The
    // wheel then adds 200, and 328 is clamped to 255.
    EXPECT_EQ(red->getValue(), 128);
    EXPECT_EQ(red->getMaximum(), 255);
    red->mouseWheel(0, 200, 0, nullptr, 0); // clamped at 255
    EXPECT_EQ(red->getValue(), 255);
    EXPECT_FLOAT_EQ(colour->getRed(), 1.f);

    colour->setRGBA(1.f, 0.f, 0.f, 1.f);
    colour->updateHSV();
    HB_View_EditMenus* hue = newRider(rig, nullptr, 120.f);
    // The last argument marks the rider as selected, which the text colour shows below by becoming
    // the colour named "green". That is why the test defines a colour of this name at the start.
    hue->showColourComponent(rig.inspected, colour, HB_View_EditMenus::kHue, true);
    EXPECT_EQ(hue->getMaximum(), 360);
    EXPECT_EQ(hue->getValue(), 0);
    EXPECT_EQ(hue->getColour(HB_View_EditMenus::kSlotText), rig.viewMan->getColour("green"));
    // One point to the right is one unit, so 10 points take the hue from 0 to 10 degrees.
    dragRider(*hue, {300.f, 125.f}, {310.f, 125.f});
    EXPECT_EQ(hue->getValue(), 10);
    EXPECT_FLOAT_EQ(colour->getHue(), 10.f);
    EXPECT_GT(colour->getGreen(), 0.f); // red, green and blue follow the hue
    // This continues the drag begun at x 300: 600 points to the right would be 600 degrees,
    // clamped to 360.
    const vecT<float> far{900.f, 125.f};
    hue->mouseDrag(&far, 0);
    EXPECT_EQ(hue->getValue(), 360);
    hue->timer();
    EXPECT_EQ(hue->getValue(), 360); // whole degrees up to 360 stay

    // a drag is one undo step that puts the channel back
    rig.viewMan->commitPendingUndo();
    // The same rider is bound to another channel. The hue edits were committed just before, so
    // they cannot merge with the red drag into one undo step.
    hue->showColourComponent(rig.inspected, colour, HB_View_EditMenus::kRed, true);
    const float redBefore = colour->getRed();
    dragRider(*hue, {300.f, 125.f}, {0.f, 125.f}); // clamped at 0
    EXPECT_EQ(colour->getRed(), 0.f);
    // Closes the step for the red drag; undo() is expected to take back that step and nothing
    // earlier.
    rig.viewMan->commitPendingUndo();
    ASSERT_NE(rig.viewMan->getUndo().getHistory(), nullptr);
    rig.viewMan->undo();
    EXPECT_FLOAT_EQ(colour->getRed(), redBefore);

    HB_View_EditMenus* other = newRider(rig, nullptr, 140.f);
    other->showColourComponent(rig.inspected, colour, 42, false); // unknown types are red
    EXPECT_EQ(other->getMaximum(), 255);
    // Hue 360 is pure red and the undo restored it, so red is 1 and the slider reads 255.
    EXPECT_EQ(other->getValue(), 255);
    EXPECT_STREQ(rig.viewMan->getInfoDisplayRecord(1)->getTitle(), "Colour Component");
}

TEST(HB_View_EditMenus, PropertiesShowTheirKindAndReportChanges)
{
    InspectorRig rig;
    // The caller supplies room for the maximum number of descriptors; getProperties() fills the
    // array and returns how many it used.
    HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
    ASSERT_EQ(rig.inspected->getProperties(d), 4);
    HB_View_EditMenus* rider = newRider(rig);

    rider->showProperty(rig.inspected, d[0]); // float, precision 0.5, maximum 2
    EXPECT_EQ(rider->getMode(), HB_View_EditMenus::k_EditmenuMode_Property);
    EXPECT_EQ(rider->getDisplayText(), "1.00");
    // From 1.00 the steps of 0.5 go to 1.5, then 2.0, and the third is held at 2.0. That third
    // turn changes nothing in the value but is still reported to the owner.
    for (int k = 0; k < 3; ++k)
        rider->mouseWheel(0, 1, 0, nullptr, 0);
    EXPECT_FLOAT_EQ(rig.inspected->depth, 2.f);   // stays at the maximum
    EXPECT_EQ(rig.inspected->changed.size(), 3u); // and still reports each change
    // A double click puts the property back to 1, and the position may be null.
    rider->doubleClick(nullptr, 0);
    EXPECT_FLOAT_EQ(rig.inspected->depth, 1.f);

    rider->showProperty(rig.inspected, d[1]); // boolean
    const vecT<float> p{310.f, 105.f};
    rider->mouseDown(&p, 0);
    EXPECT_TRUE(rig.inspected->lit);
    EXPECT_EQ(rider->getDisplayText(), "YES");

    // A property with a list of names is handled as a value list, so the mode is Value here and
    // not Property as for the float above.
    rider->showProperty(rig.inspected, d[2]); // choice list of three names
    EXPECT_EQ(rider->getMode(), HB_View_EditMenus::k_EditmenuMode_Value);
    EXPECT_EQ(rider->getNumChoices(), 3);
    EXPECT_EQ(rider->getDisplayText(), "Soft");
    rig.inspected->mode = 7; // outside the names: no name is read past the list
    rider->timer();
    EXPECT_EQ(rider->getDisplayText(), "7");

    rider->showProperty(rig.inspected, d[3]); // text
    EXPECT_STREQ(rider->getText(), "hello");
    EXPECT_STREQ(rider->getCaption(), "Caption");
    // The text is written straight into the owner's buffer, so the rider can notice it only by
    // comparing on its tick.
    std::strcpy(rig.inspected->caption, "changed");
    rider->timer();
    EXPECT_STREQ(rider->getText(), "changed");
}

TEST(HB_View_EditMenus, IterateIsWrittenReadAndCloned)
{
    InspectorRig rig;
    HB_View_EditMenus* rider = newRider(rig, "rider");
    // open_memstream sets the text pointer and size reliably only after a flush or close, so the
    // file is closed before the string is built. The buffer belongs to the caller and is freed
    // after it has been copied.
    const auto output = [](HB_View_EditMenus& r)
    {
        char* text = nullptr;
        size_t size = 0;
        FILE* file = open_memstream(&text, &size);
        r.outputProperties(file);
        std::fclose(file);
        std::string result(text, size);
        std::free(text);
        return result;
    };
    const std::string line = "\nPROPERTY control='rider' name='iterate' id='1' value='yes'";
    EXPECT_EQ(output(*rider).find("iterate"), std::string::npos);
    rider->setProperty("iterate", 1, "no"); // any value sets it
    EXPECT_TRUE(rider->getIterate());
    const std::string written = output(*rider);
    EXPECT_NE(written.find(line), std::string::npos);
    // Equal first and last positions mean the word occurs once, so the property is not written a
    // second time.
    EXPECT_EQ(written.find("iterate"), written.rfind("iterate")); // one line

    auto* copy = dynamic_cast<HB_View_EditMenus*>(rider->clone(false, nullptr, 0.f, 20.f));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->getIterate());
}

TEST(HB_View_EditMenus, PaletteDropsTakeOnlyColoursOnColourRiders)
{
    InspectorRig rig;
    HB_Colour* blue = rig.colour("Knob Blue", 0x0000FFFF);
    HB_View_EditMenus* rider = newRider(rig);
    // A rider on a graphic slot refuses even a colour. The drop is called despite the refusal,
    // since performPaletteDrop() has to check for itself and leave the owner unchanged.
    rider->showGraphicSlot(rig.inspected, 0);
    EXPECT_FALSE(rider->acceptsPaletteDrag("Colour"));
    rider->performPaletteDrop(blue, "Colour");
    EXPECT_EQ(rig.inspected->getColour(0), nullptr);

    rider->showColourSlot(rig.inspected, 0);
    EXPECT_FALSE(rider->acceptsPaletteDrag("Gradient"));
    rider->performPaletteDrop(blue, "Gradient");
    EXPECT_EQ(rig.inspected->getColour(0), nullptr);
    EXPECT_TRUE(rider->acceptsPaletteDrag("Colour"));
    rider->performPaletteDrop(blue, "Colour");
    EXPECT_EQ(rig.inspected->getColour(0), blue);
    // The new name is shown at once; no tick is needed after a drop made on the rider itself.
    EXPECT_STREQ(rider->getText(), "Knob Blue");
}

// Deleting what a rider shows, then ticking, must not read freed memory (run under ASan).
TEST(HB_View_EditMenus, RidersLetGoOfDeletedControlsAndColours)
{
    InspectorRig rig;
    HB_View_EditMenus* name = newRider(rig, nullptr, 100.f);
    HB_View_EditMenus* value = newRider(rig, nullptr, 120.f);
    HB_View_EditMenus* property = newRider(rig, nullptr, 140.f);
    // The three riders each hold an address inside the inspected control: its caption buffer, its
    // mode and a property value. All of these dangle once the control is deleted.
    name->showText(rig.inspected, rig.inspected->caption, 32, "Caption");
    value->showValueList(rig.inspected, nullptr, &rig.inspected->mode, nullptr, 0, 4);
    HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
    rig.inspected->getProperties(d);
    property->showProperty(rig.inspected, d[0]);

    name->doubleClick(nullptr, 0); // an in-place edit of the caption is open

    rig.inspected->unlink();
    delete rig.inspected;
    // The edit opened above ends after its target is gone. The message must not write the entered
    // text into the freed caption.
    name->receiveMessage(rig.viewMan.get(), HB_ViewMan::kMessageTextInputEnded, 0, nullptr); // accepted late
    for (HB_View_EditMenus* rider : {name, value, property})
    {
        rider->timer();
        rider->mouseWheel(0, 1, 0, nullptr, 0);
        rider->doubleClick(nullptr, 0);
        EXPECT_EQ(rider->getOwner(), nullptr);
        EXPECT_STREQ(rider->getText(), " . ");
    }

    HB_Colour* gradient = rig.colour("fading", 0xFFFFFFFF);
    auto* element = new HB_Colour(rig.viewMan.get(), "fading 1", 0x000000FF);
    gradient->add(element);
    HB_View_EditMenus* whole = newRider(rig, nullptr, 160.f);
    HB_View_EditMenus* stop = newRider(rig, nullptr, 180.f);
    // With a null owner these riders depend on the colour alone, so letting go has to be triggered
    // by the deletion of the colour and not by that of a control.
    whole->showColourComponent(nullptr, gradient, HB_View_EditMenus::kAlpha, false);
    stop->showColourComponent(nullptr, element, HB_View_EditMenus::kLocation, false);
    gradient->unlink();
    // The second rider is bound to the element, which dies as a child of the gradient and is never
    // deleted by name. It must be released just like the rider on the gradient itself.
    delete gradient; // takes its element with it
    for (HB_View_EditMenus* rider : {whole, stop})
    {
        rider->timer();
        rider->mouseWheel(0, 3, 0, nullptr, 0);
        EXPECT_EQ(rider->getReferencePointer(), nullptr);
    }
}
