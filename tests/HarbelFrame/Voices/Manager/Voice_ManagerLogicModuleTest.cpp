/*
 * Registers two parameters in a small logic module and checks how they are looked up, reported on
 * change and given option names. The module files each parameter under a key counted from 0 in
 * order of registration, while the id chosen at registration is what the change callback receives.
 * The callback logs its pairs, so a test can compare both ids and order.
 */
#include "Voices/Manager/HB_VoiceManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

class TableLogic : public HB_VoiceManager::VoiceLogicModule
{
  public:
    TableLogic() : VoiceLogicModule(nullptr, "Logic9: Table Logic")
    {
        // Ids 10 and 20 differ from the keys 0 and 1, so a lookup that mixed up the two would
        // show.
        addParameter(10, HB_parameter("Mode", "Mode", k_int, kUnitGeneric, 0, 3, 0), &mode, {"A", "B"});
        addParameter(20, HB_parameter("Count", "Count", k_int, kUnitGeneric, 1, 8, 4), &count);
    }
    void onNoteOn(HB_VoiceManager::HeldNote*) override {}
    void onStackReleased(HB_VoiceManager::VoiceStack*) override {}
    void setPolyphony(int32_t) override {}
    void onAttach() override {}
    void onDetach() override {}
    bool isMonophonic() override { return false; }
    void onParameterChanged(int32_t id, float value) override { changes.emplace_back(id, value); }

    int32_t mode = 0;
    int32_t count = 4;
    std::vector<std::pair<int32_t, float>> changes;
};

} // namespace

TEST(VoiceManagerLogicModule, TableIsKeyedByRegistrationOrder)
{
    TableLogic logic;
    EXPECT_EQ(logic.countParameters(false), 2);
    EXPECT_STREQ(logic.getParamInfo(0)->shortName, "Mode");
    EXPECT_STREQ(logic.getParamInfo(1)->shortName, "Count");
    EXPECT_EQ(logic.getParameterPointer(0), &logic.mode);
    EXPECT_EQ(logic.getParameterPointer(1), &logic.count);
    EXPECT_EQ(logic.getParamInfo(2), nullptr);
    EXPECT_EQ(logic.getParameterPointer(2), nullptr);

    // Notifications carry the registered id, not the key; unknown keys are ignored.
    for (int32_t key : {1, 0, 5, -1})
    {
        float value = 2.0f;
        logic.parameterChanged(&key, &value, nullptr);
    }
    EXPECT_EQ(logic.changes, (std::vector<std::pair<int32_t, float>>{{20, 2.0f}, {10, 2.0f}}));
    // A null key must be tolerated: the check is that the call returns.
    logic.parameterChanged(nullptr, nullptr, nullptr);
}

TEST(VoiceManagerLogicModule, OptionNamesCoverTheWholeRange)
{
    TableLogic logic;
    const HB_Name32* names = nullptr;
    ASSERT_EQ(logic.getOptionNames(0, &names), 4); // 0..3, two names given
    EXPECT_EQ(std::string(names[0]), "A");
    EXPECT_EQ(std::string(names[1]), "B");
    EXPECT_EQ(std::string(names[3]), ""); // present and empty: readers may take all four
    const HB_Name32* untouched = nullptr;
    // A parameter registered without names reports 0 and leaves the caller's pointer as it was, so
    // readers must test the count first.
    EXPECT_EQ(logic.getOptionNames(1, &untouched), 0);
    EXPECT_EQ(untouched, nullptr);
}
