// A wave update that finds its table already built copies it instead of building again: the sound
// must stay exactly that of building every wave. Each case renders one call per unit (so at most
// one wave update per call) twice: as the renderer plays it, and with the voice's record of its
// last build cleared before every call, which makes every update build its wave.

#include "Oscillator/OscillatorTestRig.h"
#include "ReadableParamName.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using osctest::kFreeRow;
using osctest::kTriggerRow;
using osctest::noChange;
using osctest::Osc;
using osctest::OscRig;
using osctest::restartSharedDraws;
using osctest::withSettings;

namespace
{

constexpr int kCalls = 1500; // 24000 samples at 48 kHz, one unit of 16 samples per call
// per call: 16 samples left, 16 right, every 64th value of the plot wave, the "Wave Update" counter
constexpr size_t kValuesPerCall = 2 * 16 + Osc::kWaveLength / 64 + 1;
constexpr int32_t kPosRow = kFreeRow;
constexpr int32_t kFXRow = kFreeRow + 1;
constexpr int kFilter = 1, kToneWorks = 2, kSparse = 4, kSync = 7, kPhaseDistortion = 11, kWindow = 14,
              kSpectralDecay = 17, kTwinkles = 20, kDissociate = 21;

struct ReuseCase
{
    const char* name;
    std::function<void(OscRig&)> setup;
    std::function<void(OscRig&, int)> perCall; // modulation and events before call n
    bool sounds = true;
};

void fillRow(OscRig& rig, int32_t row, float value)
{
    std::fill_n(rig.row(row), 16, value);
}

void useEffect(OscRig& rig, int slot, int32_t fx, float value)
{
    Q3_OscFXSlot& s = rig.params().fx[slot];
    s.fx = fx;
    s.value = value;
    s.bypass = 0;
}

void vibrato(OscRig& rig, int n)
{
    rig.setKey(57.0 + 0.7 * std::sin(n * 0.02));
}

void morphSweep(OscRig& rig, int n)
{
    fillRow(rig, kPosRow, (n / 40) % 2 == 0 ? 0.2f : 0.8f); // steps, each held for many updates
}

void restartWithTrigger(OscRig& rig, int n)
{
    if (n % 300 != 150) return;
    rig.voice().restart = 1;
    rig.row(kTriggerRow)[2] = 1.0f; // sample 8 of the call
}

std::vector<float> renderCase(const ReuseCase& c, bool buildEveryWave)
{
    restartSharedDraws();
    OscRig rig;
    rig.engine.globals.lastVoice = -1; // nobody shows this voice unless the case says so
    rig.setKey(57.0);
    c.setup(rig);
    std::vector<float> out;
    out.reserve(kValuesPerCall * kCalls);
    for (int n = 0; n < kCalls; ++n)
    {
        c.perCall(rig, n);
        if (buildEveryWave) rig.voice().builtValid = 0;
        rig.block(1);
        out.insert(out.end(), rig.engine.channel(0), rig.engine.channel(0) + 16);
        out.insert(out.end(), rig.engine.channel(1), rig.engine.channel(1) + 16);
        for (int i = 0; i < Osc::kWaveLength; i += 64) // the editor's plot wave as well
            out.push_back(rig.osc->getPlotWave()[i]);
        out.push_back(rig.osc->getWaveUpdateCounter());
    }
    return out;
}

const std::vector<ReuseCase>& reuseCases()
{
    static const std::vector<ReuseCase> cases = {
        {"steady", withSettings({}), noChange},
        {"steady resolution 1", withSettings({{Osc::kReso, 1}}), noChange},
        {"steady resolution 2", withSettings({{Osc::kReso, 2}}), noChange},
        {"unison 2", withSettings({{Osc::kVoices, 2}, {Osc::kDetune, 7}}), noChange},
        {"unison 16", withSettings({{Osc::kVoices, 16}, {Osc::kDetune, 30}, {Osc::kWidth, 80}}), noChange},
        {"DC block", withSettings({{Osc::kDCBlock, 1}}), noChange},
        {"DC block switched on and off", withSettings({}),
         [](OscRig& r, int n) { r.params().dcBlock = (n / 100) % 2; }},
        {"vibrato", withSettings({{Osc::kVoices, 2}, {Osc::kDetune, 7}}), vibrato},
        {"morph position modulated", withSettings({{Osc::kPosSrc, kPosRow}, {Osc::kPosDpt, 100}}),
         morphSweep},
        {"restart and trigger", withSettings({{Osc::kPhsRst, 1}}), restartWithTrigger},
        {"listen edit", withSettings({{Osc::kListen, 1}}), noChange, false}, // no edited copy: silent
        {"curve spectrum", withSettings({{Osc::kSource, 1}}), noChange},
        {"shown voice", withSettings({{Osc::kPlotSrc, 1}}, [](OscRig& r) { r.engine.globals.lastVoice = 0; }),
         noChange},
        {"shown voice plotting the curve's wave",
         withSettings({{Osc::kPlotSrc, 0}}, [](OscRig& r) { r.engine.globals.lastVoice = 0; }), noChange},
        {"static spectral effect", withSettings({}, [](OscRig& r) { useEffect(r, 0, kToneWorks, 60); }),
         noChange},
        {"static effects, both slots, vibrato",
         withSettings({{Osc::kVoices, 2}},
                      [](OscRig& r)
                      {
                          useEffect(r, 0, kFilter, 40);
                          useEffect(r, 1, kSync, 30);
                      }),
         vibrato},
        {"static wave effect with modulated amount",
         withSettings({},
                      [](OscRig& r)
                      {
                          useEffect(r, 0, kPhaseDistortion, 20);
                          r.params().fx[0].source = kFXRow;
                          r.params().fx[0].depth = 50;
                      }),
         [](OscRig& r, int n) { fillRow(r, kFXRow, (n / 25) % 3 * 0.3f); }},
        {"static effect, restarts", withSettings({}, [](OscRig& r) { useEffect(r, 0, kToneWorks, 60); }),
         restartWithTrigger},
        {"static effect, shown voice",
         withSettings({{Osc::kPlotSrc, 1}},
                      [](OscRig& r)
                      {
                          useEffect(r, 0, kToneWorks, 60);
                          r.engine.globals.lastVoice = 0;
                      }),
         noChange},
        {"static effect, shown voice plotting the wave before it",
         withSettings({{Osc::kPlotSrc, 0}},
                      [](OscRig& r)
                      {
                          useEffect(r, 0, kSync, 40);
                          r.engine.globals.lastVoice = 0;
                      }),
         vibrato},
        {"time-varying effect", withSettings({}, [](OscRig& r) { useEffect(r, 0, kDissociate, 50); }),
         noChange},
        {"decaying effect", withSettings({}, [](OscRig& r) { useEffect(r, 0, kSpectralDecay, 90); }),
         morphSweep},
        {"random effect", withSettings({}, [](OscRig& r) { useEffect(r, 1, kTwinkles, 50); }), noChange},
        {"effect with state", withSettings({}, [](OscRig& r) { useEffect(r, 0, kSparse, 50); }), noChange},
        {"guide effect", withSettings({}, [](OscRig& r) { useEffect(r, 0, kWindow, 50); }), noChange},
        {"effect switched on and off", withSettings({}),
         [](OscRig& r, int n) { useEffect(r, 0, (n / 100) % 2 == 0 ? kToneWorks : 0, 60); }},
        {"effect's tone type stepped", withSettings({}, [](OscRig& r) { useEffect(r, 1, kToneWorks, 60); }),
         [](OscRig& r, int n) { r.params().fx[1].toneType = (n / 100) % 2; }},
        {"bypassed effect",
         withSettings({},
                      [](OscRig& r)
                      {
                          useEffect(r, 0, kSpectralDecay, 50);
                          r.params().fx[0].bypass = 1;
                      }),
         noChange},
    };
    return cases;
}

class OscWaveReuse : public testing::TestWithParam<size_t>
{
};

TEST_P(OscWaveReuse, SoundsExactlyLikeBuildingEveryWave)
{
    const ReuseCase& c = reuseCases()[GetParam()];
    const std::vector<float> reused = renderCase(c, false);
    const std::vector<float> built = renderCase(c, true);
    ASSERT_EQ(reused.size(), built.size());
    double energy = 0.0;
    for (size_t i = 0; i < reused.size(); ++i)
    {
        ASSERT_EQ(reused[i], built[i]) << c.name << " at value " << i;
        if (i % kValuesPerCall < 32) energy += static_cast<double>(built[i]) * built[i];
    }
    if (c.sounds)
    {
        EXPECT_GT(energy, 1.0) << c.name << ": the case must sound";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OscWaveReuse, testing::Range<size_t>(0, reuseCases().size()),
                         [](const testing::TestParamInfo<size_t>& info)
                         { return readableTestName(info.param, reuseCases()[info.param].name); });

// A call keeps lane 0's waiting run across its wave updates while the two tables are equal,
// moving it off a table that an update rebuilds: it must sound exactly like the run rendered
// before every such update. Calls of four units, so that a call holds up to three updates, some
// of them real rebuilds (the morph steps), which a run left on the rebuilt table would play.
struct LongCallCase
{
    const char* name;
    float rate;
    std::function<void(OscRig&)> setup;
    std::function<void(OscRig&, int)> perBlock; // before block n
};

constexpr int kLongBlocks = 400;

std::vector<float> renderLongCalls(const LongCallCase& c, bool runsAcrossUpdates)
{
    restartSharedDraws();
    Osc::allowRunsAcrossUpdates(runsAcrossUpdates);
    OscRig rig(c.rate);
    rig.engine.globals.lastVoice = -1;
    rig.setKey(57.0);
    c.setup(rig);
    std::vector<float> out;
    out.reserve(2 * 64 * kLongBlocks);
    for (int n = 0; n < kLongBlocks; ++n)
    {
        c.perBlock(rig, n);
        rig.block();
        out.insert(out.end(), rig.engine.channel(0), rig.engine.channel(0) + 64);
        out.insert(out.end(), rig.engine.channel(1), rig.engine.channel(1) + 64);
    }
    Osc::allowRunsAcrossUpdates(true);
    return out;
}

// A new wave every fifth block, from the block's middle on: its first updates copy the table, a
// later one rebuilds the table that a run from before the first waits on.
void morphSteps(OscRig& rig, int n)
{
    const auto position = [](int block) { return (block / 5) % 2 == 0 ? 0.2f : 0.8f; };
    float* row = rig.row(kPosRow);
    std::fill_n(row, 8, position(n - 1));
    std::fill_n(row + 8, 8, position(n));
}

void blockVibrato(OscRig& rig, int n)
{
    rig.setKey(57.0 + 0.7 * std::sin(n * 0.08));
}

const std::vector<LongCallCase>& longCallCases()
{
    static const std::vector<LongCallCase> cases = {
        {"steady", 48000.f, withSettings({{Osc::kReso, 0}}), noChange},
        {"steady resolution 1", 48000.f, withSettings({{Osc::kReso, 1}}), noChange},
        {"steady resolution 2", 48000.f, withSettings({{Osc::kReso, 2}}), noChange},
        {"steady at 44.1 kHz", 44100.f, withSettings({{Osc::kReso, 0}}), noChange},
        {"steady at 96 kHz", 96000.f, withSettings({{Osc::kReso, 0}}), noChange},
        {"high key", 48000.f, withSettings({{Osc::kReso, 0}}, [](OscRig& r) { r.setKey(100.0); }), noChange},
        {"morph position steps", 48000.f,
         withSettings({{Osc::kReso, 0}, {Osc::kPosSrc, kPosRow}, {Osc::kPosDpt, 100}}), morphSteps},
        {"morph position steps, resolution 1", 48000.f,
         withSettings({{Osc::kPosSrc, kPosRow}, {Osc::kPosDpt, 100}, {Osc::kReso, 1}}), morphSteps},
        {"morph position steps at 44.1 kHz", 44100.f,
         withSettings({{Osc::kReso, 0}, {Osc::kPosSrc, kPosRow}, {Osc::kPosDpt, 100}}), morphSteps},
        {"morph position steps at 96 kHz", 96000.f,
         withSettings({{Osc::kReso, 0}, {Osc::kPosSrc, kPosRow}, {Osc::kPosDpt, 100}}), morphSteps},
        {"vibrato", 48000.f, withSettings({{Osc::kReso, 0}}), blockVibrato},
        {"unison 2", 48000.f, withSettings({{Osc::kReso, 0}, {Osc::kVoices, 2}, {Osc::kDetune, 7}}),
         noChange},
        {"static effect, morph position steps", 48000.f,
         withSettings({{Osc::kReso, 0}, {Osc::kPosSrc, kPosRow}, {Osc::kPosDpt, 100}},
                      [](OscRig& r) { useEffect(r, 0, kToneWorks, 60); }),
         morphSteps},
        {"restart and trigger", 48000.f, withSettings({{Osc::kReso, 0}, {Osc::kPhsRst, 1}}),
         [](OscRig& r, int n)
         {
             if (n % 75 != 37) return;
             r.voice().restart = 1;
             r.row(kTriggerRow)[6] = 1.0f; // sample 24 of the block
         }},
    };
    return cases;
}

class OscRunsAcrossUpdates : public testing::TestWithParam<size_t>
{
};

TEST_P(OscRunsAcrossUpdates, SoundExactlyLikeRunsRenderedBeforeEachRebuild)
{
    const LongCallCase& c = longCallCases()[GetParam()];
    const std::vector<float> across = renderLongCalls(c, true);
    const std::vector<float> before = renderLongCalls(c, false);
    ASSERT_EQ(across.size(), before.size());
    double energy = 0.0;
    for (size_t i = 0; i < before.size(); ++i)
    {
        ASSERT_EQ(std::bit_cast<uint32_t>(across[i]), std::bit_cast<uint32_t>(before[i]))
            << c.name << " at value " << i << ": " << across[i] << " against " << before[i];
        energy += static_cast<double>(before[i]) * before[i];
    }
    EXPECT_GT(energy, 1.0) << c.name << ": the case must sound";
}

INSTANTIATE_TEST_SUITE_P(Cases, OscRunsAcrossUpdates, testing::Range<size_t>(0, longCallCases().size()),
                         [](const testing::TestParamInfo<size_t>& info)
                         { return readableTestName(info.param, longCallCases()[info.param].name); });

} // namespace
