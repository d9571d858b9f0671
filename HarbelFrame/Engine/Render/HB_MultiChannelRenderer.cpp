#include "Engine/Render/HB_MultiChannelRenderer.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_MainLoopCircuit.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{

// Process-wide: only the first calls of the process log their work.
std::atomic<int32_t> gLogCountdown{HB_MultiChannelRenderer::kLogCalls};

constexpr int32_t kLayouts[HB_MultiChannelRenderer::kNumLayouts][HB_MultiChannelRenderer::kMaxChannels] = {
    {2},
    {2, 2},
    {8},
    {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

void copyBuffers(bool log, const char* fromName, const float* from, int32_t fromOffset, const char* toName,
                 float* to, int32_t toOffset, int32_t samples) noexcept
{
    if (log)
        HB_STD::debugPrint("copyBuffers %s + %d to %s + %d, numsamples %d", fromName, fromOffset, toName,
                           toOffset, samples);
    if (samples <= 0) return;
    if (from)
        std::memmove(to + toOffset, from + fromOffset, sizeof(float) * static_cast<size_t>(samples));
    else
        std::memset(to + toOffset, 0, sizeof(float) * static_cast<size_t>(samples));
}

} // namespace

HB_MultiChannelRenderer::HB_MultiChannelRenderer() noexcept
{
    for (int32_t c = 0; c < kMaxChannels; ++c)
        mChannelMap[c] = c;
    setLayout(0);
}

void HB_MultiChannelRenderer::setLayout(int32_t layout) noexcept
{
    if (layout < 0 || layout >= kNumLayouts) return;
    std::copy(std::begin(kLayouts[layout]), std::end(kLayouts[layout]), mBusChannels);
}

void HB_MultiChannelRenderer::clearLatency() noexcept
{
    std::memset(mInLatency, 0, sizeof(mInLatency));
    std::memset(mOutLatency, 0, sizeof(mOutLatency));
    mInLatencyCounter = 0;
    mOutLatencyCounter = kUnit;
}

int32_t HB_MultiChannelRenderer::getBusChannels(int32_t bus) const noexcept
{
    return bus >= 0 && bus < kMaxChannels ? mBusChannels[bus] : 0;
}

// The buses' channels are numbered consecutively; no more than 16 in all.
int32_t HB_MultiChannelRenderer::servedChannels() const noexcept
{
    int32_t total = 0;
    for (int32_t channels : mBusChannels)
        total += std::max(channels, 0);
    return std::min(total, kMaxChannels);
}

int32_t HB_MultiChannelRenderer::render(HB_AudioMan& engine, globalData& g) noexcept
{
    Block b;
    b.samples = std::max(g.numSamples, 0);
    b.channels = servedChannels();
    const int64_t slots = static_cast<int64_t>(engine.getProcessDescription()->channelsPerBusMax) +
                          std::max(engine.getNumChannels(), 0);
    b.slots = static_cast<int32_t>(std::min<int64_t>(slots, kMaxChannels));
    b.log = gLogCountdown.fetch_sub(1, std::memory_order_relaxed) > 0;

    if (mInLatencyCounter + mOutLatencyCounter != kUnit)
    {
        mInLatencyCounter = 0;
        mOutLatencyCounter = kUnit;
    }
    mSamplesToRender = b.samples;
    mInputPosition = 0;
    mOutputPosition = mOutLatencyCounter;
    if (b.log)
    {
        HB_STD::debugPrint("HB_MultiChannelRenderer::render %d", mInLatencyCounter + mSamplesToRender);
        HB_STD::debugPrint("start inLatencyCounter %d outLatencyCounter %d", mInLatencyCounter,
                           mOutLatencyCounter);
    }

    int32_t start = 0;
    int32_t lastChunk = 0;
    int32_t lastCopied = 0;
    while (mInLatencyCounter + mSamplesToRender >= kUnit)
    {
        const int32_t available = mInLatencyCounter + mSamplesToRender;
        const int32_t chunk = std::min(available / kUnit * kUnit, kMaxChunk);
        if (b.log)
        {
            HB_STD::debugPrint("numSamplesLeftToProcess %d", available);
            HB_STD::debugPrint("chunkSize %d", chunk);
        }
        fillInputs(b, g, chunk);
        g.advance(static_cast<uint32_t>(chunk));
        engine.deliverEventsInWindow(static_cast<uint32_t>(start), static_cast<uint32_t>(start + chunk));
        if (mContext.process)
        {
            int32_t first = 0;
            int32_t ticks = chunk / kUnit;
            mContext.process(&first, &ticks, &mContext, &g);
        }
        if (b.log) HB_STD::debugPrint("\nrendered\n");
        lastCopied = copyOutput(b, g, chunk);
        lastChunk = chunk;
        g.endBlock(); // also moves the engine time on by the chunk's ticks
        mSamplesToRender -= chunk - mInLatencyCounter;
        mInputPosition += chunk - mInLatencyCounter;
        mInLatencyCounter = 0;
        start += chunk;
    }
    holdBackInput(b, g);
    if (b.log)
        HB_STD::debugPrint("post loop inLatencyCounter %d outLatencyCounter %d", mInLatencyCounter,
                           mOutLatencyCounter);
    releaseHeldOutput(b, g);
    holdBackOutput(b, g, lastChunk, lastCopied);
    if (b.log)
        HB_STD::debugPrint("post everything inLatencyCounter %d outLatencyCounter %d", mInLatencyCounter,
                           mOutLatencyCounter);
    HB_MainLoopCircuit* mainLoop = engine.getMainLoopCircuit();
    rampBusZero(b, g, mainLoop ? mainLoop->getOutputLevel() * 0.01f : 0.f);
    return start;
}

// The main loop works in place on its IO slots: each served channel's slot receives the held-back
// input first, then the block's own samples; the other slots start silent.
void HB_MultiChannelRenderer::fillInputs(const Block& b, globalData& g, int32_t chunk) noexcept
{
    if (!g.busScratch) return;
    std::memset(g.busScratch, 0, sizeof(float) * static_cast<size_t>(b.slots * kMaxChunk));
    const int32_t held = mInLatencyCounter;
    for (int32_t c = 0; c < std::min(b.channels, b.slots); ++c)
    {
        float* slot = g.busScratch + c * kMaxChunk;
        copyBuffers(b.log, "inlatency", mInLatency[c], 0, "AudioOutBuffers", slot, 0, held);
        copyBuffers(b.log, "input", g.inputs[c], mInputPosition, "AudioOutBuffers", slot, held, chunk - held);
    }
}

const float* HB_MultiChannelRenderer::ioSlot(const Block& b, const globalData& g,
                                             int32_t channel) const noexcept
{
    const int32_t slot = mChannelMap[channel];
    return g.busScratch && slot >= 0 && slot < b.slots ? g.busScratch + slot * kMaxChunk : nullptr;
}

int32_t HB_MultiChannelRenderer::copyOutput(const Block& b, globalData& g, int32_t chunk) noexcept
{
    const int32_t k = std::max(0, std::min(chunk, b.samples - mOutputPosition));
    for (int32_t c = 0; c < b.channels; ++c)
        if (g.outputs[c])
            copyBuffers(b.log, "AudioOutBuffers", ioSlot(b, g, c), 0, "output", g.outputs[c], mOutputPosition,
                        k);
    mOutputPosition += k;
    return k;
}

void HB_MultiChannelRenderer::holdBackInput(const Block& b, const globalData& g) noexcept
{
    const int32_t count = std::clamp(mSamplesToRender, 0, kUnit - 1 - mInLatencyCounter);
    for (int32_t c = 0; c < b.channels; ++c)
        copyBuffers(b.log, "input", g.inputs[c], mInputPosition, "inlatency", mInLatency[c],
                    mInLatencyCounter, count);
    mInputPosition += count;
    mInLatencyCounter += count;
    mSamplesToRender = 0;
}

void HB_MultiChannelRenderer::releaseHeldOutput(const Block& b, globalData& g) noexcept
{
    const int32_t given = std::min(b.samples, mOutLatencyCounter);
    const int32_t kept = mOutLatencyCounter - given;
    for (int32_t c = 0; c < b.channels; ++c)
    {
        if (g.outputs[c])
            copyBuffers(b.log, "outLatency", mOutLatency[c], 0, "output", g.outputs[c], 0, given);
        copyBuffers(b.log, "outLatency", mOutLatency[c], given, "outLatency", mOutLatency[c], 0, kept);
    }
    mOutLatencyCounter = kept;
}

void HB_MultiChannelRenderer::holdBackOutput(const Block& b, const globalData& g, int32_t chunk,
                                             int32_t copied) noexcept
{
    const int32_t count = std::clamp(chunk - copied, 0, kUnit - mOutLatencyCounter);
    if (b.log) HB_STD::debugPrint("numSamplesReadyForOutputLatency %d", count);
    for (int32_t c = 0; c < b.channels; ++c)
        if (g.outputs[c])
            copyBuffers(b.log, "AudioOutBuffers", ioSlot(b, g, c), copied, "outLatency", mOutLatency[c],
                        mOutLatencyCounter, count);
    mOutLatencyCounter += count;
    mOutputPosition = 0;
}

// Bus 0 follows the main loop's volume, ramping linearly across the block to the new target; a
// buffer the host passes twice in a row is scaled once.
void HB_MultiChannelRenderer::rampBusZero(const Block& b, globalData& g, float target) noexcept
{
    if (mGain < 0.f) mGain = target;
    const int32_t channels = std::min(std::max(mBusChannels[0], 0), b.channels);
    for (int32_t c = 0; c < channels; ++c)
    {
        float* out = g.outputs[c];
        if (!out || (c > 0 && out == g.outputs[c - 1])) continue;
        const float step = (target - mGain) / static_cast<float>(std::max(b.samples, 1));
        for (int32_t i = 0; i < b.samples; ++i)
            out[i] *= mGain + step * static_cast<float>(i + 1);
    }
    mGain = target;
}

HB_AudioMan::MultiChannelRendererPtr HB_AudioMan::makeMultiChannelRenderer()
{
    return {new HB_MultiChannelRenderer(), [](HB_MultiChannelRenderer* renderer) { delete renderer; }};
}

void HB_AudioMan::resetMultiChannelRenderer()
{
    mMultiChannelRenderer->setLayout(mRecords.globals && mRecords.globals->numOutputs == 1 ? 4 : 0);
    mMultiChannelRenderer->clearLatency();
}
