// Preset adapters registered with the engine and applied by the reader to texts of another
// product: module and parameter renames, defaults, value rules, and the 16-place registry.

#include "Patch/HB_PresetAdapter.h"
#include "PatchReaderTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using patchtest::floatParam;
using patchtest::intParam;

constexpr HB_AdapterAlias kAdapterModuleRenames[] = {{"OSC1", "Osc1"}, {"OSC", "Osc"}};
// "A" stands in the group of Env1 so that a test can use it inside an Osc1 section, where it must
// not apply.
constexpr HB_AdapterAlias kAdapterParameterAliases[] = {
    {"#cm", "Osc1"}, {"CUT", "Cut"}, {"#cm", "Env1"}, {"A", "Att"}};
// Operation 4 sets the parameter to the first number, here 1. The second rule names a parameter
// that the test engine does not have and is skipped.
constexpr HB_AdapterRule kRules[] = {{"Osc1", "Mode", 4, 1.f, 0.f}, {"Osc1", "Gone", 4, 1.f, 0.f}};

// Records in order when the reader calls prepare() and applyRules(), and lets each test choose the
// answer of hasDefaults(). The list belongs to the caller and has to outlive those calls.
class SiblingAdapter : public HB_PresetAdapter
{
  public:
    SiblingAdapter(HB_AudioMan* engine, bool defaults, std::vector<std::string>* calls)
        : HB_PresetAdapter(engine, 0x51334C4E, "Quentalina3"), mDefaults(defaults), mCalls(calls)
    {
        moduleRenameCount = 2;
        moduleRenames = kAdapterModuleRenames;
        parameterAliasCount = 4;
        parameterAliases = kAdapterParameterAliases;
        ruleCount = 2;
        rules = kRules;
    }
    bool hasDefaults() override { return mDefaults; }
    void prepare() override { mCalls->push_back("prepare"); }
    void applyRules() override
    {
        mCalls->push_back("rules");
        // The base class does the actual work; without this call the order would be recorded but
        // Mode would stay at 0.
        HB_PresetAdapter::applyRules();
    }

  private:
    bool mDefaults;
    std::vector<std::string>* mCalls;
};

// Members are built in the order they are declared, so the list exists before the engine and is
// destroyed after it, while the adapter holds a pointer to it.
struct AdapterRig
{
    explicit AdapterRig(bool defaults)
        : pe(
              [](enginetest::TestAudioMan& e)
              {
                  e.addModule(new patchtest::PatchModule(
                      &e, "Osc1: Oscillator 1", {floatParam("Cut", -12, 12, 0), intParam("Mode", 0, 2, 0)}));
                  e.addModule(
                      new patchtest::PatchModule(&e, "Env1: Envelope 1", {floatParam("Att", 0, 10, 1)}));
              })
    {
        EXPECT_TRUE(pe.engine.addPresetAdapter(new SiblingAdapter(&pe.engine, defaults, &calls)));
        // Moves Att away from its default of 1, so that a kept value (3) and a reset one (1) can
        // be told apart.
        pe.set("Env1", "Att", 3.f);
    }
    std::vector<std::string> calls;
    patchtest::PatchEngine pe;
};

} // namespace

// The section "OSC1" becomes Osc1 and selects its aliases, so "CUT" sets Cut to 2.5. "A" is an
// alias of Env1 only and finds nothing here. Without defaults, Att keeps its 3.
TEST(PatchReaderAdapter, ForeignSectionsAreRenamedAndRulesApplied)
{
    AdapterRig rig(false);
    LogCapture log;
    rig.pe.read("#HB=Quentalina3\n#cm=OSC1\nCUT=2.5\nA=7\n");
    EXPECT_FLOAT_EQ(rig.pe.value("Osc1", "Cut"), 2.5f);
    EXPECT_FLOAT_EQ(rig.pe.value("Osc1", "Mode"), 1.f) << "the rule sets Mode to 1";
    EXPECT_FLOAT_EQ(rig.pe.value("Env1", "Att"), 3.f) << "an alias of another module's group does not apply";
    EXPECT_TRUE(log.contains("seeking for a PresetAdapter for 'Quentalina3'"));
    EXPECT_TRUE(log.contains("FOUND IT"));
    EXPECT_TRUE(log.contains("no defaults"));
    EXPECT_TRUE(log.contains("renamed OSC1 into Osc1"));
    EXPECT_TRUE(log.contains("renamed CUT into Cut"));
    // the "#HB" line chooses the adapter again after the pre-scan
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"prepare", "prepare", "rules"}));
}

// The text never mentions Env1, so the return of Att from 3 to 1 comes from the defaults alone.
TEST(PatchReaderAdapter, AdapterWithDefaultsResetsUnnamedParameters)
{
    AdapterRig rig(true);
    rig.pe.read("#HB=Quentalina3\n#cm=OSC1\nCUT=2.5\n");
    EXPECT_FLOAT_EQ(rig.pe.value("Env1", "Att"), 1.f);
}

// The text holds a foreign section and an own one. With no adapter only the second takes effect,
// so Cut ends at 1, and Mode at 0 shows that no rule ran. The engine's own product name does not
// even start a search, an unknown one searches in vain.
TEST(PatchReaderAdapter, OwnAndUnknownProductsUseNoAdapter)
{
    for (const char* product : {"Quenta3", "Glimmerfield"})
    {
        AdapterRig rig(false);
        LogCapture log;
        rig.pe.read(std::string("#HB=") + product + "\n#cm=OSC1\nCUT=2.5\n#cm=Osc1\nCut=1\n");
        EXPECT_TRUE(rig.calls.empty()) << product;
        EXPECT_FLOAT_EQ(rig.pe.value("Osc1", "Cut"), 1.f) << product;
        EXPECT_FLOAT_EQ(rig.pe.value("Osc1", "Mode"), 0.f) << product;
        EXPECT_EQ(log.contains("seeking for a PresetAdapter"), std::string(product) != "Quenta3");
    }
}

// Each adapter gets its index as product code, which shows which entry a search returned.
// "Origin1" is also the beginning of "Origin15", and "Origin" the beginning of them all, so a
// search by prefix would fail here.
TEST(PatchReaderAdapter, RegistryHoldsSixteenAndFindsByExactName)
{
    patchtest::PatchEngine pe([](enginetest::TestAudioMan&) {});
    for (int32_t k = 0; k < HB_AudioMan::kMaxPresetAdapters; ++k)
    {
        const std::string name = "Origin" + std::to_string(k);
        EXPECT_TRUE(pe.engine.addPresetAdapter(new HB_PresetAdapter(&pe.engine, k, name.c_str()))) << k;
    }
    // The registry is full by now, so the refused adapter must not be found afterwards either.
    EXPECT_FALSE(pe.engine.addPresetAdapter(new HB_PresetAdapter(&pe.engine, 99, "Late")));
    EXPECT_FALSE(pe.engine.addPresetAdapter(nullptr));
    EXPECT_EQ(pe.engine.findPresetAdapter("Late"), nullptr);
    ASSERT_NE(pe.engine.findPresetAdapter("Origin15"), nullptr);
    EXPECT_EQ(pe.engine.findPresetAdapter("Origin15")->getProductCode(), 15);
    EXPECT_EQ(pe.engine.findPresetAdapter("Origin1")->getProductCode(), 1);
    EXPECT_EQ(pe.engine.findPresetAdapter("Origin"), nullptr);
    EXPECT_EQ(pe.engine.findPresetAdapter(nullptr), nullptr);
}
