// Object paths of scripts against a real engine: the parameter manager and four modules M1..M4
// with the same parameter set, reached through ParamKeyWords and the script machine.

#include "ReadableParamName.h"
#include "ModuleTestSupport.h"
#include "ParaManTestSupport.h"
#include "Patch/HB_ParaMan.h"
#include "Script/HB_ScriptMachine.h"
#include "Script/ParamKeyWords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using moduletest::TestEngine;
using moduletest::TestModule;
using paramantest::floatParam;
using paramantest::intParam;

// Parameters of every module, by module-local index.
enum Local : int32_t
{
    kP,
    kMode,
    kMeter,
    kGain1,
    kGain2,
    kGain3,
    kBand1Gain1,
    kBand1Gain2,
    kBand2Gain1,
    kBand2Gain2,
    kOsc1Tune,
    kOsc2Tune,
    kHidden,
    kSecret,
    kNumLocals
};
constexpr int32_t kModules = 4;

// Only the default of P depends on the module, 10 * m, so a value of 30 can come from M3 alone.
// Names such as "Band2 Gain1" carry the numbers that a script writes as Band[2].Gain[1].
std::vector<HB_parameter> moduleRecords(int32_t m)
{
    // Given to all parameters except the meter, because the write tests rely on the module being
    // told about each change.
    const uint32_t notify = kParamFlagNotifyModule;
    return {floatParam("P", 0.f, 100.f, 10.f * static_cast<float>(m),
                       kParamFlagSmoothed | notify | kParamFlagClearedOnPresetLoad),
            intParam("Mode", 0.f, 3.f, 1.f, notify),
            HB_parameter("Meter", "Meter", k_meter, kUnitGeneric, 0.f, 1.f, 0.f),
            floatParam("Gain1", 0.f, 50.f, 1.f, notify),
            floatParam("Gain2", 0.f, 50.f, 2.f, notify),
            floatParam("Gain3", 0.f, 50.f, 3.f, notify),
            floatParam("Band1 Gain1", 0.f, 50.f, 11.f, notify),
            floatParam("Band1 Gain2", 0.f, 50.f, 12.f, notify),
            floatParam("Band2 Gain1", 0.f, 50.f, 21.f, notify),
            floatParam("Band2 Gain2", 0.f, 50.f, 22.f, notify),
            floatParam("Osc1 Tune", -24.f, 24.f, 1.f, notify),
            floatParam("Osc2 Tune", -24.f, 24.f, 2.f, notify),
            floatParam("Hidden", 0.f, 1.f, 0.f, notify | kParamFlagHidden),
            floatParam("Secret", 0.f, 1.f, 0.f, notify | kParamFlagPresetOnly)};
}

// Remembers what the parameter manager tells the module about each write.
class RecordingModule : public TestModule
{
  public:
    // Holds copies, because parameterChanged() only receives pointers to the values.
    struct Change
    {
        int32_t local;
        float value;
        float second;
    };
    using TestModule::TestModule;
    void parameterChanged(int32_t* index, float* value, float* secondValue) override
    {
        changes.push_back({*index, *value, *secondValue});
    }
    std::vector<Change> changes;
};

// The engine as the parameter manager sees it after start-up, with the script side on top.
struct Rig
{
    // The modules get their records before the manager builds its table from the engaged tree, and
    // the keywords come last. Scripts and direct paths then see the same finished parameters.
    Rig()
    {
        paraMan = new HB_ParaMan(&engine, 0, 0, 0);
        engine.addModule(paraMan);
        for (int32_t m = 1; m <= kModules; ++m)
        {
            const std::string name = "M" + std::to_string(m) + ": M" + std::to_string(m);
            auto* module =
                new RecordingModule(&engine, name.c_str(), 4 * kNumLocals, 16, 0, 2, 0, kNumLocals);
            module->mInfos = moduleRecords(m);
            engine.addModule(module);
            modules.push_back(module);
        }
        engine.engageTree();
        paraMan->setupParameters(&engine.globals);
        paraMan->resetPatchName();
        // With the start-up notifications removed, changeCount() starts at 0 and counts only what
        // a test causes.
        for (RecordingModule* m : modules)
            m->changes.clear(); // start-up tells every module its defaults
        keywords = std::make_unique<ParamKeyWords>(paraMan);
    }

    // Modules are numbered from 1 as in the scripts, so M1 is element 0 of the vector.
    RecordingModule& module(int32_t m) { return *modules[static_cast<size_t>(m - 1)]; }
    // Turns a module's local position into an index of the manager's table, which is what
    // "M2.P.id" answers.
    int32_t index(int32_t m, int32_t local) { return module(m).getFirstParameterIndex() + local; }
    // Asks the parameter manager, while stored() looks at the module's own memory. A write is
    // complete only when both agree.
    float value(int32_t m, int32_t local) { return paraMan->getCurrentValue(index(m, local), false); }
    float stored(int32_t m, int32_t local) { return module(m).parameter(local); }
    int32_t moduleIndex(int32_t m) { return paraMan->findModuleIndex(("M" + std::to_string(m)).c_str()); }
    // A snapshot of the full table, taken before and after a refused write to show that no other
    // parameter changed either.
    std::vector<float> allValues()
    {
        std::vector<float> values;
        for (int32_t i = 0; i < paraMan->getParameterCount(); ++i)
            values.push_back(paraMan->getCurrentValue(i, false));
        return values;
    }
    // Sums over all modules, so a notification sent to the wrong one is noticed too.
    size_t changeCount()
    {
        size_t count = 0;
        for (RecordingModule* m : modules)
            count += m->changes.size();
        return count;
    }

    // Compiles and runs one script block on a fresh machine; the value of float r afterwards.
    float run(const std::string& script)
    {
        auto machine = std::make_unique<HB_ScriptMachine>(keywords.get());
        machine->runScriptBlock(script.c_str(), 1, 0);
        const HB_VarRecord* r = machine->vars.findVariable("r");
        return r && r->type == 0 ? machine->vars.floatValues[r->index] : -12345.f;
    }

    LogCapture log;
    TestEngine engine;
    HB_ParaMan* paraMan = nullptr; // owned by the engine's tree
    std::vector<RecordingModule*> modules;
    // Declared last and so destroyed first, while the manager it points to still exists.
    std::unique_ptr<ParamKeyWords> keywords;
};

// --- reads through compiled scripts -------------------------------------------------------------

struct ReadCase
{
    const char* expression; // assigned to float r
    // A function and not a number, because ids and counts are known only once the rig has been
    // built.
    std::function<float(Rig&)> expected;
};

void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.expression;
}

class ScriptObjectsRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P(ScriptObjectsRead, ReadsTheEngine)
{
    Rig rig;
    // The declaration of r is put in front, so each case only needs the statements that assign it.
    EXPECT_FLOAT_EQ(rig.run(std::string("float r; ") + GetParam().expression), GetParam().expected(rig));
}

// Named instances count from 1 with 0 taken as the first, so M[0] and M[1] both read 10, while
// M[5] reads 0. Global.Parameter[n] uses the index of the whole table, and M2.Parameter[n] counts
// from 0 within the module. M3.P.id therefore yields a number that Global.Parameter[k] turns back
// into 30. An index past the end reads 0.
INSTANTIATE_TEST_SUITE_P(
    ScriptObjects, ScriptObjectsRead,
    testing::Values(
        ReadCase{"r = Global.numModules;",
                 [](Rig& g) { return static_cast<float>(g.engine.globals.moduleCount); }},
        ReadCase{"r = Global.numParameters;",
                 [](Rig& g) { return static_cast<float>(g.paraMan->getParameterCount()); }},
        ReadCase{"r = Global.Parameter[5].id;", [](Rig&) { return 5.f; }},
        ReadCase{"int i = Global.numParameters; r = Global.Parameter[i].id;", [](Rig&) { return 0.f; }},
        ReadCase{"int k = M3.P.id; r = Global.Parameter[k];", [](Rig&) { return 30.f; }},
        ReadCase{"r = M2.P;", [](Rig&) { return 20.f; }}, ReadCase{"r = M[2].P;", [](Rig&) { return 20.f; }},
        ReadCase{"r = M[0].P;", [](Rig&) { return 10.f; }},
        ReadCase{"r = M[1].P;", [](Rig&) { return 10.f; }}, ReadCase{"r = M[5].P;", [](Rig&) { return 0.f; }},
        ReadCase{"int i = 4; r = M[i].P;", [](Rig&) { return 40.f; }},
        ReadCase{"r = Module[3].id;",
                 [](Rig& g) { return static_cast<float>(g.paraMan->getModuleAt(3)->getModuleID()); }},
        ReadCase{"r = M[3].id;", [](Rig& g) { return static_cast<float>(g.module(3).getModuleID()); }},
        ReadCase{"r = Module[99].id;", [](Rig&) { return 0.f; }},
        ReadCase{"r = M4.numParameters;", [](Rig&) { return static_cast<float>(kNumLocals); }},
        ReadCase{"r = M2.P.id;", [](Rig& g) { return static_cast<float>(g.index(2, kP)); }},
        ReadCase{"r = M2.P.max;", [](Rig&) { return 100.f; }},
        ReadCase{"r = M2.Mode.type;", [](Rig&) { return static_cast<float>(k_int); }},
        ReadCase{"r = M2.P.moduleID;", [](Rig& g) { return static_cast<float>(g.moduleIndex(2)); }},
        ReadCase{"r = M1.Gain[3];", [](Rig&) { return 3.f; }},
        ReadCase{"r = M1.Gain[4];", [](Rig&) { return 0.f; }},
        ReadCase{"r = M1.Band[2].Gain[1];", [](Rig&) { return 21.f; }},
        ReadCase{"r = M1.Band[1].Gain[2].max;", [](Rig&) { return 50.f; }},
        ReadCase{"r = M1.Osc[2].Tune;", [](Rig&) { return 2.f; }},
        ReadCase{"r = M[3].Gain[2].id;", [](Rig& g) { return static_cast<float>(g.index(3, kGain2)); }},
        ReadCase{"r = M2.Parameter[0];", [](Rig&) { return 20.f; }},
        ReadCase{"r = M[4].Parameter[0];", [](Rig&) { return 40.f; }},
        ReadCase{"r = M2.Parameter[99];", [](Rig&) { return 0.f; }},
        ReadCase{"r = Module[2].Parameter[1].id;", [](Rig& g)
                 { return static_cast<float>(g.paraMan->getModuleAt(2)->getFirstParameterIndex() + 1); }}), ReadableParamName());

// --- writes through compiled scripts ------------------------------------------------------------

struct WriteCase
{
    const char* script;
    // The module number from 1 and the local position where the value must arrive, given apart
    // from the script so that a wrongly resolved path shows up.
    int32_t module;
    int32_t local;
    float expected;
};

void PrintTo(const WriteCase& c, std::ostream* out)
{
    *out << c.script;
}

class ScriptObjectsWrite : public testing::TestWithParam<WriteCase>
{
};

// The value is stored at once (immediate) and the module hears the script's second value.
TEST_P(ScriptObjectsWrite, ReachesSetParam)
{
    Rig rig;
    const WriteCase& c = GetParam();
    rig.run(c.script);
    EXPECT_FLOAT_EQ(rig.stored(c.module, c.local), c.expected);
    EXPECT_FLOAT_EQ(rig.value(c.module, c.local), c.expected);
    // Exactly one notification in the whole engine: no neighbour was written and the value was not
    // sent twice.
    ASSERT_EQ(rig.changeCount(), 1u);
    const RecordingModule::Change& change = rig.module(c.module).changes.back();
    EXPECT_EQ(change.local, c.local);
    EXPECT_FLOAT_EQ(change.value, c.expected);
    // The second value tells the module that the change came from a script.
    EXPECT_FLOAT_EQ(change.second, kScriptSetParamSecond);
}

// An indexed += reads and writes the same target: 20 + 1 = 21. Writing 250 to M[0].P combines two
// rules, as index 0 means M1 and the value is limited to the maximum of 100.
INSTANTIATE_TEST_SUITE_P(ScriptObjects, ScriptObjectsWrite,
                         testing::Values(WriteCase{"M[3].P = 42;", 3, kP, 42.f},
                                         WriteCase{"M2.P = 7.5;", 2, kP, 7.5f},
                                         WriteCase{"int n = 2; M[n].P += 1;", 2, kP, 21.f},
                                         WriteCase{"M[0].P = 250;", 1, kP, 100.f}, // clamped to the range
                                         WriteCase{"int k = M4.P.id; Global.Parameter[k] = 3;", 4, kP, 3.f},
                                         WriteCase{"M1.Parameter[3] = 9;", 1, kGain1, 9.f},
                                         WriteCase{"M4.Gain[3] = 9;", 4, kGain3, 9.f},
                                         WriteCase{"M1.Band[2].Gain[1] = 4;", 1, kBand2Gain1, 4.f},
                                         WriteCase{"M[2].Osc[2].Tune = -5;", 2, kOsc2Tune, -5.f}), ReadableParamName());

class ScriptObjectsRefuse : public testing::TestWithParam<const char*>
{
};

// Read-only, protected, meter and out-of-range targets change nothing.
TEST_P(ScriptObjectsRefuse, WritesNothing)
{
    Rig rig;
    // The full table is compared, so a write that lands on some other parameter fails the test as
    // well.
    const std::vector<float> before = rig.allValues();
    const int32_t modules = rig.engine.globals.moduleCount;
    rig.run(GetParam());
    // Without this check a script that did not compile would also change nothing and pass.
    EXPECT_FALSE(rig.log.contains("Error in Line")); // compiled: the accessor itself refused
    EXPECT_EQ(rig.allValues(), before);
    EXPECT_EQ(rig.changeCount(), 0u);
    EXPECT_EQ(rig.engine.globals.moduleCount, modules);
    // The log line belongs to a performed write, so its absence shows that the refusal came before
    // that step.
    EXPECT_FALSE(rig.log.contains("setting Parameter"));
}

// M2.Parameter[12] is the hidden parameter reached by number, so the protection must not depend on
// the name used. The count in Global.numParameters is itself one past the last valid index.
INSTANTIATE_TEST_SUITE_P(ScriptObjects, ScriptObjectsRefuse,
                         testing::Values("M[5].P = 3;", "M1.Meter = 1;", "M2.Hidden = 1;", "M2.Secret = 1;",
                                         "M2.Parameter[12] = 1;", "M2.Parameter[-1] = 1;",
                                         "M2.Parameter[99] = 1;", "M1.P.max = 5;", "M1.Gain[4] = 5;",
                                         "Global.numModules = 3;", "Module[3].id = 1;",
                                         "int i = Global.numParameters; Global.Parameter[i] = 1;"), ReadableParamName());

// --- findProperty -------------------------------------------------------------------------------

class ScriptObjectsNoProperty : public testing::TestWithParam<const char*>
{
};

TEST_P(ScriptObjectsNoProperty, IsNone)
{
    Rig rig;
    // Null is how an unresolvable path is reported; a path must be understood to its end, so one
    // unknown last word is enough.
    EXPECT_EQ(rig.keywords->findProperty(GetParam()), nullptr);
}

// "Module@.P" has no property although "M@.P" does, since a plain module number does not tell
// which parameters exist. A module or "Global" alone names no value.
INSTANTIATE_TEST_SUITE_P(ScriptObjects, ScriptObjectsNoProperty,
                         testing::Values("Nowhere.P", "M1.Nope", "M@.Nope", "Q@.P", "Module@.P",
                                         "Module@.P.id", "Global.Parameter@.bogus", "M1.Parameter@.bogus",
                                         "M1.Parameter@.id.bogus", "M1.P.Gain.bogus", "M1", "Global"), ReadableParamName());

TEST(ScriptObjectsProperty, IntegerFlagFollowsTheKind)
{
    Rig rig;
    // The flag gives the type a script sees. Ids and types are integers, while "max" follows its
    // parameter: float for P, integer for Mode. "Parameter@" counts as float because the index,
    // and with it the parameter's type, is not fixed by the path.
    const std::vector<std::pair<const char*, int>> cases{{"Global.numModules", 1},
                                                         {"Module@.id", 1},
                                                         {"M1.P", 0},
                                                         {"M1.Mode", 1},
                                                         {"M1.P.id", 1},
                                                         {"M1.P.max", 0},
                                                         {"M1.Mode.max", 1},
                                                         {"M1.Parameter@", 0},
                                                         {"M1.Parameter@.id", 1},
                                                         {"Global.Parameter@", 0},
                                                         {"Global.Parameter@.type", 1}};
    for (const auto& [path, integer] : cases)
    {
        HBM_ObjectProperty* property = rig.keywords->findProperty(path);
        // Stops the test at the first unresolved path, as the next line reads through the pointer.
        ASSERT_NE(property, nullptr) << path;
        EXPECT_EQ(property->isInteger, integer) << path;
    }
}

// --- direct path reads and writes ---------------------------------------------------------------

struct GetCase
{
    const char* path;
    bool found;
    // Left empty for paths that must fail. Calling an empty std::function throws, so the test
    // calls it only when found is true.
    std::function<float(Rig&)> expected; // for a found path
};

void PrintTo(const GetCase& c, std::ostream* out)
{
    *out << c.path;
}

class ScriptObjectsGetValue : public testing::TestWithParam<GetCase>
{
};

TEST_P(ScriptObjectsGetValue, AnswersOrFails)
{
    Rig rig;
    const GetCase& c = GetParam();
    // A preset that no path yields, so an output touched by a failed read is noticed.
    float out = -7.f;
    EXPECT_EQ(rig.keywords->getObjectValue(c.path, &out), c.found);
    EXPECT_FLOAT_EQ(out, c.found ? c.expected(rig) : -7.f); // a failure leaves out alone
}

// Direct paths differ from compiled scripts in places: "M2.id" answers the module's index in the
// manager, whereas the script form M[3].id gives its module ID. Parameter names are matched as
// stored, with the space in "Band2 Gain2". A meter can be read although it cannot be written.
INSTANTIATE_TEST_SUITE_P(
    ScriptObjects, ScriptObjectsGetValue,
    testing::Values(GetCase{"M2.P", true, [](Rig&) { return 20.f; }},
                    GetCase{"M2.id", true, [](Rig& g) { return static_cast<float>(g.moduleIndex(2)); }},
                    GetCase{"M2.NumParameters", true, [](Rig&) { return static_cast<float>(kNumLocals); }},
                    GetCase{"M2.P.id", true, [](Rig& g) { return static_cast<float>(g.index(2, kP)); }},
                    GetCase{"M2.Mode.type", true, [](Rig&) { return static_cast<float>(k_int); }},
                    GetCase{"M2.P.max", true, [](Rig&) { return 100.f; }},
                    GetCase{"M2.Meter", true, [](Rig&) { return 0.f; }},
                    GetCase{"M2.Mode.isModSource", true, [](Rig&) { return 0.f; }},
                    GetCase{"M3.Band2 Gain2", true, [](Rig&) { return 22.f; }},
                    GetCase{"Modulator.count", true,
                            [](Rig& g) { return static_cast<float>(g.engine.globals.modSourceCount); }},
                    GetCase{"Nowhere.P", false, nullptr}, GetCase{"Nowhere", false, nullptr},
                    GetCase{"M2.Nope", false, nullptr}, GetCase{"M2.P.bogus", false, nullptr},
                    GetCase{"M2.Parameter0", false, nullptr}, GetCase{"M2.Parameter99999", false, nullptr},
                    GetCase{"Modulator.Nope", false, nullptr}), ReadableParamName());

TEST(ScriptObjectsGetValue, NumberedParameterIsTheTableIndex)
{
    Rig rig;
    float out = 0.f;
    // The number after "Parameter" counts through the whole table, so a path that starts with M1
    // reads 40 from M4. The script form M1.Parameter[3] counts within the module instead.
    const std::string path = "M1.Parameter" + std::to_string(rig.index(4, kP));
    ASSERT_TRUE(rig.keywords->getObjectValue(path.c_str(), &out));
    EXPECT_FLOAT_EQ(out, 40.f);
}

struct SetCase
{
    const char* path;
    float value;
    bool written;
    // Compared in full, so any change to the wording or spacing of a message must be made here as
    // well.
    const char* message; // on the standard output; empty for none
};

void PrintTo(const SetCase& c, std::ostream* out)
{
    *out << c.path;
}

class ScriptObjectsSetValue : public testing::TestWithParam<SetCase>
{
};

TEST_P(ScriptObjectsSetValue, WritesOrFails)
{
    Rig rig;
    const SetCase& c = GetParam();
    const std::vector<float> before = rig.allValues();
    // Capturing starts after the rig is built, so start-up output cannot mix with the message
    // under test.
    testing::internal::CaptureStdout();
    const bool result = rig.keywords->setObjectValue(c.path, c.value);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.written);
    EXPECT_EQ(printed, c.message);
    if (!c.written)
    {
        EXPECT_EQ(rig.allValues(), before);
        EXPECT_EQ(rig.changeCount(), 0u);
    }
}

// A direct write to the hidden parameter succeeds, while the same write from a compiled script is
// refused. An unknown module fails without a message; an unknown parameter, a meter and a
// read-only field each print their own.
INSTANTIATE_TEST_SUITE_P(
    ScriptObjects, ScriptObjectsSetValue,
    testing::Values(SetCase{"M3.P", 12.f, true, ""}, SetCase{"M3.Hidden", 1.f, true, ""},
                    SetCase{"Nowhere.P", 1.f, false, ""},
                    SetCase{"M3.Nope", 1.f, false,
                            "ERROR: Can't find writable Parameter Nope in Module M3\n"},
                    SetCase{"M3.Parameter0", 1.f, false,
                            "ERROR: Can't find writable Parameter Parameter0 in Module M3\n"},
                    SetCase{"M1.Meter", 1.f, false, "ERROR: Can't write numerical value to  M1.Meter\n"},
                    SetCase{"M3.P.max", 5.f, false, "ERROR: Can't write to M3.P.max\n"}), ReadableParamName());

TEST(ScriptObjectsSetValue, StoresThroughSetParamAndMarksTheScriptWrite)
{
    Rig rig;
    // Makes sure the flag is set at the start, so that finding it cleared below is the effect of
    // the write.
    ASSERT_NE(rig.paraMan->getParameterRecord(rig.index(3, kP))->flags & kParamFlagClearedOnPresetLoad, 0u);
    ASSERT_TRUE(rig.keywords->setObjectValue("M3.P", 12.f));
    EXPECT_FLOAT_EQ(rig.stored(3, kP), 12.f); // immediate: no ramp
    ASSERT_EQ(rig.module(3).changes.size(), 1u);
    EXPECT_FLOAT_EQ(rig.module(3).changes[0].second, kScriptSetParamSecond);
    // A value written by a script no longer counts as one to be cleared on a preset load.
    EXPECT_EQ(rig.paraMan->getParameterRecord(rig.index(3, kP))->flags & kParamFlagClearedOnPresetLoad, 0u);
}

TEST(ScriptObjectsSetValue, IntegerParameterTakesTheTruncatedValue)
{
    Rig rig;
    // The range of Mode goes up to 3, so both 2 and 3 would be allowed and only truncation
    // explains the 2.
    ASSERT_TRUE(rig.keywords->setObjectValue("M2.Mode", 2.7f)); // rounding would give 3
    EXPECT_FLOAT_EQ(rig.value(2, kMode), 2.f);
}

TEST(ScriptObjectsKeywords, TextPositionIsTheParameterManagers)
{
    Rig rig;
    // Both directions are tried because the keywords keep no position of their own that could
    // differ from the manager's.
    rig.keywords->setTextPosition(1234);
    EXPECT_EQ(rig.paraMan->getParsePosition(), 1234);
    rig.paraMan->setParsePosition(77);
    EXPECT_EQ(rig.keywords->getTextPosition(), 77);
}

// --- a whole script -----------------------------------------------------------------------------

TEST(ScriptObjectsScript, LoopWritesEveryInstanceAndReadsThemBack)
{
    Rig rig;
    // The loop bound counts the engine's modules, not the M instances, so passes beyond 4 have no
    // target and must write nothing. Afterwards M1.P is 5, M[4].P is 20 and M[7].P reads 0, which
    // makes 25.
    const float r = rig.run("int k; for (k = 1; k <= Global.numModules; k++) { M[k].P = k * 5; } "
                            "float r = M1.P + M[4].P + M[7].P;");
    for (int32_t m = 1; m <= kModules; ++m)
    {
        EXPECT_FLOAT_EQ(rig.stored(m, kP), 5.f * static_cast<float>(m)) << m;
        // One change per module shows that no pass beyond the last instance fell back onto an
        // existing one.
        ASSERT_EQ(rig.module(m).changes.size(), 1u) << m;
        EXPECT_FLOAT_EQ(rig.module(m).changes[0].second, kScriptSetParamSecond);
    }
    EXPECT_FLOAT_EQ(r, 25.f);
    // The log names the table index and the parameter, with the value to two decimals: 2 * 5 is
    // printed as 10.00.
    EXPECT_TRUE(rig.log.contains("setting Parameter " + std::to_string(rig.index(2, kP)) + " (P) to 10.00"));
}

} // namespace
