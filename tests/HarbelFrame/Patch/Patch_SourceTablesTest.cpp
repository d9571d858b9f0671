/*
 * Checks how a patch's source numbers are carried over to an engine whose source list has other
 * names or another order. The tables are built from the engine's modulation and VCA names, then a
 * count is set, then the patch's names are added one by one. Each accepted name takes the next
 * position and stores the index of the matching engine name, or 0 with an alert if nothing
 * matches. translate() uses the filled tables to turn a stored parameter value into the engine's
 * own number, so it comes last.
 */
#include "Patch/HB_ModSourceTables.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The position in this list is the entry the tests expect, so inserting or moving a name changes
// the expected numbers. "KeyFol" (5) and "KeyFollow" (11) are both here so that a direct match can
// be told from a renamed one.
const std::vector<std::string> kEngine = {"none",       "Constant", "Env1",     "Env2",
                                          "ArpMod",     "KeyFol",   "Velocity", "CtrlA",
                                          "Hold Pedal", "ATouch",   "Mapper 1", "KeyFollow"};

HB_ModSourceTables engineTables()
{
    return HB_ModSourceTables(kEngine, {"Gate", "Env1", "Env2", "Constant"});
}

} // namespace

TEST(PatchSourcesMod, MatchesNamesThroughLegacyRenames)
{
    const struct
    {
        std::string name;
        int32_t entry;
    } cases[] = {
        {"Env2", 3},         // same name
        {"velocity", 6},     // case ignored
        {"HoldPedal", 8},    // blanks ignored after the renames
        {"ADSR2", 3},        // legacy envelope name
        {"ArpModulator", 4}, //
        {"Pressure", 9},     //
        {"KeyFollow", 11},   // the engine's own name comes before the rename
        {"StackVoice", 1},   // through "Voice" to "Constant"
        {"VoiceStack", 1},   //
        {"Breath", 7},       //
        {"MMap1", 10},       // a blank only on the engine's side
        {"KeyFollow2", 11},  //
    };
    HB_ModSourceTables tables = engineTables();
    // The count comes before the names because names beyond it are dropped.
    tables.setModSourceCount(static_cast<int32_t>(std::size(cases)));
    for (const auto& c : cases)
        tables.addModSource(c.name);
    // Names are read back by the order in which they were added: "HoldPedal" is the third name, so
    // position 2 must give 8.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(tables.modSourceEntry(static_cast<int32_t>(i)), cases[i].entry) << cases[i].name;
}

TEST(PatchSourcesMod, SameEngineMapsEveryPositionToItself)
{
    HB_ModSourceTables tables = engineTables();
    tables.setModSourceCount(static_cast<int32_t>(kEngine.size()));
    for (const std::string& name : kEngine)
    {
        // "Hold Pedal" goes in as "HoldPedal" and "Mapper 1" as "Mapper1", yet they must still
        // find entries 8 and 10.
        std::string noBlanks;
        for (char c : name)
            if (c != ' ') noBlanks += c;
        tables.addModSource(noBlanks);
    }
    for (size_t i = 0; i < kEngine.size(); ++i)
        EXPECT_EQ(tables.modSourceEntry(static_cast<int32_t>(i)), i);
}

TEST(PatchSourcesMod, UnknownNamesAlertAndGiveNone)
{
    HB_ModSourceTables tables = engineTables();
    tables.setModSourceCount(4);
    LogCapture log;
    tables.addModSource("BreathCtrl"); // would be "Control A", which this engine lacks
    tables.addModSource("Env1");
    EXPECT_TRUE(log.contains("ALERT! Can't find Modulation Source 'BreathCtrl'"));
    EXPECT_EQ(tables.modSourceEntry(0), 0);
    EXPECT_EQ(tables.modSourceEntry(1), 2);
    // Positions that no name filled stay "none"; names beyond the count are ignored.
    EXPECT_EQ(tables.modSourceEntry(3), 0);
    // Positions 0 and 1 are taken, so the first two calls fill 2 and 3 and the third is dropped.
    // Position 4 lies outside the count and gives -1, which differs from the 0 of an unfilled
    // position.
    tables.addModSource("Env2");
    tables.addModSource("Env2");
    tables.addModSource("Env2");
    EXPECT_EQ(tables.modSourceEntry(2), 3);
    EXPECT_EQ(tables.modSourceEntry(3), 3);
    EXPECT_EQ(tables.modSourceEntry(4), -1);

    // With no engine names at all the lookup still answers 0 and alerts.
    HB_ModSourceTables empty({}, {});
    empty.setModSourceCount(1);
    empty.addModSource("Env1");
    EXPECT_TRUE(log.contains("ALERT! Can't find Modulation Source 'Env1'"));
    EXPECT_EQ(empty.modSourceEntry(0), 0);
}

// Envelope renames work in both directions: "ADSR1" finds "Env1", and "Env2" finds "ADSR2". A
// failed lookup gives 0, which is also the place of "Gate", so only the alert tells the two apart.
TEST(PatchSourcesVca, MatchesNamesAndEnvelopeRenames)
{
    const struct
    {
        std::vector<std::string> engine;
        std::string name;
        int32_t entry;
        bool alert;
    } cases[] = {
        {{"Gate", "Env1"}, "env 1", 1, false},
        {{"Gate", "Env1"}, "ADSR1", 1, false},
        {{"Gate", "ADSR2"}, "Env2", 1, false},
        {{"Gate", "Env1"}, "Env3", 0, true},
        {{}, "Gate", 0, true},
    };
    for (const auto& c : cases)
    {
        HB_ModSourceTables tables(kEngine, c.engine);
        tables.setVcaSourceCount(2);
        LogCapture log;
        tables.addVcaSource(c.name);
        EXPECT_EQ(tables.vcaSourceEntry(0), c.entry) << c.name;
        EXPECT_EQ(log.contains("ALERT! '" + c.name + "' is not a known VCA Source"), c.alert) << c.name;
    }
}

TEST(PatchSourcesTranslate, SelectorValues)
{
    constexpr uint32_t kMod = HB_ModSourceTables::kModSourceSelector;
    constexpr uint32_t kVca = HB_ModSourceTables::kVcaSourceSelector;
    // "Env2" sits at 5 here but at 3 in the patch's list below, so a value of 3 must become 5. A
    // value past the patch's list keeps its distance from the end: 45 with 42 names becomes 45 -
    // 42 + 44 = 47. The result is then held against the maximum, so 47 with a maximum of 46 gives
    // 0 and no "can exceed" line.
    std::vector<std::string> engine44(44, "x");
    engine44[5] = "Env2";
    const struct
    {
        std::string name;
        int32_t nm; // "#nm" count (0: none)
        int32_t value;
        uint32_t flags;
        float maximum;
        int32_t expected;
        bool canExceed; // the "can exceed" line is printed
    } cases[] = {
        {"table entry", 42, 3, kMod, 100, 5, false},
        {"beyond the list keeps its distance", 42, 45, kMod, 100, 47, true},
        {"beyond the range", 42, 45, kMod, 46, 0, false},
        {"equal to the count stays", 42, 42, kMod, 100, 42, true},
        {"without a list", 0, 2, kMod, 100, 46, true},
        {"without a list, out of range", 0, 2, kMod, 45, 0, false},
        {"not a selector", 42, 3, 0, 100, 3, false},
        {"vca entry", 0, 1, kVca, 100, 2, false},
        {"vca beyond the table", 0, 2, kVca, 100, 0, false},
        {"vca negative", 0, -1, kVca, 100, 0, false},
    };
    for (const auto& c : cases)
    {
        HB_ModSourceTables tables(engine44, {"Gate", "Env1", "Env2"});
        tables.setModSourceCount(c.nm);
        for (int32_t k = 0; k < c.nm; ++k)
            tables.addModSource(k == 3 ? "Env2" : "x");
        // "Gate" maps to 0 and "Env2" to 2, so VCA value 1 gives 2, while 2 and -1 fall outside
        // the two positions and give 0.
        tables.setVcaSourceCount(2);
        tables.addVcaSource("Gate");
        tables.addVcaSource("Env2");
        LogCapture log;
        EXPECT_EQ(tables.translate(c.value, c.flags, c.maximum, "Source A"), c.expected) << c.name;
        EXPECT_EQ(log.contains("Param Source A can exceed number of ModSources"), c.canExceed) << c.name;
    }
}
