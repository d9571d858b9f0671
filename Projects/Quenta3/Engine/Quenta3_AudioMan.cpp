/*
 * Drives the synth's engine around the base manager: it names the plugin, upgrades parameter
 * values of loaded states, prepares the modules ahead of each rendered block and does slower
 * upkeep on the idle timer. Idle and render meet in the bipolar switches: idle turns parameter
 * values into a bit word and raises a flag, and the next render takes the flag and writes the bits
 * into globalData before voices can copy it. The table behind those bits has to be resolved once
 * the modules exist, because lookups that fail are not tried again.
 */
#include "Engine/Quenta3_AudioMan.h"
#include "Effects/Dynamics/Quenta3_HB_Utility.h"
#include "Effects/Mixers/HB_ChannelMixer4in1.h"
#include "Effects/Mixers/HB_ChannelMixer4in4.h"
#include "Effects/Modal/Quenta3_HB_ModalResonator.h"
#include "Modulation/Quenta3_MSEG.h"
#include "Oscillator/Quenta3_Oscillator.h"
#include "Pitch/Quenta3_Pitches.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Quenta3_GridMixer.h"
#include "Engine/Quenta3_ModuleSet.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_GridCircuit.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Model/HB_ModulationGraph.h"
#include "Preferences/HB_PreferencesAudio.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"
#include "Voices/Midi/HB_MIDI_Feedback.h"
#include "Voices/Midi/HB_MPE_GlobalChannelProcessor.h"

#include <cstring>

namespace
{

constexpr int32_t kMainLoopChannels = 16;
constexpr char kMpeBendRangePreference[] = "MPE Pitch Bend Range";
constexpr const char* kPitchModules[] = {"PG1", "PG2", "PG3", "PG4"};

// Keeps at most 31 characters; the zero fill beforehand supplies the terminator and clears the
// rest of the field. The source must not be null.
void copyField(char (&field)[32], const char* text)
{
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, text, strnlen(text, sizeof(field) - 1));
}

} // namespace

const char* Quenta3_AudioMan::getVersionText()
{
    // Built on the first call and kept until program exit, so callers may hold the returned
    // pointer. The version packs one byte per part: 0x010203 gives "1.2.3".
    static const struct VersionText
    {
        char text[64] = {};
        VersionText()
        {
            HB_STD::sprintv(text, "%d.%d.%d", (kQuenta3Version >> 16) & 0xFF, (kQuenta3Version >> 8) & 0xFF,
                            kQuenta3Version & 0xFF);
        }
    } version;
    return version.text;
}

// A pair's position in the table is its bit number in the mask, so LFO1 is bit 0 and Env1 is bit
// 4. The last member picks the test: true means bipolar below 0.5, false means bipolar at exactly
// 1.
Quenta3_AudioMan::Quenta3_AudioMan(int32_t pluginID)
    : HB_AudioMan(nullptr, kMainLoopChannels, 0),
      mBipolar{{"LFO1", "Polar", "LFO 1", true},         {"LFO2", "Polar", "LFO 2", true},
               {"LFO3", "Polar", "LFO 3", true},         {"LFO4", "Polar", "LFO 4", true},
               {"Env1", "Var2Typ", "Envelope 1", false}, {"Env2", "Var2Typ", "Envelope 2", false},
               {"Env3", "Var2Typ", "Envelope 3", false}, {"Env4", "Var2Typ", "Envelope 4", false},
               {"MMath1", "bipol", "ModMath 1", false},  {"MMath2", "bipol", "ModMath 2", false},
               {"MMath3", "bipol", "ModMath 3", false},  {"MMath4", "bipol", "ModMath 4", false},
               {"VAzad", "bCA", "CtrlA", false},         {"VAzad", "bCB", "CtrlB", false},
               {"VAzad", "bCC", "CtrlC", false},         {"VAzad", "bCD", "CtrlD", false}}
{
    Quenta3_initialiseTables();
    setPluginDefinition(pluginID);
    copyField(mProcessDescription.main, kQuenta3ProductName);
    copyField(mProcessDescription.manufacturer, kQuenta3MakerName);
    // Any other plugin ID keeps just the product and maker names set above; the remaining
    // description fields are left as the base made them.
    if (static_cast<uint32_t>(getPluginID()) != kQuenta3PluginID) return;
    char name[32];
    HB_STD::sprintv(name, "Quenta %s", getVersionText());
    copyField(mProcessDescription.name, name);
    copyField(mProcessDescription.sub, kQuenta3ProductName);
    mProcessDescription.editorEnabled = false;
    mProcessDescription.Version = kQuenta3Version;
    getVersionInfo().set(kQuenta3Version);
}

Quenta3_AudioMan::~Quenta3_AudioMan() = default;

// ---------------------------------------------------------------------------------------------
// Messages and state conversion

void Quenta3_AudioMan::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    HB_AudioMan::receiveMessage(sender, message, value, data);
    if (message == HB_Message_StateSet) convertState(value);
}

// Upgrades values in place, oldest change first. A step runs for revisions from 1 up to and
// including its constant, since value - 1 is compared with constant - 1; a negative value runs all
// steps. The range step is not repeatable: a second pass would shift the upper range by 26 again.
void Quenta3_AudioMan::convertState(int32_t value)
{
    const bool negative = value < 0;
    if (negative)
    {
        HB_STD::debugPrint("ALERT: HB_Message_StateSet with value %d", value);
        HB_STD::printBacktrace();
    }
    // revision 0 wraps to the largest number: nothing is older than it
    const uint32_t r = static_cast<uint32_t>(value) - 1u;
    if (negative || r <= kRevisionPitchRanges - 1)
        for (const char* pg : kPitchModules)
        {
            float v = 0.f;
            // Moves both bend ranges onto a scale centred on 26: an upper range of 2 becomes 28,
            // and a lower range of 2 becomes 24.
            if (readIfPresent(pg, "PWRng+", &v)) setIfPresent(pg, "PWRng+", v + 26.f);
            if (readIfPresent(pg, "PWRng-", &v)) setIfPresent(pg, "PWRng-", 26.f - v);
            if (readIfPresent(pg, "TuType", &v) && v == 4.f) setIfPresent(pg, "TuType", 6.f);
        }
    if (negative || r <= kRevisionVibratoSwitch - 1)
        for (const char* pg : kPitchModules)
        {
            float v = 0.f;
            // The vibrato switch takes over the drift switch's value, so a state with drift on
            // keeps vibrato on too.
            if (findParameter(pg, "VibrAct") && readIfPresent(pg, "DftAct", &v))
                setIfPresent(pg, "VibrAct", v);
        }
    if (negative || r <= kRevisionPanModes - 1)
        for (const char* mode : {"Pan1Md", "Pan2Md", "Pan3Md", "Pan4Md"})
            setIfPresent("GridAmp", mode, 1.f);
}

// On false, *value is left untouched, so callers use it only after a true result.
bool Quenta3_AudioMan::readIfPresent(const char* moduleKey, const char* name, float* value)
{
    if (findModuleIndex(moduleKey) < 0) return false; // a module not built: skipped silently
    const HB_parameter* p = findParameter(moduleKey, name);
    if (!p) return false;
    *value = getParameterValue(p->paramNumber, false);
    return true;
}

void Quenta3_AudioMan::setIfPresent(const char* moduleKey, const char* name, float value)
{
    if (findModuleIndex(moduleKey) < 0) return;
    if (const HB_parameter* p = findParameter(moduleKey, name))
        setParameterValue(p->paramNumber, false, value);
}

// ---------------------------------------------------------------------------------------------
// Preferences

HB_RowOwned<HB_IAudioPreferences> Quenta3_AudioMan::obtainPreferences()
{
    // The handle carries its own release function, so the preferences object is given back through
    // HB_PreferencesAudio rather than deleted.
    return HB_RowOwned<HB_IAudioPreferences>(HB_PreferencesAudio::getInstance(*getProcessDescription()),
                                             {HB_PreferencesAudio::release});
}

void Quenta3_AudioMan::preferenceChanged(const char* key)
{
    // A null key is ignored, as is any preference other than the bend range.
    if (!key || std::strcmp(key, kMpeBendRangePreference) != 0) return;
    auto* mpe = dynamic_cast<HB_MPE_GlobalChannelProcessor*>(findModuleByName("MPE"));
    int32_t range = 0;
    // The stored range stays as it was when the MPE module is absent or the preference can't be
    // read.
    if (mpe && getPreference(key, &range)) mpe->bendRange.store(static_cast<float>(range));
}

// ---------------------------------------------------------------------------------------------
// Render and idle

void Quenta3_AudioMan::render()
{
    // The idle's bipolar bits land here: every voice copies globalData whole, so the words must
    // not change while the voices may run.
    applyBipolarMasks();
    // The loop gets the gate before the skip test below, and the masks are applied before it as
    // well, so switch changes still arrive while the engine sleeps. Meter decay comes after the
    // test and pauses during sleep.
    if (HB_MainLoopCircuit* loop = getMainLoopCircuit()) loop->setSilenceGate(&mSilence);
    mSilence.attach(this, mVoice);
    mSilence.beginBlock();
    globalData* g = getGlobalData();
    if (g && mSilence.skipsBlock(*this, g->numSamples)) return; // asleep: nothing to prepare either
    for (Quenta3_Oscillator* osc : mOsc)
        if (osc) osc->preProcess(g);
    for (Quenta3_Pitches* pitches : mPitch)
        if (pitches) pitches->prepareBlock();
    // after the pitch modules, whose switch states it reads (HB_SwitchedModulator)
    if (mModGraph) mModGraph->update(false);
    for (Quenta3_MSEG* mseg : mMseg)
        if (mseg) mseg->prepareBlock();
    for (Quenta3_HB_UtilityImpl* utility : mUtil)
        if (utility) utility->decayMeters();
    // The four-input mixers' meters fall here, per 50 ms of audio, rather than on the idle timer:
    // a fall on the main thread raced the voices that raise the meters and read the tick count
    // the render advances.
    const int32_t samples = g ? g->numSamples : 0;
    for (HB_ChannelMixer4in1Impl* mixer : m4in1)
        if (mixer) mixer->decayMeters(samples);
    for (HB_ChannelMixer4in4Impl* mixer : m4in4)
        if (mixer) mixer->decayMeters(samples);
    HB_AudioMan::render();
}

// Ends by sampling the bipolar switches, so a changed switch reaches the voices at the first
// render after the next idle call.
void Quenta3_AudioMan::idle(float)
{
    for (HB_GridCircuit* grid : {mGrid, mFXGrid})
        if (grid) grid->finishPreparations();
    for (HB_AudioObject* modal : mModal)
        Quenta3_HB_ModalResonatorImpl::idleUpdate(modal);
    for (HB_ChannelMixer4in1Impl* mixer : m4in1)
        if (mixer) mixer->publishPosition();
    if (mMidi) mMidi->checkTimbreTarget();
    for (Quenta3_MSEG* mseg : mMseg)
        if (mseg) mseg->updateEditorVisibility();
    updateBipolarMasks();
}

void Quenta3_AudioMan::updateBipolarMasks()
{
    uint32_t wanted = 0;
    for (int32_t i = 0; i < kNumBipolarPairs; ++i)
    {
        const BipolarPair& pair = mBipolar[i];
        // Pairs whose parameter or source was not found contribute no bit, and the render side
        // skips them by the same test.
        if (pair.parameterIndex < 0 || pair.sourceIndex < 0) continue;
        const float value = getParameterValue(pair.parameterIndex, false);
        // a NaN is neither below 0.5 nor equal to 1: the source stays unipolar
        if (pair.bipolarBelowHalf ? value < 0.5f : value == 1.f) wanted |= 1u << i;
    }
    // The word is stored before the flag, and the flag's release pairs with the acquire in
    // applyBipolarMasks, so a render that sees the flag also sees this word or a newer one. The
    // full word is published on each call, changed or not.
    mBipolarWanted.store(wanted, std::memory_order_relaxed);
    mBipolarPending.store(true, std::memory_order_release);
}

void Quenta3_AudioMan::applyBipolarMasks()
{
    globalData* g = getGlobalData();
    // The null test comes first so that a missing globalData leaves the flag raised and the bits
    // wait for a later block.
    if (!g || !mBipolarPending.exchange(false, std::memory_order_acquire)) return;
    const uint32_t wanted = mBipolarWanted.load(std::memory_order_relaxed);
    // Cleared bits are written too, which is how a source returns to unipolar. With a word of 17,
    // LFO 1 and Envelope 1 become bipolar and the other resolved sources unipolar.
    for (int32_t i = 0; i < kNumBipolarPairs; ++i)
        if (mBipolar[i].parameterIndex >= 0 && mBipolar[i].sourceIndex >= 0)
            g->setBipolarSource(mBipolar[i].sourceIndex, (wanted >> i) & 1u);
}

// ---------------------------------------------------------------------------------------------
// After the modules are laid out

void Quenta3_AudioMan::modulesReady()
{
    HB_AudioMan::modulesReady();
    if (static_cast<uint32_t>(getPluginID()) != kQuenta3PluginID) return;
    for (const char* category : kQuenta3Categories)
        addModuleGroup(category);
}

// Turns the table's names into indexes once, so the idle and render paths need no name lookups.
// The table counts as resolved even if some pairs were not found, so calling this before the
// modules are built would leave those pairs out for good.
void Quenta3_AudioMan::resolveBipolarSources()
{
    if (mBipolarTableResolved) return;
    for (BipolarPair& pair : mBipolar)
    {
        if (findModuleIndex(pair.moduleKey) >= 0)
            if (const HB_parameter* p = findParameter(pair.moduleKey, pair.parameter))
                pair.parameterIndex = p->paramNumber;
        const int32_t source = findModulationSource(pair.source);
        pair.sourceIndex = source > 0 ? source : -1; // 0 is "none", never a source of its own
    }
    mBipolarTableResolved = true;
}
