/*
 * Describes the engine's modules as a constant table and maps the class names in it to functions
 * that construct them. The two halves meet only through the key text, so a misspelt key shows up
 * as a null from find and not as a compile error. The built-in factories seed one process-wide
 * registry, which add and remove change under the mutex that find also takes. The table is filled
 * once and handed out as const, so reading it needs no lock. A factory receives its member's index
 * and its row's argument, and each factory decides whether to use them.
 */
#include "Engine/Quenta3_ModuleSet.h"

#include "Core/Format/HB_STD_Format.h"
#include "Effects/Mixers/HB_ChannelMixer2in1.h"
#include "Effects/Mixers/HB_ChannelMixer4in1.h"
#include "Effects/Mixers/HB_ChannelMixer4in4.h"
#include "Effects/Comb/HB_CombFilter.h"
#include "Effects/HB_Distortion.h"
#include "Effects/Noise/HB_Noise.h"
#include "Effects/Delay/Quenta3_Delay8Tap.h"
#include "Effects/Delay/Quenta3_DelayWrap.h"
#include "Effects/EQ/Quenta3_EqResonator.h"
#include "Effects/Dynamics/Quenta3_HB_Compressor.h"
#include "Effects/Modal/Quenta3_HB_ModalResonator.h"
#include "Effects/Ring/Quenta3_HB_Ringmod.h"
#include "Effects/Dynamics/Quenta3_HB_Utility.h"
#include "Effects/Dynamics/Quenta3_HB_Wavefolder.h"
#include "Effects/Reverb/Quenta3_Reverb2.h"
#include "Effects/ModFX/Quenta3_StereoEffect.h"
#include "Effects/Reverb/Quenta3_TextureVerb.h"
#include "Engine/Render/HB_LayerMemory.h"
#include "Engine/Quenta3_GridAmp.h"
#include "Engine/Quenta3_GridMixer.h"
#include "Engine/Quenta3_Master.h"
#include "Filter/Q3MatrixFilterImpl.h"
#include "Model/HB_GridCircuit.h"
#include "Model/HB_ModulationGraph.h"
#include "Modulation/HB_ModMapper.h"
#include "Modulation/ModNoise.h"
#include "Modulation/Quenta3_Envelope.h"
#include "Modulation/Quenta3_LFO.h"
#include "Modulation/Quenta3_MSEG.h"
#include "Modulation/Quenta3_ModMath.h"
#include "Oscillator/Quenta3_Exciter.h"
#include "Oscillator/Quenta3_FMO.h"
#include "Oscillator/Quenta3_Oscillator.h"
#include "Patch/HB_ModulePresetLink.h"
#include "Pitch/Quenta3_Pitches.h"
#include "Scope/HB_Scope.h"
#include "Voice/Quenta3_ModExpressionHelper.h"
#include "Voice/Quenta3_PolyVoiceLogic.h"
#include "Voices/Midi/HB_MIDI_Feedback.h"
#include "Voices/Midi/HB_MIDI_Hold.h"
#include "Voices/Midi/HB_MIDI_RPNs.h"
#include "Voices/Midi/HB_MPE_GlobalChannelProcessor.h"
#include "Voices/Tuning/HB_MicroTuningModule.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace
{

using C = Quenta3_Container;
// Zero cannot stand for "no group", because it is a group number in its own right: ModNoise and
// the modules inside the modulation graph use it.
constexpr int32_t kNo = kQuenta3NoExplicitGroup;
constexpr uint32_t kNoSwitch = kQuenta3RowNoActiveSwitch;
constexpr uint32_t kPre = kQuenta3RowPresets;
// Needed where an alias has no %d. The four ModFX members would otherwise all answer to "Stro";
// with the flag only ModFX1 does.
constexpr uint32_t kFirstOnly = kQuenta3RowAliasFirstOnly;

constexpr float kScopeSpanSeconds = 10.f;
constexpr int32_t kVoiceCircuitChannels = 8;
constexpr int32_t kVoiceCount = 16;
constexpr int32_t kGraphChannels = 8;
// The two grids share these cell and column settings and differ in the row's argument, the last
// constructor value: 12 for the voice grid, 6 for the FX grid.
constexpr int32_t kGridChannelsPerCell = 2;
constexpr int32_t kGridColumns = 4;
// Also the spacing of the lane offsets in makeMixer4, which are written out there as numbers; a
// change here has to be carried over to them.
constexpr int32_t kMixerChannels = 2;

// A class whose constructor takes only the engine and the instance name.
template <class T> HB_AudioObject* makePlain(HB_AudioMan* engine, const char* name, const Quenta3_ModuleArgs&)
{
    // The unused arguments stay in the signature because every factory must convert to the one
    // function pointer type, Quenta3_ModuleFactoryFn. Nothing here turns a failed construction
    // into null, so an exception from new or from the constructor reaches the caller.
    return new T(engine, name);
}

// A class built through its never-throwing create (null and a log line on failure).
template <class T>
HB_AudioObject* makeCreated(HB_AudioMan* engine, const char* name, const Quenta3_ModuleArgs&)
{
    // The caller has to expect a null object here even though the key was found: find succeeding
    // says that a factory exists, not that it will deliver.
    return T::create(engine, name);
}

// The same, with the row's voice-grid flag (1 in the voice grid, 0 in the FX grid).
template <class T>
HB_AudioObject* makeCreatedOnGrid(HB_AudioMan* engine, const char* name, const Quenta3_ModuleArgs& a)
{
    // The same class serves both grids, so the flag comes from the row: Wavefolder 1 and 2 pass 1
    // from row 27, Wavefolder 3 and 4 pass 0 from row 44.
    return T::create(engine, name, a.argument);
}

// The four-channel mixers: stereo pairs at lanes 0, 2, 4 and 6.
template <class T>
HB_AudioObject* makeMixer4(HB_AudioMan* engine, const char* name, const Quenta3_ModuleArgs&)
{
    // With two channels per input, the offsets 0, 2, 4 and 6 make the inputs cover lanes 0-1, 2-3,
    // 4-5 and 6-7 without overlap.
    return T::create(engine, name, kMixerChannels, 0, 2, 4, 6);
}

// The classes every engine can build today, by key. A class that is not listed joins with one
// line here (include its header, name its factory, e.g. {"Quenta3_LFO", &makePlain<Quenta3_LFO>});
// its rows are built from then on.
const std::map<std::string, Quenta3_ModuleFactoryFn>& builtInFactories()
{
    // Each key must match the factoryKey text of its rows exactly, and may appear once, since a
    // map keeps a single entry per key. One key can serve several rows: "HB_GridCircuit" builds
    // both grids. The lambdas capture nothing, as only then do they convert to a plain function
    // pointer, and they spell out the return type because a deduced one would be a pointer to the
    // derived class, which does not fit that pointer type.
    static const std::map<std::string, Quenta3_ModuleFactoryFn> factories = {
        {"HB_MIDI_Feedback", &makePlain<HB_MIDI_Feedback>},
        {"HB_MIDI_RPNs", &makePlain<HB_MIDI_RPNs>},
        {"HB_MPE_GlobalChannelProcessor", &makePlain<HB_MPE_GlobalChannelProcessor>},
        {"HB_MIDI_Hold",
         [](HB_AudioMan* e, const char* n, const Quenta3_ModuleArgs&) -> HB_AudioObject*
         { return new HB_MIDI_Hold(e, n, false); }},
        {"HB_MicroTuningModule", &makePlain<HB_MicroTuningModule>},
        {"HB_SimpleBufferedVoiceCircuit",
         [](HB_AudioMan* e, const char* n, const Quenta3_ModuleArgs&) -> HB_AudioObject*
         { return new HB_SimpleBufferedVoiceCircuit(e, n, 0, kVoiceCircuitChannels, kVoiceCount); }},
        {"Quenta3_PolyVoiceLogic", &makePlain<Quenta3_PolyVoiceLogic>},
        {"Quenta3_ModExpressionHelper", &makePlain<Quenta3_ModExpressionHelper>},
        {"ModNoise", &makePlain<ModNoise>},
        {"HB_ModulationGraph",
         [](HB_AudioMan* e, const char* n, const Quenta3_ModuleArgs&) -> HB_AudioObject*
         { return new HB_ModulationGraph(e, n, kGraphChannels, kGraphChannels); }},
        {"HB_ModMapper",
         [](HB_AudioMan* e, const char* n, const Quenta3_ModuleArgs& a) -> HB_AudioObject*
         { return new HB_ModMapper(e, n, a.argument != 0); }},
        {"HB_GridCircuit",
         [](HB_AudioMan* e, const char* n, const Quenta3_ModuleArgs& a) -> HB_AudioObject*
         { return new HB_GridCircuit(e, n, kGridChannelsPerCell, 0, kGridColumns, a.argument); }},
        {"HB_DistortionPellor",
         [](HB_AudioMan* e, const char* n, const Quenta3_ModuleArgs& a) -> HB_AudioObject*
         { return new HB_DistortionPellor(e, n, a.argument != 0); }},
        {"Quenta3_LFO", &makePlain<Quenta3_LFO>},
        {"Quenta3_MSEG",
         [](HB_AudioMan* e, const char* n, const Quenta3_ModuleArgs& a) -> HB_AudioObject*
         { return new Quenta3_MSEG(e, n, a.index); }},
        {"Quenta3_Envelope", &makePlain<Quenta3_Envelope>},
        {"Quenta3_ModMathImpl", &makePlain<Quenta3_ModMathImpl>},
        {"Quenta3_Pitches",
         [](HB_AudioMan* e, const char* n, const Quenta3_ModuleArgs& a) -> HB_AudioObject*
         {
             // Sixteen bytes hold "Pitch ", up to nine digits and the terminator, far more than
             // the four members of the row need.
             char label[16];
             // The label comes from the member's index, not from the row's first number: index 0
             // gives "Pitch 1", the text the modulation menu shows for value 38. A second Pitches
             // row would start again at "Pitch 1".
             HB_STD::sprintv(label, "Pitch %d", a.index + 1);
             return new Quenta3_Pitches(e, n, label);
         }},
        {"Quenta3_Oscillator",
         [](HB_AudioMan* e, const char* n, const Quenta3_ModuleArgs& a) -> HB_AudioObject*
         { return new Quenta3_Oscillator(e, n, a.index, 0); }},
        {"Quenta3_FMO", &makePlain<Quenta3_FMO>},
        {"Quenta3_ExciterImpl", &makeCreated<Quenta3_ExciterImpl>},
        {"Q3MatrixFilterImpl", &makeCreated<Q3MatrixFilterImpl>},
        {"Quenta3_GridAmp", &makePlain<Quenta3_GridAmp>},
        {"Quenta3_GridMixer", &makePlain<Quenta3_GridMixer>},
        {"Quenta3_Master", &makePlain<Quenta3_Master>},
        {"Quenta3_Reverb2Impl", &makeCreated<Quenta3_Reverb2Impl>},
        {"Quenta3_TextureVerbImpl", &makeCreated<Quenta3_TextureVerbImpl>},
        {"Quenta3_DelayWrapImpl", &makeCreated<Quenta3_DelayWrapImpl>},
        {"Quenta3_Delay8TapImpl", &makeCreated<Quenta3_Delay8TapImpl>},
        {"Quenta3_StereoEffectImpl", &makeCreated<Quenta3_StereoEffectImpl>},
        {"Quenta3_EqResonatorImpl", &makeCreated<Quenta3_EqResonatorImpl>},
        {"Quenta3_HB_CompressorImpl", &makeCreated<Quenta3_HB_CompressorImpl>},
        {"Quenta3_HB_ModalResonatorImpl", &makeCreated<Quenta3_HB_ModalResonatorImpl>},
        {"Quenta3_HB_WavefolderImpl", &makeCreatedOnGrid<Quenta3_HB_WavefolderImpl>},
        {"Quenta3_HB_RingmodImpl", &makeCreatedOnGrid<Quenta3_HB_RingmodImpl>},
        {"Quenta3_HB_UtilityImpl", &makeCreatedOnGrid<Quenta3_HB_UtilityImpl>},
        {"HB_CombFilterImpl", &makeCreated<HB_CombFilterImpl>},
        {"HB_NoiseImpl", &makeCreated<HB_NoiseImpl>},
        {"HB_ChannelMixer2in1Impl",
         [](HB_AudioMan* e, const char* n, const Quenta3_ModuleArgs&) -> HB_AudioObject*
         { return HB_ChannelMixer2in1Impl::create(e, n, kMixerChannels); }},
        {"HB_ChannelMixer4in1Impl", &makeMixer4<HB_ChannelMixer4in1Impl>},
        {"HB_ChannelMixer4in4Impl", &makeMixer4<HB_ChannelMixer4in4Impl>},
        {"HB_Scope",
         [](HB_AudioMan* e, const char* n, const Quenta3_ModuleArgs&) -> HB_AudioObject*
         { return new HB_Scope(e, n, kScopeSpanSeconds); }},
        {"HB_LayerMemory",
         [](HB_AudioMan* e, const char*, const Quenta3_ModuleArgs&) -> HB_AudioObject*
         { return new HB_LayerMemory(e); }},
        {"HB_ModulePresetLink",
         [](HB_AudioMan* e, const char* n, const Quenta3_ModuleArgs& a) -> HB_AudioObject*
         {
             // A null list is allowed and becomes an empty one. Both branches of the conditional
             // give a temporary vector, so the constructor is handed a copy and not the caller's
             // own list.
             return new HB_ModulePresetLink(
                 e, n, a.presetModules ? *a.presetModules : std::vector<HB_AudioObject*>{});
         }},
    };
    return factories;
}

// Keeps the map together with the mutex that guards it. Code outside the three
// Quenta3_ModuleFactory methods should not touch the map, since they are the ones that take the
// lock.
struct FactoryRegistry
{
    std::mutex mutex;
    // This is a copy of the built-in list, so replacing or removing a key leaves the constant
    // original as it was. A removed built-in does not come back by itself; it has to be added
    // again.
    std::map<std::string, Quenta3_ModuleFactoryFn> factories = builtInFactories();
};

FactoryRegistry& factoryRegistry()
{
    // Constructed on the first call, which the language makes thread-safe. A static initialiser in
    // another source file can therefore call add before main and still find the built-in entries
    // in place, whatever order the files are initialised in.
    static FactoryRegistry registry;
    return registry;
}

} // namespace

// Numbers continue from the row's first member, so a class used in both grids keeps distinct
// names. Row 24 starts at 1 and names Filter1 to Filter4; row 41 starts at 5, so k = 1 gives 5 + 1
// = 6 and "Filter6: Filter 6". The range of k is not checked against count, and the result has to
// fit 32 bytes including the terminator.
void Quenta3_ModuleRow::memberName(int32_t k, char (&out)[32]) const
{
    // A fixed name is printed through "%s", so that its text is never read as a format. It ignores
    // k, which is why each row with first 0 has a count of 1: further members would all get the
    // same name. In the other branch the number is passed twice, once for the short name before
    // the colon and once for the title after it.
    if (first == 0)
        HB_STD::sprintv(out, "%s", namePattern);
    else
        HB_STD::sprintv(out, namePattern, first + k, first + k);
}

// Takes effect for later lookups only. Objects already built, and factory pointers already
// returned by find, are not affected.
void Quenta3_ModuleFactory::add(const char* key, Quenta3_ModuleFactoryFn factory)
{
    // Refusing a null factory keeps the meaning of find simple: null says that the key is not
    // registered, never that it is registered with nothing behind it.
    if (!key || !factory) return;
    FactoryRegistry& registry = factoryRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    // The subscript inserts a new key or overwrites an existing one, which is how a built-in class
    // can be replaced. The key text is copied into a std::string, so the caller's buffer need not
    // outlive the call.
    registry.factories[key] = factory;
}

void Quenta3_ModuleFactory::remove(const char* key)
{
    if (!key) return;
    FactoryRegistry& registry = factoryRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    // Erasing a key that is not there does nothing, so remove can be called twice.
    registry.factories.erase(key);
}

// Returns the function pointer by value and releases the lock on the way out. The factory thus
// runs without the mutex held and may itself call add, remove or find; under the lock that would
// block for good, as std::mutex is not recursive.
Quenta3_ModuleFactoryFn Quenta3_ModuleFactory::find(const char* key)
{
    if (!key) return nullptr;
    FactoryRegistry& registry = factoryRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    // Uses find and not the subscript operator, which would insert a null factory for every
    // unknown key that is asked for.
    const auto it = registry.factories.find(key);
    return it != registry.factories.end() ? it->second : nullptr;
}

// The order of the rows carries meaning. Each container is created before the rows that live in
// it: the voice circuit is row 6, the modulation graph row 10, the voice grid row 17 and the FX
// grid row 35. Rows 11 to 16 hold LFO, MSEG, Envelope, ModMath, Mapper and Pitches, four of each,
// the same sequence as the source values 18 to 41 in the modulation menu. Moving one of these rows
// or changing its count would put the two out of step.
const std::vector<Quenta3_ModuleRow>& Quenta3_moduleTable()
{
    // The fields after the name pattern are first number, count, container, group, category,
    // flags, argument and aliases. Row 42 reads: Equalizer 3 and 4, in the FX grid, group 2,
    // category 3 ("Filters"), without an active switch, with presets. The category is an index
    // into kQuenta3Categories, so reordering that list regroups the modules. An alias with %d
    // follows the member's number, so "Osc2" is also known as "OSC2". An empty pair of braces
    // leaves both aliases null. The preset link comes last, after every row flagged for presets,
    // so the list it receives can be complete by then.
    static const std::vector<Quenta3_ModuleRow> table = {
        {1, "HB_MIDI_Feedback", "MIDI: MIDI Feedback", 0, 1, C::kMainLoop, kNo, -1, 0, 0, {}},
        {2, "HB_MIDI_RPNs", "RPNs: RPNs", 0, 1, C::kMainLoop, 3, -1, 0, 0, {}},
        {3, "HB_MPE_GlobalChannelProcessor", "MPE: MPE", 0, 1, C::kMainLoop, 3, -1, 0, 0, {}},
        {4, "HB_MIDI_Hold", "Hold: Hold", 0, 1, C::kMainLoop, 1, -1, 0, 0, {}},
        {5, "HB_MicroTuningModule", "Tune: Microtuning", 0, 1, C::kMainLoop, 1, -1, 0, 0, {}},
        {6,
         "HB_SimpleBufferedVoiceCircuit",
         "Voice: Voice Circuit",
         0,
         1,
         C::kMainLoop,
         3,
         -1,
         0,
         0,
         {"Circuit"}},
        {7, "Quenta3_PolyVoiceLogic", "Logic1: Voice Logic", 0, 1, C::kVoiceCircuit, 1, -1, 0, 0, {}},
        {8, "Quenta3_ModExpressionHelper", "ModX: ModX", 0, 1, C::kVoiceCircuit, 1, -1, 0, 0, {}},
        {9, "ModNoise", "MNoise: ModNoise", 0, 1, C::kVoiceCircuit, 0, -1, 0, 0, {}},
        {10, "HB_ModulationGraph", "MGraph: ModGraph", 0, 1, C::kVoiceCircuit, 3, -1, 0, 0, {}},
        {11, "Quenta3_LFO", "LFO%d: LFO %d", 1, 4, C::kModGraph, 0, -1, kPre, 0, {}},
        {12, "Quenta3_MSEG", "MSEG%d: MSEG %d", 1, 4, C::kModGraph, 0, -1, kNoSwitch | kPre, 0, {}},
        {13, "Quenta3_Envelope", "Env%d: Envelope %d", 1, 4, C::kModGraph, 0, -1, kPre, 0, {}},
        {14, "Quenta3_ModMathImpl", "MMath%d: ModMath %d", 1, 4, C::kModGraph, 0, -1, kPre, 0, {}},
        {15, "HB_ModMapper", "MMap%d: Mapper %d", 1, 4, C::kModGraph, 0, -1, kPre, 1, {}},
        {16, "Quenta3_Pitches", "PG%d: Pitches %d", 1, 4, C::kModGraph, 0, -1, 0, 0, {}},
        {17, "HB_GridCircuit", "Grid: Grid", 0, 1, C::kVoiceCircuit, 1, -1, 0, 12, {}},
        {18,
         "Quenta3_Oscillator",
         "Osc%d: Oscillator %d",
         1,
         4,
         C::kVoiceGrid,
         1,
         0,
         kNoSwitch | kPre,
         0,
         {"OSC%d"}},
        {19, "Quenta3_FMO", "FMO%d: FMO %d", 1, 4, C::kVoiceGrid, 1, 0, kNoSwitch | kPre, 0, {}},
        {20, "HB_NoiseImpl", "Noise%d: Noise %d", 1, 2, C::kVoiceGrid, 1, 0, kPre, 0, {}},
        {21, "Quenta3_ExciterImpl", "Excitr%d: Exciter %d", 1, 2, C::kVoiceGrid, 1, 1, kPre, 0, {}},
        {22,
         "Quenta3_HB_ModalResonatorImpl",
         "Modal%d: Modal Resonator %d",
         1,
         2,
         C::kVoiceGrid,
         1,
         1,
         kPre,
         0,
         {}},
        {23, "HB_CombFilterImpl", "Comb%d: Comb Filter %d", 1, 4, C::kVoiceGrid, 1, 1, kPre, 0, {}},
        {24, "Q3MatrixFilterImpl", "Filter%d: Filter %d", 1, 4, C::kVoiceGrid, 1, 3, kPre, 0, {}},
        {25,
         "Quenta3_EqResonatorImpl",
         "EQ%d: Equalizer %d",
         1,
         2,
         C::kVoiceGrid,
         1,
         3,
         kNoSwitch | kPre,
         0,
         {}},
        {26, "HB_DistortionPellor", "Dist%d: Distortion %d", 1, 2, C::kVoiceGrid, 1, 4, kPre, 1, {}},
        {27, "Quenta3_HB_WavefolderImpl", "Folder%d: Wavefolder %d", 1, 2, C::kVoiceGrid, 1, 4, kPre, 1, {}},
        {28, "Quenta3_HB_RingmodImpl", "Ring%d: Ring Modulator %d", 1, 2, C::kVoiceGrid, 1, 4, kPre, 1, {}},
        {29, "HB_ChannelMixer2in1Impl", "Mix%d: Mixer 2in1 %d", 1, 4, C::kVoiceGrid, 1, 5, kPre, 0, {}},
        {30,
         "HB_ChannelMixer4in1Impl",
         "4in1%d: Mixer 4in1 %d",
         1,
         2,
         C::kVoiceGrid,
         1,
         5,
         kPre,
         0,
         {"M4>1%d", "M4>1 %d"}},
        {31,
         "HB_ChannelMixer4in4Impl",
         "4in4%d: Mixer 4in4 %d",
         1,
         2,
         C::kVoiceGrid,
         1,
         5,
         kPre,
         0,
         {"M4>4%d", "M4>4 %d"}},
        {32, "Quenta3_HB_UtilityImpl", "Util%d: Utility %d", 1, 4, C::kVoiceGrid, 1, 5, kPre, 1, {}},
        {33, "Quenta3_GridAmp", "GridAmp: Grid Amp", 0, 1, C::kVoiceCircuit, 1, -1, 0, 0, {}},
        {34, "Quenta3_GridMixer", "GridMix: Grid Mixer", 0, 1, C::kMainLoop, 1, -1, kPre, 0, {}},
        {35, "HB_GridCircuit", "FXGrid: FX Grid", 0, 1, C::kMainLoop, 2, -1, kPre, 6, {}},
        {36, "Quenta3_Reverb2Impl", "Rev%d: Reverb %d", 1, 2, C::kFXGrid, kNo, 2, kNoSwitch | kPre, 0, {}},
        {37, "Quenta3_TextureVerbImpl", "TxVb: Texture", 0, 1, C::kFXGrid, 2, 2, kPre, 0, {}},
        {38, "Quenta3_DelayWrapImpl", "Delay%d: Delay %d", 1, 2, C::kFXGrid, 2, 2, kPre, 0, {}},
        {39, "Quenta3_Delay8TapImpl", "8-Tap%d: 8-Tap %d", 1, 1, C::kFXGrid, 2, 2, kPre, 0, {}},
        {40,
         "Quenta3_StereoEffectImpl",
         "ModFX%d: ModFX %d",
         1,
         4,
         C::kFXGrid,
         2,
         2,
         kPre | kFirstOnly,
         0,
         {"Stro"}},
        {41, "Q3MatrixFilterImpl", "Filter%d: Filter %d", 5, 2, C::kFXGrid, 2, 3, kPre, 0, {}},
        {42,
         "Quenta3_EqResonatorImpl",
         "EQ%d: Equalizer %d",
         3,
         2,
         C::kFXGrid,
         2,
         3,
         kNoSwitch | kPre,
         0,
         {}},
        {43, "HB_DistortionPellor", "Dist%d: Distortion %d", 3, 2, C::kFXGrid, 2, 4, kPre, 0, {}},
        {44, "Quenta3_HB_WavefolderImpl", "Folder%d: Wavefolder %d", 3, 2, C::kFXGrid, 2, 4, kPre, 0, {}},
        {45, "Quenta3_HB_RingmodImpl", "Ring%d: Ring Modulator %d", 3, 2, C::kFXGrid, 2, 4, kPre, 0, {}},
        {46, "Quenta3_HB_CompressorImpl", "Comp%d: Compressor %d", 1, 2, C::kFXGrid, 2, 5, kPre, 0, {}},
        {47, "HB_ChannelMixer2in1Impl", "Mix%d: Mixer 2in1 %d", 5, 2, C::kFXGrid, kNo, 5, kPre, 0, {}},
        {48,
         "HB_ChannelMixer4in1Impl",
         "4in1%d: Mixer 4in1 %d",
         3,
         1,
         C::kFXGrid,
         kNo,
         5,
         kPre,
         0,
         {"M4>1%d"}},
        {49,
         "HB_ChannelMixer4in4Impl",
         "4in4%d: Mixer 4in4 %d",
         3,
         1,
         C::kFXGrid,
         kNo,
         5,
         kPre,
         0,
         {"M4>4%d"}},
        {50, "Quenta3_HB_UtilityImpl", "Util%d: Utility %d", 5, 4, C::kFXGrid, 2, 5, kPre, 0, {}},
        {51, "Quenta3_Master", "MainMix: Main Mixer", 0, 1, C::kMainLoop, 2, -1, 0, 0, {}},
        {52, "HB_Scope", "Scope: Scope", 0, 1, C::kMainLoop, 3, -1, 0, 0, {}},
        {53, "HB_LayerMemory", "LayMem: Layer Memory", 0, 1, C::kMainLoop, 3, -1, 0, 0, {}},
        {54, "HB_ModulePresetLink", "MPreset: Module Presets", 0, 1, C::kMainLoop, 3, -1, 0, 0, {}},
    };
    // The table lives in static storage and its strings are literals, so references to rows and
    // their name pointers can be kept while the program runs.
    return table;
}
