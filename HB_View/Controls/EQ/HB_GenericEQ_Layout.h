#pragma once
/* The band layout side of the generic EQ view: the engine's EQ description record as the view sees it,
   the named filter configurations of an EQ Mode parameter, and the mapping from the module's filter-type
   values to the view's band type codes. The record is read through a pointer that arrives on a complex
   parameter; the view cannot include the module's header, so its layout is restated here and pinned by
   size and offset checks. GUI thread only.
 */

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

struct HB_parameter;

// Band type codes of the generic EQ view.
enum HB_GenericEQ_BandType : int32_t
{
    kGenericEQ_Peak = 0,
    kGenericEQ_BandPass = 1,
    kGenericEQ_LowShelf = 2,
    kGenericEQ_LowPass = 3,
    kGenericEQ_HighShelf = 4,
    kGenericEQ_HighPass = 5,
    kGenericEQ_Off = 6,
};

// The engine's description record, field by field; the module fills six bands per list.
struct HB_GenericEQ_Description
{
    static constexpr int kListBands = 6;
    int64_t bandCount;
    const char* moduleName;
    const HB_parameter* freqParams[kListBands];
    const HB_parameter* gainParams[kListBands];
    const HB_parameter* qParams[kListBands];
    const HB_parameter* typeParams[kListBands];
    const HB_parameter* panParams[kListBands];
    const HB_parameter* stereoShiftParams[kListBands];
    const HB_parameter* selectedBandParam;
    int32_t (*filterTypeIndex)(int32_t value) noexcept;
    const HB_parameter* changedParam;
    const HB_parameter* modeParam;
    uint8_t built;
};
static_assert(sizeof(void*) == 8, "the record layout below is the 64-bit one");
static_assert(offsetof(HB_GenericEQ_Description, moduleName) == 8);
static_assert(offsetof(HB_GenericEQ_Description, freqParams) == 16);
static_assert(offsetof(HB_GenericEQ_Description, stereoShiftParams) == 16 + 5 * 48);
static_assert(offsetof(HB_GenericEQ_Description, selectedBandParam) == 304);
static_assert(offsetof(HB_GenericEQ_Description, filterTypeIndex) == 312);
static_assert(offsetof(HB_GenericEQ_Description, modeParam) == 328);
static_assert(sizeof(HB_GenericEQ_Description) == 344);

// One named band layout offered by an EQ Mode parameter.
class FilterConfiguration
{
  public:
    FilterConfiguration(int32_t id, std::vector<int32_t> types, bool bandPassLayout);
    virtual ~FilterConfiguration() = default;

    int32_t id() const noexcept { return mId; }
    int32_t count() const noexcept { return static_cast<int32_t>(mTypes.size()); }
    const std::vector<int32_t>& types() const noexcept { return mTypes; }
    bool bandPassLayout() const noexcept { return mBandPassLayout; }

  private:
    int32_t mId;
    std::vector<int32_t> mTypes;
    bool mBandPassLayout;
};

struct HB_GenericEQ_NamedLayout
{
    std::unique_ptr<FilterConfiguration> configuration; // null for an unknown name
    bool setsBandPassFlag = false;
};

// The layout of a known name (exact, case-sensitive), or none.
HB_GenericEQ_NamedLayout filterConfigurationForName(int32_t id, std::string_view name);

// A Filter Type port value as a band type code, through the record's index function.
int32_t bandTypeForFilterValue(int32_t (*filterTypeIndex)(int32_t) noexcept, float value) noexcept;

// Whether a band's gain shapes its curve: always outside EQ mode 0, else peaks and shelves only.
bool bandGainApplies(int32_t eqMode, int32_t bandType) noexcept;
