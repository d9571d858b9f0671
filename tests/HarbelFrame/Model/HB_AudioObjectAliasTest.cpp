/*
 * Checks that a module keeps its short alias names in the same fixed-size field as its key, and
 * that a type flag can be taken off again. The helper module has no engine and no data, because
 * the tests only touch the name field and the flags. Names are read back as a run of
 * zero-terminated strings.
 */
#include "Model/HB_AudioObject.h"

#include "Engine/Manager/HB_AudioManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

class AliasModule : public HB_AudioObject
{
  public:
    explicit AliasModule(const char* name) : HB_AudioObject(nullptr, name) {}
    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return 0; }
};

// The key field's zero-separated names, up to the first empty one.
std::vector<std::string> aliasNames(const HB_AudioObject& module)
{
    std::vector<std::string> names;
    const char* field = module.getStoredKey();
    size_t at = 0;
    while (at < HB_AudioObject::kNameSize && field[at] != 0)
    {
        // The bound is what remains of the field, so a last name without a terminator cannot carry
        // the read past the end.
        names.emplace_back(field + at, strnlen(field + at, HB_AudioObject::kNameSize - at));
        at += names.back().size() + 1;
    }
    return names;
}

} // namespace

TEST(HB_AudioObjectAlias, AliasesFollowTheKeyUntilTheFieldIsFull)
{
    AliasModule module("4in11: Mixer 4in1 1");
    module.setAlias("M4>11");
    module.setAlias("M4>1 1");
    EXPECT_EQ(aliasNames(module), (std::vector<std::string>{"4in11", "M4>11", "M4>1 1"}));
    EXPECT_STREQ(module.getStoredKey(), "4in11"); // the key itself is unchanged

    AliasModule full("Voice: Voice Circuit");
    // The key and its zero take 6 bytes, each alias 8. The third alias therefore starts at byte
    // 22, the last place where the double zero still lies within 23 bytes.
    for (const char* alias : {"Circuit", "Circuit", "Circuit", "Circuit"})
        full.setAlias(alias); // the fourth finds no double zero in the first 23 bytes: dropped
    EXPECT_EQ(aliasNames(full), (std::vector<std::string>{"Voice", "Circuit", "Circuit", "Circuit"}));
    full.setAlias(nullptr);
    EXPECT_EQ(aliasNames(full).size(), 4u);
}

TEST(HB_AudioObjectAlias, ATypeFlagCanBeClearedBeforeTheModuleJoinsACircuit)
{
    AliasModule module("Osc1: Oscillator 1");
    // Two flags are set so that clearing one shows the other surviving.
    module.setModuleProperties(kAOFlagActiveSwitch | kAOFlagSplittable, 0, 2, 0, 0);
    module.removeTypeFlags(kAOFlagActiveSwitch);
    EXPECT_EQ(module.getClassFlags() & kAOFlagActiveSwitch, 0u);
    EXPECT_NE(module.getClassFlags() & kAOFlagSplittable, 0u);
}
