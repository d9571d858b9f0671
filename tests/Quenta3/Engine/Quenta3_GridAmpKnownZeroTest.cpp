// The columns a voice's record knows to hold +0 (globalData::plusZeroChannels: set by the voice's
// refresh, cleared by each grid cell that may write a channel) must hold +0 only whenever the grid
// amplifier reads the bits: it takes such a column for silent without a look, and a column of -0 or
// of sound taken for +0 would change the voice's sound.

#include "Engine/Quenta3_GridAmp.h"
#include "Model/HB_GridCircuit.h"
#include "Quenta3_KnownZeroPlays.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

class Quenta3GridAmpKnownZero : public ::testing::Test
{
  protected:
    void SetUp() override { Quenta3_GridAmp::checkKnownPlusZero(true); }
    void TearDown() override { Quenta3_GridAmp::checkKnownPlusZero(false); }
};

using q3enginetest::KnownZeroPlay;
using q3enginetest::playKeys;
using q3enginetest::renderBlocks;

std::string cellName(const GridCell& cell)
{
    return std::string(cell.name, strnlen(cell.name, sizeof(cell.name)));
}

class Quenta3GridAmpKnownZeroPlays : public Quenta3GridAmpKnownZero,
                                     public ::testing::WithParamInterface<KnownZeroPlay>
{
};

// While keys sound, held, restart and steal, the cells of the other columns start and stop: each
// column's channels are known to hold +0 while nothing writes them, and forgotten once a cell does.
TEST_P(Quenta3GridAmpKnownZeroPlays, EveryColumnKnownAtZeroHoldsPlusZero)
{
    const KnownZeroPlay& c = GetParam();
    q3enginetest::EngineRig rig;
    rig.readyToPlay(c.block);
    rig.set("Logic1", "Voices", c.voices);
    for (const char* column : {"Amp2Src", "Amp3Src", "Amp4Src"})
        rig.set("GridAmp", column, 0.f); // every column's amplitude the voice's gate
    HB_GridCircuit& grid = *rig.engine.getVoiceGrid();
    playKeys(rig, c.keys, 100.f);
    renderBlocks(rig, 20, c.block);
    for (int32_t column = 1; column < 4; ++column)
    {
        grid.setCellActive(0, column, 1);
        renderBlocks(rig, 6, c.block);
    }
    playKeys(rig, c.keys, 90.f); // each key again: restarts and steals
    renderBlocks(rig, 10, c.block);
    for (int32_t column = 3; column >= 1; --column)
    {
        grid.setCellActive(0, column, 0);
        renderBlocks(rig, 6, c.block);
    }
    playKeys(rig, c.keys, 0.f);
    renderBlocks(rig, 300, c.block); // the release to silence
    const Quenta3_GridAmp::KnownPlusZeroCheck check = Quenta3_GridAmp::getKnownPlusZeroCheck();
    EXPECT_GT(check.columns, 0u) << c.name;
    EXPECT_EQ(check.misses, 0u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Plays, Quenta3GridAmpKnownZeroPlays,
                         ::testing::ValuesIn(q3enginetest::kKnownZeroPlays), q3enginetest::knownZeroPlayName);

// Where the current layout holds key (row, column), if anywhere.
bool findCell(const HB_GridCircuit& grid, const std::string& key, int32_t& row, int32_t& column)
{
    const GridStructure& layout = const_cast<HB_GridCircuit&>(grid).getCurrentStructure();
    for (row = 0; row < layout.GridRows; ++row)
        for (column = 0; column < layout.GridChannels; ++column)
            if (cellName(layout.at(row, column)) == key) return true;
    return false;
}

// Each module of the voice grid below its column's first cell, placed and taken out while notes
// sound: whatever channels it writes (its column, or others for a module of four outputs) are
// forgotten before the amplifier reads them.
TEST_F(Quenta3GridAmpKnownZero, EveryModuleOfTheVoiceGridForgetsWhatItWrites)
{
    q3enginetest::EngineRig rig;
    rig.readyToPlay(64);
    for (const char* column : {"Amp2Src", "Amp3Src", "Amp4Src"})
        rig.set("GridAmp", column, 0.f);
    HB_GridCircuit& grid = *rig.engine.getVoiceGrid();
    std::vector<std::string> keys;
    const GridStructure& home = grid.getHomeStructure();
    for (int32_t r = 1; r < home.GridRows; ++r)
        for (int32_t c = 0; c < home.GridChannels; ++c)
            if (!cellName(home.at(r, c)).empty()) keys.push_back(cellName(home.at(r, c)));
    for (const std::string& key : keys)
    {
        int32_t row = 0;
        int32_t column = 0;
        if (!findCell(grid, key, row, column))
        {
            ADD_FAILURE() << key << " is not in the layout";
            continue;
        }
        // a mixer of four pairs at its widest takes every input to every output
        for (const char* width : {"wd1", "wd2", "wd3", "wd4"})
            if (rig.index(key.c_str(), width) >= 0) rig.set(key.c_str(), width, 4.f);
        Quenta3_GridAmp::checkKnownPlusZero(true);
        grid.setCellActive(0, column, 1);
        grid.setCellActive(row, column, 1);
        playKeys(rig, 3, 100.f);
        renderBlocks(rig, 12, 64);
        if (findCell(grid, key, row, column)) grid.setCellActive(row, column, 0);
        if (column > 0) grid.setCellActive(0, column, 0);
        renderBlocks(rig, 4, 64);
        playKeys(rig, 3, 0.f);
        renderBlocks(rig, 8, 64);
        const Quenta3_GridAmp::KnownPlusZeroCheck check = Quenta3_GridAmp::getKnownPlusZeroCheck();
        EXPECT_GT(check.columns, 0u) << key;
        EXPECT_EQ(check.misses, 0u) << key << " at row " << row << ", column " << column;
    }
    EXPECT_GT(keys.size(), 8u);
}

} // namespace
