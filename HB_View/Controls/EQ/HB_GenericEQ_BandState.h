#pragma once
/* The values the generic EQ view holds per band, as its 79 ports deliver them: set and modulated
   frequency, gain and Q, band type, pan and stereo shift of eight bands, the output gains, the EQ mode
   and the selected band; plus which port each parameter of an engine description connects to. The
   description's lists hold six bands, so at most six bands are connected from it. GUI thread only.
 */

#include "Controls/EQ/HB_GenericEQ_Layout.h"

#include <array>
#include <cstdint>
#include <vector>

class HB_GenericEQ_BandState
{
  public:
    static constexpr int kMaxBands = 8;
    enum Port : int
    {
        kPortFreq = 0,
        kPortGain = 8,
        kPortQ = 16,
        kPortOutputGain = 24,
        kPortFreqM = 25,
        kPortGainM = 33,
        kPortQM = 41,
        kPortOutputGainM = 49,
        kPortEqMode = 50,
        kPortEqActions = 51,
        kPortDescription = 52,
        kPortDescriptionChanged = 53,
        kPortFilterType = 54,
        kPortSelectedBand = 62,
        kPortPan = 63,
        kPortStereoShift = 71,
        kNumPorts = 79,
    };
    using Bands = std::array<float, kMaxBands>;
    struct Connection
    {
        int port;
        const HB_parameter* parameter;
    };

    HB_GenericEQ_BandState();

    // Stores a port's value; false for the ports that hold no band state (51, 52, 53, out of range).
    bool store(int port, float value) noexcept;
    // A value on "EQ Description Changed": true when it toggled after the first value, so the
    // description is to be connected again.
    bool descriptionChanged(float value) noexcept;
    // Takes the band count and filter-type index of a description and lists its connections:
    // per band freq, gain, Q, type, pan, shift; then selected band, mode and changed flag.
    std::vector<Connection> connect(const HB_GenericEQ_Description& description);
    void setEqMode(int32_t mode) noexcept;

    Bands freq{}, gain{}, q{}, pan{}, stereoShift{};
    Bands freqM{}, gainM{}, qM{};
    std::array<int32_t, kMaxBands> bandType{};
    std::array<bool, kMaxBands> gainApplies{};
    float outputGain = 0, outputGainM = 0;
    int32_t bandCount = 6;
    int32_t selectedBand = 0;
    int32_t eqMode = -1;
    bool gainCurveMode = true;
    int32_t descriptionChangedState = -1;

  private:
    void updateGainApplies() noexcept;

    int32_t (*mFilterTypeIndex)(int32_t) noexcept = nullptr;
};
