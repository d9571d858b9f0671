/*
 * Sorts incoming port values into per-band arrays and turns an engine description into a list of
 * port connections. store takes set, modulated and mode values one port at a time, while connect
 * supplies the band count and the index function that later Filter Type values are decoded with.
 * The EQ mode and the band types together decide whether a band's gain counts, so storing either
 * one runs updateGainApplies.
 */
#include "Controls/EQ/HB_GenericEQ_BandState.h"

#include <algorithm>
#include <cmath>

HB_GenericEQ_BandState::HB_GenericEQ_BandState()
{
    // Bands start spread over the axis: 100 divided by the band's index, the first at 0.
    for (int b = 1; b < kMaxBands; ++b)
        freq[b] = freqM[b] = 100.0f / static_cast<float>(b);
}

namespace
{

// Halves go up: 1.5 gives 2 and -0.5 gives 0. NaN fails both comparisons and gives 0, as do
// numbers too large for int32_t, for which the cast would be undefined.
int32_t rounded(float value) noexcept
{
    const float r = std::floor(value + 0.5f);
    return r > -2.1e9f && r < 2.1e9f ? static_cast<int32_t>(r) : 0;
}

} // namespace

bool HB_GenericEQ_BandState::store(int port, float value) noexcept
{
    auto inGroup = [port](int first, int count) { return port >= first && port < first + count; };
    if (inGroup(kPortFreq, kMaxBands))
        freq[port - kPortFreq] = value;
    else if (inGroup(kPortGain, kMaxBands))
        gain[port - kPortGain] = value;
    else if (inGroup(kPortQ, kMaxBands))
        q[port - kPortQ] = value;
    else if (port == kPortOutputGain)
        outputGain = value;
    else if (inGroup(kPortFreqM, kMaxBands))
        freqM[port - kPortFreqM] = value;
    else if (inGroup(kPortGainM, kMaxBands))
        gainM[port - kPortGainM] = value;
    else if (inGroup(kPortQM, kMaxBands))
        qM[port - kPortQM] = value;
    else if (port == kPortOutputGainM)
        outputGainM = value;
    else if (port == kPortEqMode)
        setEqMode(rounded(value));
    else if (inGroup(kPortFilterType, kMaxBands))
    {
        // Until connect has supplied the index function, the answer here is peak for every value.
        bandType[port - kPortFilterType] = bandTypeForFilterValue(mFilterTypeIndex, value);
        updateGainApplies();
    }
    else if (port == kPortSelectedBand)
        selectedBand = rounded(value);
    else if (inGroup(kPortPan, kMaxBands))
        pan[port - kPortPan] = value;
    else if (inGroup(kPortStereoShift, kMaxBands))
        stereoShift[port - kPortStereoShift] = value;
    else
        return false;
    return true;
}

bool HB_GenericEQ_BandState::descriptionChanged(float value) noexcept
{
    // Clamping and then truncating leaves two states: 0.9 counts as 0, 1 and above as 1, NaN as 0.
    const int32_t state = static_cast<int32_t>(std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f));
    if (state == descriptionChangedState)
        return false;
    // -1 means no value has come yet; the first one is recorded without asking for a reconnect.
    const bool first = descriptionChangedState == -1;
    descriptionChangedState = state;
    return !first;
}

std::vector<HB_GenericEQ_BandState::Connection>
HB_GenericEQ_BandState::connect(const HB_GenericEQ_Description& description)
{
    // The record may announce more bands than its lists hold; only listed bands are connected.
    bandCount = static_cast<int32_t>(std::clamp<int64_t>(description.bandCount, 0, kMaxBands));
    mFilterTypeIndex = description.filterTypeIndex;
    // With 8 bands announced, bandCount is 8 but the loop below stops at 6, the length of the
    // parameter lists.
    const int connected = std::min<int>(bandCount, HB_GenericEQ_Description::kListBands);
    std::vector<Connection> connections;
    auto add = [&connections](int port, const HB_parameter* parameter)
    {
        // Null entries are dropped here, so a caller may dereference the parameter of each listed
        // connection.
        if (parameter != nullptr)
            connections.push_back({port, parameter});
    };
    for (int i = 0; i < connected; ++i)
    {
        // Band index 1 lands on ports 1, 9, 17, 55, 64 and 72.
        add(kPortFreq + i, description.freqParams[i]);
        add(kPortGain + i, description.gainParams[i]);
        add(kPortQ + i, description.qParams[i]);
        add(kPortFilterType + i, description.typeParams[i]);
        add(kPortPan + i, description.panParams[i]);
        add(kPortStereoShift + i, description.stereoShiftParams[i]);
    }
    add(kPortSelectedBand, description.selectedBandParam);
    add(kPortEqMode, description.modeParam);
    add(kPortDescriptionChanged, description.changedParam);
    return connections;
}

void HB_GenericEQ_BandState::setEqMode(int32_t mode) noexcept
{
    eqMode = mode;
    // Any nonzero mode counts, the unset -1 included.
    gainCurveMode = mode != 0;
    updateGainApplies();
}

void HB_GenericEQ_BandState::updateGainApplies() noexcept
{
    for (int b = 0; b < std::min(bandCount, kMaxBands); ++b)
        gainApplies[b] = bandGainApplies(eqMode, bandType[b]);
}
