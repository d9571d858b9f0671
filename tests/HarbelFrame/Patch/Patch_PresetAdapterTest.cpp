/*
 * Checks a preset adapter on its own: renaming module keys, renaming parameter keys within the
 * group that the last module key selected, and changing engine values by rules. The renaming tests
 * pass a null engine, since they work on the tables alone, while the rule tests need a live engine
 * to read and write parameters. Order matters for parameter names: renameModule() chooses the
 * alias group that later renameParameter() calls search. The log texts are checked too, so their
 * wording and the entry numbers in them are part of what is tested.
 */
#include "EngineManTestSupport.h"
#include "Patch/HB_PresetAdapter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace enginetest;

namespace
{

// The third pair has a new key longer than the old one, which the buffer test needs: "LongKey"
// takes 8 bytes with its terminator, "SHORT" only 6.
const HB_AdapterAlias kModuleRenames[] = {
    {"OSC1", "Osc1"},
    {"FLT", "Filt"},
    {"SHORT", "LongKey"},
};

// One flat table holds all groups. A "#cm" entry opens the group of the module named beside it,
// and the group runs to the next "#cm" or to the end of the table. Entries count from 0 with the
// markers included, hence the starts at 1 and 4.
const HB_AdapterAlias kParameterAliases[] = {
    {"#cm", "Osc1"}, {"Cf", "Cut"}, {"Md", "Mode"}, // group of Osc1, entries 1 and 2
    {"#cm", "Env1"}, {"At", "Att"},                 // group of Env1, entry 4
};

// Fills the tables as a product's adapter does in its constructor.
class TableAdapter : public HB_PresetAdapter
{
  public:
    // Keeps a pointer to the caller's rules, so that array has to live until applyRules() has run.
    explicit TableAdapter(HB_AudioMan* owner, const HB_AdapterRule* ruleTable = nullptr, int32_t numRules = 0)
        : HB_PresetAdapter(owner, 0x51334C4E, "Quentalina3")
    {
        // The counts are written by hand and have to match the tables: 3 renames, and 5 aliases
        // including the two "#cm" markers.
        moduleRenameCount = 3;
        moduleRenames = kModuleRenames;
        parameterAliasCount = 5;
        parameterAliases = kParameterAliases;
        ruleCount = numRules;
        rules = ruleTable;
    }
};

// Uses the base class without any tables, so each rename has to leave its input as it was. A null
// name becomes an empty one, and a name of 40 characters is cut to its first 31.
TEST(PatchAdapter, ConstructorCopiesNameAndStartsEmpty)
{
    struct Case
    {
        const char* name;
        std::string expected;
    };
    // Declared before the cases because one of them keeps a pointer into this string.
    const std::string longName(40, 'x');
    const Case cases[] = {
        {"Quentalina3", "Quentalina3"},
        {"", ""},
        {nullptr, ""},
        {longName.c_str(), std::string(31, 'x')},
    };
    for (const Case& c : cases)
    {
        HB_PresetAdapter adapter(nullptr, 0x51334C4E, c.name);
        EXPECT_EQ(std::string(adapter.getOriginName()), c.expected);
        EXPECT_EQ(adapter.getProductCode(), 0x51334C4E);
        EXPECT_EQ(adapter.getVersion(), 0);
        EXPECT_TRUE(adapter.hasDefaults());
        char key[8] = "OSC1";
        EXPECT_FALSE(adapter.renameModule(key, sizeof key));
        EXPECT_STREQ(key, "OSC1");
        const char* parameter = "Cf";
        // Compares addresses: a name without an alias comes back as the caller's own pointer, not
        // as a copy.
        EXPECT_EQ(adapter.renameParameter(parameter), parameter);
        adapter.prepare();
        adapter.applyRules(); // no rules: the missing engine is never asked
    }
}

TEST(PatchAdapter, SetVersionStoresEveryValue)
{
    HB_PresetAdapter adapter(nullptr, 0, "A");
    for (int32_t v : {5, 0, -3, 0x7fffffff})
    {
        adapter.setVersion(v);
        EXPECT_EQ(adapter.getVersion(), v);
    }
}

// The result tells whether the module has an alias group, not whether the key was renamed: "FLT"
// becomes "Filt" and still gives false. The group is looked up by the new key, and keys match only
// as a whole.
TEST(PatchAdapter, RenameModuleRenamesAndFindsAliasGroups)
{
    struct Case
    {
        const char* key;
        const char* expectedKey;
        bool hasAliases;
    };
    const Case cases[] = {
        {"OSC1", "Osc1", true},    // renamed, then the group of the new key
        {"Osc1", "Osc1", true},    // already the new key
        {"FLT", "Filt", false},    // renamed, no group
        {"Env1", "Env1", true},    // group without rename
        {"OSC", "OSC", false},     // a prefix of an old key
        {"OSC12", "OSC12", false}, // an old key is a prefix of it
        {"#cm", "#cm", false},     // the group marker is no module key
        {"", "", false},
    };
    for (const Case& c : cases)
    {
        // A new adapter for each case, because a chosen group would otherwise carry over to the
        // next one.
        TableAdapter adapter(nullptr);
        char key[16] = {};
        std::strcpy(key, c.key);
        EXPECT_EQ(adapter.renameModule(key, sizeof key), c.hasAliases) << c.key;
        EXPECT_STREQ(key, c.expectedKey) << c.key;
    }
}

TEST(PatchAdapter, RenameModuleLogsRenameAndGroupStart)
{
    TableAdapter adapter(nullptr);
    LogCapture log;
    char key[8] = "OSC1";
    ASSERT_TRUE(adapter.renameModule(key, sizeof key));
    EXPECT_TRUE(log.contains("renamed OSC1 into Osc1\n"));
    EXPECT_TRUE(log.contains("Module Osc1 has Parameter aliases starting at 1\n"));
    log.clear();
    std::strcpy(key, "Env1");
    ASSERT_TRUE(adapter.renameModule(key, sizeof key));
    EXPECT_FALSE(log.contains("renamed"));
    EXPECT_TRUE(log.contains("Module Env1 has Parameter aliases starting at 4\n"));
    log.clear();
    // This key is in neither table, and such a key has to leave the log empty.
    std::strcpy(key, "Lfo1");
    EXPECT_FALSE(adapter.renameModule(key, sizeof key));
    EXPECT_EQ(log.text(), "");
}

// A new key that does not fit is cut so that its terminator still lies within the capacity: 7
// bytes hold "LongKe" and the zero.
TEST(PatchAdapter, RenameModuleNeverWritesPastTheBuffer)
{
    struct Case
    {
        size_t capacity;
        const char* expected;
    };
    const Case cases[] = {
        {16, "LongKey"},
        {8, "LongKey"},
        {7, "LongKe"},
        {6, "LongK"},
    };
    for (const Case& c : cases)
    {
        TableAdapter adapter(nullptr);
        char buffer[16];
        // The filler makes a write beyond the stated capacity visible, as the real buffer is
        // always larger than any capacity in the cases or equal to it.
        std::memset(buffer, '@', sizeof buffer);
        std::memcpy(buffer, "SHORT", 6);
        EXPECT_FALSE(adapter.renameModule(buffer, c.capacity));
        EXPECT_STREQ(buffer, c.expected) << c.capacity;
        for (size_t i = c.capacity; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], '@') << c.capacity << " " << i;
    }
}

TEST(PatchAdapter, RenameModuleRefusesUnterminatedOrEmptyBuffers)
{
    TableAdapter adapter(nullptr);
    // Four characters fill the array and leave no room for a terminator. The key would match
    // "OSC1" if it were read without regard to the capacity, so the refusal has to come before the
    // rename. The bytes are compared with memcmp because string functions would run past the end.
    char buffer[4] = {'O', 'S', 'C', '1'};
    EXPECT_FALSE(adapter.renameModule(buffer, sizeof buffer));
    EXPECT_EQ(std::memcmp(buffer, "OSC1", 4), 0);
    EXPECT_FALSE(adapter.renameModule(buffer, 0));
    EXPECT_FALSE(adapter.renameModule(nullptr, 8));
}

// The walk covers just the entries between the chosen marker and the next one, so "At" is found
// after "Env1" but not after "OSC1". Before a group is chosen nothing is renamed.
TEST(PatchAdapter, RenameParameterUsesTheCurrentGroupOnly)
{
    struct Case
    {
        const char* module; // nullptr: no renameModule call before
        const char* parameter;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "Cf", "Cf"},                      // no group chosen yet: the table starts with "#cm"
        {"OSC1", "Cf", "Cut"},                      // first entry of the group
        {"OSC1", "Md", "Mode"},                     // last entry before the next group
        {"OSC1", "At", "At"},                       // belongs to the next group
        {"OSC1", "#cm", "#cm"},                     // the group marker ends the walk
        {"OSC1", "Cut", "Cut"},                     // a new key is no old key
        {"Env1", "At", "Att"},                      // group that ends at the table's end
        {"Env1", "Cf", "Cf"},   {"Osc1", "C", "C"}, // a prefix of an old key
    };
    for (const Case& c : cases)
    {
        TableAdapter adapter(nullptr);
        if (c.module)
        {
            char key[8] = {};
            std::strcpy(key, c.module);
            ASSERT_TRUE(adapter.renameModule(key, sizeof key));
        }
        EXPECT_STREQ(adapter.renameParameter(c.parameter), c.expected) << c.parameter;
    }
}

// "FLT" is renamed to "Filt", which has no group, and the group of "Env1" stays chosen. A false
// result therefore does not mean that parameter aliases are switched off.
TEST(PatchAdapter, ModuleWithoutGroupKeepsThePreviousGroup)
{
    TableAdapter adapter(nullptr);
    char key[8] = "Env1";
    ASSERT_TRUE(adapter.renameModule(key, sizeof key));
    std::strcpy(key, "FLT");
    EXPECT_FALSE(adapter.renameModule(key, sizeof key));
    EXPECT_STREQ(adapter.renameParameter("At"), "Att");
}

TEST(PatchAdapter, RenameParameterLogsTheRename)
{
    TableAdapter adapter(nullptr);
    char key[8] = "Osc1";
    ASSERT_TRUE(adapter.renameModule(key, sizeof key));
    // Capturing starts after renameModule(), whose own message would otherwise break the check for
    // an empty log.
    LogCapture log;
    const char* unknown = "Zz";
    EXPECT_EQ(adapter.renameParameter(unknown), unknown);
    EXPECT_EQ(log.text(), "");
    EXPECT_STREQ(adapter.renameParameter("Md"), "Mode");
    EXPECT_TRUE(log.contains("renamed Md into Mode\n"));
}

// Operation 2 gives (v - b) * a + b: from 0 with both at 0.5 that is -0.5 * 0.5 + 0.5 = 0.25.
// Results outside the range of Cut are held to its ends, so -3 * 10 = -30 ends as -12.
TEST(PatchAdapter, ApplyRulesComputesEveryOperation)
{
    struct Case
    {
        int32_t operation;
        float a;
        float b;
        float start;
        float expected;
    };
    const Case cases[] = {
        {0, 2.f, 9.f, 3.f, 6.f},                                 // v * a
        {1, 2.f, 1.f, 3.f, 7.f},                                 // v * a + b
        {2, 0.5f, 0.5f, 0.f, 0.25f},                             // scaled around b
        {2, 0.5f, 0.5f, 1.f, 0.75f}, {3, 1.5f, 9.f, 3.f, 4.5f},  // v + a
        {4, -2.f, 9.f, 3.f, -2.f},                               // a
        {5, 2.f, 9.f, 3.f, 3.f},                                 // unknown operation leaves v
        {-1, 2.f, 9.f, 3.f, 3.f},    {4, 100.f, 0.f, 3.f, 12.f}, // clamped to the range
        {0, 10.f, 0.f, -3.f, -12.f},
    };
    for (const Case& c : cases)
    {
        EngagedEngine e;
        const int32_t index = e.index(ParamModule::kCut);
        e.engine.setParameterValue(index, false, c.start);
        // Stops here if the start value was not taken over, since the result would then say
        // nothing about the operation.
        ASSERT_FLOAT_EQ(e.engine.getParameterValue(index, false), c.start);
        const HB_AdapterRule rule[] = {{"Osc1", "Cut", c.operation, c.a, c.b}};
        TableAdapter adapter(&e.engine, rule, 1);
        adapter.applyRules();
        EXPECT_FLOAT_EQ(e.engine.getParameterValue(index, false), c.expected) << c.operation;
    }
}

// Rules whose module or parameter does not exist are passed over without ending the run. The two
// rules for Cut show the order: adding first gives 6, multiplying first would give 1 * 3 + 1 = 4.
TEST(PatchAdapter, ApplyRulesSkipsMissingParametersAndRunsInOrder)
{
    EngagedEngine e;
    const int32_t cut = e.index(ParamModule::kCut);
    const int32_t sel = e.index(ParamModule::kSel);
    e.engine.setParameterValue(cut, false, 1.f);
    e.engine.setParameterValue(sel, false, 2.f);
    const HB_AdapterRule rules[] = {
        {"Osc1", "Cut", 3, 1.f, 0.f},
        {"Nope", "Cut", 4, 5.f, 0.f},
        {"Osc1", "Gone", 4, 5.f, 0.f},
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, 4, 5.f, 0.f},
        {"Osc1", "Cut", 0, 3.f, 0.f},
        {"Osc1", "Sel", 1, 1.f, 3.f},
    };
    TableAdapter adapter(&e.engine, rules, 6);
    LogCapture log;
    adapter.applyRules();
    EXPECT_FLOAT_EQ(e.engine.getParameterValue(cut, false), 6.f); // (1 + 1) * 3
    EXPECT_FLOAT_EQ(e.engine.getParameterValue(sel, false), 5.f);
    // The rule names the parameter by its key "Cut", while the log shows its longer name.
    EXPECT_TRUE(log.contains("HB_PresetAdapter::applyRules() Osc1 Cutoff"));
    EXPECT_TRUE(log.contains("HB_PresetAdapter::applyRules() Osc1 Selector"));
    EXPECT_TRUE(log.contains("current value: 2.00"));
    EXPECT_TRUE(log.contains("new value: 6.00"));
    EXPECT_FALSE(log.contains("applyRules() Nope"));
    EXPECT_FALSE(log.contains("applyRules() ABCDEFGH"));
}

} // namespace
