/*
 * Resolves layout names and engine filter types into the view's band type codes, and decides from
 * such a code whether a band's gain counts. Names are matched against a fixed table; filter values
 * go through the engine's index function and then a second table, with peak as the answer for
 * whatever cannot be mapped.
 */
#include "Controls/EQ/HB_GenericEQ_Layout.h"

#include <array>
#include <utility>

FilterConfiguration::FilterConfiguration(int32_t id, std::vector<int32_t> types, bool bandPassLayout)
    : mId(id), mTypes(std::move(types)), mBandPassLayout(bandPassLayout)
{
}

namespace
{

struct KnownLayout
{
    std::string_view name;
    std::vector<int32_t> types;
    // This flag travels inside the configuration, the next one beside it to the caller;
    // "LP-BP-BP-HP" sets only this one.
    bool bandPassLayout;
    bool setsBandPassFlag;
};

const std::vector<KnownLayout>& knownLayouts()
{
    static const std::vector<KnownLayout> layouts{
        {"4 Peaks", {0, 0, 0, 0}, false, false},
        {"LS-Peak-Peak-HS", {2, 0, 0, 4}, false, false},
        {"LS-P-P-P-P-HS", {2, 0, 0, 0, 0, 4}, false, false},
        {"LP-BP-BP-HP", {3, 1, 1, 5}, true, false},
        {"4 Bandpasses", {1, 1, 1, 1}, true, true},
        {"Panned Bandpasses", {1, 1, 1, 1}, true, true},
    };
    return layouts;
}

} // namespace

HB_GenericEQ_NamedLayout filterConfigurationForName(int32_t id, std::string_view name)
{
    // A match builds a new configuration that the caller owns; id is stored as given and plays no
    // part in the search.
    for (const KnownLayout& layout : knownLayouts())
        if (layout.name == name)
            return {std::make_unique<FilterConfiguration>(id, layout.types, layout.bandPassLayout),
                    layout.setsBandPassFlag};
    return {};
}

int32_t bandTypeForFilterValue(int32_t (*filterTypeIndex)(int32_t) noexcept, float value) noexcept
{
    // index: 0 high-pass, 1 low-pass, 2 band-pass, 3/4 peak, 5 low shelf, 6 high shelf, 7 peak, 8 off
    static constexpr std::array<int32_t, 9> kCodes{kGenericEQ_HighPass, kGenericEQ_LowPass, kGenericEQ_BandPass,
                                                   kGenericEQ_Peak,     kGenericEQ_Peak,    kGenericEQ_LowShelf,
                                                   kGenericEQ_HighShelf, kGenericEQ_Peak,   kGenericEQ_Off};
    // Tested before the cast, which is undefined for NaN and for numbers beyond int32_t.
    if (filterTypeIndex == nullptr || !(value > -2.1e9f && value < 2.1e9f))
        return kGenericEQ_Peak;
    // The cast drops the fraction, so 2.9 asks for 2. A returned index of 5 becomes code 2, low
    // shelf; 9 or -1 becomes peak.
    const int64_t index = filterTypeIndex(static_cast<int32_t>(value));
    return index >= 0 && index < static_cast<int64_t>(kCodes.size()) ? kCodes[static_cast<size_t>(index)]
                                                                     : kGenericEQ_Peak;
}

bool bandGainApplies(int32_t eqMode, int32_t bandType) noexcept
{
    // This covers -1 too, the mode before one is set.
    if (eqMode != 0)
        return true;
    return bandType == kGenericEQ_Peak || bandType == kGenericEQ_LowShelf || bandType == kGenericEQ_HighShelf;
}
