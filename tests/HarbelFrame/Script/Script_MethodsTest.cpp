// Module methods called from scripts, and script access inside complex parameters, against a
// parameter manager and three counter modules "Cnt1" .. "Cnt3".

#include "ModuleTestSupport.h"
#include "ParaManTestSupport.h"
#include "Patch/HB_ParaMan.h"
#include "Script/HB_AudioObjectMethod.h"
#include "Script/HB_ScriptMachine.h"
#include "Script/ParamKeyWords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using moduletest::TestEngine;
using moduletest::TestModule;
using paramantest::floatParam;

constexpr int32_t kMethodModules = 3;
// The order must match mInfos in CounterModule, because a record is found at the module's first
// parameter index plus this value.
enum MethodLocal : int32_t
{
    kMethodLevel,
    kMethodShape, // complex, 8 bytes
    kNumMethodLocals
};

class CounterModule;

// bump(n): adds n to the target's count and answers the new count.
class BumpMethod : public HB_AudioObjectMethod
{
  public:
    // The argument is read from arguments[0].i and the result comes from call(). The -1 in
    // callFloat() would expose a call made through the wrong entry.
    BumpMethod() { setSignature("II"); }
    int32_t call() override;
    float callFloat() override { return -1.f; }
};

// scaled(x): the target's count times x.
class ScaledMethod : public HB_AudioObjectMethod
{
  public:
    // The float counterpart of BumpMethod: here callFloat() carries the result and call() answers
    // the telltale -1.
    ScaledMethod() { setSignature("FF"); }
    int32_t call() override { return -1; }
    float callFloat() override;
};

// Stands in for a real module on the script side. It hands out method objects by name, answers
// paths inside its complex parameter, and keeps what it received in public fields for the tests to
// inspect.
class CounterModule : public TestModule
{
  public:
    CounterModule(HB_AudioMan* owner, const char* name) : TestModule(owner, name, 64, 16, 0, 2, 0, kNumMethodLocals)
    {
        mInfos = {floatParam("Level", 0.f, 10.f, 1.f),
                  HB_parameter("Shape", "Shape", k_complex, kUnitGeneric, 0.f, 8.f, 0.f)};
    }

    // The path arrives without the module's name, so "Cnt2.bump" comes in as "bump" with a count
    // of 1. Each match returns a new object; null makes the script fail to compile with code -68.
    HB_AudioObjectMethod* createScriptMethod(const char* path, int32_t count) override
    {
        pathCounts.push_back(count);
        if (std::strcmp(path, "bump") == 0) return new BumpMethod();
        if (std::strcmp(path, "scaled") == 0) return new ScaledMethod();
        return nullptr;
    }
    // "Shape.width" reads and writes; "Shape.reset" is a method; other inner paths are none.
    bool readComplexPath(int32_t index, const char (*parts)[32], int32_t count, float* out) override
    {
        // All three conditions must hold before the output is written. On a refusal it stays
        // untouched, which the tests check with a preset value.
        if (index != kMethodShape || count != 1 || std::strcmp(parts[0], "width") != 0) return false;
        *out = width;
        return true;
    }
    bool writeComplexPath(int32_t index, const char (*parts)[32], int32_t count, float value) override
    {
        if (index != kMethodShape || count != 1 || std::strcmp(parts[0], "width") != 0) return false;
        width = value;
        return true;
    }
    bool callComplexPath(int32_t index, const char (*parts)[32], int32_t count, void*, void* arguments,
                         int32_t argumentCount) override
    {
        if (index != kMethodShape || count != 1 || std::strcmp(parts[0], "reset") != 0) return false;
        // A call may come with no arguments and a null pointer, so both are checked before the
        // first float is read; otherwise 0 is recorded.
        resetArguments = argumentCount > 0 && arguments ? *static_cast<const float*>(arguments) : 0.f;
        ++resets;
        return true;
    }

    int32_t counted = 0;
    float width = 0.25f;
    int32_t resets = 0;
    float resetArguments = 0.f;
    // One entry per request for a method object, whether or not the name was known.
    std::vector<int32_t> pathCounts;
};

int32_t BumpMethod::call()
{
    // The target depends on the index value at the time of the call, so it is fetched anew each
    // time. The cast also yields null when there is no target, and then nothing is counted.
    auto* counter = dynamic_cast<CounterModule*>(getTarget());
    if (!counter) return -1;
    counter->counted += arguments[0].i;
    return counter->counted;
}

float ScaledMethod::callFloat()
{
    auto* counter = dynamic_cast<CounterModule*>(getTarget());
    return counter ? static_cast<float>(counter->counted) * arguments[0].f : -1.f;
}

// Builds an engine with a parameter manager and the counter modules, ready for scripts. The
// members are destroyed from the bottom up, so the keywords go before the engine whose tree owns
// the manager they refer to.
struct MethodRig
{
    MethodRig()
    {
        paraMan = new HB_ParaMan(&engine, 0, 0, 0);
        engine.addModule(paraMan);
        for (int32_t m = 1; m <= kMethodModules; ++m)
        {
            // Scripts use the part after the colon: "C2: Cnt2" is reached as Cnt2, and the shared
            // stem with its number also allows Cnt[2].
            const std::string name = "C" + std::to_string(m) + ": Cnt" + std::to_string(m);
            auto* module = new CounterModule(&engine, name.c_str());
            engine.addModule(module);
            counters.push_back(module);
        }
        engine.engageTree();
        // Runs after all modules are in the tree, so the parameter table covers each of them; the
        // keywords are then built over the finished table.
        paraMan->setupParameters(&engine.globals);
        keywords = std::make_unique<ParamKeyWords>(paraMan);
    }

    // Takes the number in the module's name, starting from 1, while the vector counts from 0.
    CounterModule& counter(int32_t m) { return *counters[static_cast<size_t>(m - 1)]; }
    uint32_t shapeFlags(int32_t m)
    {
        return paraMan->getParameterRecord(counter(m).getFirstParameterIndex() + kMethodShape)->flags;
    }

    // Compiles and runs one block (a compile error is logged); the value of float r afterwards.
    struct Result
    {
        float r;
    };
    Result run(const std::string& script)
    {
        // A fresh machine for each call, so script variables do not carry over, while the modules
        // keep their state within the rig.
        HB_ScriptMachine machine(keywords.get());
        machine.runScriptBlock(script.c_str(), 1, 0);
        const HB_VarRecord* r = machine.vars.findVariable("r");
        // Type 0 is float. A missing r or one of another type gives -12345, which no test expects.
        return {r && r->type == 0 ? machine.vars.floatValues[r->index] : -12345.f};
    }

    LogCapture log;
    TestEngine engine;
    HB_ParaMan* paraMan = nullptr; // owned by the engine's tree
    std::vector<CounterModule*> counters;
    std::unique_ptr<ParamKeyWords> keywords;
};

TEST(ScriptMethods, AModuleMethodRunsOnTheNamedModule)
{
    MethodRig rig;
    // The two calls add 5 and 2 to the same module, so the count is 7 and scaled(0.5) gives 3.5.
    const MethodRig::Result result =
        rig.run("int a = Cnt2.bump(5); int b = Cnt2.bump(2); float r = Cnt2.scaled(0.5);");
    EXPECT_FALSE(rig.log.contains("Error in Line"));
    EXPECT_EQ(rig.counter(2).counted, 7);
    EXPECT_EQ(rig.counter(1).counted, 0);
    EXPECT_FLOAT_EQ(result.r, 3.5f);
    EXPECT_EQ(rig.counter(2).pathCounts.front(), 1); // the components after the module's name
    EXPECT_TRUE(rig.log.contains("Adding to HB_AudioObjectMethod: 'C2: Cnt2'"));
}

TEST(ScriptMethods, AnInstanceArrayTargetsEveryInstanceByItsIndex)
{
    MethodRig rig;
    // 1-based; 0 and below the first, beyond the count the last
    rig.run("int k; for (k = 0; k <= 5; k++) { Cnt[k].bump(k + 1); }");
    EXPECT_FALSE(rig.log.contains("Error in Line"));
    EXPECT_EQ(rig.counter(1).counted, 1 + 2);
    EXPECT_EQ(rig.counter(2).counted, 3);
    EXPECT_EQ(rig.counter(3).counted, 4 + 5 + 6);
    EXPECT_TRUE(rig.log.contains("found Object Array: Cnt@"));
    for (int32_t m = 1; m <= kMethodModules; ++m)
        EXPECT_TRUE(rig.log.contains("Adding to HB_AudioObjectMethod: 'C" + std::to_string(m) + ": Cnt" +
                                     std::to_string(m) + "'"));
}

TEST(ScriptMethods, UnknownMethodsModulesAndWrongArgumentCountsDoNotCompile)
{
    struct Case
    {
        const char* script;
        int32_t error;
    };
    // Code -68 covers an unknown method and an unknown module alike; -67 means that the method
    // exists but the number of arguments does not fit its signature.
    const Case cases[] = {{"int a = Cnt2.nothing(1);", -68},
                          {"int a = Nowhere.bump(1);", -68},
                          {"int a = Cnt2.bump(1, 2);", -67},
                          {"int a = Cnt2.bump();", -67}};
    for (const Case& c : cases)
    {
        // A new rig for each case keeps an earlier error message from satisfying the log check.
        MethodRig rig;
        rig.run(c.script);
        EXPECT_TRUE(rig.log.contains("Error in Line 1: Code " + std::to_string(c.error))) << c.script;
        EXPECT_EQ(rig.counter(2).counted, 0) << c.script;
    }
}

TEST(ScriptMethods, MethodObjectsPickTheirTargetAndRefuseAnExtraOne)
{
    BumpMethod method;
    EXPECT_EQ(method.getTarget(), nullptr);
    EXPECT_EQ(method.call(), -1); // no target: nothing happens
    TestEngine engine;
    std::vector<std::unique_ptr<CounterModule>> modules;
    // Goes one past the capacity, so the last addTarget() call must be the one that is refused.
    for (int32_t k = 0; k < HB_AudioObjectMethod::kMaxTargets + 1; ++k)
    {
        modules.push_back(std::make_unique<CounterModule>(&engine, "C: Cnt"));
        EXPECT_EQ(method.addTarget(modules.back().get()), k < HB_AudioObjectMethod::kMaxTargets);
    }
    EXPECT_FALSE(method.addTarget(nullptr));
    // The extreme values of a 16-bit index show that both ends are clamped to an existing target.
    method.indexValues[0] = 32767;
    EXPECT_EQ(method.getTarget(), modules[HB_AudioObjectMethod::kMaxTargets - 1].get());
    method.indexValues[0] = -32768;
    EXPECT_EQ(method.getTarget(), modules[0].get());
}

// ---------------------------------------------------------------------------------------------
// Inside complex parameters

TEST(ScriptComplexPaths, ReadWriteAndCallReachTheModule)
{
    MethodRig rig;
    float out = 0.f;
    EXPECT_TRUE(rig.keywords->getObjectValue("Cnt3.Shape.width", &out));
    EXPECT_FLOAT_EQ(out, 0.25f);
    // "max" is answered from the parameter's record, where the range ends at 8, and not by the
    // module's own path reader.
    EXPECT_TRUE(rig.keywords->getObjectValue("Cnt3.Shape.max", &out)); // field words stay fields
    EXPECT_FLOAT_EQ(out, 8.f);

    // The record is handed out as const, so the cast is needed to set the flag by hand. Without
    // the flag set first, the check that the write clears it would prove nothing.
    const_cast<HB_parameter*>(
        rig.paraMan->getParameterRecord(rig.counter(3).getFirstParameterIndex() + kMethodShape))
        ->flags |= kParamFlagClearedOnPresetLoad;
    EXPECT_TRUE(rig.keywords->setObjectValue("Cnt3.Shape.width", 0.75f));
    EXPECT_FLOAT_EQ(rig.counter(3).width, 0.75f);
    EXPECT_EQ(rig.shapeFlags(3) & kParamFlagClearedOnPresetLoad, 0u); // a script wrote it

    float argument = 2.5f;
    // Arguments travel as an untyped pointer with a count; the module reads the first one as a
    // float.
    EXPECT_TRUE(rig.keywords->callObjectMethod("Cnt3.Shape.reset", &argument, 1, nullptr));
    EXPECT_EQ(rig.counter(3).resets, 1);
    EXPECT_FLOAT_EQ(rig.counter(3).resetArguments, 2.5f);
}

TEST(ScriptComplexPaths, PathsTheModuleDoesNotKnowFail)
{
    MethodRig rig;
    float out = -7.f;
    EXPECT_FALSE(rig.keywords->getObjectValue("Cnt3.Shape", &out)); // the whole block has no number
    EXPECT_FALSE(rig.keywords->getObjectValue("Cnt3.Shape.height", &out));
    EXPECT_FLOAT_EQ(out, -7.f);

    struct Case
    {
        const char* path;
        const char* printed;
    };
    // An unknown inner method is reported twice, first for the full path and then for the path
    // without its last part. An unknown parameter gives one message. An unknown module, or a path
    // too short to name a method inside a parameter, fails silently.
    const Case calls[] = {
        {"Cnt3.Shape.explode", "ERROR: No method for Cnt3.Shape.explode\nERROR: No method for Cnt3.Shape\n"},
        {"Cnt3.Level.reset", "ERROR: No method for Cnt3.Level.reset\nERROR: No method for Cnt3.Level\n"},
        {"Cnt3.Nope.reset", "ERROR: Can't find method for Nope in Module Cnt3\n"},
        {"Nowhere.Shape.reset", ""},
        {"Cnt3.Shape", ""},
        {"nodots", ""}};
    for (const Case& c : calls)
    {
        // These messages go to the standard output, not to the log, so they are captured anew for
        // each case.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(rig.keywords->callObjectMethod(c.path, nullptr, 0, nullptr)) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.path;
    }
    EXPECT_EQ(rig.counter(3).resets, 0);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(rig.keywords->setObjectValue("Cnt3.Shape.height", 1.f));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Can't write to Cnt3.Shape.height\n");
    // The refused write must not have reached the one inner value the module does have.
    EXPECT_FLOAT_EQ(rig.counter(3).width, 0.25f);
}

} // namespace
