/*
 * Checks how module records are found by key, by alias and by long name. InfoEngine overrides the
 * two virtual methods the searches read from, so hand-made records run through the engine's own
 * search code, and the last test repeats the look-ups on an engaged engine. A hit is a pointer to
 * the record itself, so the tests compare addresses.
 */
#include "EngineManTestSupport.h"
#include "Model/HB_ModuleInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace enginetest;

namespace
{

// Serves hand-made description records; the look-ups go through the engine's own code.
class InfoEngine : public HB_AudioMan
{
  public:
    // These engines are never engaged; the records in infos are all the look-ups need.
    InfoEngine() : HB_AudioMan(nullptr, 2, 0) {}
    int32_t getNumModules() override { return static_cast<int32_t>(infos.size()); }
    HB_ModuleInfo* getModuleInfo(int32_t index) override
    {
        // The pointer goes into the vector, so a later add may invalidate it. The tests form their
        // expected addresses after the adds.
        return index >= 0 && index < getNumModules() ? &infos[static_cast<size_t>(index)] : nullptr;
    }
    // key, then aliases in slots of key length + 1 bytes
    void add(const char* key, const char* longName, std::vector<const char*> aliases = {})
    {
        HB_ModuleInfo info{};
        std::strcpy(info.key, key);
        std::strcpy(info.longName, longName);
        const size_t slot = std::strlen(key) + 1;
        size_t offset = slot;
        for (const char* alias : aliases)
        {
            // For the key "Osc1" a slot is 5 bytes, so the aliases start at 5 and 10. At most 4
            // characters are copied, and the zeroed record supplies the terminator.
            std::strncpy(info.key + offset, alias, slot - 1);
            offset += slot;
        }
        info.hasAliases = aliases.empty() ? 0 : 1;
        info.moduleID = static_cast<int32_t>(infos.size());
        infos.push_back(info);
    }
    std::vector<HB_ModuleInfo> infos;
};

} // namespace

TEST(EngineManModuleInfo, KeysAndAliasesMatchWholeNamesOnly)
{
    InfoEngine engine;
    EXPECT_EQ(engine.findModuleInfo("Osc1", 4), nullptr); // no modules
    engine.add("Osc1", "Oscillator 1", {"OSC1", "Osc_"});
    engine.add("Flt1", "Filter 1");
    struct Case
    {
        const char* name;
        int32_t length;
        int32_t expected; // entry, -1 none
    };
    // Only the first length characters count, so "Osc1xx" with 4 finds "Osc1". "Osc" is a mere
    // prefix, "Filter 1" is a long name, and the empty slots behind the last alias do not match an
    // empty name.
    const Case cases[] = {
        {"Osc1", 4, 0},   {"OSC1", 4, 0},   {"Osc_", 4, 0}, {"Flt1", 4, 1},
        {"Osc", 3, -1},   {"Osc12", 5, -1}, {"Flt", 3, -1}, {"Filter 1", 8, -1},
        {"Osc1xx", 4, 0}, {nullptr, 4, -1}, {"", 0, -1},    {"Osc1", -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "null");
        HB_ModuleInfo* found = engine.findModuleInfo(c.name, c.length);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : &engine.infos[static_cast<size_t>(c.expected)]);
    }
    HB_IParameterProvider& provider = engine;
    EXPECT_EQ(provider.findModuleInfo("OSC1", 4), &engine.infos[0]);
}

TEST(EngineManModuleInfo, AnEmptyNameFindsAnEmptyKeyOrFirstAlias)
{
    InfoEngine engine;
    engine.add("Osc1", "Oscillator 1");
    // Both records have zero bytes behind the key, but only this one has hasAliases set, so only
    // here do they count as an empty alias.
    engine.add("Lfo1", "LFO 1", {""});
    EXPECT_EQ(engine.findModuleInfo("", 0), &engine.infos[1]);
    engine.add("", "Unnamed");
    // Without the flag the empty alias is gone, and the search goes on to the entry whose key is
    // empty.
    engine.infos[1].hasAliases = 0;
    EXPECT_EQ(engine.findModuleInfo("", 0), &engine.infos[2]);
}

TEST(EngineManModuleInfo, LongNamesMatchExactly)
{
    InfoEngine engine;
    EXPECT_EQ(engine.findModuleInfoByLongName("Oscillator 1"), nullptr);
    engine.add("Osc1", "Oscillator 1");
    engine.add("Osc2", "Oscillator 2");
    EXPECT_EQ(engine.findModuleInfoByLongName("Oscillator 2"), &engine.infos[1]);
    // Neither a shorter name nor a longer one that begins the same way matches.
    EXPECT_EQ(engine.findModuleInfoByLongName("Oscillator"), nullptr);
    EXPECT_EQ(engine.findModuleInfoByLongName("Oscillator 22"), nullptr);
    EXPECT_EQ(engine.findModuleInfoByLongName(nullptr), nullptr);
    const std::string tooLong(40, 'O');
    EXPECT_EQ(engine.findModuleInfoByLongName(tooLong.c_str()), nullptr);
}

TEST(EngineManModuleInfo, AnEngagedEngineFindsItsModules)
{
    EngagedEngine e;
    HB_ModuleInfo* info = e.engine.findModuleInfo("Osc1", 4);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->moduleID, e.module->getModuleID());
    EXPECT_EQ(e.engine.findModuleInfoByLongName("Oscillator 1"), info);
    // An engaged engine holds modules under these keys as well as Osc1.
    EXPECT_NE(e.engine.findModuleInfo("VAzad", 5), nullptr);
    EXPECT_NE(e.engine.findModuleInfo("main", 4), nullptr);
}
