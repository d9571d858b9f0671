// A grid module's memory is mapped on the main thread when the module is placed, not at init: the
// second reverb's pool stays untouched in a fresh engine, and a reverb placed later by a state, a
// preset or "setCell" sounds exactly as one whose pool was mapped from the start.

#include "Core/HB_RealTimeThread.h"
#include "Engine/HB_MidiEvent.h"
#include "Model/HB_ModuleInfo.h"
#include "Model/HB_PageMapping.h"
#include "Quenta3_EngineTestRig.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using q3enginetest::EngineRig;

namespace
{

HB_AudioObject* module(EngineRig& rig, const char* key)
{
    return HB_AudioObject::findByKey(rig.engine.getFXGrid(), key);
}

// The resident share of a module's shared pool (0 to 1).
double residentShare(HB_AudioObject* m)
{
    const HB_AudioObject::SharedMemoryRecord* record = m ? m->getSharedMemoryRecord() : nullptr;
    if (!record || !record->data) return -1.0;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = HB_PageMapping::roundUpToHugePages(static_cast<size_t>(record->size));
    std::vector<unsigned char> pages((bytes + page - 1) / page);
    EXPECT_EQ(mincore(record->data, bytes, pages.data()), 0);
    size_t resident = 0;
    for (unsigned char p : pages)
        resident += p & 1;
    return static_cast<double>(resident) / static_cast<double>(pages.size());
}

int32_t moduleInfoIndex(EngineRig& rig, const char* key)
{
    for (int32_t i = 0; i < 512; ++i)
        if (const HB_ModuleInfo* info = rig.engine.getModuleInfo(i); info && std::strcmp(info->key, key) == 0)
            return i;
    return -1;
}

// Reverb 2 in the FX grid's first cell, the plate, loud in the mix.
void placeSecondReverb(EngineRig& rig)
{
    rig.engine.getFXGrid()->setCell(0, 0, moduleInfoIndex(rig, "Rev2"), 0, 0, 1);
}
void setSecondReverb(EngineRig& rig)
{
    rig.set("Rev2", "Algo", 1.f);
    rig.set("Rev2", "DryWet", 80.f);
    rig.set("Rev2", "Decay", 70.f);
}

std::string stateText(Quenta3_AudioMan& engine)
{
    int32_t length = 0;
    const char* block = engine.getStateInfo(&length, 0, nullptr);
    return std::string(block, static_cast<size_t>(std::max(length, 0)));
}

// A chord through the grid and its tail, block by block, left then right.
std::vector<float> playChord(EngineRig& rig)
{
    std::vector<float> out;
    for (int32_t block = 0; block < 60; ++block)
    {
        if (block == 1)
            for (int32_t key : {48, 55, 64})
                rig.engine.queueMidiEventFields(kMidiEventNoteOn, 0, 37, key, 100);
        if (block == 20)
            for (int32_t key : {48, 55, 64})
                rig.engine.queueMidiEventFields(kMidiEventNoteOff, 0, 5, key, 0);
        rig.render(256);
        out.insert(out.end(), rig.left.begin(), rig.left.end());
        out.insert(out.end(), rig.right.begin(), rig.right.end());
    }
    return out;
}

size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return i;
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

} // namespace

TEST(GridPreparation, AFreshEngineMapsThePlacedReverbsPoolAndLeavesTheOtherUntouched)
{
    EngineRig rig; // the start-up patch runs Reverb 1 in the FX grid
    ASSERT_NE(module(rig, "Rev2"), nullptr);
    EXPECT_EQ(residentShare(module(rig, "Rev1")), 1.0);
    EXPECT_EQ(residentShare(module(rig, "Rev2")), 0.0);
    rig.readyToPlay();
    EXPECT_EQ(residentShare(module(rig, "Rev2")), 0.0) << "rendering without it maps nothing";
}

// Each road places Reverb 2 after activation; the eager engine had its pool mapped at init.
TEST(GridPreparation, AReverbPlacedLaterSoundsAsOneMappedAtInit)
{
    EngineRig source;
    source.readyToPlay();
    placeSecondReverb(source);
    setSecondReverb(source);
    const std::string state = stateText(source.engine);
    std::string older = state; // a preset file carries no mark line
    if (older.rfind("#Check=", 0) == 0) older.erase(0, older.find('\n') + 1);
    TempFolder folder;
    const std::string preset = folder.path() + "/Placed.vqp";
    std::ofstream(preset, std::ios::binary | std::ios::trunc) << older;

    struct Road
    {
        const char* name;
        std::function<void(EngineRig&)> place;
    };
    const Road roads[] = {
        {"state", [&](EngineRig& rig)
         { ASSERT_TRUE(rig.engine.setStateInfo(state.data(), static_cast<int32_t>(state.size()), 0)); }},
        {"preset", [&](EngineRig& rig) { ASSERT_TRUE(rig.engine.loadPreset(preset.c_str())); }},
        {"setCell", [&](EngineRig& rig)
         {
             setSecondReverb(rig);
             placeSecondReverb(rig);
         }},
    };
    for (const Road& road : roads)
    {
        EngineRig eager;
        module(eager, "Rev2")->prepareToRun();
        ASSERT_EQ(residentShare(module(eager, "Rev2")), 1.0);
        eager.readyToPlay();
        road.place(eager);

        EngineRig placed;
        placed.readyToPlay();
        ASSERT_EQ(residentShare(module(placed, "Rev2")), 0.0) << road.name;
        road.place(placed);
        EXPECT_EQ(residentShare(module(placed, "Rev2")), 1.0) << road.name << ": mapped before it runs";

        const std::vector<float> expected = playChord(eager);
        const std::vector<float> got = playChord(placed);
        EXPECT_GT(q3enginetest::blockRms(expected), 1e-4f) << road.name;
        EXPECT_EQ(firstDifference(expected, got), expected.size()) << road.name;
    }
}

// A placement on a real-time thread maps nothing there: the module stays silent (it writes none
// of its pool) until the main thread's idle maps it.
TEST(GridPreparation, APlacementOnTheAudioThreadWaitsForTheIdle)
{
    EngineRig rig;
    rig.readyToPlay();
    setSecondReverb(rig);
    const auto onAudioThread = [](const std::function<void()>& work)
    {
        std::thread audio(
            [&]
            {
                HB_RealTime::Scope role(HB_RealTime::Role::kAudio);
                work();
            });
        audio.join();
    };
    onAudioThread([&] { placeSecondReverb(rig); });
    HB_AudioObject* reverb = module(rig, "Rev2");
    EXPECT_FALSE(reverb->isPreparedToRun());
    EXPECT_EQ(residentShare(reverb), 0.0);
    onAudioThread([&] { rig.render(256); });
    EXPECT_EQ(residentShare(reverb), 0.0) << "its first block touched the pool";
    rig.engine.idle(50.f);
    EXPECT_TRUE(reverb->isPreparedToRun());
    EXPECT_EQ(residentShare(reverb), 1.0);
}
