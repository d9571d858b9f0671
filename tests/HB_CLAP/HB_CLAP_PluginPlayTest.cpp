// The plug-in played as a host plays it: lifecycle on the main thread, process on an audio thread,
// notes through the CLAP event list, measured in the rendered samples.

#include "ClapTestHost.h"
#include "HB_CLAP_Entry.h"
#include "RealTimeGuard.h"
#include "ToneMeasurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{

struct PlayTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(clap_entry.init("Quenta3.clap")); }
    void TearDown() override { clap_entry.deinit(); }
};

double playRms(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return x.size() > from ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

bool allFinite(const std::vector<float>& x)
{
    for (float s : x)
        if (!std::isfinite(s)) return false;
    return true;
}

} // namespace

TEST_F(PlayTest, ANotePlaysAtItsPitch)
{
    claptest::PluginRig rig(clap_entry);
    ASSERT_TRUE(rig.create());
    ASSERT_TRUE(rig.activate(48000.0, 512));
    rig.readyToPlay();
    claptest::InputEvents on;
    on.noteOn(10, 57);
    const std::vector<float> note = rig.play(48000, 256, on);
    ASSERT_TRUE(allFinite(note));
    EXPECT_GT(playRms(note, 12000), 0.01);
    EXPECT_NEAR(tonemeasure::centsBetween(tonemeasure::fundamentalFromCrossings(note, 48000.0, 12000),
                                          tonemeasure::keyFrequency(57)),
                0.0, 15.0);
}

TEST_F(PlayTest, ANoteStartsAtItsTimeInTheBlock)
{
    for (uint32_t time : {0u, 3u, 17u, 100u, 230u})
    {
        claptest::PluginRig rig(clap_entry);
        ASSERT_TRUE(rig.create());
        ASSERT_TRUE(rig.activate(48000.0, 512));
        rig.readyToPlay();
        claptest::InputEvents on;
        on.noteOn(time, 69, 1.0);
        const std::vector<float> out = rig.play(512, 256, on);
        size_t onset = 0;
        while (onset < out.size() && std::fabs(out[onset]) < 1e-6f)
            ++onset;
        const auto* latency = rig.ext<clap_plugin_latency>(CLAP_EXT_LATENCY);
        ASSERT_NE(latency, nullptr);
        // at the reported latency: a voice starts on the 4-sample step its time falls in, and its
        // envelope's first sample is 0
        const uint32_t start = time / 4 * 4 + latency->get(rig.plugin);
        EXPECT_GE(onset, start) << time;
        EXPECT_LE(onset, start + 2) << time;
    }
}

// A phrase rendered at any host block size, also one that changes every call: a note at frame 0
// starts at the latency the plug-in reports (its first sample is its envelope's zero), and the
// samples agree with those of 4096-sample blocks within float rounding.
TEST_F(PlayTest, APhraseSoundsTheSameAtEveryHostBlockSize)
{
    struct Step
    {
        uint32_t frame;
        int16_t key;
        bool on;
    };
    const Step phrase[] = {{0, 60, true},     {333, 64, true},   {1001, 67, true}, {2100, 60, false},
                           {2111, 72, true},  {4321, 64, false}, {4322, 64, true}, {6000, 67, false},
                           {7777, 72, false}, {8000, 64, false}};
    const uint32_t frames = 12000;
    for (double rate : {44100.0, 48000.0})
    {
        const std::vector<uint32_t> changing = {1, 300, 7, 64, 13, 4096, 100, 63, 65, 2};
        std::vector<float> reference;
        for (const std::vector<uint32_t>& blocks : std::vector<std::vector<uint32_t>>{
                 {4096}, {1}, {7}, {16}, {37}, {64}, {100}, {256}, {1000}, changing})
        {
            const std::string name = blocks.size() == 1 ? std::to_string(blocks[0]) : "changing lengths";
            SCOPED_TRACE(std::to_string(rate) + " Hz, blocks of " + name);
            claptest::PluginRig rig(clap_entry);
            ASSERT_TRUE(rig.create());
            ASSERT_TRUE(rig.activate(rate, 4096));
            rig.readyToPlay();
            rig.audio.run([&] { rig.plugin->reset(rig.plugin); });
            std::vector<float> out;
            for (uint32_t at = 0, call = 0, block = blocks[0]; at < frames;
                 at += block, block = blocks[++call % blocks.size()])
            {
                claptest::InputEvents events;
                for (const Step& s : phrase)
                    if (s.frame >= at && s.frame < at + block)
                    {
                        if (s.on)
                            events.noteOn(s.frame - at, s.key, 0.9);
                        else
                            events.noteOff(s.frame - at, s.key);
                    }
                rig.process(block, events);
                out.insert(out.end(), rig.left.begin(), rig.left.end());
            }
            out.resize(frames);
            const auto* latency = rig.ext<clap_plugin_latency>(CLAP_EXT_LATENCY);
            ASSERT_NE(latency, nullptr);
            size_t onset = 0;
            while (onset < out.size() && out[onset] == 0.f)
                ++onset;
            EXPECT_EQ(onset, latency->get(rig.plugin) + 1);
            if (reference.empty())
            {
                reference = out;
                continue;
            }
            float peak = 0.f, error = 0.f;
            for (size_t i = 0; i < frames; ++i)
            {
                peak = std::max(peak, std::fabs(reference[i]));
                error = std::max(error, std::fabs(out[i] - reference[i]));
            }
            if (error > 0.f)
                std::printf("[ block size ] %.0f Hz, blocks of %s: worst difference %.1f dB\n", rate,
                            name.c_str(), 20.0 * std::log10(error / peak));
            else
                std::printf("[ block size ] %.0f Hz, blocks of %s: the same samples\n", rate, name.c_str());
            EXPECT_LE(error, 1e-6f * peak);
        }
    }
}

// The transport starting, with "ResetMidiCtrls" at "YES" (the default), resets controllers and
// nothing that sounds: a held chord (joined by a note in the same block) and a release tail play
// on exactly as without the start, so no step and no burst; the step is measured besides.
TEST_F(PlayTest, TheTransportStartCutsNoNoteAndNoTail)
{
    auto largestStep = [](const std::vector<float>& x, size_t from, size_t to)
    {
        float step = 0.f;
        for (size_t i = from + 1; i < to; ++i)
            step = std::max(step, std::fabs(x[i] - x[i - 1]));
        return step;
    };
    const uint32_t start = 256 * 41; // frames before the transport starts
    for (bool released : {false, true})
    {
        SCOPED_TRACE(released ? "a release tail" : "a held chord");
        std::vector<float> outputs[2];
        for (bool transport : {false, true})
        {
            claptest::PluginRig rig(clap_entry);
            ASSERT_TRUE(rig.create());
            ASSERT_TRUE(rig.activate(48000.0, 512));
            rig.readyToPlay();
            clap_event_transport playing{};
            playing.header = {sizeof(playing), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
            playing.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
            playing.tempo = 120.0;
            playing.tsig_num = playing.tsig_denom = 4;
            std::vector<float>& out = outputs[transport];
            for (uint32_t at = 0; at < start + 256 * 8; at += 256)
            {
                claptest::InputEvents events;
                if (at == 0)
                    for (int16_t key : {48, 52, 55})
                        events.noteOn(0, key, 1.0);
                if (released && at == start - 256)
                    for (int16_t key : {48, 52, 55})
                        events.noteOff(200, key);
                if (!released && at == start) events.noteOn(100, 60, 1.0);
                rig.process(256, events, transport && at >= start ? &playing : nullptr);
                out.insert(out.end(), rig.left.begin(), rig.left.end());
            }
        }
        const std::vector<float>& out = outputs[1];
        const float before = largestStep(out, start - 256 * 4, start);
        ASSERT_GT(before, 0.f);
        EXPECT_LE(largestStep(out, start - 1, out.size()), 1.5f * before);
        EXPECT_TRUE(outputs[0] == outputs[1]);
    }
}

// The sound a new instance starts with leaves headroom: a dense chord at full velocity, held past
// the moment its unison voices come into phase, peaks below -1 dBFS on both channels.
TEST_F(PlayTest, TheStartUpSoundLeavesHeadroomForADenseChord)
{
    claptest::PluginRig rig(clap_entry);
    ASSERT_TRUE(rig.create());
    ASSERT_TRUE(rig.activate(48000.0, 512));
    claptest::InputEvents chord;
    for (int16_t key : {48, 52, 55, 59, 60, 64, 67, 72})
        chord.noteOn(0, key, 1.0);
    float peak = 0.f;
    for (uint32_t at = 0; at < 48000 * 3; at += 512)
    {
        rig.process(512, at == 0 ? chord : claptest::InputEvents());
        for (size_t i = 0; i < rig.left.size(); ++i)
            peak = std::max({peak, std::fabs(rig.left[i]), std::fabs(rig.right[i])});
    }
    EXPECT_GT(peak, 0.1f); // it sounds
    EXPECT_LT(20.0 * std::log10(peak), -1.0);
}

// Share of the energy above 1.5 kHz in the last 1024 samples.
double shareAbove1500Hz(const std::vector<float>& x)
{
    const std::vector<double> db = tonemeasure::spectrumDb(x, x.size() - 1024, 10);
    double high = 0.0, total = 0.0;
    for (size_t k = 1; k < db.size(); ++k)
    {
        const double e = std::pow(10.0, db[k] / 10.0);
        total += e;
        if (static_cast<double>(k) * 48000.0 / 1024.0 > 1500.0) high += e;
    }
    return high / total;
}

// A host's modulation of the filter cutoff, sent as CLAP events, opens the filter while it lasts
// (for every key, or for the playing key only) and ends when the host sends zero.
TEST_F(PlayTest, AHostModulationOfTheCutoffMovesTheSpectrumWhileItLasts)
{
    claptest::PluginRig rig(clap_entry);
    ASSERT_TRUE(rig.create());
    ASSERT_TRUE(rig.activate(48000.0, 512));
    rig.readyToPlay(64);
    Quenta3_AudioMan* engine = rig.engine();
    engine->getVoiceGrid()->setCellActive(1, 0, 1); // "Filter1" below "Osc1": the start-up voice skips it
    const HB_parameter* cut = engine->findParameter("Filter1", "Cut");
    ASSERT_TRUE(cut && cut->publishedNumber >= 0);
    claptest::InputEvents closed;
    closed.param(0, static_cast<clap_id>(cut->publishedNumber), 40.0);
    rig.play(64 * 64, 64, closed);
    claptest::InputEvents on;
    on.noteOn(0, 60, 0.8);
    rig.play(4800, 64, on);
    auto brightnessAfter = [&](int16_t key, double amount)
    {
        claptest::InputEvents mod;
        mod.add(clap_event_param_mod{{sizeof(clap_event_param_mod), 0, 0, CLAP_EVENT_PARAM_MOD, 0},
                                     static_cast<clap_id>(cut->publishedNumber), nullptr, -1, -1, 0, key, amount});
        return shareAbove1500Hz(rig.play(4800, 64, mod));
    };
    const double plain = brightnessAfter(-1, 0.0);
    const double opened = brightnessAfter(-1, 40.0);
    EXPECT_GT(opened, 3.0 * plain) << "the modulation opens the filter: " << plain << " -> " << opened;
    EXPECT_NEAR(brightnessAfter(-1, 0.0) / plain, 1.0, 0.1) << "the host ends it";
    EXPECT_NEAR(brightnessAfter(72, 40.0) / plain, 1.0, 0.1) << "a key that is not playing";
    EXPECT_GT(brightnessAfter(60, 40.0), 3.0 * plain) << "the playing key";
    EXPECT_EQ(engine->getParameterValue(cut->paramNumber, false), 40.f) << "the parameter's own value";
}
