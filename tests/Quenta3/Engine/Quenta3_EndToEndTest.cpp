// A note through the whole product engine: a stand-in for the oscillator plays a sine in the voice
// grid's first cell, the grid amplifier gates it, the grid mixer and the main mixer carry it to the
// outputs. Levels are measured from the rendered samples.

#include "AllocationCounter.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Quenta3_GridAmp.h"
#include "Engine/Quenta3_ModuleSet.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_GridCircuit.h"
#include "Quenta3_EngineTestRig.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr float kToneHz = 1000.f;

// Writes a full-scale sine into its two lanes, phase kept per voice.
class EndToEndTone : public HB_AudioObject
{
  public:
    EndToEndTone(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
    {
        setModuleProperties(kAOFlagSplittable, 0, 2, 0, 0);
    }
    int32_t getVoiceDataSize() override { return 16; }
    int32_t getDataSize() override { return 16; }
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override
    {
        auto* phase = static_cast<float*>(record->voiceData);
        float* left = g->busScratch + record->outputOffset * 64;
        float* right = left + 64;
        for (int32_t i = *start * 16; i < (*start + *count) * 16; ++i)
        {
            const float s = std::sin(6.2831853f * *phase);
            left[i] = s;
            right[i] = s;
            *phase += kToneHz / g->sampleRate;
            *phase -= std::floor(*phase);
        }
    }
};

HB_AudioObject* makeEndToEndTone(HB_AudioMan* engine, const char* name, const Quenta3_ModuleArgs&)
{
    return new EndToEndTone(engine, name);
}

struct EndToEndRig
{
    EndToEndRig() { rig.readyToPlay(); }
    void note(bool on) { rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, 69.f, on ? 100.f : 0.f); }
    // blocks host blocks of 256 samples; the last one's left output
    std::vector<float> play(int32_t blocks)
    {
        for (int32_t b = 0; b < blocks; ++b)
            rig.render(256);
        return rig.left;
    }

    q3enginetest::FactoryOverride registration{"Quenta3_Oscillator", &makeEndToEndTone};
    q3enginetest::EngineRig rig;
};

} // namespace

TEST(Quenta3EndToEnd, TheStandInSitsInTheFirstCellOfTheVoiceGrid)
{
    EndToEndRig e;
    ASSERT_NE(e.rig.engine.getVoiceGrid(), nullptr);
    const GridStructure& grid = e.rig.engine.getVoiceGrid()->getCurrentStructure();
    EXPECT_STREQ(grid.cells[0].name, "Osc1");
    EXPECT_NE(grid.cells[0].flags & HB_GridCircuit::kCellActive, 0u);
    EXPECT_GE(e.rig.engine.findModuleIndex("OSC3"), 0); // the alias resolves
    EXPECT_EQ(e.rig.engine.findModuleIndex("OSC3"), e.rig.engine.findModuleIndex("Osc3"));
}

TEST(Quenta3EndToEnd, ANoteSoundsAtTheMainOutputsAndFallsSilentAfterRelease)
{
    EndToEndRig e;
    EXPECT_EQ(q3enginetest::blockRms(e.play(1)), 0.f);

    e.note(true);
    e.play(2);
    const std::vector<float> held = e.play(1);
    const float level = q3enginetest::blockRms(held);
    EXPECT_NEAR(level, 0.5f / std::sqrt(2.f), 0.02f) << "Vol1 50 % of a full-scale sine";
    EXPECT_NEAR(q3enginetest::blockRms(e.rig.right), level, 1e-4f);
    // the tone's pitch survives the path: count zero crossings over the block
    int32_t crossings = 0;
    for (size_t i = 1; i < held.size(); ++i)
        crossings += (held[i - 1] < 0.f) != (held[i] < 0.f);
    EXPECT_NEAR(crossings, 2 * 256 * kToneHz / 48000.f, 2);

    e.note(false);
    e.play(20); // about 100 ms: the 31 ms gate release has long ended
    EXPECT_LT(q3enginetest::blockRms(e.play(1)), 1e-4f);
}

// A per-note volume of 0 for the playing key silences the note; one for another key, or for the
// key on another channel, leaves it at its level.
TEST(Quenta3EndToEnd, APerNoteVolumeReachesOnlyTheVoiceOfItsKeyAndChannel)
{
    struct Case
    {
        const char* name;
        int32_t key;
        int32_t channel;
        bool silenced;
    };
    const Case cases[] = {
        {"the playing key", 69, 0, true},
        {"another key", 70, 0, false},
        {"another channel", 69, 3, false},
    };
    for (const Case& c : cases)
    {
        EndToEndRig e;
        e.note(true);
        e.play(2);
        HB_MidiEvent volume;
        volume.type = kMidiEventNoteVolume;
        volume.id = c.channel;
        volume.key = c.key;
        volume.channel = c.channel;
        volume.noteId = -1;
        volume.value = 0.0;
        volume.field1 = static_cast<float>(c.key);
        volume.field2 = 0.f;
        uint32_t at = 0;
        ASSERT_TRUE(e.rig.engine.queueMidiEvent(&volume, &at)) << c.name;
        e.play(2);
        const float level = q3enginetest::blockRms(e.play(1));
        if (c.silenced)
            EXPECT_LT(level, 1e-4f) << c.name;
        else
            EXPECT_NEAR(level, 0.5f / std::sqrt(2.f), 0.02f) << c.name;
    }
}

TEST(Quenta3EndToEnd, LaneRoutedToABusIsHeardOnlyThroughItsBusVolume)
{
    EndToEndRig e;
    e.rig.set("GridMix", "L1Out", 1.f);
    e.note(true);
    e.play(3);
    EXPECT_LT(q3enginetest::blockRms(e.play(1)), 1e-4f); // Bus 1 at volume 0
    e.rig.set("MainMix", "VolBus1", 100.f);
    e.play(30); // the parameter manager smooths the volume towards its new value
    EXPECT_NEAR(q3enginetest::blockRms(e.play(1)), 0.5f / std::sqrt(2.f), 0.02f);
}

TEST(Quenta3EndToEnd, RenderingNotesAllocatesNothingOnTheAudioThread)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "no allocation counting here";
    EndToEndRig e;
    e.note(true);
    e.play(2); // first notes may size what the render keeps
    e.note(false);
    e.play(20);
    int32_t allocations = 0;
    auto renderCounted = [&](int32_t blocks)
    {
        AllocationCounter::start();
        for (int32_t b = 0; b < blocks; ++b)
            e.rig.render(256); // the output buffers keep their size: only the engine could allocate
        allocations += AllocationCounter::stop();
    };
    e.note(true); // queued by the host's thread
    renderCounted(4);
    e.note(false);
    renderCounted(20);
    EXPECT_EQ(allocations, 0);
}
