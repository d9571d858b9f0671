/*
 * Checks ParameterContainerModule, which presents a run of HB_parameter records owned by its
 * caller as its own parameter list. Each test builds a table, hands the container a pointer and a
 * count, and then looks at what comes back: record addresses, option names, menu names or storage
 * pointers. Because results are compared by address, the table has to stay in place and outlive
 * the container. Storage questions are routed to an optional ParameterContainerOwner, played here
 * by a recorder that logs the calls it receives.
 */
#include "ReadableParamName.h"
#include "Engine/Instances/HB_ParameterContainer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

// With 20 records the valid indexes are 0 to 19. The literal indexes 19, 20, 21 and 25 used in the
// tests below are chosen around this limit, so they have to move with it.
constexpr int32_t kRecords = 20;

// Record i is named "P<i>" and "Param <i>", so a record's name reveals its position in the table.
// The two strings die at the end of each pass, so tests that read shortName later depend on the
// record holding its own copy of the text.
std::vector<HB_parameter> makeContainerTable(int32_t count)
{
    std::vector<HB_parameter> table;
    for (int32_t i = 0; i < count; ++i)
    {
        const std::string shortName = "P" + std::to_string(i);
        const std::string longName = "Param " + std::to_string(i);
        table.push_back(
            HB_parameter(shortName.c_str(), longName.c_str(), kUnitGeneric).withIntRange(0, 10, 0));
    }
    return table;
}

// Records each forwarded call and answers with addresses inside its own storage.
class RecordingOwner : public ParameterContainerOwner
{
  public:
    // The slot is index modulo 4, so 5 answers with slot 1. That gives neighbouring indexes
    // different addresses from a small array, but it works only for indexes of zero or more, since
    // a negative remainder would point before the array.
    void* getParameterPointer(ParameterContainerModule* container, int32_t index) override
    {
        calls.push_back({container, "pointer", index});
        return &pointerStorage[index % 4];
    }
    void* getParameterData(ParameterContainerModule* container, int32_t index) override
    {
        calls.push_back({container, "data", index});
        return &dataStorage[index % 4];
    }
    // Index and value arrive as pointers, so the owner can change what the caller holds. Adding 1
    // to the value makes that visible to the test, while the second value is only copied out for a
    // later check.
    void lockParameter(ParameterContainerModule* container, int32_t* index, float* value,
                       float* secondValue) override
    {
        calls.push_back({container, "lock", *index});
        *value += 1.f;
        lockedSecond = *secondValue;
    }

    struct Call
    {
        ParameterContainerModule* container;
        std::string operation;
        int32_t index;
    };
    // Calls are appended in order of arrival, so the vector shows the sequence as well as the
    // arguments.
    std::vector<Call> calls;
    float pointerStorage[4] = {};
    float dataStorage[4] = {};
    float lockedSecond = 0.f;
};

struct InfoCase
{
    int32_t index;
    bool present;
};

class ParamContainerInfo : public ::testing::TestWithParam<InfoCase>
{
};

// The table has 22 records and the container gets 20 of them, starting at table[1]. Index 19
// therefore maps to table[20], named "P20". Indexes -1 and 20 would land on table[0] and
// table[21], which are real records, so a null answer there proves a range check and not just
// lucky memory.
TEST_P(ParamContainerInfo, AnswersTheRecordsInOrderAndNoneOutsideTheList)
{
    const InfoCase& c = GetParam();
    std::vector<HB_parameter> table = makeContainerTable(kRecords + 2);
    // the run starts at the second record: the container must not see the first
    ParameterContainerModule container(nullptr, "Osc1FX1: Osc 1 FX 1", nullptr, &table[1], kRecords);
    const HB_parameter* info = container.getParamInfo(c.index);
    if (c.present)
    {
        // This has to be an ASSERT, because the next check reads through the pointer.
        ASSERT_EQ(info, &table[static_cast<size_t>(c.index) + 1]);
        EXPECT_EQ(std::string(info->shortName), "P" + std::to_string(c.index + 1));
    }
    else
    {
        EXPECT_EQ(info, nullptr);
    }
}

// The cases sit on both sides of each limit. The two extreme integers catch a range check that
// adds to the index or narrows it before comparing.
INSTANTIATE_TEST_SUITE_P(ParamContainer, ParamContainerInfo,
                         ::testing::Values(InfoCase{0, true}, InfoCase{1, true}, InfoCase{10, true},
                                           InfoCase{19, true}, InfoCase{20, false}, InfoCase{21, false},
                                           InfoCase{-1, false}, InfoCase{INT32_MIN, false},
                                           InfoCase{INT32_MAX, false}), ReadableParamName());

TEST(ParamContainer, DeclaresItsParametersWithoutDataAndStartsBypassed)
{
    std::vector<HB_parameter> table = makeContainerTable(kRecords);
    ParameterContainerModule container(nullptr, "Osc2FX3: Osc 2 FX 3", nullptr, table.data(), kRecords);
    EXPECT_EQ(container.getNumParameters(), kRecords);
    EXPECT_EQ(container.getDataSize(), 0);
    EXPECT_EQ(container.getVoiceDataSize(), 0);
    EXPECT_NE(container.getClassFlags() & kAOFlagPartOfParent, 0u);
    EXPECT_NE(container.getClassFlags() & kAOFlagAlwaysEnabled, 0u);
    EXPECT_TRUE(container.isEnabled(0));
}

// A null record pointer overrides the count: 5 records are announced, yet the container reports 0
// parameters and finds none at index 0.
TEST(ParamContainer, EmptyRunDeclaresNothing)
{
    ParameterContainerModule container(nullptr, "Empty: Empty", nullptr, nullptr, 5);
    EXPECT_EQ(container.getNumParameters(), 0);
    EXPECT_EQ(container.getParamInfo(0), nullptr);
}

// One row is a series of setOptionNames calls followed by a single query. When expectedCount is 0
// the names pointer must come back null, and expectedNames is not looked at.
struct OptionCase
{
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> sets; // (index, which names 0 or 1)
    int32_t queried;
    int32_t expectedCount; // 0: none
    int32_t expectedNames; // which names
};

class ParamContainerOptions : public ::testing::TestWithParam<OptionCase>
{
};

// The two lists differ in length, 2 against 3, so the returned count alone already tells which one
// was found. The pointer comparison goes further: the container must hand back the very array it
// was given, so that array has to outlive the container.
TEST_P(ParamContainerOptions, MapsIndexesToTheLastNamesGiven)
{
    const OptionCase& c = GetParam();
    static const HB_Name32 zoom[2] = {"Zoom In", "Zoom Out"};
    static const HB_Name32 filters[3] = {"Lowpass", "Bandpass", "Highpass"};
    const HB_Name32* lists[2] = {zoom, filters};
    const int32_t counts[2] = {2, 3};
    std::vector<HB_parameter> table = makeContainerTable(kRecords);
    ParameterContainerModule container(nullptr, "Osc1FX1: Osc 1 FX 1", nullptr, table.data(), kRecords);
    for (const auto& [index, which] : c.sets)
        container.setOptionNames(lists[which], counts[which], {index});
    // Starting from a valid pointer shows that getOptionNames overwrites it with null when there
    // are no names. Starting from null would hide a missing write.
    const HB_Name32* names = zoom; // stale on purpose
    EXPECT_EQ(container.getOptionNames(c.queried, &names), c.expectedCount) << c.name;
    EXPECT_EQ(names, c.expectedCount > 0 ? lists[c.expectedNames] : nullptr) << c.name;
}

// The two-set rows run in both orders, so the later call has to win whether its list is the longer
// or the shorter one. The rows for 20 and -1 set names outside the list and expect the query to
// find nothing.
INSTANTIATE_TEST_SUITE_P(ParamContainer, ParamContainerOptions,
                         ::testing::Values(OptionCase{"never set", {}, 3, 0, 0},
                                           OptionCase{"set once", {{3, 0}}, 3, 2, 0},
                                           OptionCase{"other index", {{4, 0}}, 3, 0, 0},
                                           OptionCase{"second set wins", {{3, 0}, {3, 1}}, 3, 3, 1},
                                           OptionCase{"second set reversed", {{3, 1}, {3, 0}}, 3, 2, 0},
                                           OptionCase{"last record", {{19, 1}}, 19, 3, 1},
                                           OptionCase{"outside the list", {{20, 0}}, 20, 0, 0},
                                           OptionCase{"negative", {{-1, 0}}, -1, 0, 0}),
                         [](const auto& info)
                         {
                             // GoogleTest does not accept spaces in a parameterised test name, so
                             // "set once" becomes "set_once". The names must also stay unique
                             // within the suite.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

// One call with several indexes has to reach just those. Scanning all 20 records also catches
// names that spill over to a neighbour such as 3 or 6.
TEST(ParamContainer, OptionNamesListGoesToEveryListedIndex)
{
    static const HB_Name32 filters[3] = {"Lowpass", "Bandpass", "Highpass"};
    std::vector<HB_parameter> table = makeContainerTable(kRecords);
    ParameterContainerModule container(nullptr, "Osc1FX1: Osc 1 FX 1", nullptr, table.data(), kRecords);
    container.setOptionNames(filters, 3, {2, 5, 7});
    for (int32_t index = 0; index < kRecords; ++index)
    {
        const HB_Name32* names = nullptr;
        const bool listed = index == 2 || index == 5 || index == 7;
        EXPECT_EQ(container.getOptionNames(index, &names), listed ? 3 : 0) << index;
        EXPECT_EQ(names, listed ? filters : nullptr) << index;
    }
}

// The container writes into the caller's table and not into a copy, so the result is read from the
// table itself. Indexes 25 and -2 lie outside the 20 records and must be skipped, leaving only 0
// and 4 flagged.
TEST(ParamContainer, MenuNameChangesTheOwnersRecordsInPlace)
{
    std::vector<HB_parameter> table = makeContainerTable(kRecords);
    ParameterContainerModule container(nullptr, "Osc1FX1: Osc 1 FX 1", nullptr, table.data(), kRecords);
    container.setMenuName("OscFXMenu", {0, 4, 25, -2});
    for (int32_t index = 0; index < kRecords; ++index)
    {
        const bool named = index == 0 || index == 4;
        const HB_parameter& record = table[static_cast<size_t>(index)];
        EXPECT_EQ((record.extraFlags & kParamExtraHasMenuName) != 0, named) << index;
        if (named)
        {
            EXPECT_STREQ(record.menuName, "OscFXMenu");
        }
    }
}

// The expected addresses follow from the recorder's modulo: index 5 gives pointer slot 1 and index
// 6 gives data slot 2. The value goes in as 2 and returns as 3, which shows that parameterChanged
// passes the caller's own variable through to lockParameter.
TEST(ParamContainer, StorageQuestionsGoToTheOwnerWithTheContainer)
{
    std::vector<HB_parameter> table = makeContainerTable(kRecords);
    RecordingOwner owner;
    ParameterContainerModule container(nullptr, "Osc1FX2: Osc 1 FX 2", &owner, table.data(), kRecords);
    EXPECT_EQ(container.getParameterPointer(5), &owner.pointerStorage[1]);
    EXPECT_EQ(container.getParameterData(6), &owner.dataStorage[2]);
    int32_t index = 7;
    float value = 2.f;
    float second = 48000.f;
    container.parameterChanged(&index, &value, &second);
    EXPECT_FLOAT_EQ(value, 3.f);
    EXPECT_FLOAT_EQ(owner.lockedSecond, 48000.f);
    // The loop below indexes three calls, so a wrong count has to end the test here.
    ASSERT_EQ(owner.calls.size(), 3u);
    const char* operations[3] = {"pointer", "data", "lock"};
    const int32_t indexes[3] = {5, 6, 7};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(owner.calls[i].container, &container);
        EXPECT_EQ(owner.calls[i].operation, operations[i]);
        EXPECT_EQ(owner.calls[i].index, indexes[i]);
    }
}

// Without an owner, parameterChanged has nobody to forward to and must leave the value at 4.
TEST(ParamContainer, WithoutOwnerStorageQuestionsAnswerNone)
{
    std::vector<HB_parameter> table = makeContainerTable(kRecords);
    ParameterContainerModule container(nullptr, "Osc1FX1: Osc 1 FX 1", nullptr, table.data(), kRecords);
    EXPECT_EQ(container.getParameterPointer(0), nullptr);
    EXPECT_EQ(container.getParameterData(0), nullptr);
    int32_t index = 0;
    float value = 4.f;
    float second = 0.f;
    container.parameterChanged(&index, &value, &second);
    EXPECT_FLOAT_EQ(value, 4.f);
}

// The inner scope destroys the container while the table lives on. Both the original name and the
// menu name written through the container must still be readable afterwards.
TEST(ParamContainer, DestructionLeavesTheRecords)
{
    std::vector<HB_parameter> table = makeContainerTable(kRecords);
    {
        ParameterContainerModule container(nullptr, "Osc1FX1: Osc 1 FX 1", nullptr, table.data(), kRecords);
        container.setMenuName("OscFXMenu", {1});
    }
    EXPECT_STREQ(table[1].shortName, "P1");
    EXPECT_STREQ(table[1].menuName, "OscFXMenu");
}

} // namespace
