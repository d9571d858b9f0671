#include "Voices/Circuits/HB_AbstractBufferedVoiceCircuit.h"
#include "Voices/Manager/HB_LaneChooser.h"

#include "TestSupport.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <functional>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <utility>
#include <vector>

using voicetest::TestVoiceModule;
using voicetest::VoiceRig;
using C = HB_AbstractBufferedVoiceCircuit;

namespace
{

constexpr uint32_t kFlushDenormals = 0x8040;

// The voice numbers a task holds, in list order.
std::vector<int32_t> voicesOf(C::WorkerTask* task)
{
    std::vector<int32_t> result;
    for (int32_t i = 0; task && i < task->count; ++i)
        result.push_back(task->list[i]->handle->voiceNumber);
    return result;
}

// A two-channel voice module made on the audio thread, which its renders tell apart.
class AudioThreadVoiceModule : public HB_AudioObject
{
  public:
    AudioThreadVoiceModule(HB_AudioMan* owner, const char* name)
        : HB_AudioObject(owner, name), mAudioThread(std::this_thread::get_id())
    {
        setModuleProperties(0, 0, 2, 0, 0);
    }
    int32_t getVoiceDataSize() override { return 16; }
    int32_t getDataSize() override { return 16; }
    bool wantsModulatedCopy() override { return false; }

  protected:
    bool onAudioThreadNow() const { return std::this_thread::get_id() == mAudioThread; }

  private:
    std::thread::id mAudioThread;
};

// A voice module that holds up the lane rendering a voice for which slow(voice, on the audio
// thread) is true, and counts each voice's renders since clearBlock.
class PausingVoiceModule : public AudioThreadVoiceModule
{
  public:
    using Slow = bool (*)(int32_t voice, bool audioThread);
    PausingVoiceModule(HB_AudioMan* owner, Slow slow)
        : AudioThreadVoiceModule(owner, "Osc2: Pause"), mSlow(slow)
    {
    }
    void process(int32_t*, int32_t*, circuitModule* record, globalData*) noexcept override
    {
        const int32_t voice = record->voice;
        if (voice < 0 || voice >= 32) return;
        mRenders[static_cast<size_t>(voice)].fetch_add(1);
        // every voice takes a while, so the workers wake before the audio thread has taken
        // every list even on a loaded machine; a held-up lane takes ten times as long
        const bool slow = mSlow(voice, onAudioThreadNow());
        std::this_thread::sleep_for(std::chrono::microseconds(slow ? 2000 : 200));
    }
    void clearBlock()
    {
        for (auto& n : mRenders)
            n.store(0);
    }
    int32_t rendersInBlock(int32_t voice) const { return mRenders[static_cast<size_t>(voice)].load(); }

  private:
    Slow mSlow;
    std::array<std::atomic<int32_t>, 32> mRenders{};
};

// Gives every voice the same measured cost, so that the next block deals them in voice order.
void evenCosts(C& circuit)
{
    for (int32_t v = 0; v < circuit.getVoiceCount(); ++v)
        circuit.getVoiceEntry(v)->cost = 0;
}

// A rig whose module reports every voice finished: idle voices render behind the sounding ones
// once they have rendered a sub-block. start() holds `sounding` notes on voices 0...
struct ScheduleRig : VoiceRig
{
    ScheduleRig(int32_t voices, int32_t sharedQueue) : VoiceRig(voices)
    {
        addLogic();
        module = addModule("Osc1: Osc");
        module->finish.fill(true);
        circuit->setSharedVoiceQueue(sharedQueue);
    }
    void start(int32_t sounding, bool multiCore)
    {
        engage();
        setMultiCore(multiCore);
        for (int32_t k = 0; k < sounding; ++k)
            noteOn(0, 60 + k);
    }
    TestVoiceModule* module = nullptr;
};

} // namespace

TEST(VoiceSchedule, MultiCoreOffRendersEveryVoiceOnTheAudioThreadFrontFirst)
{
    ScheduleRig rig(16, 1);
    rig.start(0, false);
    rig.render(); // every voice has finished
    rig.module->order.clear();
    rig.module->threads.clear();
    rig.noteOn(0, 60); // voice 0
    rig.noteOn(0, 61); // voice 1
    rig.render();
    ASSERT_EQ(rig.module->order.size(), 16u);
    for (int32_t v = 0; v < 16; ++v)
        EXPECT_EQ(rig.module->order[static_cast<size_t>(v)], v);
    ASSERT_EQ(rig.module->threads.size(), 1u);
    EXPECT_EQ(*rig.module->threads.begin(), std::this_thread::get_id());
    EXPECT_EQ(rig.circuit->getNumWorkers(), 8);
    EXPECT_EQ(rig.circuit->blocksBegun, 2);
    EXPECT_EQ(rig.circuit->blocksEnded, 2);
}

TEST(VoiceSchedule, FinishedVoicesRenderAfterTheSoundingOnes)
{
    ScheduleRig rig(4, 1);
    rig.start(0, false);
    rig.render();
    rig.noteOn(0, 60); // voice 0
    rig.noteOn(0, 61); // voice 1
    rig.noteOn(0, 62); // voice 2
    rig.render();
    rig.noteOff(0, 60);
    rig.render(); // voice 0 ends in this block
    rig.module->order.clear();
    rig.render();
    EXPECT_EQ(rig.module->order, (std::vector<int32_t>{1, 2, 0, 3}));
}

TEST(VoiceSchedule, PerLaneModeDealsSoundingVoicesRoundRobinAndFinishedOnesBehind)
{
    ScheduleRig rig(8, 0);
    rig.start(0, true);
    rig.render(); // every voice has finished
    for (int32_t k = 0; k < 6; ++k)
        rig.noteOn(0, 60 + k);
    evenCosts(*rig.circuit);
    rig.render();
    C& c = *rig.circuit;
    EXPECT_EQ(voicesOf(c.getTask(0)), (std::vector<int32_t>{0, 4, 7}));
    EXPECT_EQ(voicesOf(c.getTask(1)), (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(voicesOf(c.getTask(2)), (std::vector<int32_t>{2}));
    EXPECT_EQ(voicesOf(c.getTask(3)), (std::vector<int32_t>{3, 6}));
    for (int32_t v = 0; v < 8; ++v)
        EXPECT_EQ(rig.module->runsOf(v), 2) << v;
    // lanes 1..3 ran on the workers
    EXPECT_EQ(rig.module->threads.size(), 4u);
}

TEST(VoiceSchedule, PerLaneModeWithNoSoundingVoicePutsEverythingInTaskZero)
{
    ScheduleRig rig(4, 0);
    rig.start(0, true);
    rig.render();
    rig.render();
    EXPECT_EQ(voicesOf(rig.circuit->getTask(0)), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(rig.circuit->getTask(1)->count, 0);
    EXPECT_EQ(rig.module->runsOf(3), 2);
}

TEST(VoiceSchedule, SharedQueueRendersEveryVoiceExactlyOnce)
{
    for (int32_t sounding : {0, 1, 2, 4, 16})
    {
        ScheduleRig rig(16, 1);
        rig.start(sounding, true);
        for (int block = 0; block < 20; ++block)
            rig.render();
        for (int32_t v = 0; v < 16; ++v)
            EXPECT_EQ(rig.module->runsOf(v), 20) << sounding << " voice " << v;
        if (sounding <= 1)
        {
            EXPECT_EQ(rig.module->threads.size(), 1u) << sounding; // used = 1: no worker
            EXPECT_EQ(rig.circuit->getSharedTask().count, 16);
        }
        else
        {
            // several lanes: one list per lane, every voice on one of them
            std::vector<int32_t> listed;
            for (int32_t t = 0; t < rig.circuit->getNumTasks(); ++t)
                for (int32_t v : voicesOf(rig.circuit->getTask(t)))
                    listed.push_back(v);
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed.size(), 16u) << sounding;
            EXPECT_TRUE(std::adjacent_find(listed.begin(), listed.end()) == listed.end()) << sounding;
        }
    }
}

// The circuit's own lanes: whichever lane is held up (and so whichever finishes last and which
// lists the others take from), every voice renders once a block.
TEST(VoiceSchedule, OwnLanesRenderEveryVoiceOnceWhicheverLaneFinishesLast)
{
    struct Case
    {
        const char* what;
        bool (*slow)(int32_t voice, bool audioThread);
    };
    const Case cases[] = {
        {"no lane held up", [](int32_t, bool) { return false; }},
        {"the audio thread finishes last", [](int32_t, bool audioThread) { return audioThread; }},
        {"the workers finish last", [](int32_t, bool audioThread) { return !audioThread; }},
        {"the last list's lane finishes last", [](int32_t voice, bool) { return voice >= 12; }},
        {"the first voice of each list holds its lane", [](int32_t voice, bool) { return voice % 4 == 0; }},
    };
    for (const Case& c : cases)
    {
        ScheduleRig rig(16, 1);
        auto* pausing = new PausingVoiceModule(&rig.engine, c.slow);
        rig.circuit->add(pausing);
        pausing->setHost(rig.engine.getHost());
        rig.start(16, true);
        // On a loaded machine the audio thread can take every list before a worker wakes: go on
        // until a worker has rendered too, within the blocks before the lane chooser's first trial
        // (which may settle on one lane for voices this cheap).
        constexpr int32_t kBlocks = 6;
        constexpr int32_t kMostBlocks = HB_LaneChooser::kSettleBlocks - 8;
        int32_t blocks = 0;
        for (; blocks < kBlocks || (rig.module->threads.size() <= 1 && blocks < kMostBlocks); ++blocks)
        {
            evenCosts(*rig.circuit); // lists of four in voice order
            pausing->clearBlock();
            rig.render();
            for (int32_t v = 0; v < 16; ++v)
                ASSERT_EQ(pausing->rendersInBlock(v), 1) << c.what << ", block " << blocks << ", voice " << v;
        }
        for (int32_t v = 0; v < 16; ++v)
            EXPECT_EQ(rig.module->runsOf(v), blocks) << c.what << ", voice " << v;
        EXPECT_GT(rig.module->threads.size(), 1u) << c.what;
    }
}

TEST(VoiceSchedule, EveryLaneFlushesDenormalsAndTheAudioThreadGetsItsControlWordBack)
{
    for (int32_t shared : {0, 1})
    {
        ScheduleRig rig(8, shared);
        rig.start(8, true);
        const uint32_t before = voicetest::readControlWord();
        for (int block = 0; block < 5; ++block)
            rig.render();
        EXPECT_EQ(voicetest::readControlWord(), before);
        for (int32_t v = 0; v < 8; ++v)
            EXPECT_EQ(rig.module->controlWords[static_cast<size_t>(v)] & kFlushDenormals, kFlushDenormals)
                << v;
    }
}

TEST(VoiceSchedule, WorkersArePosixThreadsThatKeepTheirDefaultScheduling)
{
    ScheduleRig rig(4, 0);
    rig.start(4, true);
    rig.render();
    EXPECT_EQ(rig.module->threads.size(), 4u);
    for (int32_t v = 0; v < 4; ++v)
    {
        EXPECT_EQ(rig.module->runsOf(v), 1);
        EXPECT_EQ(rig.module->policies[static_cast<size_t>(v)], SCHED_OTHER) << v;
    }
}

TEST(VoiceSchedule, AFreeVoiceIsNeverRenderedAndItsMeterReadsZero)
{
    ScheduleRig rig(4, 1);
    rig.start(0, false);
    rig.circuit->getVoiceManager().configureStacks(
        HB_VoiceManager::makeStackRequest(2, 1)); // voices 2, 3 free
    rig.noteOn(0, 60);
    rig.render();
    EXPECT_EQ(rig.module->runsOf(0), 1);
    EXPECT_EQ(rig.module->runsOf(1), 1);
    EXPECT_EQ(rig.module->runsOf(2), 0);
    EXPECT_EQ(rig.module->runsOf(3), 0);
    EXPECT_EQ(rig.circuit->getVoiceMeter(0), 1.f);
    EXPECT_EQ(rig.circuit->getVoiceMeter(1), 0.f);
    EXPECT_EQ(rig.circuit->getVoiceMeter(2), 0.f);
    EXPECT_EQ(rig.circuit->getVoiceMeter(99), 0.f);
}

// A voice taken out of the stacks has its channels cleared, and again each time it leaves them
// after sounding once more: the grid mixer reads every voice's channels, so a block left there
// would be mixed in again and again (a stuck, repeating block).
TEST(VoiceSchedule, AVoiceLeavingTheStacksAgainHasItsChannelsClearedAgain)
{
    ScheduleRig rig(2, 1);
    rig.module->finish.fill(false);
    rig.module->level.fill(0.5f);
    rig.start(0, false);
    HB_VoiceManager::Control& manager = rig.circuit->getVoiceManager();
    for (int32_t round = 0; round < 3; ++round)
    {
        manager.configureStacks(HB_VoiceManager::makeStackRequest(2, 1));
        rig.noteOn(0, 60 + 2 * round); // voice 0
        rig.noteOn(0, 61 + 2 * round); // voice 1
        rig.render();
        ASSERT_NE(rig.voiceChannel(1, 0)[0], 0.f) << "round " << round << ": voice 1 sounds";
        manager.configureStacks(HB_VoiceManager::makeStackRequest(1, 1)); // voice 1 free
        rig.render();
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < C::kBlockSamples; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(rig.voiceChannel(1, c)[i]), 0u)
                    << "round " << round << " channel " << c << " sample " << i;
        rig.noteOff(0, 60 + 2 * round);
        rig.noteOff(0, 61 + 2 * round);
        rig.render();
    }
}

TEST(VoiceSchedule, TheBlockPositionIsWrittenIntoTheCircuitsVoiceData)
{
    ScheduleRig rig(2, 1);
    rig.start(0, false);
    rig.render(1, 2);
    auto* words = static_cast<int32_t*>(rig.record.voiceData);
    EXPECT_EQ(words[0], 2);
    EXPECT_EQ(words[1], 1);
    EXPECT_EQ(rig.engine.globals.lastVoice, 0);
    rig.noteOn(0, 60);
    rig.noteOn(0, 61);
    rig.render();
    EXPECT_EQ(rig.engine.globals.lastVoice, 1);
}

TEST(VoiceSchedule, SettlingRendersFinishedVoicesFrontUntilTheSettleTimeHasPassed)
{
    ScheduleRig rig(2, 1);
    rig.circuit->setSettleTime(3.f); // ms; a sub-block of 64 at 48 kHz is 1.33 ms
    rig.circuit->setSilentVoiceMode(C::kSilentRenderLastVoice);
    rig.start(0, false);
    rig.render();
    rig.render();
    EXPECT_EQ(rig.module->runsOf(1), 2); // rendered fully while settling
    EXPECT_NEAR(rig.circuit->getSettleClock(), 2.6667f, 1e-3f);
    rig.render();
    EXPECT_EQ(rig.circuit->getSettleClock(), 3.f);
    EXPECT_EQ(rig.module->runsOf(1), 2); // finished, not the last voice: no modules
}

// --- the host's thread pool ---

namespace
{

struct PoolRig : ScheduleRig
{
    enum Mode
    {
        kRunOnThreads,
        kRunInTurn, // the tasks one after the other on the calling thread
        kRefuse
    };
    PoolRig(int32_t voices, Mode mode) : ScheduleRig(voices, 1)
    {
        engine.requestExec = [this, mode](uint32_t n)
        {
            requests.push_back(static_cast<int32_t>(n));
            if (mode == kRefuse) return false;
            if (mode == kRunInTurn)
            {
                for (uint32_t t = 0; t < n; ++t)
                    engine.exec(t);
                return true;
            }
            std::vector<std::thread> pool;
            for (uint32_t t = 0; t < n; ++t)
                pool.emplace_back([this, t] { engine.exec(t); });
            for (std::thread& thread : pool)
                thread.join();
            return true;
        };
    }
    std::vector<int32_t> requests;
};

} // namespace

// One list per lane: runs in voice order (sounding, then finished) split evenly, or by measured
// cost, or lists of the even split's sizes balanced by cost, whichever makes the costliest list
// clearly cheaper; each list starts with its costliest voice.
TEST(VoiceSchedule, HostPoolGetsOneListPerLaneSplitByCost)
{
    struct Case
    {
        const char* what;
        std::vector<int64_t> costs; // ns, of voices 0..6; 5 and 6 are finished
        std::vector<std::vector<int32_t>> lists;
    };
    const std::vector<Case> cases = {
        {"not measured yet: each weighs the same", {0, 0, 0, 0, 0, 0, 0}, {{0, 1}, {2}, {3, 4}, {5, 6}}},
        {"measured: balanced, runs by cost would leave 60 on one list",
         {30, 50, 10, 50, 40, 0, 0},
         {{1, 6}, {3}, {4, 5}, {0, 2}}},
        {"costly voices apart in voice order: balanced, runs no cheaper than even",
         {10, 40, 40, 10, 40, 1, 1},
         {{1, 5}, {2}, {4, 6}, {0, 3}}},
        {"costly voices on lists of their own",
         {100, 100, 10, 10, 10, 1, 1},
         {{0}, {}, {1}, {2, 3, 4, 5, 6}}},
        {"by cost no cheaper: even, the costliest first",
         {20, 10, 30, 10, 20, 5, 5},
         {{0, 1}, {2}, {4, 3}, {5, 6}}},
        {"costs a lane's pace apart: even", {78, 70, 70, 70, 78, 74, 74}, {{0, 1}, {2}, {4, 3}, {5, 6}}},
    };
    for (const Case& c : cases)
    {
        PoolRig rig(7, PoolRig::kRunOnThreads);
        rig.start(0, true);
        EXPECT_EQ(rig.circuit->getNumWorkers(), 0);
        EXPECT_EQ(rig.circuit->getNumTasks(), 32);
        ASSERT_TRUE(rig.engine.exec);
        rig.render();
        for (int32_t k = 0; k < 5; ++k)
            rig.noteOn(0, 60 + k);
        rig.requests.clear();
        for (int32_t v = 0; v < 7; ++v)
            rig.circuit->getVoiceEntry(v)->cost = c.costs[static_cast<size_t>(v)];
        rig.render();
        EXPECT_EQ(rig.requests, (std::vector<int32_t>{4})) << c.what;
        for (int32_t t = 0; t < 4; ++t)
            EXPECT_EQ(voicesOf(rig.circuit->getTask(t)), c.lists[static_cast<size_t>(t)])
                << c.what << ", list " << t;
        EXPECT_EQ(rig.circuit->getTask(4)->count, 0) << c.what;
        for (int32_t v = 0; v < 7; ++v)
            EXPECT_EQ(rig.module->runsOf(v), 2) << c.what << ", voice " << v;
    }
}

// A split by cost (runs or balanced lists) stays from one block to the next while the split the
// new costs give is not clearly cheaper; costs that even out bring even lists back.
TEST(VoiceSchedule, HostPoolListsByCostStayUntilAnotherSplitIsClearlyCheaper)
{
    struct Step
    {
        const char* what;
        std::vector<int64_t> costs; // ns, of voices 0..6; 5 and 6 are finished
        std::vector<std::vector<int32_t>> lists;
    };
    const std::vector<Step> steps = {
        {"split by cost", {100, 100, 10, 10, 10, 1, 1}, {{0}, {}, {1}, {2, 3, 4, 5, 6}}},
        {"kept: by cost now {0} {1} {} {2..6}, no cheaper",
         {60, 100, 90, 10, 10, 1, 1},
         {{0}, {}, {1}, {2, 3, 4, 5, 6}}},
        {"by cost clearly cheaper", {60, 100, 100, 10, 10, 1, 1}, {{0}, {1}, {2}, {3, 4, 5, 6}}},
        {"even again", {10, 10, 10, 10, 10, 10, 10}, {{0, 1}, {2}, {3, 4}, {5, 6}}},
        {"balanced", {10, 40, 40, 10, 40, 1, 1}, {{1, 5}, {2}, {4, 6}, {0, 3}}},
        {"kept: balanced now {2, 6} {1} {4, 5} {0, 3}, no cheaper",
         {10, 40, 41, 10, 40, 1, 1},
         {{1, 5}, {2}, {4, 6}, {0, 3}}},
    };
    PoolRig rig(7, PoolRig::kRunOnThreads);
    rig.start(0, true);
    rig.render();
    for (int32_t k = 0; k < 5; ++k)
        rig.noteOn(0, 60 + k);
    for (const Step& step : steps)
    {
        for (int32_t v = 0; v < 7; ++v)
            rig.circuit->getVoiceEntry(v)->cost = step.costs[static_cast<size_t>(v)];
        rig.render();
        for (int32_t t = 0; t < 4; ++t)
            EXPECT_EQ(voicesOf(rig.circuit->getTask(t)), step.lists[static_cast<size_t>(t)])
                << step.what << ", list " << t;
    }
}

// A render far longer than a voice's cost so far (any render here takes more than twice 50 ns)
// moves the cost by an eighth of it, not toward the render's time: a preempted lane's voices must
// not look costly for the next blocks' splits.
TEST(VoiceSchedule, ALongRenderMovesAVoicesCostByAnEighthAtMost)
{
    PoolRig rig(7, PoolRig::kRunOnThreads);
    rig.start(0, true);
    rig.render();
    for (int32_t k = 0; k < 5; ++k)
        rig.noteOn(0, 60 + k);
    for (int32_t v = 0; v < 7; ++v)
        rig.circuit->getVoiceEntry(v)->cost = 50;
    rig.render();
    for (int32_t v = 0; v < 7; ++v)
    {
        const int64_t cost = rig.circuit->getVoiceEntry(v)->cost;
        EXPECT_GT(cost, 50) << "voice " << v;
        EXPECT_LE(cost, 50 + 50 / 8) << "voice " << v;
    }
}

// A group's render moves its voices' costs by the same step: the first task takes both voices
// into one group, and the dearer one stays dearer by as much as before, so that a later split
// can still tell them apart (an equal share would make them alike).
TEST(VoiceSchedule, AGroupsRenderKeepsTheDifferenceBetweenItsVoicesCosts)
{
    PoolRig rig(2, PoolRig::kRunInTurn);
    rig.start(0, true);
    rig.render();
    rig.noteOn(0, 60);
    rig.noteOn(0, 64);
    for (int32_t k = 0; k < 3; ++k)
    {
        rig.circuit->getVoiceEntry(0)->cost = 100'000;
        rig.circuit->getVoiceEntry(1)->cost = 400'000;
        rig.render();
        ASSERT_EQ(rig.requests.back(), 2);
        const int64_t low = rig.circuit->getVoiceEntry(0)->cost;
        const int64_t high = rig.circuit->getVoiceEntry(1)->cost;
        EXPECT_NE(low, 100'000) << "block " << k << ": the group's render counts";
        EXPECT_EQ(high - low, 300'000) << "block " << k;
    }
}

// Lanes that come late find their lists taken by the lanes already there; every voice still
// renders once, whichever lane comes first and however many lanes the host has.
TEST(VoiceSchedule, HostLanesTakeWhatLateLanesHaveNotTakenYet)
{
    for (const bool lateFirst : {false, true})
    {
        PoolRig rig(8, PoolRig::kRunOnThreads);
        rig.engine.requestExec = [&rig, lateFirst](uint32_t n)
        {
            rig.requests.push_back(static_cast<int32_t>(n));
            // one lane here, the others on a thread that starts after a pause or before
            std::thread late(
                [&rig, n, lateFirst]
                {
                    if (!lateFirst) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    for (uint32_t t = 1; t < n; ++t)
                        rig.engine.exec(t);
                });
            if (lateFirst) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            rig.engine.exec(0);
            late.join();
            return true;
        };
        rig.start(8, true);
        for (int32_t b = 0; b < 3; ++b)
            rig.render();
        EXPECT_EQ(rig.requests, (std::vector<int32_t>{4, 4, 4}));
        for (int32_t v = 0; v < 8; ++v)
            EXPECT_EQ(rig.module->runsOf(v), 3)
                << (lateFirst ? "the pool first" : "the caller first") << ", voice " << v;
    }
}

// A voice module that notes which thread rendered each voice, and calls lateLane once from the
// audio thread's third render, while that render holds its lane.
class LateLaneModule : public AudioThreadVoiceModule
{
  public:
    LateLaneModule(HB_AudioMan* owner, std::function<void()> lateLane)
        : AudioThreadVoiceModule(owner, "Osc2: Late"), mLateLane(std::move(lateLane))
    {
    }
    void process(int32_t*, int32_t*, circuitModule* record, globalData*) noexcept override
    {
        const int32_t voice = record->voice;
        if (voice < 0 || voice >= 32) return;
        const bool audioThread = onAudioThreadNow();
        mOnAudioThread[static_cast<size_t>(voice)].store(audioThread ? 1 : 0);
        if (audioThread && ++mAudioRenders == 3) mLateLane();
    }
    bool onAudioThread(int32_t voice) const { return mOnAudioThread[static_cast<size_t>(voice)].load() == 1; }

  private:
    std::function<void()> mLateLane;
    int32_t mAudioRenders = 0;
    std::array<std::atomic<int32_t>, 32> mOnAudioThread{};
};

// A lane done with its own list takes a list nobody has started whole before it renders any of
// it: its owner, coming while the lane renders the list's first voice it took, finds the list
// gone instead of taking what is left (which would split the list's group of four in two, each
// half costing about a whole group). Lists of two: the audio thread's own list, then the next
// list, while a late lane comes during its first voice.
TEST(VoiceSchedule, ALaneTakesAListNobodyStartedWholeBeforeItsOwnerComes)
{
    PoolRig rig(8, PoolRig::kRunOnThreads);
    auto* late = new LateLaneModule(&rig.engine,
                                    [&rig]
                                    {
                                        std::thread lane([&rig] { rig.engine.exec(1); });
                                        lane.join();
                                    });
    rig.circuit->add(late);
    late->setHost(rig.engine.getHost());
    rig.circuit->setVoiceGrouping(false); // each voice's render is a call of its own
    rig.engine.requestExec = [&rig](uint32_t n)
    {
        rig.requests.push_back(static_cast<int32_t>(n));
        rig.engine.exec(0);
        return true;
    };
    rig.start(8, true);
    evenCosts(*rig.circuit); // lists of two in voice order
    rig.render();
    ASSERT_EQ(rig.requests, (std::vector<int32_t>{4}));
    for (int32_t list = 0; list < 4; ++list)
        EXPECT_EQ(late->onAudioThread(2 * list), late->onAudioThread(2 * list + 1))
            << "list " << list << " rendered on two threads";
    int32_t onAudioThread = 0;
    for (int32_t v = 0; v < 8; ++v)
        onAudioThread += late->onAudioThread(v) ? 1 : 0;
    EXPECT_EQ(onAudioThread, 4) << "its own list and the one it took";
    for (int32_t v = 0; v < 8; ++v)
        EXPECT_EQ(rig.module->runsOf(v), 1) << "voice " << v;
}

TEST(VoiceSchedule, SeveralLanesLeaveTheEngineTheVoiceValuesOneLaneLeaves)
{
    // four of eight voices sound: on the host's pool task 0 holds voice 0 and a finished one
    for (const bool pool : {false, true})
    {
        std::vector<float> values[2];
        for (const bool multiCore : {false, true})
        {
            PoolRig rig(8, pool ? PoolRig::kRunOnThreads : PoolRig::kRefuse);
            if (!pool) rig.engine.requestExec = nullptr; // the circuit's own workers
            TestVoiceModule* sources = rig.addModule("LFO1: LFO", 2);
            rig.start(0, multiCore);
            rig.render();
            for (int32_t k = 0; k < 4; ++k)
                rig.noteOn(0, 60 + k);
            rig.render();
            const int32_t row = sources->getFirstModulationOutput();
            ASSERT_GT(row, 0);
            for (int32_t i = row; i < row + 2; ++i)
                values[multiCore ? 1 : 0].push_back(rig.engine.globals.modValues[i]);
        }
        EXPECT_EQ(values[0], (std::vector<float>{7.f, 7.25f})) << "the last voice rendered";
        EXPECT_EQ(values[1], values[0]) << (pool ? "host pool" : "own workers");
    }
}

// A voice that finishes on several lanes is announced at the join, once: the flag that holds it
// back until then goes with the announcement. Left set, every later join would announce it again
// and mark it finished while it sounds (a new note on the voice cut off, its pressure dropped).
TEST(VoiceSchedule, AVoiceFinishedOnSeveralLanesIsAnnouncedOnceAtTheJoin)
{
    struct Case
    {
        const char* what;
        bool pool;         // the host's pool, else the circuit's own workers
        bool severalAfter; // the blocks after it on several lanes too, else on one
    };
    const Case cases[] = {
        {"own workers, then one lane", false, false},
        {"own workers, then several lanes", false, true},
        {"host pool, then one lane", true, false},
        {"host pool, then several lanes", true, true},
    };
    for (const Case& c : cases)
    {
        PoolRig rig(4, PoolRig::kRunInTurn);
        if (!c.pool) rig.engine.requestExec = nullptr;
        rig.module->finish.fill(false);
        rig.start(2, true); // voices 0 and 1
        rig.module->finish[0] = true;
        rig.render();
        ASSERT_TRUE(rig.circuit->renderedOnSeveralLanes()) << c.what;
        ASSERT_EQ(rig.circuit->finished, (std::vector<int32_t>{0})) << c.what;
        // voice 0 sounds on, as a new note on it would
        rig.module->finish[0] = false;
        rig.setMultiCore(c.severalAfter);
        for (int32_t block = 0; block < 3; ++block)
        {
            rig.render();
            EXPECT_EQ(rig.circuit->renderedOnSeveralLanes(), c.severalAfter) << c.what;
            EXPECT_EQ(rig.circuit->finished, (std::vector<int32_t>{0})) << c.what << ", block " << block;
            EXPECT_EQ(rig.circuit->getVoiceEntry(0)->silent, 0) << c.what << ", block " << block;
        }
    }
}

// Refused: the lists run here one after the other, so voice order whatever the costs.
TEST(VoiceSchedule, RefusedHostTasksRunOnTheAudioThreadInOrder)
{
    const std::vector<int64_t> costs = {30, 50, 10, 50, 40}; // ns, of voices 0..4
    for (const bool multiCore : {true, false})
    {
        PoolRig rig(7, PoolRig::kRefuse);
        rig.start(0, multiCore);
        rig.render();
        for (int32_t k = 0; k < 5; ++k)
            rig.noteOn(0, 60 + k);
        for (int32_t v = 0; v < 5; ++v)
            rig.circuit->getVoiceEntry(v)->cost = costs[static_cast<size_t>(v)];
        rig.module->order.clear();
        rig.module->threads.clear();
        rig.render();
        EXPECT_EQ(rig.module->order, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6})) << multiCore;
        EXPECT_EQ(rig.module->threads.size(), 1u);
        EXPECT_EQ(rig.requests.size(), multiCore ? 1u : 0u);
    }
}

// With one sounding voice or none there is nothing to share: the pool is not asked (a request of
// one task only adds the wake-up and the join), and the voices render on the audio thread.
TEST(VoiceSchedule, HostPoolIsAskedOnlyWhileTwoVoicesSound)
{
    PoolRig rig(4, PoolRig::kRunOnThreads);
    rig.start(0, true);
    rig.render();
    rig.render();
    EXPECT_TRUE(rig.requests.empty()) << "no voice sounds";
    rig.noteOn(0, 60);
    rig.render();
    EXPECT_TRUE(rig.requests.empty()) << "one voice sounds";
    rig.noteOn(0, 61);
    rig.render();
    EXPECT_EQ(rig.requests, (std::vector<int32_t>{2})) << "two voices sound";
    for (int32_t v = 0; v < 4; ++v)
        EXPECT_EQ(rig.module->runsOf(v), 4) << v;
    // the audio thread and the pool's: a lane that comes first may take the other's voice too
    EXPECT_GE(rig.module->threads.size(), 2u);
}

TEST(VoiceSchedule, HostPoolWithMultiCoreOffStaysOnTheAudioThread)
{
    PoolRig rig(4, PoolRig::kRunOnThreads);
    rig.start(2, false);
    rig.render();
    EXPECT_TRUE(rig.requests.empty());
    EXPECT_EQ(rig.module->runsOf(0), 1);
    EXPECT_EQ(rig.module->runsOf(3), 1);
}

TEST(VoiceSchedule, HostTaskIndexesWithoutATaskAreIgnored)
{
    PoolRig rig(4, PoolRig::kRunOnThreads);
    rig.start(4, true);
    rig.render();
    rig.circuit->execHostTask(32);
    rig.circuit->execHostTask(0xFFFFFFFFu);
    rig.engine.exec(1000);
    for (int32_t v = 0; v < 4; ++v)
        EXPECT_EQ(rig.module->runsOf(v), 1) << v;
}

TEST(VoiceSchedule, TheHostsEntryIsClearedWithTheCircuit)
{
    PoolRig rig(2, PoolRig::kRunOnThreads);
    rig.start(0, true);
    ASSERT_TRUE(rig.engine.exec);
    rig.engine.deleteTree();
    EXPECT_FALSE(rig.engine.exec);
}
