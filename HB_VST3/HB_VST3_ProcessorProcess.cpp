// HB_VST3_Processor on the audio thread: one host block in four steps, always all four: the
// host's parameter queues (the last point of each, at the start of the block), note events,
// transport and block set-up, then the channels, the render and the engine's own changes back
// to the host. Nothing here allocates, waits or touches a file: a program change is handed to
// the main thread.

#include "HB_VST3_Processor.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_RealTimeThread.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Render/HB_LoadGate.h"
#include "OstrelParameter.h"

#include <algorithm>
#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// 0..127 from a normalised value, as hosts' controller values round.
int32_t midiValue(double x)
{
    return static_cast<int32_t>(std::floor(static_cast<float>(x * 127.0) + 0.5f));
}

int32_t eventChannel(int16 channel)
{
    return static_cast<uint16_t>(channel) <= 15 ? channel : 0;
}

float eventNote(int16 pitch, float tuningCents)
{
    const float note = static_cast<float>(std::clamp<int32_t>(pitch, 0, 127));
    return std::isfinite(tuningCents) ? note + tuningCents / 100.f : note;
}

// Engine channel code of a speaker, as a digit of the channel-map text; '8' for none.
char speakerCode(Speaker speaker)
{
    switch (speaker)
    {
    case 1ull << 0: return '0';  // L
    case 1ull << 1: return '1';  // R
    case 1ull << 2: return '2';  // C
    case 1ull << 3: return '3';  // LFE
    case 1ull << 9: return '4';  // Sl
    case 1ull << 10: return '5'; // Sr
    case 1ull << 4: return '6';  // Ls
    case 1ull << 5: return '7';  // Rs
    case 1ull << 19: return '0'; // M
    default:
        HB_STD::debugPrint("VST3: Unsupported speaker type %d", static_cast<int32_t>(speaker));
        return '8';
    }
}

// Marks the block's span, in which engine-side changes are queued for the host.
struct ProcessingFlag
{
    explicit ProcessingFlag(bool& flag) : mFlag(flag) { flag = true; }
    ~ProcessingFlag() { mFlag = false; }
    bool& mFlag;
};

} // namespace

tresult HB_VST3_Processor::process(ProcessData& data)
{
    const HB_RealTime::Scope realTime(HB_RealTime::Role::kAudio);
    if (!engine) return kResultOk;
    globalData* g = engine->getGlobalData();
    if (!g) return kResultOk;
    // while a state load writes the patch, the block stands aside: silent, the host's changes and
    // events kept for the block after the load, and nothing read that the load writes
    const HB_HostBlockTurn turn(*engine);
    if (data.inputParameterChanges) applyParameterChanges(*data.inputParameterChanges);
    if (data.inputEvents) applyEvents(*data.inputEvents);
    const int32_t numSamples = std::max<int32_t>(data.numSamples, 0);
    setTransport(data.processContext, numSamples);
    if (!mapChannels(data)) return kResultOk;
    if (quadroAdapted)
    {
        g->surroundAdapted = 1;
        quadroAdapted = false;
    }
    if (secondSurroundFlag)
    {
        g->surroundAdapted2 = 1;
        secondSurroundFlag = false;
    }
    {
        const ProcessingFlag flag(processing);
        engine->render();
    }
    if (!turn.entered()) return kResultOk; // the engine's own changes go out with a later block
    sendParameterChanges(data.outputParameterChanges);
    parameterChangeCount = 0;
    return kResultOk;
}

tresult HB_VST3_Processor::process22175(ProcessData& data)
{
    return process(data);
}

// --- step 1: the host's parameter queues ---

void HB_VST3_Processor::applyParameterChanges(IParameterChanges& changes)
{
    const int32 count = changes.getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        IParamValueQueue* queue = changes.getParameterData(i);
        if (!queue) continue;
        const int32 points = queue->getPointCount();
        int32 offset = 0;
        ParamValue value = 0.0;
        if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk) continue;
        if (!std::isfinite(value)) continue; // a host's NaN changes nothing
        applyParameterChange(queue->getParameterId(), std::max<int32>(offset, 0), value);
    }
}

void HB_VST3_Processor::applyParameterChange(uint32_t id, int32_t offset, double value)
{
    using namespace HB_VST3;
    const auto time = static_cast<uint32_t>(offset);
    if (id < kMidiControllerIdBase)
    {
        const HB_parameter* p = OstrelParameter::recordOf(*engine, id);
        if (!p) return HB_STD::debugPrint("ALERT! OstrelParameter: no parameter %d", static_cast<int32_t>(id));
        engine->setParameterValue(p->paramNumber, false, static_cast<float>(OstrelParameter::plainOf(*p, value)));
        return;
    }
    if (isMidiControllerId(id))
    {
        const int32_t pos = static_cast<int32_t>(id - kMidiControllerIdBase);
        const int32_t v = midiValue(value);
        midiControllerValues[static_cast<size_t>(pos)].store(static_cast<int8_t>(std::clamp(v, 0, 127)));
        midiControllerDirty[static_cast<size_t>(pos)].exchange(1);
        const int32_t channel = pos % 16;
        if (pos < 2048)
        {
            engine->processMidiLearn(channel, pos / 16, v, time);
            // program names depend on the bank
            if (pos / 16 == 0) pendingRestartFlags.fetch_or(kParamTitlesChanged);
        }
        else if (pos < 2064)
            engine->queueMidiEventFields(kMidiEventPressure, channel, time, -1.f, static_cast<float>(value));
        else
            engine->queueMidiEventFields(kMidiEventPitchBend, channel, time, 0.f, static_cast<float>(value * 2.0 - 1.0));
        return;
    }
    if (id == kProgramId && !noProgramParameter)
    {
        const int32_t program = midiValue(value);
        const int32_t before = currentProgram.exchange(program);
        if (program == before) return;
        HB_STD::debugPrint("Program %d -> %d", before, program);
        // loading the program reads the bank and tells the host: the main thread's tick does it
        pendingProgram.store(program);
        return;
    }
    if (id == kBypassId)
    {
        engine->setBypass(value > 0.5);
        return;
    }
    HB_STD::debugPrint("VST3 got bad parameter %d", static_cast<int32_t>(id));
}

// --- step 2: note events ---

void HB_VST3_Processor::applyEvents(IEventList& events)
{
    const int32 count = events.getEventCount();
    for (int32 i = 0; i < count; ++i)
    {
        Event e{};
        if (events.getEvent(i, e) != kResultOk) continue;
        const auto time = static_cast<uint32_t>(std::max<int32>(e.sampleOffset, 0));
        switch (e.type)
        {
        case Event::kNoteOnEvent:
            engine->queueMidiEventFields(kMidiEventNoteOn, eventChannel(e.noteOn.channel), time,
                                         eventNote(e.noteOn.pitch, e.noteOn.tuning),
                                         std::isfinite(e.noteOn.velocity) ? std::clamp(e.noteOn.velocity, 0.f, 1.f) * 127.f
                                                                          : 0.f);
            break;
        case Event::kNoteOffEvent:
            engine->queueMidiEventFields(kMidiEventNoteOn, eventChannel(e.noteOff.channel), time,
                                         eventNote(e.noteOff.pitch, e.noteOff.tuning), 0.f);
            break;
        case Event::kPolyPressureEvent:
            // the same channel and key rules as notes: the engine indexes its tables by both
            if (std::isfinite(e.polyPressure.pressure))
                engine->queueMidiEventFields(kMidiEventPressure, eventChannel(e.polyPressure.channel), time,
                                             static_cast<float>(std::clamp<int32_t>(e.polyPressure.pitch, 0, 127)),
                                             e.polyPressure.pressure);
            break;
        default:
            break;
        }
    }
}

// --- step 3: transport and block set-up ---

void HB_VST3_Processor::setTransport(const ProcessContext* context, int32_t numSamples)
{
    globalData& g = *engine->getGlobalData();
    g.numSamples = numSamples;
    double tempo = 120.0, position = 0.0, barStart = 0.0;
    int32_t numerator = 4, denominator = 4;
    bool playing = false;
    if (context)
    {
        tempo = context->tempo;
        numerator = context->timeSigNumerator;
        denominator = context->timeSigDenominator;
        position = context->projectTimeMusic;
        barStart = context->barPositionMusic;
        playing = (context->state & ProcessContext::kPlaying) != 0;
    }
    if (playing != wasPlaying)
    {
        wasPlaying = playing;
        engine->setTransportChanged();
        if (playing && resetMidiCtrlsOnPlay) engine->reset();
    }
    g.tempo = tempo != 0.0 ? tempo : 120.0;
    g.quartersPerBar = denominator != 0 ? static_cast<float>(numerator) * 4.f / static_cast<float>(denominator) : 4.f;
    g.setCurrentQuarter(playing, position, barStart);
    if (std::isfinite(barStart)) g.barStart = barStart;
    channelMap.fill('8');
    for (size_t bus = 0; bus < 3; ++bus)
        channelMap[bus * 17 + 16] = '\0';
}

// --- step 4: channels ---

bool HB_VST3_Processor::mapChannels(ProcessData& data)
{
    globalData& g = *engine->getGlobalData();
    std::fill(std::begin(g.inputs), std::end(g.inputs), nullptr);
    std::fill(std::begin(g.sideChains), std::end(g.sideChains), nullptr);
    std::fill(std::begin(g.outputs), std::end(g.outputs), nullptr);
    g.arrangementAdapted = arrangementAdaptedBefore ? 1 : 0;
    if (data.numSamples <= 0) return true; // a parameter-only call renders without channels

    const int32 audioInputs = getBusCount(kAudio, kInput);
    const int32 audioOutputs = getBusCount(kAudio, kOutput);
    auto usable = [&](AudioBusBuffers* buses, int32 count, int32 index, int32 componentBuses)
    {
        return buses && count > index && buses[index].channelBuffers32 && componentBuses > index ? &buses[index]
                                                                                                   : nullptr;
    };
    AudioBusBuffers* main = data.symbolicSampleSize == kSample32 ? usable(data.inputs, data.numInputs, 0, audioInputs) : nullptr;
    AudioBusBuffers* side = data.symbolicSampleSize == kSample32 ? usable(data.inputs, data.numInputs, 1, audioInputs) : nullptr;
    AudioBusBuffers* out = data.symbolicSampleSize == kSample32 ? usable(data.outputs, data.numOutputs, 0, audioOutputs) : nullptr;
    auto channels = [](const AudioBusBuffers* b) { return b ? std::clamp<int32>(b->numChannels, 0, 16) : 0; };
    if (channels(out) == 0) return false; // nothing to render into: the engine's changes wait

    const HB_ProcessDescription* d = engine->getProcessDescription();
    auto mapBus = [&](const AudioBusBuffers* b, int32 busIndex, BusDirection dir, float** slots, size_t mapOffset)
    {
        const int32 n = channels(b);
        SpeakerArrangement arrangement = 0;
        getBusArrangement(dir, busIndex, arrangement);
        for (int32 ch = 0; ch < n; ++ch)
        {
            slots[ch] = b->channelBuffers32[ch];
            const Speaker speaker = speakerAt(arrangement, ch);
            if (speaker == 0)
                channelMapUnusable = true;
            else
                channelMap[mapOffset + static_cast<size_t>(ch)] = speakerCode(speaker);
        }
        if (n == 1 || arrangement == SpeakerArr::kMono) slots[1] = slots[0];
    };
    if (main && d && d->inputBusses >= 1) mapBus(main, 0, kInput, g.inputs, 0);
    if (side && d && d->inputBusses >= 2) mapBus(side, 1, kInput, g.sideChains, 17);
    mapBus(out, 0, kOutput, g.outputs, 34);
    for (int32_t bus = 0; bus < 3; ++bus)
        engine->addPluginInterfaceChannelMap(channelMapUnusable ? nullptr : channelMap.data() + 17 * bus, bus);
    return true;
}

// --- the engine's changes back to the host ---

void HB_VST3_Processor::sendParameterChanges(IParameterChanges* out)
{
    for (int32_t i = 0; i < parameterChangeCount && out; ++i)
    {
        const HB_parameter* p = engine->getParamInfo(parameterChangeQueue[static_cast<size_t>(i)].index, false);
        if (!p || !(p->flags & kParamFlagAutomatable)) continue;
        int32 queueIndex = 0;
        const ParamID id = OstrelParameter::idOf(*p);
        if (IParamValueQueue* queue = out->addParameterData(id, queueIndex))
        {
            int32 pointIndex = 0;
            queue->addPoint(0, HB_VST3_normalize(*p, parameterChangeQueue[static_cast<size_t>(i)].value), pointIndex);
        }
    }
}
