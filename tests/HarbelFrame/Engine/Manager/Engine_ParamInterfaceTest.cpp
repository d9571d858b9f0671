/*
 * Checks how parameters are read, set, named and flagged through the engine, mostly on an engaged
 * one whose ParamModule has the key "Osc1". A parameter is addressed by internal index, by
 * published index (flag true) or by module key and short name; e.index turns the module's local
 * number into the internal index. Values are clamped, rounded or snapped on the way in, so the
 * tests read them back. Bad requests do not throw: they give an empty answer, often with a log
 * line. The attribute tests edit the live record that findParameter returns, so each builds its
 * own engine.
 */
#include "Engine/Render/HB_GlobalData.h"
#include "EngineManTestSupport.h"
#include "Model/HB_ModuleInfo.h"
#include "Patch/HB_ParaMan.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

using namespace enginetest;

namespace
{

// Goes from the module's local number to its short name and from there to the engine's live
// record, which the caller may edit. Null if the name is not found.
HB_parameter* record(EngagedEngine& e, int32_t local)
{
    return e.engine.findParameter("Osc1", e.module->infos[static_cast<size_t>(local)].shortName);
}

} // namespace

TEST(EngineManParams, UnknownIndexesAreLoggedAndAnsweredEmpty)
{
    EngagedEngine e;
    // The count is itself the first index past the end, so it serves as the tightest bad index
    // below.
    const int32_t count = e.engine.getNumParameters(false);
    ASSERT_GT(count, 0);
    LogCapture log;
    for (const int32_t bad : {-1, count, count + 1000, std::numeric_limits<int32_t>::min()})
    {
        SCOPED_TRACE(bad);
        // Cleared for each index, so a line left by an earlier one cannot satisfy the checks.
        log.clear();
        EXPECT_EQ(e.engine.getParamInfo(bad, false), nullptr);
        EXPECT_TRUE(log.contains("ALERT! Something is requesting unknown ParamInfo " + std::to_string(bad) +
                                 " (773)"));
        e.engine.setParameterValue(bad, false, 1.f);
        EXPECT_TRUE(log.contains(
            "ALERT! HB_AudioMan::setParameterValue - Something is requesting unknown ParamInfo " +
            std::to_string(bad)));
        EXPECT_EQ(e.engine.getParameterValue(bad, false), 0.f);
        EXPECT_TRUE(log.contains(
            "ALERT! HB_AudioMan::getParameterValue - Something is requesting unknown ParamInfo " +
            std::to_string(bad)));
        EXPECT_EQ(e.engine.getParameterValueComplex(bad), nullptr);
        EXPECT_TRUE(log.contains(
            "ALERT! HB_AudioMan::getParameterValueComplex - Something is requesting unknown ParamInfo " +
            std::to_string(bad)));
        e.engine.setParameterValueComplex(bad, "x", 1);
        EXPECT_TRUE(log.contains(
            "ALERT! HB_AudioMan::setParameterValueComplex - Something is requesting unknown ParamInfo " +
            std::to_string(bad)));
        EXPECT_EQ(e.engine.getParameterValueText(bad, false), "n/a");
        // An unknown index gives the same text as a default-built ValueString.
        EXPECT_EQ(e.engine.getValueString(bad, 0).toString(), HB_ValueToString::ValueString().toString());
        // Only the second member, the success flag, says whether the text could be converted.
        EXPECT_FALSE(e.engine.getValueForText(bad, "1", false, false).second);
        EXPECT_EQ(e.engine.getPublishedID(bad), -1);
        EXPECT_EQ(e.engine.mapPublishedID(bad), -1);
        const HB_Name32* names = nullptr;
        EXPECT_EQ(e.engine.getOptionNames(bad, &names, false), 0);
        e.engine.setParameterValueNormalized(bad, false, 0.5f); // nothing
    }
    // Published index 0 is valid exactly when something is published, so the check holds with or
    // without published parameters.
    EXPECT_EQ(e.engine.getParamInfo(0, true) == nullptr, e.engine.getNumParameters(true) == 0);
}

TEST(EngineManParams, WithoutAParameterManagerEverythingIsUnknown)
{
    // Never engaged, so there is no parameter manager behind any of these calls.
    HB_AudioMan engine(nullptr, 2, 0);
    LogCapture log;
    EXPECT_EQ(engine.getNumParameters(false), 0);
    EXPECT_EQ(engine.getNumParameters(true), 0);
    EXPECT_EQ(engine.mapPublishedID(0), -1);
    EXPECT_EQ(engine.getValueForValueString(0, "x", false), 0);
    // An unknown source is answered with 0, not -1, which is why other tests ask for an index
    // above 0.
    EXPECT_EQ(engine.findModulationSource("Env1"), 0);
    EXPECT_TRUE(log.contains("can't not find modSource Env1 yet"));
    EXPECT_EQ(engine.findParameter("Osc1", "Cut"), nullptr);
    EXPECT_EQ(engine.getParameterIndex("Osc1", "Cut"), -1);
    EXPECT_TRUE(log.contains("ALERT: can't find param Osc1 Cut"));
}

TEST(EngineManParams, FloatValuesAreClampedAndNaNIsRefused)
{
    EngagedEngine e;
    const int32_t cut = e.index(ParamModule::kCut);
    ASSERT_GE(cut, 0);
    e.engine.setParameterValue(cut, false, 5.f);
    EXPECT_EQ(e.engine.getParameterValue(cut, false), 5.f);
    // The value must have reached the module as well as the engine's record.
    EXPECT_EQ(e.module->getParameterValue(ParamModule::kCut), 5.f);
    e.engine.setParameterValue(cut, false, 100.f);
    // Cut runs from -12 to 12, so 100 ends at 12 and -100 at -12.
    EXPECT_EQ(e.engine.getParameterValue(cut, false), 12.f);
    e.engine.setParameterValue(cut, false, -100.f);
    EXPECT_EQ(e.engine.getParameterValue(cut, false), -12.f);
    LogCapture log;
    // NaN cannot be clamped, since every ordered comparison with it is false. It is logged and
    // replaced by 0, while infinity below is simply clamped to 12.
    e.engine.setParameterValue(cut, false, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(log.contains("ALERT! NAN passed to setParameterValue for id: " + std::to_string(cut) +
                             " (before sanitization)"));
    EXPECT_EQ(e.engine.getParameterValue(cut, false), 0.f);
    e.engine.setParameterValue(cut, false, std::numeric_limits<float>::infinity());
    EXPECT_EQ(e.engine.getParameterValue(cut, false), 12.f);
    e.engine.setParameterValueNormalized(cut, false, 0.75f);
    // -12 + 0.75 * 24 = 6, and 0.5 gives the middle of the range, 0.
    EXPECT_EQ(e.engine.getParameterValue(cut, false), 6.f);
    e.engine.setParameterValueNormalized(cut, false, 0.5f);
    EXPECT_EQ(e.engine.getParameterValue(cut, false), 0.f);
    // Setting a value from outside also makes the parameter the selected one.
    EXPECT_EQ(e.engine.getSelectedParameter(), cut);
}

TEST(EngineManParams, MetersAreNeverSetFromOutside)
{
    EngagedEngine e;
    const int32_t lvl = e.index(ParamModule::kLvl);
    ASSERT_GE(lvl, 0);
    const float before = e.engine.getParameterValue(lvl, false);
    e.engine.setParameterValue(lvl, false, 0.7f);
    EXPECT_EQ(e.engine.getParameterValue(lvl, false), before);
    // The refusal comes before the selection, so an attempt to set a meter does not select it
    // either.
    EXPECT_NE(e.engine.getSelectedParameter(), lvl);
}

TEST(EngineManParams, IntegerValuesRoundAndSelectorsSnapToAllowedValues)
{
    EngagedEngine e;
    const int32_t mode = e.index(ParamModule::kMode);
    e.engine.setParameterValue(mode, false, 1.4f);
    EXPECT_EQ(e.engine.getParameterValue(mode, false), 1.f);
    // A half rounds up: 1.5 becomes 2, while 1.4 became 1.
    e.engine.setParameterValue(mode, false, 1.5f);
    EXPECT_EQ(e.engine.getParameterValue(mode, false), 2.f);

    HB_parameter* sel = record(e, ParamModule::kSel);
    ASSERT_NE(sel, nullptr);
    // The record is turned by hand into a selector with a list of allowed values; bit n of the
    // mask allows value n.
    sel->flags |= kParamFlagModSource;
    sel->hasMask = 1;
    std::memset(sel->allowedMask, 0, sizeof(sel->allowedMask));
    // Only 2 and 5 are allowed.
    sel->allowedMask[0] = (1u << 2) | (1u << 5);
    const int32_t index = sel->paramNumber;
    struct Case
    {
        float in;
        float out;
    };
    // A value that is not allowed moves up to the next allowed one: 3 becomes 5 although 2 is
    // nearer, and 0 becomes 2. With nothing allowed above, as for 6 and 7, it falls back to the
    // highest, 5.
    for (const Case c : {Case{3.f, 5.f}, Case{6.f, 5.f}, Case{2.f, 2.f}, Case{0.f, 2.f}, Case{7.f, 5.f}})
    {
        SCOPED_TRACE(c.in);
        e.engine.setParameterValue(index, false, c.in);
        EXPECT_EQ(e.engine.getParameterValue(index, false), c.out);
    }
}

TEST(EngineManParams, PublishedIndexesMapToInternalOnes)
{
    // Cut is made automatable while the engine is set up, so that it has a place in the published
    // numbering.
    EngagedEngine e([](TestAudioMan& engine) { engine.makeAutomatable("Osc1", "Cut", -1); });
    const int32_t published = e.engine.getNumParameters(true);
    ASSERT_GT(published, 0);
    const int32_t cut = e.index(ParamModule::kCut);
    int32_t found = -1;
    for (int32_t k = 0; k < published; ++k)
    {
        const int32_t internal = e.engine.mapPublishedID(k);
        ASSERT_GE(internal, 0);
        // Both numberings must lead to the same record, not to equal copies.
        EXPECT_EQ(e.engine.getParamInfo(k, true), e.engine.getParamInfo(internal, false));
        if (internal == cut) found = k;
    }
    ASSERT_GE(found, 0);
    // Written by published index and read back by both, which shows that there is one stored
    // value.
    e.engine.setParameterValue(found, true, 3.f);
    EXPECT_EQ(e.engine.getParameterValue(cut, false), 3.f);
    EXPECT_EQ(e.engine.getParameterValue(found, true), 3.f);
}

TEST(EngineManParams, OptionNamesAndValueTexts)
{
    EngagedEngine e;
    const int32_t mode = e.index(ParamModule::kMode);
    const HB_Name32* names = nullptr;
    // The call points names at the option list and returns its length; the ASSERT protects the
    // access to names[1].
    ASSERT_EQ(e.engine.getOptionNames(mode, &names, false), 3);
    EXPECT_STREQ(names[1], "Saw");
    e.engine.setParameterValue(mode, false, 2.f);
    EXPECT_EQ(e.engine.getParameterValueText(mode, false), "Square");
    EXPECT_EQ(e.engine.getValueString(mode, 0).toString(), "Square");
    EXPECT_EQ(e.engine.getValueStringForValue(mode, HB_ParamValue::fromFloat(1.f), 0).toString(), "Saw");
    EXPECT_EQ(e.engine.getValueForValueString(mode, "Saw", false), 1);
    LogCapture log;
    // A miss also returns 0, which is a valid option number. Only the log line tells the two
    // apart.
    EXPECT_EQ(e.engine.getValueForValueString(mode, "Triangle", false), 0);
    EXPECT_TRUE(log.contains("ALERT: HB_AudioMan::getValueForValueString Param " + std::to_string(mode) +
                             " has no value Triangle"));
    const int32_t cut = e.index(ParamModule::kCut);
    // Cut has no option texts at all, which gives the same 0 but a different line.
    EXPECT_EQ(e.engine.getValueForValueString(cut, "1", false), 0);
    EXPECT_TRUE(log.contains("ALERT: HB_AudioMan::getValueForValueString Param " + std::to_string(cut) +
                             " has no value strings"));
    EXPECT_EQ(e.engine.getParameterValueText(cut, false), "n/a");
}

TEST(EngineManParams, TypedTextBecomesAValue)
{
    EngagedEngine e;
    const int32_t mode = e.index(ParamModule::kMode);
    const int32_t cut = e.index(ParamModule::kCut);
    // "+" and "-" step from the current value, so it has to be 1 for them to give 2 and 0.
    // getValueForText only converts and does not set, so each case starts from 1 again.
    e.engine.setParameterValue(mode, false, 1.f);
    struct Case
    {
        int32_t index;
        const char* text;
        bool normalized;
        float value;
        bool ok;
    };
    // Options match by their beginning, ignoring case: "sq" finds Square. "S" gives 0, the lowest
    // match, although Saw (1) and Square (2) begin with it too. Numbers are clamped, so "7" gives
    // 2 and " 40" gives 12, and a comma works as the decimal point. Normalized results are shares
    // of the range: "saw" is 1 / 2 = 0.5 and "-6" is (-6 + 12) / 24 = 0.25. Text and meter
    // parameters refuse any input.
    const Case cases[] = {
        {mode, "sq", false, 2.f, true},
        {mode, "S", false, 0.f, true},
        {mode, "+", false, 2.f, true},
        {mode, "-", false, 0.f, true},
        {mode, "", false, 0.f, true},
        {mode, "7", false, 2.f, true},
        {mode, "xyz", false, 0.f, false},
        {mode, "saw", true, 0.5f, true},
        {cut, "1,5", false, 1.5f, true},
        {cut, " 40", false, 12.f, true},
        {cut, "-6", true, 0.25f, true},
        {cut, "abc", false, 0.f, false},
        {e.index(ParamModule::kTxt), "a", false, 0.f, false},
        {e.index(ParamModule::kLvl), "0.5", false, 0.f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto [value, ok] = e.engine.getValueForText(c.index, c.text, false, c.normalized);
        EXPECT_EQ(ok, c.ok);
        // When the conversion fails the number means nothing, so it is compared only on success.
        if (c.ok)
        {
            EXPECT_FLOAT_EQ(value, c.value);
        }
    }
}

TEST(EngineManParams, ComplexValuesGoThroughTheManager)
{
    EngagedEngine e;
    const int32_t txt = e.index(ParamModule::kTxt);
    // The size is in bytes and includes the terminator: 5 letters + 1.
    e.engine.setParameterValueComplex(txt, "hello", 6);
    EXPECT_STREQ(static_cast<const char*>(e.engine.getParameterValueComplex(txt)), "hello");
    EXPECT_EQ(e.engine.getConvertedValueString(txt, 0, 0).toString(), "hello");
    EXPECT_EQ(e.engine.getParameterValueComplex(e.index(ParamModule::kCut)), nullptr); // not complex
}

TEST(EngineManParams, LookupsByName)
{
    EngagedEngine e;
    const int32_t cut = e.index(ParamModule::kCut);
    ASSERT_NE(e.engine.findParameter("Osc1", "Cut"), nullptr);
    EXPECT_EQ(e.engine.findParameter("Osc1", "Cut")->paramNumber, cut);
    EXPECT_EQ(e.engine.getParameterIndex("Osc1", "Cut"), cut);
    // This form has no module to go by and finds the parameter by its short name alone.
    EXPECT_EQ(e.engine.findParameterByName("Cut")->paramNumber, cut);
    EXPECT_EQ(e.engine.findParameterByModuleID(e.module->getModuleID(), "Cut")->paramNumber, cut);
    EXPECT_EQ(e.engine.findModuleIndex("Osc1"), e.module->getModuleID());
    // Modules are found here by long name as well as by key.
    EXPECT_EQ(e.engine.findModuleByName("Oscillator 1"), e.module);
    EXPECT_EQ(e.engine.findModuleByName("Osc1"), e.module);
    EXPECT_EQ(e.engine.getModule(e.module->getModuleID()), e.module);
    // The display name is put together as key, colon and long name.
    EXPECT_STREQ(e.engine.getModuleName(e.module->getModuleID()), "Osc1: Oscillator 1");
    LogCapture log;
    // A known module without such a parameter is logged; an unknown module is not.
    EXPECT_EQ(e.engine.findParameter("Osc1", "Nope"), nullptr);
    EXPECT_TRUE(log.contains("ALERT! HB_AudioMan::findParameter can't find Osc1:Nope"));
    EXPECT_EQ(e.engine.findParameter("Nope", "Cut"), nullptr); // unknown module: silent
    EXPECT_EQ(e.engine.findParameterByModuleID(-1, "Cut"), nullptr);
    EXPECT_EQ(e.engine.findParameterByModuleID(e.module->getModuleID(), "Nope"), nullptr);
    EXPECT_TRUE(log.contains("ALERT! HB_AudioMan::findParameter can't find Module ID " +
                             std::to_string(e.module->getModuleID()) + ":Nope"));
    EXPECT_EQ(e.engine.findParameterByName("Nope"), nullptr);
    // 99 is a local number that the module does not have.
    EXPECT_EQ(e.engine.findParameterIndex(e.module->getModuleID(), 99), -1);
    // Keys must match whole, so the prefix "Osc" finds nothing.
    EXPECT_EQ(e.engine.findModuleIndex("Osc"), -1);
    EXPECT_EQ(e.engine.findModuleByName("Nope"), nullptr);
    EXPECT_EQ(e.engine.getModule(99), nullptr);
    EXPECT_EQ(e.engine.getModuleName(99), nullptr);
}

TEST(EngineManParams, ModulationSourcesWithTheirOldNames)
{
    EngagedEngine e;
    const int32_t env2 = e.engine.findModulationSource("Env2");
    ASSERT_GT(env2, 0);
    EXPECT_STREQ(e.engine.getModulationSourceName(env2), "Env2");
    // An older name must lead to the same index, so that settings stored under it still find their
    // source.
    EXPECT_EQ(e.engine.findModulationSource("ADSR2"), env2);
    const int32_t ctrlA = e.engine.findModulationSource("CtrlA"); // a source of the main loop
    ASSERT_GT(ctrlA, 0);
    for (const char* old : {"Internal Control A", "Control A", "ControlA"})
        EXPECT_EQ(e.engine.findModulationSource(old), ctrlA) << old;
    EXPECT_EQ(e.engine.findModulationSource("Nothing"), 0);
    EXPECT_EQ(e.engine.getModulationSourceName(-1), nullptr);
    // Valid indexes run from 0 to the count - 1, so the count itself is already out of range.
    EXPECT_EQ(e.engine.getModulationSourceName(e.engine.getNumModulationSources()), nullptr);
}

TEST(EngineManParams, SmallServices)
{
    EngagedEngine e;
    LogCapture log;
    e.engine.addPluginInterfaceChannelMap("L R", 1);
    EXPECT_STREQ(e.engine.getChannelMap(1), "L R");
    // Bus type 3 is refused with a log line and stores nothing, so reading its map gives null.
    e.engine.addPluginInterfaceChannelMap("x", 3);
    EXPECT_TRUE(log.contains("HB_AudioMan::addPluginInterfaceChannelMap: Bus Type 3 unimplemented!"));
    EXPECT_EQ(e.engine.getChannelMap(3), nullptr);
    e.engine.addPluginInterfaceChannelMap("x", -1);
    EXPECT_EQ(e.engine.getChannelMap(-1), nullptr);

    EXPECT_FALSE(e.engine.hasBypassParameter());
    EXPECT_EQ(e.engine.getBypassParameterIndex(), -1);
    EXPECT_FALSE(e.engine.isBypassedByParameter());
    // The host's bypass works although the engine has no bypass parameter.
    e.engine.setHostBypass(true);
    EXPECT_TRUE(e.engine.isBypassed());
    e.engine.setHostBypass(false);
    EXPECT_FALSE(e.engine.isBypassed());
    EXPECT_FALSE(e.engine.isSoftBypassSupported());
    e.engine.enableSoftBypass();
    EXPECT_TRUE(e.engine.isSoftBypassSupported());

    // MIDI channels run from 0 to 15. The two neighbours outside that range must be answered with
    // false as well.
    for (int c : {-1, 0, 15, 16})
        EXPECT_FALSE(e.engine.isSustainDown(c));

    auto* named = new HB_Tree();
    e.engine.attachNamedObject(named);
    // The object is found under its own name and returned by address; an unknown or null name
    // gives null.
    EXPECT_EQ(e.engine.findNamedObject(named->getName()), named);
    EXPECT_EQ(e.engine.findNamedObject("none"), nullptr);
    EXPECT_EQ(e.engine.findNamedObject(nullptr), nullptr);

    const float r = e.engine.getRandom(-1.f, 1.f);
    EXPECT_GE(r, -1.f);
    // The upper bound is excluded, the lower one included.
    EXPECT_LT(r, 1.f);
}

TEST(EngineManParams, ParameterProviderForwardsToTheEngine)
{
    EngagedEngine e;
    // The same engine seen through its base interface, so indexes, records and values must agree
    // with the direct calls.
    HB_IParameterProvider& provider = e.engine;
    EXPECT_EQ(provider.getNumParameters(), e.engine.getNumParameters(false));
    EXPECT_EQ(provider.getNumParametersOf(true), e.engine.getNumParameters(true));
    EXPECT_EQ(provider.getNumModules(), 5); // with the InterCom queue and the CPU reporter
    // The module ID doubles as the index of the module's record.
    EXPECT_EQ(provider.findModuleInfo("Osc1", 4), e.engine.getModuleInfo(e.module->getModuleID()));
    const int32_t cut = e.index(ParamModule::kCut);
    provider.setParameterValue(cut, false, 2.f);
    EXPECT_EQ(provider.getParameterValue(cut, false), 2.f);
}

TEST(EngineManAttributes, SettersChangeTheFlagsTheyName)
{
    struct Case
    {
        const char* what;
        std::function<void(HB_AudioMan&)> set;
        // Each setter is checked twice: these bits must all be set afterwards and those in
        // flagsCleared must all be clear. Flags in neither mask are not looked at.
        uint32_t flagsSet;
        uint32_t flagsCleared;
    };
    constexpr uint32_t k4 = kParamFlagAutomatable, k8 = kParamFlagMidiLearnable;
    // The overloads differ more than their names suggest. makeParameterInternal with false takes
    // away automation and MIDI learn, with true it keeps MIDI learn, and without the argument it
    // hides the parameter but keeps both. makeAutomatable sets the flag when given -1, but the
    // call without a revision clears it.
    const Case cases[] = {
        {"presetOnly", [](HB_AudioMan& e) { e.makeParameterPresetOnly("Osc1", "Cut"); },
         kParamFlagNoMidiLearn | kParamFlagPresetOnly, k4 | k8},
        {"hide", [](HB_AudioMan& e) { e.hideParameter("Osc1", "Cut"); },
         kParamFlagHidden | kParamFlagNoMidiLearn, k4 | k8},
        {"hideFromLearn", [](HB_AudioMan& e) { e.hideParameterFromMIDILearn("Osc1", "Cut"); },
         kParamFlagNoMidiLearn, k8},
        {"internal", [](HB_AudioMan& e) { e.makeParameterInternal("Osc1", "Cut", false); },
         kParamFlagHidden | kParamFlagPresetOnly, k4 | k8},
        {"internalKeep", [](HB_AudioMan& e) { e.makeParameterInternal("Osc1", "Cut", true); },
         kParamFlagHidden | kParamFlagPresetOnly | k8, k4},
        {"internalHide", [](HB_AudioMan& e) { e.makeParameterInternal("Osc1", "Cut"); },
         kParamFlagHidden | k4 | k8, 0},
        {"automatable", [](HB_AudioMan& e) { e.makeAutomatable("Osc1", "Cut", -1); }, k4, 0},
        {"notAutomatable", [](HB_AudioMan& e) { e.makeAutomatable("Osc1", "Cut"); }, 0, k4},
        {"azad", [](HB_AudioMan& e) { e.makeVAzadAutomatable("Osc1", "Cut", 3); },
         k4 | k8 | kParamFlagNoMidiLearn, kParamFlagHidden | kParamFlagNoPreset},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh engine per case, so no flag carries over from the one before.
        EngagedEngine e;
        HB_parameter* p = e.engine.findParameter("Osc1", "Cut");
        ASSERT_NE(p, nullptr);
        // The flags that setters should clear are set first, otherwise a setter that did nothing
        // would pass.
        p->flags |= k4 | k8 | kParamFlagNoPreset;
        // A starting value that no setter in the table passes, so a kept revision can be told from
        // a written one.
        p->revision = 7;
        c.set(e.engine);
        EXPECT_EQ(p->flags & c.flagsSet, c.flagsSet);
        EXPECT_EQ(p->flags & c.flagsCleared, 0u);
        if (std::string(c.what) == "automatable")
        {
            EXPECT_EQ(p->revision, 7); // a negative revision keeps it
        }
        if (std::string(c.what) == "azad")
        {
            EXPECT_EQ(p->revision, 3);
            // Compared with the whole mask, because every bit in it must be set and not just one.
            EXPECT_EQ(p->extraFlags & 0x1060u, 0x1060u);
        }
    }
}

TEST(EngineManAttributes, RangesDefaultsAndRevisions)
{
    EngagedEngine e;
    HB_parameter* p = e.engine.findParameter("Osc1", "Cut");
    ASSERT_NE(p, nullptr);
    e.engine.setParameterRange("Osc1", "Cut", -24.f, 24.f, 1.f);
    EXPECT_EQ(p->minValue, -24.f);
    EXPECT_EQ(p->maxValue, 24.f);
    EXPECT_EQ(p->defaultValue, 1.f);
    // Without the last argument the default stays as it was, here 1.
    e.engine.setParameterRange("Osc1", "Cut", -6.f, 6.f);
    EXPECT_EQ(p->minValue, -6.f);
    EXPECT_EQ(p->defaultValue, 1.f);
    // The number is added to the maximum and does not replace it: 6 + 2 = 8.
    e.engine.increaseMaxValue("Osc1", "Cut", 2);
    EXPECT_EQ(p->maxValue, 8.f);
    e.engine.setParameterDefault("Osc1", "Cut", 2.f);
    EXPECT_EQ(p->defaultValue, 2.f);
    e.engine.setParameterDefault(e.module, "Cut", 3.f);
    EXPECT_EQ(p->defaultValue, 3.f);
    // The cast picks the overload that takes a module; a bare nullptr would also fit a name. A
    // null module changes nothing, so the default stays at 3.
    e.engine.setParameterDefault(static_cast<HB_AudioObject*>(nullptr), "Cut", 4.f);
    EXPECT_EQ(p->defaultValue, 3.f);
    e.engine.setParameterRevision("Osc1", "Cut", 12);
    EXPECT_EQ(p->revision, 12);
    // The source may be given by an older name. Its index, the one of "Env2", is stored as the
    // selector's default.
    e.engine.setDefaultModulation("Osc1", "Sel", "ADSR2");
    EXPECT_EQ(e.engine.findParameter("Osc1", "Sel")->defaultValue,
              static_cast<float>(e.engine.findModulationSource("Env2")));
    EXPECT_GE(e.engine.hideModuleParameters("Osc1"), 0);
    EXPECT_TRUE(p->flags & kParamFlagHidden);
    // A negative result means that the module is unknown.
    EXPECT_LT(e.engine.hideModuleParameters("Nope"), 0);
}

TEST(EngineManAttributes, UnknownParametersAreLoggedAndNothingChanges)
{
    EngagedEngine e;
    LogCapture log;
    // Osc1 exists but has no parameter X, so every call below gets past the module and fails at
    // the parameter.
    e.engine.makeParameterPresetOnly("Osc1", "X");
    e.engine.hideParameter("Osc1", "X");
    e.engine.hideParameterFromMIDILearn("Osc1", "X");
    e.engine.hideParameterFromHostModulation("Osc1", "X");
    e.engine.makeParameterInternal("Osc1", "X", true);
    e.engine.makeVAzadAutomatable("Osc1", "X", 1);
    e.engine.setParameterRevision("Osc1", "X", 1);
    e.engine.setParameterRange("Osc1", "X", 0.f, 1.f);
    e.engine.makeAutomatable("Osc1", "X", 1);
    e.engine.setDefaultModulation("Osc1", "X", "Env1");
    e.engine.increaseMaxValue("Osc1", "X", 1);
    e.engine.setParameterDefault("Osc1", "X", 1.f);
    // The wording differs from method to method, and the line for setParameterRevision does not
    // name its method, so each text is listed in full.
    for (const char* line :
         {"ALERT! HB_AudioMan::makeParameterPresetOnly couldn't find Osc1 X",
          "ALERT! HB_AudioMan::hideParameter couldn't hide Osc1 X",
          "ALERT! HB_AudioMan::hideParameterFromMIDILearn couldn't hide Osc1 X",
          "ALERT! HB_AudioMan::hideParameterFromHostModulation couldn't hide Osc1 X",
          "ALERT! HB_AudioMan::makeParameterInternal couldn't find Osc1 X",
          "HB_AudioMan::makeVAzadAutomatable Couldn't find param object Osc1 X",
          "Couldn't find parameter X on module Osc1.", "HB_AudioMan::setParameterRange couldn't find Osc1 X",
          "HB_AudioMan::makeAutomatable Couldn't find param object Osc1 X",
          "HB_AudioMan::setDefaultModulation Couldn't find param object Osc1 X",
          "HB_AudioMan::increaseMaxValue Couldn't find param object Osc1 X",
          "HB_AudioMan::setParameterDefault Couldn't find param object Osc1 X"})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST(EngineManAttributes, HostModulation)
{
    EngagedEngine e;
    HB_parameter* cut = e.engine.findParameter("Osc1", "Cut");
    HB_parameter* mode = e.engine.findParameter("Osc1", "Mode");
    cut->flags |= kParamFlagAutomatable | kParamFlagMidiLearnable;
    mode->flags |= kParamFlagAutomatable | kParamFlagMidiLearnable;
    // Cleared first, so the bits checked below can only come from enableHostModulation.
    cut->extraFlags = mode->extraFlags = 0;
    EXPECT_EQ(e.engine.enableHostModulation(true), e.engine.getNumParameters(false));
    // The mask covers three bits. With one voice Cut gets only 0x20; with 8 voices, further down,
    // it gets all three.
    EXPECT_EQ(cut->extraFlags & 0xE0u, 0x20u); // one voice
    EXPECT_EQ(mode->extraFlags & 0xE0u, 0u);   // integers are not host-modulated
    e.module->setVoiceCount(8);
    // The bits are worked out when this is called, so a changed voice count shows only after
    // another call.
    EXPECT_GT(e.engine.enableHostModulation(true), 1);
    EXPECT_EQ(cut->extraFlags & 0xE0u, 0xE0u);

    LogCapture log;
    e.engine.hideParameterFromHostModulation("Osc1", "Cut");
    EXPECT_EQ(cut->extraFlags & 0x20u, 0u);
    EXPECT_FALSE(log.contains("but it wasn't anyway"));
    // The bit is already gone, so the second call changes nothing and says so in the log.
    e.engine.hideParameterFromHostModulation("Osc1", "Cut");
    EXPECT_TRUE(log.contains("Trying to make Osc1:Cut not host modulatable, but it wasn't anyway"));
}

TEST(EngineManAttributes, HostPageNames)
{
    EngagedEngine e;
    const auto lists = e.engine.getModuleParameterLists();
    ASSERT_EQ(lists.count("Oscillator 1"), 1u);
    // The module is listed under its long name even though its list is empty.
    EXPECT_TRUE(lists.at("Oscillator 1").empty());
    EXPECT_TRUE(e.engine.getShortParameterNames().empty());
    // "Cutoff" has 6 characters and fits into the limit of 8, so the long name is used.
    EXPECT_EQ(e.engine.getParamStr8("Oscillator 1", "Cut"), "Cutoff");
    std::strcpy(e.engine.findParameter("Osc1", "Cut")->longName, "Cutoff Hz"); // 9 characters
    LogCapture log;
    // 9 characters are too many, so the short name is returned instead, with a warning.
    EXPECT_EQ(e.engine.getParamStr8("Oscillator 1", "Cut"), "Cut");
    EXPECT_TRUE(log.contains("WARNING: HB_AudioMan::getParamStr8 -> orig param name too long Cut"));
    // With an unknown module the name passed in comes straight back, and an error is logged.
    EXPECT_EQ(e.engine.getParamStr8("Nope", "Cut"), "Cut");
    EXPECT_TRUE(log.contains("ERROR: HB_AudioMan::getParamStr8 -> module not found for long name Nope"));
}

namespace
{

// Answers two preferences the way the preferences objects will.
class PreferenceEngine : public TestAudioMan
{
  public:
    // For any other key it returns false and leaves *value alone, so the caller has to keep its
    // own default.
    bool getPreference(const char* key, int32_t* value) override
    {
        if (std::string(key) == "Show Raw Parameter Values")
            *value = raw;
        else if (std::string(key) == "Convert Units")
            *value = convert;
        else
            return false;
        return true;
    }
    // 0 shows the module's own text, 2 the converted text alone, and 1 the converted text followed
    // by the module's own in brackets.
    int32_t raw = 0;
    // Only the display strings follow this one: 1 switches them to the parameter's alternative
    // unit.
    int32_t convert = 0;
};

} // namespace

TEST(EngineManParams, PreferencesChooseTheValueText)
{
    PreferenceEngine engine;
    ParamModule* module = nullptr;
    // Has to be set before engage, which runs it; module is null until then.
    engine.build = [&](TestAudioMan& e)
    {
        module = new ParamModule(&e, "Osc1: Oscillator 1");
        module->infos[ParamModule::kCut].unit = kUnitPercent;
        e.addModule(module);
    };
    engine.engage();
    const int32_t cut = engine.findParameterIndex(module->getModuleID(), ParamModule::kCut);
    const HB_ParamValue half = HB_ParamValue::fromFloat(0.5f);
    // The module's own text, asked for directly, is the baseline for modes 0 and 1.
    const std::string own = module->getValueString(ParamModule::kCut, half).toString();
    // Mode 2 comes first because its result is one half of the text expected in mode 1.
    engine.raw = 2;
    const std::string converted = engine.getValueStringForValue(cut, half, 0).toString();
    engine.raw = 1;
    EXPECT_EQ(engine.getValueStringForValue(cut, half, 0).toString(), converted + " (" + own + ")");
    engine.raw = 0;
    EXPECT_EQ(engine.getValueStringForValue(cut, half, 0).toString(), own);

    HB_parameter* p = engine.findParameter("Osc1", "Cut");
    // The alternative unit is entered by hand; a unit that is not in this list is answered with
    // the default text.
    p->altUnits[0] = kUnitPercent;
    p->numAltUnits = 1;
    engine.convert = 1;
    EXPECT_EQ(engine.getDisplayStringForValue(cut, half, 0).toString(),
              engine.getConvertedValueStringForValue(cut, half, kUnitPercent, 0).toString());
    EXPECT_NE(engine.getConvertedValueStringForValue(cut, half, kUnitPercent, 0).toString(),
              HB_ValueToString::ValueString().toString());
    EXPECT_EQ(engine.getConvertedValueStringForValue(cut, half, kUnitGeneric + 100, 0).toString(),
              HB_ValueToString::ValueString().toString()); // not one of its units
    // With conversion off, the display string is the plain value string again.
    engine.convert = 0;
    EXPECT_EQ(engine.getDisplayString(cut, 0).toString(), engine.getValueString(cut, 0).toString());
}

TEST(EngineManParams, OverridesSmoothingAndLatency)
{
    EngagedEngine e;
    // The override is stored at once, but the global data keeps its old value until the next block
    // or reset, so the setting does not change in the middle of a block.
    e.engine.setOverride(HB_AudioMan::kOverrideSmoothing, 1);
    EXPECT_EQ(e.engine.getGlobalData()->midiSmoothing, 2); // the voices take it with the next block
    renderOneBlock(e.engine);
    EXPECT_EQ(e.engine.getGlobalData()->midiSmoothing, 1);
    EXPECT_EQ(e.engine.getOverride(HB_AudioMan::kOverrideSmoothing), 1);
    e.engine.setOverride(HB_AudioMan::kOverrideSmoothing, 0);
    e.engine.reset(); // or at a reset
    EXPECT_EQ(e.engine.getGlobalData()->midiSmoothing, 0);
    e.engine.setOverride(HB_AudioMan::kOverrideBaseLatency, 1); // the buffer alone, no module change
    EXPECT_EQ(e.engine.getProcessDescription()->latencySamples, uint32_t{HB_AudioMan::kBaseLatencySamples});
    e.module->setLatencySamples(8);
    e.engine.idleTick(true);
    // The total is the base latency plus the module's 8 samples. The module's share arrives with
    // the idle tick, whereas the override's took effect straight away.
    EXPECT_EQ(e.engine.getProcessDescription()->latencySamples,
              uint32_t{HB_AudioMan::kBaseLatencySamples + 8});
    LogCapture log;
    e.engine.setOverride(15, 1);
    e.engine.setOverride(-1, 1);
    EXPECT_TRUE(log.contains("ALERT! HB_AudioMan::setOverride: unknown override 15"));
    // Nothing was stored for the unknown number: it reads 0 although 1 was passed in.
    EXPECT_EQ(e.engine.getOverride(15), 0);
}
