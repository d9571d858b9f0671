// The engine's bypass delay lines: while a wrapper bypasses the plug-in itself, each input still
// reaches its output delayed by exactly the latency the plug-in reports, so switching bypass on
// or off keeps the host's latency compensation aligned.

#include "DSP/HB_SampleDelay.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Meters/HB_LevelMeter.h"

#include <algorithm>

namespace
{
constexpr int32_t kMaxDelayChannels = 16;
}

HB_BypassDelays::~HB_BypassDelays()
{
    for (HB_SampleDelay*& line : lines)
    {
        delete line;
        line = nullptr;
    }
}

void HB_AudioMan::createBypassDelays()
{
    for (HB_SampleDelay*& line : mBypassDelays.lines)
        if (!line) line = new HB_SampleDelay(HB_SampleDelay::kBypassSize);
}

void HB_AudioMan::feedBypassDelays()
{
    if (!mRecords.globals) return;
    const int32_t samples = mRecords.globals->numSamples;
    const int32_t channels =
        static_cast<int32_t>(std::min<uint32_t>(mProcessDescription.channelsPerBusMax, kMaxDelayChannels));
    if (channels <= 0 || samples <= 0) return;
    for (int32_t c = 0; c < channels; ++c)
    {
        HB_SampleDelay* line = mBypassDelays.lines[c];
        const float* input = mRecords.globals->inputs[c];
        if (line && input) line->write(input, samples);
    }
}

void HB_AudioMan::processBypassed()
{
    if (!mRecords.globals) return;
    const int32_t samples = mRecords.globals->numSamples;
    const int32_t channels =
        static_cast<int32_t>(std::min<uint32_t>(mProcessDescription.channelsPerBusMax, kMaxDelayChannels));
    int32_t handled = 0;
    for (; handled < channels; ++handled)
    {
        HB_SampleDelay* line = mBypassDelays.lines[handled];
        const float* input = mRecords.globals->inputs[handled];
        float* output = mRecords.globals->outputs[handled];
        if (!line || !input || !output) break;
        line->set(mProcessDescription.latencySamples);
        if (samples > 0) line->process(input, output, samples);
    }
    mLevelMeter->resetForBypass(handled);
}
