// The whole product engine under the real-time guard: every module the module set builds today,
// a chord of sixteen notes on one lane and on four (with their gate events), its release,
// parameter moves, per-note parameter events (expressions and per-note modulation) and host
// modulation between blocks. Nothing on the audio thread or the
// voice workers may allocate or wait on a lock.

#include "Engine/HB_MidiEvent.h"
#include "Model/HB_GridCircuit.h"
#include "Quenta3_EngineTestRig.h"
#include "RealTimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{

constexpr int32_t kProductBlock = 256;
constexpr int32_t kProductBlocks = 160;

void playChordGuarded(int32_t lanes)
{
    q3enginetest::EngineRig rig;
    rig.set("Voice", "MCAct", lanes > 1 ? 1.f : 0.f);
    rig.readyToPlay(kProductBlock);                 // the first blocks may size what they keep
    rig.engine.getFXGrid()->setCellActive(0, 0, 1); // the FX grid's first module plays along
    GridStructure& cells = rig.engine.getVoiceGrid()->getCurrentStructure(); // and the grid's sources
    for (int32_t cell = 0; cell < cells.GridRows * GridStructure::kMaxColumns; ++cell)
        if (std::strncmp(cells.cells[cell].name, "FMO1", 8) == 0 ||
            std::strncmp(cells.cells[cell].name, "Excitr1", 8) == 0)
            rig.engine.getVoiceGrid()->setCellActive(cell / GridStructure::kMaxColumns,
                                                     cell % GridStructure::kMaxColumns, 1);

    const int32_t modWheel = rig.index("MIDI", "rMW");
    const int32_t cutoff = rig.index("Filter1", "Cut");
    const int32_t resonance = rig.index("Filter1", "Res");
    RealTimeGuard::arm();
    for (int32_t v = 0; v < 16; ++v)
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, v % 4, float(40 + 3 * v), 100.f);
    float loudest = 0.f;
    for (int32_t block = 0; block < kProductBlocks; ++block)
    {
        if (block % 16 == 8) rig.set("Osc1", "Detune", float(block % 100)); // a parameter move
        if (block % 8 == 4)
        {
            rig.engine.setParameterValuePerNote(modWheel, false, 0, 43, 32, float(block % 100), -1);
            rig.engine.setParameterValuePerNote(cutoff, false, 1, 46, 16, float(block % 100), -1);
            // the host's modulation of the whole instance, ended every fourth time
            rig.engine.setParameterModulation(resonance, 0, -1, -1, 8, -1, block % 32 == 28 ? 0.f : 20.f);
        }
        if (block == kProductBlocks - 40)
            for (int32_t v = 0; v < 16; ++v)
                rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, v % 4, float(40 + 3 * v), 0.f);
        rig.render(kProductBlock);
        loudest = std::max(loudest, q3enginetest::blockRms(rig.left));
    }
    const RealTimeGuard::Report report = RealTimeGuard::disarm();

    EXPECT_EQ(report.audio.allocations, 0) << lanes << " lanes";
    EXPECT_EQ(report.audio.locks, 0) << lanes << " lanes";
    EXPECT_EQ(report.workers.allocations, 0) << lanes << " lanes";
    EXPECT_EQ(report.workers.locks, 0) << lanes << " lanes";
    EXPECT_GT(loudest, 0.01f) << "the chord must sound";
}

} // namespace

TEST(Quenta3RealTime, TheWholeModuleSetPlaysAChordWithoutAllocatingOrBlocking)
{
    for (int32_t lanes : {1, 4})
        playChordGuarded(lanes);
}
