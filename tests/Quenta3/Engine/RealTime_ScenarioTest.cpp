// Real-time discipline: a table of render scenarios through HB_AudioMan::render (and the
// multi-channel render) under the real-time guard. Every scenario must show no heap allocation
// and no blocking lock on the audio thread or on the voice lanes, and must still sound.

#include "Effects/Comb/HB_CombFilter.h"
#include "Effects/Noise/HB_Noise.h"
#include "Effects/Modal/Quenta3_HB_ModalResonator.h"
#include "Engine/Instances/HB_InstanceRecs.h"
#include "Engine/Midi/HB_AudioManMidiLearn.h"
#include "Model/HB_ModulationMatrix.h"
#include "Oscillator/Quenta3_Exciter.h"
#include "Oscillator/Quenta3_FMO.h"
#include "Preferences/HB_PreferencesAudio.h"
#include "RealTimeGuard.h"
#include "RealTimeScenarioRig.h"
#include "Scope/HB_Scope.h"
#include "TestSupport.h"
#include "Core/Control/HB_ViewControl.h"
#include "ViewMan/Tick/HB_PortExecRing.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace
{

using realtimetest::ScenarioRig;

constexpr int32_t kScenarioBlocks = 200;

// What the host does before block b of a scenario (the notes of every scenario come first).
using HostStep = void (*)(ScenarioRig& rig, int32_t block);

void stepNothing(ScenarioRig&, int32_t)
{
}

void stepPresetLoad(ScenarioRig& rig, int32_t block)
{
    static std::string saved; // a state taken between renders, as the host's main thread does
    if (block == 10)
    {
        int32_t length = 0;
        saved = rig.engine.getStateInfo(&length, 0, nullptr);
    }
    if (block == 20 || block == 120)
        rig.engine.setStateInfo(saved.data(), static_cast<int32_t>(saved.size()));
}

// A load holds the engine from block 30 to 60, as one running on the main thread does: those
// blocks stand aside, and what the host hands the engine inside its own blocks meanwhile (a value,
// a controller, a pitch bend) is kept and replayed in the first block after the load.
void stepHeldLoad(ScenarioRig& rig, int32_t block)
{
    static std::optional<HB_StateLoadHold> held;
    if (block == 30) held.emplace(rig.engine);
    const int32_t cutoff = rig.engine.findParameterIndex(rig.osc->getModuleID(), 0);
    rig.onAudioThread(
        [&]
        {
            const HB_HostBlockTurn turn(rig.engine);
            rig.engine.setParameterValue(cutoff, false, static_cast<float>(block % 24 - 12));
            const uint8_t wheel[3] = {0xB0, 1, static_cast<uint8_t>(block % 128)};
            rig.engine.queueMidiBytes(wheel, 2);
            rig.engine.queueMidiEventFields(kMidiEventPitchBend, 0, 4, 0.f,
                                            static_cast<float>(block % 10) * 0.1f);
        });
    if (block == 60) held.reset();
}

void stepModuleSwitch(ScenarioRig& rig, int32_t block)
{
    const int32_t active = rig.moduleParameter(rig.engine.getMainLoopCircuit(), "Active", true);
    if (block % 40 == 5) rig.onAudioThread([&] { rig.engine.setParameterValue(active, false, 0.f); });
    if (block % 40 == 25) rig.onAudioThread([&] { rig.engine.setParameterValue(active, false, 1.f); });
}

void stepParameterEvents(ScenarioRig& rig, int32_t block)
{
    const int32_t cutoff = rig.engine.findParameterIndex(rig.osc->getModuleID(), 0);
    rig.onAudioThread(
        [&]
        {
            rig.engine.setParameterValue(cutoff, false, static_cast<float>(block % 24 - 12));
            rig.engine.setParameterValueNormalized(cutoff, false, static_cast<float>(block % 10) * 0.1f);
            rig.engine.queueMidiEventFields(9, cutoff, 3, static_cast<float>(block % 5), 0.f);
        });
}

void stepControllerBytes(ScenarioRig& rig, int32_t block)
{
    const int32_t cutoff = rig.engine.findParameterIndex(rig.osc->getModuleID(), 0);
    if (block == 30) rig.engine.getMidiLearn().setTarget(cutoff); // the editor arms a learn
    rig.midi(0xB0, 1, static_cast<uint8_t>(block % 128));   // mod wheel
    rig.midi(0xB0, 74, static_cast<uint8_t>(block % 128));  // learned at block 30, then moves it
    rig.midi(0xB0, 64, block % 2 ? 127 : 0);                // sustain
    rig.midi(0xE0, 0, static_cast<uint8_t>(block % 128));   // pitch bend
    if (block % 50 == 0) rig.midi(0xC0, static_cast<uint8_t>(block / 50));
    if (block % 20 == 0) rig.midi(0xB0, 0, 0); // bank select
}

// The editor's preference texts arrive while blocks render: values change, requests are answered,
// an assignment command waits for the idle timer.
void stepPreferenceMessages(ScenarioRig& rig, int32_t block)
{
    static constexpr const char* kTexts[] = {
        "\\@AudioMan\\#COM_SET_AUDIO_PREF\\+SmoothMidiCtrls:SMOOTH",
        "\\@AudioMan\\#COM_REQUEST_AUDIO_PREF\\+SmoothMidiCtrls",
        "\\@AudioMan\\#COM_SET_AUDIO_PREF\\+MPE Pitch Bend Range:+/-24",
        "\\@Preferences\\#SINGLE_MIDI_ASSIGN_DELETED\\+0",
        "\\@AudioMan\\#COM_SET_AUDIO_PREF\\+SmoothMidiCtrls:LIGHT",
        "\\@AudioMan\\#COM_SET_AUDIO_PREF\\+MPE Pitch Bend Range:+/-48",
    };
    const int32_t index = rig.engine.getParameterIndex("iCom", "iMSG");
    const char* text = kTexts[block % 6];
    if (block % 5 == 0)
        rig.onAudioThread(
            [&]
            { rig.engine.setParameterValueComplex(index, text, static_cast<int32_t>(strlen(text) + 1)); });
}

// The product's audio preferences in the rig's instance record, as a product engine obtains them at
// engage (this runs while the modules are made, before engage attaches the record's preferences).
void addProductPreferences(ScenarioRig&, HB_AudioMan& engine)
{
    HB_InstanceRec* record = engine.getInstanceRecord();
    if (!record || record->preferences) return;
    record->preferences = HB_RowOwned<HB_IAudioPreferences>(
        HB_PreferencesAudio::getInstance(*engine.getProcessDescription()), {HB_PreferencesAudio::release});
}

void addScopeAfterVoices(ScenarioRig&, HB_AudioMan& engine)
{
    engine.addModule(new HB_Scope(&engine, "Scope: Scope", 10.f));
}

void addModMatrixAfterVoices(ScenarioRig&, HB_AudioMan& engine)
{
    engine.addModule(new HB_ModMatrix(&engine, "MM1: ModMatrix 1", nullptr, 1, false));
}

void addGridSources(ScenarioRig& rig, HB_AudioMan& engine)
{
    rig.addVoice(new Quenta3_FMO(&engine, "FMO1: FMO 1"));
    rig.addVoice(Quenta3_ExciterImpl::create(&engine, "Excitr1: Exciter 1"));
}

// The rig's tone played through a voice-grid effect, one instance per voice.
template <class Module> void addToneThrough(ScenarioRig& rig, HB_AudioMan& engine, const char* name)
{
    rig.addVoice(new simplevoicetest::ToneModule(&engine, rig.circuit));
    rig.addVoice(Module::create(&engine, name));
}

void addCombVoices(ScenarioRig& rig, HB_AudioMan& engine)
{
    addToneThrough<HB_CombFilterImpl>(rig, engine, "Comb1: Comb Filter 1");
}

void addNoiseVoices(ScenarioRig& rig, HB_AudioMan& engine)
{
    addToneThrough<HB_NoiseImpl>(rig, engine, "Noise1: Noise 1");
}

// The tone through a modal resonator of 256 modes, morphing and atomizing, dry mixed in so the
// notes sound whatever the resonance does; presets load through it.
void addModalResonatorInVoices(ScenarioRig& rig, HB_AudioMan& engine)
{
    addToneThrough<Quenta3_HB_ModalResonatorImpl>(rig, engine, "Modal1: Modal Resonator 1");
}

void stepModalSettingsAndPresetLoads(ScenarioRig& rig, int32_t block)
{
    HB_AudioObject* modal = rig.engine.findModuleByName("Modal1");
    if (!modal) return;
    const auto set = [&](const char* name, float value)
    {
        const int32_t index = rig.moduleParameter(modal, name);
        rig.onAudioThread([&] { rig.engine.setParameterValue(index, false, value); });
    };
    if (block == 0)
        for (const auto& [name, value] :
             {std::pair{"Dry Mix", 100.f}, std::pair{"Density", 5.f}, std::pair{"Blend Type", 2.f},
              std::pair{"Atomize Type", 2.f}, std::pair{"Atomize", 40.f}})
            set(name, value);
    if (block % 30 == 15) set("Blend A/B", static_cast<float>(block % 100));
    stepPresetLoad(rig, block);
}

// The rig's tone in a circuit that keeps its finished voices as the product's does: the runs of them
// that stand still are skipped whole.
void addToneKeepingFinishedVoices(ScenarioRig& rig, HB_AudioMan& engine)
{
    rig.circuit->setSilentVoiceMode(HB_AbstractBufferedVoiceCircuit::kSilentRenderLastVoice);
    rig.addVoice(new simplevoicetest::ToneModule(&engine, rig.circuit));
}

// The notes of the first channel but the last one end early, and their voices finish; a pitch
// wheel moves on their channel now and then while they stay finished.
void stepFirstChannelEndsEarly(ScenarioRig& rig, int32_t block)
{
    if (block == 5)
        for (int32_t v = 0; v + 4 < ScenarioRig::kVoices; v += 4)
            rig.midi(0x80, static_cast<uint8_t>(40 + 3 * v), 0);
    if (block % 50 == 30) rig.midi(0xE0, 0, static_cast<uint8_t>(block % 128));
}

// An open editor: the audio thread hands a port to the editor's ring every block, and the editor's
// tick drains it every fourth.
void stepEditorPortRing(ScenarioRig& rig, int32_t block)
{
    static HB_PortExecRing ring;
    static HB_ControlPort port;
    rig.onAudioThread([&] { ring.tryPublish(&port); });
    if (block % 4 == 3) ring.drain([](HB_ControlPort*) {});
}

// One row per scenario. A new module joins by adding a row whose builder puts it into the voice
// circuit (voiceModules) or after it in the main loop (globalModules); its own scenarios (presets,
// parameter sweeps) get a host step of their own.
struct Scenario
{
    const char* name;
    int32_t lanes;
    bool multiChannel;
    HostStep step;
    ScenarioRig::AddModules voiceModules; // none: the rig's tone
    ScenarioRig::AddModules globalModules;
};

const Scenario kScenarios[] = {
    {"SteadyNotesOneLane", 1, false, stepNothing, nullptr, nullptr},
    {"SteadyNotesFourLanes", 4, false, stepNothing, nullptr, nullptr},
    {"PresetLoadWithFadeOneLane", 1, false, stepPresetLoad, nullptr, nullptr},
    {"PresetLoadWithFadeFourLanes", 4, false, stepPresetLoad, nullptr, nullptr},
    {"ModuleSwitchedWithFade", 4, false, stepModuleSwitch, nullptr, nullptr},
    {"RenderWhileALoadWrites", 4, false, stepHeldLoad, nullptr, nullptr},
    {"MultiChannelRenderWhileALoadWrites", 4, true, stepHeldLoad, nullptr, nullptr},
    {"ParameterEvents", 4, false, stepParameterEvents, nullptr, nullptr},
    {"ControllerLearnAndProgramBytes", 4, false, stepControllerBytes, nullptr, nullptr},
    {"MultiChannelRenderOneLane", 1, true, stepNothing, nullptr, nullptr},
    {"MultiChannelRenderFourLanes", 4, true, stepParameterEvents, nullptr, nullptr},
    {"ScopeThroughPresetLoads", 4, false, stepPresetLoad, nullptr, addScopeAfterVoices},
    {"ModMatrixThroughPresetLoads", 4, false, stepPresetLoad, nullptr, addModMatrixAfterVoices},
    {"PreferenceMessagesDuringRender", 4, false, stepPreferenceMessages, nullptr, addProductPreferences},
    {"FMOscillatorAndExciterVoices", 4, false, stepPresetLoad, addGridSources, nullptr},
    {"CombFilterVoicesThroughPresetLoads", 4, false, stepPresetLoad, addCombVoices, nullptr},
    {"NoiseVoicesThroughPresetLoads", 4, false, stepPresetLoad, addNoiseVoices, nullptr},
    {"ModalResonatorThroughPresetLoads", 4, false, stepModalSettingsAndPresetLoads, addModalResonatorInVoices,
     nullptr},
    {"EditorPortRingDuringRender", 4, false, stepEditorPortRing, nullptr, nullptr},
    {"FinishedVoicesKeptOneLane", 1, false, stepFirstChannelEndsEarly, addToneKeepingFinishedVoices, nullptr},
};

std::ostream& operator<<(std::ostream& out, const Scenario& s)
{
    return out << s.name;
}

class RealTimeScenario : public ::testing::TestWithParam<Scenario>
{
  protected:
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
};

TEST_P(RealTimeScenario, RendersWithoutAllocatingOrBlocking)
{
    const Scenario& s = GetParam();
    ScenarioRig rig(s.voiceModules, s.globalModules);
    rig.setLanes(s.lanes);
    rig.render(); // the ordinary render collects the active modules, also for the multi-channel entry

    RealTimeGuard::arm();
    for (int32_t v = 0; v < ScenarioRig::kVoices; ++v)
        rig.midi(0x90 | (v % 4), static_cast<uint8_t>(40 + 3 * v), 100);
    float loudest = 0.f;
    for (int32_t block = 0; block < kScenarioBlocks; ++block)
    {
        s.step(rig, block);
        if (block == kScenarioBlocks - 40)
            for (int32_t v = 0; v < ScenarioRig::kVoices; ++v)
                rig.midi(0x80 | (v % 4), static_cast<uint8_t>(40 + 3 * v), 0);
        rig.render(s.multiChannel);
        loudest = std::max(loudest, rig.rms());
    }
    const RealTimeGuard::Report report = RealTimeGuard::disarm();

    EXPECT_EQ(report.audio.allocations, 0);
    EXPECT_EQ(report.audio.locks, 0);
    EXPECT_EQ(report.workers.allocations, 0);
    EXPECT_EQ(report.workers.locks, 0);
    EXPECT_GT(loudest, 0.01f) << "the notes must sound";
}

INSTANTIATE_TEST_SUITE_P(Table, RealTimeScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info)
                         { return std::string(info.param.name); });

} // namespace
