// The product engine's output pinned: a table of situations (silence, a chord, notes that start and
// end inside a block, voice stealing, one and four lanes, the FX grid, the buses) each renders a
// fixed phrase, compared with its stored reference audio under an error bound. Work that makes the
// engine cheaper must stay within it; a deliberate change of the sound stores new references
// (`make reference-audio`). On one machine the samples also hash to a stored value, checked on
// request (ReferenceAudio.h).

#include "DSP/HB_FFT_Veclib.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Model/HB_GridCircuit.h"
#include "Quenta3_EngineTestRig.h"
#include "ReferenceAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

struct PinNote
{
    int32_t block;  // host block the event is queued before
    uint32_t stamp; // sample within that block
    float key;
    float velocity; // 0: note off
};

struct PinCase
{
    const char* name;
    int32_t block;   // host block size
    int32_t blocks;  // host blocks rendered
    int32_t lanes;   // 1, or several with multi-core on
    float ampSource; // "Amp1Src": 0 the gate, 5 "Envelope 1"
    float voices;    // "Logic1" "Voices"; 0 keeps the patch's
    bool fxGrid;     // the FX grid's first module on
    bool buses;      // lane 1 to Bus 1, sends and bus volumes up, balance panning
    std::vector<PinNote> notes;
    uint64_t expected; // this machine's FNV-1a over the bits of every left then right sample, block by block
};

void mixBits(uint64_t& hash, const std::vector<float>& samples)
{
    for (float x : samples)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        for (int32_t byte = 0; byte < 4; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xFFu;
            hash *= 0x100000001B3ull;
        }
    }
}

// A name the engine does not know would pin a situation other than the one the table names.
void set(q3enginetest::EngineRig& rig, const char* moduleKey, const char* name, float value)
{
    ASSERT_GE(rig.index(moduleKey, name), 0) << moduleKey << " " << name;
    rig.set(moduleKey, name, value);
}

void setUpCase(q3enginetest::EngineRig& rig, const PinCase& c)
{
    set(rig, "Voice", "MCAct", c.lanes > 1 ? 1.f : 0.f);
    rig.readyToPlay(c.block);
    set(rig, "GridAmp", "Amp1Src", c.ampSource);
    set(rig, "Osc1", "Voices", 2.f);
    set(rig, "Osc1", "Detune", 7.f);
    set(rig, "Filter1", "Mode", 3.f); // "Linear LP 24 dB"
    set(rig, "Filter1", "Cut", 90.f);
    set(rig, "Filter1", "Res", 50.f);
    rig.engine.getVoiceGrid()->setCellActive(0, 0, 1);
    rig.engine.getVoiceGrid()->setCellActive(1, 0, 1);
    if (c.voices > 0.f) set(rig, "Logic1", "Voices", c.voices);
    if (c.fxGrid) rig.engine.getFXGrid()->setCellActive(0, 0, 1);
    if (c.buses)
    {
        set(rig, "GridMix", "L1Out", 1.f);
        set(rig, "GridMix", "Send2", 40.f);
        set(rig, "MainMix", "VolBus1", 70.f);
        set(rig, "MainMix", "VolBus2", 50.f);
        set(rig, "GridAmp", "Pan1", -40.f);
        set(rig, "GridAmp", "Pan1Md", 1.f);
    }
}

struct PinRender
{
    uint64_t hash = 0xCBF29CE484222325ull;
    float loudest = 0.f; // the largest block level: a situation with notes must sound
    std::vector<float> samples; // block by block, left then right
};

PinRender renderCase(const PinCase& c)
{
    // the transforms another CPU's FFTW would run, on request
    HB_FFT::setPortablePlans(q3reference::environmentFlag("Q3_PORTABLE_FFT"));
    q3enginetest::EngineRig rig;
    HB_FFT::setPortablePlans(false);
    setUpCase(rig, c);
    PinRender r;
    for (int32_t block = 0; block < c.blocks; ++block)
    {
        for (const PinNote& n : c.notes)
            if (n.block == block)
                rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, n.stamp, n.key, n.velocity);
        rig.render(c.block);
        mixBits(r.hash, rig.left);
        mixBits(r.hash, rig.right);
        r.samples.insert(r.samples.end(), rig.left.begin(), rig.left.end());
        r.samples.insert(r.samples.end(), rig.right.begin(), rig.right.end());
        r.loudest = std::max(r.loudest, q3enginetest::blockRms(rig.left));
    }
    return r;
}

std::vector<PinNote> chord(int32_t on, int32_t off, uint32_t stamp)
{
    std::vector<PinNote> notes;
    for (float key : {48.f, 52.f, 55.f, 59.f, 60.f, 64.f, 67.f, 71.f})
    {
        notes.push_back({on, stamp, key, 100.f});
        notes.push_back({off, stamp, key, 0.f});
    }
    return notes;
}

// Notes that start and end at odd samples inside blocks, overlapping.
std::vector<PinNote> staggered()
{
    return {{1, 37, 60.f, 90.f},  {1, 200, 64.f, 70.f}, {3, 5, 67.f, 100.f}, {4, 131, 60.f, 0.f},
            {5, 63, 72.f, 110.f}, {6, 250, 64.f, 0.f},  {8, 1, 67.f, 0.f},   {9, 77, 72.f, 0.f}};
}

// Twelve keys into four voices: the later ones steal.
std::vector<PinNote> stealing()
{
    std::vector<PinNote> notes;
    for (int32_t k = 0; k < 12; ++k)
        notes.push_back({1 + k, static_cast<uint32_t>(11 * k % 64), 40.f + 3.f * k, 100.f});
    for (int32_t k = 0; k < 12; ++k)
        notes.push_back({20, 0, 40.f + 3.f * k, 0.f});
    return notes;
}

const std::vector<PinCase>& pinCases()
{
    static const std::vector<PinCase> cases = {
        {"silence64", 64, 40, 1, 5.f, 0.f, false, false, {}, 0x2de6e18816a06325ull},
        {"silenceFx256", 256, 20, 1, 5.f, 0.f, true, false, {}, 0x11253a7d791ea325ull},
        {"chordEnvelope256", 256, 40, 1, 5.f, 0.f, false, false, chord(1, 20, 0), 0xc7b2be63f788ec46ull},
        {"chordGate64", 64, 120, 1, 0.f, 0.f, false, false, chord(2, 70, 9), 0x87c522451a514718ull},
        {"staggered256", 256, 16, 1, 5.f, 0.f, false, false, staggered(), 0xa81bd44e2f7977ddull},
        {"staggeredGate256", 256, 16, 1, 0.f, 0.f, false, true, staggered(), 0x7fdb71fb9f2a03e7ull},
        {"stealing64", 64, 60, 1, 5.f, 4.f, false, false, stealing(), 0xda0c74a91490ac5eull},
        {"chordFourLanes256", 256, 40, 4, 5.f, 0.f, false, false, chord(1, 20, 0), 0xc7b2be63f788ec46ull},
        {"stealingFourLanes64", 64, 60, 4, 0.f, 4.f, false, true, stealing(), 0xed4e13d4cf0f6ab9ull},
        {"chordFx256", 256, 40, 1, 5.f, 0.f, true, false, chord(1, 20, 3), 0xf886de29011dc359ull},
        {"chordBuses256", 256, 40, 4, 5.f, 0.f, true, true, chord(1, 20, 0), 0xb928931541cadedcull},
    };
    return cases;
}

class Quenta3RenderPin : public ::testing::TestWithParam<size_t>
{
};

TEST_P(Quenta3RenderPin, RendersTheStoredSamples)
{
    const PinCase& c = pinCases()[GetParam()];
    const PinRender r = renderCase(c);
    EXPECT_TRUE(q3reference::matchesReference(std::string("render_pin_") + c.name, r.samples));
    if (q3reference::exactPinsRequested())
    {
        EXPECT_EQ(r.hash, c.expected) << c.name << ": 0x" << std::hex << r.hash;
    }
    if (!c.notes.empty())
    {
        EXPECT_GT(r.loudest, 0.001f) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Situations, Quenta3RenderPin, ::testing::Range<size_t>(0, pinCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info)
                         { return std::string(pinCases()[info.param].name); });

} // namespace
