#include "Engine/Render/HB_SilenceGate.h"

#include "Engine/Manager/HB_AudioManConstants.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Render/HB_LoadGate.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Patch/HB_ParaMan.h"
#include "Voices/Circuits/HB_AbstractBufferedVoiceCircuit.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

constexpr int32_t kGateSlotSamples = 64; // floats per slot of globalData::busScratch
constexpr int32_t kGateTickSamples = 16;
constexpr int32_t kGateGridSamples = 64;
constexpr int32_t kStepRefusalSamples = 8192; // host samples a refusal to step stands
constexpr int32_t kGateSideChainSlots = 2;    // after the main channels: the stereo side-chain pair

// True when the n floats from p are all +0 or -0 (the sign alone is silence too).
bool allZero(const float* p, int32_t n) noexcept
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
    __m128i any = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4)
        any = _mm_or_si128(
            any, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), magnitude));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xFFFF) return false;
#endif
    for (; i < n; ++i)
        if (p[i] != 0.f) return false;
    return true;
}

// The sub-block's samples of the slots [0, count); false without the scratch.
bool slotsZero(const globalData& g, int32_t count, int32_t first, int32_t ticks) noexcept
{
    if (!g.busScratch) return false;
    const int32_t from = first * kGateTickSamples;
    const int32_t n = std::min(ticks * kGateTickSamples, kGateSlotSamples - from);
    for (int32_t s = 0; s < count; ++s)
        if (!allZero(g.busScratch + s * kGateSlotSamples + from, n)) return false;
    return true;
}

// The host's buffers of n samples in the 16 pointers: all silent (a missing one is).
bool hostZero(float* const* pointers, int32_t n) noexcept
{
    for (int32_t c = 0; c < 16; ++c)
        if (pointers[c] && !allZero(pointers[c], n)) return false;
    return true;
}

// The parts of globalData that the time line's step and the host's transport write per block;
// the time base (totalTicks), which the editor reads, goes on its own as the render writes it.
struct TimeLineRange
{
    size_t from, to;
};
constexpr TimeLineRange kTimeLineRanges[] = {
    {offsetof(globalData, tempo), offsetof(globalData, loopActive) + sizeof(int32_t)},
    {offsetof(globalData, remainingTicks), offsetof(globalData, subBlockTicks) + sizeof(int32_t)},
    {offsetof(globalData, numSamples), offsetof(globalData, numSamples) + sizeof(int32_t)},
    {offsetof(globalData, barCrossed), offsetof(globalData, lastBarTick) + sizeof(uint64_t)},
};
constexpr size_t timeLineBytes() noexcept
{
    size_t bytes = 0;
    for (const TimeLineRange& r : kTimeLineRanges)
        bytes += r.to - r.from;
    return bytes + sizeof(uint64_t);
}
static_assert(timeLineBytes() <= HB_SilenceGate::kTimeLineBytes);

void copyTimeLine(unsigned char* to, const globalData& g) noexcept
{
    const auto* from = reinterpret_cast<const unsigned char*>(&g);
    for (const TimeLineRange& r : kTimeLineRanges)
    {
        std::memcpy(to, from + r.from, r.to - r.from);
        to += r.to - r.from;
    }
    const uint64_t ticks = g.totalTicks; // the render thread is the only writer
    std::memcpy(to, &ticks, sizeof(ticks));
}

void restoreTimeLine(globalData& g, const unsigned char* from) noexcept
{
    auto* to = reinterpret_cast<unsigned char*>(&g);
    for (const TimeLineRange& r : kTimeLineRanges)
    {
        std::memcpy(to + r.from, from, r.to - r.from);
        from += r.to - r.from;
    }
    uint64_t ticks = 0;
    std::memcpy(&ticks, from, sizeof(ticks));
    std::atomic_ref<uint64_t>(g.totalTicks).store(ticks, std::memory_order_relaxed);
}

// The record of module in the loop's table, or none.
circuitModule* recordOf(HB_MainLoopCircuit& loop, const HB_AudioObject* module) noexcept
{
    HB_CircuitObject::DataHeader* header = loop.getDataHeader();
    if (!header || !header->records) return nullptr;
    for (int32_t i = 0; i < header->recordCount; ++i)
        if (header->records[i].module == module) return &header->records[i];
    return nullptr;
}

int32_t outputSlots(const circuitModule& loop, const globalData& g) noexcept
{
    return std::min<int32_t>(loop.numChannels, g.numChannels);
}

} // namespace

void HB_SilenceGate::attach(HB_AudioMan* engine, HB_AbstractBufferedVoiceCircuit* voices) noexcept
{
    if (engine == mEngine && voices == mVoices) return;
    mOwedCount = 0; // steps owed to modules of another tree
    mOwedSamples = 0;
    mEngine = engine;
    mVoices = voices;
    mStillVoices = dynamic_cast<HB_SimpleBufferedVoiceCircuit*>(voices);
    mWholeStepNoted = false;
    mVoicesSeen = false;
    wake();
}

void HB_SilenceGate::wake() noexcept
{
    // the steps owed stay: the next look at a block takes them before anything renders
    mQuietSamples = 0.0;
    mAsleep = false;
    mStepRefusedFor = 0;
    mMoversStep = false;
}

void HB_SilenceGate::moveTimeLine(globalData& to, const globalData& from) noexcept
{
    auto* into = reinterpret_cast<unsigned char*>(&to);
    const auto* source = reinterpret_cast<const unsigned char*>(&from);
    for (const TimeLineRange& r : kTimeLineRanges)
        std::memcpy(into + r.from, source + r.from, r.to - r.from);
    to.totalTicks = from.totalTicks;
}

uint32_t HB_SilenceGate::writeCount() const noexcept
{
    const HB_ParaMan* paraMan = mEngine ? mEngine->getParaMan() : nullptr;
    return paraMan ? paraMan->getWriteCount() : 0;
}

void HB_SilenceGate::noteWholeStep() noexcept
{
    mWritesAtWholeStep = writeCount();
    mRoutingAtWholeStep = mEngine ? mEngine->getRoutingChanges() : 0;
    mWholeStepNoted = mEngine != nullptr;
}

bool HB_SilenceGate::standsSinceWholeStep() const noexcept
{
    return mWholeStepNoted && writeCount() == mWritesAtWholeStep &&
           mEngine->getRoutingChanges() == mRoutingAtWholeStep;
}

void HB_SilenceGate::setEnabled(bool on) noexcept
{
    mEnabled = on;
    wake();
}

void HB_SilenceGate::beginBlock() noexcept
{
    // both are looked at every block, so that values written while the modules ran count too
    const bool queued = mEngine && mEngine->getQueuedEventCount() > 0;
    if (valuesWritten() || queued) wake();
}

bool HB_SilenceGate::valuesWritten() noexcept
{
    const HB_ParaMan* paraMan = mEngine ? mEngine->getParaMan() : nullptr;
    const uint32_t writes = paraMan ? paraMan->getWriteCount() : 0;
    if (writes == mWritesSeen) return false;
    mWritesSeen = writes;
    return true;
}

bool HB_SilenceGate::voicesBusy() noexcept
{
    // what the stacks hold is looked at again only when the voice manager counted a change of it
    HB_VoiceManager::Control& manager = mVoices->getVoiceManager();
    const uint64_t held = manager.getHeldChanges();
    const uint32_t status = manager.getStatusChanges();
    if (mVoicesSeen && held == mHeldChangesSeen && status == mStatusChangesSeen) return mVoicesBusy;
    mVoicesSeen = true;
    mHeldChangesSeen = held;
    mStatusChangesSeen = status;
    mVoicesBusy = manager.getNumHeldNotes() > 0;
    for (uint32_t i = 0; i < manager.getNumStacks() && !mVoicesBusy; ++i)
        if (const HB_VoiceManager::VoiceStack* stack = manager.getStack(i); stack && stack->isBusy())
            mVoicesBusy = true;
    return mVoicesBusy;
}

bool HB_SilenceGate::stirred(const globalData& g) noexcept
{
    if (!mEngine || !mVoices) return true;
    // an event queued or delivered in this block leaves the activity at 1 until the block ends
    if (mEngine->getMidiActivity() == 1.f || valuesWritten()) return true;
    if (mEngine->getPresetFadeStage() != HB_AudioManConstants::kPresetFadeIn ||
        mEngine->getPresetFadeGain() != 1.f)
        return true;
    return g.playing != 0 || voicesBusy();
}

bool HB_SilenceGate::sleepsThrough(int32_t first, int32_t ticks, const circuitModule& loop,
                                   globalData& g) noexcept
{
    if (!mEnabled || !(g.sampleRateD > 0.0) || mQuietSamples < kQuietSeconds * g.sampleRateD)
    {
        mAsleep = false;
        return false;
    }
    // the inputs and the side-chain lie in the first slots; any sound there wakes the modules
    const int32_t inputs = std::min<int32_t>(loop.numChannels + kGateSideChainSlots, g.numChannels);
    if (stirred(g) || !slotsZero(g, inputs, first, ticks))
    {
        wake();
        return false;
    }
    // the modules that move in silence keep running: they are marked as the loop falls asleep
    // and again whenever the routing changed
    auto* main = static_cast<HB_MainLoopCircuit*>(loop.module);
    if (!mAsleep || main->getMoversRouting() != mEngine->getRoutingChanges())
    {
        main->markMoversInSilence(g);
        mStepRefusedFor = 0;
        mMoversStep = false;
        mOwesVoiceSteps = main->isMarkedMover(mVoices);
    }
    const int32_t from = first * kGateTickSamples;
    const int32_t n = std::min(ticks * kGateTickSamples, kGateSlotSamples - from);
    for (int32_t s = 0; s < outputSlots(loop, g); ++s)
        std::fill_n(g.busScratch + s * kGateSlotSamples + from, n, 0.f);
    mAsleep = true;
    return true;
}

void HB_SilenceGate::listen(int32_t first, int32_t ticks, const circuitModule& loop,
                            const globalData& g) noexcept
{
    if (slotsZero(g, outputSlots(loop, g), first, ticks))
        mQuietSamples += static_cast<double>(ticks * kGateTickSamples);
    else
        mQuietSamples = 0.0;
}

bool HB_SilenceGate::gainSteady(HB_AudioMan& engine, const globalData& g, int32_t n, bool buffered) noexcept
{
    // the target the render ramps to: the stereo render halves it for one mono output
    float target = engine.mRecords.mainLoop->getOutputLevel() * 0.01f;
    const bool routed = !buffered || engine.mProcessDescription.channelsPerBusMax >= 3;
    float* const left = g.outputs[0] ? g.outputs[0] : g.outputs[1];
    float* const right = g.outputs[1] ? g.outputs[1] : g.outputs[0];
    if (!routed && left == right) target *= 0.5f;
    const float gain = engine.mOutputGain;
    const float increment = (target - gain) / static_cast<float>(n);
    return std::bit_cast<uint32_t>(gain + increment) == std::bit_cast<uint32_t>(gain);
}

std::atomic_ref<int32_t> HB_SilenceGate::countdownOf(HB_AudioMan& engine) noexcept
{
    return std::atomic_ref<int32_t>(engine.mRender.activeModulesCountdown);
}

// What the render does at the start of each block: the active modules are collected every
// sampleRate / 16 samples, in the same blocks as when it renders them. A collection finds the list
// as it stands unless one was asked for (the countdown set to 0 by a change on another thread) or
// the routing changed since the last collection the gate saw the render make (a module switched
// on or off, a run list edited, which ask for none): then the block is left to the render, which
// collects and runs what it collected in the same block.
bool HB_SilenceGate::collectsNow(HB_AudioMan& engine, int32_t n) noexcept
{
    const int32_t left = countdownOf(engine).load(std::memory_order_relaxed);
    if (left - n > 0) return false;
    const uint64_t routing = engine.getRoutingChanges();
    // (a collection that changes the list counts a change: the next due block renders once more)
    return left <= 0 || routing != mRoutingCollected;
}

void HB_SilenceGate::moveCountdown(HB_AudioMan& engine, const globalData& g, int32_t n) noexcept
{
    std::atomic_ref<int32_t> countdown = countdownOf(engine);
    if (countdown.fetch_sub(n, std::memory_order_relaxed) - n > 0) return;
    const float rate = g.sampleRate;
    countdown.store(std::isfinite(rate) && rate > 0.f && rate < 1e9f ? static_cast<int32_t>(rate) >> 4 : 0,
                    std::memory_order_relaxed);
}

bool HB_SilenceGate::moversStep(const globalData& g, int32_t n) noexcept
{
    // a refusal stands for a while: the blocks meanwhile render, which is never wrong, and the
    // movers' checks (a circuit asks each of its modules) cost about what a sleeping render does
    if (mStepRefusedFor > 0)
    {
        mStepRefusedFor -= n;
        return false;
    }
    // a yes stands until the movers are marked again or the gate wakes: what a mover's answer
    // reads (its voices, its rest, its fade and switch) changes only with what wakes the gate
    if (mMoversStep) return true;
    mMoversStep = mEngine->mRecords.mainLoop->canStepMovers(g, kGateGridSamples);
    if (!mMoversStep) mStepRefusedFor = kStepRefusalSamples;
    return mMoversStep;
}

void HB_SilenceGate::oweSteps(const TimeLine& began, int32_t n) noexcept
{
    OwedBlock& owed = mOwed[static_cast<size_t>(mOwedCount++)];
    owed.samples = n;
    std::memcpy(owed.timeLine, began, sizeof(TimeLine));
    mOwedSamples += n;
}

void HB_SilenceGate::catchUp(HB_AudioMan& engine) noexcept
{
    if (mOwedCount == 0) return;
    globalData& g = *engine.mRecords.globals;
    HB_MainLoopCircuit& loop = *engine.mRecords.mainLoop;
    // only the render thread collects, and never while steps are owed: after a change of routing
    // the marks still point at the movers the steps are owed to, unless a load left another list
    if (loop.getMoversRouting() != engine.getRoutingChanges() && !loop.marksMoversAgain(g)) mOwedCount = 0;
    TimeLine now;
    copyTimeLine(now, g);
    circuitModule* voices = mOwesVoiceSteps ? recordOf(loop, mVoices) : nullptr;
    // the grid blocks before the last step the shown voice's movers alone where nothing else moves
    const bool still = mStillVoices && standsSinceWholeStep();
    noteWholeStep();
    const auto stepsShown = [&]
    { return voices && ((still && mStillVoices->stepShownStill(g)) || stepsShownVoice(g, *voices)); };
    // each owed block again as the render moves it: the voice circuit stepped inside each of its
    // grid blocks (wholly in the last one, which publishes what the editor reads), the other
    // movers (the plate at rest) through all of them inside the last
    for (int32_t k = 0; k < mOwedCount; ++k)
    {
        const OwedBlock& owed = mOwed[static_cast<size_t>(k)];
        restoreTimeLine(g, owed.timeLine);
        g.beginBlock(static_cast<uint32_t>(owed.samples));
        const int32_t blocks = owed.samples / kGateGridSamples;
        for (int32_t b = 0; b < blocks; ++b)
        {
            g.advance(kGateGridSamples);
            const bool last = k + 1 == mOwedCount && b + 1 == blocks;
            if (mOwesVoiceSteps && (last || !stepsShown()))
                loop.stepMovers(g, 1, kGateGridSamples, HB_MainLoopCircuit::MoverSet::kOnly, mVoices);
            if (b + 1 == blocks)
                loop.stepMovers(g, blocks, kGateGridSamples, HB_MainLoopCircuit::MoverSet::kAllBut, mVoices);
            g.endBlock();
        }
    }
    restoreTimeLine(g, now);
    mOwedCount = 0;
    mOwedSamples = 0;
}

bool HB_SilenceGate::stepsShownVoice(globalData& g, circuitModule& voices) noexcept
{
    // the step's render with no voice sounding, settled, on one lane: each finished voice but the
    // one shown is kept, which writes its own record only; the shown one runs its modulators
    HB_AbstractBufferedVoiceCircuit& circuit = *mVoices;
    if (circuit.getSilentVoiceMode() != HB_AbstractBufferedVoiceCircuit::kSilentRenderLastVoice ||
        circuit.renderedOnSeveralLanes() || circuit.getSettleClock() < circuit.getSettleTime() ||
        g.lastVoice != circuit.getLastVoice())
        return false;
    HB_AbstractBufferedVoiceCircuit::VoiceEntry* shown = circuit.getVoiceEntry(g.lastVoice);
    if (!shown || !shown->handle || shown->handle->voiceNumber != g.lastVoice) return false;
    const HB_VoiceManager::AVoiceHandle& handle = *shown->handle;
    if (handle.state == HB_VoiceManager::kVoiceFree) return true; // the step renders it not at all
    if (handle.state == HB_VoiceManager::kVoiceHolding || shown->silent == 0 || handle.fadePending != 0)
        return false;
    const uint32_t controlWord = HB_AudioMan::enableDenormalFlush();
    circuit.renderVoiceGuarded(*shown, false, 0, kGateGridSamples / kGateTickSamples, &voices, &g);
    HB_AudioMan::restoreDenormalFlush(controlWord);
    return true;
}

void HB_SilenceGate::catchUpInTurn(HB_AudioMan& engine) noexcept
{
    if (mOwedCount == 0 || &engine != mEngine || !engine.mRecords.globals || !engine.mRecords.mainLoop)
        return;
    const HB_HostBlockTurn turn(engine);
    if (turn.entered()) catchUp(engine);
}

bool HB_SilenceGate::skipsBlock(HB_AudioMan& engine, int32_t n) noexcept
{
    noteRenderedCollection(engine);
    if (takesBlock(engine, n)) return true;
    // whatever the render does next starts from the movers as a render of every block leaves them
    catchUpInTurn(engine);
    noteWholeStep();
    mRoutingBeforeRender = engine.getRoutingChanges();
    mCountdownBeforeRender = countdownOf(engine).load(std::memory_order_relaxed);
    mRendered = true;
    return false;
}

void HB_SilenceGate::noteRenderedCollection(HB_AudioMan& engine) noexcept
{
    // the render set the countdown back up only when it collected, after the count read before it
    if (mRendered && countdownOf(engine).load(std::memory_order_relaxed) > mCountdownBeforeRender)
        mRoutingCollected = mRoutingBeforeRender;
    mRendered = false;
}

bool HB_SilenceGate::takesBlock(HB_AudioMan& engine, int32_t n) noexcept
{
    constexpr int32_t kGridSamples = kGateGridSamples;
    globalData* g = engine.mRecords.globals;
    if (!mAsleep || !g || &engine != mEngine || engine.mState != HB_AudioMan::kStateEngaged ||
        !engine.mRecords.mainLoop ||
        engine.mRecords.mainLoop->getMoversRouting() != engine.getRoutingChanges() || n <= 0 ||
        n % kGridSamples != 0 || g->samplesToGridEnd() != kGridSamples || !moversStep(*g, n))
        return false;
    // what the render would do besides running the loop: none of it may be due
    if (engine.mBypassed || engine.mRender.fadeResetPending || engine.mRender.groupUpdateRequested ||
        engine.mRender.voiceResetRequested.load(std::memory_order_relaxed) ||
        engine.mRender.smoothingChanged.load(std::memory_order_relaxed))
        return false;
    // with the base latency buffer, carries that a block of whole grid blocks leaves as they are
    constexpr int32_t kLatency = HB_AudioManConstants::kBaseLatencySamples;
    const int32_t carriedOut = engine.mRender.carriedOutput;
    const bool buffered = engine.getOverride(HB_AudioManConstants::kOverrideBaseLatency) != 0;
    if (buffered &&
        (carriedOut <= 0 || carriedOut > kLatency || engine.mRender.carriedInput != kLatency - carriedOut))
        return false;
    // a load holding the gate has the block stand aside; the turn also replays what it kept
    const HB_HostBlockTurn turn(engine);
    if (!turn.entered()) return false;
    if (engine.getQueuedEventCount() > 0 ||
        (engine.mRender.eventHook && engine.mRender.eventHook->hasEventsLeft()))
        return false;
    if (stirred(*g) || !hostZero(g->inputs, n) || !hostZero(g->sideChains, n))
    {
        wake();
        return false;
    }
    if (!gainSteady(engine, *g, n, buffered) || collectsNow(engine, n)) return false;

    HB_MainLoopCircuit& loop = *engine.mRecords.mainLoop;
    // the time line as the render moves it: one block, then its sub-blocks of a grid block each;
    // the movers' steps are owed, with the time line the block began from
    TimeLine began;
    copyTimeLine(began, *g);
    g->beginBlock(static_cast<uint32_t>(n));
    moveCountdown(engine, *g, n);
    if (loop.hasMoversInSilence()) oweSteps(began, n);
    for (int32_t b = n / kGridSamples; b > 0; --b)
    {
        g->advance(kGridSamples);
        g->endBlock();
    }
    g->subBlockTicks = 0;
    // the steps owed are taken together, warm, before a block of the same size would owe more than
    // an editor frame of audio (what a shown editor reads of the shown voice lags by no more) and
    // before the next block renders
    const int32_t perSecond =
        mEditorShown.load(std::memory_order_relaxed) ? kStepsPerSecond : kHiddenStepsPerSecond;
    if (!mAsleep || mOwedCount == kMaxOwedBlocks || mOwedSamples + n > g->sampleRateInt / perSecond)
        catchUp(engine);
    for (float* out : g->outputs)
        if (out) std::fill_n(out, n, 0.f);
    engine.mRender.midiActivity.store(engine.mRender.midiActivity.load(std::memory_order_relaxed) * 0.97f,
                                      std::memory_order_relaxed);
    engine.mRender.samplesRendered += static_cast<uint64_t>(n);
    ++mSkippedBlocks;
    return true;
}
