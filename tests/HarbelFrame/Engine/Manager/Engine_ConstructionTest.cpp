/*
 * Checks what HB_AudioMan does before it is engaged: the start-up report, the host it registers
 * with, the host and API names, and the bus layout taken from the plug-in definition table. Most
 * tests build an engine and read its getters, with a LogCapture catching the text it prints. Where
 * the capture is declared decides what it sees: before the engine it includes the constructor's
 * output, after the engine only what later calls write. The definition table is global, so the
 * tests that need rows fill it through DefinitionRows, which empties it again. Processor levels
 * and version records are checked on their own, from given numbers.
 */
#include "Core/Log/HB_SystemInfo.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Calling rfind with position 0 can match only at the very start of the line, so this is a prefix
// test that does not search the rest of the line.
bool hasLineStartingWith(const LogCapture& log, const std::string& start)
{
    for (const std::string& line : log.lines())
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

// Fills the definition table for one test and empties it afterwards.
struct DefinitionRows
{
    // The two rows differ in every layout field that the lookup copies, so a mix-up between them
    // shows. Declare this object before the engine, so that the rows stay filled for as long as
    // the engine lives.
    DefinitionRows()
    {
        gPluginDefinitions[0] = HB_PluginDefinition{.category = 0,
                                                    .pluginID = 0x51334D44,
                                                    .productName = "Quenta3",
                                                    .inputBusses = 1,
                                                    .channelsPerBusMax = 8,
                                                    .channelsPerBusMin = 1,
                                                    .outputBusses = 3,
                                                    .version = {}};
        gPluginDefinitions[1] = HB_PluginDefinition{.category = 1,
                                                    .pluginID = 0x51334658,
                                                    .productName = "Quenta3 FX",
                                                    .inputBusses = 2,
                                                    .channelsPerBusMax = 2,
                                                    .channelsPerBusMin = 2,
                                                    .outputBusses = 1,
                                                    .version = {}};
    }
    // Every row is reset, not just the two filled above, so nothing carries over into the next
    // test.
    ~DefinitionRows()
    {
        for (HB_PluginDefinition& row : gPluginDefinitions)
            row = HB_PluginDefinition{};
    }
};

} // namespace

// The capture has to exist before the engine, because the report is printed during construction.
// With a null host the engine makes its own with room for 256 objects and registers itself there,
// so the count is 1 from the start.
TEST(EngineManConstruction, WithoutHostPrintsTheSystemReportAndMakesItsOwnHost)
{
    LogCapture log;
    HB_AudioMan engine(nullptr, 16, 0);
    EXPECT_TRUE(hasLineStartingWith(log, "Path: '"));
    EXPECT_TRUE(hasLineStartingWith(log, "OS: "));
    EXPECT_TRUE(hasLineStartingWith(log, "CPU Vendor: '"));
    EXPECT_TRUE(log.contains("\nBinary: 'x86 64 bit'\n"));
    EXPECT_TRUE(hasLineStartingWith(log, "Logical/Physical Cores: "));
    EXPECT_TRUE(log.contains("GB CLS: "));
    ASSERT_NE(engine.getHost(), nullptr);
    EXPECT_EQ(engine.getHost()->getCapacity(), HB_AudioMan::kOwnHostCapacity);
    EXPECT_STREQ(engine.getHost()->getName(), "AudioHost");
    EXPECT_EQ(HB_AudioMan::kOwnHostCapacity, 256);
    EXPECT_EQ(engine.getHost()->getCount(), 1); // the engine itself
    EXPECT_EQ(engine.getState(), 0);
    EXPECT_STREQ(engine.getName(), "AudioMan");
    EXPECT_STREQ(engine.getHostName(), "unknown");
    EXPECT_STREQ(engine.getPluginAPI(), "unknown");
    EXPECT_EQ(engine.getPluginID(), -1);
    EXPECT_EQ(engine.getNotifyFlags(), HB_AudioMan::kNotifyEveryTick);
    EXPECT_STREQ(engine.getVersionInfo().text, "0.0.0");
    EXPECT_EQ(engine.getGlobalData(), nullptr);
    EXPECT_FALSE(engine.isTimerRunning());
}

// The host is declared outside the inner scope because the engine takes itself off the host's list
// when it is destroyed. The count goes from 1 back to 0 when the block closes.
TEST(EngineManConstruction, WithAGivenHostThereIsNoReportAndNoOwnHost)
{
    HB_ObjectHost host(8);
    LogCapture log;
    {
        HB_AudioMan engine(&host, 2, 0);
        EXPECT_FALSE(hasLineStartingWith(log, "Path: '"));
        EXPECT_EQ(engine.getHost(), &host);
        EXPECT_EQ(host.getCount(), 1);
    }
    EXPECT_EQ(host.getCount(), 0); // unregistered at destruction
}

TEST(EngineManConstruction, HostNameQuirks)
{
    struct Case
    {
        const char* name;
        int32_t notifyFlags;
        bool exposeModSources;
        bool safeReporting;
    };
    // The rows pin down how names are matched. "Cubase 13" gets the Cubase treatment although text
    // follows the name, while "cubase" and the shortened "Cub" do not. For Bitwig only the exact
    // name "Bitwig Studio" hides the modulation sources; "Bitwig Studio 5" keeps them.
    const Case cases[] = {
        {"Cubase 13", 0x18, true, true},
        {"Nuendo", 0x18, true, true},
        {"cubase", 0x1, true, false},
        {"Cub", 0x1, true, false},
        {"Live", 0x1, true, false},
        {"Bitwig Studio", 0x1, false, false},
        {"Bitwig Studio 5", 0x1, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HB_AudioMan engine(nullptr, 2, 0);
        // Declared after the engine, so the capture holds only what setHostName prints and not the
        // constructor's report.
        LogCapture log;
        engine.setHostName(c.name);
        EXPECT_STREQ(engine.getHostName(), c.name);
        EXPECT_TRUE(log.contains(std::string("Hostname: '") + c.name + "'"));
        EXPECT_EQ(engine.getNotifyFlags(), c.notifyFlags);
        EXPECT_EQ(engine.exposesModSources(), c.exposeModSources);
        // Both sides are booleans, so the test fails when the message is missing and also when it
        // appears for a host that should not get it.
        EXPECT_EQ(log.contains("Cubase/Nuendo safe reporting activated"), c.safeReporting);
    }
}

// The 200 characters given are cut to the first 127. The shorter "CLAP" that follows must replace
// the long text completely, with nothing left behind it.
TEST(EngineManConstruction, HostNameAndApiKeepAtMost127Characters)
{
    HB_AudioMan engine(nullptr, 2, 0);
    const std::string longName(200, 'h');
    engine.setHostName(longName.c_str());
    EXPECT_EQ(std::string(engine.getHostName()), longName.substr(0, 127));
    engine.setPluginAPI(longName.c_str());
    EXPECT_EQ(std::string(engine.getPluginAPI()), longName.substr(0, 127));
    LogCapture log;
    engine.setPluginAPI("CLAP");
    EXPECT_STREQ(engine.getPluginAPI(), "CLAP");
    EXPECT_TRUE(log.contains("Plugin API: 'CLAP'"));
    engine.setHostName(nullptr); // a missing name is stored empty
    EXPECT_STREQ(engine.getHostName(), "");
}

// An ID without a row is logged in hexadecimal and still stored. Only the layout stays as it was:
// one input and one output bus with two channels each.
TEST(EngineManConstruction, UnknownPluginIdKeepsTheDefaultLayout)
{
    DefinitionRows rows;
    HB_AudioMan engine(nullptr, 2, 0);
    LogCapture log;
    engine.setPluginDefinition(0x41424344);
    EXPECT_TRUE(log.contains("ALERT! No plug-in definition for Plug-In ID 41424344"));
    EXPECT_EQ(engine.getPluginID(), 0x41424344);
    const HB_ProcessDescription* d = engine.getProcessDescription();
    EXPECT_EQ(d->inputBusses, 1u);
    EXPECT_EQ(d->outputBusses, 1u);
    EXPECT_EQ(d->channelsPerBusMax, 2u);
    EXPECT_EQ(d->channelsPerBusMin, 2u);
}

// The second row is chosen because its two input busses differ from the default of one, so the
// copy is visible. Name lookup returns the address of the row in the global table, and a null name
// or an ID of zero finds nothing.
TEST(EngineManConstruction, KnownPluginIdCopiesTheBusLayout)
{
    DefinitionRows rows;
    HB_AudioMan engine(nullptr, 2, 0);
    engine.setPluginDefinition(0x51334658);
    const HB_ProcessDescription* d = engine.getProcessDescription();
    EXPECT_EQ(d->inputBusses, 2u);
    EXPECT_EQ(d->channelsPerBusMax, 2u);
    EXPECT_EQ(d->channelsPerBusMin, 2u);
    EXPECT_EQ(d->outputBusses, 1u);
    EXPECT_EQ(HB_AudioMan::findPluginDefinitionByName("Quenta3"), &gPluginDefinitions[0]);
    EXPECT_EQ(HB_AudioMan::findPluginDefinitionByName("quenta3"), nullptr); // case matters
    EXPECT_EQ(HB_AudioMan::findPluginDefinitionByName(nullptr), nullptr);
    EXPECT_EQ(HB_AudioMan::findPluginDefinition(0), nullptr);
}

// The level is computed from bits passed in, so each step can be tested on any machine. Each
// constant extends the one before it, and a level is reached only when everything below it is
// present as well.
TEST(EngineManConstruction, ProcessorLevels)
{
    using HB_SystemInfo::CpuIdBits;
    constexpr uint32_t kSseEdx = (1u << 0) | (1u << 15) | (1u << 23) | (1u << 24) | (1u << 25);
    constexpr uint32_t kSse2Edx = kSseEdx | (1u << 26);
    constexpr uint32_t kSse42Ecx = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20) | (1u << 23);
    constexpr uint32_t kAvxEcx = kSse42Ecx | (1u << 27) | (1u << 28);
    struct Case
    {
        const char* what;
        CpuIdBits bits;
        int32_t level;
    };
    // Several rows take one condition away to show that the level drops. A first field of 0 means
    // no identification, so the level is 0 despite the AVX bits. The last field tells which
    // registers the system saves: with 0x2 the AVX bits count for nothing and the level stays 6,
    // with 0x6 it is 7, and AVX-512 needs 0xE6 to get from 8 to 9.
    const Case cases[] = {
        {"no identification", {0, kAvxEcx, kSse2Edx, 0, 0x6}, 0},
        {"without FXSR", {1, 0, kSseEdx & ~(1u << 24), 0, 0}, 0},
        {"SSE", {1, 0, kSseEdx, 0, 0}, 1},
        {"SSE2", {1, 0, kSse2Edx, 0, 0}, 2},
        {"SSE4.2 without POPCNT", {1, kSse42Ecx & ~(1u << 23), kSse2Edx, 0, 0}, 5},
        {"SSE4.2", {1, kSse42Ecx, kSse2Edx, 0, 0}, 6},
        {"AVX without saved YMM", {7, kAvxEcx, kSse2Edx, 0, 0x2}, 6},
        {"AVX", {7, kAvxEcx, kSse2Edx, 0, 0x6}, 7},
        {"AVX2", {7, kAvxEcx, kSse2Edx, 1u << 5, 0x6}, 8},
        {"AVX-512F state unsaved", {7, kAvxEcx, kSse2Edx, (1u << 5) | (1u << 16), 0x6}, 8},
        {"AVX-512F", {7, kAvxEcx, kSse2Edx, (1u << 5) | (1u << 16), 0xE6}, 9},
        {"AVX-512 DQ BW VL",
         {7, kAvxEcx, kSse2Edx, (1u << 5) | (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31), 0xE6},
         10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HB_SystemInfo::computeProcessorLevel(c.bits), c.level) << c.what;
}

TEST(EngineManConstruction, CpuFeaturesOfThisMachine)
{
    HB_AudioMan engine(nullptr, 2, 0);
    const int32_t flags = engine.getCpuFeatures();
    // x86-64 always has SSE2 (level 2); /proc/cpuinfo names SSE3 as "pni"
    EXPECT_GE(HB_SystemInfo::getProcessorLevel(), 2);
    const bool sse3 = HB_SystemInfo::readSSE3Feature() == HB_SystemInfo::FeatureRead::WithSSE3;
    // SSE3 adds the bit of value 4 to the base value 3, which gives 7. The expectation is taken
    // from the machine at run time, so the test holds with or without SSE3.
    EXPECT_EQ(flags, sse3 ? 7 : 3);
    EXPECT_FALSE(HB_SystemInfo::getExecutablePath().empty());
}

TEST(EngineManConstruction, VersionRecord)
{
    HB_VersionInfo version;
    // Each part takes one byte: 0x030002 splits into 3, 0 and 2. The later set(0) must rebuild the
    // text too, not only the numbers.
    version.set(0x030002);
    EXPECT_EQ(version.major, 3);
    EXPECT_EQ(version.minor, 0);
    EXPECT_EQ(version.patch, 2);
    EXPECT_STREQ(version.text, "3.0.2");
    version.set(0);
    EXPECT_STREQ(version.text, "0.0.0");
}

// The engine has not been engaged, so no modules exist: the count is 0 and each lookup answers
// null, while page and render mode report -1.
TEST(EngineManConstruction, SmallAccessors)
{
    HB_AudioMan engine(nullptr, 2, 0);
    EXPECT_FALSE(engine.isVoiceResetRequested());
    engine.requestVoiceReset();
    EXPECT_TRUE(engine.isVoiceResetRequested());
    EXPECT_EQ(engine.getCustomInterface(), nullptr);
    EXPECT_EQ(engine.getOverride(-1), 0);
    EXPECT_EQ(engine.getOverride(15), 0);
    EXPECT_EQ(engine.getPage(), -1);
    EXPECT_EQ(engine.getRenderMode(), -1);
    EXPECT_EQ(engine.getNumModules(), 0);
    EXPECT_EQ(engine.getModuleInfo(0), nullptr);
    EXPECT_EQ(engine.findModuleInfo("Osc1", 4), nullptr);
    EXPECT_EQ(engine.findModuleInfoByLongName("Oscillator 1"), nullptr);
    LogCapture log;
    engine.createModules();
    EXPECT_TRUE(log.contains("void HB_AudioMan::createModules()"));
    engine.shutdown();
    engine.shutdown(); // twice is harmless
}
