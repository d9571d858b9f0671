// HB_VST3_Processor: construction, interface lookup, initialize and terminate, setupProcessing,
// latency, the engine's host callback and the main-thread tick that drives the engine's idle timer.

#include "HB_VST3_Processor.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Programs/HB_AudioManPrograms.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Preferences/HB_IAudioPreferences.h"
#include "Engine/Instances/HB_PluginClassIds.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Files/HB_MacUtils.h"
#include "Platform/mac/CFRunLoopTimer.h"
#include "HB_VST3_ViewInterface.h"
#include "OstrelParameter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// The host program's name, read once per bundle load.
const std::string& processName()
{
    static const std::string name = HB_MacUtils::getProcessName();
    return name;
}

double wallClockSeconds()
{
    // System time can jump when the clock is set, so this suits a time stamp such as createdTime,
    // not the measuring of intervals; the tick uses RunLoopTimers::now for that.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Default arrangement by channel count (0..8).
constexpr SpeakerArrangement kDefaultArrangements[9] = {0, 0x80000, 3, 7, 15, 55, 63, 1591, 1599};

} // namespace

SpeakerArrangement HB_VST3_defaultArrangement(uint32_t channels)
{
    // The entries are speaker bit masks with as many bits set as there are channels: 6 gives 63, 8
    // gives 1599. A count of 12 is clamped to index 8, which keeps the read inside the nine
    // entries.
    return kDefaultArrangements[std::min<uint32_t>(channels, 8)];
}

HB_VST3_Processor::HB_VST3_Processor(uint32_t code) : pluginCode(code)
{
    // Several names may lead to one value, as "Saw" and "saw up" both give "saw". Keys compare
    // case-sensitively, hence the separate entries for "Triangle" and "triangle".
    waveformNameMap = {{"sine", "sine"},         {"Triangle", "triangle"}, {"triangle", "triangle"},
                       {"Saw", "saw"},           {"saw up", "saw"},        {"Pulse", "square"},
                       {"sqr hi-lo", "square"},  {"rand glide", "noise"},  {"Noise", "noise"}};
    filterNameMap = {{"LP 24db", "resonant_lo_pass"}, {"LP 12db", "lo_pass"}, {"HP", "hi_pass"}, {"BP", "band_pass"}};
    channelMap.fill('8');
}

// The view and the timer go before the engine because both can reach into it. An engine is still
// present here when terminate has not reset it; this path then ends it with shutdown rather than
// closeForHost.
HB_VST3_Processor::~HB_VST3_Processor()
{
    HB_STD::debugPrint("HB_VST3_Processor::~HB_VST3_Processor");
    releaseView();
    unregisterRunLoopTimer();
    if (engine)
        HB_CATCH_AT_BOUNDARY("HB_VST3_Processor::~HB_VST3_Processor", {
            engine->shutdown();
            engine.reset();
        });
    if (componentHandler) componentHandler->release();
    if (nksHost) nksHost->release();
}

HB_VST3_Processor_Q3MD::HB_VST3_Processor_Q3MD() : HB_VST3_Processor(0x51334D44) {}
HB_VST3_Processor_Q3MD::~HB_VST3_Processor_Q3MD() = default;

// One object answers for all its interfaces, each through its own base pointer. Success adds a
// reference the caller must release; on failure *obj is null, because it is cleared before the
// first comparison.
tresult HB_VST3_Processor::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    auto answer = [&](auto* as)
    {
        *obj = as;
        addRef();
        return kResultOk;
    };
    if (sameId(iid, IEditController::iid)) return answer(static_cast<IEditController*>(this));
    if (sameId(iid, IMidiMapping::iid)) return answer(static_cast<IMidiMapping*>(this));
    if (sameId(iid, IUnitInfo::iid)) return answer(static_cast<IUnitInfo*>(this));
    if (Presonus::IGainReductionInfo::kIdConfirmed && sameId(iid, Presonus::IGainReductionInfo::iid))
    {
        // This answer depends on the moment: before initialize and after terminate there is no
        // engine to ask, and an engine without gain reduction declines the interface. The same
        // query can therefore succeed later on the same object.
        if (!engine) return kNotInitialized;
        if (!engine->hasGainReduction()) return kNotImplemented;
        return answer(static_cast<Presonus::IGainReductionInfo*>(this));
    }
    if (nks::INKS1Plugin::kIdConfirmed && sameId(iid, nks::INKS1Plugin::iid))
        return answer(static_cast<nks::INKS1Plugin*>(this));
    if (nks::INKSMetadataPlugin::kIdConfirmed && sameId(iid, nks::INKSMetadataPlugin::iid))
        return answer(static_cast<nks::INKSMetadataPlugin*>(this));
    if (sameId(iid, IAudioProcessor::iid)) return answer(static_cast<IAudioProcessor*>(this));
    if (sameId(iid, IProcessContextRequirements::iid)) return answer(static_cast<IProcessContextRequirements*>(this));
    if (sameId(iid, IComponent::iid)) return answer(static_cast<IComponent*>(this));
    if (sameId(iid, IPluginBase::iid)) return answer(static_cast<IPluginBase*>(static_cast<IComponent*>(this)));
    if (sameId(iid, IConnectionPoint::iid)) return answer(static_cast<IConnectionPoint*>(this));
    // IComponent and IEditController both lead to FUnknown, so a direct cast would be ambiguous.
    // Always going through IComponent also gives every FUnknown query the same pointer, which is
    // how COM-style callers compare object identity.
    if (sameId(iid, FUnknown::iid)) return answer(static_cast<FUnknown*>(static_cast<IComponent*>(this)));
    return kNoInterface;
}

bool HB_VST3_Processor::isTypeOf(const char* name, bool askBases) const
{
    if (!name) return false;
    if (std::strcmp(name, "HB_VST3_Processor") == 0) return true;
    if (!askBases) return false;
    for (const char* base : {"AudioEffect", "Component", "ComponentBase", "FObject"})
        if (std::strcmp(name, base) == 0) return true;
    return false;
}

// --- initialize and terminate ---

void HB_VST3_Processor::readHostName(FUnknown* context)
{
    // This name stays when the context is null, offers no IHostApplication or fails to give its
    // name. The interface reference taken by the query is released as soon as the text is copied.
    std::string name = "Unknown";
    IHostApplication* application = nullptr;
    TUID id;
    writeId(IHostApplication::iid, id);
    if (context && context->queryInterface(id, reinterpret_cast<void**>(&application)) == kResultOk && application)
    {
        String128 text{};
        if (application->getName(text) == kResultOk) name = utf16ToUtf8(text, 128, 255);
        application->release();
    }
    std::string lower = name;
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // the bytes of a non-ASCII UTF-8 name would be where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // the one host that lists programs itself: its name, or any piece of it
    noProgramParameter = std::string_view("cubase").find(lower) != std::string_view::npos;
}

// Brings the engine up in a fixed order: it learns its host and API names before engage, and the
// start-up program is named before parameter values are read as defaults. An exception here is
// handled by initialize, which discards the engine.
void HB_VST3_Processor::startEngine()
{
    HB_STD::debugPrint("INIT AudioProcessor %d", static_cast<int32_t>(reinterpret_cast<intptr_t>(this)));
    engine = makeEngine();
    engine->getSilenceGate().setEditorShown(false); // until a view is attached
    engine->setHostName(processName().c_str());
    engine->setPluginAPI("VST3");
    engine->engage();
    if (HB_ParaMan* manager = engine->getParaMan()) manager->setMeterListener(this);
    engine->nameStartupProgram();
    createdTime = wallClockSeconds();
    // Set only after engage and the start-up program, so engine notifications from those steps do
    // not reach this processor or leave restart flags behind.
    engine->setHostCallback(&HB_VST3_Processor::hostCallback, this);
    findControllerDisplayIds();
    int32_t value = 0;
    prefixParamNamesWithModule = engine->getPreference("PrefixParamNamesWithModule", &value) && value != 0;
    value = 0;
    shortModuleName = engine->getPreference("ShortModuleName", &value) && value != 0;
    // a host's reset to default gives the start-up sound, as the CLAP plug-in reports it
    startupNormalized.assign(static_cast<size_t>(publishedCount()), 0.0);
    // Fills one slot per published id. An id the engine has no parameter for gets NaN, which
    // cannot be mistaken for a real default such as 0.0.
    for (int32_t id = 0; id < publishedCount(); ++id)
        if (const HB_parameter* p = engine->getParamInfo(id, true))
            startupNormalized[static_cast<size_t>(id)] = HB_VST3_normalize(*p, engine->getParameterValue(id, true));
        else
            startupNormalized[static_cast<size_t>(id)] = std::nan("");
    const HB_IAudioPreferenceValue* reset = engine->getPreference("ResetMidiCtrls");
    resetMidiCtrlsOnPlay = reset && reset->getText() == "YES";
    HB_STD::debugPrint("Created AudioMan at %d", static_cast<int32_t>(reinterpret_cast<intptr_t>(engine.get())));
    HB_STD::debugPrint("/ INIT AudioProcessor %d", static_cast<int32_t>(reinterpret_cast<intptr_t>(this)));
    const HB_ProcessDescription* d = engine->getProcessDescription();
    std::string sub = d ? d->sub : "";
    std::transform(sub.begin(), sub.end(), sub.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    HB_ClassId compatible;
    makeCompatibleClassId(compatible, pluginCode, sub.c_str(), false);
    HB_STD::debugPrint("sub %s myFUID: %s", d ? d->sub : "", compatible.toRegistryString().c_str());
}

std::unique_ptr<Quenta3_AudioMan> HB_VST3_Processor::makeEngine()
{
    return std::make_unique<Quenta3_AudioMan>(static_cast<int32_t>(pluginCode));
}

// Searches the engine's internal index range, not the published one. The slot follows the order of
// kNames: "rCA" found at index 40 sets controllerDisplayIds[2] to 40. A name not found leaves its
// slot as it was, -1 on a fresh object; of duplicates the last index wins.
void HB_VST3_Processor::findControllerDisplayIds()
{
    static constexpr const char* kNames[6] = {"rMW", "rPW", "rCA", "rCB", "rCC", "rCD"};
    const int32_t count = engine->getNumParameters(false);
    for (int32_t i = 0; i < count; ++i)
        if (const HB_parameter* p = engine->getParamInfo(i, false))
            for (size_t k = 0; k < 6; ++k)
                if (std::strcmp(p->shortName, kNames[k]) == 0) controllerDisplayIds[k] = i;
}

void HB_VST3_Processor::addBuses()
{
    const HB_ProcessDescription* d = engine->getProcessDescription();
    SpeakerArrangement arrangement = SpeakerArr::kStereo;
    // One arrangement serves all audio buses. A minimum of 6 channels gives the six-channel mask,
    // a maximum of 1 gives mono, and a range of 1 to 2 matches neither branch and stays stereo, as
    // does a missing description.
    if (d && d->channelsPerBusMin >= 3)
        arrangement = HB_VST3_defaultArrangement(d->channelsPerBusMin);
    else if (d && d->channelsPerBusMax <= 1)
        arrangement = HB_VST3_defaultArrangement(d->channelsPerBusMax);
    const uint32 active = BusInfo::kDefaultActive;
    if (d && d->inputBusses >= 1) addAudioInput(u"Audio Input", arrangement, kMain, active);
    if (d && d->inputBusses >= 2) addAudioInput(u"Audio Sidechain", arrangement, kAux, active);
    addAudioOutput(u"Audio Output", arrangement, kMain, active);
    addEventInput(u"Midi In", 16, kMain, active);
}

// The base class comes first, and its failure leaves no engine behind. If a later step throws, the
// engine is dropped and the base terminated again, so the host sees a plain error code. The timer
// is registered last, so that path has none to undo.
tresult HB_VST3_Processor::initialize(FUnknown* context)
{
    const tresult base = Vst3AudioEffect::initialize(context);
    if (base != kResultOk) return base;
    try
    {
        readHostName(context);
        startEngine();
        addBuses();
    }
    catch (...)
    {
        HB_STD::logBoundaryException("HB_VST3_Processor::initialize");
        engine.reset();
        Vst3AudioEffect::terminate();
        return kInternalError;
    }
    // Until the first initialize gets here, mainThread holds the id of no thread, so
    // tickMainThread refuses every call while the engine is still being set up.
    mainThread = std::this_thread::get_id();
    registerRunLoopTimer(context);
    return kResultOk;
}

// Undoes initialize in reverse: editor and timer stop first, then the engine they use is closed
// and freed, then the base class. Later calls find engine null, which the methods here test before
// using it.
tresult HB_VST3_Processor::terminate()
{
    HB_STD::debugPrint("HB_VST3_Processor::terminate");
    if (viewInterface) viewInterface->removed(); // the editor never outlives the engine it shows
    unregisterRunLoopTimer();
    if (engine)
        HB_CATCH_AT_BOUNDARY("HB_VST3_Processor::terminate", {
            engine->closeForHost();
            engine.reset();
        });
    return Vst3AudioEffect::terminate();
}

tresult HB_VST3_Processor::setActive(TBool state)
{
    if (engine) engine->setHostMayProcess(state != 0);
    return Vst3AudioEffect::setActive(state);
}

tresult HB_VST3_Processor::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 HB_VST3_Processor::getLatencySamples()
{
    const HB_ProcessDescription* d = engine ? engine->getProcessDescription() : nullptr;
    const uint32 samples = d ? d->latencySamples : 0;
    // The flag only limits the log to one line per reported change; the latency itself is read
    // from the engine's description on each call, and is 0 without an engine.
    if (latencyChanged)
    {
        HB_STD::debugPrint("HB_VST3_Processor::getLatencySamples (%d)", static_cast<int32_t>(samples));
        latencyChanged = false;
    }
    return samples;
}

tresult HB_VST3_Processor::setupProcessing(ProcessSetup& setup)
{
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    if (!engine) return kNotInitialized;
    // The finite test is needed besides the range: NaN compares false with both limits and would
    // pass them. Rates of exactly 1000 and 1536000 are accepted.
    if (!std::isfinite(setup.sampleRate) || setup.sampleRate < 1000.0 || setup.sampleRate > 1536000.0)
        return kInvalidArgument; // the engine sizes its buffers by it
    processMode = setup.processMode;
    engine->renderModeChanged(setup.processMode != kRealtime ? 1 : 0);
    if (globalData* g = engine->getGlobalData()) g->setSampleRate(setup.sampleRate);
    // Comes after the new rate is stored, so the engine restarts with it. Every mode other than
    // kRealtime was passed on above as 1.
    engine->reset();
    return Vst3AudioEffect::setupProcessing(setup);
}

// --- engine-side changes ---

void HB_VST3_Processor::parameterChanged(int32_t index, float value)
{
    // Changes are queued only while process runs; outside it they are ignored here. Once 1024
    // entries are waiting further ones are dropped, so the fixed array is never overrun and
    // nothing is allocated during the block.
    if (!processing || parameterChangeCount >= HB_VST3::kParameterChangeCapacity) return;
    parameterChangeQueue[static_cast<size_t>(parameterChangeCount++)] = {index, value};
}

// --- the main thread's tick ---

tresult HB_VST3_Processor::RunLoopTimer::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // The timer answers for its own two interfaces only and does not pass other ids to the
    // processor. Its reference count, however, is the processor's, so a host holding the timer
    // keeps the whole plug-in alive.
    if (!sameId(iid, FUnknown::iid) && !sameId(iid, Linux::ITimerHandler::iid)) return kNoInterface;
    *obj = static_cast<Linux::ITimerHandler*>(this);
    addRef();
    return kResultOk;
}

void HB_VST3_Processor::registerRunLoopTimer(FUnknown* context)
{
    TUID id;
    writeId(Linux::IRunLoop::iid, id);
    Linux::IRunLoop* loop = nullptr;
    if (!context || context->queryInterface(id, reinterpret_cast<void**>(&loop)) != kResultOk || !loop) return;
    // The period is 0.05 * 1000 = 50 milliseconds. A refusal does not fail initialize: runLoop
    // stays null, which lets tickMainThread accept the host's own calls instead. On success the
    // reference from the query is kept until unregisterRunLoopTimer.
    if (loop->registerTimer(&runLoopTimer, static_cast<uint64>(HB_VST3::kIdleSeconds * 1000.0)) != kResultOk)
    {
        HB_STD::debugPrint("HB_VST3_Processor: the host's run loop refused a timer");
        loop->release();
        return;
    }
    runLoop = loop;
}

void HB_VST3_Processor::unregisterRunLoopTimer()
{
    // Makes a second call harmless: both terminate and the destructor come through here, and the
    // pointer is cleared after the first.
    if (!runLoop) return;
    runLoop->unregisterTimer(&runLoopTimer);
    runLoop->release();
    runLoop = nullptr;
}

bool HB_VST3_Processor::tickMainThread(bool fromTimer)
{
    // The ticking flag stops re-entry, for instance when work done in a tick leads back to a call
    // that ticks. It can be a plain bool because the thread test admits a single thread.
    if (!engine || ticking || std::this_thread::get_id() != mainThread) return false;
    const double now = RunLoopTimers::now();
    // Applies to calls that do not come from the timer: after a tick at 10.00 s one at 10.03 is
    // refused and one at 10.06 is not. The initial -1 lets the first call through. Timer calls
    // skip the test, so one that fires slightly early still counts.
    if (!fromTimer && lastTickTime >= 0.0 && now - lastTickTime < HB_VST3::kIdleSeconds) return false;
    if (!fromTimer && runLoop) return false; // the host's timer drives it
    ticking = true;
    lastTickTime = now;
    HB_CATCH_AT_BOUNDARY("HB_VST3_Processor run loop", {
        applyPendingProgram();
        RunLoopTimers::main().tick();
        // a host's reset to default gives the start-up sound, as the CLAP plug-in reports it
    startupNormalized.assign(static_cast<size_t>(publishedCount()), 0.0);
    for (int32_t id = 0; id < publishedCount(); ++id)
        if (const HB_parameter* p = engine->getParamInfo(id, true))
            startupNormalized[static_cast<size_t>(id)] = HB_VST3_normalize(*p, engine->getParameterValue(id, true));
        else
            startupNormalized[static_cast<size_t>(id)] = std::nan("");
    const HB_IAudioPreferenceValue* reset = engine->getPreference("ResetMidiCtrls");
        resetMidiCtrlsOnPlay = reset && reset->getText() == "YES";
    });
    ticking = false;
    return true;
}

// A program change taken on the audio thread loads its preset here.
void HB_VST3_Processor::applyPendingProgram()
{
    // Taking the number and writing -1 in one atomic step loads each request once and cannot wipe
    // out one stored in between. There is a single slot, so a newer program replaces one not yet
    // loaded.
    const int32_t program = pendingProgram.exchange(-1);
    if (program < 0) return;
    char name[64] = {};
    engine->getPrograms().setMidiProgram(program, name);
    pendingRestartFlags.fetch_or(kParamValuesChanged | kParamTitlesChanged);
    presetChangedForEditor();
}

void HB_VST3_Processor::flushRestartFlags()
{
    // Without a handler the flags stay set and are delivered by a flush after one is installed.
    // The exchange below takes all bits at once, so a flag raised meanwhile waits for the next
    // flush.
    if (!componentHandler) return;
    const int32_t flags = pendingRestartFlags.exchange(0);
    if (flags != 0) componentHandler->restartComponent(flags);
}

// --- the engine's host callback ---

void HB_VST3_Processor::hostCallback(int32_t type, int32_t value, void* processor)
{
    // The void pointer must have been made from an HB_VST3_Processor pointer, as startEngine does
    // with this. With several base classes, a pointer to one of them could have another address
    // and the cast would not correct it.
    if (auto* self = static_cast<HB_VST3_Processor*>(processor))
        HB_CATCH_AT_BOUNDARY("HB_VST3_Processor::hostCallback", self->hostCallbackHandler(type, value));
}

void HB_VST3_Processor::reportEngineParameter(int32_t index)
{
    const HB_parameter* p = engine->getParamInfo(index, false);
    if (!p || (p->type & 0xFF) == k_complex || !(p->flags & kParamFlagAutomatable)) return;
    // the controller's own value is the engine's; the host hears of it from the block's output
    // changes, so only the editor is refreshed here (setting it again through its normalised value
    // would round the engine's value: a loaded 83 became 83.00001)
    showInEditor(p->paramNumber);
}

// Most changes only set bits here, and type 11 hands them to the host. Types 2 and 3 arriving
// before one flush thus become a single restartComponent call with both flags.
void HB_VST3_Processor::hostCallbackHandler(int32_t type, int32_t value)
{
    // Also covers teardown: unique_ptr::reset clears its pointer before deleting, so a
    // notification from the engine's destructor stops here instead of using a half-destroyed
    // engine.
    if (!engine) return;
    switch (type)
    {
    case 1:
        reportEngineParameter(value);
        break;
    case 2:
        pendingRestartFlags.fetch_or(kParamValuesChanged);
        break;
    case 3:
    {
        const HB_ProcessDescription* d = engine->getProcessDescription();
        HB_STD::debugPrint("%s VST3 telling %s host about latency change on next timer, host should request "
                           "number of latency samples next",
                           d ? d->sub : "", engine->getHostName());
        latencyChanged = true;
        pendingRestartFlags.fetch_or(kLatencyChanged);
        break;
    }
    case 4:
        if (nksHost)
            for (int32_t key = 0; key < 128; ++key)
            {
                // The second byte scales 0..100 to 0..15 in integer arithmetic, rounding down: 50
                // gives 7 and 100 gives 15. Each of the 128 keys gets its own two-byte message.
                uint8_t bytes[2] = {static_cast<uint8_t>(key), static_cast<uint8_t>(value * 15 / 100)};
                nksHost->nksMessage(nks::selector('K', 'I', 20), 2, bytes);
            }
        break;
    case 5:
        // the NKS host interface's id is unconfirmed: no host is asked for it
        std::printf("NKS logging isNKSHost %s\n", nksHost ? "true" : "false");
        if (nksHost) pendingRestartFlags.fetch_or(kParamTitlesChanged);
        break;
    case 8:
        pendingRestartFlags.fetch_or(kMidiCCAssignmentChanged);
        break;
    case 11:
        flushRestartFlags();
        break;
    case 12:
        pendingRestartFlags.fetch_or(kParamTitlesChanged);
        break;
    default:
        break;
    }
}
