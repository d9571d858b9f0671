// A factory preset sounds the same whichever presets were played before it: each target renders a
// chord in a fresh engine, and again in an engine that first loaded and played another preset. The
// takes compare by peak, by the level of the note's onset (where a leftover shows first: the
// oscillator's first crossfade reads the wave the voice played last), by the onset's octave bands,
// and sample by sample. The fresh engine first renders silence for as long as a take lasts: tempo-
// synced modulation follows the engine's running time, so only then do the takes match bit for bit.

#include "../Engine/Quenta3_EngineTestRig.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "ToneMeasurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr float kRate = 48000.f;
constexpr int32_t kBlock = 256;
constexpr int kChord[] = {48, 52, 55, 59};
constexpr float kVelocity = 0.8f * 127.f;
constexpr int32_t kHeldBlocks = 280;   // 1.5 s
constexpr int32_t kReleaseBlocks = 95; // 0.5 s
constexpr int32_t kTailBlocks = 400;   // before the next load
constexpr int32_t kTakeBlocks = 20 + kHeldBlocks + kReleaseBlocks + kTailBlocks;
// Takes compared by sample match bit for bit but for one target after itself, far below hearing:
// "Acid Kettle"'s onset parts by 5e-8, as the Cascade filter's solver keeps its last changes (its
// first guess) through a reset. Its row allows this much.
constexpr float kMostResidue = 1e-4f; // -80 dBFS
constexpr int kOnsetOrder = 12;       // 85 ms from the note on
constexpr size_t kOnsetSamples = size_t(1) << kOnsetOrder;

std::string bankText(const std::string& name)
{
    const fs::path path = fs::path(Q3_SOURCE_DIR) / "Projects/Quenta3/Presets/Factory" / (name + ".vqp");
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Take
{
    std::vector<float> left, right;
};

// Loads the preset, lets the load's fade-in pass, and plays the chord; its tail rings out after.
Take playChord(q3enginetest::EngineRig& rig, const std::string& preset)
{
    EXPECT_TRUE(rig.engine.setStateInfo(preset.data(), static_cast<int32_t>(preset.size())));
    for (int32_t b = 0; b < 20; ++b)
        rig.render(kBlock, kRate);
    for (int key : kChord)
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), kVelocity);
    Take take;
    for (int32_t b = 0; b < kHeldBlocks + kReleaseBlocks; ++b)
    {
        if (b == kHeldBlocks)
            for (int key : kChord)
                rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), 0.f);
        rig.render(kBlock, kRate);
        take.left.insert(take.left.end(), rig.left.begin(), rig.left.end());
        take.right.insert(take.right.end(), rig.right.begin(), rig.right.end());
    }
    for (int32_t b = 0; b < kTailBlocks; ++b)
        rig.render(kBlock, kRate);
    return take;
}

double toDb(double x)
{
    return 20.0 * std::log10(std::max(x, 1e-12));
}

double peakDb(const Take& t)
{
    float peak = 0.f;
    for (const std::vector<float>* side : {&t.left, &t.right})
        for (float x : *side)
            peak = std::max(peak, std::abs(x));
    return toDb(peak);
}

// The first sample of the note: the engine's latency puts it a little after the note on.
size_t noteStart(const Take& t)
{
    for (size_t i = 0; i < t.left.size(); ++i)
        if (t.left[i] != 0.f || t.right[i] != 0.f) return i;
    return 0;
}

double onsetRmsDb(const Take& t, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < from + kOnsetSamples; ++i)
        sum += double(t.left[i]) * t.left[i] + double(t.right[i]) * t.right[i];
    return toDb(std::sqrt(sum / (2.0 * kOnsetSamples)));
}

// Octave bands from 62.5 Hz to 16 kHz of the left side's onset, dB of their summed power.
std::vector<double> onsetBandsDb(const Take& t, size_t from)
{
    const std::vector<double> magnitude = tonemeasure::magnitudeSpectrum(t.left, from, kOnsetOrder);
    const double binHz = kRate / double(kOnsetSamples);
    std::vector<double> bands;
    for (double low = 62.5; low < 16000.0; low *= 2.0)
    {
        double power = 0.0;
        for (size_t j = size_t(low / binHz); j < size_t(2.0 * low / binHz) && j < magnitude.size(); ++j)
            power += magnitude[j] * magnitude[j];
        bands.push_back(10.0 * std::log10(std::max(power, 1e-24)));
    }
    return bands;
}

float largestDifference(const Take& a, const Take& b)
{
    float most = 0.f;
    for (size_t i = 0; i < a.left.size(); ++i)
        most = std::max({most, std::abs(a.left[i] - b.left[i]), std::abs(a.right[i] - b.right[i])});
    return most;
}

struct Case
{
    const char* target;
    std::vector<const char*> before; // each played, in an engine of its own, before the target
    float residue = 0.f;             // the largest difference of a sample allowed
};

// Targets whose takes repeat exactly in a fresh engine (no noise or random phases drawn from the
// process's shared generators), after presets of other oscillators, FM, physical models, the
// additive renderer and long tails still sounding at the load; "Drawbar Hall" plays the additive
// renderer. The reverb's LFOs stand still while a sound leaves the module off its grid ("Kick
// Tin"): the reverberant targets' tails show whether a load starts them again. "Modal Tom" strikes
// its resonator with the exciter, which a new voice holds until the engine's trigger comes. The
// mono presets glide their first note from a new engine's glide pitch, not from the sound before's
// last note, and their chord's steals reach voices the sound before played: those start from a new
// voice's key ("Acid Kettle", "Copper Lead", "Soft Horn"), "Iron Pulley"'s FM feedback from silence
// (its fourth voice sounded in the chords before it). "Step Gate"'s delay draws its noise floor from
// a generator of its own, which a load starts again.
const Case kCases[] = {
    {"Step Gate", {"Kick Tin", "Spectral Choir", "Step Gate", "Bowed Glass", "Cold Bell"}},
    {"Pluck Sprout", {"Kick Tin", "Thin Air", "Glass Orbit", "Deep Drone"}},
    {"Kick Tin", {"Brass Dawn", "Rising Tide", "Phase Runner"}},
    {"Drawbar Hall", {"Kick Tin", "Cold Bell"}},
    {"Rising Tide", {"Kick Tin", "Wood Mallet"}},
    {"Spectral Choir", {"Kick Tin"}},
    {"Bowed Glass", {"Kick Tin", "Comb Zither"}},
    {"Deep Drone", {"Kick Tin"}},
    {"Cold Bell", {"Kick Tin"}},
    {"Modal Tom", {"Wood Mallet", "Harp Strings", "Modal Tom"}},
    {"Acid Kettle", {"Kick Tin", "Brass Dawn", "Acid Kettle"}, kMostResidue},
    {"Copper Lead", {"Kick Tin", "Soft Horn"}},
    {"Soft Horn", {"Kick Tin", "Copper Lead"}},
    {"Iron Pulley", {"Kick Tin", "Deep Drone", "Iron Pulley"}},
};

} // namespace

TEST(Quenta3BankPresetAfterOthers, SoundsAsInAFreshEngine)
{
    for (const Case& c : kCases)
    {
        const std::string target = bankText(c.target);
        ASSERT_FALSE(target.empty()) << c.target;
        q3enginetest::EngineRig freshRig;
        for (int32_t b = 0; b < kTakeBlocks; ++b)
            freshRig.render(kBlock, kRate);
        const Take fresh = playChord(freshRig, target);
        const size_t start = noteStart(fresh);
        const double freshPeak = peakDb(fresh), freshOnset = onsetRmsDb(fresh, start);
        const std::vector<double> freshBands = onsetBandsDb(fresh, start);
        for (const char* before : c.before)
        {
            SCOPED_TRACE(std::string(c.target) + " after " + before);
            q3enginetest::EngineRig rig;
            playChord(rig, bankText(before));
            const Take after = playChord(rig, target);
            EXPECT_EQ(noteStart(after), start);
            EXPECT_NEAR(peakDb(after), freshPeak, 0.05);
            EXPECT_NEAR(onsetRmsDb(after, start), freshOnset, 0.05);
            const std::vector<double> bands = onsetBandsDb(after, start);
            for (size_t b = 0; b < bands.size(); ++b)
                EXPECT_NEAR(bands[b], freshBands[b], 0.1)
                    << "band from " << 62.5 * std::exp2(double(b)) << " Hz";
            EXPECT_LE(largestDifference(after, fresh), c.residue);
        }
    }
}

// Notes still held at a load stop there: the voices that played them feed nothing of the sound before
// into the new sound's effects, which then render, with no note, what they render in a fresh
// engine (a reverb or a delay that held an echo of the old chord would ring it out for seconds).
TEST(Quenta3BankPresetAfterOthers, NotesHeldThroughALoadLeaveNothingBehind)
{
    const Case cases[] = {
        {"Cold Bell", {"Deep Drone", "Cold Bell", "Kick Tin"}},
        {"Rising Tide", {"Cold Bell"}},
        {"Step Gate", {"Deep Drone"}},
    };
    constexpr int32_t kFadeBlocks = 20; // the load's fade-out and fade-in of the sound before
    constexpr int32_t kAfterBlocks = 400;
    for (const Case& c : cases)
    {
        const std::string target = bankText(c.target);
        q3enginetest::EngineRig freshRig;
        for (int32_t b = 0; b < kFadeBlocks + 100; ++b)
            freshRig.render(kBlock, kRate);
        ASSERT_TRUE(freshRig.engine.setStateInfo(target.data(), static_cast<int32_t>(target.size())));
        Take fresh;
        for (int32_t b = 0; b < kAfterBlocks; ++b)
        {
            freshRig.render(kBlock, kRate);
            if (b < kFadeBlocks) continue;
            fresh.left.insert(fresh.left.end(), freshRig.left.begin(), freshRig.left.end());
            fresh.right.insert(fresh.right.end(), freshRig.right.begin(), freshRig.right.end());
        }
        for (const char* before : c.before)
        {
            SCOPED_TRACE(std::string(c.target) + " after " + before + " held");
            q3enginetest::EngineRig rig;
            const std::string held = bankText(before);
            ASSERT_TRUE(rig.engine.setStateInfo(held.data(), static_cast<int32_t>(held.size())));
            for (int32_t b = 0; b < kFadeBlocks; ++b)
                rig.render(kBlock, kRate);
            for (int key : kChord)
                rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), kVelocity);
            for (int32_t b = 0; b < 100; ++b)
                rig.render(kBlock, kRate);
            ASSERT_TRUE(rig.engine.setStateInfo(target.data(), static_cast<int32_t>(target.size())));
            Take after;
            for (int32_t b = 0; b < kAfterBlocks; ++b)
            {
                rig.render(kBlock, kRate);
                if (b < kFadeBlocks) continue;
                after.left.insert(after.left.end(), rig.left.begin(), rig.left.end());
                after.right.insert(after.right.end(), rig.right.begin(), rig.right.end());
            }
            EXPECT_EQ(largestDifference(after, fresh), 0.f);
        }
    }
}
