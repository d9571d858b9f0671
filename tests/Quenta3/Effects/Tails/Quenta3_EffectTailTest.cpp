// After a note and silence, each effect's tail read second by second from its samples: it falls
// as its decay says and comes to rest (exact zero out) within the time that decay takes, and not
// before it has fallen below -650 dB. The engine renders with flush-to-zero, where a feedback
// loop's tail that falls to the smallest floats can cycle there for ever instead.

#include "AllocationCounter.h"
#include "Core/System/HB_RealTimeThread.h"
#include "Effects/Delay/Quenta3_Delay8Tap.h"
#include "Effects/Delay/Quenta3_DelayWrap.h"
#include "Effects/Dynamics/Quenta3_HB_Compressor.h"
#include "Effects/EQ/Quenta3_EqResonator.h"
#include "Effects/EffectTestRig.h"
#include "Effects/ModFX/Quenta3_StereoEffect.h"
#include "Effects/Modal/Quenta3_HB_ModalResonator.h"
#include "Effects/Reverb/Quenta3_Reverb2.h"
#include "Effects/Reverb/Quenta3_TextureVerb.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Quenta3_EngineTestRig.h"
#include "Engine/Render/HB_SilenceGate.h"
#include "RealTimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include <xmmintrin.h>

using namespace effecttest;

namespace
{

// a modulation effect with its noise floor off (the analog model's hiss never rests) and feedback
std::function<void(EffectRig<Quenta3_StereoEffectImpl>&)> modulation(int32_t effect, int32_t model,
                                                                     float feedback)
{
    return [=](EffectRig<Quenta3_StereoEffectImpl>& r)
    {
        using namespace Quenta3_StereoEffect;
        r.set(kEffect, float(effect));
        r.set(kModel, float(model));
        r.set(kFeedback, feedback);
        r.set(kNoiseFloor, -100.f);
        r.set(kDryWet, 100.f);
    };
}

constexpr uint32_t kFlushToZero = 0x8040; // flush-to-zero | denormals-are-zero, as the engine renders

// One effect in its rig, its settings made: renders a stereo signal through it.
class TailRig
{
  public:
    virtual ~TailRig() = default;
    virtual Stereo render(const Stereo& in) = 0;
    // one block of +0 in, allocating nothing: the dB of its output's peak, -1000 for exact zeros
    virtual double silentBlockDb() = 0;
};

template <class Module> class RigOf : public TailRig
{
  public:
    RigOf(float rate, const char* name) : rig(rate, name) {}
    Stereo render(const Stereo& in) override { return rig.render(in); }
    double silentBlockDb() override
    {
        std::fill_n(rig.engine.channel(0), kBlock, 0.f);
        std::fill_n(rig.engine.channel(1), kBlock, 0.f);
        rig.runBlocks(1);
        float loudest = 0.f;
        for (int32_t c = 0; c < 2; ++c)
        {
            const float* out = rig.engine.channel(rig.record.outputOffset + c);
            for (int32_t i = 0; i < kBlock; ++i)
                loudest = std::max(loudest, std::fabs(out[i]));
        }
        return loudest > 0.f ? 20.0 * std::log10(loudest) : -1000.0;
    }
    EffectRig<Module> rig;
};

template <class Module>
std::function<std::unique_ptr<TailRig>(float)> made(const char* name,
                                                    std::function<void(EffectRig<Module>&)> settings)
{
    return [name, settings](float rate)
    {
        auto r = std::make_unique<RigOf<Module>>(rate, name);
        settings(r->rig);
        return std::unique_ptr<TailRig>(std::move(r));
    };
}

struct TailRow
{
    const char* name;
    float rate;
    std::function<std::unique_ptr<TailRig>(float)> make;
    double ringSeconds;           // the longest its memory holds a value, beyond which it rests
    double restsBelowDb = -650.0; // the level its own sleep cuts the tail at, if it has one
};

// a failing row names itself, not its bytes
void PrintTo(const TailRow& row, std::ostream* out)
{
    *out << row.name;
}

const TailRow kTailRows[] = {
    {"Delay8TapParallelFeedback50", 48000.f,
     made<Quenta3_Delay8TapImpl>("8-Tap1: 8-Tap 1",
                                 [](auto& r)
                                 {
                                     r.set(Quenta3_Delay8Tap::kFeedback, 50.f);
                                     r.set(Quenta3_Delay8Tap::kDryWet, 100.f);
                                 }),
     Quenta3_Delay8TapImpl::kLineSize / 48000.0},
    {"Delay8TapFourFourFeedback80", 44100.f,
     made<Quenta3_Delay8TapImpl>("8-Tap1: 8-Tap 1",
                                 [](auto& r)
                                 {
                                     r.set(Quenta3_Delay8Tap::kFeedback, -80.f);
                                     r.set(Quenta3_Delay8Tap::kRoutingMode,
                                           float(Quenta3_Delay8Tap::kFourFour));
                                     r.set(Quenta3_Delay8Tap::kDryWet, 100.f);
                                 }),
     Quenta3_Delay8TapImpl::kLineSize / 44100.0},
    {"ReverbLushDecay50", 48000.f,
     made<Quenta3_Reverb2Impl>("FX1: Effect 1",
                               [](auto& r)
                               {
                                   r.set(Quenta3_Reverb2::kAlgorithm, float(Quenta3_Reverb2::kLush));
                                   r.set(Quenta3_Reverb2::kDecay, 50.f);
                                   r.set(Quenta3_Reverb2::kDryWet, 100.f);
                               }),
     1.0},
    {"ReverbLushDecay70Size100", 44100.f,
     made<Quenta3_Reverb2Impl>("FX1: Effect 1",
                               [](auto& r)
                               {
                                   r.set(Quenta3_Reverb2::kAlgorithm, float(Quenta3_Reverb2::kLush));
                                   r.set(Quenta3_Reverb2::kDecay, 70.f);
                                   r.set(Quenta3_Reverb2::kSize, 100.f);
                                   r.set(Quenta3_Reverb2::kPreDelay, 100.f);
                                   r.set(Quenta3_Reverb2::kDryWet, 100.f);
                               }),
     1.0},
    {"EqResonatorBandpassQ100", 48000.f,
     made<Quenta3_EqResonatorImpl>("EQ1: EQ 1",
                                   [](auto& r)
                                   {
                                       using namespace Quenta3_EqResonator;
                                       r.set(kMode, float(kResonator));
                                       for (int32_t b = 0; b < kBands; ++b)
                                           r.set(kBand1 + kBandFields * b + kResonatorType,
                                                 float(b == 3 ? kResBandpass : kResOff));
                                       r.set(kBand1 + kBandFields * 3 + kQ, 100.f);
                                   }),
     1.0},
    {"TextureDecay90", 48000.f,
     made<Quenta3_TextureVerbImpl>("TxVb1: Texture 1",
                                   [](auto& r)
                                   {
                                       r.set(Quenta3_TextureVerb::kDecay, 90.f);
                                       r.set(Quenta3_TextureVerb::kDryWet, 100.f);
                                   }),
     Quenta3_TextureVerbImpl::kRecordingSize / 48000.0},
    {"ChorusDigital", 48000.f,
     made<Quenta3_StereoEffectImpl>(
         "ModFX1: ModFX 1", modulation(Quenta3_StereoEffect::kChorus, Quenta3_StereoEffect::kDigital, 0.f)),
     1.0},
    {"ChorusAnalog", 44100.f,
     made<Quenta3_StereoEffectImpl>(
         "ModFX1: ModFX 1", modulation(Quenta3_StereoEffect::kChorus, Quenta3_StereoEffect::kAnalog, 0.f)),
     1.0},
    {"FlangerAnalogFeedback100", 48000.f,
     made<Quenta3_StereoEffectImpl>(
         "ModFX1: ModFX 1", modulation(Quenta3_StereoEffect::kFlanger, Quenta3_StereoEffect::kAnalog, 100.f)),
     1.0},
    {"FlangerDigitalFeedback95", 48000.f,
     made<Quenta3_StereoEffectImpl>(
         "ModFX1: ModFX 1", modulation(Quenta3_StereoEffect::kFlanger, Quenta3_StereoEffect::kDigital, 95.f)),
     1.0},
    {"PhaserFeedback95", 48000.f,
     made<Quenta3_StereoEffectImpl>(
         "ModFX1: ModFX 1", modulation(Quenta3_StereoEffect::kPhaser, Quenta3_StereoEffect::kDigital, 95.f)),
     1.0},
    // these rest as they are
    {"DelayDigitalFeedback95", 48000.f,
     made<Quenta3_DelayWrapImpl>("FX1: Effect 1",
                                 [](auto& r)
                                 {
                                     r.set(Quenta3_DelayWrap::kColour, float(Quenta3_DelayWrap::kDigital));
                                     r.set(Quenta3_DelayWrap::kFeedback, 95.f);
                                     r.set(Quenta3_DelayWrap::kDryWet, 100.f);
                                 }),
     1.0, -60.0}, // its sleep gate closes below 1e-6 per sample
    {"TextureDecay50", 48000.f,
     made<Quenta3_TextureVerbImpl>("TxVb1: Texture 1",
                                   [](auto& r)
                                   {
                                       r.set(Quenta3_TextureVerb::kDecay, 50.f);
                                       r.set(Quenta3_TextureVerb::kDryWet, 100.f);
                                   }),
     Quenta3_TextureVerbImpl::kRecordingSize / 48000.0},
    {"ModalDecay90", 48000.f,
     made<Quenta3_HB_ModalResonatorImpl>("Modal1: Modal Resonator 1",
                                         [](auto& r) { r.set(Quenta3_HB_ModalResonator::kDecay, 90.f); }),
     1.0, -80.0}, // its groups switch off below 1e-4
    {"CompressorRelease100", 48000.f,
     made<Quenta3_HB_CompressorImpl>("FX1: Effect 1",
                                     [](auto& r) { r.set(Quenta3_HB_Compressor::kRelease, 100.f); }),
     1.0},
};

class EffectTail : public ::testing::TestWithParam<TailRow>
{
  protected:
    void SetUp() override
    {
        mSaved = _mm_getcsr();
        _mm_setcsr(mSaved | kFlushToZero);
    }
    void TearDown() override { _mm_setcsr(mSaved); }
    uint32_t mSaved{0};
};

TEST_P(EffectTail, FallsAsItsDecaySaysThenRests)
{
    const TailRow& row = GetParam();
    std::unique_ptr<TailRig> rig = row.make(row.rate);
    const int32_t second = int32_t(row.rate) / kBlock; // blocks
    rig->render(burst(size_t(second * kBlock), 200.f, row.rate, 0.9f));
    std::vector<double> levels; // dB of each second's peak, from the second after the note's
    levels.reserve(1200);
    int32_t restedAt = -1;      // the first second of exact zeros from which on all are
    double lastSound = -1000.0; // the level of the last block that was not exact zeros
    bool zeroAfterRest = true;
    const bool counted = AllocationCounter::available();
    if (counted) AllocationCounter::start();
    for (int32_t s = 0; s < 1200 && (restedAt < 0 || s < restedAt + 15); ++s)
    {
        double loudest = -1000.0;
        for (int32_t b = 0; b < second; ++b)
        {
            const double block = rig->silentBlockDb();
            loudest = std::max(loudest, block);
            if (block != -1000.0) lastSound = block;
        }
        levels.push_back(loudest);
        if (restedAt < 0 && loudest == -1000.0) restedAt = s;
        if (restedAt >= 0 && loudest != -1000.0) zeroAfterRest = false;
    }
    if (counted)
    {
        EXPECT_EQ(AllocationCounter::stop(), 0) << "the tail's blocks allocate";
    }
    ASSERT_GE(restedAt, 0) << "the tail never came to rest; last level " << levels.back() << " dB";
    EXPECT_TRUE(zeroAfterRest) << "the tail woke from +0";
    EXPECT_LT(lastSound, row.restsBelowDb) << "the tail was cut short";
    if (restedAt <= 1) return; // it died with the note
    // the time its late rate of fall takes from -600 dB down to the smallest normal float, plus
    // the time its memory holds a value and a margin
    size_t below = 10;
    while (below < levels.size() && levels[below] > -600.0)
        ++below;
    if (below >= size_t(restedAt)) return; // it fell from above -600 dB straight to +0
    const double lateRate = (levels[below] - levels[below - 10]) / 10.0;
    ASSERT_LT(lateRate, -0.5) << "the tail did not fall";
    const double toSmallest =
        double(below) + (20.0 * std::log10(std::numeric_limits<float>::min()) - levels[below]) / lateRate;
    EXPECT_LT(restedAt, toSmallest + row.ringSeconds + 10.0);
}

INSTANTIATE_TEST_SUITE_P(Table, EffectTail, ::testing::ValuesIn(kTailRows),
                         [](const ::testing::TestParamInfo<TailRow>& info)
                         { return std::string(info.param.name); });

// In the engine (which sets flush-to-zero itself): a note through the FX grid's reverb in its
// Lush algorithm rings out, its tail dies to rest, and the silence gate sleeps a quiet span later
// and takes whole blocks (the reverb at rest steps through them); a note wakes it. An engine whose
// gate is off gives the same bits throughout, and nothing on the audio thread or the workers
// allocates or waits on a lock. Before, the tail cycled at the smallest floats and the gate never
// slept once a note had played through it.
TEST(EffectTailGate, ALushTailDiesAndTheGateSleeps)
{
    constexpr int32_t kHostBlock = 256;
    q3enginetest::EngineRig rigs[2]; // the gate on, off
    rigs[1].engine.getSilenceGate().setEnabled(false);
    const auto both = [&](const std::function<void(q3enginetest::EngineRig&)>& action)
    {
        for (q3enginetest::EngineRig& rig : rigs)
            action(rig);
    };
    both(
        [](q3enginetest::EngineRig& rig)
        {
            rig.readyToPlay(kHostBlock);
            rig.engine.getFXGrid()->setCellActive(0, 0, 1);
            rig.set("Rev1", "Algo", float(Quenta3_Reverb2::kLush));
            rig.set("Rev1", "Decay", 30.f);
            rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, 60.f, 100.f);
        });
    const int32_t perSecond = 48000 / kHostBlock;
    float loudest = 0.f;
    int32_t lastSound = -1, asleepAt = -1, firstApart = -1;
    const auto render = [&](int32_t b)
    {
        both([](q3enginetest::EngineRig& rig) { rig.render(kHostBlock); });
        float p = 0.f;
        for (size_t i = 0; i < rigs[0].left.size(); ++i)
            p = std::max({p, std::fabs(rigs[0].left[i]), std::fabs(rigs[0].right[i])});
        loudest = std::max(loudest, p);
        if (p != 0.f) lastSound = b;
        const size_t bytes = sizeof(float) * size_t(kHostBlock);
        if (firstApart < 0 && (std::memcmp(rigs[0].left.data(), rigs[1].left.data(), bytes) != 0 ||
                               std::memcmp(rigs[0].right.data(), rigs[1].right.data(), bytes) != 0))
            firstApart = b;
    };
    int32_t block = 0;
    for (; block < perSecond / 2; ++block)
        render(block);
    both([](q3enginetest::EngineRig& rig)
         { rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, 60.f, 0.f); });
    RealTimeGuard::arm(); // the tail's death, the sleep and the wake
    for (; block < 400 * perSecond && asleepAt < 0; ++block)
    {
        render(block);
        if (rigs[0].engine.getSilenceGate().isAsleep()) asleepAt = block;
    }
    const int32_t tailEnd = lastSound;
    const uint64_t skipped = rigs[0].engine.getSilenceGate().getSkippedBlocks();
    for (int32_t b = 0; b < 8; ++b, ++block)
        render(block);
    const uint64_t skippedAsleep = rigs[0].engine.getSilenceGate().getSkippedBlocks() - skipped;
    const int32_t woken = block;
    {
        const HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
        both([](q3enginetest::EngineRig& rig)
             { rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 7, 64.f, 90.f); });
    }
    for (int32_t b = 0; b < 40; ++b, ++block)
        render(block);
    const RealTimeGuard::Report report = RealTimeGuard::disarm();
    EXPECT_EQ(report.audio.allocations, 0);
    EXPECT_EQ(report.audio.locks, 0);
    EXPECT_EQ(report.workers.allocations, 0);
    EXPECT_EQ(report.workers.locks, 0);
    ASSERT_GT(loudest, 0.01f) << "the note sounds";
    ASSERT_GE(asleepAt, 0) << "the gate never slept; last sound at block " << tailEnd;
    EXPECT_GE(asleepAt - tailEnd, int32_t(HB_SilenceGate::kQuietSeconds * perSecond) - 1)
        << "it slept before the quiet span after the tail";
    EXPECT_EQ(skippedAsleep, 8u) << "the reverb at rest steps through whole blocks";
    EXPECT_FALSE(rigs[0].engine.getSilenceGate().isAsleep());
    EXPECT_GT(lastSound, woken) << "a note wakes it";
    EXPECT_EQ(firstApart, -1) << "the engine that never slept";
}

} // namespace
