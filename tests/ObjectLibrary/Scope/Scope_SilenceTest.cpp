// The silent capture: a trace whose ring and history hold only +0 and whose values of a call are all
// +0 moves its indexes without writing. Each case plays the same steps into two scopes, one of them
// writing every value, and compares the rings, the histories with their indexes and level cells, the
// capture count and the main plot after every step.

#include "ScopeTestRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

using scopetest::ScopeRig;

namespace
{

enum class SilenceInput
{
    Silence,
    NegativeZero,
    Tone,
    BelowSilence, // not zero, though below what the update counter counts as sound
};

struct SilenceStep
{
    SilenceInput input;
    int32_t blocks;
    float rate = 0.f;      // set before the step; 0: unchanged
    int32_t mod = -1;      // Mod1's word set before the step; -1: unchanged
    bool activate = false; // before the step: the histories are cleared
    int32_t callLength = 4; // sub-blocks per capture call
    int32_t calls = 0;      // instead of blocks: this many calls from the block's start
};

struct SilenceCase
{
    const char* name;
    std::vector<SilenceStep> steps;
    uint32_t skipping; // bit k: trace k takes the silent road at some time
};

float silenceInput(SilenceInput input, int64_t i, int32_t c)
{
    switch (input)
    {
    case SilenceInput::Silence:
        return 0.f;
    case SilenceInput::NegativeZero:
        return -0.f;
    case SilenceInput::Tone:
        return 0.5f * static_cast<float>(std::sin(0.01 * static_cast<double>(i) + c));
    case SilenceInput::BelowSilence:
        return (i + c) % 3 == 0 ? 1e-7f : 0.f;
    }
    return 0.f;
}

void playSilenceStep(ScopeRig& rig, const SilenceStep& step)
{
    if (step.rate > 0.f) rig.setRate(step.rate);
    if (step.mod >= 0) rig.setInt(HB_Scope::kMod1, step.mod);
    if (step.activate) rig.scope->activate();
    for (int32_t b = 0; b < (step.calls != 0 ? 1 : step.blocks); ++b)
    {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 64; ++i)
                rig.engine.channel(c)[i] = silenceInput(step.input, rig.sample + i, c);
        for (int32_t i = 0; i < 16; ++i)
            rig.engine.modSignals[16 + static_cast<size_t>(i)] = silenceInput(step.input, rig.sample + 4 * i, 0);
        for (int32_t start = 0, call = 0; start < 4 && (step.calls == 0 || call < step.calls);
             start += step.callLength, ++call)
            rig.scope->capture(start, std::min(step.callLength, 4 - start), &rig.record, &rig.engine.globals);
        rig.sample += 64;
        if (b % 512 == 0) rig.main(); // a reader keeps the capture awake
    }
}

bool sameFloats(const float* a, const float* b, int32_t n)
{
    return std::memcmp(a, b, sizeof(float) * static_cast<size_t>(n)) == 0;
}

void expectSameCapture(ScopeRig& skipping, ScopeRig& writing, const char* name, size_t step)
{
    for (int32_t k = 0; k < HB_Scope::kTraces; ++k)
    {
        const HB_ScopeHistory& a = skipping.scope->getHistory(k);
        const HB_ScopeHistory& b = writing.scope->getHistory(k);
        ASSERT_EQ(a.capacity, b.capacity);
        EXPECT_TRUE(sameFloats(skipping.scope->getRing(k), writing.scope->getRing(k), HB_Scope::kRingSize))
            << name << " step " << step << " trace " << k << ": ring";
        EXPECT_TRUE(sameFloats(a.raw, b.raw, a.capacity)) << name << " step " << step << " trace " << k;
        const int32_t cells1 = a.capacity / HB_ScopeHistory::kLevel1Factor;
        const int32_t cells2 = a.capacity / HB_ScopeHistory::kLevel2Factor;
        EXPECT_TRUE(sameFloats(a.level1Max, b.level1Max, cells1) && sameFloats(a.level1Min, b.level1Min, cells1) &&
                    sameFloats(a.level2Max, b.level2Max, cells2) && sameFloats(a.level2Min, b.level2Min, cells2))
            << name << " step " << step << " trace " << k << ": levels";
        EXPECT_EQ(a.writeIndex.load(), b.writeIndex.load()) << name << " step " << step << " trace " << k;
        EXPECT_EQ(a.level1Cell, b.level1Cell) << name << " step " << step << " trace " << k;
        EXPECT_EQ(a.level2Cell, b.level2Cell) << name << " step " << step << " trace " << k;
    }
    const auto* va = static_cast<HB_Scope::VoiceBlock*>(skipping.scope->getVoiceData(0));
    const auto* vb = static_cast<HB_Scope::VoiceBlock*>(writing.scope->getVoiceData(0));
    EXPECT_EQ(va->capturedCount, vb->capturedCount) << name << " step " << step;
    const HB_ScopeMainPlot& pa = skipping.main();
    const HB_ScopeMainPlot& pb = writing.main();
    EXPECT_EQ(std::memcmp(&pa, &pb, sizeof(HB_ScopeMainPlot)), 0) << name << " step " << step << ": plot";
}

} // namespace

TEST(ScopeSilence, SkippedSilenceLeavesTheCaptureAsWrittenSilence)
{
    using I = SilenceInput;
    // the history holds 10 s: at 48 kHz 120,064 values, 7,504 blocks
    const SilenceCase cases[] = {
        {"a fresh scope in silence", {{I::Silence, 600}}, 0xf},
        {"sound, silence longer than the history, sound, silence",
         {{I::Tone, 50}, {I::Silence, 7600}, {I::Tone, 20}, {I::Silence, 300}, {I::Tone, 3}},
         0xf},
        {"silence shorter than the history after sound", {{I::Tone, 5}, {I::Silence, 7400}}, 0xc},
        {"negative zeros are silence", {{I::Tone, 5}, {I::NegativeZero, 7600}}, 0xf},
        {"values below silence are written", {{I::Tone, 5}, {I::BelowSilence, 7600}}, 0xc},
        {"a modulation source trace", {{I::Tone, 5, 0.f, 1}, {I::Silence, 7600}, {I::Tone, 4}}, 0xf},
        {"a destination trace without a matrix", {{I::Tone, 5, 0.f, 3}, {I::Silence, 7600}}, 0xf},
        {"the rate rises and falls in the silence",
         {{I::Silence, 300, 96000.f}, {I::Silence, 300, 192000.f}, {I::Silence, 300, 48000.f}, {I::Tone, 3}},
         0xf},
        {"a clear in the silence", {{I::Tone, 5}, {I::Silence, 7600}, {I::Silence, 300, 0.f, -1, true}}, 0xf},
        // 32 input samples a value: a call of one sub-block leaves half a value in the accumulator
        {"sound in half a value at 384 kHz before silence",
         {{I::Silence, 300, 384000.f, -1, false, 1}, {I::Tone, 1, 0.f, -1, false, 1, 1}, {I::Silence, 300, 0.f, -1, false, 1}},
         0xf},
        {"calls of one and of three sub-blocks",
         {{I::Silence, 300, 0.f, -1, false, 1}, {I::Tone, 7, 0.f, -1, false, 3}, {I::Silence, 7600, 0.f, -1, false, 3}},
         0xf},
    };
    for (const SilenceCase& c : cases)
    {
        ScopeRig skipping;
        ScopeRig writing;
        writing.scope->allowSilentSkips(false);
        skipping.main();
        writing.main();
        for (size_t s = 0; s < c.steps.size(); ++s)
        {
            playSilenceStep(skipping, c.steps[s]);
            playSilenceStep(writing, c.steps[s]);
            expectSameCapture(skipping, writing, c.name, s);
        }
        for (int32_t k = 0; k < HB_Scope::kTraces; ++k)
        {
            EXPECT_EQ(writing.scope->getSilentSkips(k), 0u) << c.name;
            EXPECT_EQ(skipping.scope->getSilentSkips(k) > 0, ((c.skipping >> k) & 1u) != 0) << c.name << " trace " << k;
        }
    }
}

// A build reads nothing of a history the capture found all +0: under each display setting its plots
// are those of a scope whose builds read every value, through sound, a silence longer than the
// history, and sound again (the first value after the silence must show).
TEST(ScopeSilence, SilentHistoriesBuildTheReadPlots)
{
    using I = SilenceInput;
    struct Word
    {
        int32_t parameter;
        float value;
        bool isFloat = false;
    };
    struct DisplayCase
    {
        const char* name;
        std::vector<Word> words;
    };
    const DisplayCase cases[] = {
        {"the sweep", {}},
        {"four traces",
         {{HB_Scope::kMode1 + 1, 2},
          {HB_Scope::kMode1 + 2, 3},
          {HB_Scope::kMode1 + 3, 4},
          {HB_Scope::kMod1 + 3, 2}}},
        {"zoomed in to interpolated points", {{HB_Scope::kZoom, 12000.f, true}}},
        {"zoomed in to sample dots", {{HB_Scope::kZoom, 12000.f, true}, {HB_Scope::kSamplVw, 1}}},
        {"pitch-synchronous window", {{HB_Scope::kZoom, 5000.f, true}}},
        {"frozen and scrolled",
         {{HB_Scope::kFreeze, 1}, {HB_Scope::kZoom, 3000.f, true}, {HB_Scope::kScroll, 4000.f, true}}},
        {"rephased", {{HB_Scope::kRPhP, 2}, {HB_Scope::kRPhFc, 30.f, true}, {HB_Scope::kRPhQ, 60.f, true}}},
        {"tempo ticks, unscaled", {{HB_Scope::kTickMd, 3}, {HB_Scope::kVisual, 1}, {HB_Scope::kGZoom, 1}}},
        {"overview with its marker", {{HB_Scope::kVisual, 1}, {HB_Scope::kMode1 + 1, 1}}},
    };
    const std::vector<SilenceStep> steps = {
        {I::Tone, 40}, {I::Silence, 7600}, {I::Tone, 1}, {I::Silence, 20}, {I::Tone, 30}};
    for (const DisplayCase& c : cases)
    {
        ScopeRig silent;
        ScopeRig read;
        read.scope->allowSilentSkips(false);
        for (ScopeRig* rig : {&silent, &read})
        {
            for (const Word& w : c.words)
                if (w.isFloat)
                    rig->setFloat(w.parameter, w.value);
                else
                    rig->setInt(w.parameter, static_cast<int32_t>(w.value));
            rig->main();
        }
        for (size_t s = 0; s < steps.size(); ++s)
        {
            playSilenceStep(silent, steps[s]);
            playSilenceStep(read, steps[s]);
            for (int32_t build = 0; build < 3; ++build) // the window glides between builds
            {
                const HB_ScopeMainPlot& a = silent.main();
                const HB_ScopeMainPlot& b = read.main();
                EXPECT_EQ(std::memcmp(&a, &b, sizeof(HB_ScopeMainPlot)), 0) << c.name << " step " << s;
                const HB_ScopeOverviewPlot& oa = silent.overview();
                const HB_ScopeOverviewPlot& ob = read.overview();
                EXPECT_EQ(std::memcmp(&oa, &ob, sizeof(HB_ScopeOverviewPlot)), 0) << c.name << " step " << s;
            }
        }
    }
}
