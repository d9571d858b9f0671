// The IO routing of the routed render: which host input feeds each engine slot, which slot each
// host output plays, the stereo position and speaker kind of every output, and the channels
// whose input passes straight through. Rebuilt on every routed render call from the host's
// channel pointers and the wrapper's speaker layout; only the channel states persist.
//
// Speaker layouts (globalData::speakerLayout, set by the wrappers): 0 surround by channel count,
// 1 discrete, 2 stereo, 3 to 5 a stereo pair at channels 2, 4 or 6, 6 mono, 7 and 8 surround
// variants. Channel-map texts hold one decimal digit per host channel, the speaker kind 0..8; a
// channel beyond the end of its text has kind 8 (none).

#include "Core/Log/HB_STD_Log.h"
#include "DSP/HB_SampleTools.h"
#include "Engine/Render/HB_AudioManRouting.h"

#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Meters/HB_StopWatch.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_MainLoopCircuit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr int32_t kChannels = 16;
constexpr int32_t kNoSpeaker = 8;
constexpr int32_t kLastLayout = 8;

// Channel-map texts of addPluginInterfaceChannelMap
constexpr int32_t kKindMap = 0;  // speaker kind per host channel
constexpr int32_t kTableMap = 2; // channel-table entry per host output

// The kind of host channel j in a map text, or kNoSpeaker beyond its end; a character that is not
// a digit gives a kind outside 0..9.
int32_t kindAt(const char* map, int32_t j)
{
    const size_t length = strnlen(map, kChannels);
    if (static_cast<size_t>(j) >= length) return kNoSpeaker;
    return static_cast<int32_t>(static_cast<unsigned char>(map[j])) - '0';
}

bool isSurroundLayout(int32_t layout)
{
    return layout == 0 || layout == 7 || layout == 8;
}

// Pairs -2/+2 ... -7/+7 from channel first on, as far as the 16 channels reach.
void placePairs(float* positions, int32_t first, float offset)
{
    for (int32_t n = 2; n <= 7; ++n)
    {
        const int32_t c = first + 2 * (n - 2);
        if (c >= 0 && c < kChannels) positions[c] = -(static_cast<float>(n) - offset);
        if (c + 1 >= 0 && c + 1 < kChannels) positions[c + 1] = static_cast<float>(n) - offset;
    }
}

void placeSurround(float* positions, int32_t first, float offset)
{
    std::fill(positions, positions + kChannels, 0.f);
    positions[0] = offset - 1.f;
    positions[1] = 1.f - offset;
    placePairs(positions, first, offset);
}

constexpr int32_t kRoutingSubBlock = 64; // samples
constexpr int32_t kRoutingTick = 16;     // samples
constexpr int32_t kCarryLength = HB_AudioMan::kBaseLatencySamples;

// Carry-buffer sections of carryRow
constexpr int32_t kOutputCarry = 0;
constexpr int32_t kInputCarry = 1;
constexpr int32_t kSideCarry = 2;

// The program's approximation of 10^(dB / 20): 2^x by a cubic on the fraction.
float passThroughGainFor(float decibels)
{
    if (!(decibels >= -120.f)) return 0.f; // NaN too
    const double x = std::min(decibels, 120.f) * 0.165625;
    const double n = std::nearbyint(x - 0.5);
    const double f = x - n;
    return static_cast<float>((((0.07944024 * f + 0.22449434) * f + 0.69606566) * f + 1.0) *
                              std::ldexp(1.0, static_cast<int>(n)));
}

} // namespace

void HB_AudioManRouting::update(float* const* inputs, float* const* outputs)
{
    if (!mEngine.mRecords.globals || !inputs || !outputs) return;
    globalData& g = *mEngine.mRecords.globals;
    const int32_t I = static_cast<int32_t>(std::min<uint64_t>(g.numInputs, kChannels));
    const int32_t O = static_cast<int32_t>(std::min<uint64_t>(g.numOutputs, kChannels));
    for (int32_t k = 0; k < kChannels; ++k)
    {
        mInputMap[k] = inputs[k] ? k : -1;
        mOutputMap[k] = outputs[k] ? k : -1;
        mPassThrough[k] = 0;
        mChannelPositions[k] = 0.f;
    }
    g.monoOutput = 0;
    g.monoInput = 0;
    g.multiInput = 0;
    g.pairedInputs = 0;

    const int32_t S = g.speakerLayout;
    int32_t T = S;
    bool passC = false;
    bool passL = false;
    if (isSurroundLayout(T))
    {
        g.multiInput = I > 2;
        g.pairedInputs = I == 4 || I == 6 || I == 8;
        passC = I >= 3 && g.passCenter;
        passL = g.pairedInputs && g.passLFE;
        mPassThrough[2] = passC;
        mPassThrough[3] = passL;
    }
    if (O <= 2)
    {
        if (O == 1 || outputs[0] == outputs[1])
        {
            g.monoOutput = 1;
            T = 6;
        }
        else if (O == 2 && T != 8)
            T = T == 6 ? 6 : 2;
    }
    if (I <= 2 && (I == 1 || inputs[0] == inputs[1])) g.monoInput = 1;

    routeByLayout(T, I, inputs, outputs, passC, passL);
    buildRoutingChannelTable(S, outputs);
    updateChannelStates(S, I);
    g.channelPositions = mChannelPositions;
}

void HB_AudioManRouting::routeByLayout(int32_t layout, int32_t numInputs, float* const* inputs,
                                       float* const* outputs, bool passC, bool passL)
{
    switch (layout)
    {
    case 0:
        routeSurroundPassing(numInputs, inputs, passC, passL);
        break;
    case 1:
        for (int32_t k = 0; k < kChannels; ++k)
            mChannelPositions[k] = static_cast<float>(k);
        break;
    case 2:
        mChannelPositions[0] = -1.f;
        mChannelPositions[1] = 1.f;
        for (int32_t k = 2; k < kChannels; ++k)
        {
            mInputMap[k] = -1;
            mOutputMap[k] = -1;
            mPassThrough[k] = 1;
        }
        break;
    case 3:
    case 4:
    case 5:
        routeStereoPair(2 * (layout - 2), inputs, outputs);
        break;
    case 6:
        routeMono(inputs, outputs);
        break;
    case 7:
    case 8:
        placeSurround(mChannelPositions, 4, 0.f);
        if (layout == 8) mInputMap[1] = 0;
        for (int32_t k = 2; k < kChannels; ++k)
            if (outputs[k]) mInputMap[k] = layout == 8 || k % 2 == 0 ? 0 : 1;
        if (passC) mOutputMap[2] = -1;
        if (passL) mOutputMap[3] = -1;
        break;
    default:
        break;
    }
}

// Layout 0: a passed centre or LFE input leaves the processed channels; the inputs behind it
// move down into the free slots.
void HB_AudioManRouting::routeSurroundPassing(int32_t numInputs, float* const* inputs, bool passC, bool passL)
{
    const globalData& g = *mEngine.mRecords.globals;
    if (!g.passCenter && !g.passLFE)
    {
        placeSurround(mChannelPositions, numInputs % 2 == 1 ? 3 : 4, 0.f);
        return;
    }
    const float offset = g.passCenter && g.passLFE ? 0.5f : 0.f;
    if (passC)
    {
        mOutputMap[2] = -1;
        mPassThrough[2] = 1;
    }
    if (passL)
    {
        mOutputMap[3] = -1;
        mPassThrough[3] = 1;
    }
    int32_t s = 0;
    bool shift = false;
    if (passC && g.pairedInputs && !g.passLFE)
    {
        mInputMap[2] = 3;
        s = 1;
    }
    else if (passL)
    {
        if (g.multiInput && !g.passCenter) mInputMap[3] = 2;
        s = passC ? 2 : 1;
        shift = passC;
    }
    else if (passC)
    {
        s = 1;
        shift = true;
    }
    placeSurround(mChannelPositions, 4 - s, offset);
    if (!shift) return;
    for (int32_t k = 0; k <= 13 - s; ++k)
    {
        const int32_t j = 2 + k;
        const int32_t i = 2 + s + k;
        if (numInputs <= i)
        {
            mInputMap[j] = -1;
            mOutputMap[i] = -1;
        }
        else if (inputs[j])
        {
            mInputMap[j] = i;
            mOutputMap[i] = j;
        }
        else
            mOutputMap[i] = -1;
    }
}

// Layouts 3 to 5: only the pair at first and first + 1 is processed, in slots 0 and 1.
void HB_AudioManRouting::routeStereoPair(int32_t first, float* const* inputs, float* const* outputs)
{
    mChannelPositions[0] = -1.f;
    mChannelPositions[1] = 1.f;
    if (inputs[first]) mInputMap[0] = first;
    mInputMap[1] = inputs[first + 1] ? first + 1 : mInputMap[0];
    const int32_t left = outputs[first] ? 0 : mOutputMap[first];
    const int32_t right = outputs[first + 1] ? 1 : left;
    for (int32_t k = 0; k < kChannels; ++k)
    {
        if (k >= 2) mInputMap[k] = -1;
        mOutputMap[k] = -1;
        mPassThrough[k] = k == first || k == first + 1 ? 0 : 1;
    }
    mOutputMap[first] = left;
    mOutputMap[first + 1] = right;
}

void HB_AudioManRouting::routeMono(float* const* inputs, float* const* outputs)
{
    int32_t firstInput = -1;
    for (int32_t k = kChannels - 1; k >= 0; --k)
        if (inputs[k]) firstInput = k;
    for (int32_t k = 0; k < kChannels; ++k)
    {
        mInputMap[k] = k == 0 ? firstInput : -1;
        mOutputMap[k] = outputs[k] ? 0 : -1;
    }
    mEngine.mRecords.globals->monoOutput = 1;
}

// The speaker kind of the host output that each engine slot feeds, for the process context.
void HB_AudioManRouting::buildRoutingChannelTable(int32_t layout, float* const* outputs)
{
    std::fill(std::begin(mRoutingChannelTable), std::end(mRoutingChannelTable), uint8_t{kNoSpeaker});
    if (!isSurroundLayout(layout)) return;
    const char* map = mEngine.getChannelMap(kTableMap);
    for (int32_t k = 0; k < kChannels; ++k)
    {
        int32_t j = 0;
        while (j < kChannels && !(mOutputMap[j] == k && outputs[j]))
            ++j;
        if (j == kChannels) continue;
        int32_t kind = map ? kindAt(map, j) : j + (j > 2 && !mEngine.mRecords.globals->pairedInputs ? 1 : 0);
        if (!map && kind >= kNoSpeaker) HB_STD::debugPrint("Unhandled speaker type!");
        if (kind < 0 || kind > kNoSpeaker) kind = kNoSpeaker;
        mRoutingChannelTable[k] = static_cast<uint8_t>(kind);
    }
}

// The state of channel c in a surround layout (0, 7, 8) from the kind map, or from the channel
// number without one; previous is the state it had.
int32_t HB_AudioManRouting::surroundChannelState(int32_t layout, int32_t c, int32_t previous) const
{
    const globalData& g = *mEngine.mRecords.globals;
    const char* map = mEngine.getChannelMap(kKindMap);
    const int32_t kind = map ? kindAt(map, c) : c;
    const bool paired = g.pairedInputs != 0;
    if (map && kind > kNoSpeaker && layout != 0)
        HB_STD::debugPrint("IO Routing: Unhandled speaker type %d", kind);
    if (layout == 0)
    {
        if (map)
            return kind == 3   ? (g.passLFE ? 0 : 8)
                   : kind == 2 ? (g.passCenter ? 0 : 7)
                   : kind == 8 ? previous
                               : 1;
        if (c == 2 && g.multiInput) return g.passCenter ? 0 : 7;
        if (c == 3 && paired) return g.passLFE ? 0 : 8;
        return 1;
    }
    if (layout == 7)
    {
        if (map)
        {
            if (kind > kNoSpeaker || kind < 0) return 1;
            static constexpr int32_t kStates[9] = {3, 4, 5, 6, 5, 6, 5, 6, 0};
            if (kind == 2) return g.passCenter ? 0 : 5;
            if (kind == 3) return g.passLFE ? 0 : 6;
            return kStates[kind];
        }
        if (c < 2) return c == 0 ? 3 : 4;
        if (c == 2) return g.passCenter ? 0 : 5;
        if (c == 3) return g.passLFE && paired ? 0 : paired ? 6 : 5;
        return (c % 2 == 0) == paired ? 5 : 6;
    }
    if (map)
    {
        if (kind > kNoSpeaker || kind < 0) return 1;
        return kind == 0   ? 1
               : kind == 2 ? (g.passCenter ? 0 : 2)
               : kind == 3 ? (g.passLFE ? 0 : 2)
               : kind == 8 ? 0
                           : 2;
    }
    if (c == 0) return 1;
    if (c == 2) return g.passCenter ? 0 : 2;
    if (c == 3) return g.passLFE ? 0 : 2;
    return 2;
}

int32_t HB_AudioManRouting::channelStateFor(int32_t layout, int32_t c, int32_t numInputs,
                                            int32_t previous) const
{
    switch (layout)
    {
    case 0:
        if (numInputs == 2) return c == 0 ? 3 : 4;
        return surroundChannelState(layout, c, previous);
    case 1:
        return 1;
    case 2:
        return c == 0 ? 3 : c == 1 ? 4 : 0;
    case 3:
    case 4:
    case 5:
    {
        const int32_t first = 2 * (layout - 2);
        return c == first ? 3 : c == first + 1 ? 4 : 0;
    }
    case 6:
        return c == 0 ? 1 : 2;
    case 7:
    case 8:
        return surroundChannelState(layout, c, previous);
    default:
        return 0;
    }
}

// The speaker state of every channel; a change reaches the "StCh" parameters.
void HB_AudioManRouting::updateChannelStates(int32_t layout, int32_t numInputs)
{
    globalData& g = *mEngine.mRecords.globals;
    if (layout < 0 || layout > kLastLayout)
        HB_STD::debugPrint("IO Routing: Unhandled speaker type %d", layout);
    bool changed = false;
    for (int32_t c = 0; c < kChannels; ++c)
    {
        const int32_t state = c < numInputs ? channelStateFor(layout, c, numInputs, g.channelState[c]) : 0;
        changed = changed || state != g.channelState[c];
        g.channelState[c] = state;
    }
    if (!changed) return;
    for (const auto& [parameter, channel] : mEngine.mRecords.stateChannelParams)
        if (channel >= 0 && channel < kChannels)
            mEngine.setParameterValue(parameter, false, static_cast<float>(g.channelState[channel]));
}

// Passed channels: the host input straight to the host output, ramped to the gain of the
// pass-through parameter in double precision.
void HB_AudioManRouting::passThroughInputs(const HB_RoutedBlock& b)
{
    const float gain = mPassThroughGainParameter
                           ? passThroughGainFor(mEngine.getParameterValue(*mPassThroughGainParameter, false))
                           : 1.f;
    if (mPassThroughGain < 0.f) mPassThroughGain = gain;
    const globalData& g = *mEngine.mRecords.globals;
    for (int32_t k = 0; k < b.channels; ++k)
    {
        const float* in = g.inputs[k];
        float* out = g.outputs[k];
        if (mPassThrough[k] != 1 || !in || !out) continue;
        for (int32_t i = 0; i < b.samples; ++i)
            out[i] = static_cast<float>(
                in[i] * (mPassThroughGain + (static_cast<double>(gain) - mPassThroughGain) * i / b.samples));
    }
    mPassThroughGain = gain;
}

// Every routed channel through the main loop. Direct: no carries, the host block is a multiple
// of 16 samples. Otherwise the carries of the stereo render keep a constant latency.
void HB_AudioMan::renderRouted(int32_t direct)
{
    if (!mRecords.globals || !mRecords.mainLoop) return;
    globalData& g = *mRecords.globals;
    RoutedBlock b;
    b.direct = direct != 0;
    b.samples = std::max(g.numSamples, 0);
    b.channels = static_cast<int32_t>(std::min<uint32_t>(mProcessDescription.channelsPerBusMax, kChannels));
    b.slots = static_cast<int32_t>(mProcessDescription.channelsPerBusMax) + std::max(mNumChannels, 0);
    const uint32_t controlWord = enableDenormalFlush();
    if (mRecords.stopWatch) mRecords.stopWatch->measure(HB_StopWatch::kStart, b.samples, g.sampleRateD);
    updateLevelMeters(0, b.channels, b.samples);
    mRouting.update(g.inputs, g.outputs);
    circuitModule context;
    const uint8_t* routingTable = mRouting.getRoutingChannelTable();
    const uint8_t* table = routingTable[0] == kNoSpeaker ? nullptr : routingTable;
    initProcessContext(context, static_cast<uint8_t>(b.channels), table);
    const float target = mRecords.mainLoop->getOutputLevel() * 0.01f;

    b.carried = 0;
    b.input.hostLength = b.samples;
    if (!b.direct)
    {
        if (mRender.carriedInput + mRender.carriedOutput != kCarryLength)
            mRender.carriedInput = kCarryLength - mRender.carriedOutput;
        b.carried = mRender.carriedOutput;
        b.input.carried = mRender.carriedInput;
    }
    // direct: the host block in sub-blocks up to the grid; buffered: whole grid blocks only
    int32_t remaining = b.direct ? b.samples : bufferedRenderLength(b.samples);
    beginRenderBlock(context, remaining);
    b.gain = mOutputGain;
    // the gain ramps over the rendered samples, the ones carried to the next call too
    b.gainStep = remaining > 0 ? (target - mOutputGain) / static_cast<float>(remaining) : 0.f;

    int32_t start = 0;
    while (remaining > 0)
    {
        const int32_t rounded = (remaining + kRoutingTick - 1) / kRoutingTick * kRoutingTick;
        const int32_t K = std::min(rounded, g.samplesToGridEnd());
        g.advance(static_cast<uint32_t>(K));
        const int32_t filled = fillRoutedInputs(b, K);
        keepRoutedInputCarries(b, K); // before any output: a host may process in place
        context.numChannels = static_cast<uint8_t>(filled > 0 ? filled : b.channels);
        context.engineTable = table;
        deliverEventsInWindow(static_cast<uint32_t>(start), static_cast<uint32_t>(start + K));
        int32_t first = 0;
        int32_t ticks = mRender.presetFadeStage == kPresetFadeIn ? K / kRoutingTick : 1;
        if (mRender.presetFadeStage != 0 && context.process) context.process(&first, &ticks, &context, &g);
        writeRoutedOutputs(b, start, K);
        g.endBlock();
        remaining -= K;
        start += K;
    }
    if (start == 0 && !b.direct)
    {
        keepRoutedInputCarries(b, 0);
        releaseCarriedOutput(b);
    }
    mRouting.passThroughInputs(b);
    if (!b.direct)
    {
        mRender.carriedInput = b.input.carried;
        mRender.storeCarriedOutput(kCarryLength - mRender.carriedInput);
    }
    if (start > 0) mOutputGain = b.gain + b.gainStep * static_cast<float>(start);
    finishRenderBlock(static_cast<uint32_t>(start), b.channels, b.samples);
    restoreDenormalFlush(controlWord);
}

// Fills the IO slot of every routed engine slot for one sub-block; returns how many received a
// host input. The side chain of the same host channel goes to slot channels + k.
int32_t HB_AudioMan::fillRoutedInputs(const RoutedBlock& b, int32_t K)
{
    const globalData& g = *mRecords.globals;
    int32_t filled = 0;
    for (int32_t k = 0; k < kChannels; ++k)
    {
        const int32_t i = mRouting.getInputMap()[k];
        const bool present = i >= 0 && i < kChannels && g.inputs[i];
        if (k < b.slots)
        {
            float* slot = g.busScratch + k * kRoutingSubBlock;
            if (present)
            {
                routedStream(b, kInputCarry, i, g.inputs[i]).read(slot, 0, K);
                ++filled;
            }
            else
                std::memset(slot, 0, sizeof(float) * kRoutingSubBlock);
        }
        const int32_t side = b.channels + k;
        if (side < b.slots && side < b.channels + kChannels)
        {
            float* slot = g.busScratch + side * kRoutingSubBlock;
            if (i >= 0 && i < kChannels && g.sideChains[i])
                routedStream(b, kSideCarry, i, g.sideChains[i]).read(slot, 0, K);
            else
                std::memset(slot, 0, sizeof(float) * kRoutingSubBlock);
        }
    }
    return filled;
}

// One input channel as the engine sees it from the cursor on; direct: the host's block alone.
HB_AudioMan::RoutedStream HB_AudioMan::routedStream(const RoutedBlock& b, int32_t section, int32_t channel,
                                                    const float* host)
{
    return b.input.stream(b.direct ? nullptr : carryRow(section, channel), host);
}

// The processed samples of one sub-block, sanitised and ramped, to the host behind the carried
// ones; what lies beyond the host block waits in the output carry.
void HB_AudioMan::writeRoutedOutputs(const RoutedBlock& b, int32_t start, int32_t K)
{
    const globalData& g = *mRecords.globals;
    for (int32_t k = 0; k < b.channels; ++k)
    {
        const int32_t s = mRouting.getOutputMap()[k];
        if (s < 0 || s >= b.slots) continue;
        float* slot = g.busScratch + s * kRoutingSubBlock;
        sanitizeSamples(slot, &K);
        float* out = g.outputs[k];
        if (!out) continue;
        float* carry = b.direct ? nullptr : carryRow(kOutputCarry, k);
        if (start == 0 && carry) std::memcpy(out, carry, sizeof(float) * static_cast<size_t>(b.carried));
        for (int32_t i = 0; i < K; ++i)
        {
            const int32_t p = b.carried + start + i;
            const float v = slot[i] * (b.gain + b.gainStep * static_cast<float>(start + i + 1));
            if (p < b.samples)
                out[p] = v;
            else if (carry && p - b.samples < kCarryLength)
                carry[p - b.samples] = v;
        }
    }
}

// No sub-block ran: the host block comes from the output carry alone.
void HB_AudioMan::releaseCarriedOutput(const RoutedBlock& b)
{
    const int32_t given = std::min(b.samples, b.carried);
    for (int32_t k = 0; k < b.channels; ++k)
    {
        float* carry = carryRow(kOutputCarry, k);
        if (!carry) continue;
        if (float* out = mRecords.globals->outputs[k])
            std::memcpy(out, carry, sizeof(float) * static_cast<size_t>(given));
        std::memmove(carry, carry + given, sizeof(float) * static_cast<size_t>(b.carried - given));
    }
}

// Past consumed samples of the input: direct, the cursor moves on; buffered, up to one grid block
// of every processed channel's input that follows waits in the carries.
void HB_AudioMan::keepRoutedInputCarries(RoutedBlock& b, int32_t consumed)
{
    if (b.direct)
    {
        b.input.hostIn += consumed;
        return;
    }
    const globalData& g = *mRecords.globals;
    for (int32_t k = 0; k < b.channels; ++k)
    {
        if (mRouting.getPassThrough()[k] == 1) continue;
        if (g.inputs[k])
            routedStream(b, kInputCarry, k, g.inputs[k]).keepTail(carryRow(kInputCarry, k), consumed);
        if (g.sideChains[k])
            routedStream(b, kSideCarry, k, g.sideChains[k]).keepTail(carryRow(kSideCarry, k), consumed);
    }
    b.input.advance(consumed);
}
