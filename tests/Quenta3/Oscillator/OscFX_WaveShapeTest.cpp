/*
 * Feeds a test wave through effects that reshape a single cycle and compares input with output at
 * settings where the result is known in closed form: identity, silence, a pure sine or a remapped
 * index. A table supplies the effect, the slot settings, the amount and a check, and runCases
 * gives every row its own rig. The effect objects are static and outlive the rows, so a result may
 * depend only on the slot, the state and the amount. A separate test bounds how far one damaged
 * sample spreads.
 */
#include "Oscillator/OscFXTestRig.h"

#include "Oscillator/Q3_OscFXWaveShape.h"
#include "Oscillator/Q3_OscFXWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace oscfxtest;

namespace
{

// One table row. An empty setup keeps the rig's defaults, and check receives the untouched input
// beside the output, so it can test an identity as well as a fixed shape.
struct WaveCase
{
    std::string name;
    Q3_OscFX* (*make)();
    std::function<void(FXRig&)> setup;
    float amount;
    // the input, the output
    std::function<void(const std::vector<float>&, const std::vector<float>&)> check;
};

// The tolerance of 2e-6 leaves room for float rounding in interpolation and scaling but not for a
// shift by a sample. A failed ASSERT leaves this function only, so runCases goes on to the next
// row.
void expectInput(const std::vector<float>& in, const std::vector<float>& out)
{
    for (int i = 0; i < kWave; ++i)
        ASSERT_NEAR(out[i], in[i], 2e-6f) << i;
}

template <typename T> Q3_OscFX* makeWaveShapeFx()
{
    // One instance per effect type, built on first use and shared by all rows and tests that name
    // the type. The caller gets a plain pointer and must not delete it.
    static T instance;
    return &instance;
}

// A guide that rises evenly from -1 at index 0 to 1 at index 2047. Read as a position it maps each
// sample to itself, which is why effects steered by it can be expected to return their input.
std::vector<float> ramp()
{
    std::vector<float> g(kWave);
    for (int i = 0; i < kWave; ++i)
        g[i] = 2.f * static_cast<float>(i) / 2047.f - 1.f;
    return g;
}

void runCases(const WaveCase* cases, size_t count)
{
    for (size_t n = 0; n < count; ++n)
    {
        const WaveCase& c = cases[n];
        // Adds the row's name to failure messages, as all rows share the same assertion lines.
        SCOPED_TRACE(c.name);
        FXRig rig;
        if (c.setup) c.setup(rig);
        Q3_OscFX* fx = c.make();
        // These effects must report domain 0; the buffer handed to them below is a wave and not a
        // spectrum.
        EXPECT_EQ(fx->getDomain(), 0);
        const auto in = testWave();
        auto out = in;
        fx->process(out.data(), rig.slot, *rig.state, nullptr, c.amount, 100.f);
        c.check(in, out);
    }
}

} // namespace

TEST(OscFXWaveShape, IdentitiesAndEdgeCases)
{
    // Most rows sit at an end of the amount range, where an effect must vanish or reach a known
    // shape. Rows with a type or transfer out of range pin the fallback, which is the input
    // unchanged even at an amount of 0.7 or 1.
    const WaveCase cases[] = {
        {"symmetry at 0.5", makeWaveShapeFx<Q3_OscFX_Symmetry>, {}, 0.5f, expectInput},
        {"sync at 0", makeWaveShapeFx<Q3_OscFX_Sync>, [](FXRig& r) { r.slot.center = 70.f; }, 0.f, expectInput},
        {"scrambler at 0", makeWaveShapeFx<Q3_OscFX_Scrambler>, {}, 0.f, expectInput},
        {"scrambler exp- at 0", makeWaveShapeFx<Q3_OscFX_Scrambler>, [](FXRig& r) { r.slot.transfer = 5; }, 0.f,
         expectInput},
        {"scrambler transfer out of range", makeWaveShapeFx<Q3_OscFX_Scrambler>, [](FXRig& r) { r.slot.transfer = 9; },
         0.7f, expectInput},
        {"map-o-matic rephase at 0", makeWaveShapeFx<Q3_OscFX_Rephase>, {}, 0.f, expectInput},
        {"map-o-matic rephase at 1 with a ramp guide", makeWaveShapeFx<Q3_OscFX_Rephase>,
         [](FXRig& r) { r.setGuide(ramp()); }, 1.f, expectInput},
        {"map-o-matic unknown type is rephase", makeWaveShapeFx<Q3_OscFX_Rephase>, [](FXRig& r) { r.slot.mapType = 9; },
         0.f, expectInput},
        {"map-o-matic value grade with a ramp guide", makeWaveShapeFx<Q3_OscFX_Rephase>,
         [](FXRig& r)
         {
             // With the ramp the graded value should equal the input's own, but the looser
             // tolerance of 2e-3 allows for the steps of the lookup.
             r.setGuide(ramp());
             r.slot.mapType = 2;
         },
         1.f, [](const auto& in, const auto& out) { EXPECT_NEAR(out[300], in[300], 2e-3f); }},
        {"dx sine into the wave at 0 is the input", makeWaveShapeFx<Q3_OscFX_DX>,
         [](FXRig& r) { r.slot.deltaDirection = 1; }, 0.f, expectInput},
        {"dx wave into the sine at 0 is the shifted sine", makeWaveShapeFx<Q3_OscFX_DX>,
         [](FXRig& r)
         {
             r.slot.deltaIndex = 3;
             r.slot.center = 25.f;
         },
         0.f,
         [](const auto&, const auto& out)
         {
             // A center of 25 percent moves the sine by 0.25 * 2047 = 511.75 samples, about a
             // quarter cycle, so out[0] is close to the peak of 1.4142. The factor of root 2 gives
             // the sine an RMS of 1.
             const double shift = 0.25 * 2047.0;
             for (int i = 0; i < kWave; i += 97)
                 ASSERT_NEAR(out[i], std::sqrt(2.0) * std::sin(2.0 * M_PI * (i + shift) / kWave), 2e-3) << i;
         }},
        {"dx transfer out of range does nothing", makeWaveShapeFx<Q3_OscFX_DX>, [](FXRig& r) { r.slot.transfer = 6; },
         1.f, expectInput},
        {"phase distortion at 0 is a cosine",
         makeWaveShapeFx<Q3_OscFX_PhaseDistortion>,
         {},
         0.f,
         [](const auto&, const auto& out)
         {
             // The input has no influence at amount 0: out[0] is -1.4142 and out[1024] is 1.4142
             // whatever the wave holds.
             for (int i = 0; i < kWave; ++i)
                 ASSERT_NEAR(out[i], -std::sqrt(2.0) * std::cos(2.0 * M_PI * i / kWave), 1e-5) << i;
         }},
        {"phase distortion at 1",
         makeWaveShapeFx<Q3_OscFX_PhaseDistortion>,
         {},
         1.f,
         [](const auto& in, const auto& out)
         {
             // At full amount the input acts as the phase: a sample of 0 gives 1.4142, and a
             // sample of 1 or -1 gives -1.4142.
             for (int i = 0; i < kWave; i += 31)
                 ASSERT_NEAR(out[i], std::sqrt(2.0) * std::cos(M_PI * in[i]), 2e-3) << i;
         }},
        {"wrap clip at 0 is silent", makeWaveShapeFx<Q3_OscFX_Wrap>, [](FXRig& r) { r.slot.wrapType = 3; }, 0.f,
         [](const auto&, const auto& out)
         {
             for (float x : out)
                 ASSERT_EQ(x, 0.f);
         }},
        {"wrap mirror at 0", makeWaveShapeFx<Q3_OscFX_Wrap>, {}, 0.f, expectInput},
        {"wrap mirror at 1 stays in the peak",
         makeWaveShapeFx<Q3_OscFX_Wrap>,
         {},
         1.f,
         [](const auto& in, const auto& out)
         {
             // The limit is the input's own peak and not 1, since the wave may exceed 1. The
             // factor 1.0001 absorbs rounding.
             float peak = 0.f;
             for (float x : in)
                 peak = std::max(peak, std::fabs(x));
             for (float x : out)
                 ASSERT_LE(std::fabs(x), peak * 1.0001f);
         }},
        {"wrap unknown type", makeWaveShapeFx<Q3_OscFX_Wrap>, [](FXRig& r) { r.slot.wrapType = 5; }, 1.f, expectInput},
        {"window at 0 unipolar", makeWaveShapeFx<Q3_OscFX_Window>, {}, 0.f, expectInput},
        {"window at 0 bipolar", makeWaveShapeFx<Q3_OscFX_Window>, [](FXRig& r) { r.slot.polarity = 1; }, 0.f,
         expectInput},
        {"window at 1 with a closed guide sits at -1",
         makeWaveShapeFx<Q3_OscFX_Window>,
         {},
         1.f,
         [](const auto&, const auto& out)
         {
             for (float x : out)
                 ASSERT_EQ(x, -1.f);
         }},
        {"dual wave at 1", makeWaveShapeFx<Q3_OscFX_DualWave>, {}, 1.f, expectInput},
        {"dual wave at 0 is the guide's own values",
         makeWaveShapeFx<Q3_OscFX_DualWave>,
         {},
         0.f,
         [](const auto&, const auto& out)
         {
             // No setup ran, so this also shows the rig's default guide: -1 at every sample.
             for (float x : out)
                 ASSERT_EQ(x, -1.f);
         }},
        {"dual wave at 0.5 holds both at twice the speed", makeWaveShapeFx<Q3_OscFX_DualWave>,
         [](FXRig& r) { r.setGuide(ramp()); }, 0.5f,
         [](const auto& in, const auto& out)
         {
             // At 0.5 the cycle splits at 1023.5. The first half reads the wave at double speed,
             // so sample 100 comes from 200.
             EXPECT_NEAR(out[100], in[200], 1e-6);
             // The second half reads the guide the same way: (1500 - 1023.5) * 2 = 953, where the
             // ramp is about -0.069. Neighbouring ramp values differ by about 0.001, so the
             // tolerance spans two steps.
             EXPECT_NEAR(out[1500], ramp()[static_cast<int>((1500 - 1023.5) * 2)], 2e-3);
         }},
        {"zoom in at 0", makeWaveShapeFx<Q3_OscFX_Zoom>, [](FXRig& r) { r.slot.center = 40.f; }, 0.f, expectInput},
        {"zoom out at 0", makeWaveShapeFx<Q3_OscFX_Zoom>, [](FXRig& r) { r.slot.zoomType = 1; }, 0.f, expectInput},
        {"zoom out at 1 holds the cycle in 187 samples", makeWaveShapeFx<Q3_OscFX_Zoom>,
         [](FXRig& r) { r.slot.zoomType = 1; }, 1.f,
         [](const auto& in, const auto& out)
         {
             // The reading speed is 11: sample 10 reads 110 and sample 186 reads 2046. Sample 187
             // would need 2057, past the end, so from there on the last input sample is held.
             EXPECT_NEAR(out[10], in[110], 1e-6);
             EXPECT_NEAR(out[186], in[2046], 1e-6);
             for (int i = 187; i < kWave; ++i)
                 ASSERT_EQ(out[i], in[2047]) << i;
         }},
    };
    runCases(cases, std::size(cases));
}

// One damaged sample reaches the few samples that read it, never the whole wave (a sum, a
// normalisation or a position taken from it would spread it).
TEST(OscFXWaveShape, NotANumberInTheWaveStaysContained)
{
    for (Q3_OscFX* fx : {makeWaveShapeFx<Q3_OscFX_Sync>(), makeWaveShapeFx<Q3_OscFX_Scrambler>(),
                         makeWaveShapeFx<Q3_OscFX_PhaseDistortion>(), makeWaveShapeFx<Q3_OscFX_DX>(),
                         makeWaveShapeFx<Q3_OscFX_Rephase>(), makeWaveShapeFx<Q3_OscFX_Zoom>()})
    {
        FXRig rig;
        auto w = testWave();
        // The damaged sample sits near the start, so an effect that carries a running value
        // forward would spoil almost the whole wave and fail the count.
        w[5] = std::nanf("");
        fx->process(w.data(), rig.slot, *rig.state, nullptr, 0.9f, 100.f);
        const auto damaged = std::count_if(w.begin(), w.end(), [](float x) { return !std::isfinite(x); });
        // Up to one sample in 64 may be damaged, since interpolation and faster reading can touch
        // the same input sample several times.
        EXPECT_LE(damaged, kWave / 64) << fx->getName();
    }
}
