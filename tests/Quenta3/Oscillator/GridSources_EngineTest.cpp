// The FM oscillator and the exciter in the product engine's voice grid: placed in a cell, they
// sound when a note plays.

#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Quenta3_EngineTestRig.h"
#include "Model/HB_GridCircuit.h"
#include "ToneMeasurement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Activates the cell holding key (when found) and silences the oscillators' cells.
bool soloCell(HB_GridCircuit& grid, const char* key)
{
    GridStructure& cells = grid.getCurrentStructure();
    bool found = false;
    for (int32_t r = 0; r < cells.GridRows; ++r)
        for (int32_t c = 0; c < cells.GridChannels; ++c)
        {
            const GridCell& cell = cells.at(r, c);
            const std::string name(cell.name, strnlen(cell.name, sizeof(cell.name)));
            if (name == key)
            {
                grid.setCellActive(r, c, 1);
                found = true;
            }
            else if (name.rfind("Osc", 0) == 0)
                grid.setCellActive(r, c, 0);
        }
    return found;
}

std::string cellList(HB_GridCircuit& grid)
{
    GridStructure& cells = grid.getCurrentStructure();
    std::string all;
    for (int32_t r = 0; r < cells.GridRows; ++r)
        for (int32_t c = 0; c < cells.GridChannels; ++c)
            all += std::string(cells.at(r, c).name, strnlen(cells.at(r, c).name, 8)) + " ";
    return all;
}

} // namespace

TEST(GridSourcesEngine, FMOscillatorPlaysTheKeyInTheVoiceGrid)
{
    q3enginetest::EngineRig rig;
    rig.readyToPlay();
    ASSERT_TRUE(soloCell(*rig.engine.getVoiceGrid(), "FMO1")) << cellList(*rig.engine.getVoiceGrid());
    rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, 69.f, 100.f);
    std::vector<float> out;
    for (int32_t b = 0; b < 60; ++b)
    {
        rig.render(256);
        out.insert(out.end(), rig.left.begin(), rig.left.end());
    }
    EXPECT_GT(q3enginetest::blockRms(out, 4800), 0.01f);
    const double hz = tonemeasure::fundamentalFromCrossings(out, 48000.0, 4800);
    EXPECT_NEAR(tonemeasure::centsBetween(hz, 440.0), 0.0, 2.0);
}

TEST(GridSourcesEngine, ExciterSoundsAtTheNoteInTheVoiceGrid)
{
    // with the gate as its trigger row (the default the start-up patch gives the exciters), and
    // with no trigger row at all: then the voice circuit's gate event starts the train
    for (const char* source : {"Gate", ""})
    {
        q3enginetest::EngineRig rig;
        rig.readyToPlay();
        ASSERT_TRUE(soloCell(*rig.engine.getVoiceGrid(), "Excitr1")) << cellList(*rig.engine.getVoiceGrid());
        rig.set("Excitr1", "NImp", 100.f);
        const int32_t row = *source ? rig.engine.findModulationSource(source) : 0;
        rig.set("Excitr1", "Trigger", static_cast<float>(row));
        ASSERT_EQ(rig.get("Excitr1", "Trigger"), static_cast<float>(row));
        for (int32_t b = 0; b < 8; ++b)
        {
            rig.render(256);
            EXPECT_LT(q3enginetest::blockRms(rig.left), 1e-6f) << "silent before the note: " << source;
        }
        rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 0, 60.f, 100.f);
        float loudest = 0.f;
        for (int32_t b = 0; b < 40; ++b)
        {
            rig.render(256);
            loudest = std::max(loudest, q3enginetest::blockRms(rig.left));
        }
        EXPECT_GT(loudest, 1e-3f) << "trigger row: " << (*source ? source : "none");
    }
}
