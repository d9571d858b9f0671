/*
 * Checks what the oscillator effects share: how an effect is chosen and named, when a slot is
 * passed over, how triggers are detected and how guides are rendered. An effect's number serves as
 * the index into the option list, the argument of getOscFX and the value stored in the slot, with
 * 0 meaning none. Tests of the sound go through a complete OscRig, while trigger and guide tests
 * call an effect directly with the slot and state of an FXRig. The trigger test depends on the
 * order of its calls, since the state carries the previous value and the armed flag from one to
 * the next.
 */
#include "Oscillator/OscFXTestRig.h"
#include "Oscillator/OscillatorTestRig.h"

#include "Model/HB_ValueMenu.h"
#include "Oscillator/Q3_OscFXWaveShape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using oscfxtest::FXRig;
using osctest::Osc;
using osctest::OscRig;

TEST(OscFXFrame, OptionListNamesEveryEffectAfterNone)
{
    OscRig rig;
    const HB_Name32* names = nullptr;
    ParameterContainerModule* slot = rig.osc->getSlotContainer(0);
    // The list has 22 entries: none plus effects 1 to 21.
    ASSERT_EQ(slot->getOptionNames(Q3_OscFXSlot::kFX, &names), 22);
    EXPECT_STREQ(names[0], "none");
    EXPECT_STREQ(names[1], "Filter");
    EXPECT_STREQ(names[10], "DX");
    EXPECT_STREQ(names[12], "Map-O-Matic");
    EXPECT_STREQ(names[13], "Wrap and Zap");
    EXPECT_STREQ(names[21], "Dissociate");
    for (int32_t i = 1; i <= 21; ++i)
    {
        ASSERT_NE(rig.osc->getOscFX(i), nullptr) << i;
        // Ties the list to the effects themselves, so that inserting or moving one without the
        // other shows up here.
        EXPECT_STREQ(names[i], rig.osc->getOscFX(i)->getName()) << i;
    }
    EXPECT_EQ(rig.osc->getOscFX(0), nullptr);
    EXPECT_EQ(rig.osc->getOscFX(22), nullptr);
    // Numbers outside 1 to 21, negative ones included, give null, so callers have to check the
    // result.
    EXPECT_EQ(rig.osc->getOscFX(-1), nullptr);
    EXPECT_EQ(slot->getOptionNames(Q3_OscFXSlot::kDxIndex, &names), 9);
    EXPECT_STREQ(names[8], "Carrier +4");
    EXPECT_EQ(slot->getOptionNames(Q3_OscFXSlot::kBypass, &names), 2);
    EXPECT_STREQ(names[1], "Bypassed");
    EXPECT_STREQ(slot->getParamInfo(Q3_OscFXSlot::kFX)->menuName, "OscFXMenu");
}

TEST(OscFXFrame, DisplayMenuHasTwentySixEntriesWithFourSeparators)
{
    OscRig rig; // builds the tables, which register the menu
    const HB_ValueMenu* menu = HB_ValueMenu::lookup("OscFXMenu", nullptr);
    ASSERT_NE(menu, nullptr);
    // 22 selectable values plus 4 separators, which are recognised by their negative value.
    ASSERT_EQ(menu->getCount(), 26);
    int separators = 0;
    for (int32_t i = 0; i < menu->getCount(); ++i)
        separators += menu->getEntries()[i].value < 0 ? 1 : 0;
    EXPECT_EQ(separators, 4);
    // find() looks up by value, not by position. The menu has its own spelling, such as Delta X
    // where the option list says DX.
    EXPECT_STREQ(menu->find(10)->text, "Delta X");
    EXPECT_STREQ(menu->find(12)->text, "Map-o-Matic");
    EXPECT_STREQ(menu->find(13)->text, "Wrap & Zap");
    EXPECT_EQ(menu->getEntries()[0].value, 0);
    // Menu order is not numeric order: the last entry carries 20 although 21 exists.
    EXPECT_EQ(menu->getEntries()[25].value, 20);
}

namespace
{

// The first 4096 samples of one oscillator with slot 1 set up by setup.
std::vector<float> renderWith(void (*setup)(Q3_OscFXSlot&))
{
    // A new rig for each call starts the oscillator from the same state, which is what allows the
    // renders to be compared with exact equality.
    OscRig rig;
    rig.setKey(57.0);
    setup(rig.params().fx[0]);
    return rig.render(4096).left;
}

} // namespace

TEST(OscFXFrame, NoEffectOrBypassLeavesTheWaveExactlyAsRead)
{
    const auto plain = renderWith([](Q3_OscFXSlot&) {});
    const auto bypassed = renderWith(
        [](Q3_OscFXSlot& s)
        {
            s.fx = 11; // phase distortion would replace the wave by a cosine
            s.bypass = 1;
        });
    // 22 is one past the last effect and must act like none.
    const auto outOfRange = renderWith([](Q3_OscFXSlot& s) { s.fx = 22; });
    const auto active = renderWith([](Q3_OscFXSlot& s) { s.fx = 11; });
    double energy = 0.0;
    double difference = 0.0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        ASSERT_EQ(bypassed[i], plain[i]) << i << " " << outOfRange[i];
        ASSERT_EQ(outOfRange[i], plain[i]) << i;
        energy += plain[i] * plain[i];
        difference += (active[i] - plain[i]) * (active[i] - plain[i]);
    }
    // Two silent renders would also be equal, so the plain wave must carry energy. The next check
    // proves that effect 11 does change the sound when it is not bypassed.
    EXPECT_GT(energy, 1.0);
    EXPECT_GT(difference, 0.01 * energy);
}

TEST(OscFXFrame, TriggerRisesFromBelowATenthAndRearmsAboveTwoTenths)
{
    OscRig rig; // its engine provides the modulation rows
    FXRig fx;
    const Q3_OscFX& effect = *rig.osc->getOscFX(1);
    float* row = rig.row(osctest::kFreeRow);
    const auto call = [&](std::initializer_list<float> values)
    {
        // The row is cleared first, so the values not listed read as 0 and the last value seen in
        // a call is normally 0.
        std::fill_n(row, 16, 0.f);
        std::copy(values.begin(), values.end(), row);
        effect.updateModulation(rig.engine.globals, 0, 4, fx.slot, *fx.state);
    };

    // The row does rise from 0 to 0.5, but the slot's trigger is still 0 and the row is not read.
    call({0.f, 0.5f});
    EXPECT_FALSE(effect.latchTrigger(fx.slot, *fx.state)) << "no trigger source: never pending";

    fx.slot.trigger = osctest::kFreeRow;
    call({0.f, 0.5f, 0.5f});
    // Latching consumes the pending trigger, so asking again without a new rise gives false.
    EXPECT_TRUE(effect.latchTrigger(fx.slot, *fx.state));
    EXPECT_FALSE(effect.latchTrigger(fx.slot, *fx.state));
    // after the latch a rise counts only once some value exceeded 0.2
    call({0.15f});
    EXPECT_FALSE(effect.latchTrigger(fx.slot, *fx.state));
    call({0.f, 0.15f});
    EXPECT_FALSE(effect.latchTrigger(fx.slot, *fx.state));
    // 0.3 exceeds 0.2 and rearms; the fall to 0 followed by 0.5 is then a rise from below 0.1.
    call({0.3f, 0.f, 0.5f});
    EXPECT_TRUE(effect.latchTrigger(fx.slot, *fx.state));
    // a rise from 0.1 or above is no trigger
    call({0.f});
    // Sets the value remembered from the previous call, because a rise is also judged across the
    // block boundary: 0.15 to 0.6 starts too high to count.
    fx.state->lastTrigger = 0.15f;
    call({0.6f});
    EXPECT_FALSE(fx.state->triggerPending);
}

TEST(OscFXFrame, GuidesInterpolateAndMapToUnitRange)
{
    FXRig fx;
    Q3_OscFX_Sync effect; // any effect: the guide rendering is shared
    std::vector<float> out(2048), raw(2048);
    const struct
    {
        float morph;
        int32_t mapping;
        float expected;
    } cases[] = {{0.f, 0, -1.f},   {0.5f, 0, 0.f}, {1.f, 0, 1.f}, {0.25f, 0, -0.5f},
                 {0.75f, 0, 0.5f}, {0.f, 1, 0.f},  {1.f, 1, 1.f}, {-1.f, 0, -1.f}};
    for (const auto& c : cases)
    {
        effect.renderGuide(fx.slot, out.data(), raw.data(), c.mapping, c.morph);
        EXPECT_FLOAT_EQ(out[100], c.expected) << c.morph << " " << c.mapping;
        // raw keeps the -1 to 1 form whatever the mapping: a mapped 0 is still -1 in raw.
        EXPECT_FLOAT_EQ(raw[100], c.mapping == 1 ? c.expected * 2.f - 1.f : c.expected);
    }
    std::vector<float> spectral(2048);
    effect.renderGuideSpectrum(fx.slot, spectral.data(), nullptr, 0.5f);
    // The three tables hold 0, 0.5 and 1, so the middle morph reads 0.5. The second buffer may be
    // null.
    EXPECT_FLOAT_EQ(spectral[10], 0.5f);
    fx.slot.curve = 2; // no such source: nothing written
    std::fill(out.begin(), out.end(), 7.f);
    effect.renderGuide(fx.slot, out.data(), nullptr, 0, 0.5f);
    EXPECT_EQ(out[0], 7.f);
}

TEST(OscFXFrame, CurveGuideWithPointsThatAreNotNumbersStaysFinite)
{
    OscRig rig;
    UnoSpline::Array bad;
    bad.numPoints = 2;
    // The positions are valid and just the heights are NaN. Comparisons with NaN are false and
    // sums with it stay NaN, so one bad height could otherwise spread through the guide into the
    // whole output.
    bad.points[0].XY = {0.f, std::nanf("")};
    bad.points[1].XY = {1.f, std::nanf("")};
    rig.osc->getGeometry()->setParameterComplex(1, &bad, sizeof(bad));
    rig.params().fx[0].fx = 14; // Window, reading its guide from the curve
    rig.params().fx[0].curve = 1;
    rig.params().fx[0].value = 100.f;
    rig.setKey(60.0);
    const auto out = rig.render(2048);
    for (float x : out.left)
        ASSERT_TRUE(std::isfinite(x));
}
