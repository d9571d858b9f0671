// The generic EQ view's layouts, filter-type mapping, gain flags and formant presets.

#include "Controls/EQ/HB_GenericEQ_FormantPresets.h"
#include "Controls/EQ/HB_GenericEQ_Layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace genericeqlayouttest
{

// Passes the integer form of the value through unchanged, so each test value is itself the filter
// index.
int32_t identityIndex(int32_t value) noexcept
{
    return value;
}

TEST(GenericEQLayout, KnownNamesBuildTheirLayouts)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> types;
        bool bandPassLayout;
        bool setsFlag;
    };
    // Type codes are 0 peak, 1 band-pass, 2 low shelf, 3 low-pass, 4 high shelf, 5 high-pass. The
    // last two flags are separate: "LP-BP-BP-HP" is a band-pass layout but does not set the flag.
    const std::vector<Case> cases{
        {"4 Peaks", {0, 0, 0, 0}, false, false},
        {"LS-Peak-Peak-HS", {2, 0, 0, 4}, false, false},
        {"LS-P-P-P-P-HS", {2, 0, 0, 0, 0, 4}, false, false},
        {"LP-BP-BP-HP", {3, 1, 1, 5}, true, false},
        {"4 Bandpasses", {1, 1, 1, 1}, true, true},
        {"Panned Bandpasses", {1, 1, 1, 1}, true, true},
    };
    // Each case passes a different id, which shows that the configuration takes the caller's id
    // and not one tied to the name.
    int32_t id = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HB_GenericEQ_NamedLayout layout = filterConfigurationForName(id, c.name);
        // An unknown name yields a null configuration, so this has to hold before the members are
        // read.
        ASSERT_NE(layout.configuration, nullptr);
        EXPECT_EQ(layout.configuration->id(), id);
        EXPECT_EQ(layout.configuration->types(), c.types);
        EXPECT_EQ(layout.configuration->count(), static_cast<int32_t>(c.types.size()));
        EXPECT_EQ(layout.configuration->bandPassLayout(), c.bandPassLayout);
        EXPECT_EQ(layout.setsBandPassFlag, c.setsFlag);
        ++id;
    }
}

TEST(GenericEQLayout, UnknownOrMiscasedNamesAreRefused)
{
    // Only an exact match counts: a different case, a trailing space or an extra suffix is enough
    // to be refused, and so is the empty name.
    for (const char* name : {"", "Spectral Pan", "Resonator", "4 peaks", "4 Peaks ", "LS-Peak-Peak-HS-"})
    {
        SCOPED_TRACE(name);
        const HB_GenericEQ_NamedLayout layout = filterConfigurationForName(3, name);
        EXPECT_EQ(layout.configuration, nullptr);
        EXPECT_FALSE(layout.setsBandPassFlag);
    }
}

TEST(GenericEQLayout, FilterTypeValuesMapThroughTheIndex)
{
    // index 0 high-pass, 1 low-pass, 2 band-pass, 3 and 4 peak, 5 low shelf, 6 high shelf, 7 peak, 8 off
    const std::vector<int32_t> expected{5, 3, 1, 0, 0, 2, 4, 0, 6};
    for (int32_t index = 0; index < 9; ++index)
        EXPECT_EQ(bandTypeForFilterValue(identityIndex, static_cast<float>(index)), expected[index]) << index;
    EXPECT_EQ(bandTypeForFilterValue(identityIndex, 2.9f), kGenericEQ_BandPass); // truncated, not rounded
    // Indices outside 0 to 8 and NAN fall back to peak instead of failing.
    EXPECT_EQ(bandTypeForFilterValue(identityIndex, 9.0f), kGenericEQ_Peak);
    EXPECT_EQ(bandTypeForFilterValue(identityIndex, -1.0f), kGenericEQ_Peak);
    EXPECT_EQ(bandTypeForFilterValue(identityIndex, NAN), kGenericEQ_Peak);
    // Without an index function the value is ignored: 8 would otherwise map to off, but the result
    // is peak.
    EXPECT_EQ(bandTypeForFilterValue(nullptr, 8.0f), kGenericEQ_Peak);
}

TEST(GenericEQLayout, GainAppliesToAllBandsOutsideModeZero)
{
    // Walking the types by number relies on the enumerators being consecutive from peak to off.
    for (int32_t type = kGenericEQ_Peak; type <= kGenericEQ_Off; ++type)
    {
        // In mode 0 gain counts only for peaks and the two shelves; the pass types, band-pass and
        // off have none. The other modes tried ignore the type altogether.
        const bool gainShaped = type == kGenericEQ_Peak || type == kGenericEQ_LowShelf || type == kGenericEQ_HighShelf;
        EXPECT_EQ(bandGainApplies(0, type), gainShaped) << type;
        EXPECT_TRUE(bandGainApplies(-1, type)) << type;
        EXPECT_TRUE(bandGainApplies(1, type)) << type;
        EXPECT_TRUE(bandGainApplies(3, type)) << type;
    }
}

TEST(GenericEQFormants, FifteenPresetsSortedByName)
{
    const HB_GenericEQ_FormantPresets presets;
    std::vector<std::string> names;
    // Names are collected in the container's own iteration order and not sorted here, so the
    // comparison also checks that order.
    for (const auto& [name, table] : presets.presets())
        names.push_back(name);
    const std::vector<std::string> expected{"Child A",  "Child E",  "Child I",  "Child O",  "Child U",
                                            "Female A", "Female E", "Female I", "Female O", "Female U",
                                            "Male A",   "Male E",   "Male I",   "Male O",   "Male U"};
    EXPECT_EQ(names, expected);
}

TEST(GenericEQFormants, PresetSendsFrequencyGainAndQPerBand)
{
    const HB_GenericEQ_FormantPresets presets;
    const auto values = presets.portValuesFor("Male E");
    // The result is an optional, so it has to hold a value before it is dereferenced below.
    ASSERT_TRUE(values.has_value());
    ASSERT_EQ(values->size(), 12u);
    // Values come band by band as frequency, gain and q. Band k uses ports k, 8 + k and 16 + k, so
    // band 1 sends to 1, 9 and 17.
    const std::vector<int> ports{0, 8, 16, 1, 9, 17, 2, 10, 18, 3, 11, 19};
    const std::vector<float> hz{400, 1620, 2400, 2800};
    const std::vector<float> gains{0, -12, -9, -12};
    const std::vector<float> qs{70, 64, 52, 47};
    for (size_t i = 0; i < ports.size(); ++i)
        EXPECT_EQ((*values)[i].port, ports[i]) << i;
    for (size_t k = 0; k < 4; ++k)
    {
        // The frequency value stands for the preset's Hz, within the fast logarithm's error.
        const float f = (*values)[3 * k].value;
        // Turns the port value back into Hz at twelve steps per octave, with 12 standing for 110
        // Hz: a value of 36 gives 110 * 2^2 = 440. One percent of the preset's Hz is allowed.
        EXPECT_NEAR(110.0 * std::pow(2.0, (f - 12.0) / 12.0), hz[k], hz[k] * 0.01) << k;
        // Gain and q are sent as listed, without conversion.
        EXPECT_FLOAT_EQ((*values)[3 * k + 1].value, gains[k]) << k;
        EXPECT_FLOAT_EQ((*values)[3 * k + 2].value, qs[k]) << k;
    }
}

TEST(GenericEQFormants, UnknownPresetSendsNothing)
{
    const HB_GenericEQ_FormantPresets presets;
    // An unknown name gives an empty optional rather than an empty list, and "male a" shows that
    // case matters.
    EXPECT_FALSE(presets.portValuesFor("Robot O").has_value());
    EXPECT_FALSE(presets.portValuesFor("male a").has_value());
}

TEST(GenericEQFormants, FrequencyValuesAreExactAtOctavesOf440)
{
    struct Case
    {
        float hz, value;
    };
    // The value is 12 * log2(hz / 55): 440 / 55 = 8 gives 36, 3520 / 55 = 64 gives 72, and 55
    // itself gives 0.
    for (const Case c : {Case{440, 36}, Case{880, 48}, Case{220, 24}, Case{110, 12}, Case{55, 0}, Case{3520, 72}})
        EXPECT_NEAR(HB_GenericEQ_FormantPresets::frequencyValueForHz(c.hz), c.value, 1e-4) << c.hz;
    // The true logarithm is about 8.7814, so the approximation is some 0.005 high. Over twelve
    // steps that would be about 0.06, far beyond the 1e-4 allowed above, so the conversion must
    // cancel this error at octaves of 440.
    EXPECT_NEAR(HB_GenericEQ_FormantPresets::fastLog2(440.0f), 8.786133f, 1e-5);
    // Zero and negative input return 0 instead of minus infinity or NAN.
    EXPECT_EQ(HB_GenericEQ_FormantPresets::fastLog2(0.0f), 0.0f);
    EXPECT_EQ(HB_GenericEQ_FormantPresets::fastLog2(-3.0f), 0.0f);
}

} // namespace genericeqlayouttest
