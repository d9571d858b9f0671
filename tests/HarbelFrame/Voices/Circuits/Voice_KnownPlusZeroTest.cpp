// A voice's record names the channel buffers it knows to hold +0 (globalData::plusZeroChannels)
// after each refresh, take and clear; a reader takes those buffers for +0 without reading them, so
// a buffer named must hold +0 in every sample, and the ones a refresh can know of are named.

#include "Voices/Circuits/HB_ManagedGlobalData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace
{

// One channel's part in a refresh: what the voice's buffer holds and whether its last module
// noted it as +0, whether the refresh takes it, what the engine's holds and whether the engine's
// is noted as +0 (unmoved.engineAtZero).
struct ChannelCase
{
    float voice;
    bool noted; // only of a voice at +0
    bool taken;
    float engine;
    bool engineNoted; // only of an engine at +0
};

std::vector<ChannelCase> everyChannelCase()
{
    std::vector<ChannelCase> all;
    for (const float voice : {0.f, 0.5f})
        for (const bool noted : {false, true})
            for (const bool taken : {false, true})
                for (const float engine : {0.f, -0.f, 0.25f})
                    for (const bool engineNoted : {false, true})
                    {
                        if ((noted && voice != 0.f) || (engineNoted && std::bit_cast<uint32_t>(engine) != 0u))
                            continue;
                        all.push_back({voice, noted, taken, engine, engineNoted});
                    }
    return all;
}

bool holdsPlusZero(const float* x)
{
    return std::all_of(x, x + 64, [](float v) { return std::bit_cast<uint32_t>(v) == 0u; });
}

// Each channel case in a buffer of its own, through one refresh of a record that rendered before.
TEST(VoiceKnownPlusZero, ARefreshNamesOnlyBuffersAtPlusZeroAndAllItCanKnow)
{
    const std::vector<ChannelCase> cases = everyChannelCase();
    const int32_t buffers = static_cast<int32_t>(cases.size());
    ASSERT_LT(buffers, 63);
    std::vector<float> engineChannels(static_cast<size_t>(buffers) * 64, 0.f);
    globalData engine{};
    engine.busScratch = engineChannels.data();
    engine.totalTicks = 40;
    ManagedGlobalData voice(engine, buffers);
    voice.refreshFrom(engine, 0, -1); // a voice that rendered: its buffers are its own
    uint64_t noted = 0;
    uint64_t taken = 0;
    uint64_t engineNoted = 0;
    for (int32_t c = 0; c < buffers; ++c)
    {
        const ChannelCase& k = cases[static_cast<size_t>(c)];
        std::fill_n(voice.channel(c), 64, k.voice);
        std::fill_n(engineChannels.data() + c * 64, 64, k.engine);
        noted |= k.noted ? uint64_t{1} << c : 0;
        taken |= k.taken ? uint64_t{1} << c : 0;
        engineNoted |= k.engineNoted ? uint64_t{1} << c : 0;
    }
    voice.notePlusZeroChannels(noted, engine.totalTicks, 0, 4); // the whole sub-block
    voice.refreshFrom(engine, 0, -1, taken, 0, {0, engineNoted});
    for (int32_t c = 0; c < buffers; ++c)
    {
        const ChannelCase& k = cases[static_cast<size_t>(c)];
        const bool named = ((voice.plusZeroChannels >> c) & 1u) != 0;
        const bool knowable =
            (k.taken && k.engineNoted) || (!k.taken && k.noted) || (k.noted && k.engineNoted);
        const auto what = [&]
        {
            return ::testing::Message()
                   << "voice " << k.voice << (k.noted ? " noted" : "") << ", " << (k.taken ? "taken" : "left")
                   << ", engine " << k.engine << (k.engineNoted ? " noted" : "");
        };
        EXPECT_TRUE(!named || holdsPlusZero(voice.channel(c))) << what();
        EXPECT_EQ(named, knowable) << what();
    }
    EXPECT_EQ(voice.plusZeroChannels >> buffers, 0u);
}

// A take and a clear know every buffer when the buffers end up clear, none otherwise; the record
// part of a refresh alone takes the engine's record, which knows nothing.
TEST(VoiceKnownPlusZero, TakesAndClearsNameEveryBufferOnlyWhenClear)
{
    constexpr int32_t kBuffers = 6;
    std::vector<float> engineChannels(kBuffers * 64, 0.f);
    globalData engine{};
    engine.busScratch = engineChannels.data();
    ManagedGlobalData voice(engine, kBuffers);
    const uint64_t all = (uint64_t{1} << kBuffers) - 1;
    voice.clearChannels();
    EXPECT_EQ(voice.plusZeroChannels, all);
    engineChannels[3 * 64 + 5] = 0.5f;
    voice.takeChannels(engine, false);
    EXPECT_EQ(voice.plusZeroChannels, 0u);
    std::fill(engineChannels.begin(), engineChannels.end(), 0.f);
    voice.takeChannels(engine, true);
    EXPECT_EQ(voice.plusZeroChannels, all);
    for (int32_t c = 0; c < kBuffers; ++c)
        EXPECT_TRUE(holdsPlusZero(voice.channel(c))) << c;
    voice.takeChannels(engine, true); // clear over clear: nothing copied, still known
    EXPECT_EQ(voice.plusZeroChannels, all);
    voice.refreshRecord(engine, 0, 0, -1);
    EXPECT_EQ(voice.plusZeroChannels, 0u);
}

} // namespace
