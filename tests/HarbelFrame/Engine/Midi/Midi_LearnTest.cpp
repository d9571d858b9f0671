/*
 * Drives processMidiLearn with control change messages and checks what comes out: queued engine
 * events, newly learned assignments, moved parameters and page switches. The fixture engages an
 * engine with two small modules, and its overrides and host callback store events and host calls
 * in vectors that the tests compare. Assignments sit in a map that outlives each engine, so the
 * fixture empties its assignments before every case and guards its own direct access with the
 * map's mutex. Time is simulated through the engine's tick counter, which makes the 14 bit pairing
 * window repeatable. The later tests cover locking against an editor thread, the assign file,
 * sharing between engines, a full table and allocations during dispatch.
 */
#include "AllocationCounter.h"
#include "Engine/Midi/HB_AudioManMidiLearn.h"
#include "Engine/Programs/HB_AudioManPrograms.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "EngineManTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace enginetest;

namespace
{

// Parameters with the ranges the dispatch rules care about.
class RangeModule : public HB_AudioObject
{
  public:
    // The order must match the push_back order in the constructor, because these values index
    // infos directly and also pick the float slot in the data block.
    enum
    {
        kUnit,   // float 0..1
        kWide,   // float -48..48
        kSteps,  // integer 0..10
        kSource, // modulation-source selector 0..7
        kZero,   // integer -3..0 with a value menu
        kNumParams
    };

    explicit RangeModule(HB_AudioMan* owner) : HB_AudioObject(owner, "Rng: Ranges")
    {
        // kNumParams must equal the number of entries pushed below, as getParamInfo checks an
        // index against the constant and not against infos.size().
        setModuleProperties(0, kNumParams, 2, 0, 0);
        infos.push_back(HB_parameter("Unit", "Unit", kUnitGeneric).withFloatRange(0.f, 1.f, 0.f));
        infos.push_back(HB_parameter("Wide", "Wide", kUnitGeneric).withFloatRange(-48.f, 48.f, 0.f));
        infos.push_back(HB_parameter("Steps", "Steps", k_int, kUnitGeneric, 0.f, 10.f, 0.f));
        // No menu name is set here. The modulation source flag alone has to lead the dispatch to
        // the menu that LearnEngine serves as "ModulationMenu".
        infos.push_back(
            HB_parameter("Src", "Source", k_int, kUnitGeneric, 0.f, 7.f, 0.f).withFlags(kParamFlagModSource));
        infos.push_back(HB_parameter("Zero", "Zero", k_int, kUnitGeneric, -3.f, 0.f, -3.f));
        infos.back().setMenuName("ZeroMenu");
    }
    int32_t getVoiceDataSize() override { return 16; }
    // The parameters need one float each from the start of this block, 5 * 4 = 20 bytes, so 64
    // leaves room. Adding parameters beyond 16 would need a larger size.
    int32_t getDataSize() override { return 64; }
    const HB_parameter* getParamInfo(int32_t index) override
    {
        return index >= 0 && index < kNumParams ? &infos[static_cast<size_t>(index)] : nullptr;
    }
    // Integer parameters are stored as floats too, so one slot size fits all. The result is null
    // for an index out of range or while there is no data block.
    void* getParameterPointer(int32_t index) override
    {
        auto* block = static_cast<float*>(getDataBlock());
        return block && index >= 0 && index < kNumParams ? block + index : nullptr;
    }

    // Filled only in the constructor. getParamInfo hands out pointers into this vector, and a
    // later push_back could move the elements and leave those pointers dangling.
    std::vector<HB_parameter> infos;
};

// One call of queueMidiEventFields without its time argument. The defaulted comparison is exact on
// floats, so the expected events use values that have an exact float form, such as 0, 1 and whole
// numbers.
struct QueuedEvent
{
    int32_t type, channel;
    float field1, field2;
    bool operator==(const QueuedEvent&) const = default;
};

// Lets GoogleTest print readable events when a comparison fails. It is found by argument lookup,
// so it has to stay in the namespace of QueuedEvent.
std::ostream& operator<<(std::ostream& out, const QueuedEvent& e)
{
    return out << "{" << e.type << ", " << e.channel << ", " << e.field1 << ", " << e.field2 << "}";
}

// Test engine that stores queued MIDI events instead of passing them on and serves two fixed value
// menus, so the expected results do not depend on the real menus.
class LearnEngine : public TestAudioMan
{
  public:
    // Does not call the base class, so a recorded event has no further effect in the engine.
    // Returning true reports the event as queued.
    bool queueMidiEventFields(int32_t type, int32_t id, uint32_t, float field1, float field2) override
    {
        events.push_back({type, id, field1, field2});
        return true;
    }
    // An unknown name gives a null pointer and a count of 0. The returned pointer refers to the
    // member vectors, so those must not be resized while a caller uses it.
    const HB_ValueMenuEntry* lookupValueMenu(const char* name, const char*, int32_t* count) override
    {
        const std::vector<HB_ValueMenuEntry>* menu = std::strcmp(name, "ModulationMenu") == 0 ? &sourceMenu
                                                     : std::strcmp(name, "ZeroMenu") == 0     ? &zeroMenu
                                                                                              : nullptr;
        *count = menu ? static_cast<int32_t>(menu->size()) : 0;
        return menu ? menu->data() : nullptr;
    }

    std::vector<QueuedEvent> events;
    // The entry -1 is a heading outside the parameter range 0..7. The values are out of numeric
    // order so that a test can tell stepping by menu position from stepping by value.
    std::vector<HB_ValueMenuEntry> sourceMenu{
        {-1, "Envelopes"}, {3, "Env 3"}, {5, "Env 5"}, {7, "LFO 1"}, {1, "Env 1"}};
    // For the range -3..0 only the entry 0 can be chosen: 1 is above the maximum, and -2 is within
    // the range but stands on the "---" separator line.
    std::vector<HB_ValueMenuEntry> zeroMenu{{-2, "---"}, {0, "Zero"}, {1, "One"}};
};

struct HostCall
{
    int32_t code, index;
};

// data is the pointer given to setHostCallback along with this function, and it must point to a
// vector of HostCall that is still alive.
void recordHostCall(int32_t code, int32_t index, void* data)
{
    static_cast<std::vector<HostCall>*>(data)->push_back({code, index});
}

// Where the engine of a process description keeps its assign file.
struct ProcessDescriptionPath
{
    explicit ProcessDescriptionPath(const HB_ProcessDescription& d)
        : path(getMidiAssignPath(d.manufacturer, d.main, d.sub))
    {
    }
    std::optional<std::filesystem::path> path;
};

// Builds a fresh engine for each test. The helpers below take module-local indexes and names, so
// the tests do not rely on fixed engine-wide parameter numbers.
class MidiLearn : public ::testing::Test
{
  protected:
    MidiLearn()
    {
        // Has to be assigned before engage, since the modules, and with them the pointers ranges
        // and osc, come from this function.
        engine.build = [this](TestAudioMan& e)
        {
            ranges = new RangeModule(&e);
            e.addModule(ranges);
            osc = new ParamModule(&e, "Osc1: Oscillator 1");
            e.addModule(osc);
        };
        // Maker and sub name are part of the path of the assign file, which the saving test
        // computes from the same description.
        std::strcpy(engine.getProcessDescription()->manufacturer, "Maker");
        std::strcpy(engine.getProcessDescription()->sub, "MidiLearnTest");
        // The test with a second engine repeats this number and the two names, and expects to get
        // the same map.
        engine.setPluginDefinition(0x4D4C524E);
        engine.engage();
        engine.setHostCallback(recordHostCall, &hostCalls);
        globalData* g = engine.getGlobalData();
        // Fixes the time base: at 48000 samples per second advanceSeconds can turn seconds into
        // ticks exactly, starting from 0.
        g->sampleRateD = 48000.0;
        g->sampleRate = 48000.f;
        g->totalTicks = 0;
        map = engine.getMidiAssignMap();
        // A missing map is reported in SetUp, because a fatal GoogleTest assertion cannot be used
        // in a constructor, while one in SetUp keeps the test body from running.
        if (!map) return;
        const std::lock_guard<std::mutex> lock(map->getMutex());
        map->setNumberOfMIDIassigns(0); // the map lives for the process: start each case empty
    }

    void SetUp() override { ASSERT_NE(map, nullptr); }

    int32_t param(int32_t local) { return engine.findParameterIndex(ranges->getModuleID(), local); }
    int32_t cutoff() { return engine.findParameterIndex(osc->getModuleID(), ParamModule::kCut); }
    // The false asks for the value in the parameter's own range, for example -48..48, and not
    // scaled to 0..1.
    float value(int32_t index) { return engine.getParameterValue(index, false); }
    // Sets a parameter of the "VAzad" module by name. The lookup result is dereferenced unchecked,
    // so the name must exist.
    void setCore(const char* name, float v)
    {
        engine.setParameterValue(engine.findParameter("VAzad", name)->paramNumber, false, v);
    }
    // Stored channels count from 1 while processMidiLearn counts from 0: an entry with channel 2
    // answers to message channel 1. With the default 0 an entry also answers to message channel 0,
    // which most cases send on.
    void add(uint8_t controller, int32_t parameter, uint8_t mode, uint8_t type, uint8_t page = 0,
             uint8_t pageOnly = 0, uint8_t channel = 0)
    {
        MidiAssign a{};
        a.channel = channel;
        a.controller = controller;
        a.parameter = parameter;
        a.mode = mode;
        a.type = type;
        a.page = page;
        a.pageOnly = pageOnly;
        // Marks the entry like one read from a file; a freshly learned entry carries 0 here.
        a.parsedFlag = 1;
        // addAssign runs with the mutex held. It is a plain std::mutex, so a caller that already
        // holds it must not use this helper.
        const std::lock_guard<std::mutex> lock(map->getMutex());
        map->addAssign(a);
    }
    // Returns a copy, so the result stays valid after the lock is released. The index is not
    // checked.
    MidiAssign entry(int32_t i)
    {
        const std::lock_guard<std::mutex> lock(map->getMutex());
        return map->getAssigns()[i];
    }
    // One tick stands for 16 samples: 0.005 seconds give 0.005 * 48000 / 16 = 15 ticks, and 0.02
    // seconds give 60. No real time passes, so a slow machine cannot change the result.
    void advanceSeconds(double seconds)
    {
        engine.getGlobalData()->totalTicks += static_cast<uint64_t>(std::llround(seconds * 48000.0 / 16.0));
    }

    // Members are constructed in this order and destroyed in reverse: the folder must exist before
    // xdg points to it, and both must be in place before the engine is created and until it is
    // gone.
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    LearnEngine engine;
    RangeModule* ranges = nullptr;
    ParamModule* osc = nullptr;
    MidiAssignMap* map = nullptr;
    std::vector<HostCall> hostCalls;
};

} // namespace

// Sustain and all sound off carry the raw 0..127 value, while wheel, controls and plain
// controllers carry it scaled to 0..1. A controller with a special role sends that event first and
// the plain one after it.
TEST_F(MidiLearn, ControlChangesBecomeEngineEvents)
{
    struct Case
    {
        int32_t channel, controller, value;
        std::vector<QueuedEvent> events;
    };
    const std::vector<Case> cases = {
        {2, 64, 64, {{kMidiEventSustain, 2, 64.f, 64.f}}},
        {0, 123, 5, {{kMidiEventAllSoundOff, 0, 123.f, 5.f}}},
        {0, 0, 5, {}},
        {3, 1, 127, {{kMidiEventModWheel, 3, 1.f, 1.f}, {kMidiEventController, 3, 1.f, 1.f}}},
        {15, 20, 0, {{kMidiEventController, 15, 20.f, 0.f}}},
        // Control A listens to controller 2, Control C to 75
        {1, 2, 127, {{kMidiEventCtrlA, 1, 2.f, 1.f}, {kMidiEventController, 1, 2.f, 1.f}}},
        {1, 75, 0, {{kMidiEventCtrlA + 2, 1, 75.f, 0.f}, {kMidiEventController, 1, 75.f, 0.f}}},
        // out of range: ignored
        {16, 20, 1, {}},
        {-1, 20, 1, {}},
        {0, 128, 1, {}},
        {0, 20, 128, {}},
        {0, 20, -1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.channel) + " " + std::to_string(c.controller) + " " +
                     std::to_string(c.value));
        engine.events.clear();
        engine.processMidiLearn(c.channel, c.controller, c.value, 0);
        EXPECT_EQ(engine.events, c.events);
    }
    // Controller 0 queued no event above, but its value 5 is kept as the bank select.
    EXPECT_EQ(engine.getPrograms().getBankSelect(), 5);
    // The overridden queue swallowed the sustain event, so this state must be set by
    // processMidiLearn itself. The pedal counts as down from 64 on: 64 pressed it, and 63 below
    // releases it.
    EXPECT_TRUE(engine.isSustainDown(2));
    engine.processMidiLearn(2, 64, 63, 0);
    EXPECT_FALSE(engine.isSustainDown(2));

    // raw bytes reach the same place
    engine.events.clear();
    // 0xB3 is a control change on channel 3, counted from 0. The result 3 is the number of bytes
    // used.
    const uint8_t bytes[] = {0xB3, 74, 127};
    EXPECT_EQ(engine.queueMidiBytes(bytes, 0), 3);
    EXPECT_EQ(engine.events, (std::vector<QueuedEvent>{{kMidiEventController, 3, 74.f, 1.f}}));
}

TEST_F(MidiLearn, BipolarControlsAndControlsOnSpecialControllers)
{
    setCore("bCA", 1.f);
    // The middle must be exactly 0 at 64. A straight line from 0 to 127 would give 2 * 64 / 127 -
    // 1, about 0.008, and a centred control would never rest.
    for (const auto& [v, expected] : {std::pair{0, -1.f}, std::pair{64, 0.f}, std::pair{127, 1.f}})
    {
        engine.events.clear();
        engine.processMidiLearn(0, 2, v, 0);
        ASSERT_FALSE(engine.events.empty());
        EXPECT_FLOAT_EQ(engine.events[0].field2, expected) << v;
    }
    // a control on the sustain controller still sends its event before the sustain
    setCore("CtrlB", 64.f);
    engine.events.clear();
    engine.processMidiLearn(0, 64, 127, 0);
    EXPECT_EQ(engine.events, (std::vector<QueuedEvent>{{kMidiEventCtrlA + 1, 0, 64.f, 1.f},
                                                       {kMidiEventSustain, 0, 64.f, 127.f}}));
}

// The message that creates the entry is also dispatched through it, so the knob acts at once: 127
// puts the cutoff at its top, 12.
TEST_F(MidiLearn, LearnsAnArmedParameterAndMovesItInTheSameCall)
{
    setCore("MidiL", 1.f);
    setCore("MidiT", 2.f);
    engine.getMidiLearn().setTarget(cutoff());
    LogCapture log;
    engine.processMidiLearn(0, 74, 127, 0);
    ASSERT_EQ(map->getNumberOfMIDIassigns(), 1);
    const MidiAssign e = entry(0);
    // Message channel 0 is stored as 1. The log line below still shows the channel as received, 0.
    EXPECT_EQ(e.channel, 1);
    EXPECT_EQ(e.controller, 74);
    EXPECT_EQ(e.parameter, cutoff());
    EXPECT_EQ(e.mode, kAssignModeNormal);
    EXPECT_EQ(e.type, kControllerContinuous7bit);
    EXPECT_EQ(e.page, 0);
    EXPECT_EQ(e.pageOnly, 0);
    EXPECT_EQ(e.parsedFlag, 0);
    EXPECT_EQ(e.stepRemainder, 0);
    EXPECT_TRUE(log.contains("ch 0, cc 74, page 0, mode 1, type 2, parameter " + std::to_string(cutoff())));
    EXPECT_TRUE(log.contains("updated timestamp for last MIDI learn"));
    EXPECT_FLOAT_EQ(value(cutoff()), 12.f);
    ASSERT_FALSE(hostCalls.empty());
    EXPECT_EQ(hostCalls.back().code, 1);
    EXPECT_EQ(hostCalls.back().index, cutoff());

    // the target was used up: the next message only moves the parameter
    engine.processMidiLearn(0, 74, 0, 0);
    EXPECT_EQ(map->getNumberOfMIDIassigns(), 1);
    EXPECT_FLOAT_EQ(value(cutoff()), -12.f);

    // Arming again does not help once controller 74 has an entry: the learn attempt is refused
    // with a log line and the table keeps its one entry.
    engine.getMidiLearn().setTarget(cutoff());
    engine.processMidiLearn(0, 74, 64, 0);
    EXPECT_TRUE(log.contains("MIDI assign not added because controller is already used"));
    EXPECT_EQ(map->getNumberOfMIDIassigns(), 1);
}

// Bank select, sustain and all sound off have fixed roles. They neither create an entry nor use up
// the armed target, so controller 20 can still be learned after them.
TEST_F(MidiLearn, SpecialControllersAreNeverLearned)
{
    setCore("MidiL", 1.f);
    engine.getMidiLearn().setTarget(cutoff());
    for (const int32_t c : {0, 64, 123})
        engine.processMidiLearn(0, c, 100, 0);
    EXPECT_EQ(map->getNumberOfMIDIassigns(), 0);
    engine.processMidiLearn(0, 20, 100, 0); // still armed
    ASSERT_EQ(map->getNumberOfMIDIassigns(), 1);
    EXPECT_EQ(entry(0).controller, 20);
}

// With learn mode 0 the message still consumes the target. Switching the mode on afterwards
// therefore learns nothing until a new target is set.
TEST_F(MidiLearn, LearnModeZeroOrNegativeTargetsAddNothing)
{
    setCore("MidiL", 0.f);
    engine.getMidiLearn().setTarget(cutoff());
    engine.processMidiLearn(0, 20, 100, 0);
    EXPECT_EQ(map->getNumberOfMIDIassigns(), 0);

    setCore("MidiL", 1.f);
    engine.processMidiLearn(0, 20, 100, 0); // the target was consumed
    engine.getMidiLearn().setTarget(-1);
    engine.getMidiLearn().addTarget(-5);
    engine.processMidiLearn(0, 21, 100, 0);
    EXPECT_EQ(map->getNumberOfMIDIassigns(), 0);
}

TEST_F(MidiLearn, UpToEightTargetsLearnOneController)
{
    setCore("MidiL", 1.f);
    // Setting -1 leaves the target list empty, so the first addTarget below takes the first place.
    engine.getMidiLearn().setTarget(-1);
    for (int32_t local = 0; local < 4; ++local)
        engine.getMidiLearn().addTarget(param(local));
    for (int32_t local = 0; local < ParamModule::kNumParams; ++local)
        engine.getMidiLearn().addTarget(
            engine.findParameterIndex(osc->getModuleID(), local)); // the ninth is ignored
    engine.processMidiLearn(4, 30, 0, 0);
    ASSERT_EQ(map->getNumberOfMIDIassigns(), 8);
    // Places 0 to 3 hold the RangeModule parameters, so place 7 holds the oscillator's local
    // parameter 7 - 4 = 3.
    EXPECT_EQ(entry(7).parameter, engine.findParameterIndex(osc->getModuleID(), 3));
    EXPECT_EQ(entry(7).channel, 5);
}

// Controllers 32 apart, here 7 and 39, form a pair when the second follows on the same channel in
// time. The gap is 15 ticks, while 10 ms are 30 ticks. The existing entry then changes its type
// and no second one is needed.
TEST_F(MidiLearn, APartnerWithinTenMillisecondsMakesA14BitPair)
{
    setCore("MidiL", 1.f);
    setCore("MidiT", 2.f);
    engine.getMidiLearn().setTarget(cutoff());
    advanceSeconds(1.0);
    engine.processMidiLearn(0, 7, 0, 0);
    advanceSeconds(0.005);
    LogCapture log;
    engine.processMidiLearn(0, 39, 0, 0);
    EXPECT_TRUE(log.contains("14 bit midi cc detected!"));
    EXPECT_EQ(entry(0).type, kControllerContinuous14bit);

    // controller 7 gives the high bits, 39 the low bits of one position
    engine.processMidiLearn(0, 7, 64, 0);
    engine.processMidiLearn(0, 39, 10, 0);
    // The position is 64 * 128 + 10 = 8202 of 16128, which puts the cutoff near 0.205 in its range
    // -12..12.
    EXPECT_NEAR(value(cutoff()), -12.0 + 24.0 * (64 * 128 + 10) / 16128.0, 1e-4);
    engine.processMidiLearn(0, 39, 100, 0);
    EXPECT_NEAR(value(cutoff()), -12.0 + 24.0 * (64 * 128 + 100) / 16128.0, 1e-4);
    // The remembered low bits give 126 * 128 + 100 = 16228, above the full scale of 16128, so the
    // position has to be limited before it is scaled.
    engine.processMidiLearn(0, 7, 126, 0); // the top keeps the low bits but stays in range
    EXPECT_FLOAT_EQ(value(cutoff()), 12.f);
}

// A message that is no partner leaves the wait open. The first right partner that comes too late,
// here after 60 ticks, closes it for good, so the entry stays 7 bit and a repeat is not even
// checked.
TEST_F(MidiLearn, ALatePartnerEndsTheWait)
{
    setCore("MidiL", 1.f);
    setCore("MidiT", 2.f);
    engine.getMidiLearn().setTarget(cutoff());
    engine.processMidiLearn(0, 7, 0, 0);
    engine.processMidiLearn(1, 39, 0, 0); // another channel: no partner, keeps waiting
    engine.processMidiLearn(0, 40, 0, 0); // not 32 apart
    advanceSeconds(0.02);
    LogCapture log;
    engine.processMidiLearn(0, 39, 0, 0);
    EXPECT_TRUE(log.contains("stop waiting for 14 bit cc. time passed since last learn"));
    EXPECT_EQ(entry(0).type, kControllerContinuous7bit);
    log.clear();
    engine.processMidiLearn(0, 39, 0, 0);
    EXPECT_FALSE(log.contains("checking for 14 bit midi cc!"));
}

TEST_F(MidiLearn, EncodersCollectStepsOnSmallRanges)
{
    // On a range of only 1 a whole step per click would jump from end to end, so ten clicks are
    // collected for one step: nine leave the value at 0 and the tenth makes it 1.
    add(20, param(RangeModule::kUnit), kAssignModeNormal, kControllerEncoder127);
    for (int i = 0; i < 9; ++i)
        engine.processMidiLearn(0, 20, 1, 0);
    EXPECT_FLOAT_EQ(value(param(RangeModule::kUnit)), 0.f);
    engine.processMidiLearn(0, 20, 1, 0);
    EXPECT_FLOAT_EQ(value(param(RangeModule::kUnit)), 1.f);
    for (int i = 0; i < 10; ++i)
        engine.processMidiLearn(0, 20, 127, 0); // -1 each
    EXPECT_FLOAT_EQ(value(param(RangeModule::kUnit)), 0.f);

    // on a range of 96 every encoder step counts
    add(21, param(RangeModule::kWide), kAssignModeInteger, kControllerEncoder64);
    // This encoder type counts from 64: 67 means +3, and 60 below means -4, which takes the value
    // from 3 to -1.
    engine.processMidiLearn(0, 21, 67, 0);
    EXPECT_FLOAT_EQ(value(param(RangeModule::kWide)), 3.f);
    engine.processMidiLearn(0, 21, 60, 0);
    EXPECT_FLOAT_EQ(value(param(RangeModule::kWide)), -1.f);

    // fine: hundredths
    add(22, param(RangeModule::kWide), kAssignModeFine, kControllerEncoder127);
    // Five clicks up in hundredths: -1 + 0.05 = -0.95.
    engine.processMidiLearn(0, 22, 5, 0);
    EXPECT_NEAR(value(param(RangeModule::kWide)), -0.95, 1e-5);
}

// A 7 bit value is used as the high part of a 14 bit position with full scale 16128 = 126 * 128.
// So 126 already reaches the top, 127 is held there, and 63 is the exact middle, 0.
TEST_F(MidiLearn, ContinuousControllersCoverTheRange)
{
    add(20, param(RangeModule::kWide), kAssignModeNormal, kControllerContinuous7bit);
    struct Case
    {
        int32_t value;
        float expected;
    };
    for (const Case c :
         {Case{0, -48.f}, Case{126, 48.f}, Case{127, 48.f}, Case{63, -48.f + 96.f * 63 * 128 / 16128}})
    {
        engine.processMidiLearn(0, 20, c.value, 0);
        EXPECT_NEAR(value(param(RangeModule::kWide)), c.expected, 1e-4) << c.value;
    }
    // channel 2 only, and fine on a continuous controller sets hundredths above the whole value
    add(21, param(RangeModule::kWide), kAssignModeFine, kControllerContinuous7bit, 0, 0, 2);
    engine.processMidiLearn(0, 21, 127, 0); // channel 1: not this entry
    EXPECT_NEAR(value(param(RangeModule::kWide)), -48.f + 96.f * 63 * 128 / 16128, 1e-4);
    engine.setParameterValue(param(RangeModule::kWide), false, 5.f);
    // Controller 127 adds a full 1.00 to the whole value 5. The next message starts from 6 and
    // adds 0.50 for 64.
    engine.processMidiLearn(1, 21, 127, 0);
    EXPECT_NEAR(value(param(RangeModule::kWide)), 6.f, 1e-5);
    engine.processMidiLearn(1, 21, 64, 0);
    EXPECT_NEAR(value(param(RangeModule::kWide)), 6.5f, 1e-5);
}

// The controller picks the octave and the value keeps its place within it. 40 is octave 3 plus 4,
// so the top position 48 would give 48 + 4 = 52, beyond the maximum, and the message is dropped
// rather than clipped.
TEST_F(MidiLearn, OctavesMoveByWholeOctavesInsideTheRange)
{
    add(20, param(RangeModule::kWide), kAssignModeOctaves, kControllerContinuous7bit);
    engine.processMidiLearn(0, 20, 127, 0);
    EXPECT_FLOAT_EQ(value(param(RangeModule::kWide)), 48.f);
    engine.processMidiLearn(0, 20, 0, 0);
    EXPECT_FLOAT_EQ(value(param(RangeModule::kWide)), -48.f);
    engine.setParameterValue(param(RangeModule::kWide), false, 40.f);
    engine.processMidiLearn(0, 20, 127, 0); // would end at 52: stays
    EXPECT_FLOAT_EQ(value(param(RangeModule::kWide)), 40.f);
    // The position -2.3 lies in the octave that starts at -12, so the result is -12 + 4 = -8.
    engine.processMidiLearn(0, 20, 60, 0); // -2.3 on the scale: four octaves down
    EXPECT_FLOAT_EQ(value(param(RangeModule::kWide)), -8.f);
}

// The offset runs from 0.1 to 11.9 and not over the full 12, so the result stays in its octave:
// from 17.9 the next message still finds the base 6 and gives 6.1.
TEST_F(MidiLearn, SemitonesSetThePositionInsideTheOctave)
{
    add(20, param(RangeModule::kWide), kAssignModeSemitone, kControllerContinuous7bit);
    engine.setParameterValue(param(RangeModule::kWide), false, 7.f); // octave base 6
    engine.processMidiLearn(0, 20, 127, 0);
    EXPECT_NEAR(value(param(RangeModule::kWide)), 6.f + 11.9f, 1e-4);
    engine.processMidiLearn(0, 20, 0, 0);
    EXPECT_NEAR(value(param(RangeModule::kWide)), 6.1f, 1e-4);
}

TEST_F(MidiLearn, PagesGateAndSwitchAssignments)
{
    // The second number after the name is the right neighbour, with 0 for none: Main leads to page
    // 2, and Two has nothing to its right.
    map->parseText("Page1:Main, 0, 2, 0, 0\nPage2:Two, 1, 0, 0, 0\n", nullptr);
    add(20, param(RangeModule::kWide), kAssignModeNormal, kControllerContinuous7bit, 2, 1);
    engine.setPage(1);
    LogCapture log;
    engine.processMidiLearn(0, 20, 127, 0);
    EXPECT_TRUE(log.contains("if page 2 selected - it is 1"));
    EXPECT_FLOAT_EQ(value(param(RangeModule::kWide)), 0.f);
    engine.setPage(2);
    engine.processMidiLearn(0, 20, 127, 0);
    EXPECT_FLOAT_EQ(value(param(RangeModule::kWide)), 48.f);

    // an entry of a page that is not page-only switches to its page; "none" needs no parameter
    add(21, -1, kAssignModeNone, kControllerContinuous7bit, 1, 0);
    engine.processMidiLearn(0, 21, 5, 0);
    EXPECT_EQ(engine.getPage(), 1);

    add(22, -1, kAssignModePageRight, kControllerContinuous7bit);
    add(23, -1, kAssignModePageLeft, kControllerContinuous7bit);
    // The page modes act as buttons: the release, value 0, must not switch, or every press would
    // move twice.
    engine.processMidiLearn(0, 22, 0, 0); // value 0: nothing
    EXPECT_EQ(engine.getPage(), 1);
    engine.processMidiLearn(0, 22, 127, 0);
    EXPECT_TRUE(log.contains("we are at page 'Main' going RIGHT to 2"));
    EXPECT_EQ(engine.getPage(), 2);
    engine.processMidiLearn(0, 22, 127, 0); // no right neighbour: page 1
    EXPECT_EQ(engine.getPage(), 1);
    engine.setPage(9);
    engine.processMidiLearn(0, 23, 127, 0); // an unknown page: page 1
    EXPECT_EQ(engine.getPage(), 1);

    MidiAssignPage page{};
    EXPECT_TRUE(engine.getMidiLearn().findPage(2, &page));
    EXPECT_STREQ(page.name, "Two");
    log.clear();
    EXPECT_FALSE(engine.getMidiLearn().findPage(5, &page));
    EXPECT_TRUE(log.contains("can't find page 5"));
}

// The controller chooses a place in the list of allowed entries, not a value: 0, 30, 64 and 127
// land on places 0, 1, 2 and 3, which hold 3, 5, 7 and 1.
TEST_F(MidiLearn, MenuParametersStepThroughTheirAllowedEntries)
{
    add(20, param(RangeModule::kSource), kAssignModeNormal, kControllerContinuous7bit);
    struct Case
    {
        int32_t value;
        float expected;
    };
    // allowed entries in menu order: 3, 5, 7, 1
    for (const Case c : {Case{127, 1.f}, Case{0, 3.f}, Case{64, 7.f}, Case{30, 5.f}})
    {
        engine.processMidiLearn(0, 20, c.value, 0);
        EXPECT_FLOAT_EQ(value(param(RangeModule::kSource)), c.expected) << c.value;
    }
    // a maximum of 0 leaves no scale: the first allowed entry, never a division by zero
    add(21, param(RangeModule::kZero), kAssignModeNormal, kControllerContinuous7bit);
    engine.setParameterValue(param(RangeModule::kZero), false, -3.f);
    for (const int32_t v : {127, 0, 64})
    {
        engine.processMidiLearn(0, 21, v, 0);
        EXPECT_FLOAT_EQ(value(param(RangeModule::kZero)), 0.f) << v;
    }
}

TEST_F(MidiLearn, AnUnchangedValueIsNotReported)
{
    add(20, param(RangeModule::kWide), kAssignModeNormal, kControllerContinuous7bit);
    engine.processMidiLearn(0, 20, 127, 0);
    const size_t calls = hostCalls.size();
    // 126 and 127 both scale to 48, so the second message changes nothing and the host is not
    // called again.
    engine.processMidiLearn(0, 20, 126, 0);
    EXPECT_EQ(hostCalls.size(), calls);

    engine.setHostCallback(nullptr, nullptr);
    LogCapture log;
    engine.processMidiLearn(0, 20, 0, 0);
    EXPECT_TRUE(log.contains("No Host-Callback!"));
    EXPECT_FLOAT_EQ(value(param(RangeModule::kWide)), -48.f);
}

TEST_F(MidiLearn, SelectedModesActOnTheSelectedParameter)
{
    add(20, 0, kAssignModeSelected, kControllerContinuous7bit);
    setCore("MidiL", 1.f); // hidden from MIDI learn: selects nothing
    ASSERT_LE(engine.getSelectedParameter(), 0);
    const float before = value(param(RangeModule::kSteps));
    engine.processMidiLearn(0, 20, 127, 0);
    EXPECT_FLOAT_EQ(value(param(RangeModule::kSteps)), before);

    // Setting a parameter from outside also selects it, and the entry then acts on kSteps although
    // it was stored with parameter 0.
    engine.setParameterValue(param(RangeModule::kSteps), false, 2.f);
    engine.processMidiLearn(0, 20, 127, 0);
    EXPECT_FLOAT_EQ(value(param(RangeModule::kSteps)), 10.f);
}

TEST_F(MidiLearn, EntriesWithoutAValidParameterMoveNothing)
{
    // Covers a negative index, the first index past the end and a very large one. The encoder
    // entry below takes the other path that computes a value.
    for (const int32_t parameter : {-1, engine.getNumInternalParameters(), 1 << 30})
        add(20, parameter, kAssignModeNormal, kControllerContinuous7bit);
    add(20, -1, kAssignModeInteger, kControllerEncoder127);
    LogCapture log;
    hostCalls.clear();
    for (int i = 0; i < 3; ++i)
        engine.processMidiLearn(0, 20, 127, 0);
    EXPECT_TRUE(hostCalls.empty());
    EXPECT_TRUE(log.contains("MIDI assign 0:20 has no parameter (-1); ignored"));
    EXPECT_FALSE(log.contains("unknown ParamInfo"));
}

TEST_F(MidiLearn, RemovingAndClearingAssignments)
{
    add(20, cutoff(), kAssignModeNormal, kControllerContinuous7bit);
    add(21, param(RangeModule::kWide), kAssignModeNormal, kControllerContinuous7bit);
    add(22, cutoff(), kAssignModeNormal, kControllerContinuous7bit);
    engine.getMidiLearn().removeAssignsForParameter(cutoff());
    ASSERT_EQ(map->getNumberOfMIDIassigns(), 1);
    EXPECT_EQ(entry(0).controller, 21);
    engine.getMidiLearn().clearAssigns();
    EXPECT_EQ(map->getNumberOfMIDIassigns(), 0);
}

// If the dispatch blocked on the mutex this test would hang, because the editor thread releases it
// only after stage becomes 2, and that is set after the call returns. A message that meets a
// locked map is dropped and not replayed later.
TEST_F(MidiLearn, TheDispatchNeverWaitsForTheMap)
{
    add(20, param(RangeModule::kWide), kAssignModeNormal, kControllerContinuous7bit);
    std::atomic<int> stage{0};
    std::thread editor(
        [&]
        {
            const std::lock_guard<std::mutex> editing(map->getMutex());
            stage = 1;
            while (stage != 2)
                std::this_thread::yield();
        });
    while (stage != 1)
        std::this_thread::yield();
    engine.processMidiLearn(0, 20, 127, 0); // returns at once and moves nothing
    EXPECT_FLOAT_EQ(value(param(RangeModule::kWide)), 0.f);
    stage = 2;
    editor.join();
    engine.processMidiLearn(0, 20, 127, 0);
    EXPECT_FLOAT_EQ(value(param(RangeModule::kWide)), 48.f);
}

// The outcome of single messages depends on timing, so only the end state is checked: the value
// must lie in the range. Any damage to the table would show as a crash or in a thread sanitizer
// run.
TEST_F(MidiLearn, TheEditorMayChangeTheTableWhileControllersArrive)
{
    std::atomic<bool> stop{false};
    const int32_t wide = param(RangeModule::kWide);
    std::thread editor(
        [&]
        {
            for (int i = 0; !stop; ++i)
            {
                add(static_cast<uint8_t>(20 + i % 4), i % 3 ? wide : -1, kAssignModeNormal,
                    kControllerContinuous7bit);
                // Keeps the table small, so entries are added and removed all the time instead of
                // the table filling up once.
                if (map->getNumberOfMIDIassigns() > 50) engine.getMidiLearn().clearAssigns();
                map->removeAssignsForParameter(-1);
            }
        });
    for (int i = 0; i < 20000; ++i)
        engine.processMidiLearn(0, 20 + i % 4, i % 128, 0);
    stop = true;
    editor.join();
    const float v = value(wide);
    EXPECT_TRUE(v >= -48.f && v <= 48.f);
}

TEST_F(MidiLearn, LearnedAssignmentsAreSavedInTheUsersDataFolder)
{
    const ProcessDescriptionPath where(*engine.getProcessDescription());
    ASSERT_TRUE(where.path);
    // The stream below does not create missing folders, so without this the empty file would not
    // come into being.
    std::filesystem::create_directories(where.path->parent_path()); // looking the path up makes none
    {
        std::ofstream touch(*where.path);
    } // an assign file from an earlier session
    setCore("MidiL", 1.f);
    setCore("MidiT", 2.f);
    engine.getMidiLearn().setTarget(cutoff());
    // Learning only marks the file as pending. File access can block, so it is left to idleTick,
    // and the size of 0 below shows that nothing was written yet.
    engine.processMidiLearn(0, 74, 127, 0); // the audio thread learns; the file waits for the idle
    EXPECT_EQ(std::filesystem::file_size(*where.path), 0u);
    EXPECT_TRUE(engine.getMidiLearn().hasPendingFiles());
    engine.idleTick(true);
    EXPECT_FALSE(engine.getMidiLearn().hasPendingFiles());

    EXPECT_EQ(where.path->parent_path(), std::filesystem::path(temp.path()) / "data" / "Maker");
    std::ifstream in(*where.path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // the map lives for the process: pages of earlier cases may stand between these
    EXPECT_TRUE(text.starts_with("// Global MidiCC Map\n\n\n")) << text;
    // The line holds channel, controller, target, mode, page, type and the page-only flag; the
    // text after the slashes is a readable name.
    EXPECT_TRUE(text.ends_with("\n1:74=Osc1:Cut, normal, 0, Continuous7bit, No //Oscillator 1:Cutoff\n"))
        << text;

    // Reading the file into a separate map shows that the written names lead back to the same
    // parameter index, without help from the entries still in memory.
    MidiAssignMap reread;
    ASSERT_TRUE(reread.readFile(*where.path, &engine));
    ASSERT_EQ(reread.getNumberOfMIDIassigns(), 1);
    EXPECT_EQ(reread.getAssigns()[0].parameter, cutoff());
    EXPECT_EQ(reread.getAssigns()[0].parsedFlag, 1);
}

TEST_F(MidiLearn, AnotherInstanceOfTheProductSharesTheAssignments)
{
    add(20, param(RangeModule::kWide), kAssignModeNormal, kControllerContinuous7bit);
    LearnEngine second;
    RangeModule* secondRanges = nullptr;
    second.build = [&](TestAudioMan& e)
    {
        secondRanges = new RangeModule(&e);
        e.addModule(secondRanges);
        e.addModule(new ParamModule(&e, "Osc1: Oscillator 1"));
    };
    std::strcpy(second.getProcessDescription()->manufacturer, "Maker");
    std::strcpy(second.getProcessDescription()->sub, "MidiLearnTest");
    second.setPluginDefinition(0x4D4C524E);
    second.engage();
    const int32_t wide = second.findParameterIndex(secondRanges->getModuleID(), RangeModule::kWide);
    // The second engine must fetch the shared map within this call; the entry added through the
    // first engine then moves its own parameter.
    second.processMidiLearn(0, 20, 127, 0); // never asked for the map before
    EXPECT_FLOAT_EQ(second.getParameterValue(wide, false), 48.f);
    EXPECT_EQ(second.getMidiAssignMap(), map);
}

TEST_F(MidiLearn, AFullTableLearnsNothingAndStaysInsideItself)
{
    // Uses only controllers 1 to 100, so 110 below is refused because the table is full and not
    // because the controller is taken. Mode none keeps the fillers from moving anything.
    for (int32_t i = 0; i < MidiAssignMap::kMaxAssigns; ++i)
        add(static_cast<uint8_t>(i % 100 + 1), param(RangeModule::kUnit), kAssignModeNone,
            kControllerContinuous7bit);
    setCore("MidiL", 1.f);
    engine.getMidiLearn().setTarget(-1);
    for (int32_t local = 0; local < 3; ++local)
        engine.getMidiLearn().addTarget(param(local));
    LogCapture log;
    engine.processMidiLearn(0, 110, 127, 0);
    EXPECT_EQ(map->getNumberOfMIDIassigns(), MidiAssignMap::kMaxAssigns);
    // Looks at the slot just behind the last usable entry, where a write past the limit would
    // leave controller 110.
    EXPECT_EQ(entry(MidiAssignMap::kMaxAssigns).controller, 0);
    EXPECT_NE(log.text().find("error: too many midi assigns. cannot set any more!"), std::string::npos);
}

// The dispatch of assigned controllers runs where the host hands MIDI over, usually the audio
// thread: once the map exists it allocates nothing.
TEST_F(MidiLearn, DispatchingAssignedControllersAllocatesNothing)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "allocations are not counted under the sanitizer";
    add(20, param(RangeModule::kWide), kAssignModeNormal, kControllerContinuous7bit);
    add(21, cutoff(), kAssignModeFine, kControllerContinuous7bit);
    // One dispatch before counting starts, so that anything set up on first use is not counted.
    engine.processMidiLearn(0, 20, 1, 0);
    // The mod wheel alone queues two events per turn, 256 over the loop. Without the reserve the
    // growth of these vectors would be counted as allocations of the dispatch.
    engine.events.reserve(4096); // the test's own records
    hostCalls.reserve(4096);
    AllocationCounter::start();
    for (int32_t v = 0; v < 128; ++v)
    {
        engine.processMidiLearn(0, 20, v, 0);
        engine.processMidiLearn(0, 21, 127 - v, 0);
        engine.processMidiLearn(0, 1, v, 0); // mod wheel: an engine event
    }
    EXPECT_EQ(AllocationCounter::stop(), 0);
}
