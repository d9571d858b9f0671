// The whole product engine under the real-time guard: every cell of the voice grid and of the FX
// grid switched on, sixteen notes on one lane and on four (with their gate events), their release,
// and what a host does meanwhile from its audio thread: parameter moves, per-note parameter events
// (expressions and per-note modulation), host modulation, filter-mode and oscillator-effect
// switching, at several host block sizes; and the designed start-up sound. Nothing on the audio
// thread or the voice workers may allocate or wait on a lock.

#include "Core/System/HB_RealTimeThread.h"
#include "DSP/HB_FFT_Veclib.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Model/HB_GridCircuit.h"
#include "Model/HB_ModulationGraph.h"
#include "Quenta3_EngineTestRig.h"
#include "RealTimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

constexpr int32_t kGuardedBlocks = 160;
constexpr int32_t kGuardedVoices = 16;

struct GuardedRig : q3enginetest::EngineRig
{
    // what a host's audio thread does between its blocks
    void setOnAudioThread(const char* moduleKey, const char* name, float value)
    {
        const int32_t i = index(moduleKey, name);
        if (i < 0) ADD_FAILURE() << "no parameter " << moduleKey << " " << name;
        const HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
        engine.setParameterValue(i, false, value);
    }
    void playChord(float velocity)
    {
        const HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
        for (int32_t v = 0; v < kGuardedVoices; ++v)
            engine.queueMidiEventFields(kMidiEventNoteOn, 0, v % 4, float(40 + 3 * v), velocity);
    }
};

// The number of cells switched on.
int32_t switchEveryCellOn(HB_GridCircuit& grid)
{
    GridStructure& cells = grid.getCurrentStructure();
    int32_t on = 0;
    for (int32_t r = 0; r < cells.GridRows; ++r)
        for (int32_t c = 0; c < cells.GridChannels; ++c)
            if (cells.at(r, c).name[0] != '\0')
            {
                grid.setCellActive(r, c, 1);
                ++on;
            }
    return on;
}

using GuardStep = void (*)(GuardedRig& rig, int32_t block);

// Moves of ordinary parameters, per-note events and the host's modulation.
void stepParameterMoves(GuardedRig& rig, int32_t block)
{
    const int32_t modWheel = rig.index("MIDI", "rMW");
    const int32_t cutoff = rig.index("Filter1", "Cut");
    const int32_t resonance = rig.index("Filter1", "Res");
    if (block % 16 == 8) rig.setOnAudioThread("Osc1", "Detune", float(block % 100));
    if (block % 8 != 4) return;
    const HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
    rig.engine.setParameterValuePerNote(modWheel, false, 0, 43, 32, float(block % 100), -1);
    rig.engine.setParameterValuePerNote(cutoff, false, 1, 46, 16, float(block % 100), -1);
    // the host's modulation of the whole instance, ended every fourth time
    rig.engine.setParameterModulation(resonance, 0, -1, -1, 8, -1, block % 32 == 28 ? 0.f : 20.f);
}

// Every filter mode in turn, on both filters.
void stepFilterModes(GuardedRig& rig, int32_t block)
{
    if (block % 4 != 2) return;
    rig.setOnAudioThread("Filter1", "Mode", float(block % 105));
    rig.setOnAudioThread("Filter2", "Mode", float((block * 7) % 105));
}

// The modes first to first + count - 1 in turn (one solver family's types: Ladder, Cascade,
// Impossible C, Expanse), each held for twenty blocks, the second filter half the family ahead:
// centred voices share the solve of one type, one voice per lane.
template <int32_t first, int32_t count> void stepSolverModes(GuardedRig& rig, int32_t block)
{
    if (block % 20 != 0) return;
    rig.setOnAudioThread("Filter1", "Mode", float(first + block / 20 % count));
    rig.setOnAudioThread("Filter2", "Mode", float(first + (block / 20 + count / 2) % count));
}

// Every oscillator effect in turn in both slots of the first oscillator.
void stepOscillatorEffects(GuardedRig& rig, int32_t block)
{
    if (block % 4 != 2) return;
    rig.setOnAudioThread("Osc1FX1", "FX", float(block / 4 % 22));
    rig.setOnAudioThread("Osc1FX2", "FX", float((block / 4 + 11) % 22));
}

// The chord struck again every twentieth block at a new morph position of both oscillators: the
// voices starting together read their first waves once and take them from each other.
void stepChordsAcrossPositions(GuardedRig& rig, int32_t block)
{
    if (block % 20 != 10 || block > 100) return;
    rig.setOnAudioThread("Osc1", "Pos", float(block % 100));
    rig.setOnAudioThread("Osc2", "Pos", float((block * 3) % 100));
    rig.playChord(100.f);
}

// Nothing moves while the chord is held: the modulators' steady roads (the pitch calls left out,
// the expression calls kept, their rows compared with one level each).
void stepNothing(GuardedRig&, int32_t)
{
}

// An open editor's modulation graph: it asks for the graph's description every fourth block while
// the host may process, and the audio thread answers at the next block's edge.
void stepEditorReadsTheModulationGraph(GuardedRig& rig, int32_t block)
{
    rig.engine.setHostMayProcess(true);
    if (block % 4 != 0) return;
    const auto* description = static_cast<const HB_ModulationGraph::Description*>(
        rig.engine.getParameterValueComplex(rig.index("MGraph", "Graph")));
    ASSERT_NE(description, nullptr);
    if (block == 100)
    {
        EXPECT_GE(description->count, 24) << "answered";
    }
}

struct GuardRow
{
    const char* name;
    int32_t lanes;
    int32_t block; // host block size
    bool startUpSound; // the designed start-up patch instead of the neutral init patch
    GuardStep step;
    bool portableFFT = false; // the engine's transforms planned without FFTW's SIMD codelets
};

const GuardRow kGuardRows[] = {
    {"EveryCellOneLane", 1, 256, false, stepParameterMoves},
    {"EveryCellFourLanes", 4, 256, false, stepParameterMoves},
    {"FilterModesFourLanes", 4, 256, false, stepFilterModes},
    {"LadderModesFourLanes", 4, 256, false, stepSolverModes<48, 6>},
    {"CascadeModesFourLanes", 4, 256, false, stepSolverModes<54, 6>},
    {"ImpossibleModesFourLanes", 4, 256, false, stepSolverModes<60, 3>},
    {"ExpanseModesFourLanes", 4, 256, false, stepSolverModes<63, 12>},
    {"OscillatorEffectsFourLanes", 4, 256, false, stepOscillatorEffects},
    {"OscillatorEffectsWithoutSimdTransforms", 4, 256, false, stepOscillatorEffects, true},
    {"HostBlocksOf64", 4, 64, false, stepParameterMoves},
    {"HostBlocksOf100", 1, 100, false, stepParameterMoves},
    {"HostBlocksOf1024", 4, 1024, false, stepParameterMoves},
    {"StartUpSoundOneLane", 1, 256, true, stepParameterMoves},
    {"StartUpSoundFourLanes", 4, 256, true, stepParameterMoves},
    {"EditorReadsTheModulationGraph", 4, 256, false, stepEditorReadsTheModulationGraph},
    {"ChordsStruckAcrossPositionsFourLanes", 4, 256, false, stepChordsAcrossPositions},
    {"HeldChordStandingFourLanes", 4, 64, false, stepNothing},
};

class Quenta3RealTime : public ::testing::TestWithParam<GuardRow>
{
};

TEST_P(Quenta3RealTime, PlaysWithoutAllocatingOrBlocking)
{
    const GuardRow& row = GetParam();
    HB_FFT::setPortablePlans(row.portableFFT);
    GuardedRig rig;
    HB_FFT::setPortablePlans(false);
    rig.set("Voice", "MCAct", row.lanes > 1 ? 1.f : 0.f);
    if (row.startUpSound)
        for (int32_t b = 0; b < 12; ++b)
            rig.render(row.block);
    else
        rig.readyToPlay(row.block);
    ASSERT_GE(rig.index("Logic1", "Voices"), 0);
    rig.set("Logic1", "Voices", float(kGuardedVoices));
    // the grids' full cell sets (a grid read as empty would guard nothing)
    EXPECT_EQ(switchEveryCellOn(*rig.engine.getVoiceGrid()), 42);
    EXPECT_EQ(switchEveryCellOn(*rig.engine.getFXGrid()), 24);
    rig.render(row.block);

    RealTimeGuard::arm();
    rig.playChord(100.f);
    float loudest = 0.f;
    for (int32_t block = 0; block < kGuardedBlocks; ++block)
    {
        row.step(rig, block);
        if (block == kGuardedBlocks - 40) rig.playChord(0.f);
        rig.render(row.block);
        loudest = std::max(loudest, q3enginetest::blockRms(rig.left));
    }
    const RealTimeGuard::Report report = RealTimeGuard::disarm();

    EXPECT_EQ(report.audio.allocations, 0);
    EXPECT_EQ(report.audio.locks, 0);
    EXPECT_EQ(report.workers.allocations, 0);
    EXPECT_EQ(report.workers.locks, 0);
    EXPECT_GT(loudest, 0.01f) << "the chord must sound";
}

INSTANTIATE_TEST_SUITE_P(Rows, Quenta3RealTime, ::testing::ValuesIn(kGuardRows),
                         [](const ::testing::TestParamInfo<GuardRow>& info) { return std::string(info.param.name); });

} // namespace
