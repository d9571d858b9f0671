#pragma once
/* HB_parameter: the 264-byte description of one parameter.

   Modules keep static tables of these records, built by a constructor and a chain of builders
   (each changes the record and returns a copy). The layout is fixed byte for byte: whole tables
   cross to the editor as count x 264 bytes, so the record holds no pointers and no implicit
   padding, and every byte is defined as built. */

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

// Low byte of the type word.
enum HB_ParamType : uint32_t
{
    k_int = 0,        // stored rounded: value + 0.5, rounded down
    k_float = 1,      // continuous in [minValue, maxValue]
    k_continuous = 2, // as built by the three-argument constructor; treated like k_float
    k_meter = 3,      // read-only display value written by its module
    k_complex = 4,    // a data block; maxValue is its size in bytes, type byte 1 its kind
    k_target = 5,     // a parameter number, -1 for none; rounded like k_int
};

// Display unit; 3 and 9 have neither name nor label.
enum HB_ValueUnit : int32_t
{
    kUnitGeneric = 0,
    kUnitRatio = 1,
    kUnitMix = 2,
    kUnitPercent = 4,
    kUnitHertz = 5,
    kUnitMilliseconds = 6,
    kUnitDecibel = 7,
    kUnitInchPerSecond = 8,
    kUnitBalance = 10,
    kUnitCent = 11,
    kUnitCustom = 12,
};

// First flag word (flags).
inline constexpr uint32_t kParamFlagOrdinary = 0x1; // set with 0x2, 0x4, 0x8 on continuous parameters
inline constexpr uint32_t kParamFlagSmoothed = 0x2; // ramps over 50 steps of 0.02
inline constexpr uint32_t kParamFlagAutomatable = 0x4;
inline constexpr uint32_t kParamFlagMidiLearnable = 0x8;
inline constexpr uint32_t kParamFlagModSource = 0x10; // value indexes the modulation sources; k_int only
inline constexpr uint32_t kParamFlagAnnounce = 0x20;  // a change makes the module broadcast message 16
inline constexpr uint32_t kParamFlagNotifyModule = 0x80;
inline constexpr uint32_t kParamFlagHidden = 0x100;
inline constexpr uint32_t kParamFlagWrapAround = 0x200; // smoothing takes the shorter way round
inline constexpr uint32_t kParamFlagNoKeyboard = 0x400;
inline constexpr uint32_t kParamFlagLocked = 0x800; // a preset leaves the value unchanged
inline constexpr uint32_t kParamFlagNoPreset = 0x8000;
inline constexpr uint32_t kParamFlagSourceCategoryMask = 0xF0000; // a selector's default category
inline constexpr int kParamFlagSourceCategoryShift = 16;
inline constexpr uint32_t kParamFlagSecondSourceList = 0x400000;
inline constexpr uint32_t kParamFlagNoMidiLearn = 0x1000000;
inline constexpr uint32_t kParamFlagClearedOnPresetLoad = 0x4000000;
inline constexpr uint32_t kParamFlagPresetOnly = 0x10000000;
inline constexpr uint32_t kParamFlagNoUndo = 0x20000000;
inline constexpr uint32_t kParamFlagNoKeyboardUndo = 0x40000000;

// Second flag word (extraFlags).
inline constexpr uint32_t kParamExtraHasMenuName = 0x4;
inline constexpr uint32_t kParamExtraHostModulatable = 0x20;
inline constexpr uint32_t kParamExtraMappedValues = 0x2000; // allowedMask in force without hasMask
inline constexpr uint32_t kParamExtraNoClamping = 0x4000;

struct HB_parameter
{
    static constexpr int kShortNameSize = 32;
    static constexpr int kLongNameSize = 60;
    static constexpr int kLinkedNameSize = 8;
    static constexpr int kMaxAltUnits = 8;
    static constexpr int kLabelSize = 16;
    static constexpr int kMaxShortNameLength = 7;
    static constexpr int kMaxMenuNameLength = 14;
    static constexpr int kNumMappedValues = 128;

    HB_parameter(const char* newShortName, const char* newLongName, uint32_t typeWord, int32_t newUnit,
                 float minimum, float maximum, float defaultFloat);
    // Type k_continuous, range 0 to 0: finish with withIntRange or withFloatRange.
    HB_parameter(const char* newShortName, const char* newLongName, int32_t newUnit);
    // Both copy the whole record; a selector (kParamFlagModSource) of a type other than k_int fails
    // the assertion before anything is copied.
    HB_parameter(const HB_parameter& other);
    HB_parameter& operator=(const HB_parameter& other);

    HB_parameter withNames(const char* newShortName, const char* newLongName);
    HB_parameter withUnit(int32_t newUnit);
    HB_parameter withIntRange(int32_t minimum, int32_t maximum, int32_t defaultInt);
    HB_parameter withFloatRange(float minimum, float maximum, float defaultFloat);
    HB_parameter withLinkedName(const char* name);
    HB_parameter withAlias(const char* alias); // stored behind the last name in shortName
    HB_parameter withFlags(uint32_t bits);
    HB_parameter withExtraFlags(uint32_t bits);
    HB_parameter withRevision(int32_t newRevision);
    void setMenuName(const char* name);

    // Whether value index is allowed; an index outside 0..127 is logged and not allowed.
    bool hasMappedValue(int32_t index) const;

  private:
    void setNames(const char* newShortName, const char* newLongName);
    void setUnit(int32_t newUnit);
    static void checkCopyable(const HB_parameter& record);

  public:
    int32_t paramNumber;              // engine-wide index, set by the parameter manager
    char shortName[kShortNameSize];   // preset key, then aliases, each zero-terminated
    char longName[kLongNameSize];     // always terminated
    char linkedName[kLinkedNameSize]; // terminated only when shorter than 8
    int32_t unit;                     // HB_ValueUnit
    int32_t altUnits[kMaxAltUnits];   // HB_ValueUnit
    int32_t numAltUnits;              // 0..8
    char unitLabel[kLabelSize];       // shown after the value, from the unit
    char menuName[kLabelSize];        // valid with kParamExtraHasMenuName
    uint32_t type;                    // byte 0 HB_ParamType, byte 1 kind of complex data
    float minValue;
    float maxValue; // k_complex: data size in bytes
    float defaultValue;
    float skew;                // shape of the editor controls' value curve, 0.5 as built
    uint32_t flags;            // kParamFlag...
    int32_t moduleNumber;      // -1 until the engine places the module
    int32_t moduleParamNumber; // index inside its module
    int32_t publishedNumber;   // number the host sees
    int32_t revision;          // product revision of the parameter's current form
    uint32_t extraFlags;       // kParamExtra...
    uint32_t allowedMask[4];   // bit i of word i/32 allows value index i
    uint8_t hasMask;           // 1: allowedMask in force
    uint8_t hasAlias;          // 1: shortName holds an alias
    uint8_t padding1[2];       // zero
    int32_t reserved1;         // zero as built
    uint8_t padding2[4];       // zero
    uint64_t reserved2;        // zero as built
    uint64_t reserved3;        // zero as built
};

// The unit's name, "" for a unit without one.
const char* getUnitName(int32_t unit);
// The unit whose name equals name exactly.
std::optional<HB_ValueUnit> getUnitFromName(const char* name);

// Byte-copied as a whole: fixed size, no hidden parts.
static_assert(sizeof(HB_parameter) == 264);
static_assert(std::is_standard_layout_v<HB_parameter>);
static_assert(std::is_trivially_destructible_v<HB_parameter>);
static_assert(offsetof(HB_parameter, paramNumber) == 0);
static_assert(offsetof(HB_parameter, shortName) == 4);
static_assert(offsetof(HB_parameter, longName) == 36);
static_assert(offsetof(HB_parameter, linkedName) == 96);
static_assert(offsetof(HB_parameter, unit) == 104);
static_assert(offsetof(HB_parameter, altUnits) == 108);
static_assert(offsetof(HB_parameter, numAltUnits) == 140);
static_assert(offsetof(HB_parameter, unitLabel) == 144);
static_assert(offsetof(HB_parameter, menuName) == 160);
static_assert(offsetof(HB_parameter, type) == 176);
static_assert(offsetof(HB_parameter, minValue) == 180);
static_assert(offsetof(HB_parameter, maxValue) == 184);
static_assert(offsetof(HB_parameter, defaultValue) == 188);
static_assert(offsetof(HB_parameter, skew) == 192);
static_assert(offsetof(HB_parameter, flags) == 196);
static_assert(offsetof(HB_parameter, moduleNumber) == 200);
static_assert(offsetof(HB_parameter, moduleParamNumber) == 204);
static_assert(offsetof(HB_parameter, publishedNumber) == 208);
static_assert(offsetof(HB_parameter, revision) == 212);
static_assert(offsetof(HB_parameter, extraFlags) == 216);
static_assert(offsetof(HB_parameter, allowedMask) == 220);
static_assert(offsetof(HB_parameter, hasMask) == 236);
static_assert(offsetof(HB_parameter, hasAlias) == 237);
static_assert(offsetof(HB_parameter, padding1) == 238);
static_assert(offsetof(HB_parameter, reserved1) == 240);
static_assert(offsetof(HB_parameter, padding2) == 244);
static_assert(offsetof(HB_parameter, reserved2) == 248);
static_assert(offsetof(HB_parameter, reserved3) == 256);
