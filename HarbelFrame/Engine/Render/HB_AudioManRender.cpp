// The block render: per host block the engine takes the queued events, chooses a path (the
// routed render without latency, the routed render for three or more channels, or the stereo
// render here), runs the main loop in sub-blocks that end on the stream's 64-sample grid,
// delivers the events into each sub-block, ramps the output gain and applies the preset
// crossfade. With the base latency buffer on, the engine renders only whole grid blocks, so a
// phrase renders the same samples at any host block length: the input and the events reach it
// kBaseEventDelay samples late, and the output carry holds what it rendered ahead of the host.
// The two carries always add up to kBaseLatencySamples, the constant latency the host is told.

#include "Engine/Manager/HB_AudioManager.h"

#include "Core/System/HB_RealTimeThread.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "DSP/HB_SampleTools.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_InstanceRecs.h"
#include "Engine/Instances/HB_InterCom.h"
#include "Engine/Meters/HB_LevelMeter.h"
#include "Engine/Render/HB_MultiChannelRenderer.h"
#include "Engine/Meters/HB_StopWatch.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Patch/HB_ParaMan.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define HB_HAS_MXCSR 1
#endif

namespace
{

constexpr int32_t kSubBlock = 64;          // samples: the main loop's IO buffers
constexpr int32_t kTick = 16;              // samples per process tick
constexpr uint32_t kDenormalBits = 0x8040; // flush-to-zero | denormals-are-zero
constexpr float kFadeStepMax = 0.0005f;    // per sample
constexpr float kFadeTailDecay = 0.99f;    // per sample
constexpr float kActivityDecay = 0.97f;    // per render call
constexpr int32_t kCarryOut = 0;           // carry sections of the engine's IO scratch
constexpr int32_t kCarryIn = 1;
constexpr int32_t kCarrySide = 2;
// carriedInput + carriedOutput with the base latency buffer: one grid block
constexpr int32_t kLatency = HB_AudioMan::kBaseLatencySamples;

// out[i] = in[i] * gain for i < n (four at a time where the processor has SSE)
void scaleInto(float* __restrict out, const float* __restrict in, float gain, int32_t n) noexcept
{
    int32_t i = 0;
#if defined(__SSE__) || defined(__x86_64__)
    const __m128 factor = _mm_set1_ps(gain);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_loadu_ps(in + i), factor));
#endif
    for (; i < n; ++i)
        out[i] = in[i] * gain;
}

// Runs its function when the scope ends, also when an assertion throws through the render.
template <class F> class OnExit
{
  public:
    explicit OnExit(F f) : mF(f) {}
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;
    ~OnExit() { mF(); }

  private:
    F mF;
};

// How many of the 16 pointers are set.
uint64_t countPresent(float* const* pointers) noexcept
{
    uint64_t present = 0;
    for (int32_t k = 0; k < 16; ++k)
        present += pointers[k] != nullptr;
    return present;
}

// The first pointer of a pair, or the other one when it is missing: a mono pair feeds both.
void pairOf(float* const* pointers, float* pair[2])
{
    pair[0] = pointers[0] ? pointers[0] : pointers[1];
    pair[1] = pointers[1] ? pointers[1] : pointers[0];
}

// What stream.read(to, from, count) writes, piece by piece (the carried samples, the host's, then
// zeros) rather than sample by sample: every call takes a whole grid block of input this way.
template <class Stream>
void readInPieces(const Stream& stream, float* to, int32_t from, int32_t count) noexcept
{
    if (count <= 0) return;
    if (from < 0)
    {
        stream.read(to, from, count);
        return;
    }
    int32_t i = 0;
    if (from < stream.carried)
    {
        i = std::min(count, stream.carried - from);
        if (stream.carry)
            std::memcpy(to, stream.carry + from, sizeof(float) * static_cast<size_t>(i));
        else
            std::fill(to, to + i, 0.f);
    }
    const int32_t p = from + i - stream.carried; // not negative from here on
    if (i < count && stream.host && p < stream.hostLength)
    {
        const int32_t n = std::min(count - i, stream.hostLength - p);
        std::memcpy(to + i, stream.host + p, sizeof(float) * static_cast<size_t>(n));
        i += n;
    }
    std::fill(to + i, to + count, 0.f);
}

// The first two channels' rows of the three carry sections (output, input, side chain), each
// section rowsPerSection rows from the first; none when the scratch lacks the first. The last of
// them lies in the scratch whenever the first does (HB_AudioMan::carryRow).
void stereoCarryRows(float* first, int64_t rowsPerSection, float* (&rows)[3][2]) noexcept
{
    for (int32_t section = 0; section < 3; ++section)
        for (int32_t c = 0; c < 2; ++c)
            rows[section][c] = first ? first + (section * rowsPerSection + c) * kLatency : nullptr;
}

// One parameter's part in the modulation-entry groups; engage places slotCount of them.
struct GroupSlotRecord
{
    int32_t parameter; // engine-wide index; negative: unused
    int32_t reserved;
    float* value;
    float minimum;
    float maximum;
    float scale; // (maximum - minimum) x 0.01
    uint8_t unused[36];
};
static_assert(sizeof(GroupSlotRecord) == 64);

} // namespace

// ---------------------------------------------------------------------------------------------
// Processor state

uint32_t HB_AudioMan::enableDenormalFlush() noexcept
{
#ifdef HB_HAS_MXCSR
    // a host that set both bits already (most do) is spared the write, and its restore
    const uint32_t previous = _mm_getcsr();
    if ((previous & kDenormalBits) != kDenormalBits) _mm_setcsr(previous | kDenormalBits);
    return previous;
#else
    return 0;
#endif
}

void HB_AudioMan::restoreDenormalFlush(uint32_t controlWord) noexcept
{
#ifdef HB_HAS_MXCSR
    if (_mm_getcsr() != controlWord) _mm_setcsr(controlWord);
#else
    (void)controlWord;
#endif
}

// ---------------------------------------------------------------------------------------------
// Requests and state

bool HB_AudioMan::isFadeResetting()
{
    return mRender.fadeResetting;
}

void HB_AudioMan::requestGroupUpdate()
{
    mRender.groupUpdateRequested = true;
}

void HB_AudioMan::muteForPresetLoad()
{
    mRender.presetFadeGain = 0.f;
    mRender.presetFadeStage = 0;
}

void HB_AudioMan::presetLoadFinished()
{
    mRender.presetFadeStage = 1;
}

std::unique_ptr<HB_LevelMeter, void (*)(HB_LevelMeter*)> HB_AudioMan::makeLevelMeter()
{
    return {new HB_LevelMeter(), [](HB_LevelMeter* meter) { delete meter; }};
}

void HB_AudioMan::updateLevelMeters(int32_t direction, int32_t channels, int32_t samples)
{
    if (!mRecords.globals) return;
    const float* const* buffers =
        direction == HB_LevelMeter::kInputs ? mRecords.globals->inputs : mRecords.globals->outputs;
    mLevelMeter->update(direction, buffers, channels, samples, mRecords.globals->samplePeriodD,
                        mProcessDescription.inputBusses != 0);
}

void HB_AudioMan::messageToInterCom(const char* to, const char* subject, const char* value)
{
    if (mRecords.interCom)
        mRecords.interCom->queueMessage(to, subject, value);
    else
        HB_STD::debugPrint("HB_AudioMan::messageToInterCom can't send InterCom is NULL");
}

// ---------------------------------------------------------------------------------------------
// Shared steps of the render paths

int64_t HB_AudioMan::ioScratchFloats() const noexcept
{
    return std::max<int64_t>(mProcessDescription.channelsPerBusMax, 2) * 3 * kLatency;
}

float* HB_AudioMan::carryRow(int32_t section, int32_t channel)
{
    // one row of a grid block per channel and section; the stereo render needs two per section
    const int64_t rowsPerSection = std::max<int64_t>(mProcessDescription.channelsPerBusMax, 2);
    const int64_t first = (section * rowsPerSection + channel) * kLatency;
    if (!mRecords.ioScratch || channel < 0 || channel >= rowsPerSection ||
        first + kLatency > ioScratchFloats())
        return nullptr;
    return mRecords.ioScratch + first;
}

int32_t HB_AudioMan::bufferedRenderLength(int32_t hostSamples) const noexcept
{
    if (!mRecords.globals || hostSamples < mRender.carriedOutput) return 0;
    const int32_t onHand = mRender.carriedInput + hostSamples;
    int32_t length = 0;
    // the first block ends on the grid also when an earlier direct render left the stream off it
    for (int32_t k = mRecords.globals->samplesToGridEnd(); length + k <= onHand; k = kSubBlock)
        length += k;
    return length;
}

void HB_AudioMan::beginRenderBlock(circuitModule& context, int32_t length)
{
    if (length < kTick) return;
    globalData& g = *mRecords.globals;
    g.beginBlock(static_cast<uint32_t>(length));
    // a parameter set on another thread zeroes the countdown to have the modules collected at once
    std::atomic_ref<int32_t> countdown(mRender.activeModulesCountdown);
    if (countdown.fetch_sub(length, std::memory_order_relaxed) - length > 0 || mRender.presetFadeStage == 0)
        return;
    mRecords.mainLoop->collectActiveModules(&context, &g);
    const float rate = g.sampleRate;
    countdown.store(std::isfinite(rate) && rate > 0.f && rate < 1e9f ? static_cast<int32_t>(rate) >> 4 : 0,
                    std::memory_order_relaxed);
}

void HB_AudioMan::initProcessContext(circuitModule& context, uint8_t channels, const uint8_t* table)
{
    context = circuitModule{};
    context.voiceData = mRecords.mainLoop->getVoiceData(0);
    context.dataBlock = mRecords.mainLoop->getDataBlock();
    context.module = mRecords.mainLoop;
    context.process = mRecords.mainLoop->getProcessFunction(mRecords.globals);
    context.numChannels = channels;
    context.engineTable = table;
    context.displayFlag = 1;
    context.switches = 3;
    context.fadeTime = circuitModule::kDefaultFadeTime;
}

void HB_AudioMan::finishRenderBlock(uint32_t processedLength, int32_t meterChannels, int32_t numSamples)
{
    mRender.midiActivity.store(mRender.midiActivity.load(std::memory_order_relaxed) * kActivityDecay,
                               std::memory_order_relaxed);
    carryOverEvents(processedLength);
    updateLevelMeters(HB_LevelMeter::kOutputs, meterChannels, numSamples);
    if (mRecords.paraMan) mRecords.paraMan->updateMeters(numSamples);
    if (mRecords.stopWatch)
    {
        mRecords.stopWatch->measure(HB_StopWatch::kStop, numSamples, mRecords.globals->sampleRateD);
        if (mRecords.paraMan) mRecords.paraMan->setCpuLoad(static_cast<float>(mRecords.stopWatch->getCpu()));
    }
}

void HB_AudioMan::clearFadeState()
{
    mRender.fadeTailCaptured = false;
    mRender.fadeInHeld = 0;
    std::fill(std::begin(mRender.fadeTail), std::end(mRender.fadeTail), 0.f);
    std::fill(std::begin(mRender.lastOutput), std::end(mRender.lastOutput), 0.f);
}

// ---------------------------------------------------------------------------------------------
// render

void HB_AudioMan::render()
{
    globalData* g = mRecords.globals;
    if (!g || !mRecords.mainLoop || mState != kStateEngaged) return; // nothing to render before engage
    // a negative length from the host is no block; a zero-length block leaves the events queued
    const int32_t n = std::max(g->numSamples, 0);
    if (n == 0) return;
    const HB_RealTime::Scope realTime(HB_RealTime::Role::kAudio);
    const HB_HostBlockTurn turn(*this); // the wrapper's turn when it opened one
    if (!turn.entered()) return renderStandingAside(n);
    try
    {
        renderHostBlock(n);
    }
    catch (...)
    {
        // nothing a module throws may leave the audio callback: this block is silent
        HB_STD::logBoundaryException("render");
        silenceOutputs(n);
    }
}

void HB_AudioMan::silenceOutputs(int32_t numSamples) noexcept
{
    for (float* out : mRecords.globals->outputs)
        if (out) std::fill(out, out + numSamples, 0.f);
}

void HB_AudioMan::renderHostBlock(int32_t n)
{
    globalData* g = mRecords.globals;

    g->numInputs = countPresent(g->inputs);
    g->numOutputs = countPresent(g->outputs);
    g->numSideChains = countPresent(g->sideChains);
    g->pairedInputs = 0;
    g->multiInput = 0;
    mRender.rendering = true;
    const uint32_t controlWord = enableDenormalFlush();
    const OnExit done(
        [this, controlWord]
        {
            restoreDenormalFlush(controlWord);
            mRender.rendering = false;
        });

    if (mRender.fadeResetPending)
    {
        if (getRenderMode() == 1) idleTick(false);
        mRender.presetFadeGain = 1.f;
        mRender.presetFadeStage = kPresetFadeIn;
        clearFadeState();
    }
    // read first: the exchange, a locked write, only once a reset was asked for
    if (mRender.voiceResetRequested.load(std::memory_order_relaxed) &&
        mRender.voiceResetRequested.exchange(false, std::memory_order_acq_rel))
        broadcastMessage(0, HB_Message_ResetPlayState, 0, nullptr);
    takeSmoothingOverride();
    takeEvents();
    filterDuplicateNotes();

    if (mBypassed)
        renderBypassed(n);
    else
    {
        mResetCount = 0;
        if (mRender.groupUpdateRequested) updateGroups();
        const bool buffered = getOverride(kOverrideBaseLatency) != 0;
        if (!buffered && n % kTick == 0)
        {
            setExtraLatency(0);
            renderRouted(1);
        }
        else
        {
            if (!buffered)
            {
                HB_STD::debugPrint("resetting base latency pref because num samples = %d", n);
                // the buffer goes on at once, so the next block renders without alarm; the
                // preference (its file) and the editor's message are the idle timer's work
                setOverride(kOverrideBaseLatency, 1);
                mLatencyEmergency.store(true, std::memory_order_release);
            }
            setExtraLatency(mRender.carriedOutput);
            if (mProcessDescription.channelsPerBusMax >= 3)
                renderRouted(0);
            else
                renderStereo(n);
        }
        applyPresetFade(n);
        mRender.samplesRendered += static_cast<uint64_t>(n);
    }
}

// Bypassed without a bypass parameter: nothing is rendered, the taken events are dropped and the
// host hears silence.
void HB_AudioMan::renderBypassed(int32_t numSamples)
{
    silenceOutputs(numSamples);
    mRecords.globals->subBlockTicks = 0;
    mLevelMeter->resetForBypass(0);
}

void HB_AudioMan::renderStereo(int32_t n)
{
    globalData& g = *mRecords.globals;
    if (mRecords.stopWatch) mRecords.stopWatch->measure(HB_StopWatch::kStart, n, g.sampleRateD);
    updateLevelMeters(HB_LevelMeter::kInputs, 2, n);

    circuitModule context;
    initProcessContext(context, 2, mRender.channelTable);
    float* out[2];
    float* in[2];
    float* side[2];
    pairOf(g.outputs, out);
    pairOf(g.inputs, in);
    pairOf(g.sideChains, side);
    float target = mRecords.mainLoop->getOutputLevel() * 0.01f;
    if (out[0] == out[1]) target *= 0.5f; // one mono output receives (left + right)
    const bool mono = out[0] && out[0] == out[1];

    float* io = g.busScratch;
    const int64_t slots =
        static_cast<int64_t>(mProcessDescription.channelsPerBusMax) + std::max(mNumChannels, 0);
    const int32_t clearUpTo = static_cast<int32_t>(std::min<int64_t>(std::max(mNumChannels, 0), slots));
    // the carry rows, looked up once a call: {output, input, side chain} x {left, right}
    float* rows[3][2];
    stereoCarryRows(carryRow(kCarryOut, 0), std::max<int64_t>(mProcessDescription.channelsPerBusMax, 2),
                    rows);
    float* const(&carryOut)[2] = rows[kCarryOut];

    mRender.storeCarriedOutput(std::clamp(mRender.carriedOutput, 0, kLatency));
    mRender.carriedInput = kLatency - mRender.carriedOutput;
    const int32_t carried = mRender.carriedOutput; // output samples owed from the previous calls
    const int32_t length = bufferedRenderLength(n);
    beginRenderBlock(context, length);
    // the gain ramps over the rendered samples, the ones carried to the next call too
    const float increment = length > 0 ? (target - mOutputGain) / static_cast<float>(length) : 0.f;
    float gain = mOutputGain;
    auto writeHost = [&](int32_t at, float l, float r)
    {
        if (mono)
            out[0][at] = l + r;
        else
        {
            if (out[0]) out[0][at] = l;
            if (out[1]) out[1][at] = r;
        }
    };
    // the first count host samples from the output carry, unscaled; the rest moves to its front
    auto giveCarriedOutput = [&](int32_t count)
    {
        if (!mono && out[0] && out[1] && carryOut[0] && carryOut[1])
            for (int32_t c = 0; c < 2; ++c)
                std::memcpy(out[c], carryOut[c], sizeof(float) * static_cast<size_t>(std::max(count, 0)));
        else
            for (int32_t i = 0; i < count; ++i)
                writeHost(i, carryOut[0] ? carryOut[0][i] : 0.f, carryOut[1] ? carryOut[1][i] : 0.f);
        for (float* row : carryOut)
            if (row) std::memmove(row, row + count, sizeof(float) * static_cast<size_t>(carried - count));
    };

    if (!io || slots < 2)
    {
        // an engine without IO buffers for a stereo pair renders nothing: the host hears silence
        for (float* o : out)
            if (o) std::fill(o, o + n, 0.f);
        mOutputGain = gain;
        finishRenderBlock(0, 2, n);
        return;
    }

    // Each sub-block takes its input and keeps the next grid block's in the carry before any
    // output is written, so a host that processes in place never has its input overwritten first.
    InputCursor input{mRender.carriedInput, 0, n};
    auto takeInput = [&](int32_t k)
    {
        auto takePair = [&](float* const host[2], int32_t section, int32_t firstSlot)
        {
            for (int32_t c = 0; c < 2; ++c)
            {
                float* row = rows[section][c];
                const RoutedStream stream = input.stream(row, host[c]);
                float* to = io + (firstSlot + c) * kSubBlock;
                const int32_t tail = stream.keepTail(nullptr, k);
                // no host channel after a carry of +0 read whole: the block and the kept tail are +0
                if (!host[c] && row && k >= stream.carried && holdsPlusZero(row, stream.carried))
                {
                    clearToPlusZero(to, k);
                    clearToPlusZero(row, tail);
                    continue;
                }
                readInPieces(stream, to, 0, k);
                // stream.keepTail(row, k), the same way; row is the carry read from
                float kept[kLatency];
                readInPieces(stream, kept, k, tail);
                if (row) std::memcpy(row, kept, sizeof(float) * static_cast<size_t>(tail));
            }
        };
        takePair(in, kCarryIn, 0);
        if (side[0] && slots >= 4)
            takePair(side, kCarrySide, 2);
        else
            for (int32_t c = 0; c < 2; ++c)
                if (float* row = rows[kCarrySide][c]) clearToPlusZero(row, kLatency);
        input.advance(k);
    };

    if (length == 0)
    {
        // no grid block: the host's input joins the input carry, its output comes from the output
        // carry, and the events wait for the next call
        takeInput(0);
        giveCarriedOutput(n);
        mRender.carriedInput = input.carried;
        mRender.storeCarriedOutput(kLatency - input.carried);
        mOutputGain = gain;
        finishRenderBlock(0, 2, n);
        return;
    }

    int32_t hostOut = 0; // host output samples written
    int32_t owed = 0;    // rendered samples beyond the host block, in the output carry
    for (int32_t start = 0; start < length;)
    {
        const int32_t k = g.samplesToGridEnd();
        g.advance(static_cast<uint32_t>(k));
        takeInput(k);
        // the slots after the input pairs lie end to end: one clear of +0 for all of them
        const int32_t filled = side[0] && slots >= 4 ? 4 : 2;
        if (clearUpTo > filled)
            clearToPlusZeroWide(io + filled * kSubBlock, (clearUpTo - filled) * kSubBlock);
        if (start == 0)
        {
            // only now: the first sub-block has read its host input before any output is written
            giveCarriedOutput(carried);
            hostOut = carried;
        }

        deliverEventsInWindow(static_cast<uint32_t>(start), static_cast<uint32_t>(start + k));
        int32_t ticks = mRender.presetFadeStage == kPresetFadeIn ? k / kTick : 1;
        int32_t processStart = 0;
        if (mRender.presetFadeStage != 0) context.process(&processStart, &ticks, &context, &g);
        const int32_t sanitized = kSubBlock + k; // all of slot 0, the first k samples of slot 1
        sanitizeSamples(io, &sanitized);

        const float* result[2] = {io, io + kSubBlock};
        const int32_t written = std::min(k, n - hostOut);
        // the host's samples, with the pair's case chosen once a sub-block
        int32_t i = 0;
        // a steady gain (adding the increment leaves its bits) scales every sample alike
        const bool steady = std::bit_cast<uint32_t>(gain + increment) == std::bit_cast<uint32_t>(gain);
        if (!mono && out[0] && out[1] && steady)
        {
            scaleInto(out[0] + hostOut, result[0], gain, written);
            scaleInto(out[1] + hostOut, result[1], gain, written);
            i = written;
        }
        if (!mono && out[0] && out[1])
            for (float *left = out[0] + hostOut, *right = out[1] + hostOut; i < written; ++i)
            {
                left[i] = result[0][i] * gain;
                right[i] = result[1][i] * gain;
                gain += increment;
            }
        for (; i < written; ++i)
        {
            writeHost(hostOut + i, result[0][i] * gain, result[1][i] * gain);
            gain += increment;
        }
        if (steady) // beyond the host block: carried to the next call
        {
            for (int32_t c = 0; c < 2; ++c)
                if (carryOut[c]) scaleInto(carryOut[c] + owed, result[c] + written, gain, k - written);
            i = k;
        }
        for (; i < k; ++i)
        {
            for (int32_t c = 0; c < 2; ++c)
                if (carryOut[c]) carryOut[c][owed + i - written] = result[c][i] * gain;
            gain += increment;
        }
        hostOut += written;
        owed += k - written;

        g.endBlock();
        start += k;
    }

    mRender.carriedInput = input.carried;
    mRender.storeCarriedOutput(kLatency - input.carried);
    mOutputGain = gain;
    finishRenderBlock(static_cast<uint32_t>(length), 2, n);
}

// ---------------------------------------------------------------------------------------------
// Preset crossfade

void HB_AudioMan::applyPresetFade(int32_t n)
{
    if (n <= 0) return;
    globalData& g = *mRecords.globals;
    const int32_t channels =
        static_cast<int32_t>(std::min<uint32_t>(mProcessDescription.channelsPerBusMax, 16));
    float fadeGain = mRender.presetFadeGain;
    int32_t stage = mRender.presetFadeStage;
    if (fadeGain == 0.f && !mRender.fadeTailCaptured)
    {
        std::copy(std::begin(mRender.lastOutput), std::end(mRender.lastOutput), std::begin(mRender.fadeTail));
        mRender.fadeTailCaptured = true;
    }
    if (fadeGain != 1.f)
    {
        float step = 0.f;
        const int32_t held = std::min(mRender.fadeInHeld, n);
        if (stage == kPresetFadeIn)
        {
            mRender.fadeTailCaptured = false;
            step = std::min(kFadeStepMax, (1.f - fadeGain) / static_cast<float>(n));
            mRender.fadeInHeld -= held;
        }
        float reached = fadeGain;
        for (int32_t c = 0; c < channels && g.outputs[c]; ++c)
        {
            float* out = g.outputs[c];
            reached = fadeGain;
            float tail = mRender.fadeTail[c];
            for (int32_t i = 0; i < n; ++i)
            {
                if (i >= held) reached += step;
                tail *= kFadeTailDecay;
                out[i] = out[i] * reached + tail;
            }
            mRender.fadeTail[c] = tail;
        }
        if (channels == 0 || !g.outputs[0]) reached = fadeGain + step * static_cast<float>(n - held);
        fadeGain = reached > 0.99999f ? 1.f : reached;
        mRender.presetFadeGain = fadeGain;
        if (stage >= 1 && stage <= 3)
        {
            mRender.presetFadeStage = ++stage;
            // the output carry holds what the settling stages rendered: the fade-in starts behind it
            if (stage == kPresetFadeIn && getOverride(kOverrideBaseLatency) != 0)
                mRender.fadeInHeld = mRender.carriedOutput;
            if (stage == 2)
            {
                mRender.fadeResetting = true;
                reset();
                mRender.fadeResetting = false;
            }
        }
    }
    if (fadeGain == 1.f && stage != kPresetFadeIn)
    {
        HB_STD::debugPrint("PresetFadeStage != presetFade_FadeIn: %d", stage);
        mRender.presetFadeGain = 1.f;
        mRender.presetFadeStage = kPresetFadeIn;
        clearFadeState();
    }
    for (int32_t c = 0; c < channels; ++c)
        if (g.outputs[c]) mRender.lastOutput[c] = g.outputs[c][n - 1];
    mRender.fadeResetPending = false;
}

// ---------------------------------------------------------------------------------------------
// Multi-channel variant

void HB_AudioMan::renderMultiChannel()
{
    globalData* g = mRecords.globals;
    if (!g || !mRecords.mainLoop || mState != kStateEngaged) return;
    const int32_t n = std::max(g->numSamples, 0);
    const HB_RealTime::Scope realTime(HB_RealTime::Role::kAudio);
    const HB_HostBlockTurn turn(*this);
    if (!turn.entered()) return renderStandingAside(n);
    try
    {
        renderMultiChannelBlock(n);
    }
    catch (...)
    {
        HB_STD::logBoundaryException("renderMultiChannel");
        silenceOutputs(n);
    }
}

void HB_AudioMan::renderMultiChannelBlock(int32_t n)
{
    globalData* g = mRecords.globals;
    mRender.rendering = true;
    const uint32_t controlWord = enableDenormalFlush();
    const OnExit done(
        [this, controlWord]
        {
            restoreDenormalFlush(controlWord);
            mRender.rendering = false;
        });
    mResetCount = 0;
    takeSmoothingOverride();
    if (mRender.groupUpdateRequested) updateGroups();
    if (mRecords.stopWatch) mRecords.stopWatch->measure(HB_StopWatch::kStart, n, g->sampleRateD);
    updateLevelMeters(HB_LevelMeter::kInputs, 2, n);
    // this entry takes the queued events itself: the renderer delivers from the taken range, and
    // a range left from the last call was carried over already
    takeEvents();
    filterDuplicateNotes();
    HB_MultiChannelRenderer& renderer = getMultiChannelRenderer();
    circuitModule& context = renderer.getContext();
    context.voiceData = mRecords.mainLoop->getVoiceData(0);
    context.dataBlock = mRecords.mainLoop->getDataBlock();
    context.module = mRecords.mainLoop;
    context.process = mRecords.mainLoop->getProcessFunction(g);
    context.inputOffset = 0;
    context.outputOffset = 0;
    context.numChannels = 2;
    context.switches = 3;
    const int32_t processed = n > 0 ? renderer.render(*this, *g) : 0;
    finishRenderBlock(static_cast<uint32_t>(std::max(processed, 0)), 2, n);
}

// ---------------------------------------------------------------------------------------------
// Modulation-entry groups

void HB_AudioMan::updateGroups()
{
    std::atomic_ref<int32_t>(mRender.activeModulesCountdown).store(0, std::memory_order_relaxed);
    globalData* g = mRecords.globals;
    const int32_t groups = g ? std::max(g->groupedCount, 0) : 0;
    const int32_t slots = g ? std::max(g->voiceSlots, 0) : 0;
    if (groups > 0 && g->ownGroupCounts && g->matchGroupCounts)
    {
        std::fill(g->ownGroupCounts, g->ownGroupCounts + groups, 0);
        std::fill(g->matchGroupCounts, g->matchGroupCounts + groups, 0);
    }
    auto* records = static_cast<GroupSlotRecord*>(g ? g->slotRecords : nullptr);
    if (groups > 0 && records && g->groupTable && g->ownGroupLists && g->matchGroupLists && mRecords.paraMan)
    {
        const int32_t* table = g->groupTable;
        for (int32_t n = 0; n < slots; ++n)
        {
            GroupSlotRecord& record = records[n];
            if (record.parameter < 0) continue;
            const HB_parameter* p = getParameterRecord(record.parameter);
            if (!p || (p->type & 0xFF) != k_float) continue;
            // the group of the module, or of the nearest owner that has one
            int32_t match = -1;
            for (HB_AudioObject* module = getModule(p->moduleNumber); module && match < 0;)
            {
                const int32_t m = module->getModuleID();
                for (int32_t j = 0; j < groups && match < 0; ++j)
                    if (table[j] == m) match = j;
                module = HB_AudioObject::asModule(module->getParent());
            }
            if (match < 0) continue;
            int32_t own = -1;
            for (int32_t j = 0; j < groups; ++j)
                if (table[j] <= p->moduleNumber) own = j;
            if (own < 0) continue;
            if (g->ownGroupCounts[own] < slots) g->ownGroupLists[own * slots + g->ownGroupCounts[own]++] = n;
            if (g->matchGroupCounts[match] < slots)
                g->matchGroupLists[match * slots + g->matchGroupCounts[match]++] = n;
            record.value = static_cast<float*>(mRecords.paraMan->getParameterStorage(record.parameter));
            record.minimum = p->minValue;
            record.maximum = p->maxValue;
            record.scale = (p->maxValue - p->minValue) * 0.01f;
        }
    }
    mRender.groupUpdateRequested = false;
}
