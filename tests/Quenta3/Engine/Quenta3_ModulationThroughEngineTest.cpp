// Modulation sources at work in the whole product engine, measured from the rendered output: an
// envelope on the grid amplifier shapes a played note, an LFO routed by a matrix slot to a
// filter's cutoff moves the spectrum.

#include "Engine/Midi/HB_MidiEvent.h"
#include "Modulation/Quenta3_Envelope.h"
#include "Quenta3_EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int32_t kBlock = 64;
constexpr int32_t kWindow = 960;
constexpr double kRate = 48000.0;
constexpr float kEnvelope1 = 5.f; // the amplifier's sources: "Gate", "MSEG 1" .. "MSEG 4", "Envelope 1" ..

struct PlayingRig
{
    PlayingRig() { rig.readyToPlay(kBlock); }
    // Parameter moves glide over 50 ticks: let them arrive before a note starts.
    void settle()
    {
        for (int32_t b = 0; b < 64; ++b)
            rig.render(kBlock);
    }
    void key(bool on) { rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, 60.f, on ? 100.f : 0.f); }
    // The level over the 960 samples (five periods of key 60) up to each 64-sample block.
    std::vector<float> levels(double seconds)
    {
        std::vector<float> x(kWindow, 0.f), out;
        for (int32_t b = 0; b < static_cast<int32_t>(seconds * kRate / kBlock); ++b)
        {
            rig.render(kBlock);
            x.insert(x.end(), rig.left.begin(), rig.left.end());
            out.push_back(q3enginetest::blockRms(std::vector<float>(x.end() - kWindow, x.end())));
        }
        return out;
    }
    std::vector<float> samples(double seconds)
    {
        std::vector<float> out;
        for (int32_t b = 0; b < static_cast<int32_t>(seconds * kRate / kBlock); ++b)
        {
            rig.render(kBlock);
            out.insert(out.end(), rig.left.begin(), rig.left.end());
        }
        return out;
    }
    q3enginetest::EngineRig rig;
};

double seconds(size_t blocks)
{
    return static_cast<double>(blocks) * kBlock / kRate;
}

size_t firstAtOrAbove(const std::vector<float>& v, float level)
{
    return static_cast<size_t>(std::find_if(v.begin(), v.end(), [level](float x) { return x >= level; }) -
                               v.begin());
}

size_t firstBelow(const std::vector<float>& v, float level)
{
    return static_cast<size_t>(std::find_if(v.begin(), v.end(), [level](float x) { return x < level; }) -
                               v.begin());
}

// Share of a frame's energy above 1.5 kHz, from a Hann-windowed DFT.
double brightness(const std::vector<float>& x, size_t from, size_t n)
{
    double high = 0.0, total = 0.0;
    for (size_t k = 1; k < n / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double w =
                0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n));
            const double p = 2.0 * M_PI * static_cast<double>(k * i) / static_cast<double>(n);
            re += w * x[from + i] * std::cos(p);
            im -= w * x[from + i] * std::sin(p);
        }
        const double e = re * re + im * im;
        total += e;
        if (static_cast<double>(k) * kRate / static_cast<double>(n) > 1500.0) high += e;
    }
    return total > 0.0 ? high / total : 0.0;
}

} // namespace

TEST(Quenta3ModulationThroughEngine, AnEnvelopeOnTheAmplifierShapesThePlayedNote)
{
    PlayingRig p;
    p.rig.set("GridAmp", "Amp1Src", kEnvelope1);
    p.rig.set("Env1", "Attack", 30.f);  // 0.324 s
    p.rig.set("Env1", "Decay", 40.f);   // 0.768 s
    p.rig.set("Env1", "Sustain", 50.f); // half the peak
    p.rig.set("Env1", "Release", 30.f); // 0.324 s
    p.rig.set("Env1", "Vel", 0.f);
    p.settle();
    p.key(true);
    const std::vector<float> held = p.levels(2.0);
    const float peak = *std::max_element(held.begin(), held.end());
    ASSERT_GT(peak, 0.01f) << "the note sounds";
    const size_t top = firstAtOrAbove(held, 0.98f * peak);
    EXPECT_NEAR(seconds(top), EnvelopeTiming::time(30.f), 0.03) << "attack";
    EXPECT_LT(held[2], 0.2f * peak) << "the note starts quietly";
    const float sustain = held.back();
    EXPECT_NEAR(sustain / peak, 0.5f, 0.05f) << "sustain";
    // the decay has done nearly all of its way one decay time after the peak
    const size_t decayed = top + static_cast<size_t>(EnvelopeTiming::time(40.f) * kRate / kBlock);
    EXPECT_NEAR(held[decayed] / peak, 0.5f, 0.06f) << "decay";
    EXPECT_GT(held[top + (decayed - top) / 4] / peak, 0.55f) << "still on its way down";

    p.key(false);
    const std::vector<float> released = p.levels(0.6);
    const size_t tenth = firstBelow(released, 0.1f * sustain); // a third of the release's decades
    EXPECT_NEAR(seconds(tenth), EnvelopeTiming::time(30.f) / 3.0, 0.03) << "release";
    EXPECT_LT(released.back(), 0.001f * peak);
}

TEST(Quenta3ModulationThroughEngine, AnLfoOnTheFilterCutoffMovesTheSpectrum)
{
    auto sweep = [](float depth)
    {
        PlayingRig p;
        p.rig.engine.getVoiceGrid()->setCellActive(1, 0, 1); // "Filter1" below "Osc1"
        p.rig.set("Filter1", "Cut", 60.f);
        p.rig.set("LFO1", "Rate", 0.f);   // a quarter note at 120 BPM: 2 Hz
        p.rig.set("MM1", "Source", 18.f); // "LFO 1"
        p.rig.set("MM1", "Dest1", static_cast<float>(p.rig.index("Filter1", "Cut")));
        p.rig.set("MM1", "Depth1", depth);
        p.settle();
        p.key(true);
        const std::vector<float> x = p.samples(0.75);
        std::vector<double> shares;
        for (size_t from = 12000; from + 1024 <= x.size(); from += 1200) // 25 ms apart over one cycle
            shares.push_back(brightness(x, from, 1024));
        const auto [low, high] = std::minmax_element(shares.begin(), shares.end());
        return std::make_pair(*low, *high);
    };
    const auto [steadyLow, steadyHigh] = sweep(0.f);
    const auto [movedLow, movedHigh] = sweep(60.f);
    EXPECT_LT(steadyHigh / steadyLow, 1.05) << "without the slot the spectrum stays";
    EXPECT_GT(movedHigh / movedLow, 5.0)
        << "the LFO opens and closes the filter: " << movedLow << " .. " << movedHigh;
    EXPECT_GT(movedHigh, steadyHigh) << "opened above the unmodulated cutoff";
}

TEST(Quenta3ModulationThroughEngine, AHostModulationOfTheCutoffMovesTheSpectrumWhileItLasts)
{
    PlayingRig p;
    p.rig.engine.getVoiceGrid()->setCellActive(1, 0, 1); // "Filter1" below "Osc1"
    p.rig.set("Filter1", "Cut", 40.f);
    p.settle();
    const int32_t cut = p.rig.index("Filter1", "Cut");
    auto modulate = [&](int16_t key, float amount)
    { p.rig.engine.setParameterModulation(cut, 0, -1, key, 0, -1, amount); };
    auto frameBrightness = [&]()
    {
        const std::vector<float> x = p.samples(0.1);
        return brightness(x, x.size() - 1024, 1024);
    };
    p.key(true);
    p.samples(0.1);
    const double plain = frameBrightness();

    modulate(-1, 40.f); // every note
    const double opened = frameBrightness();
    EXPECT_GT(opened, 3.0 * plain) << "the modulation opens the filter: " << plain << " -> " << opened;
    EXPECT_EQ(p.rig.get("Filter1", "Cut"), 40.f) << "the parameter's own value stays";

    modulate(-1, 0.f); // the host ends it
    const double ended = frameBrightness();
    EXPECT_NEAR(ended / plain, 1.0, 0.1) << "back to the unmodulated sound";

    modulate(72, 40.f); // a key that is not playing
    const double otherKey = frameBrightness();
    EXPECT_NEAR(otherKey / plain, 1.0, 0.1) << "modulation of another note leaves this one";
    modulate(60, 40.f);
    EXPECT_GT(frameBrightness(), 3.0 * plain) << "modulation of this note opens it";
    EXPECT_EQ(p.rig.get("Filter1", "Cut"), 40.f);
}
