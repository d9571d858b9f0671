// Quenta3_AudioMan::createModules: the module tree, row by row from the module-set table, with the
// links, groups, categories, aliases and configuration each row asks for.

#include "Effects/Mixers/HB_ChannelMixer4in1.h"
#include "Effects/Mixers/HB_ChannelMixer4in4.h"
#include "Effects/Dynamics/Quenta3_HB_Utility.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Modulation/Quenta3_MSEG.h"
#include "Oscillator/Quenta3_Oscillator.h"
#include "Pitch/Quenta3_Pitches.h"
#include "Voices/Tuning/HB_MicroTuningModule.h"

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Render/HB_LayerMemory.h"
#include "Engine/Quenta3_GridAmp.h"
#include "Engine/Quenta3_GridMixer.h"
#include "Engine/Quenta3_ModuleSet.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "Engine/Quentalina3_Adapter.h"
#include "Model/HB_GridCircuit.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Model/HB_ModulationGraph.h"
#include "Model/HB_ModulationMatrix.h"
#include "Modulation/HB_ModMapper.h"
#include "Modulation/ModNoise.h"
#include "Voice/Quenta3_ModExpressionHelper.h"
#include "Voices/Midi/HB_MIDI_Feedback.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

namespace
{

// These numbers are compared with the `row` field of the module-set table, not with a position in
// it, so a row that is renumbered there must be renumbered here too. A row without a constant
// still gets built and placed; it just has no link or special step of its own.
constexpr int32_t kRowMidi = 1;
constexpr int32_t kRowTune = 5;
constexpr int32_t kRowVoice = 6;
constexpr int32_t kRowLogic = 7;
constexpr int32_t kRowModX = 8;
constexpr int32_t kRowModNoise = 9;
constexpr int32_t kRowModGraph = 10;
constexpr int32_t kRowMseg = 12;
constexpr int32_t kRowMappers = 15;
constexpr int32_t kRowPitches = 16;
constexpr int32_t kRowGrid = 17;
constexpr int32_t kRowOsc = 18;
constexpr int32_t kRowModal = 22;
constexpr int32_t kRow4in1 = 30;
constexpr int32_t kRow4in4 = 31;
constexpr int32_t kRowUtilVoice = 32;
constexpr int32_t kRowGridAmp = 33;
constexpr int32_t kRowGridMix = 34;
constexpr int32_t kRowFXGrid = 35;
constexpr int32_t kRow4in13 = 48;
constexpr int32_t kRow4in43 = 49;
constexpr int32_t kRowUtilFX = 50;
constexpr int32_t kRowLayerMemory = 53;

constexpr int32_t kMatrixSlots = 32;
constexpr int32_t kMatrixKindPlain = 1;
constexpr int32_t kMatrixKindXY = 4;
// This bounds how many different parameters can be modulated per note at one time. Once all 16
// have a target, routeParameterModulation gives the next new parameter the modulator whose last
// value is the oldest.
constexpr int32_t kParaMods = 16;
constexpr int32_t kMapperRevision = 20852;
constexpr uint32_t kAllFeedbackChannels = 0xFFFF;

// The voice sources the circuit offers, in the product's order ("Voice Index" is left out).
constexpr int32_t kOfferedVoiceSources[] = {0, 1, 2, 3, 4, 9, 5, 10, 7, 8};

// The three value lists of the layer memory, built once per process and shared by all engines.
struct LayerMemoryLists
{
    // One name per value 0 to 27, alternating by parity: 0 is "Open", 1 is "Close", 26 is "Open"
    // and 27 is "Close". The length has to match the maximum of entry 1 in configureLayerMemory.
    HB_Name32 openClose[28] = {};
    HB_Name32 enabledDisabled[2] = {"Enabled", "Disabled"};
    HB_Name32 sortModes[3] = {"Slot", "Source", "Target"};
    LayerMemoryLists()
    {
        for (int32_t i = 0; i < 28; ++i)
            HB_STD::sprintv(openClose[i], "%s", i % 2 == 0 ? "Open" : "Close");
    }
};

const LayerMemoryLists& layerMemoryLists()
{
    // A function-local static is constructed on the first call, even if several engines are
    // created at once, and lives until the process ends. The arrays therefore outlast any engine
    // that is given a pointer to them.
    static const LayerMemoryLists lists;
    return lists;
}

} // namespace

// Builds nothing for a foreign plug-in ID. Otherwise the table order is the build order, and it
// matters: rows use links such as mTune, mVoice and mGrid that earlier rows have set, and most of
// these links are handed on only once. The preset adapter is added after the last row.
void Quenta3_AudioMan::createModules()
{
    if (static_cast<uint32_t>(getPluginID()) != kQuenta3PluginID) return;
    for (const Quenta3_ModuleRow& row : Quenta3_moduleTable())
        createRow(row);
    addPresetAdapter(new Quentalina3_Adapter(this));
}

// Creates the routers as one chain: each constructor receives the router made before it, and the
// first receives null. The chain runs across the three loops, so with 32 plain matrices and no XY
// matrices "PMod1" follows "MM32".
void Quenta3_AudioMan::createModulationRouters(int32_t matrixCount, int32_t xyMatrixCount, int32_t matrixKind)
{
    HB_ParameterProcessor* previous = nullptr;
    char name[32];
    auto addRouter = [&](HB_ParameterProcessor* router)
    {
        addModule(router);
        // The group is set after addModule, because adding a module to the main loop also gives it
        // a group, which would otherwise replace this one.
        router->setGroup(-1, false, false);
        previous = router;
    };
    for (int32_t i = 1; i <= matrixCount; ++i)
    {
        HB_STD::sprintv(name, "MM%d: ModMatrix %d", i, i);
        addRouter(new HB_ModMatrix(this, name, previous, matrixKind, false));
    }
    for (int32_t i = 1; i <= xyMatrixCount; ++i)
    {
        HB_STD::sprintv(name, "XYMM%d: XY ModMatrix %d", i, i);
        addRouter(new HB_ModMatrix(this, name, previous, kMatrixKindXY, false));
    }
    for (int32_t i = 1; i <= kParaMods; ++i)
    {
        HB_STD::sprintv(name, "PMod%d: ParaMod %d", i, i);
        auto* modulator = new HB_ParaMod(this, name, previous);
        addRouter(modulator);
        addToParaModList(modulator);
    }
}

// The order of the calls is the order in which routeParameterModulation looks for a free
// modulator, so "PMod1" is handed out before "PMod2". Without a list the modulator stays in the
// module tree but receives no per-note values.
void Quenta3_AudioMan::addToParaModList(HB_ParaMod* modulator)
{
    ParaModList* list = getMainLoopCircuit() ? getMainLoopCircuit()->getParaModList() : nullptr;
    if (!list) return;
    list->modulators.push_back(modulator);
    // Covers a modulator made after the voice circuit; finishMember covers those made before it.
    if (list->voiceManager) modulator->setVoiceManager(list->voiceManager);
}

void Quenta3_AudioMan::createRow(const Quenta3_ModuleRow& row)
{
    if (!Quenta3_ModuleFactory::find(row.factoryKey))
    {
        char name[32];
        row.memberName(0, name);
        HB_STD::debugPrint("Quenta3: module row %d (%s, %d of them from \"%s\") not built yet, skipped",
                           row.row, row.factoryKey, row.count, name);
        mSkippedRows.push_back(row.row);
        // Leaving here also leaves out afterRow. If the MIDI row is skipped, for example, the
        // matrices and per-note modulators are not created either.
        return;
    }
    // The three steps depend on their order. Linking comes first because placing and finishing
    // read the member links, and finishing comes last so that the row's group overrides the one
    // received on placing. A null from the factory skips that member only; the rest of the row and
    // afterRow still run.
    for (int32_t k = 0; k < row.count; ++k)
        if (HB_AudioObject* module = createMember(row, k))
        {
            const RowMember m{&row, k};
            linkModule(m, module);
            placeMember(m, module);
            finishMember(m, module);
        }
    afterRow(row);
}

// The factory result is called without a check, so the row's key must be registered; createRow has
// tested that before it gets here.
HB_AudioObject* Quenta3_AudioMan::createMember(const Quenta3_ModuleRow& row, int32_t index)
{
    char name[32];
    row.memberName(index, name);
    Quenta3_ModuleArgs args;
    args.index = index;
    args.argument = row.argument;
    // Passes the address of the list, not its contents. While a module is being constructed the
    // list holds only the preset modules finished before it.
    args.presetModules = &mPresetModules;
    HB_AudioObject* module = Quenta3_ModuleFactory::find(row.factoryKey)(this, name, args);
    if (module && (row.flags & kQuenta3RowNoActiveSwitch)) module->removeTypeFlags(kAOFlagActiveSwitch);
    return module;
}

// Every pitch module reads the microtuning and the voice circuit; the others follow "PG1".
void Quenta3_AudioMan::linkPitches(int32_t k)
{
    Quenta3_Pitches* pitches = mPitch[k];
    if (!pitches) return;
    // A missing tuning module, or one that does not offer the interface, results in a null
    // provider here.
    pitches->setTuningProvider(dynamic_cast<IMicroTuningProvider*>(mTune));
    pitches->setVoiceCircuit(mVoice);
    // Members are built in ascending index, so "PG1" is already linked when the second pitch
    // module arrives.
    if (k > 0) pitches->setMainPitchModule(mPitch[0]);
}

// The index goes straight into the fixed arrays, so the table's counts must fit them: at most 4
// oscillators, pitch modules and MSEGs, and 2 modal modules. A module of another class leaves its
// link null, which later steps treat as absent.
void Quenta3_AudioMan::linkModule(const RowMember& m, HB_AudioObject* module)
{
    const int32_t k = m.index;
    switch (m.row->row)
    {
    case kRowMidi:
        mMidi = dynamic_cast<HB_MIDI_Feedback*>(module);
        break;
    case kRowTune:
        mTune = module;
        break;
    case kRowVoice:
        mVoice = dynamic_cast<HB_SimpleBufferedVoiceCircuit*>(module);
        break;
    case kRowModGraph:
        mModGraph = dynamic_cast<HB_ModulationGraph*>(module);
        break;
    case kRowMseg:
        mMseg[k] = dynamic_cast<Quenta3_MSEG*>(module);
        break;
    case kRowPitches:
        mPitch[k] = dynamic_cast<Quenta3_Pitches*>(module);
        linkPitches(k);
        break;
    case kRowGrid:
        mGrid = dynamic_cast<HB_GridCircuit*>(module);
        break;
    case kRowOsc:
        mOsc[k] = dynamic_cast<Quenta3_Oscillator*>(module);
        break;
    case kRowModal:
        mModal[k] = module;
        break;
    case kRow4in1:
        m4in1[k] = dynamic_cast<HB_ChannelMixer4in1Impl*>(module);
        break;
    case kRow4in13:
        // Shares its array with row 30, which may therefore fill only slots 0 and 1. Rows 31 and
        // 49 divide m4in4 in the same way.
        m4in1[2] = dynamic_cast<HB_ChannelMixer4in1Impl*>(module);
        break;
    case kRow4in4:
        m4in4[k] = dynamic_cast<HB_ChannelMixer4in4Impl*>(module);
        break;
    case kRow4in43:
        m4in4[2] = dynamic_cast<HB_ChannelMixer4in4Impl*>(module);
        break;
    case kRowUtilVoice:
        mUtil[k] = dynamic_cast<Quenta3_HB_UtilityImpl*>(module);
        break;
    case kRowUtilFX:
        // The second half of the array: member 1 of this row goes to mUtil[5], while the voice row
        // keeps slots 0 to 3.
        mUtil[4 + k] = dynamic_cast<Quenta3_HB_UtilityImpl*>(module);
        break;
    case kRowGridAmp:
        mGridAmp = dynamic_cast<Quenta3_GridAmp*>(module);
        break;
    case kRowGridMix:
        mGridMix = dynamic_cast<Quenta3_GridMixer*>(module);
        break;
    case kRowMappers:
        // the product's mappers step: a step arrives at once, unsmoothed
        if (auto* mapper = dynamic_cast<HB_ModMapper*>(module)) mapper->smoothOutput = false;
        break;
    case kRowFXGrid:
        mFXGrid = dynamic_cast<HB_GridCircuit*>(module);
        break;
    default:
        break;
    }
}

void Quenta3_AudioMan::placeMember(const RowMember& m, HB_AudioObject* module)
{
    const int32_t row = m.row->row;
    if (row == kRowVoice) return; // joins the main loop once its voice logic is attached
    // With a voice circuit present, the logic becomes part of the circuit and the table's
    // container is ignored. Without one, it is placed like any other module.
    if (row == kRowLogic && mVoice)
    {
        mVoice->addVoiceLogic(dynamic_cast<HB_VoiceManager::VoiceLogicModule*>(module));
        module->setHost(getHost());
        addModule(mVoice); // gives the circuit and its logic the main loop's group
        return;
    }
    // The mixer is registered with the circuit in addition to being placed, so the code continues
    // to the container below.
    if (row == kRowGridMix && mVoice && mGridMix) mVoice->setVoiceMixer(mGridMix);
    if (row == kRowLayerMemory) configureLayerMemory(module);
    HB_AudioObject* container = nullptr;
    switch (m.row->container)
    {
    case Quenta3_Container::kMainLoop:
        addModule(module);
        return;
    case Quenta3_Container::kVoiceCircuit:
        container = mVoice;
        break;
    case Quenta3_Container::kModGraph:
        container = mModGraph;
        break;
    case Quenta3_Container::kVoiceGrid:
        container = mGrid;
        break;
    case Quenta3_Container::kFXGrid:
        container = mFXGrid;
        break;
    }
    if (!container)
    {
        HB_STD::debugPrint("ERROR: Quenta3: no container for \"%s\"", module->getName());
        delete module;
        return;
    }
    container->add(module);
    module->setHost(getHost());
}

void Quenta3_AudioMan::finishMember(const RowMember& m, HB_AudioObject* module)
{
    const Quenta3_ModuleRow& row = *m.row;
    if (row.category >= 0) module->setCategoryIndex(row.category);
    // Runs after placement, so an explicit group from the table wins over the one given by the
    // container.
    if (row.group != kQuenta3NoExplicitGroup) module->setGroup(row.group, false, false);
    if (!(row.flags & kQuenta3RowAliasFirstOnly) || m.index == 0)
        for (const char* pattern : row.aliases)
            if (pattern)
            {
                char alias[32];
                // The pattern serves as the format string and receives one integer, the member's
                // number counted from `first`. With `first` 1 and index 2, a pattern "X%d" gives
                // "X3".
                HB_STD::sprintv(alias, pattern, row.first + m.index);
                module->setAlias(alias);
            }
    if (row.flags & kQuenta3RowPresets) mPresetModules.push_back(module);
    if (row.row == kRowMidi && mMidi) mMidi->setSendMask(kAllFeedbackChannels);
    if (row.row == kRowVoice && mVoice)
    {
        // the per-note modulators already made learn which voice plays which note
        ParaModList* list = getMainLoopCircuit() ? getMainLoopCircuit()->getParaModList() : nullptr;
        if (list)
        {
            list->voiceManager = mVoice;
            for (HB_ParaMod* modulator : list->modulators)
                modulator->setVoiceManager(mVoice);
        }
    }
    // Comes after the general group step above, so group 1 holds for the voice logic whatever the
    // table says.
    if (row.row == kRowLogic) module->setGroup(1, false, false);
    if (row.row == kRowModX)
        if (auto* modX = dynamic_cast<Quenta3_ModExpressionHelper*>(module))
        {
            modX->setVoiceManager(mVoice);
            modX->registerProductExpressions();
            mModX = modX;
        }
    if (row.row == kRowModNoise && mVoice && dynamic_cast<ModNoise*>(module))
        mVoice->setGroupProcess(module, &ModNoise::processVoice, &ModNoise::processGroup);
    if (row.row == kRowGridAmp && mGridAmp)
    {
        mGridAmp->setVoiceCircuit(mVoice);
        mGridAmp->tellDischarge();
    }
}

// Runs once per built row, after its last member, for steps that concern the row as a whole.
void Quenta3_AudioMan::afterRow(const Quenta3_ModuleRow& row)
{
    switch (row.row)
    {
    case kRowMidi:
        if (getMainLoop()) getMainLoop()->setGroup(3, false, false);
        // Makes 48 routers: 32 plain matrices, no XY matrices and the 16 per-note modulators.
        createModulationRouters(kMatrixSlots, 0, kMatrixKindPlain);
        break;
    case kRowModX:
        configureVoiceCircuit();
        break;
    case kRowMappers:
        HB_ModMapper::setStepCountRevision(kMapperRevision);
        break;
    default:
        break;
    }
}

void Quenta3_AudioMan::configureVoiceCircuit()
{
    if (!mVoice) return;
    // The elements are listed one by one, so a source added to kOfferedVoiceSources is offered
    // only once it is listed here as well. Positions count, not values: position 5 passes source 9
    // and position 6 passes source 5.
    mVoice->buildModulationKinds({kOfferedVoiceSources[0], kOfferedVoiceSources[1], kOfferedVoiceSources[2],
                                  kOfferedVoiceSources[3], kOfferedVoiceSources[4], kOfferedVoiceSources[5],
                                  kOfferedVoiceSources[6], kOfferedVoiceSources[7], kOfferedVoiceSources[8],
                                  kOfferedVoiceSources[9]});
    mVoice->setSilentVoiceMode(HB_AbstractBufferedVoiceCircuit::kSilentRenderLastVoice);
    mVoice->setSettleTime(0.f);
    mVoice->setSharedVoiceQueue(1);
}

void Quenta3_AudioMan::configureLayerMemory(HB_AudioObject* module)
{
    auto* memory = dynamic_cast<HB_LayerMemory*>(module);
    if (!memory) return;
    struct Entry
    {
        const char* longName;
        int32_t maximum; // every minimum is 0
    };
    // The position in this table is the entry number used by the setValueList calls below.
    // Inserting a line in the middle shifts those numbers, and HB_LayerMemory::kNumEntries has to
    // grow with the table.
    static constexpr Entry kEntries[HB_LayerMemory::kNumEntries] = {
        {"Main Selector", 2},
        {"Main Plus Editors", 27},
        {"Bottom Selectors", 27},
        {"Plot 1", 1},
        {"Plot 2", 1},
        {"Plot 3", 1},
        {"Plot 4", 1},
        {"Plot 5", 1},
        {"Plot 6", 1},
        {"Plot 7", 1},
        {"Plot 8", 1},
        {"ModMatrixSortMode", 2},
        {"Modal 1 Readout", 1},
        {"Modal 2 Readout", 1},
        {"Main Grid", 6},
    };
    for (int32_t i = 0; i < HB_LayerMemory::kNumEntries; ++i)
        memory->setEntry(i, kEntries[i].longName, 0, kEntries[i].maximum);
    const LayerMemoryLists& lists = layerMemoryLists();
    memory->setValueList(1, lists.openClose, 28);
    // Entries 3 to 10 are "Plot 1" to "Plot 8". Their value 0 reads "Enabled" and 1 reads
    // "Disabled", the reverse of a usual on/off switch.
    for (int32_t entry = 3; entry <= 10; ++entry)
        memory->setValueList(entry, lists.enabledDisabled, 2);
    memory->setValueList(11, lists.sortModes, 3);
    memory->setCharacteristics();
}
