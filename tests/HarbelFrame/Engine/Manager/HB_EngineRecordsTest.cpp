/*
 * Checks the plain records the engine shares with its editors and the process-wide table that
 * counts live plugin instances by ID. The record tests copy structs into raw bytes and read them
 * back at fixed offsets, so a moved or resized field fails here. The table tests claim and release
 * rows and watch the counts, the release of owned objects and what a row keeps for the next
 * instance. Rows stay taken for the life of the process, so IDs must not be reused between tests
 * that expect a fresh count. Tests that fill the table or end the process do so in a child and
 * report through its exit code or stderr.
 */
#include "Core/Log/HB_VersionInfo.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Instances/HB_InstanceRecs.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Model/HB_ModuleInfo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Copying through memcpy allows any offset, aligned or not, and avoids reading the byte array
// through a pointer of another type. T has to be trivially copyable.
template <class T> T readAt(const uint8_t* bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// The first character lands in the highest byte: "ER01" becomes 0x45523031. The array reference of
// five, terminator included, makes a string literal of any other length fail to compile.
constexpr int32_t fourCC(const char (&code)[5])
{
    return static_cast<int32_t>(static_cast<uint32_t>(code[0]) << 24 | static_cast<uint32_t>(code[1]) << 16 |
                                static_cast<uint32_t>(code[2]) << 8 | static_cast<uint32_t>(code[3]));
}

} // namespace

// The editors receive the records byte for byte: every field sits at its fixed offset.
TEST(EngineRecords, ModuleInfoBytesLieAtTheirFixedOffsets)
{
    ASSERT_EQ(sizeof(HB_ModuleInfo), 136u);
    HB_ModuleInfo info{};
    std::strcpy(info.key, "Osc1");
    std::strcpy(info.longName, "Oscillator 1");
    info.moduleID = 7;
    info.group = -3;
    info.attribute = 0x11223344;
    // Filling with -1 makes untouched entries recognisable, so a value written to the wrong slot
    // shows up.
    for (int16_t& id : info.ownedModules)
        id = -1;
    info.ownedModules[0] = 12;
    info.ownedModules[31] = 99;
    info.hasAliases = 1;
    info.hasParameters = 1;

    uint8_t bytes[136];
    std::memcpy(bytes, &info, sizeof bytes);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes), "Osc1");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 32), "Oscillator 1");
    EXPECT_EQ(readAt<int32_t>(bytes, 56), 7);
    EXPECT_EQ(readAt<int32_t>(bytes, 60), -3);
    EXPECT_EQ(readAt<int32_t>(bytes, 64), 0x11223344);
    // The 32 owned IDs take two bytes each from offset 68: entry 1 lies at 70 and entry 31 at 68 +
    // 62 = 130. The two flag bytes follow at 132, and padding brings the size to 136.
    EXPECT_EQ(readAt<int16_t>(bytes, 68), 12);
    EXPECT_EQ(readAt<int16_t>(bytes, 70), -1);
    EXPECT_EQ(readAt<int16_t>(bytes, 130), 99);
    EXPECT_EQ(bytes[132], 1);
    EXPECT_EQ(bytes[133], 1);
}

TEST(EngineRecords, ProcessDescriptionStartsWithTheFrameworkDefaults)
{
    const HB_ProcessDescription d;
    EXPECT_STREQ(d.name, "HB_Plugin");
    EXPECT_STREQ(d.manufacturer, "ostrel");
    EXPECT_STREQ(d.main, "HB_PluginComponent");
    EXPECT_STREQ(d.sub, "HB_Plugin");
    EXPECT_EQ(d.inputBusses, 1u);
    EXPECT_EQ(d.outputBusses, 1u);
    EXPECT_EQ(d.channelsPerBusMax, 2u);
    EXPECT_EQ(d.channelsPerBusMin, 2u);
    EXPECT_EQ(d.latencySamples, 64u);
    EXPECT_TRUE(d.editorEnabled);
    EXPECT_FALSE(d.isSynth);
    EXPECT_FALSE(d.hasModSources);
    EXPECT_FALSE(d.prefixParameterNames);
    EXPECT_EQ(d.Version, 0u);
}

TEST(EngineRecords, ProcessDescriptionCopiesAsOneBlock)
{
    HB_ProcessDescription d;
    std::strcpy(d.name, "Quenta 3.0.2");
    d.Version = 196610;
    d.latencySamples = 23;
    uint8_t bytes[sizeof(HB_ProcessDescription)];
    std::memcpy(bytes, &d, sizeof bytes);
    // The copy starts with the defaults, so the name read from it below can only have come from
    // the block.
    HB_ProcessDescription copy;
    std::memcpy(&copy, bytes, sizeof bytes);
    EXPECT_STREQ(copy.name, "Quenta 3.0.2");
    EXPECT_EQ(readAt<uint32_t>(bytes, 144), 23u); // latencySamples
    // 196610 is 0x030002, the packed form of version 3.0.2.
    EXPECT_EQ(readAt<uint32_t>(bytes, 152), 196610u);
}

TEST(EngineRecords, VersionInfoUnpacksAndFormats)
{
    // A packed version holds one byte per part: 0x0A0B0C splits into 10, 11 and 12. The decimal
    // 196610 is the same number as 0x030002 and must give the same text.
    struct Case
    {
        uint32_t packed;
        int32_t major, minor, patch;
        const char* text;
    };
    const Case cases[] = {
        {0x030002, 3, 0, 2, "3.0.2"},
        {0, 0, 0, 0, "0.0.0"},
        {196610, 3, 0, 2, "3.0.2"},
        {0x0A0B0C, 10, 11, 12, "10.11.12"},
        {0xFFFFFFFF, 255, 255, 255, "255.255.255"}, // bits above 23 are dropped
    };
    for (const Case& c : cases)
    {
        HB_VersionInfo v;
        // Another version is set first, so that a part or text left over from an earlier call
        // would show, above all in the case of 0.
        v.set(0x010203);
        v.set(c.packed);
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
        EXPECT_STREQ(v.text, c.text);
    }
    EXPECT_STREQ(HB_VersionInfo{}.text, "0.0.0");
}

TEST(EngineRecords, PluginDefinitionTableStartsEmpty)
{
    // Nothing in the framework fills rows; the product's initialiser does.
    for (const HB_PluginDefinition& row : gPluginDefinitions)
    {
        EXPECT_EQ(row.pluginID, 0u);
        EXPECT_EQ(row.productName, nullptr);
        EXPECT_STREQ(row.version.text, "0.0.0");
    }
}

TEST(EngineRecords, MessageNumbersAreDistinct)
{
    const HB_AOMessage numbers[] = {
        kAOMessageHostGone,           HB_Message_InterCom,          HB_Message_DescribeModule,
        HB_Message_CountModSources,   HB_Message_CountModSignals,   HB_Message_NumberModules,
        HB_Message_StoreModuleTable,  HB_Message_ModuleReply,       HB_Message_NumberGroups,
        HB_Message_StoreGroupTable,   HB_Message_ResetPlayState,    kAOMessageReplyRequest,
        HB_Message_ReanchorSwing,     HB_Message_StateSet,          HB_Message_PresetChangedViaGui,
        HB_Message_RenderModeChanged, HB_Message_MidiAssignChanged, HB_Message_SetPluginInitState};
    // Starting j behind i compares each pair once and no number with itself. A new message is
    // covered only after it has been added to the list above.
    for (size_t i = 0; i < std::size(numbers); ++i)
        for (size_t j = i + 1; j < std::size(numbers); ++j)
            EXPECT_NE(numbers[i], numbers[j]) << i << " " << j;
}

// The instance table is process-wide and rows are never given back, so each test uses IDs of
// its own, and the tests that fill or tear down the table run in a child process.
class EngineInstanceRecs : public ::testing::Test
{
  protected:
    // The releaser is a lambda without captures, so it reaches this list as a static member.
    // Addresses are stored as decimal text: 0x10 becomes "16".
    static inline std::vector<std::string> sReleased;

    template <class T> static HB_ReleaseBy<T> recorder()
    {
        return HB_ReleaseBy<T>{[](T* object)
                               { sReleased.push_back(std::to_string(reinterpret_cast<uintptr_t>(object))); }};
    }

    // Makes a pointer from a bare number. It may be stored, compared and handed to a recorder, but
    // there is no object behind it to dereference.
    template <class T> static T* fake(uintptr_t address) { return reinterpret_cast<T*>(address); }

    // The list is shared by all tests of the fixture, so each one starts by emptying it.
    void SetUp() override { sReleased.clear(); }
};

TEST_F(EngineInstanceRecs, InstancesOfOneIdShareARow)
{
    const int32_t id = fourCC("ER01");
    HB_InstanceRec* first = HB_InstanceRecs::claim(id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pluginID, id);
    EXPECT_EQ(first->instanceCount, 1);
    HB_InstanceRec* second = HB_InstanceRecs::claim(id);
    // The second claim returns the same row and raises its count, so every claim needs a release
    // of its own.
    EXPECT_EQ(second, first);
    EXPECT_EQ(HB_InstanceRecs::getInstanceCount(id), 2);
    EXPECT_EQ(HB_InstanceRecs::find(id), first);

    HB_InstanceRec* other = HB_InstanceRecs::claim(fourCC("ER02"));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);

    HB_InstanceRecs::release(id);
    EXPECT_EQ(HB_InstanceRecs::getInstanceCount(id), 1);
    HB_InstanceRecs::release(id);
    HB_InstanceRecs::release(fourCC("ER02"));
}

TEST_F(EngineInstanceRecs, LastInstanceReleasesContentsButKeepsIdAndPreferences)
{
    const int32_t id = fourCC("ER03");
    HB_InstanceRec* row = HB_InstanceRecs::claim(id);
    ASSERT_NE(row, nullptr);
    {
        // The row is shared by the process, so its fields are written under the table's lock. The
        // inner block gives the lock back before claim is called again.
        HB_InstanceRecs::Lock held = HB_InstanceRecs::lock();
        row->paramTable =
            HB_RowOwned<CustomParamTable>(fake<CustomParamTable>(0x10), recorder<CustomParamTable>());
        row->programs = HB_RowOwned<std::vector<MidiProgram>>(fake<std::vector<MidiProgram>>(0x20),
                                                              recorder<std::vector<MidiProgram>>());
        row->preferences = HB_RowOwned<HB_IAudioPreferences>(fake<HB_IAudioPreferences>(0x30),
                                                             recorder<HB_IAudioPreferences>());
        row->bankFiles = {"/a/one.vqp", "/a/two.vqp"};
    }
    // A second instance makes the first release below one that must leave the contents alone.
    ASSERT_EQ(HB_InstanceRecs::claim(id), row);

    LogCapture log;
    HB_InstanceRecs::release(id);
    EXPECT_TRUE(sReleased.empty()) << "one instance is still alive";
    EXPECT_FALSE(log.contains("preferences == NULL"));

    HB_InstanceRecs::release(id);
    // The number at the end is the result of the null test: 0 while the row still holds
    // preferences, 1 once they have been taken out further down.
    EXPECT_TRUE(log.contains("HB_InstanceRecs[ i ].preferences == NULL: 0"));
    // The fakes 0x20 and 0x10 read 32 and 16 in decimal. 48, the preferences, must be absent
    // because they stay with the row.
    EXPECT_EQ(sReleased, (std::vector<std::string>{"32", "16"})); // programs, then the table
    EXPECT_EQ(row->paramTable.get(), nullptr);
    EXPECT_EQ(row->programs.get(), nullptr);
    EXPECT_TRUE(row->bankFiles.empty());
    EXPECT_EQ(row->pluginID, id);
    EXPECT_EQ(row->preferences.get(), fake<HB_IAudioPreferences>(0x30));

    // a later instance of the ID reuses the row and its preferences
    EXPECT_EQ(HB_InstanceRecs::claim(id), row);
    EXPECT_EQ(row->instanceCount, 1);
    EXPECT_EQ(row->preferences.get(), fake<HB_IAudioPreferences>(0x30));
    row->preferences.release(); // the fake must not reach the releaser at exit
    HB_InstanceRecs::release(id);
    EXPECT_TRUE(log.contains("HB_InstanceRecs[ i ].preferences == NULL: 1"));
}

TEST_F(EngineInstanceRecs, ReleasingAnUnknownIdOrTooOftenChangesNothing)
{
    const int32_t id = fourCC("ER04");
    HB_InstanceRecs::release(fourCC("ZZZZ")); // never claimed
    EXPECT_EQ(HB_InstanceRecs::find(fourCC("ZZZZ")), nullptr);
    EXPECT_EQ(HB_InstanceRecs::getInstanceCount(fourCC("ZZZZ")), 0);

    ASSERT_NE(HB_InstanceRecs::claim(id), nullptr);
    HB_InstanceRecs::release(id);
    // The count is already 0. This extra release must not take it below, or the claim that follows
    // would not give 1.
    HB_InstanceRecs::release(id);
    EXPECT_EQ(HB_InstanceRecs::getInstanceCount(id), 0);
    EXPECT_EQ(HB_InstanceRecs::claim(id)->instanceCount, 1);
    HB_InstanceRecs::release(id);
}

TEST_F(EngineInstanceRecs, IdZeroIsTheFreeMarkAndGetsNoRow)
{
    EXPECT_EQ(HB_InstanceRecs::claim(0), nullptr);
    EXPECT_EQ(HB_InstanceRecs::find(0), nullptr);
    EXPECT_EQ(HB_InstanceRecs::getInstanceCount(0), 0);
}

// Runs in a child process: fills every row left, then asks for one more.
void fillTheTableAndExit()
{
    int32_t claimed = 0;
    // The bound allows one claim more than there are rows. A table that never filled up would
    // therefore end the loop with a count that the next check rejects.
    while (claimed <= HB_InstanceRecs::kNumRows && HB_InstanceRecs::claim(fourCC("F000") + claimed))
        ++claimed;
    // The child inherits the rows taken by earlier tests, so fewer than kNumRows may be left. The
    // check asks for at least one, not for an exact number.
    bool ok = claimed > 0 && claimed <= HB_InstanceRecs::kNumRows;
    // F000 + claimed is the ID that was just turned down, so a failed claim must not leave a row
    // behind.
    ok = ok && HB_InstanceRecs::find(fourCC("F000") + claimed) == nullptr;
    ok = ok && HB_InstanceRecs::claim(fourCC("FULL")) == nullptr;
    ok = ok && HB_InstanceRecs::getInstanceCount(fourCC("FULL")) == 0;
    // a known ID still finds its row
    ok = ok && HB_InstanceRecs::claim(fourCC("F000")) == HB_InstanceRecs::find(fourCC("F000"));
    // One claim came from the loop and one from the line before, hence 2.
    ok = ok && HB_InstanceRecs::getInstanceCount(fourCC("F000")) == 2;
    // _Exit skips the teardown of static objects, so the exit code depends on these checks alone.
    std::_Exit(ok ? 0 : 1);
}

TEST_F(EngineInstanceRecs, ThirtyThirdIdGetsNoRow)
{
    EXPECT_EXIT(fillTheTableAndExit(), ::testing::ExitedWithCode(0), "");
}

// Writes to stderr because that is the output EXPECT_EXIT compares with its pattern. The pointer
// is a made-up number, so it is printed and never followed.
void sayPrograms(std::vector<MidiProgram>* p)
{
    std::fprintf(stderr, "programs%zu;", reinterpret_cast<uintptr_t>(p));
}

void sayPreferences(HB_IAudioPreferences* p)
{
    std::fprintf(stderr, "prefs%zu;", reinterpret_cast<uintptr_t>(p));
}

// Runs in a child process: two rows own objects whose release is reported, then the process ends.
void fillTwoRowsAndExit()
{
    // Row n owns the numbers n * 10 + 1 and n * 10 + 2, so the output tells both the row and the
    // object: 21 is the programs of row 2.
    for (uintptr_t n = 1; n <= 2; ++n)
    {
        HB_InstanceRec* row = HB_InstanceRecs::claim(fourCC("X000") + static_cast<int32_t>(n));
        row->programs = HB_RowOwned<std::vector<MidiProgram>>(
            reinterpret_cast<std::vector<MidiProgram>*>(n * 10 + 1), {sayPrograms});
        row->preferences = HB_RowOwned<HB_IAudioPreferences>(
            reinterpret_cast<HB_IAudioPreferences*>(n * 10 + 2), {sayPreferences});
    }
    // Unlike _Exit, exit destroys static objects. That runs the table's teardown and with it the
    // releasers.
    std::exit(0);
}

TEST_F(EngineInstanceRecs, ProcessExitTearsRowsDownLastToFirst)
{
    // The later row goes first, and within a row the programs go before the preferences.
    EXPECT_EXIT(fillTwoRowsAndExit(), ::testing::ExitedWithCode(0), "programs21;prefs22;programs11;prefs12;");
}

TEST_F(EngineInstanceRecs, ConcurrentEnginesKeepCountsExact)
{
    const int32_t ids[] = {fourCC("ER10"), fourCC("ER11"), fourCC("ER12")};
    // Threads count mismatches here, and the main thread checks the total once after joining them.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Six threads over three IDs put two on each row. Its count can keep falling to 0
                // and rising again while the other thread claims it.
                const int32_t id = ids[t % 3];
                for (int i = 0; i < 2000; ++i)
                {
                    HB_InstanceRec* row = HB_InstanceRecs::claim(id);
                    if (!row || row->pluginID != id) ++mismatches;
                    HB_InstanceRecs::release(id);
                }
                // Each thread leaves one claim open. With two threads per ID the count must end at
                // exactly 2, and a lost or doubled update would change it.
                HB_InstanceRecs::claim(id); // stays alive
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    for (int32_t id : ids)
    {
        EXPECT_EQ(HB_InstanceRecs::getInstanceCount(id), 2);
        // Gives back the two claims left open, so that no instance of these IDs stays counted
        // after the test.
        HB_InstanceRecs::release(id);
        HB_InstanceRecs::release(id);
    }
    // one row per ID, however the claims interleaved
    EXPECT_NE(HB_InstanceRecs::find(ids[0]), HB_InstanceRecs::find(ids[1]));
    EXPECT_NE(HB_InstanceRecs::find(ids[1]), HB_InstanceRecs::find(ids[2]));
}
