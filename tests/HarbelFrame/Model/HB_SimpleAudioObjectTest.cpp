/*
 * Drives a module whose voices write their callbacks into a log, and compares that log with the
 * expected order of calls. Parameter changes, gate events and resets are only noted when they
 * reach the module; a voice hears of them when its next block runs, just before processBlock. The
 * tests therefore build a tree, run a first block where its start-up callbacks would disturb,
 * empty the log with take(), and then look at what follows. Later tests cover the module's lock,
 * changes from a second thread, the memory behind the voices, and modules inside a grid or a split
 * circuit.
 */
#include "Model/HB_SimpleAudioObject.h"

#include "Model/HB_GridCircuit.h"

#include "ModuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

using moduletest::TestEngine;
using moduletest::VoiceCircuit;

namespace
{

// A change of this parameter calls complexParameterChanged at once on the calling thread, and is
// also queued for the voices like other changes.
constexpr int32_t kComplexParameter = 3;

// The module under test. It supplies what the base class needs to build voices in memory it lays
// out itself, and adds helpers that change parameters, run blocks and read the log.
class TestSimple : public HB_SimpleAudioObject
{
  public:
    class TestVoice : public Voice
    {
      public:
        TestVoice(TestSimple* module, int32_t id) : mModule(module), mLog(module->log), mId(id) {}
        ~TestVoice() override { note("destroy"); }
        void afterAttach() override { note("afterAttach"); }
        void beforeDestroy() override { note("beforeDestroy"); }
        void attach(globalData*) override
        {
            note("attach");
            // Each voice asks for the same size, since the pool is shared by the module's voices;
            // 0 asks for none.
            if (mModule->poolBytes > 0) mModule->allocateSharedMemory(mModule->poolBytes);
        }
        void setSampleRate(float rate) override { note("rate " + std::to_string(static_cast<int>(rate))); }
        void reset() noexcept override { note("reset"); }
        void event(int32_t event, float value1, float value2) noexcept override
        {
            // std::to_string prints a float with six decimals, so 0.5 appears in the expected logs
            // as 0.500000.
            note("event " + std::to_string(event) + " " + std::to_string(value1) + " " +
                 std::to_string(value2));
        }
        void start() noexcept override { note("start"); }
        void parameterChanged(int32_t index) noexcept override
        {
            // In quiet mode the voice stores the value it finds at the time of the call instead of
            // logging, so seen[index] ends up as the value of the last call for that index.
            if (mModule->quiet)
                mModule->seen[static_cast<size_t>(index)] =
                    mModule->values[static_cast<size_t>(index)].load();
            else
                note("param " + std::to_string(index));
        }
        void processBlock(int32_t start, int32_t count) noexcept override
        {
            if (!mModule->quiet) note("process " + std::to_string(start) + " " + std::to_string(count));
        }

      private:
        void note(const std::string& text) noexcept { mLog->push_back(std::to_string(mId) + ": " + text); }
        TestSimple* mModule;
        std::shared_ptr<std::vector<std::string>> mLog; // outlives the module
        int32_t mId;
    };

    TestSimple(HB_AudioMan* owner, const char* name) : HB_SimpleAudioObject(owner, name)
    {
        setModuleProperties(0, 4, 2, 0, 0);
        for (int i = 0; i < 4; ++i)
            mInfos.push_back(HB_parameter("P", "Param", kUnitGeneric).withFloatRange(0.f, 1.f, 0.f));
        // withExtraFlags returns the changed description, so it has to be stored back; flag 0x1 is
        // what makes this parameter take the complex path.
        mInfos[kComplexParameter] = mInfos[kComplexParameter].withExtraFlags(0x1);
    }
    // The voice is built in place, in memory the caller provides, so it must be destroyed by a
    // destructor call and not by delete. Ids follow the order of construction, and a rebuilt voice
    // would get a new id, which would show in the log prefix.
    Voice* constructVoice(void* place) override { return new (place) TestVoice(this, mNextId++); }
    // Must be the size of the class that constructVoice builds: with the size of the base Voice,
    // the added members would reach past the space reserved for the voice.
    int32_t getVoiceSize() override { return static_cast<int32_t>(sizeof(TestVoice)); }
    const HB_parameter* getParamInfo(int32_t index) override
    {
        return index >= 0 && index < 4 ? &mInfos[static_cast<size_t>(index)] : nullptr;
    }
    void complexParameterChanged(int32_t index) override
    {
        log->push_back("complex " + std::to_string(index));
    }
    std::mutex& lock() { return getLock(); }

    // The value passed is a dummy 0, because the tests look only at which index arrives; where the
    // value matters, the voice reads it from values.
    void change(int32_t index)
    {
        float value = 0.f;
        parameterChanged(&index, &value, &value);
    }
    // One block of the voice in slot, through a record as a circuit would build it.
    void run(int32_t slot, int32_t start = 0, int32_t count = 4)
    {
        // The record names the voice only through voiceData, which points at the header of the
        // slot; the other fields stay zero.
        circuitModule record{};
        record.module = this;
        record.voiceData = getVoiceHeader(slot);
        process(&start, &count, &record, getOwnerGlobalData());
    }
    // Swapping leaves the log empty, so each check sees just the calls made since the previous
    // take().
    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        taken.swap(*log);
        return taken;
    }

    // The vector has no lock of its own, so only one thread at a time may cause entries.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    bool quiet = false;
    int32_t poolBytes = 0; // a shared pool each voice's attach asks for
    // Atomic because a test stores from one thread while the voice loads on another; seen is used
    // by the block-running thread alone.
    std::atomic<float> values[4] = {};
    float seen[4] = {};

  private:
    std::vector<HB_parameter> mInfos;
    int32_t mNextId = 0;
};

class ModuleSimple : public ::testing::Test
{
  protected:
    // engageTree builds the voices and activates the module, so the log already holds their attach
    // and rate entries when this returns.
    void build(int32_t voices)
    {
        auto* circuit = new VoiceCircuit(&engine, voices);
        module = new TestSimple(&engine, "Util1: Utility 1");
        circuit->add(module);
        engine.addModule(circuit);
        engine.engageTree();
    }
    TestEngine engine;
    TestSimple* module = nullptr;
};

TEST_F(ModuleSimple, OneVoiceIsBuiltPerReplicatedSlot)
{
    build(4);
    EXPECT_EQ(module->getVoiceDataSize(), module->getVoiceSize() + HB_SimpleAudioObject::kVoiceHeaderSize);
    ASSERT_EQ(module->getNumVoices(), 4);
    const std::vector<std::string> log = module->take();
    for (int voice = 0; voice < 4; ++voice)
    {
        const std::string id = std::to_string(voice) + ": ";
        EXPECT_EQ(std::count(log.begin(), log.end(), id + "attach"), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), id + "afterAttach"), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), id + "rate 48000"), 1); // activate
        HB_SimpleAudioObject::VoiceHeader* header = module->getVoiceHeader(voice);
        EXPECT_EQ(header->voice, module->getVoice(voice));
        // Header and voice share one slot, the voice directly behind its header.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(header->voice),
                  reinterpret_cast<uint8_t*>(header) + HB_SimpleAudioObject::kVoiceHeaderSize);
        EXPECT_EQ(header->gateVoice, voice); // one copy per voice: each takes its voice's events
        // TestVoice's constructor does not set owner, so this shows that the module fills it in.
        EXPECT_EQ(module->getVoice(voice)->owner, module);
    }
    // Slots run from 0 to 3, so 4 is the first index past the end.
    EXPECT_EQ(module->getVoice(4), nullptr);
    module->init(); // nothing changed: nothing rebuilt
    EXPECT_TRUE(module->take().empty());
}

TEST_F(ModuleSimple, ABlockRunsResetEventChangesAndStartInThatOrder)
{
    build(2);
    module->take();
    int32_t voice = 1, state = 3;
    float value1 = 0.5f, value2 = 0.25f;
    module->handleGateFields(&voice, &state, &value1, &value2, nullptr);
    // Index 2 is changed before index 0, yet the voice gets 0 first: pending changes are delivered
    // by index, not by arrival.
    module->change(2);
    module->change(0);
    module->run(1, 1, 2);
    EXPECT_EQ(module->take(),
              (std::vector<std::string>{"1: reset", "1: event 3 0.500000 0.250000", "1: param 0",
                                        "1: param 2", "1: start", "1: process 1 2"}));
    // The first block used up everything pending, so the second one only processes.
    module->run(1);
    EXPECT_EQ(module->take(), (std::vector<std::string>{"1: process 0 4"}));
}

TEST_F(ModuleSimple, ManyChangesOfOneParameterGiveOneCall)
{
    build(1);
    // This block takes the reset and start of a new voice, which would otherwise appear in the log
    // compared below.
    module->run(0);
    module->take();
    // Repeated changes of one index merge into a single pending one, so 500 calls neither fill a
    // queue nor repeat the callback.
    for (int i = 0; i < 500; ++i)
        module->change(1);
    module->run(0);
    EXPECT_EQ(module->take(), (std::vector<std::string>{"0: param 1", "0: process 0 4"}));
}

TEST_F(ModuleSimple, AVoiceResetRestartsThatVoiceOnly)
{
    build(3);
    for (int v = 0; v < 3; ++v)
        module->run(v);
    module->take();
    HB_MidiEvent reset;
    reset.type = kMidiEventVoiceReset;
    reset.id = 1;
    EXPECT_TRUE(module->handleEvent(&reset, nullptr));
    // The change is meant for all three voices, while the event with id 1 restarts only voice 1:
    // voice 2 gets the parameter without a start. Voice 0 logs nothing because no block of it
    // runs.
    module->change(0);
    module->run(1);
    module->run(2);
    EXPECT_EQ(module->take(), (std::vector<std::string>{"1: param 0", "1: start", "1: process 0 4",
                                                        "2: param 0", "2: process 0 4"}));
    reset.id = 7; // no such voice: ignored, still handled
    EXPECT_TRUE(module->handleEvent(&reset, nullptr));
    HB_MidiEvent note;
    note.type = 0;
    // An event of another type is reported as not handled.
    EXPECT_FALSE(module->handleEvent(&note, nullptr));
}

TEST_F(ModuleSimple, AVoiceResetOfASingleVoiceModuleIsIgnored)
{
    build(1);
    module->run(0);
    module->take();
    HB_MidiEvent reset;
    reset.type = kMidiEventVoiceReset;
    // The event counts as handled, but the next block shows no start.
    EXPECT_TRUE(module->handleEvent(&reset, nullptr));
    module->run(0);
    EXPECT_EQ(module->take(), (std::vector<std::string>{"0: process 0 4"}));
}

TEST_F(ModuleSimple, ActivateRequestsResetsAndPassesOnlyANewRate)
{
    build(2);
    module->run(0);
    module->run(1);
    module->take();
    module->activate();
    EXPECT_TRUE(module->take().empty()); // same rate
    // activate only requests the reset; the voice performs it at the start of its next block, and
    // no start follows.
    module->run(0);
    EXPECT_EQ(module->take(), (std::vector<std::string>{"0: reset", "0: process 0 4"}));
    engine.globals.sampleRate = 44100.f;
    // A new rate is handed to both voices inside activate itself, without waiting for a block.
    module->activate();
    EXPECT_EQ(module->take(), (std::vector<std::string>{"0: rate 44100", "1: rate 44100"}));
}

TEST_F(ModuleSimple, GateEventsForUnknownVoicesAreIgnored)
{
    build(2);
    module->run(0);
    module->run(1);
    module->take();
    // With voices 0 and 1 these are one below the range, the first past it, and one far beyond.
    for (int32_t voice : {-1, 2, 100})
    {
        int32_t state = 1;
        float a = 1.f, b = 2.f;
        module->handleGateFields(&voice, &state, &a, &b, nullptr);
    }
    module->run(0);
    module->run(1);
    EXPECT_EQ(module->take(), (std::vector<std::string>{"0: process 0 4", "1: process 0 4"}));
}

TEST_F(ModuleSimple, ParameterIndexesBeyondTheQueueFail)
{
    build(1);
    LogCapture log;
    // kMaxQueuedParameters is itself out of range: the highest index that can be queued is one
    // less.
    EXPECT_THROW(module->change(HB_SimpleAudioObject::kMaxQueuedParameters), const char*);
    EXPECT_TRUE(log.contains("Too many parameterchanges between processing"));
    module->change(-1); // ignored
    module->run(0);
    module->take();
    module->run(0);
    EXPECT_EQ(module->take(), (std::vector<std::string>{"0: process 0 4"}));
}

TEST_F(ModuleSimple, DestroyingTheModuleDestroysEveryVoiceInPlace)
{
    build(2);
    // The module is gone after deleteTree, so the log must be held through a pointer of its own.
    std::shared_ptr<std::vector<std::string>> log = module->log;
    module->take();
    // Voices go one after the other, each told through beforeDestroy while it is still whole.
    engine.deleteTree(); // the engine's block outlives the modules
    EXPECT_EQ(*log,
              (std::vector<std::string>{"0: beforeDestroy", "0: destroy", "1: beforeDestroy", "1: destroy"}));
}

// ---------------------------------------------------------------------------------------------
// Threads

TEST_F(ModuleSimple, AComplexHookRunsUnderTheLockAndTheVoiceNeverWaitsForIt)
{
    build(1);
    module->run(0);
    module->take();
    module->change(kComplexParameter);
    EXPECT_EQ(module->take(), (std::vector<std::string>{"complex 3"}));

    // another thread holds the lock, as a complex hook would
    std::mutex m;
    // m and cv only carry signals between the two threads; the lock under test is the module's
    // own.
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder(
        [&]
        {
            // Taken before held is set, so once the main thread sees held, the module's lock is
            // certainly owned by the other thread.
            std::lock_guard<std::mutex> guard(module->lock());
            std::unique_lock<std::mutex> lk(m);
            held = true;
            cv.notify_all();
            cv.wait(lk, [&] { return release; });
        });
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return held; });
    }
    // An ordinary parameter can be changed while the lock is held elsewhere; if this call or the
    // block waited for it, the test would hang, since release is set only later.
    module->change(1);
    module->run(0); // does not block; the changes wait
    EXPECT_EQ(module->take(), (std::vector<std::string>{"0: process 0 4"}));
    {
        // Setting release under m keeps the holder from missing the wake-up between testing the
        // condition and going to sleep.
        std::lock_guard<std::mutex> lk(m);
        release = true;
    }
    cv.notify_all();
    // The join guarantees that the module's lock is free again before the next block.
    holder.join();
    module->run(0);
    // Parameter 3 was still pending from the complex change above, so it arrives now together with
    // 1.
    EXPECT_EQ(module->take(), (std::vector<std::string>{"0: param 1", "0: param 3", "0: process 0 4"}));
}

TEST_F(ModuleSimple, ChangesFromAnotherThreadAreNeverLost)
{
    build(1);
    module->run(0);
    module->take();
    // Set before the producer starts, as quiet is a plain bool that both the test and the voice
    // use.
    module->quiet = true;
    std::atomic<bool> done{false};
    std::thread producer(
        [&]
        {
            for (int round = 1; round <= 20000; ++round)
            {
                // The remainder gives 0, 1 or 2 and so skips the complex parameter 3, whose hook
                // would write to the log from this thread.
                const int32_t index = round % 3;
                // The value is stored before the change is announced; the other way round, the
                // voice could take the change, read the old value and not be called again.
                module->values[index].store(static_cast<float>(round));
                module->change(index);
            }
            done = true;
        });
    while (!done)
        module->run(0);
    producer.join();
    // Picks up changes queued after the last block of the loop had looked. The final values are
    // 19998, 19999 and 20000 for indexes 0, 1 and 2.
    module->run(0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(module->seen[i], module->values[i].load()) << i;
}

// Nothing prepares a module outside a grid: the pool its voices size is mapped when they are built,
// so its first blocks take no fault there.
TEST_F(ModuleSimple, APoolOfAModuleOutsideAGridIsMappedWithItsVoices)
{
    auto* circuit = new VoiceCircuit(&engine, 2);
    module = new TestSimple(&engine, "Util1: Utility 1");
    // Must be set before engageTree, because the voices ask for the pool when they attach; build()
    // would leave no room for that.
    module->poolBytes = 1 << 20;
    circuit->add(module);
    engine.addModule(circuit);
    engine.engageTree();
    const HB_AudioObject::SharedMemoryRecord* pool = module->getSharedMemoryRecord();
    ASSERT_TRUE(pool && pool->data);
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // mincore accepts only an address on a page boundary, so the start is rounded down to its
    // page.
    const auto first = reinterpret_cast<uintptr_t>(pool->data) & ~(page - 1);
    const auto end = reinterpret_cast<uintptr_t>(pool->data) + static_cast<size_t>(pool->size);
    // One byte per page touched, rounded up. With 4096-byte pages, a pool of 1048576 bytes that
    // starts 100 bytes into a page touches 257 pages, not 256.
    std::vector<unsigned char> resident((end - first + page - 1) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), end - first, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char p) { return (p & 1) != 0; }),
              static_cast<ptrdiff_t>(resident.size()));
}

// A grid module that is not placed writes none of its slot memory; what reached it meanwhile (a
// reset, parameter changes, a gate event) reaches each voice's first block once a grid places it.
TEST_F(ModuleSimple, AModuleAGridHasNotPlacedGathersItsChangesOutsideItsSlots)
{
    auto* circuit = new VoiceCircuit(&engine, 2);
    auto* grid = new HB_GridCircuit(&engine, "FXGrid: FX Grid", 2, 0, 4, 6);
    module = new TestSimple(&engine, "Util1: Utility 1");
    grid->add(module);
    circuit->add(grid);
    engine.addModule(circuit);
    engine.engageTree();
    ASSERT_EQ(module->getNumVoices(), 0);
    constexpr uint8_t kUntouched = 0xA5;
    // Filling the headers with a non-zero pattern makes a write of zeros visible too.
    for (int32_t slot = 0; slot < 2; ++slot)
        std::memset(module->getVoiceHeader(slot), kUntouched, HB_SimpleAudioObject::kVoiceHeaderSize);

    module->activate();
    module->change(2);
    module->change(0);
    int32_t voice = 1, state = 3;
    float value1 = 0.5f, value2 = 0.25f;
    module->handleGateFields(&voice, &state, &value1, &value2, nullptr);
    module->run(0); // a block of the unplaced module reads nothing of its slots
    EXPECT_TRUE(module->take().empty());
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(module->getVoiceHeader(slot));
        EXPECT_EQ(std::count(bytes, bytes + HB_SimpleAudioObject::kVoiceHeaderSize, kUntouched),
                  HB_SimpleAudioObject::kVoiceHeaderSize)
            << slot;
    }

    // Stands in for the grid placing the module: the voices are built only now, and what was
    // gathered passes to them.
    module->prepareToRun();
    ASSERT_EQ(module->getNumVoices(), 2);
    module->take();
    module->run(1);
    module->run(0);
    // Both voices get the reset and the two parameters, in index order, but the gate event goes
    // only to voice 1, which it named.
    EXPECT_EQ(module->take(),
              (std::vector<std::string>{"1: reset", "1: event 3 0.500000 0.250000", "1: param 0",
                                        "1: param 2", "1: start", "1: process 0 4", "0: reset", "0: param 0",
                                        "0: param 2", "0: start", "0: process 0 4"}));
    module->change(1); // placed: straight into the headers
    module->run(0);
    EXPECT_EQ(module->take(), (std::vector<std::string>{"0: param 1", "0: process 0 4"}));
}

TEST(ModuleSimpleSplit, ACopyPerChannelPairGetsItsOwnVoice)
{
    TestEngine engine;
    auto* circuit = new HB_CircuitObject(&engine, "Split: Split", 4, 0);
    // The split has to be set before engageTree, which lays out the copies: 4 channels in pairs
    // give 2 copies and so 2 voices.
    circuit->setChannelSplit(true);
    auto* module = new TestSimple(&engine, "Util1: Utility 1");
    circuit->add(module);
    engine.addModule(circuit);
    engine.engageTree();
    ASSERT_EQ(module->getNumVoices(), 2);
    module->take();
    engine.renderSpan(0, 4);
    const std::vector<std::string> log = module->take();
    // Searched for instead of compared as a whole list, since these first blocks may log other
    // callbacks as well.
    EXPECT_NE(std::find(log.begin(), log.end(), "0: process 0 4"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "1: process 0 4"), log.end());
    EXPECT_EQ(circuit->getRecord(1)->voiceData, module->getVoiceHeader(1));
}

} // namespace
