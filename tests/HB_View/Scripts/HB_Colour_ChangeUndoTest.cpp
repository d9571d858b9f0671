/*
 * Checks the undo record of a colour: when a change leads to a history entry, what undo and redo
 * put back, and what happens when the colour is destroyed first. A step keeps one order: addUndo
 * with a record made from the old state, then the change, then commitPendingUndo, which decides
 * whether the record enters the history. A record made after the change would already hold the new
 * state and find no difference.
 */
#include "Scripts/HB_Colour_ChangeUndo.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_ColourLife.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

struct ChangeUndoRig
{
    ChangeUndoRig()
    {
        // The tests build on this start state: opaque red, the number being read as RGBA, with the
        // selection and output flags on although nothing here sets them.
        colour = new HB_Colour(&viewMan, "Knob Red", 0xFF0000FFu);
        viewMan.addColour(colour);
    }
    // One committed step: a record for the colour, then the change.
    void step(const char* title, const std::function<void()>& change)
    {
        viewMan.addUndo(new HB_Colour_ChangeUndo(colour, title));
        change();
        viewMan.commitPendingUndo();
    }
    HB_ViewMan viewMan;
    HB_Colour* colour; // owned by the view manager
};

} // namespace

TEST(HB_Colour_ChangeUndo, ChangesAreRecordedOnlyWhenChannelsNameOrFlagsDiffer)
{
    // One differing flag is enough for an entry. Location and gradient type alone are not,
    // although a record made for another reason does restore the location, as the next test shows.
    const std::tuple<const char*, std::function<void(HB_Colour&)>, bool> cases[] = {
        {"same name", [](HB_Colour& c) { c.setName("Knob Red"); }, false},
        {"new name", [](HB_Colour& c) { c.setName("Knob Blue"); }, true},
        {"alpha", [](HB_Colour& c) { c.setRGBA(1.f, 0.f, 0.f, 0.5f); }, true},
        {"not saved", [](HB_Colour& c) { c.setSelectionFlags(true, true, false); }, true},
        {"location only", [](HB_Colour& c) { c.setLocation(0.5f); }, false},
        {"rotation only", [](HB_Colour& c) { c.setGradientType(3); }, false},
    };
    for (const auto& [what, change, recorded] : cases)
    {
        // A new rig for each case starts with an empty history, so a non-null getHistory can come
        // only from this step.
        ChangeUndoRig rig;
        // a named reference: structured bindings cannot be captured by every compiler this builds with
        const std::function<void(HB_Colour&)>& apply = change;
        rig.step("Rename Colour", [&] { apply(*rig.colour); });
        EXPECT_EQ(rig.viewMan.getUndo().getHistory() != nullptr, recorded) << what;
    }
}

TEST(HB_Colour_ChangeUndo, UndoAndRedoPutBackChannelsNameFlagsAndStoredValues)
{
    ChangeUndoRig rig;
    rig.colour->setLocation(0.25f);
    // These values disagree with the channels on purpose: plain red has the value 1, not 0.75.
    // Undo therefore passes only if it puts back the stored numbers instead of computing them from
    // the restored colour.
    HB_ColourLife::setStoredHSV(*rig.colour, 10.f, 0.5f, 0.75f);
    rig.step("Delete Colour", [&] {
        rig.colour->setSelectionFlags(false, true, false);
        rig.colour->setName("- deleted -");
        rig.colour->setRGBA(0.f, 0.f, 0.f, 0.f);
        rig.colour->setLocation(0.75f);
        rig.colour->updateHSV();
    });
    rig.viewMan.undo();
    EXPECT_STREQ(rig.colour->getName(), "Knob Red");
    EXPECT_TRUE(rig.colour->getSelectionFlag());
    EXPECT_TRUE(rig.colour->isOutputEnabled());
    EXPECT_EQ(rig.colour->getRed(), 1.f);
    EXPECT_EQ(rig.colour->getAlpha(), 1.f);
    EXPECT_EQ(rig.colour->getLocation(), 0.25f);
    EXPECT_EQ(rig.colour->getHue(), 10.f);
    EXPECT_EQ(rig.colour->getValue(), 0.75f);
    rig.viewMan.redo();
    EXPECT_STREQ(rig.colour->getName(), "- deleted -");
    EXPECT_FALSE(rig.colour->getSelectionFlag());
    EXPECT_FALSE(rig.colour->isOutputEnabled());
    EXPECT_EQ(rig.colour->getAlpha(), 0.f);
}

TEST(HB_Colour_ChangeUndo, ADestroyedElementIsLeftAloneByLaterUndoAndRedo)
{
    ChangeUndoRig rig;
    auto* element = new HB_Colour(&rig.viewMan, nullptr);
    rig.colour->add(element);
    rig.viewMan.addUndo(new HB_Colour_ChangeUndo(element, "Paste Hex Colour"));
    element->setRGBA(0.f, 1.f, 0.f, 1.f);
    rig.viewMan.commitPendingUndo();
    // the element goes while the history still names it (as deleting an element does)
    element->unlink();
    delete element;
    rig.viewMan.undo(); // under the address sanitizer a write to the freed element fails here
    rig.viewMan.redo();
    // The parent counts itself, so 1 means that no added element is left and that redo did not
    // bring one back.
    EXPECT_EQ(rig.colour->getNumElements(), 1);

    // a pending record whose element goes before the commit reports no change
    auto* second = new HB_Colour(&rig.viewMan, nullptr);
    rig.colour->add(second);
    rig.viewMan.addUndo(new HB_Colour_ChangeUndo(second, "Paste Hex Colour"));
    second->setRGBA(0.f, 0.f, 1.f, 1.f);
    second->unlink();
    delete second;
    // This is still the entry of the first element, so it is not null and next() can be called on
    // it. Comparing the pointer alone would miss an entry linked behind it, hence the second
    // check.
    HB_UndoObject* before = rig.viewMan.getUndo().getHistory();
    rig.viewMan.commitPendingUndo();
    EXPECT_EQ(rig.viewMan.getUndo().getHistory(), before);
    EXPECT_EQ(before->next(), nullptr);
}
