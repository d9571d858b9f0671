// HB_AAX_Describe: the native process procedures. Audio thread: nothing here allocates, waits or
// writes files; the engine pointer comes from the context's private data.

#include "HB_AAX_Describe.h"

#include "Core/System/HB_RealTimeThread.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_ProcessDescription.h"

#include <algorithm>
#include <cmath>

namespace
{

// How one stem format's host channels reach the engine: engine channel e takes host channel
// hostOf[e] (-1: none). Gain-reduction meters follow the format's input and output meters.
struct ChannelLayout
{
    // Channels on the host's side. It also sets the spacing of the meters: writeGainReduction
    // skips two groups of this size.
    int32_t channels;
    // How many entries of hostOf are used; it can exceed channels, as in mono and quad.
    int32_t engineChannels;
    int8_t hostOf[8];
    bool silentCentreAndLfe; // quad: engine inputs 2 and 3 read zeros, the layout counts as adapted
};

// Engine channels 0 and 1 both point at host channel 0, for input and for output.
constexpr ChannelLayout kMono{1, 2, {0, 0}, false};
constexpr ChannelLayout kStereo{2, 2, {0, 1}, false};
// The host orders left, centre, right and the engine left, right, centre, so engine channel 1
// takes host channel 2 and engine channel 2 takes host channel 1.
constexpr ChannelLayout kLCR{3, 3, {0, 2, 1}, false};
// Host channels 2 and 3 go to engine channels 4 and 5. Engine channels 2 and 3 have no host
// channel, so their outputs stay null and their inputs get the silence buffer.
constexpr ChannelLayout kQuad{4, 6, {0, 1, -1, -1, 2, 3}, true};
constexpr ChannelLayout k5_0{5, 5, {0, 2, 1, 3, 4}, false};
// The host puts the LFE last, at 5, and the engine wants it at 3; the surrounds, host 3 and 4,
// move up to engine 4 and 5.
constexpr ChannelLayout k5_1{6, 6, {0, 2, 1, 5, 3, 4}, false};
constexpr ChannelLayout k7_0{7, 7, {0, 2, 1, 3, 4, 5, 6}, false};
// Same pattern as 5.1: the last host channel, 7, goes to engine channel 3 and host channels 3 to 6
// each move up by one.
constexpr ChannelLayout k7_1{8, 8, {0, 2, 1, 7, 3, 4, 5, 6}, false};

// Zeros for the quad layout's empty engine inputs, sized once at load: never resized, so every
// instance may read it on its own audio thread; a longer block leaves those inputs absent.
float gSilence[kHB_AAX_MaxSilentBlock] = {};

constexpr double kDefaultTempo = 120.0;
constexpr double kLowestTempo = 10.0;
constexpr int32_t kDefaultTicksPerQuarter = 192;

void passMidi(const HB_AAX_ProcessContext& context, HB_AudioMan& engine)
{
    AAX_IMIDINode* in = context.midiIn;
    const AAX_CMidiStream* stream = in ? in->GetNodeBuffer() : nullptr;
    if (!stream || !stream->mBuffer) return;
    // a count beyond the packets the host holds is never read past
    const uint32_t count = std::min(stream->mBufferSize, in->GetNodeBufferCapacity());
    for (uint32_t p = 0; p < count; ++p)
    {
        const AAX_CMidiPacket& packet = stream->mBuffer[p];
        if (context.midiOut) context.midiOut->PostMIDIPacket(&packet); // MIDI thru
        // The engine gets the packet's own timestamp, so the event keeps its place within the
        // block.
        engine.queueMidiBytes(packet.mData, packet.mTimestamp);
    }
}

void passTransport(const HB_AAX_ProcessContext& context, globalData& g, int32_t blockLength)
{
    const AAX_ITransport* transport = context.transport ? context.transport->GetTransport() : nullptr;
    // These starting values are what the engine sees when the host gives no transport: stopped,
    // 120 BPM, 4/4, at bar 1 beat 1.
    bool playing = false;
    double tempo = kDefaultTempo;
    int64_t ticks = 0, sampleLocation = 0, displayTicks = 0, loopStart = 0, loopEnd = 0;
    int32_t ticksPerQuarter = 0, bars = 1, beats = 1, numerator = 4, denominator = 4;
    bool looping = false;
    if (transport)
    {
        transport->IsTransportPlaying(&playing);
        transport->GetCurrentTempo(&tempo);
        transport->GetCurrentTickPosition(&ticks);
        transport->GetTicksPerQuarter(&ticksPerQuarter);
        transport->GetCurrentNativeSampleLocation(&sampleLocation);
        // Needs sampleLocation as input, so it has to follow the native sample location call.
        transport->GetBarBeatPosition(&bars, &beats, &displayTicks, sampleLocation);
        transport->GetCurrentMeter(&numerator, &denominator);
        transport->GetCurrentLoopPosition(&looping, &loopStart, &loopEnd);
    }
    // A zero here would divide by zero in the positions below.
    if (ticksPerQuarter <= 0) ticksPerQuarter = kDefaultTicksPerQuarter;
    // Written as a negated comparison so that a NaN tempo also falls back to the default, as does
    // anything under 10.
    if (!(tempo >= kLowestTempo)) tempo = kDefaultTempo;
    if (denominator == 0) denominator = 1;
    const double perQuarter = static_cast<double>(ticksPerQuarter);
    const double position = static_cast<double>(ticks) / perQuarter;
    const int32_t beat = beats - 1; // the host counts from 1

    g.loopStart = static_cast<double>(loopStart) / perQuarter;
    g.loopEnd = static_cast<double>(loopEnd) / perQuarter;
    g.loopActive = looping ? 1 : 0;
    g.numSamples = blockLength;
    g.tempo = tempo;
    // The bar length in quarters: 6/8 gives 6 * 4 / 8 = 3.
    g.quartersPerBar = static_cast<float>(numerator) * 4.f / static_cast<float>(denominator);
    // Quarters since the bar began. In 6/8 on the host's beat 4, beat is 3 and gives 3 * 4 / 8 =
    // 1.5; display ticks worth a quarter of a quarter note add 0.25, making 1.75. At position
    // 10.75 the bar therefore started at 9.
    const float intoBar = static_cast<float>(displayTicks) / static_cast<float>(perQuarter) +
                          static_cast<float>(beat) * 4.f / static_cast<float>(denominator);
    g.setCurrentQuarter(playing, position, position - static_cast<double>(intoBar));
}

void pointChannels(const HB_AAX_ProcessContext& context, const ChannelLayout& layout, globalData& g,
                   HB_AudioMan& engine, int32_t blockLength)
{
    g.arrangementAdapted = 0;
    // All pointers are cleared on each block, so none from an earlier block survives where this
    // layout or the host supplies nothing.
    std::fill(std::begin(g.inputs), std::end(g.inputs), nullptr);
    std::fill(std::begin(g.outputs), std::end(g.outputs), nullptr);
    std::fill(std::begin(g.sideChains), std::end(g.sideChains), nullptr);
    for (int32_t e = 0; e < layout.engineChannels; ++e)
    {
        const int32_t host = layout.hostOf[e];
        if (host < 0) continue;
        if (context.audioIn) g.inputs[e] = const_cast<float*>(context.audioIn[host]);
        if (context.audioOut) g.outputs[e] = context.audioOut[host];
    }
    const HB_ProcessDescription* description = engine.getProcessDescription();
    // Index 0 means no side chain, since that slot of audioIn is the first main input. A single
    // host channel feeds both engine side-chain inputs, and only if the process description has at
    // least two input busses.
    const int32_t sideChain = context.sideChainIndex ? *context.sideChainIndex : 0;
    if (description && description->inputBusses >= 2 && sideChain > 0 && context.audioIn &&
        context.audioIn[sideChain])
        g.sideChains[0] = g.sideChains[1] = const_cast<float*>(context.audioIn[sideChain]);
    if (layout.silentCentreAndLfe)
    {
        // A block longer than the buffer gets null inputs instead, because reading zeros past its
        // end would leave the array.
        float* silence = blockLength <= kHB_AAX_MaxSilentBlock ? gSilence : nullptr;
        g.inputs[2] = g.inputs[3] = silence;
        g.arrangementAdapted = 1;
    }
}

void writeGainReduction(const HB_AAX_ProcessContext& context, const ChannelLayout& layout, HB_AudioMan& engine)
{
    if (!context.meters || !engine.hasGainReduction()) return;
    // In stereo, slots 0 and 1 are input meters, 2 and 3 output meters, and gain reduction starts
    // at 4. A null slot is skipped, and the value is written as a magnitude of at most 1.
    const int32_t first = 2 * layout.channels; // after the input and output meters
    for (int32_t k = 0; k < layout.channels; ++k)
        if (float* slot = context.meters[first + k]) *slot = std::min(1.f, std::fabs(engine.getGainReduction(k)));
}

// Runs one block for one instance. MIDI, channel pointers and transport are set up before the
// bypass test, so the engine receives them in both states. When bypassed it returns early, without
// a render and without writing the gain-reduction meters.
void processInstance(const HB_AAX_ProcessContext& context, const ChannelLayout& layout)
{
    HB_AudioMan* engine = context.engineSlot ? *context.engineSlot : nullptr;
    globalData* g = engine ? engine->getGlobalData() : nullptr;
    if (!g) return; // before ResetFieldData filled the private data
    const bool bypassed = context.bypass && *context.bypass != 0;
    // A missing or negative length counts as an empty block of 0 samples.
    const int32_t blockLength = context.bufferLength ? std::max(*context.bufferLength, 0) : 0;

    passMidi(context, *engine);
    pointChannels(context, layout, *g, *engine, blockLength);
    passTransport(context, *g, blockLength);
    if (bypassed)
    {
        engine->processBypassed();
        return;
    }
    engine->feedBypassDelays();
    engine->render();
    writeGainReduction(context, layout, *engine);
}

void processInstances(void* const begin[], const void* end, const ChannelLayout& layout)
{
    // Marks the thread as the audio thread for as long as this scope lives, which covers every
    // instance in the list.
    const HB_RealTime::Scope realTime(HB_RealTime::Role::kAudio);
    if (!begin) return;
    // The list runs from begin up to, but not including, end. Each entry points to one instance's
    // context, and null entries are passed over.
    for (void* const* instance = begin; instance != end; ++instance)
        if (const auto* context = static_cast<const HB_AAX_ProcessContext*>(*instance))
            HB_CATCH_AT_BOUNDARY("AAX process", processInstance(*context, layout));
}

} // namespace

// The entry points differ only in the layout they hand on; all the work is in processInstances.
void processMono(void* const begin[], const void* end)
{
    processInstances(begin, end, kMono);
}
void processStereo(void* const begin[], const void* end)
{
    processInstances(begin, end, kStereo);
}
void processLCR(void* const begin[], const void* end)
{
    processInstances(begin, end, kLCR);
}
void processQuad(void* const begin[], const void* end)
{
    processInstances(begin, end, kQuad);
}
void process5_0(void* const begin[], const void* end)
{
    processInstances(begin, end, k5_0);
}
void process5_1(void* const begin[], const void* end)
{
    processInstances(begin, end, k5_1);
}
// Without an LFE, the only change of order is the swap of host channels 1 and 2; channels 3 to 6
// pass straight through.
void process7_0_DTS(void* const begin[], const void* end)
{
    processInstances(begin, end, k7_0);
}
void process7_1_DTS(void* const begin[], const void* end)
{
    processInstances(begin, end, k7_1);
}
