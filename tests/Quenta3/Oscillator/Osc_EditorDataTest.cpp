/*
 * Reads the oscillator's editor data back as raw bytes at fixed offsets, so a shifted field shows
 * up even when the struct and its writer still agree. A test builds an OscRig, renders first where
 * the plot depends on it, then asks the oscillator for its descriptor, plot record, CPU hint or
 * menu. Parameters go through rig.set before the request, and the plot is requested again after
 * the domain changes.
 */
#include "Oscillator/OscillatorTestRig.h"

#include "Model/HB_ValueMenu.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using osctest::Osc;
using osctest::OscRig;

namespace
{

// A text of eight characters fills its field and leaves no terminator, so strnlen stops at the
// field width instead of running into the next field.
std::string nameAt(const uint8_t* record, int at)
{
    return std::string(reinterpret_cast<const char*>(record + at),
                       strnlen(reinterpret_cast<const char*>(record + at), 8));
}

// Copying the bytes avoids a misaligned or wrongly typed read through the byte pointer.
template <typename T> T valueAt(const uint8_t* record, int at)
{
    T v;
    std::memcpy(&v, record + at, sizeof(T));
    return v;
}

const float* plotValues(Osc& osc)
{
    const auto* record = static_cast<const uint8_t*>(osc.getParameterData(Osc::kWvPlot));
    return reinterpret_cast<const float*>(record + Osc::kPlotValuesOffset);
}

} // namespace

TEST(OscEditorData, DescriptorLayout)
{
    OscRig rig(48000.f, 1); // Osc2
    const uint8_t* d = rig.osc->getDescriptor();
    EXPECT_EQ(rig.osc->getParameterPointer(Osc::kCurveMD), d);
    // The maximum of 188 matches the record length: the last integer starts at byte 184 and takes
    // four bytes.
    EXPECT_EQ(rig.osc->getParamInfo(Osc::kCurveMD)->maxValue, 188.f);
    EXPECT_EQ(valueAt<uint64_t>(d, 0), 0x1553a4d64ull);
    EXPECT_EQ(valueAt<int32_t>(d, 8), 16);
    // The last four names sit eight bytes apart, and 164 + 8 = 172 is where the integers checked
    // below begin.
    const struct
    {
        int at;
        const char* text;
    } names[] = {{12, "Osc2"},    {20, "Listen"},  {28, "O2Geo1"},  {36, "Curve%d"}, {68, "CrvPos"},
                 {76, "PreList"}, {140, "O2Geo1"}, {148, "Guide1"}, {156, "Guide2"}, {164, "Guide3"}};
    for (const auto& n : names)
        EXPECT_EQ(nameAt(d, n.at), n.text) << n.at;
    EXPECT_EQ(valueAt<int32_t>(d, 172), 4);
    EXPECT_EQ(valueAt<int32_t>(d, 176), 32);
    EXPECT_EQ(valueAt<int32_t>(d, 180), 16);
    EXPECT_EQ(valueAt<int32_t>(d, 184), 0);
    ModuleDescriptor read; // as the curve editor takes it
    // The struct must place its members on the offsets read above; guideParameter[2], for one, has
    // to fall on byte 164.
    std::memcpy(&read, d, sizeof(read));
    EXPECT_EQ(read.tag, ModuleDescriptor::kTag);
    EXPECT_EQ(read.version, 1);
    EXPECT_STREQ(read.guideParameter[2], "Guide3");
    EXPECT_EQ(read.curveKind, ModuleDescriptor::kKindWaveform);
}

TEST(OscEditorData, PlotRecordHeaderAndZerosBeforeTheHundredthRender)
{
    OscRig rig;
    rig.setKey(60.0);
    rig.render(64 * 50);
    const auto* r = static_cast<const uint8_t*>(rig.osc->getParameterData(Osc::kWvPlot));
    ASSERT_NE(r, nullptr);
    // The values start at byte 384 and take 2048 * 4 = 8192 bytes, which puts the closing 64-bit
    // field at 8576 and the end of the record at 8584.
    EXPECT_EQ(rig.osc->getParamInfo(Osc::kWvPlot)->maxValue, 8584.f);
    EXPECT_EQ(valueAt<int32_t>(r, 0), 1);
    EXPECT_EQ(valueAt<int32_t>(r, 4), 2048);
    EXPECT_EQ(valueAt<float>(r, 12), 44100.f);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(valueAt<float>(r, 144 + 4 * k), -1.f);
        EXPECT_EQ(valueAt<float>(r, 160 + 4 * k), 1.f);
    }
    EXPECT_EQ(valueAt<int32_t>(r, 200), 0);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(valueAt<float>(r, 384 + 4 * i), 0.f) << i;
    EXPECT_EQ(valueAt<uint64_t>(r, 8576), 0u);
}

TEST(OscEditorData, TimePlotShowsTheWaveAndFrequencyPlotItsHarmonics)
{
    OscRig rig;
    rig.setKey(60.0);
    rig.render(64 * 120);
    rig.set(Osc::kPlotSrc, 1);
    const float* values = plotValues(*rig.osc);
    const float* wave = rig.osc->getPlotWave();
    // The largest distance from the centre line; without it, a silent wave and a flat plot would
    // agree and pass.
    float spread = 0.f;
    for (int i = 0; i < 2048; ++i)
    {
        // The wave is scaled around the middle of the plot: 0 gives 0.5, 1 gives 0.725 and -1
        // gives 0.275.
        ASSERT_FLOAT_EQ(values[i], wave[i] * 0.225f + 0.5f) << i;
        spread = std::max(spread, std::fabs(values[i] - 0.5f));
    }
    EXPECT_GT(spread, 0.05f);

    rig.set(Osc::kDomain, 1);
    values = plotValues(*rig.osc);
    // These limits fit a logarithmic axis of ten octaves on 2048 points, 204.8 points each:
    // harmonic 2 begins at point 205 and harmonic 3 at 204.8 * log2(3) = 324.6, so at 325.
    for (int i = 1; i <= 204; ++i)
        ASSERT_EQ(values[i], values[0]) << "points 0..204 show harmonic 1";
    for (int i = 206; i <= 324; ++i)
        ASSERT_EQ(values[i], values[205]) << "points 205..324 show harmonic 2";
    for (int i = 0; i < 2048; ++i)
        ASSERT_TRUE(values[i] >= 0.f && values[i] <= 1.05f) << i;
}

TEST(OscEditorData, PlotVoiceRendersWhenNoVoiceRefreshedIt)
{
    OscRig rig;
    rig.record.displayFlag = 0;
    rig.engine.globals.lastVoice = 5; // the rig's voice is not the shown one
    rig.setKey(60.0);
    rig.render(64 * 120);
    rig.set(Osc::kPlotSrc, 0);
    // With no voice refreshing the plot, the request itself has to yield a wave that leaves the
    // centre line.
    const float* values = plotValues(*rig.osc);
    float spread = 0.f;
    for (int i = 0; i < 2048; ++i)
        spread = std::max(spread, std::fabs(values[i] - 0.5f));
    EXPECT_GT(spread, 0.05f);
}

TEST(OscEditorData, CpuHints)
{
    // Resolutions 0 and 1 ask for a reduction, and curve maths 0 asks for a faster mode. When
    // neither applies, the hint is a null pointer, not an empty text.
    const struct
    {
        int32_t reso, maths;
        const char* hint;
    } cases[] = {{0, 0, "Osc 1: Reduce Resolution. Use faster Curve Math. "},
                 {1, 1, "Osc 1: Reduce Resolution. "},
                 {2, 0, "Osc 1: Use faster Curve Math. "},
                 {2, 1, nullptr},
                 {2, 2, nullptr}};
    OscRig rig;
    for (const auto& c : cases)
    {
        rig.set(Osc::kReso, static_cast<float>(c.reso));
        rig.set(Osc::kCrvMath, static_cast<float>(c.maths));
        const char* hint = rig.osc->getCpuHint();
        if (c.hint == nullptr)
            EXPECT_EQ(hint, nullptr) << c.reso << " " << c.maths;
        else
            EXPECT_STREQ(hint, c.hint) << c.reso << " " << c.maths;
    }
    OscRig other(48000.f, 2);
    other.set(Osc::kReso, 0);
    rig.set(Osc::kReso, 0);
    rig.set(Osc::kCrvMath, 1);
    const char* first = rig.osc->getCpuHint();
    // The first pointer is read only after this call, so a text buffer shared between oscillators
    // would fail the check.
    other.osc->getCpuHint();
    EXPECT_STREQ(first, "Osc 1: Reduce Resolution. ") << "another oscillator's hint leaves this one alone";
}

TEST(OscEditorData, SpecModMenuHidesNoisyClusters)
{
    OscRig rig;
    const HB_parameter* info = rig.osc->getParamInfo(Osc::kSpecMod);
    EXPECT_STREQ(info->menuName, "OscAddFXMenu");
    // 0xDF is 1101 1111 in binary: bit 5 is clear, so value 5 is hidden while its neighbours stay
    // allowed.
    EXPECT_EQ(info->allowedMask[0] & 0xFF, 0xDFu);
    EXPECT_TRUE(info->hasMappedValue(4));
    EXPECT_FALSE(info->hasMappedValue(5));
    const HB_Name32* names = nullptr;
    // The name list keeps all eight entries, because names are indexed by value; dropping the
    // hidden one would shift the names after it.
    EXPECT_EQ(rig.osc->getOptionNames(Osc::kSpecMod, &names), 8);
    EXPECT_STREQ(names[5], "Noisy Clusters");
    const HB_ValueMenu* menu = HB_ValueMenu::lookup("OscAddFXMenu", nullptr);
    ASSERT_NE(menu, nullptr);
    int choices = 0;
    // Entries with a negative value are not counted as choices, which leaves 8 - 1 = 7.
    for (int32_t i = 0; i < menu->getCount(); ++i)
        choices += menu->getEntries()[i].value >= 0 ? 1 : 0;
    EXPECT_EQ(choices, 7);
    EXPECT_EQ(menu->find(5), nullptr);
}
