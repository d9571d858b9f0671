// Rendering the voices on four lanes (the audio thread and three workers) must give exactly what
// one lane gives: every voice reads only its own data and the per-channel state written before
// the voice phase.

#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "AllocationCounter.h"
#include "Voice_SimpleCircuitTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using simplevoicetest::Circuit;
using simplevoicetest::SimpleVoiceRig;
using simplevoicetest::ToneModule;

namespace
{

constexpr int32_t kVoices = 16;
constexpr int32_t kBlocks = 48;

struct LaneRig : SimpleVoiceRig
{
    explicit LaneRig(bool multiCore, bool hostPool = false) : SimpleVoiceRig(kVoices)
    {
        tone = addTone();
        // a host's pool of the caller and three threads that run together; in turn the caller's
        // lane comes first (it takes every voice) or last (it finds none left)
        if (hostPool)
            engine.requestExec = [this](uint32_t n)
            {
                const bool callerFirst = (++requests & 1) != 0;
                if (callerFirst) engine.exec(0);
                std::vector<std::thread> lanes;
                for (uint32_t t = 1; t < n; ++t)
                    lanes.emplace_back([this, t] { engine.exec(t); });
                for (std::thread& lane : lanes)
                    lane.join();
                if (!callerFirst) engine.exec(0);
                return true;
            };
        engage();
        tone->pitchWheelIndex = controllerIndex(Circuit::kCtrlPitchWheel);
        setMultiCore(multiCore);
    }

    // The same phrase for every rig: 16 notes on four channels at different samples, per-channel
    // bends, pressure of both kinds, and releases so that voices finish along the way.
    void playBlock(int32_t block)
    {
        if (block == 0)
            for (int32_t v = 0; v < kVoices; ++v)
                noteOn(v % 4, 40 + 3 * v, 40.f + 5.f * v, static_cast<uint32_t>(v * 4));
        event(kMidiEventPitchBend, block % 4, static_cast<uint32_t>(block % 64), 0.f, std::sin(0.3f * block));
        if (block == 5) event(kMidiEventPressure, 1, 12, -1.f, 0.6f);
        if (block == 7) event(kMidiEventPressure, 2, 30, 46.f, 0.9f);
        if (block >= 20 && block < 20 + kVoices) noteOff((block - 20) % 4, 40 + 3 * (block - 20), 8);
    }

    ToneModule* tone;
    int32_t requests = 0;
};

} // namespace

TEST(VoiceLanes, FourLanesRenderWhatOneLaneRenders)
{
    for (const bool hostPool : {false, true})
    {
        SCOPED_TRACE(hostPool ? "the host's pool" : "the circuit's own workers");
        LaneRig one(false, hostPool);
        LaneRig four(true, hostPool);
        // the host's pool lets the caller run last in turn; the circuit's own workers need the
        // audio thread to hold a voice until one of them wakes
        four.tone->holdsUntilAWorkerRenders = !hostPool;
        double energy = 0.0;
        for (int32_t block = 0; block < kBlocks; ++block)
        {
            one.playBlock(block);
            four.playBlock(block);
            one.render();
            four.render();
            for (int32_t c = 0; c < 2; ++c)
            {
                std::vector<float> mixOne(64, 0.f), mixFour(64, 0.f);
                for (int32_t v = 0; v < kVoices; ++v)
                {
                    const float* a = one.voiceChannel(v, c);
                    const float* b = four.voiceChannel(v, c);
                    ASSERT_TRUE(a && b);
                    for (int32_t i = 0; i < 64; ++i)
                    {
                        ASSERT_EQ(a[i], b[i])
                            << "block " << block << " voice " << v << " channel " << c << " sample " << i;
                        mixOne[i] += a[i];
                        mixFour[i] += b[i];
                        energy += std::fabs(a[i]);
                    }
                }
                ASSERT_EQ(mixOne, mixFour) << "block " << block;
            }
            for (int32_t v = 0; v < kVoices; ++v)
                ASSERT_EQ(one.circuit->isVoiceSilent(one.circuit->getHandle(v)),
                          four.circuit->isVoiceSilent(four.circuit->getHandle(v)))
                    << "block " << block << " voice " << v;
            // the engine's rows: the last-assigned voice's, published whole once the lanes have joined
            const globalData& a = one.engine.globals;
            const globalData& b = four.engine.globals;
            ASSERT_EQ(a.modSignalCount, b.modSignalCount);
            for (int32_t r = 1; r < a.modSignalCount; ++r)
                for (int32_t q = 0; q < 16; ++q)
                    ASSERT_EQ(a.modSignals[r][q], b.modSignals[r][q])
                        << "block " << block << " row " << r << " at " << q;
        }
        EXPECT_EQ(one.tone->rendersAway.load(), 0) << "one lane: the audio thread renders every voice";
        EXPECT_GT(four.tone->rendersAway.load(), 0) << "four lanes: the workers took voices too";
        // the phrase made sound and let every voice finish
        EXPECT_GT(energy, 100.0);
        EXPECT_EQ(one.circuit->getNoteCounter().getNoteCount(-1, -1), 0);
        if (hostPool)
        {
            EXPECT_GT(four.requests, 0);
        }
    }
}

// The whole phrase on the audio thread, on one lane and on four: notes, controllers, steals of
// finished voices, waking and waiting for the workers.
TEST(VoiceLanes, ThePhraseAllocatesNothingOnTheAudioThread)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "allocations are not counted under the sanitizer";
    for (const bool multiCore : {false, true})
    {
        LaneRig rig(multiCore);
        rig.render(); // first block: lazily sized engine state is not the render's
        AllocationCounter::start();
        for (int32_t block = 0; block < kBlocks; ++block)
        {
            rig.playBlock(block);
            rig.render();
        }
        EXPECT_EQ(AllocationCounter::stop(), 0) << (multiCore ? "four lanes" : "one lane");
    }
}
