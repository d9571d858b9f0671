// Quenta3_AudioMan::connectModules: checks that the engine's modulation-source numbers agree with
// the "ModulationMenu", sizes the modulators' source selectors to the sources, and settles the
// published face of the parameters (hidden, learnable, internal, host-automatable, ranges and the
// defaults a new patch starts with). Nothing here changes how a module sounds.
//
// A missing module or parameter is logged by the engine's attribute setters and passed over. A
// menu mismatch fails an assertion: the wiring stops there and the engine engages unwired
// rather than leaving the host with an exception in the middle of its start-up.

#include "Engine/Quenta3_AudioMan.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Quenta3_ModulationMenus.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_ValueMenu.h"

#include <string>

namespace
{

// Passed for all three values of the NVoices range in setProductDefaults, which leaves 16 as the
// only value in it.
constexpr float kFixedVoiceCount = 16.f;

// One modulation source under the two names it goes by. The spellings can differ ("CtrlA" in the
// engine, "Control A" in the menu), so one string cannot serve both look-ups.
struct MenuCheck
{
    // Looked up with findModulationSource, so it must match the engine's spelling; menuText goes
    // to the menu's search instead.
    const char* engineLabel;
    const char* menuText;
    const char* failure; // the assertion's whole text
};

// The failure texts are the product's fixed ones ("forMath 2" included).
constexpr MenuCheck kMenuChecks[] = {
    {"Trigger", "Trigger", HB_ASSERT_TEXT("Modulation Menu mismatch for Trigger")},
    {"MSEG 4", "MSEG 4", HB_ASSERT_TEXT("Modulation Menu mismatch for MSEG 4")},
    {"ModNoise", "Mod Noise", HB_ASSERT_TEXT("Modulation Menu mismatch for Mod Noise")},
    {"Pitch 2", "Pitch 2", HB_ASSERT_TEXT("Modulation Menu mismatch for Pitch 2")},
    {"CtrlA", "Control A", HB_ASSERT_TEXT("Modulation Menu mismatch for Control A")},
    {"ModMath 2", "Math 2", HB_ASSERT_TEXT("Modulation Menu mismatch forMath 2")},
};

// Stems without their digit: sizeSourceSelectors adds 1 to 4 to each, so "LFO" stands for LFO1 to
// LFO4 and the five stems for twenty module names.
constexpr const char* kModulatorPrefixes[] = {"LFO", "MSEG", "Env", "MMath", "MMap"};
constexpr const char* kOscillators[] = {"Osc1", "Osc2", "Osc3", "Osc4"};
constexpr const char* kFmOscillators[] = {"FMO1", "FMO2", "FMO3", "FMO4"};
constexpr const char* kFilters[] = {"Filter1", "Filter2", "Filter3", "Filter4"};
// Kept apart from kFilters because Typ and Gain of these two are hidden after the host-modulation
// marking, those of Filter1 to Filter4 before it.
constexpr const char* kFxFilters[] = {"Filter5", "Filter6"};
constexpr const char* kCombs[] = {"Comb1", "Comb2", "Comb3", "Comb4"};
constexpr const char* kMsegs[] = {"MSEG1", "MSEG2", "MSEG3", "MSEG4"};
constexpr const char* kNoises[] = {"Noise1", "Noise2"};
constexpr const char* kOscillatorModulation[] = {"VolSrc", "VolDpt", "PanSrc", "PanDpt", "WidSrc", "WidDpt"};
// Used twice on PG1, once to hide the switches and once to default them to 1, so a name added here
// gets both.
constexpr const char* kPitchSwitches[] = {"VibrAct", "TuAct",  "PWAct", "DftAct",
                                          "ModAct",  "GldAct", "QtzAct"};
constexpr const char* kFilterLearnHidden[] = {"s1FT", "s2FT", "OSam", "SBias", "FBBias"};

// Joins stem and digit: ("MSEG", 3) gives "MSEG3". The result is a temporary, so c_str() taken
// straight from a call is valid only until that full expression ends; a name needed over several
// statements must be stored first.
std::string numbered(const char* prefix, int32_t n)
{
    return std::string(prefix) + std::to_string(n);
}

} // namespace

// The order of the steps matters. The menu check comes before any setter, and enableHostModulation
// must stay between the two hiding steps, as their lists differ in which side of it they fall on.
void Quenta3_AudioMan::connectModules()
{
    // Under any other plug-in ID nothing below runs, the soft bypass included. The cast makes the
    // comparison unsigned on both sides.
    if (static_cast<uint32_t>(getPluginID()) != kQuenta3PluginID) return;
    try
    {
        // Only a const char* is caught below; an exception of another type passes on to the
        // caller.
        checkModulationMenu();
    }
    catch (const char* failure)
    {
        HB_STD::debugPrint("ERROR: Quenta3: modulation wiring stopped: %s", failure);
        return;
    }
    enableSoftBypass(); // no bypass parameter: hosts bypass the engine themselves
    sizeSourceSelectors();
    hideModulationOnlyParameters();
    // Moving a name from one hide list to the other changes whether hosts can modulate it: Pan1Mod
    // of GridAmp is hidden before this call, Pan2Mod after it.
    enableHostModulation(true);
    hideAfterHostModulation();
    setProductDefaults();
    hideFromMidiLearn();
}

// Compares numbers rather than names: a source inserted on one side only, ahead of a checked one,
// shifts that side's number and shows up as a mismatch.
void Quenta3_AudioMan::checkModulationMenu()
{
    const HB_ValueMenu* menu = HB_ValueMenu::lookup(kQuenta3ModulationMenu, nullptr);
    for (const MenuCheck& check : kMenuChecks)
    {
        // A text the menu does not have gives no entry and counts as a mismatch; that test comes
        // first because the value is read through the entry.
        const HB_ValueMenuEntry* entry = HB_ValueMenu::findBestMatch(menu, check.menuText);
        if (!entry || findModulationSource(check.engineLabel) != entry->value)
            HB_STD::assertFailed(check.failure);
    }
}

// Every modulation-source selector of the modulators ranges over the engine's sources.
void Quenta3_AudioMan::sizeSourceSelectors()
{
    // Source numbers start at 0, so the highest is one less than the count: 40 sources give a
    // maximum of 39.
    const float last = static_cast<float>(getNumModulationSources() - 1);
    for (const char* prefix : kModulatorPrefixes)
        for (int32_t n = 1; n <= 4; ++n)
        {
            // Stored because the inner loop uses its characters again for every selector it finds.
            const std::string key = numbered(prefix, n);
            HB_AudioObject* module = findModuleByName(key.c_str());
            if (!module) continue;
            // getParamInfo takes an index that runs over all modules, so parameter 3 of a module
            // whose first index is 200 is read at 203.
            const int32_t first = module->getFirstParameterIndex();
            for (int32_t i = 0; i < module->getNumParameters(); ++i)
            {
                const HB_parameter* info = getParamInfo(first + i, false);
                // The low byte of type holds the basic kind, so the higher bits are masked off
                // before the comparison. Depths are not k_int and keep their range.
                if (!info || (info->type & 0xFF) != k_int || !(info->flags & kParamFlagModSource)) continue;
                // The description is read-only, so the parameter itself is fetched by its short
                // name. Only the maximum moves; minimum and default stay.
                if (HB_parameter* p = findParameter(key.c_str(), info->shortName)) p->maxValue = last;
            }
        }
}

// Parameters that only the matrix should modulate, hidden before the host-modulation marking.
void Quenta3_AudioMan::hideModulationOnlyParameters()
{
    hideParameter("Voice", "NVoices");
    for (const char* name : kOscillatorModulation)
        for (const char* osc : kOscillators)
            hideParameter(osc, name);
    // Hiding alone would leave the ranges open. With all three values at 0, source and depth have
    // nothing but 0 in range.
    for (const char* name : kOscillatorModulation)
        for (const char* osc : kOscillators)
            setParameterRange(osc, name, 0.f, 0.f, 0.f);
    for (const char* mseg : kMsegs)
        hideParameter(mseg, "LoopCF");
    for (const char* name : {"RtSrc", "RtDpt", "PanSrc", "PanDpt", "DetDpt", "DetSrc", "WidSrc", "WidDpt"})
        for (const char* fmo : kFmOscillators)
            hideParameter(fmo, name);
    for (const char* noise : kNoises)
        for (const char* name : {"F1Src", "F1Dpt", "F2Src", "F2Dpt", "PanSc", "PanDt", "DenSrc", "DenDpt",
                                 "FrqSrc", "FrqDpt", "JitSrc", "JitDpt"})
            hideParameter(noise, name);
    for (const char* filter : kFilters)
        for (const char* name : {"Typ", "Gain"})
            hideParameter(filter, name);
    for (const char* comb : kCombs)
        for (const char* name :
             {"DmpSrc", "DmpDpt", "FBSrc", "FBDpt", "VolSc", "VolDt", "PanSc", "PanDt", "DDrive"})
            hideParameter(comb, name);
    for (const char* mixer : {"4in41", "4in42"})
        for (const char* name : {"tgMode", "mMode"})
            hideParameter(mixer, name);
    // Only the first column's pan modulation belongs here; columns 2 to 4 follow in
    // hideAfterHostModulation.
    hideParameter("GridAmp", "Pan1Mod");
    hideParameter("GridAmp", "Pan1Src");
}

// Hidden after the marking, so hosts may still modulate them.
void Quenta3_AudioMan::hideAfterHostModulation()
{
    for (const char* name : {"Pan2Mod", "Pan2Src", "Pan3Mod", "Pan3Src", "Pan4Mod", "Pan4Src"})
        hideParameter("GridAmp", name);
    for (const char* ring : {"Ring3", "Ring4"})
        for (const char* name : {"FrqMSrc", "FrqMDpt"})
            hideParameter(ring, name);
    for (const char* folder : {"Folder3", "Folder4"})
        for (const char* name : {"AmtSrc", "AmtDpt", "FBSrc", "FBDpt", "BiasSrc", "BiasDpt"})
            hideParameter(folder, name);
    for (const char* filter : kFxFilters)
        for (const char* name : {"Typ", "Gain"})
            hideParameter(filter, name);
    for (const char* mixer : {"Mix5", "Mix6"})
        for (const char* name :
             {"vol1MD", "pan1MD", "vol2MD", "pan2MD", "vol1MB", "pan1MB", "vol2MB", "pan2MB"})
            hideParameter(mixer, name);
    for (const char* name : {"vol1MD", "vol1MB", "vol2MD", "vol2MB", "vol3MD", "vol3MB", "vol4MD", "vol4MB",
                             "scanMD", "scanMB", "wdMD", "wdMB"})
        hideParameter("4in13", name);
    for (const char* name : {"tgMode", "mMode"})
        hideParameter("4in43", name);
    // The digit comes last in these names, scanMD1 to wdMB4, sixteen in all.
    for (int32_t n = 1; n <= 4; ++n)
        for (const char* stem : {"scanMD", "scanMB", "wdMD", "wdMB"})
            hideParameter("4in43", numbered(stem, n).c_str());
}

// The pitch, gate and voice settings a new patch starts with.
void Quenta3_AudioMan::setProductDefaults()
{
    setParameterRange("PG1", "MainSrc", 0.f, 0.f, 0.f);
    // Looked up by label, so the defaults below follow the source if its number changes.
    const float pitch1 = static_cast<float>(findModulationSource("Pitch 1"));
    for (const char* name : {"rMW", "rPW", "rCA", "rCB", "rCC", "rCD", "rCE", "rCF", "rCG", "rCH"})
        makeVAzadAutomatable("MIDI", name, -1);
    makeParameterInternal("MIDI", "rMW");
    makeParameterInternal("MIDI", "rPW");
    // Equal range values pin these three to Pitch 1, whereas the oscillators, filters and other
    // modules below get it as a default only and keep their range.
    for (const char* pg : {"PG2", "PG3", "PG4"})
        setParameterRange(pg, "MainSrc", pitch1, pitch1, pitch1);
    for (const char* osc : kOscillators)
        setParameterDefault(osc, "PSrc", pitch1);
    for (const char* fmo : kFmOscillators)
        setParameterDefault(fmo, "PSrc", pitch1);
    for (const char* module : {"Filter1", "Filter2", "Filter3", "Filter4", "Comb1", "Comb2", "Comb3", "Comb4",
                               "Modal1", "Modal2", "Ring1", "Ring2", "Ring3", "Ring4", "Noise1", "Noise2"})
        setParameterDefault(module, "KeySrc", pitch1);
    // This runs after enableHostModulation, so these switches belong with the parameters hidden
    // after the marking.
    for (const char* name : kPitchSwitches)
        hideParameter("PG1", name);
    for (const char* name : kPitchSwitches)
        setParameterDefault("PG1", name, 1.f); // always on in the first pitch module
    // tgMode and Trigger hold source numbers, not on/off states, hence the look-up.
    const float gate = static_cast<float>(findModulationSource("Gate"));
    for (const char* mixer : {"4in11", "4in12", "4in13", "4in41", "4in42", "4in43"})
        setParameterDefault(mixer, "tgMode", gate);
    for (const char* module : {"Excitr1", "Excitr2", "Noise1", "Noise2"})
        setParameterDefault(module, "Trigger", gate);
    setParameterRange("Voice", "NVoices", kFixedVoiceCount, kFixedVoiceCount, kFixedVoiceCount);
}

// Concerns MIDI learn alone and has its own lists: none of these parameters is hidden by the steps
// before.
void Quenta3_AudioMan::hideFromMidiLearn()
{
    hideParameterFromMIDILearn("VAzad", "SBase");
    hideParameterFromMIDILearn("VAzad", "Swing");
    hideParameterFromMIDILearn("CPU Rep", "Status");
    for (const char* mseg : kMsegs)
        hideParameterFromMIDILearn(mseg, "LivePhs");
    for (const char* fx :
         {"Osc1FX1", "Osc1FX2", "Osc2FX1", "Osc2FX2", "Osc3FX1", "Osc3FX2", "Osc4FX1", "Osc4FX2"})
        hideParameterFromMIDILearn(fx, "Emphss");
    for (const char* noise : kNoises)
        for (const char* name : {"KeySrc", "Poly"})
            hideParameterFromMIDILearn(noise, name);
    for (const char* filter : kFilters)
        for (const char* name : kFilterLearnHidden)
            hideParameterFromMIDILearn(filter, name);
    for (const char* modal : {"Modal1", "Modal2"})
        for (const char* name : {"Funda", "Harmo", "Purify", "SubCut", "Save"})
            hideParameterFromMIDILearn(modal, name);
    // Only these two rings are listed, although setProductDefaults sets KeySrc on all four.
    hideParameterFromMIDILearn("Ring3", "KeySrc");
    hideParameterFromMIDILearn("Ring4", "KeySrc");
    for (const char* filter : kFxFilters)
        for (const char* name : kFilterLearnHidden)
            hideParameterFromMIDILearn(filter, name);
    for (int32_t n = 1; n <= 4; ++n)
        hideParameterFromMIDILearn(numbered("MMath", n).c_str(), "bipol");
    for (int32_t n = 1; n <= 4; ++n)
        hideParameterFromMIDILearn(numbered("EQ", n).c_str(), "EqDeCh");
}
