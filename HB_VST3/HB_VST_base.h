#pragma once
/* HB_VST_base: the block entry of a VST 2 style wrapper, kept as an export of the bundle
   (processReplacing22175) so callers outside it find it by name; nothing inside the bundle calls
   it. The rest of such a wrapper is not part of this bundle: whoever drives the entry sets the
   members below and supplies the host's process level and time information. */

#include <cstdint>

class HB_AudioMan;

// The host's time information, as a VST 2 host reports it.
struct HB_VstTimeInfo
{
    static constexpr int32_t kTransportChanged = 1, kTransportPlaying = 2, kTransportCycleActive = 4;
    double samplePos = 0.0;
    double sampleRate = 0.0;
    double tempo = 0.0;
    double ppqPos = 0.0;       // song position in quarters
    double barStartPos = 0.0;  // quarters
    double cycleStartPos = 0.0;
    double cycleEndPos = 0.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    int32_t flags = 0;
};

class HB_VST_base
{
  public:
    virtual ~HB_VST_base() = default;

    __attribute__((visibility("default"))) void processReplacing22175(float** inputs, float** outputs, int32_t n);

    // the host's side: 1..3 realtime levels, 4 offline; the time information or none
    virtual int32_t getCurrentProcessLevel() { return 0; }
    virtual const HB_VstTimeInfo* getTimeInfo(int32_t) { return nullptr; }

    uint64_t blockCount = 0;
    HB_AudioMan* engine = nullptr; // borrowed
    bool processLevelChanged = false;
    bool noInputBuses = false;
    bool surroundAware = false;
    int32_t inputChannels = 2;  // the host's input speaker arrangement
    int32_t outputChannels = 2; // the host's output speaker arrangement
    HB_VstTimeInfo lastTimeInfo;
    bool idleWorkFlag = false;

  private:
    void mapStereo(float** inputs, float** outputs, int32_t inputBuses);
    void mapSurround(float** inputs, float** outputs, int32_t inputBuses);
    void takeTransport();
};
