// The engine's clock outside the render: the 50 ms idle tick, the render watchdog, latency
// bookkeeping, reset, pages and the host callback.

#include "Engine/Manager/HB_AudioManager.h"

#include "Engine/Midi/HB_AudioManMidiLearn.h"
#include "Engine/Preferences/HB_AudioManPreferences.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Meters/HB_CPU_Reporter.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Meters/HB_StopWatch.h"
#include "Model/HB_MainLoopCircuit.h"

#include <atomic>
#include <cstring>

namespace
{
// One report per process, whichever engine sees the hang first.
std::atomic<bool> gRenderWatchdogReported{false};

struct IdleClaim
{
    std::atomic<bool>& running;
    ~IdleClaim() { running.store(false, std::memory_order_release); }
};
} // namespace

void HB_AudioMan::setHostCallback(HB_HostCallback callback, void* data)
{
    mHostNotify.setHostCallback(callback, data);
}

void HB_AudioMan::setIdleCallback(HB_IdleCallback callback, void* data)
{
    mHostNotify.setIdleCallback(callback, data);
}

void HB_AudioMan::callHostCallback(int32_t code, int32_t index)
{
    if (mState == kStateEngaged) mHostNotify.callHost(code, index);
}

void HB_AudioMan::notifyHost()
{
    if (mHostNotify.takeLatencyNotice())
        callHostCallback(3, static_cast<int32_t>(mProcessDescription.latencySamples));
}

void HB_AudioMan::idleTick(bool fromTimer)
{
    // the render (offline mode) and the host's timer both tick; the idle work assumes one writer
    if (mIdleRunning.exchange(true, std::memory_order_acquire)) return;
    const IdleClaim claim{mIdleRunning}; // released also when the idle throws
    if (fromTimer) runDeferredWork();
    if (mHostNotify.tickAsksForNotice()) notifyHost();
    if (mRecords.stopWatch && mRecords.stopWatch->isRunning() &&
        mRecords.stopWatch->getElapsed() > kRenderWatchdogNs && !gRenderWatchdogReported.exchange(true))
        HB_STD::debugPrint("ALERT: Render longer than 2 sec. Crash?");

    const uint64_t now = HB_STD::getMachTime();
    const float milliseconds = static_cast<float>(static_cast<double>(now - mLastTickTime) * 1e-6);
    mLastTickTime = now;
    idle(milliseconds);

    const int32_t latency = getLatencySamples();
    if (mHostNotify.latencyMoved(latency) && fromTimer) latencyChanged(latency);
    if (!fromTimer) return;
    mHostNotify.callTickCallbacks();
    if (mRecords.cpuReporter) mRecords.cpuReporter->update(); // main thread only: the render ticks without it
}

void HB_AudioMan::idle(float)
{
}

void HB_AudioMan::handleLatencyEmergency()
{
    if (!mLatencyEmergency.exchange(false, std::memory_order_acq_rel)) return;
    setPreference("BaseLatencyBuffer16", "YES");
    messageToInterCom("ViewMan", "COM_LATENCY_EMERGENCY", "reset");
}

// What the audio thread flagged for the main thread: its log lines, the MIDI-learn files, the
// latency emergency and the preference file and commands (last: the emergency sets a preference).
void HB_AudioMan::runDeferredWork()
{
    HB_STD::drainLogRing();
    mMidiLearn->writePendingFiles();
    handleLatencyEmergency();
    mPreferences->runPendingWork();
}

int32_t HB_AudioMan::getLatencySamples()
{
    return mRecords.mainLoop ? mRecords.mainLoop->getReportedLatency() : 0;
}

int32_t HB_AudioMan::latencyChanged(int32_t samples)
{
    mHostNotify.setBaseLatency(samples);
    const int32_t baseLatency = getOverride(kOverrideBaseLatency);
    const int32_t total = baseLatency != 0 ? samples + kBaseLatencySamples : samples;
    if (static_cast<uint32_t>(total) != mProcessDescription.latencySamples)
    {
        mProcessDescription.latencySamples = static_cast<uint32_t>(total);
        mHostNotify.latencyTotalChanged();
    }
    return baseLatency;
}

void HB_AudioMan::setExtraLatency(int32_t samples)
{
    mRender.extraLatency = samples;
}

void HB_AudioMan::reset()
{
    // a host's reset on the audio thread while a load writes: done in the block after the load
    if (HB_HostBlockTurn::standsAside(this)) return (void)mRender.keptEvents.keepReset();
    mHostNotify.noteReset();
    if (mResetCount != 0)
    {
        ++mResetCount;
        return;
    }
    mResetCount = 1;
    takeSmoothingOverride();
    const int64_t busChannels = mProcessDescription.channelsPerBusMax;
    if (busChannels > 0 && mRecords.globals)
    {
        std::memset(mRecords.ioScratch, 0, sizeof(float) * static_cast<size_t>(ioScratchFloats()));
        std::memset(mRecords.globals->busBuffers, 0, sizeof(float) * static_cast<size_t>(busChannels * 64));
    }
    // events reach the engine kBaseEventDelay samples late, at the same place of their grid block
    // at any host block length; the output carry holds the rest of the latency
    mRender.storeCarriedOutput(kBaseLatencySamples - kBaseEventDelay);
    mRender.carriedInput = kBaseEventDelay;
    setExtraLatency(getOverride(kOverrideBaseLatency) != 0 ? mRender.carriedOutput : 0);
    mRender.samplesRendered = 0;
    resetMultiChannelRenderer();
    if (mRecords.mainLoop && mRecords.globals) mRecords.mainLoop->activateTree();
    mOutputGain = mRecords.mainLoop ? mRecords.mainLoop->getOutputLevel() * 0.01f : 0.f;
    if (mHostNotify.getNotifyFlags() == kNotifyAtOnceOnReset) notifyHost();
}

void HB_AudioMan::resetProcessing()
{
    reset();
}

void HB_AudioMan::setTransportChanged()
{
    mHostNotify.noteTransportChanged();
}

void HB_AudioMan::renderModeChanged(int32_t mode)
{
    if (mode == mRenderMode) return;
    mRenderMode = mode;
    HB_STD::debugPrint("HB_Message_RenderModeChanged! %d", mode);
    broadcastMessage(0, HB_Message_RenderModeChanged, mode, nullptr);
}

int32_t HB_AudioMan::getRenderMode()
{
    return mRenderMode;
}

int32_t HB_AudioMan::getPage()
{
    return mPage;
}

void HB_AudioMan::setPage(int32_t page)
{
    if (page == mPage) return;
    mPage = page;
    const HB_parameter* p = findParameter("VAzad", "PAGE");
    if (!p) return;
    const int32_t index = p->paramNumber;
    setParameterValue(index, false, static_cast<float>(page));
    // the page reaches the host even before engage has finished
    mHostNotify.callHost(1, index);
    mHostNotify.callHost(0, page);
}
