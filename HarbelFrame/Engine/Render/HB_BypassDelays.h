#pragma once
// The engine's bypass delay lines, for wrappers that process the bypass themselves: made on the
// main thread (HB_AudioMan::createBypassDelays), used on the audio thread.

class HB_SampleDelay;

struct HB_BypassDelays
{
    HB_BypassDelays() = default;
    HB_BypassDelays(const HB_BypassDelays&) = delete;
    HB_BypassDelays& operator=(const HB_BypassDelays&) = delete;
    ~HB_BypassDelays();             // releases the lines (HB_AudioManBypass.cpp)
    HB_SampleDelay* lines[16] = {}; // by channel; null until createBypassDelays
};
