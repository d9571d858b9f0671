/*
 * Lets a test script an engine and look back at what it did. The engine hands module creation,
 * connection and idling to callbacks the test sets, while the module logs messages and life-cycle
 * calls in one list, in order of arrival. EngagedEngine joins the two: its constructor sets the
 * callbacks first and engages last, so the module exists once build has run. After that a block
 * can be rendered to make the engine take up pending work.
 */
#pragma once
// Shared by the engine-manager tests: a module with a described parameter table whose values live
// in its data block, and an engine whose module set and stop-watch clock the test chooses.

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Meters/HB_StopWatch.h"
#include "Model/HB_AudioObject.h"
#include "Patch/HB_ModSourceName.h"

#include <array>
#include <functional>
#include <vector>

namespace enginetest
{

// Parameters: 0 "Cut" float -12..12, 1 "Mode" integer 0..2 with names, 2 "Lvl" meter,
// 3 "Sel" integer 0..7, 4 "Txt" complex text of 16 bytes.
class ParamModule : public HB_AudioObject
{
  public:
    enum
    {
        kCut,
        kMode,
        kLvl,
        kSel,
        kTxt,
        kNumParams
    };
    static constexpr int32_t kTextBytes = 16;

    ParamModule(HB_AudioMan* owner, const char* name, uint32_t flags = 0, int32_t outputs = 0)
        : HB_AudioObject(owner, name)
    {
        setModuleProperties(flags, kNumParams, 2, outputs, outputs);
        // The rows must be added in the order of the enum, because getParamInfo() uses the local
        // index as the position in this list.
        infos.push_back(HB_parameter("Cut", "Cutoff", kUnitGeneric).withFloatRange(-12.f, 12.f, 0.f));
        infos.push_back(HB_parameter("Mode", "Mode", k_int, kUnitGeneric, 0.f, 2.f, 0.f));
        infos.push_back(HB_parameter("Lvl", "Level", k_meter, kUnitGeneric, 0.f, 1.f, 0.f));
        infos.push_back(HB_parameter("Sel", "Selector", k_int, kUnitGeneric, 0.f, 7.f, 0.f));
        // For a complex parameter the maximum is the size of its block in bytes, so it has to
        // match the text array.
        infos.push_back(HB_parameter("Txt", "Text", k_complex | (6u << 8), kUnitGeneric, 0.f,
                                     static_cast<float>(kTextBytes), 0.f));
        for (int32_t i = 0; i < 3; ++i)
            HB_STD::sprintv(names[i], "%s", i == 0 ? "Sine" : i == 1 ? "Saw" : "Square");
    }

    int32_t getVoiceDataSize() override { return 16; }
    int32_t getDataSize() override { return 64; }
    const HB_parameter* getParamInfo(int32_t index) override
    {
        return index >= 0 && index < kNumParams ? &infos[static_cast<size_t>(index)] : nullptr;
    }
    void* getParameterPointer(int32_t index) override
    {
        // The text is a member of the module, so its pointer is there even while the data block is
        // not.
        if (index == kTxt) return text;
        auto* block = static_cast<float*>(getDataBlock());
        // Values are consecutive floats at the start of the block: kLvl is 2, so it sits at byte
        // 8, and the four values fill 16 of the 64 bytes.
        return block && index >= 0 && index < kTxt ? block + index : nullptr;
    }
    int32_t getOptionNames(int32_t index, const HB_Name32** out) override
    {
        if (index != kMode) return 0;
        *out = names;
        // One name for each value of the range 0..2; the array stays owned by the module.
        return 3;
    }
    void getModulationSourceLabel(int32_t output, HB_ModSourceName* label) override
    {
        // Outputs count from 0 but labels from 1: output 0 reads "Env1".
        HB_STD::sprintv(label->label, "%s%d", sourceStem, output + 1);
        label->flags = 0;
        label->valueCount = 1;
    }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        // Logged before the base class acts, so a message sent to this module during that handling
        // comes later in the list.
        messages.push_back(message);
        HB_AudioObject::receiveMessage(sender, message, value, data);
    }
    void setup(globalData* g) override
    {
        // Negative markers share the list with real messages, which lets a test check their order
        // relative to each other.
        messages.push_back(-1); // memory laid out
        HB_AudioObject::setup(g);
    }
    void init() override { messages.push_back(-2); }
    void activate() override { messages.push_back(-3); }
    void setLatencySamples(int32_t samples) { setLatency(samples); }

    std::vector<HB_parameter> infos;
    HB_Name32 names[3] = {};
    char text[kTextBytes] = {};
    const char* sourceStem = "Env";
    std::vector<HB_AOMessage> messages;
};

// A stop-watch clock the test moves by hand.
inline uint64_t gFakeNow = 0;
// One value serves the whole process and carries over between tests until it is set again.
inline uint64_t fakeClock()
{
    return gFakeNow;
}

class TestAudioMan : public HB_AudioMan
{
  public:
    TestAudioMan() : HB_AudioMan(nullptr, 16, 0) {}

    void createModules() override
    {
        // Logged before build runs, so the list also counts the calls when no callback is set.
        statesSeen.push_back(getState());
        if (build) build(*this);
    }
    void connectModules() override
    {
        if (connect) connect(*this);
    }
    void idle(float milliseconds) override
    {
        idleCalls.push_back(milliseconds);
        if (duringIdle) duringIdle();
        // Throws a plain string, not a std::exception, so only a handler for const char* or a
        // catch-all takes it; the call is already logged and duringIdle has run.
        if (throwInIdle) throw "idle failed";
    }
    HB_StopWatch* createStopWatch() override
    {
        return new HB_StopWatch(this, "watch: watch", HB_StopWatch::kStart, nullptr, &fakeClock);
    }

    std::function<void(TestAudioMan&)> build;
    std::function<void(TestAudioMan&)> connect;
    std::vector<int32_t> statesSeen;
    std::vector<float> idleCalls;
    std::function<void()> duringIdle;
    bool throwInIdle = false;
};

// An engine with one ParamModule "Osc1: Oscillator 1", engaged.
struct EngagedEngine
{
    EngagedEngine(std::function<void(TestAudioMan&)> connect = nullptr)
    {
        // The lambda keeps this object's address, so the object must stay in place for as long as
        // the engine may call build.
        engine.build = [this](TestAudioMan& e)
        {
            module = new ParamModule(&e, "Osc1: Oscillator 1", 0, 4);
            e.addModule(module);
        };
        engine.connect = std::move(connect);
        engine.engage();
    }
    int32_t index(int32_t local) { return engine.findParameterIndex(module->getModuleID(), local); }

    TestAudioMan engine;
    ParamModule* module = nullptr;
};

// One 16-sample block into scratch outputs, where an engaged engine takes what other threads
// handed over for its next block (the smoothing override, a voice reset).
inline void renderOneBlock(HB_AudioMan& engine)
{
    std::array<float, 16> left{}, right{};
    globalData& g = *engine.getGlobalData();
    g.numSamples = static_cast<int32_t>(left.size());
    g.outputs[0] = left.data();
    g.outputs[1] = right.data();
    engine.render();
    // The buffers end with this function, so the engine must not keep pointers to them.
    g.outputs[0] = g.outputs[1] = nullptr;
}

} // namespace enginetest
