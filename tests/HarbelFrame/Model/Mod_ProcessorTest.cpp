#include "Model/HB_ParameterProcessor.h"

#include "ModuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using moduletest::TestEngine;
using moduletest::TestModule;

namespace
{

// Module lookups by module ID, as the engine answers them once its descriptions exist.
class ProcessorEngine : public TestEngine
{
  public:
    HB_AudioObject* getModule(int32_t index) override
    {
        return index >= 0 && index < static_cast<int32_t>(moduleTable.size())
                   ? moduleTable[static_cast<size_t>(index)]
                   : nullptr;
    }

    // Engine-wide parameter for parameter `local` of module; returns its index.
    int32_t describe(HB_AudioObject* module, int32_t local, float minimum, float maximum,
                     uint32_t flags = kParamFlagMidiLearnable, uint32_t type = k_float, uint32_t extra = 0)
    {
        if (params.empty())
            params.push_back(HB_parameter("none", "none", k_int, kUnitGeneric, 0.f, 0.f, 0.f));
        HB_parameter p = HB_parameter("P", "Level", type, kUnitGeneric, minimum, maximum, minimum)
                             .withFlags(flags)
                             .withExtraFlags(extra);
        p.moduleNumber = module->getModuleID();
        p.moduleParamNumber = local;
        params.push_back(p);
        return static_cast<int32_t>(params.size()) - 1;
    }
};

// Adds the float in its own word 0 to each target; its words 0..3 are parameters others may modulate.
class AddProcessor : public HB_ParameterProcessor
{
  public:
    AddProcessor(HB_AudioMan* owner, const char* name, HB_ParameterProcessor* previous, int32_t targets = 1)
        : HB_ParameterProcessor(owner, name, previous), mTargets(targets)
    {
        setModuleProperties(kAOFlagAudioObject, 4, 0, 0, 0);
    }
    int32_t getNumTargets() override { return mTargets; }
    void* getParameterPointer(int32_t index) override
    {
        return getWords() && index >= 0 && index < 4 ? getWords() + index : nullptr;
    }
    float computeModulation(HB_AudioObject*, int32_t, int32_t, int32_t, globalData*, float*,
                            const int32_t* own) noexcept override
    {
        return std::bit_cast<float>(own[0]);
    }
    void setAmount(float amount) { getWords()[0] = std::bit_cast<int32_t>(amount); }
    float storedAmount() { return std::bit_cast<float>(getWords()[0]); }
    void setTarget(int32_t slot, int32_t index) { getWords()[kTargetWord + slot] = index; }

  private:
    int32_t mTargets;
};

class ModProcessorPass : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        first = new AddProcessor(&engine, "MM1: ModMatrix 1", nullptr);
        second = new AddProcessor(&engine, "MM2: ModMatrix 2", first);
        module = new TestModule(&engine, "Osc1: Oscillator 1", 64, 16, 0, 2, 0, 20);
        engine.addModule(first);
        engine.addModule(second);
        engine.addModule(module);
        engine.engageTree();
        level = engine.describe(module, 1, 0.f, 100.f);
        module->setStored(1, 40.f);
    }

    void runOnce()
    {
        engine.collect();
        engine.renderSpan(0, 4);
    }

    ProcessorEngine engine;
    AddProcessor* first = nullptr;
    AddProcessor* second = nullptr;
    TestModule* module = nullptr;
    int32_t level = 0;
};

TEST(ModProcessor, PercentScaleSpansTheRangeAndHalfOfASymmetricOne)
{
    struct Case
    {
        float minimum, maximum, scale;
    };
    const Case cases[] = {
        {-50.f, 50.f, 0.5f}, {0.f, 1.f, 0.01f}, {-1.f, 3.f, 0.04f}, {0.f, 100.f, 1.f}, {-1.f, 1.f, 0.01f}};
    for (const Case& c : cases)
    {
        const HB_parameter p("P", "P", k_float, kUnitGeneric, c.minimum, c.maximum, 0.f);
        EXPECT_FLOAT_EQ(HB_ParameterProcessor::getPercentScale(p), c.scale) << c.minimum << ".." << c.maximum;
    }
}

TEST_F(ModProcessorPass, TargetWordAttachesAndMovesTheUseCount)
{
    const int32_t other = engine.describe(module, 2, 0.f, 1.f);
    first->setTarget(0, level);
    engine.collect();
    EXPECT_EQ(first->getEntry(0)->targetModule, module);
    EXPECT_EQ(module->getUseCount(), 1);
    EXPECT_EQ(module->getFirstAttachedObject(), first->getEntry(0));

    first->setParameter(&engine, 0, 0); // release as a word of 0 does
    EXPECT_EQ(module->getUseCount(), 0);
    first->setTarget(0, other);
    engine.collect();
    EXPECT_EQ(module->getUseCount(), 1);
    for (int32_t none : {0, -1})
    {
        first->setTarget(0, none);
        engine.collect();
        EXPECT_EQ(first->getEntry(0)->targetModule, nullptr) << none;
        EXPECT_EQ(module->getUseCount(), 0) << none;
    }
}

TEST_F(ModProcessorPass, WrongParameterIsLoggedAndLeavesTheSlotEmpty)
{
    struct Case
    {
        uint32_t type, flags, extra;
        const char* line; // empty: a valid target
    };
    const Case cases[] = {
        {k_float, kParamFlagMidiLearnable, 0, ""},
        {k_int, kParamFlagMidiLearnable, 0, "HB_ParameterProcessor 0 1 0"},
        {k_float, 0, 0, "HB_ParameterProcessor 0 0 1"},
        {k_float, kParamFlagMidiLearnable, 0x1000, "HB_ParameterProcessor 0 0 0"},
        {k_int, kParamFlagAutomatable, kParamExtraHostModulatable, ""},
    };
    for (const Case& c : cases)
    {
        const int32_t index = engine.describe(module, 2, 0.f, 10.f, c.flags, c.type, c.extra);
        LogCapture log;
        first->setParameter(&engine, index, 0);
        const bool valid = std::string(c.line).empty();
        EXPECT_EQ(first->getEntry(0)->targetModule != nullptr, valid) << c.line;
        if (!valid)
        {
            EXPECT_TRUE(log.contains(std::string("ALERT! - Wrong parameter for ") + c.line)) << log.text();
        }
        first->setParameter(&engine, 0, 0);
    }
    LogCapture log;
    first->setParameter(&engine, 999, 3); // no description at all
    EXPECT_TRUE(log.contains("ALERT! - Wrong parameter for HB_ParameterProcessor 1 1 1"));
    first->setParameter(&engine, level, 4); // no such slot
    first->setParameter(&engine, level, -1);
    EXPECT_EQ(module->getUseCount(), 0);
}

TEST_F(ModProcessorPass, InPlaceRunSeesTheModulationAndTheStoredValueReturns)
{
    module->mWantsCopy = false;
    const int32_t word0 = engine.describe(module, 0, 0.f, 100.f); // the module records word 0
    first->setAmount(5.f);
    second->setAmount(7.f);
    first->setTarget(0, word0);
    second->setTarget(0, word0);
    module->setStored(0, 40.f);
    runOnce();
    EXPECT_FLOAT_EQ(module->seenValue, 52.f); // the second writer adds to the first one's value
    EXPECT_FLOAT_EQ(module->parameter(0), 40.f);
    EXPECT_FLOAT_EQ(second->getPriorValue(0), 45.f);
    EXPECT_FALSE(first->hasWrittenPlace(0));
}

TEST_F(ModProcessorPass, CopiedRunLeavesTheStoredBlockAlone)
{
    const int32_t word0 = engine.describe(module, 0, 0.f, 100.f);
    module->setStored(0, 90.f);
    first->setAmount(30.f);
    first->setTarget(0, word0);
    runOnce();
    EXPECT_NE(module->seenBlock, module->getDataBlock());
    EXPECT_FLOAT_EQ(module->seenValue, 100.f); // clamped to the range
    EXPECT_FLOAT_EQ(module->parameter(0), 90.f);
    EXPECT_FLOAT_EQ(first->getLastAmount(0), 30.f);
    EXPECT_FLOAT_EQ(first->getSlotScale(0), 1.f);
    // a later restore for this module does not write into the copy that is gone
    first->restoreParameters(module);
    EXPECT_FALSE(first->hasWrittenPlace(0));
}

TEST_F(ModProcessorPass, NanResultWritesTheUnmodulatedValue)
{
    const int32_t word0 = engine.describe(module, 0, 0.f, 100.f);
    module->setStored(0, 25.f);
    first->setAmount(std::numeric_limits<float>::quiet_NaN());
    first->setTarget(0, word0);
    LogCapture log;
    runOnce();
    EXPECT_FLOAT_EQ(module->seenValue, 25.f);
    EXPECT_FLOAT_EQ(module->parameter(0), 25.f);
    EXPECT_TRUE(
        log.contains("isnan MM1: ModMatrix 1 HB_ModMatrix::performSlot Osc1: Oscillator 1 Level 0 15"))
        << log.text();
}

TEST_F(ModProcessorPass, PlaceOutsideTheDataBlockIsLoggedAndNotWritten)
{
    // parameter 17 lies at byte 68 of a 64-byte block
    const int32_t outside = engine.describe(module, 17, 0.f, 100.f);
    first->setAmount(5.f);
    first->setTarget(0, outside);
    engine.collect();
    alignas(16) float block[32] = {};
    LogCapture log;
    EXPECT_TRUE(first->applySlot(first->getEntry(0), 0, 3, &engine.globals, block, 0));
    EXPECT_TRUE(log.contains("Param 17 Module Osc1: Oscillator 1 - Level is outside param data struct"));
    EXPECT_TRUE(log.contains("paramSize 64, offsetInParamdata 68"));
    for (float v : block)
        EXPECT_EQ(v, 0.f);
    EXPECT_FALSE(first->hasWrittenPlace(0));
}

TEST_F(ModProcessorPass, ProcessorModulatedByProcessorUsesItsModulatedCopy)
{
    const int32_t word0 = engine.describe(module, 0, 0.f, 100.f);
    const int32_t secondsAmount = engine.describe(second, 0, -100.f, 100.f);
    module->setStored(0, 10.f);
    first->setAmount(4.f); // raises the second one's amount for the call
    first->setTarget(0, secondsAmount);
    second->setAmount(5.f);
    second->setTarget(0, word0);
    runOnce();
    EXPECT_FLOAT_EQ(module->seenValue, 19.f);
    EXPECT_FLOAT_EQ(second->storedAmount(), 5.f);
    EXPECT_FLOAT_EQ(module->parameter(0), 10.f);
}

TEST_F(ModProcessorPass, ApplySlotRefusesForeignAndEmptyEntries)
{
    float block[16] = {};
    ModulationEntry foreign(second, 0);
    foreign.targetModule = module;
    EXPECT_FALSE(first->applySlot(&foreign, 0, 0, &engine.globals, block, 0));
    EXPECT_FALSE(first->applySlot(first->getEntry(0), 0, 0, &engine.globals, block, 0)); // no target
    EXPECT_FALSE(first->applySlot(nullptr, 0, 0, &engine.globals, block, 0));
    EXPECT_FALSE(first->performSlot(module, 0, 9, 0, &engine.globals, block, nullptr));
    EXPECT_EQ(first->getEntry(4), nullptr);
}

TEST(ModProcessor, ChainLinksInCreationOrderAndAnnouncesOnce)
{
    ProcessorEngine engine;
    auto* a = new AddProcessor(&engine, "MM1: ModMatrix 1", nullptr);
    auto* b = new AddProcessor(&engine, "MM2: ModMatrix 2", a);
    auto* late = new AddProcessor(&engine, "MM3: ModMatrix 3", a); // a already has its next one
    engine.addModule(a);
    engine.addModule(b);
    engine.addModule(late);
    EXPECT_EQ(a->getNextProcessor(), b);
    EXPECT_EQ(b->getPreviousProcessor(), a);

    late->activate(); // appended behind b, not announced yet
    EXPECT_EQ(b->getNextProcessor(), late);
    EXPECT_EQ(late->getPreviousProcessor(), b);
    EXPECT_FALSE(late->isAnnounced());
    late->activate();
    EXPECT_TRUE(late->isAnnounced());
    a->activate();
    b->activate();
    EXPECT_TRUE(a->isAnnounced());
    EXPECT_TRUE(b->isAnnounced());
}

// ---------------------------------------------------------------------------------------------
// Per-note values

class Voices : public iProcessableParamVoiceManager
{
  public:
    bool getChannelAndNote(int32_t voice, int32_t* channel, int32_t* key, int32_t* flag) override
    {
        *flag = 0;
        if (voice < 0 || voice >= static_cast<int32_t>(notes.size()))
        {
            *channel = *key = -1;
            return false;
        }
        *channel = notes[static_cast<size_t>(voice)].first;
        *key = notes[static_cast<size_t>(voice)].second;
        return true;
    }
    std::vector<std::pair<int32_t, int32_t>> notes; // (channel, key) per voice
};

struct Value
{
    float value;
    int key, channel;
};

std::vector<Value> valuesOf(const HB_ParaMod& mod)
{
    std::vector<Value> out;
    for (const HB_ParaMod::PModValue& v : mod.getValues())
        out.push_back({v.value, v.key, v.channel});
    return out;
}

TEST(ModProcessor, SetModValueSupersedesByChannelAndKey)
{
    HB_ParaMod mod(nullptr, "PMod1: ParaMod 1", nullptr);
    mod.setModValue(-1, 60, 0.3f, 5);
    mod.setModValue(2, 60, 0.1f, 6);
    mod.setModValue(3, 60, 0.2f, 7);
    mod.setModValue(2, 61, 0.4f, 8);
    mod.setModValue(2, 60, 0.5f, 9); // replaces only (2, 60), appended at the end
    auto v = valuesOf(mod);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].value, 0.3f);
    EXPECT_FLOAT_EQ(v[1].value, 0.2f);
    EXPECT_FLOAT_EQ(v[3].value, 0.5f);
    EXPECT_EQ(mod.getLastSetTime(), 9u);
    mod.setModValue(-1, 60, 0.6f, 10); // every value for key 60
    v = valuesOf(mod);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].key, 61);
    EXPECT_FLOAT_EQ(v[1].value, 0.6f);
    mod.setModValue(2, -1, 0.7f, 11); // every value for channel 2
    v = valuesOf(mod);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].channel, -1);
    mod.setModValue(-1, -1, 0.8f, 12);
    v = valuesOf(mod);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_FLOAT_EQ(v[0].value, 0.8f);
    // host values outside the channels and keys are not stored
    for (auto [channel, key] : {std::pair{16, 0}, {-2, 0}, {0, 128}, {0, -2}})
        mod.setModValue(channel, key, 1.f, 13);
    EXPECT_EQ(mod.getValues().size(), 1u);
    EXPECT_EQ(mod.getLastSetTime(), 12u);
}

TEST(ModProcessor, PurgeRemovesZerosAndReportsAnEmptyModulator)
{
    HB_ParaMod mod(nullptr, "PMod1: ParaMod 1", nullptr);
    EXPECT_FALSE(mod.purgeZeroValues()); // never set
    mod.setModValue(0, 60, 0.f, 3);
    EXPECT_TRUE(mod.purgeZeroValues());
    mod.setModValue(0, 61, 0.4f, 4);
    mod.setModValue(0, 62, -0.f, 5);
    mod.setModValue(0, 63, 0.f, 6);
    EXPECT_FALSE(mod.purgeZeroValues());
    ASSERT_EQ(mod.getValues().size(), 1u);
    EXPECT_FLOAT_EQ(mod.getValues()[0].value, 0.4f);
}

TEST(ModProcessor, HasEntriesOfKind)
{
    HB_ParaMod mod(nullptr, "PMod1: ParaMod 1", nullptr);
    mod.setModValue(3, -1, 0.5f, 1);
    EXPECT_TRUE(mod.hasEntriesOfKind(true, false));
    EXPECT_FALSE(mod.hasEntriesOfKind(true, true));
    EXPECT_FALSE(mod.hasEntriesOfKind(false, false));
    mod.setModValue(-1, 64, 0.5f, 2);
    EXPECT_TRUE(mod.hasEntriesOfKind(false, true));
}

TEST(ModProcessor, PerNoteLookupPrefersTheVoicesKey)
{
    HB_ParaMod mod(nullptr, "PMod1: ParaMod 1", nullptr);
    EXPECT_EQ(mod.computeModulation(nullptr, 0, 0, 0, nullptr, nullptr, nullptr), 0.f);
    mod.setModValue(-1, -1, 0.3f, 1);
    mod.setModValue(-1, 60, 0.7f, 2);
    mod.setModValue(5, 62, 0.9f, 3);
    Voices voices;
    voices.notes = {{0, 60}, {0, 61}, {5, 62}, {4, 62}};
    struct Case
    {
        int32_t voice;
        float expected;
    };
    // without a voice manager, and for a voice it does not know: the value set last
    EXPECT_FLOAT_EQ(mod.computeModulation(nullptr, 0, 0, 0, nullptr, nullptr, nullptr), 0.9f);
    mod.setVoiceManager(&voices);
    for (const Case& c : {Case{0, 0.7f}, Case{1, 0.3f}, Case{2, 0.9f}, Case{3, 0.3f}, Case{9, 0.9f}})
        EXPECT_FLOAT_EQ(mod.computeModulation(nullptr, c.voice, 0, 0, nullptr, nullptr, nullptr), c.expected)
            << "voice " << c.voice;
}

TEST(ModProcessor, ParaModReachesItsTargetThroughTheCircuit)
{
    ProcessorEngine engine;
    auto* mod = new HB_ParaMod(&engine, "PMod1: ParaMod 1", nullptr);
    auto* module = new TestModule(&engine, "Osc1: Oscillator 1");
    engine.addModule(mod);
    engine.addModule(module);
    engine.engageTree();
    const int32_t index = engine.describe(module, 0, -1.f, 1.f);
    module->setStored(0, 0.25f);
    mod->setModValue(0, 60, 0.5f, 1);
    mod->assignParameter(index); // a new target drops the values
    EXPECT_TRUE(mod->getValues().empty());
    EXPECT_EQ(mod->getTargetParameter(0), index);
    mod->setModValue(-1, -1, 0.5f, 2);
    engine.collect();
    engine.renderSpan(0, 4);
    EXPECT_FLOAT_EQ(module->seenValue, 0.75f);
    EXPECT_FLOAT_EQ(module->parameter(0), 0.25f);
    mod->activate(); // switch-on drops the values
    EXPECT_TRUE(mod->getValues().empty());
    EXPECT_EQ(mod->getLastSetTime(), 0u);
}

} // namespace
