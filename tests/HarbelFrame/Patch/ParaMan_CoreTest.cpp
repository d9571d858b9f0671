/*
 * Checks what the manager sets up before anything is played: the core module's fixed parameters
 * and their defaults, the order of automatable parameters, and the start-up warnings. Expected
 * values are read back through records, storage and the automation list. Warnings are logged
 * during set-up, so those tests start the log capture before building the engine. Host services
 * are passed in at construction and influence both the stored defaults and the records handed out
 * later.
 */
#include "ParaManTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace paramantest;

TEST(ParaManCore, CoreModuleHasTheFixedParameters)
{
    Rig rig({floatParam("A", 0, 1, 0)});
    // These 80 are the core module's count with no meta, target or matrix slots requested; such
    // slots add to it.
    EXPECT_EQ(rig.paraMan->getNumParameters(), 80);
    EXPECT_STREQ(rig.paraMan->getParamInfo(2)->shortName, "SBase");
    const HB_parameter* rev = rig.paraMan->getParameterRecord(rig.core(HB_ParaMan::kRev));
    // Minimum and maximum are equal, so a write of another revision is limited back to this one
    // number.
    EXPECT_EQ(rev->minValue, 22175.f);
    EXPECT_EQ(rev->maxValue, 22175.f);
    EXPECT_STREQ(static_cast<const char*>(rig.paraMan->getParameterStorage(rig.core(HB_ParaMan::kPFile))),
                 "initialize.vqp");
    const struct
    {
        int32_t number;
        const char* key;
        float value;
    } defaults[] = {{HB_ParaMan::kCtrlA, "CtrlA", 2},    {HB_ParaMan::kCtrlB, "CtrlB", 11},
                    {HB_ParaMan::kCtrlC, "CtrlC", 75},   {HB_ParaMan::kCtrlD, "CtrlD", 76},
                    {HB_ParaMan::kMPE_CC, "MPE_CC", 74}, {HB_ParaMan::kMPE_Tgt, "MPE_Tgt", 1},
                    {HB_ParaMan::kbCA, "bCA", 0}};
    for (const auto& d : defaults)
    {
        EXPECT_STREQ(rig.paraMan->getParameterRecord(rig.core(d.number))->shortName, d.key);
        EXPECT_EQ(rig.paraMan->getCurrentValue(rig.core(d.number), false), d.value) << d.key;
    }
    // The controller choice runs from 0 to 119, which gives 120 options.
    EXPECT_EQ(rig.paraMan->getParameterRecord(rig.core(HB_ParaMan::kCtrlA))->maxValue, 119.f);
}

TEST(ParaManCore, AutomationOrderIsAStableSortOnRevision)
{
    // B and C share revision 2000 and must keep their record order, while A with 3000 moves behind
    // them. D lacks the automatable flag and stays out of the list. The local order becomes 1, 2,
    // 0.
    Rig rig({floatParam("A", 0, 1, 0, kParamFlagAutomatable).withRevision(3000),
             floatParam("B", 0, 1, 0, kParamFlagAutomatable).withRevision(2000),
             floatParam("C", 0, 1, 0, kParamFlagAutomatable).withRevision(2000), floatParam("D", 0, 1, 0)});
    const int32_t* list = rig.paraMan->getAutomationList();
    const int32_t automatable = rig.paraMan->getAutomatableCount();
    std::vector<int32_t> ours;
    for (int32_t k = 0; k < automatable; ++k)
        if (list[k] >= rig.id(0)) ours.push_back(list[k] - rig.id(0));
    EXPECT_EQ(ours, (std::vector<int32_t>{1, 2, 0}));
    // A parameter outside the automation list carries -1 as its published number.
    EXPECT_EQ(rig.paraMan->getParameterRecord(rig.id(3))->publishedNumber, -1);
    EXPECT_EQ(rig.paraMan->getParameterRecord(rig.id(1))->publishedNumber + 1,
              rig.paraMan->getParameterRecord(rig.id(2))->publishedNumber);
}

struct HostServices : HB_ParaManServices
{
    HB_ProcessDescription description{};
    const HB_ProcessDescription* getProcessDescription() override { return &description; }
    const char* getHostName() override { return "Live"; }
    bool getPreference(const char* name, int32_t* value) override
    {
        // Returning false leaves the manager's built-in default in force, which is why a single
        // known name is enough here. For Control B, 33 replaces the usual 11.
        if (std::strcmp(name, "Control B Default") != 0) return false;
        *value = 33;
        return true;
    }
};

TEST(ParaManCore, HostAndPreferencesShapeRecords)
{
    HostServices services;
    // Set before the rig is built, so the manager already sees eight channels during set-up.
    services.description.channelsPerBusMax = 8;
    Rig rig({floatParam("A", 0, 1, 0)}, 0, 0, 0, &services);
    EXPECT_EQ(rig.paraMan->getParamInfo(rig.paraMan->fixedToLocal(HB_ParaMan::kChLay))->defaultValue, 2.f);
    EXPECT_EQ(rig.paraMan->getCurrentValue(rig.core(HB_ParaMan::kCtrlB), false), 33.f);
    // Changed on the living services object. The record fetched next must reflect two channels, so
    // the host's description is consulted again and not just once at start-up. With two channels
    // the range shrinks to the single value 0.
    services.description.channelsPerBusMax = 2;
    const HB_parameter* surround = rig.paraMan->getParamInfo(rig.paraMan->fixedToLocal(HB_ParaMan::kSurrO));
    EXPECT_EQ(surround->maxValue, 0.f);
    EXPECT_EQ(surround->defaultValue, 0.f);
}

TEST(ParaManCore, StartUpReportsBadRecords)
{
    // Has to exist before the rig, whose construction writes the line being looked for.
    LogCapture log;
    HB_parameter curved = floatParam("Curved", 0, 1, 0);
    curved.skew = 0.3f;
    Rig rig({curved});
    EXPECT_TRUE(log.contains("Parameter 'Curved' from module 'Test: Test Module' has curvation value of"));
}

namespace
{

// Parameters 1 and 3 keep their value where parameter 0 does; 2 has a place of its own.
class AliasedModule : public moduletest::TestModule
{
  public:
    using TestModule::TestModule;
    // Hands out the address of parameter 0 for local indices 1 and 3, which gives three parameters
    // one place.
    void* getParameterPointer(int32_t index) override
    {
        return TestModule::getParameterPointer(index == 1 || index == 3 ? 0 : index);
    }
};

// The log's shared-storage lines, with the test module's first engine-wide index.
std::vector<std::string> sharedStorageLines(std::vector<HB_parameter> records, int32_t& first)
{
    LogCapture log;
    moduletest::TestEngine engine;
    auto* paraMan = new HB_ParaMan(&engine, 0, 0, 0);
    engine.addModule(paraMan);
    auto* module = new AliasedModule(&engine, "Test: Aliased", 64, 16, 0, 2, 0, 4);
    // The records must be in place before set-up, because that is when the manager examines them
    // and compares pointers.
    module->mInfos = std::move(records);
    engine.addModule(module);
    engine.engageTree();
    paraMan->setupParameters(&engine.globals);
    first = module->getFirstParameterIndex();
    std::vector<std::string> lines;
    // Keeps the text from "Parm" onwards, which drops whatever the log puts in front of the
    // message.
    for (const std::string& line : log.lines())
        if (line.find("same ptr") != std::string::npos) lines.push_back(line.substr(line.find("Parm")));
    return lines;
}

} // namespace

// A shared place is tolerated when both parameters are hidden and reported when at least one is
// visible. In the second case A and B are hidden, so B passes, but the visible D is still reported
// against A. In the third case D is hidden too and nothing is logged.
TEST(ParaManCore, StartUpReportsParametersSharingStorage)
{
    const uint32_t hidden = kParamFlagHidden;
    const char* keys[] = {"A", "B", "C", "D"};
    struct Case
    {
        uint32_t flags[4];
        std::vector<int32_t> reported; // each later sharer, logged against A (the first), in order
    } cases[] = {
        {{0, 0, 0, 0}, {1, 3}},
        {{hidden, hidden, 0, 0}, {3}},
        {{hidden, hidden, 0, hidden}, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<HB_parameter> records;
        for (int32_t i = 0; i < 4; ++i)
            records.push_back(floatParam(keys[i], 0, 1, 0, c.flags[i]));
        int32_t first = 0;
        const std::vector<std::string> lines = sharedStorageLines(records, first);
        std::vector<std::string> expected;
        // Indices in the log are engine-wide, so the local number is added to the module's first
        // index. The partner is A in every line, since D is compared with the first holder of the
        // place and not with B.
        for (int32_t local : c.reported)
            expected.push_back("Parm " + std::to_string(first + local) + " " + keys[local] +
                               " (Test: Aliased) same ptr as param " + std::to_string(first) +
                               " A (Test: Aliased)");
        // The flags of C are left out of the message because its storage is its own and cannot
        // affect the result.
        EXPECT_EQ(lines, expected) << c.flags[0] << ' ' << c.flags[1] << ' ' << c.flags[3];
    }
}
