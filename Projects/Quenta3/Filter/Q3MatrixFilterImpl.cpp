/*
 * Holds the module side of the filter: the parameter table, the type and response names, the type
 * matrix and the CPU hints, while FVoice does the audio work. A change of "Mode" is turned into
 * two stage responses through maps filled in the constructor, and the voices are then restarted.
 * An older state is corrected after the base class has taken it in. The type matrix is one
 * writable array shared by all instances, so code that reads it checks its dimensions first. For
 * audio, four voice blocks are prepared by the base class and then handed to FVoice in a single
 * call.
 */
#include "Filter/Q3MatrixFilterImpl.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Filter/Q3MatrixFilterDSP.h"
#include "Filter/Q3MatrixFilterImpl_FVoice.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace Quenta3_MatrixFilter;

namespace
{

constexpr uint32_t kMatrixFilterFlags = 0x1040050; // several grid inputs, active switch
constexpr uint32_t kContinuous = 0xf;              // finer steps, smoothed, automatable, learnable
constexpr uint32_t kSelector = 0x14;               // automatable modulation-source selector
constexpr uint32_t kEditorOnly = 0x20000100;       // hidden, no undo
constexpr uint32_t kUnderModuleLock = 0x1;         // second flag word
constexpr int32_t kRemappedOldType = 61;           // "Impossible C BP 12 dB" ...
constexpr float kRemappedNewType = 66.f;           // ... was "Expanse LP 24 dB" in older states

// The position in this list is the type number, and other tables depend on it: the first 48
// entries must stay four families of twelve in the same response order, because the constructor
// takes type % 12, and a matrix cell holds the position plus one. "Vanilla LP 12 dB" is type 75,
// so its cell is 76. Inserting a name in the middle would shift both.
constexpr HB_Name32 kFilterTypeNames[Quenta3_MatrixFilter::kNumTypes] = {
    "Linear LP 6 dB",        "Linear LP 12 dB",       "Linear LP 18 dB",       "Linear LP 24 dB",
    "Linear BP 12/6 dB",     "Linear BP 12 dB",       "Linear BP 6/12 dB",     "Linear BP 24 dB",
    "Linear HP 6 dB",        "Linear HP 12 dB",       "Linear HP 18 dB",       "Linear HP 24 dB",
    "Excite LP 6 dB",        "Excite LP 12 dB",       "Excite LP 18 dB",       "Excite LP 24 dB",
    "Excite BP 12/6 dB",     "Excite BP 12 dB",       "Excite BP 6/12 dB",     "Excite BP 24 dB",
    "Excite HP 6 dB",        "Excite HP 12 dB",       "Excite HP 18 dB",       "Excite HP 24 dB",
    "Mid Drive LP 6 dB",     "Mid Drive LP 12 dB",    "Mid Drive LP 18 dB",    "Mid Drive LP 24 dB",
    "Mid Drive BP 12/6 dB",  "Mid Drive BP 12 dB",    "Mid Drive BP 6/12 dB",  "Mid Drive BP 24 dB",
    "Mid Drive HP 6 dB",     "Mid Drive HP 12 dB",    "Mid Drive HP 18 dB",    "Mid Drive HP 24 dB",
    "Old Drive LP 6 dB",     "Old Drive LP 12 dB",    "Old Drive LP 18 dB",    "Old Drive LP 24 dB",
    "Old Drive BP 12/6 dB",  "Old Drive BP 12 dB",    "Old Drive BP 6/12 dB",  "Old Drive BP 24 dB",
    "Old Drive HP 6 dB",     "Old Drive HP 12 dB",    "Old Drive HP 18 dB",    "Old Drive HP 24 dB",
    "Ladder LP 24 dB",       "Ladder LP 12 dB",       "Ladder BP 12 dB",       "Ladder BP 6 dB",
    "Ladder HP 24 dB",       "Ladder HP 12 dB",       "Cascade LP 24 dB",      "Cascade LP 12 dB",
    "Cascade BP 12 dB",      "Cascade BP 6 dB",       "Cascade HP 24 dB",      "Cascade HP 12 dB",
    "Impossible C LP 24 dB", "Impossible C BP 12 dB", "Impossible C HP 24 dB", "Expanse LP 6 dB",
    "Expanse LP 12 dB",      "Expanse LP 18 dB",      "Expanse LP 24 dB",      "Expanse BP 6L/6B",
    "Expanse BP 12 dB",      "Expanse BP 6 dB",       "Expanse BP 6B/6H",      "Expanse HP 6 dB",
    "Expanse HP 12 dB",      "Expanse HP 18 dB",      "Expanse HP 24 dB",      "Vanilla LP 12 dB",
    "Vanilla LP 24 dB",      "Vanilla BP 6 dB",       "Vanilla BP 12 dB",      "Vanilla HP 12 dB",
    "Vanilla HP 24 dB",      "SVF LP 12 dB",          "SVF BP 6 dB",           "SVF HP 12 dB",
    "Yellow LP 12 dB",       "Yellow BP 6 dB",        "Yellow HP 12 dB",       "Allpass 4 Pole",
    "Allpass 5 Pole",        "Allpass 6 Pole",        "Allpass 7 Pole",        "Allpass 8 Pole",
    "Allpass 9 Pole",        "Allpass 10 Pole",       "Allpass 11 Pole",       "Allpass 12 Pole",
    "Phaser 4 Pole",         "Phaser 5 Pole",         "Phaser 6 Pole",         "Phaser 7 Pole",
    "Phaser 8 Pole",         "Phaser 9 Pole",         "Phaser 10 Pole",        "Phaser 11 Pole",
    "Phaser 12 Pole",
};
// The position is the response code that kStageResponses and the two stage parameters use: 0 is
// "lp12", 9 "lp6" and 12 "none", the code that leaves a section out.
constexpr HB_Name32 kResponseNames[kNumResponses] = {"lp12",     "bandpass",  "hp12", "notch", "peak",
                                                     "lowshelf", "highshelf", "bell", "gain",  "lp6",
                                                     "hp6",      "allpass",   "none"};

// Stage responses by position in a two-section family (type mod 12): stage 1, stage 2.
constexpr int32_t kStageResponses[12][2] = {{12, 9}, {12, 0}, {9, 0},   {0, 0},  {9, 2},  {12, 1},
                                            {10, 0}, {1, 1},  {12, 10}, {12, 2}, {10, 2}, {2, 2}};
// Linear, Excite, Mid Drive and Old Drive, twelve types each. Types from 48 on get no entry in the
// stage maps.
constexpr int32_t kTwoSectionTypes = 48;

// Rows, columns, then each family's cells; |v| - 1 is a type, negative: the nearest type.
int32_t typeMatrix[kMatrixWords] = {
    kMatrixRows, kMatrixColumns,
    1,           2,
    3,           4,
    5,           6,
    7,           8,
    9,           10,
    11,          12, // Linear
    -76,         76,
    -77,         77,
    78,          79,
    -79,         -79,
    -80,         80,
    -81,         81, // Vanilla
    -82,         82,
    -82,         -82,
    83,          -83,
    -83,         -83,
    -84,         84,
    -84,         -84, // SVF
    -50,         50,
    -49,         49,
    52,          51,
    -51,         -51,
    -54,         54,
    -53,         53, // Ladder
    -56,         56,
    -55,         55,
    58,          57,
    -57,         -57,
    -60,         60,
    -59,         59, // Cascade
    -61,         -61,
    -61,         61,
    -62,         62,
    -62,         -62,
    -63,         -63,
    -63,         63, // Impossible C
    64,          65,
    66,          67,
    68,          69,
    70,          71,
    72,          73,
    74,          75, // Expanse
    13,          14,
    15,          16,
    17,          18,
    19,          20,
    21,          22,
    23,          24, // Excite
    25,          26,
    27,          28,
    29,          30,
    31,          32,
    33,          34,
    35,          36, // Mid Drive
    37,          38,
    39,          40,
    41,          42,
    43,          44,
    45,          46,
    47,          48, // Old Drive
    -85,         85,
    -85,         -85,
    86,          -86,
    -86,         -86,
    -87,         87,
    -87,         -87, // Yellow
    -88,         -88,
    -88,         88,
    89,          90,
    91,          92,
    93,          94,
    95,          96, // Allpass
    -97,         -97,
    -97,         97,
    98,          99,
    100,         101,
    102,         103,
    104,         105, // Phaser
};
// 158 words of four bytes: the two dimensions and 13 families of 12 cells. The "Matrix" parameter
// states the same 632 as its upper limit, so the two must change together.
static_assert(sizeof(typeMatrix) == 632);

// The rows must stand in the order of the kParam indices: getParamInfo takes a row by index, while
// getParameterPointer picks the storage for the same index by its enum name. A row out of place
// would describe one parameter and point to another. Whether a row is k_int or k_float must also
// fit the field that pointer leads to.
const HB_parameter* parameterTable()
{
    // built once, on first use from any thread
    static const HB_parameter table[kNumParams] = {
        HB_parameter("Mode", "Mode", k_int, kUnitGeneric, 0, 104, 1)
            .withFlags(0xa4)
            .withExtraFlags(kUnderModuleLock),
        HB_parameter("Coord", "Coord", k_complex, kUnitGeneric, 0, 8, 0).withFlags(kParamFlagNotifyModule),
        HB_parameter("Matrix", "Matrix", k_complex, kUnitGeneric, 0, 632, 0).withFlags(kEditorOnly),
        HB_parameter("Typ", "Type", k_int, kUnitGeneric, 0, 19, 0).withFlags(0x24),
        HB_parameter("Cut", "Cutoff", k_float, kUnitCustom, 0, 150, 150).withFlags(kContinuous),
        HB_parameter("Res", "Resonance", k_float, kUnitGeneric, 0, 100, 0).withFlags(kContinuous),
        HB_parameter("Drv", "Drive", k_float, kUnitGeneric, 0, 100, 0).withFlags(kContinuous),
        HB_parameter("Gain", "Gain", k_float, kUnitGeneric, -24, 24, 0).withFlags(kContinuous),
        HB_parameter("FM1", "Mod Depth 1", k_float, kUnitGeneric, -150, 150, 0)
            .withFlags(kContinuous)
            .withLinkedName("Cut"),
        HB_parameter("FS1", "Mod Source 1", k_int, kUnitGeneric, 0, 0, 0)
            .withFlags(kSelector)
            .withLinkedName("FM1"),
        HB_parameter("FM2", "Mod Depth 2", k_float, kUnitGeneric, -150, 150, 0)
            .withFlags(kContinuous)
            .withLinkedName("Cut"),
        HB_parameter("FS2", "Mod Source 2", k_int, kUnitGeneric, 0, 0, 0)
            .withFlags(kSelector)
            .withLinkedName("FM2"),
        HB_parameter("KeySrc", "Pitch Source", k_int, kUnitGeneric, 0, 0, 0).withFlags(0x20014),
        HB_parameter("KeyScl", "Key Follow", k_float, kUnitGeneric, 0, 100, 0).withFlags(kContinuous),
        HB_parameter("filtFM", "FM Amount", k_float, kUnitGeneric, -150, 150, 0).withFlags(kContinuous),
        HB_parameter("s1FT", "Stage 1 Filter Type", k_int, kUnitGeneric, 0, 12, 12)
            .withFlags(kParamFlagNotifyModule),
        HB_parameter("s2FT", "Stage 2 Filter Type", k_int, kUnitGeneric, 0, 12, 9)
            .withFlags(kParamFlagNotifyModule),
        HB_parameter("OSam", "Oversample 2^x", k_int, kUnitGeneric, 0, 4, 0)
            .withFlags(kParamFlagNotifyModule),
        HB_parameter("MenuPin", "MenuPin", k_int, kUnitGeneric, 0, 1, 0)
            .withFlags(kEditorOnly)
            .withExtraFlags(kUnderModuleLock),
        HB_parameter("SBias", "Stage Bias", k_float, kUnitGeneric, 0, 100, 0).withFlags(0x3),
        HB_parameter("FBBias", "Feedback Bias", k_float, kUnitGeneric, -100, 100, 0).withFlags(0x3),
    };
    return table;
}

// The module-relative index of the parameter with this short name, -1 when there is none.
int32_t indexOfShortName(const char* shortName)
{
    // An exact, case-sensitive match; the first row with the name wins. The scan runs over the
    // whole table, which is why the two callers below keep their result.
    for (int32_t i = 0; i < kNumParams; ++i)
        if (std::strcmp(parameterTable()[i].shortName, shortName) == 0) return i;
    return -1;
}

int32_t s1FTIndex()
{
    // Looked up at the first call and kept for the life of the program. This is valid because the
    // table never changes once built; renaming the short name in the table without changing it
    // here would leave -1 for good.
    static const int32_t index = indexOfShortName("s1FT");
    return index;
}

int32_t s2FTIndex()
{
    static const int32_t index = indexOfShortName("s2FT");
    return index;
}

// hintOfRow returns positions in this list and buildHints reads kNumHints entries of it, so order
// and length are bound to both.
constexpr const char* kHintTexts[] = {
    "Try using the Middrive or the Linear filter. ",
    "Try using Vanilla Filter. ",
    "The Yellow filter is very hungry. Try using SVF for polyphonic sounds. ",
};

// The hint of a type-matrix row, -1 for none.
int32_t hintOfRow(int32_t row)
{
    // Rows count from 0 in the order of typeMatrix: 1 is Vanilla, 3 to 6 are Ladder, Cascade,
    // Impossible C and Expanse, and 10 is Yellow. Moving a family in the matrix means changing
    // these numbers too.
    if (row == 1) return 0;
    if (row >= 3 && row <= 6) return 1;
    if (row == 10) return 2;
    return -1;
}

// The row of the first cell naming the type, -1 when none does.
int32_t matrixRowOf(int32_t type)
{
    // The dimensions are read from the array itself, which getParameterPointer hands out as
    // writable memory. Limiting them to the built-in size keeps the scan below inside the array
    // even if they were overwritten.
    const int32_t rows = typeMatrix[0];
    const int32_t columns = typeMatrix[1];
    if (rows < 1 || columns < 1 || rows > kMatrixRows || columns > kMatrixColumns) return -1;
    // The sign is dropped, since a negative cell names its type just as a positive one does. Type
    // 81 looks for 82 and meets -82 in the first cell of row 2. The 64-bit absolute value and
    // addition keep the extreme int values from overflowing.
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column)
            if (std::llabs(static_cast<long long>(typeMatrix[2 + row * columns + column])) == type + 1LL)
                return row;
    return -1;
}

} // namespace

Q3MatrixFilterImpl* Q3MatrixFilterImpl::create(HB_AudioMan* parent, const char* name)
{
    // Gives null when the memory cannot be had, so a caller has to test the result.
    return new (std::nothrow) Q3MatrixFilterImpl(parent, name);
}

Q3MatrixFilterImpl::Q3MatrixFilterImpl(HB_AudioMan* parent, const char* name)
    : HB_SimpleAudioObject(parent, name)
{
    setModuleProperties(kMatrixFilterFlags, kNumParams, 2, 0, 0);
    // Gives each two-section type its pair by its place in the family. Type 13, "Excite LP 12 dB",
    // has place 1 and gets 12 and 0: stage 1 is left out and stage 2 runs "lp12".
    for (int32_t type = 0; type < kTwoSectionTypes; ++type)
    {
        stage1Responses[type] = kStageResponses[type % 12][0];
        stage2Responses[type] = kStageResponses[type % 12][1];
    }
    buildHints();
}

Q3MatrixFilterImpl::~Q3MatrixFilterImpl() = default;

void Q3MatrixFilterImpl::buildHints()
{
    // The long name is copied into every hint, so the texts keep the name the module had at this
    // call. A text too long for its array is cut and still ends in a zero.
    const std::string longName = getLongName();
    for (int32_t i = 0; i < kNumHints; ++i)
        std::snprintf(hints[i], sizeof(hints[i]), "%s: %s", longName.c_str(), kHintTexts[i]);
}

int32_t Q3MatrixFilterImpl::currentMode()
{
    // Without a data block the answer is -1, which is no type: neither the state remap nor the CPU
    // hint acts on it.
    const auto* block = static_cast<const Parameter*>(getDataBlock());
    return block ? block->Mode : -1;
}

void Q3MatrixFilterImpl::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    // The base class goes first, so that the mode tested below is read after it has handled the
    // state message.
    HB_SimpleAudioObject::receiveMessage(sender, message, value, data);
    // The value is taken as the state's revision. The limit matters because 61 is a valid type
    // today: in a newer state it means "Impossible C BP 12 dB" and must stay, while in revisions 1
    // to kLastStateRevisionToRemap it becomes 66.
    if (message != HB_Message_StateSet || value < 1 || value > kLastStateRevisionToRemap) return;
    if (currentMode() != kRemappedOldType) return;
    HB_STD::debugPrint("Setting State with prior Expanse Filter");
    setParameter(kParamMode, true, kRemappedNewType);
}

int32_t Q3MatrixFilterImpl::getVoiceDataSize()
{
    return 2 * HB_SimpleAudioObject::getVoiceDataSize() + 1;
}

int32_t Q3MatrixFilterImpl::getDataSize()
{
    // The data block is cast to Parameter throughout this class, so its size has to be that of the
    // whole struct.
    return static_cast<int32_t>(sizeof(Parameter));
}

int32_t Q3MatrixFilterImpl::getLatency()
{
    return 0;
}

void Q3MatrixFilterImpl::init()
{
    HB_SimpleAudioObject::init();
    // Runs after the base class's init. Without an owner the index stays as it was, and
    // findTriggerSource tries again while it is 0. Relaxed order is enough because the index
    // stands alone and announces no other data.
    if (getOwner())
        triggerSourceIndex.store(getOwner()->findModulationSource("Trigger"), std::memory_order_relaxed);
}

const HB_parameter* Q3MatrixFilterImpl::getParamInfo(int32_t index)
{
    // The pointer leads into the static table and stays valid until the program ends; an index
    // outside the table gives null.
    return index >= 0 && index < kNumParams ? &parameterTable()[index] : nullptr;
}

HB_ValueToString::ValueString Q3MatrixFilterImpl::getValueString(int32_t index, HB_ParamValue value)
{
    if (index != kParamCutoff) return HB_ValueToString::ValueString("", "", "{value} {unit}");
    // The same scale as the kernels: 24 is added to the cutoff and note 69 is 110 Hz. A cutoff of
    // 45 gives x = 0 and shows about 110 Hz, 57 gives x = 1 and about 220 Hz. Key follow and
    // modulation are not part of the shown value.
    const float x = ((value.toFloat() + 24.f) - 69.f) / 12.f;
    return HB_ValueToString::HertzConverter().convertFloat(110.f * MatrixFilterDSP::fastPow2(x), 0);
}

int32_t Q3MatrixFilterImpl::getOptionNames(int32_t index, const HB_Name32** names)
{
    if (index == kParamMode)
    {
        // The names are optional: a caller may pass null and still get the count.
        if (names) *names = kFilterTypeNames;
        return kNumTypes;
    }
    if (index == kParamStage1Type || index == kParamStage2Type)
    {
        if (names) *names = kResponseNames;
        return kNumResponses;
    }
    return 0;
}

void* Q3MatrixFilterImpl::getParameterPointer(int32_t index)
{
    // These three live outside the data block and are therefore answered before it is looked up,
    // so they work without one. The matrix pointer is the same for every instance, and a write
    // through it reaches them all.
    switch (index)
    {
    case kParamCoord:
        return coord;
    case kParamMatrix:
        return typeMatrix;
    case kParamMenuPin:
        return &menuPin;
    default:
        break;
    }
    auto* p = static_cast<Parameter*>(getDataBlock());
    // The remaining parameters are fields of the block, so without a block there is no address to
    // give.
    if (!p) return nullptr;
    switch (index)
    {
    case kParamMode:
        return &p->Mode;
    case kParamType:
        return &p->Typ;
    case kParamCutoff:
        return &p->Cut;
    case kParamResonance:
        return &p->Res;
    case kParamDrive:
        return &p->Drv;
    case kParamGain:
        return &p->Gain;
    case kParamModDepth1:
        return &p->FM1;
    case kParamModSource1:
        return &p->FS1;
    case kParamModDepth2:
        return &p->FM2;
    case kParamModSource2:
        return &p->FS2;
    case kParamPitchSource:
        return &p->KeySrc;
    case kParamKeyFollow:
        return &p->KeyScl;
    case kParamFmAmount:
        return &p->filtFM;
    case kParamStage1Type:
        return &p->s1FT;
    case kParamStage2Type:
        return &p->s2FT;
    case kParamOversample:
        return &p->OSam;
    case kParamStageBias:
        return &p->SBias;
    case kParamFeedbackBias:
        return &p->FBBias;
    default:
        return nullptr;
    }
}

int32_t Q3MatrixFilterImpl::stage1Response(int32_t type) const
{
    // A lookup with find adds no entry, which a const method requires. A type outside the
    // two-section families is absent and gets 0, "lp12"; stage 2 follows the same rule.
    const auto found = stage1Responses.find(type);
    return found == stage1Responses.end() ? 0 : found->second;
}

int32_t Q3MatrixFilterImpl::stage2Response(int32_t type) const
{
    const auto found = stage2Responses.find(type);
    return found == stage2Responses.end() ? 0 : found->second;
}

void Q3MatrixFilterImpl::parameterChanged(int32_t* index, float* value, float*)
{
    // Only "Mode" goes on from here. The stage parameters set below have other indices, so a
    // notification for them would end at this test and not start the derivation again.
    if (!index || !value || *index != kParamMode) return;
    if (!std::isfinite(*value)) return; // no type to derive responses from
    // beyond the int range any type is unknown: both stages get "lp12"
    const int32_t type = std::fabs(*value) < 1e9f ? static_cast<int32_t>(*value) : -1;
    // Both responses are set before the voices are restarted, so a restarted voice does not begin
    // with the old type's pair. Type 5, "Linear BP 12 dB", sets stage 1 to 12, "none", and stage 2
    // to 1, "bandpass". A fractional mode has been cut to its whole part.
    setParameter(s1FTIndex(), true, static_cast<float>(stage1Response(type)));
    setParameter(s2FTIndex(), true, static_cast<float>(stage2Response(type)));
    // every voice restarts its filter from a cleared state before its next block
    HB_SimpleAudioObject::activate();
}

const char* Q3MatrixFilterImpl::getCpuHint()
{
    const int32_t mode = currentMode();
    // The range test comes first, so a missing block or an unknown mode never reaches the matrix.
    // Mode 75 is found in row 1 and gives hint 0; a Linear mode is in row 0 and gives none. The
    // returned text belongs to this object.
    const int32_t hint = mode >= 0 && mode < kNumTypes ? hintOfRow(matrixRowOf(mode)) : -1;
    return hint >= 0 ? hints[hint] : nullptr;
}

uint64_t Q3MatrixFilterImpl::getChannelsRead(const circuitModule&, uint64_t firsts)
{
    // its record's pairs and the side-chain pair, which only the grid moves (among firsts)
    const int32_t side = getSideChainChannel();
    // A negative side-chain channel stands for none and is sorted out before channelBit can see
    // it.
    return spreadChannels(side >= 0 ? firsts | channelBit(side) : firsts, 2);
}

void Q3MatrixFilterImpl::setSideChainBuffer(int32_t channel)
{
    // The member keeps the channel even while there is no data block; the block's own copy is
    // written only when one exists.
    sideChainChannel.store(channel, std::memory_order_relaxed);
    if (auto* p = static_cast<Parameter*>(getDataBlock())) p->sideChainChannel = channel;
}

const int32_t* Q3MatrixFilterImpl::getTypeMatrix()
{
    return typeMatrix;
}

int32_t Q3MatrixFilterImpl::findTriggerSource() noexcept
{
    int32_t index = triggerSourceIndex.load(std::memory_order_relaxed);
    // An index of 0 counts as not found yet and is looked up again at each call, so a source that
    // appears after init is still picked up. Any other value is taken as it is, without another
    // search by name.
    if (index == 0 && getOwner())
    {
        index = getOwner()->findModulationSource("Trigger");
        triggerSourceIndex.store(index, std::memory_order_relaxed);
    }
    return index;
}

HB_SimpleAudioObject::Voice* Q3MatrixFilterImpl::constructVoice(void* place)
{
    // Builds the voice in memory the caller provides, which must be aligned for FVoice and hold at
    // least getVoiceSize() bytes; nothing is allocated here.
    return new (place) FVoice();
}

int32_t Q3MatrixFilterImpl::getVoiceSize()
{
    return static_cast<int32_t>(sizeof(FVoice));
}

bool Q3MatrixFilterImpl::processFourVoices(const VoiceBlock (&blocks)[kFourVoices]) noexcept
{
    Voice* voices[kFourVoices];
    // When the base class cannot prepare all four blocks together, no filter runs here and false
    // tells the caller so.
    if (!prepareFourVoices(blocks, voices)) return false;
    FVoice* filters[kFourVoices];
    int32_t start[kFourVoices], count[kFourVoices];
    for (int32_t v = 0; v < kFourVoices; ++v)
    {
        filters[v] = static_cast<FVoice*>(voices[v]); // built by constructVoice
        start[v] = *blocks[v].start;
        count[v] = *blocks[v].count;
    }
    // All four voices go in at once, with voice, start and count at the same position in each
    // array. Returning true afterwards reports the four blocks as processed.
    FVoice::processFourBlocks(filters, start, count);
    return true;
}
