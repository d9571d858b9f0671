/*
 * Opens the knob's context and editor menus, picks entries by their title and checks what they
 * change. A right click fills the view manager's native menu, the nativemenurig helpers find or
 * choose an entry there, and the effect shows up in the bridge as a value or a command, or in the
 * undo list. Most menus depend on the connected parameter, so the macro tests share a rig with a
 * macro, its controller and its feedback, while the others connect plain parameters. A menu is
 * opened again before a further choice is made from it.
 */
#include "Controls/Basic/HB_View_Knob.h"

#include "BasicControlsTestRig.h"
#include "Controls/Basic/BakeModulation_Undo.h"
#include "Core/Text/HB_MidiControllerNames.h"

#include <gtest/gtest.h>

#include <algorithm>

using basiccontrolstest::floatRange;
using basiccontrolstest::intRange;
using basiccontrolstest::Rig;

namespace
{

// A macro control "rCB" in module MIDI, its controller "CtrlB" in VAzad and its feedback meter.
struct MacroKnobRig : Rig
{
    // Registers the parameters before the knob connects to the macro. The module added first has
    // index 2, which macro and feedback use, while the controller goes to module 0. The controller
    // starts at 7, so that a definite entry of its menu is the current one, and macro and feedback
    // both start at 0.5.
    MacroKnobRig()
    {
        bridge.addModule("MIDI");
        HB_parameter macro("rCB", "Internal Control B", k_float, kUnitGeneric, 0.f, 1.f, 0.f);
        macro.flags |= kParamFlagAutomatable;
        macroId = bridge.add(macro, 2, 0.5f);
        controllerId = bridge.add(intRange("CtrlB", 0.f, 127.f), 0, 7.f);
        feedbackId = bridge.add(HB_parameter("fbB", "Feedback B", k_meter, kUnitGeneric, 0.f, 1.f, 0.f), 2, 0.5f);
        knob = make<HB_View_Knob>();
        knob->connectParameterPort(HB_View_Knob::kPortValue, info(macroId));
        knob->setProperty("allowBake", 0, "YES");
    }
    // A click with the context modifier at a point within the knob builds the menu. The entries
    // stay in the view manager, where the tests read them.
    void openMenu()
    {
        const vecT<float> right{24.f, 24.f};
        knob->mouseDown(&right, HB_ViewControl::kModifierContext);
    }
    // The top menu as shown: separators as "-", submenus as their title and ">", disabled items in brackets.
    std::vector<std::string> topEntries() const
    {
        std::vector<std::string> shown;
        // Menu entries are numbered from 1, so the count itself is a valid number.
        for (int32_t n = 1; n <= viewMan->getNativeMenuCount(); ++n)
        {
            const HB_NativeMenuEntry* e = viewMan->getNativeMenuEntry(n);
            // A non-zero low byte in the flags marks an entry inside a submenu. Such entries are
            // skipped, otherwise the whole controller list would appear among the top entries.
            if ((e->flags & 0xFFu) != 0) continue;
            const std::string title = e->title ? e->title : "";
            // The order decides what is shown: separators come first because their title means
            // nothing, and a disabled submenu would appear as a submenu, without brackets.
            if (e->flags & kNativeMenuSeparator)
                shown.emplace_back("-");
            else if (e->flags & kNativeMenuSubMenu)
                shown.push_back(title + ">");
            else
                shown.push_back(e->flags & kNativeMenuDisabled ? "[" + title + "]" : title);
        }
        return shown;
    }

    int32_t macroId, controllerId, feedbackId;
    HB_View_Knob* knob;
};

TEST(HB_View_KnobMenus, AMacroKnobOffersBakingItsControllerAndAFlush)
{
    MacroKnobRig rig;
    rig.openMenu();
    const std::vector<std::string> top = rig.topEntries();
    // Has to stop the test here, since the next lines take five entries and read a sixth.
    ASSERT_GE(top.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(top.begin(), top.begin() + 5),
              (std::vector<std::string>{"Bake Modulation", "-", "MIDI CC>", "Flush MIDI", "-"}));
    EXPECT_NE(top[5], "-") << "the standard entries follow";
    const std::vector<std::string> cc = nativemenurig::itemsOf(*rig.viewMan, "MIDI CC");
    ASSERT_EQ(cc.size(), getMidiControllerNames().size() + 1);
    EXPECT_EQ(cc[0], "None");
    // "None" takes row 0 and pushes the names down by one, so controller value 7 is row 7 and name
    // 6.
    EXPECT_EQ(cc[7], getMidiControllerNames()[6].second);
    // The search is limited to the submenu, so an equal title elsewhere in the menu cannot be
    // found by mistake.
    const HB_NativeMenuEntry* current = rig.viewMan->getNativeMenuEntry(
        nativemenurig::findEntry(*rig.viewMan, getMidiControllerNames()[6].second.c_str(), "MIDI CC"));
    EXPECT_TRUE(current->flags & 0x40000) << "the controller in use is checked";

    EXPECT_TRUE(nativemenurig::choose(*rig.viewMan, "Flush MIDI"));
    ASSERT_EQ(rig.bridge.commands.size(), 1u);
    EXPECT_EQ(rig.bridge.commands[0], std::make_tuple(std::string("AudioObject"), std::string("FlushMidiFeedback"),
                                                      std::string("all")));

    rig.openMenu();
    EXPECT_TRUE(nativemenurig::choose(*rig.viewMan, "None", "MIDI CC"));
    // "None" is controller value 0 and is written to the controller's parameter, not to the macro
    // the knob is connected to.
    EXPECT_EQ(rig.value(rig.controllerId), 0.f);
}

TEST(HB_View_KnobMenus, AnotherParameterGetsNoControllerMenu)
{
    Rig rig;
    const int32_t id = rig.bridge.add(floatRange("Cut", 0.f, 100.f), 1, 5.f);
    auto* knob = rig.make<HB_View_Knob>();
    knob->connectParameterPort(HB_View_Knob::kPortValue, rig.info(id));
    knob->setProperty("allowBake", 0, "YES");
    const vecT<float> right{24.f, 24.f};
    knob->mouseDown(&right, HB_ViewControl::kModifierContext);
    // The controller menu depends on the parameter being a macro. "Cut" is none, so the submenu is
    // missing although baking is allowed, while the flush stays on offer.
    EXPECT_EQ(nativemenurig::findEntry(*rig.viewMan, "None", "MIDI CC"), 0);
    EXPECT_NE(nativemenurig::findEntry(*rig.viewMan, "Flush MIDI"), 0);

    Rig unbound;
    auto* lonely = unbound.make<HB_View_Knob>();
    EXPECT_FALSE(lonely->performContextMenu({1.f, 1.f}, HB_ViewControl::kModifierContext))
        << "no parameter, no menu";
}

TEST(HB_View_KnobMenus, AVisibleMidiValueThatDiffersCannotBeBaked)
{
    const struct
    {
        const char* what;
        float feedback;
        bool unbakable;
    } cases[] = {{"0.01 away", 0.51f, true}, {"0.00005 away", 0.50005f, false}};
    // The macro stands at 0.5. A feedback of 0.51 is a visible difference and blocks baking;
    // 0.50005 is so close that it counts as the same value, so float noise from the feedback does
    // not disable the item.
    for (const auto& c : cases)
    {
        MacroKnobRig rig;
        // Makes the knob show the feedback port's value instead of the macro's own. Baking would
        // then store something other than what the user sees.
        rig.knob->setProperty("feedbackIsValue", 0, "YES");
        rig.knob->connectParameterPort(HB_View_Knob::kPortFeedback, rig.info(rig.feedbackId));
        rig.knob->setParameterValue(HB_View_Knob::kPortFeedback, &c.feedback);
        EXPECT_EQ(rig.knob->showsUnbakableValue(), c.unbakable) << c.what;
        rig.openMenu();
        EXPECT_EQ(rig.topEntries().at(0),
                  c.unbakable ? "[Bake Modulation (visible MIDI value not bakable)]" : "Bake Modulation")
            << c.what;
        if (c.unbakable)
        {
            // The result is ignored on purpose: what counts is that neither a command nor an undo
            // step comes out of it.
            nativemenurig::choose(*rig.viewMan, "Bake Modulation (visible MIDI value not bakable)");
            EXPECT_TRUE(rig.bridge.commands.empty()) << "the disabled item does nothing: " << c.what;
            EXPECT_TRUE(rig.undoNames().empty()) << c.what;
        }
    }
}

TEST(HB_View_KnobMenus, BakingIsOneUndoStepThatRestoresTheValues)
{
    MacroKnobRig rig;
    rig.openMenu();
    ASSERT_TRUE(nativemenurig::choose(*rig.viewMan, "Bake Modulation"));
    ASSERT_EQ(rig.bridge.commands.size(), 1u);
    EXPECT_EQ(rig.bridge.commands[0], std::make_tuple(std::string("AudioObject"), std::string("BakeModulation"),
                                                      std::string("Internal Control B")));
    ASSERT_EQ(rig.undoNames().size(), 1u);
    // the engine baked: the macro's MIDI value moved
    rig.bridge.values[static_cast<size_t>(rig.macroId)] = 0.9f;
    // The 0.9 was written after the menu choice, so redo can only bring it back if undo first
    // stores the values it replaces. Each direction swaps the stored and the current values, which
    // is why the sequence can be repeated.
    rig.viewMan->undo();
    EXPECT_FLOAT_EQ(rig.value(rig.macroId), 0.5f);
    rig.viewMan->redo();
    EXPECT_FLOAT_EQ(rig.value(rig.macroId), 0.9f);
    rig.viewMan->undo();
    EXPECT_FLOAT_EQ(rig.value(rig.macroId), 0.5f) << "undo can be repeated";
}

TEST(HB_View_KnobMenus, MacroNamesMapToTheirLetters)
{
    // Letters A to D give 0 to 3, with or without a space, with the "Internal" prefix or in the
    // short "rC" form. Another letter, an empty name and null all give -1.
    const std::pair<const char*, int> cases[] = {{"Control A", 0},  {"ControlB", 1},     {"Internal Control C", 2},
                                                 {"rCD", 3},        {"Control E", -1},   {"", -1},
                                                 {nullptr, -1}};
    for (const auto& [name, letter] : cases)
        EXPECT_EQ(BakeModulation_Undo::macroLetterOf(name), letter) << (name ? name : "null");
}

TEST(HB_View_KnobMenus, AValueListMenuSetsTheMenuPort)
{
    Rig rig;
    const int32_t list = rig.bridge.addNamedList("Mode", {"none", "soft", "hard", "fold"}, 1.f);
    const int32_t id = rig.bridge.add(floatRange("Drive", 0.f, 100.f), 1, 5.f);
    auto* knob = rig.make<HB_View_Knob>();
    knob->connectParameterPort(HB_View_Knob::kPortValue, rig.info(id));
    // The knob's own value and its menu are separate ports: choosing an entry writes the index to
    // "Mode" and leaves "Drive" at 5.
    knob->connectParameterPort(HB_View_Knob::kPortMenu, rig.info(list));
    const vecT<float> p{24.f, 24.f};
    knob->mouseDown(&p, HB_ViewControl::kModifierContext);
    const std::vector<std::string> items = nativemenurig::itemsOf(*rig.viewMan, nullptr);
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 4),
              (std::vector<std::string>{"none", "soft", "hard", "fold"}));
    const HB_NativeMenuEntry* current = rig.viewMan->getNativeMenuEntry(nativemenurig::findEntry(*rig.viewMan, "soft"));
    EXPECT_TRUE(current->flags & kNativeMenuChecked) << "the current entry is checked";
    EXPECT_FALSE(rig.viewMan->getNativeMenuEntry(nativemenurig::findEntry(*rig.viewMan, "hard"))->flags &
                 kNativeMenuChecked);
    ASSERT_TRUE(nativemenurig::choose(*rig.viewMan, "hard"));
    // The entry's place in the list is the value sent, so "hard" is 2.
    EXPECT_EQ(rig.value(list), 2.f);

    // on "none" the knob is unusable: every click opens the list, the wheel does nothing
    rig.hostSets(list, 0.f);
    EXPECT_FALSE(knob->isMenuEntryActive());
    // "Drive" still holds 5, which would be 0.05 of the sweep. The knob shows 0 only while the
    // list stands on "none".
    EXPECT_FLOAT_EQ(knob->getPosition(), 0.f) << "shows its default";
    // Drops the menu opened before, so that the "soft" found next can only come from the plain
    // click.
    rig.viewMan->releaseMenu();
    knob->mouseDown(&p, 0);
    EXPECT_NE(nativemenurig::findEntry(*rig.viewMan, "soft"), 0);
    // The wheel step is wrapped in begin and end as for a real edit, so the unchanged 5 shows that
    // the knob itself ignores the wheel.
    knob->beginWheelEdit();
    knob->handleMouseWheel(0, 1, 0, &p, 0);
    knob->endWheelEdit();
    EXPECT_FLOAT_EQ(rig.value(id), 5.f);
    EXPECT_FALSE(knob->canTakeKeyFocus());
}

TEST(HB_View_KnobMenus, EditorItemsTakeTheKnobsValue)
{
    const struct
    {
        const char* item;
        const char* property;
    } cases[] = {
        {"Value To CustomScale", "customScale"},
        {"Value To CustomSnap", "customSnap"},
        {"Value To Quantise", "quantize step"},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        const int32_t id = rig.bridge.add(floatRange("P", 0.f, 10.f), 1, 7.f);
        auto* knob = rig.make<HB_View_Knob>();
        knob->connectParameterPort(HB_View_Knob::kPortValue, rig.info(id));
        // The main menu has to be started before the knob can add its editor items to it.
        rig.viewMan->getMainMenu(knob, {0.f, 0.f}, HB_ViewControl::kEditMenuSource);
        knob->addEditMenuItems(0);
        ASSERT_TRUE(nativemenurig::choose(*rig.viewMan, c.item)) << c.item;
        HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
        const int n = knob->getPropertyDescriptors(d);
        // Properties are looked up by name, so the test does not depend on their order. Reaching d
        // + n means the name is missing, and the assertion keeps that position from being read.
        const auto found = std::find_if(d, d + n, [&](const auto& e) { return std::strcmp(e.name, c.property) == 0; });
        ASSERT_NE(found, d + n);
        // The descriptor points at the knob's own field, so this reads the property that the menu
        // item has just set to the parameter's 7.
        EXPECT_FLOAT_EQ(*static_cast<float*>(found->value), 7.f) << c.item;
    }
}

} // namespace
