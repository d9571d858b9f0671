// A block that stands aside for a state load (HB_LoadGate.h): the load writes the patch, so this
// block runs no module and reads no parameter. The host hears what a muted block plays, the
// decaying tail of the last output sample; the host's events of the block, which the event queue
// hands over now, are kept for the first block after the load.

#include "Engine/Manager/HB_AudioManager.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_ExternalEventQueue.h"
#include "Engine/Render/HB_GlobalData.h"

#include <algorithm>
#include <iterator>

namespace
{

constexpr float kStandAsideTailDecay = 0.99f; // per sample, as the muted render's tail

} // namespace

void HB_AudioMan::renderStandingAside(int32_t numSamples) noexcept
{
    silenceOutputs(numSamples);
    if (!mRender.fadeTailCaptured)
    {
        std::copy(std::begin(mRender.lastOutput), std::end(mRender.lastOutput), std::begin(mRender.fadeTail));
        mRender.fadeTailCaptured = true;
    }
    const int32_t channels =
        static_cast<int32_t>(std::min<uint32_t>(mProcessDescription.channelsPerBusMax, 16));
    for (int32_t c = 0; c < channels && mRecords.globals->outputs[c]; ++c)
    {
        float* out = mRecords.globals->outputs[c];
        float tail = mRender.fadeTail[c];
        for (int32_t i = 0; i < numSamples; ++i)
        {
            tail *= kStandAsideTailDecay;
            out[i] = tail;
        }
        mRender.fadeTail[c] = tail;
        mRender.lastOutput[c] = numSamples > 0 ? out[numSamples - 1] : mRender.lastOutput[c];
    }
    // the whole host block's events, each kept by the entry point it reaches (HB_KeptHostEvents)
    try
    {
        if (mRender.eventHook) mRender.eventHook->supplyEvents(0, 0);
    }
    catch (...)
    {
        HB_STD::logBoundaryException("renderStandingAside");
    }
}
