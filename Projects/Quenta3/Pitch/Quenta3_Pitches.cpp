/*
 * Sets up the pitch module around its rendering: the parameter table and its texts, the links to
 * other modules, the starting state of the voices and the fixed calibration offsets. init clears
 * the voice records, looks up the modulation sources, seeds the voices through activate and then
 * derives the offsets from the last character of the module's name. prepareBlock does the
 * bookkeeping of a block and stores the enabled state that getEmptyCall reads. Parameters are
 * addressed by one index throughout, so the table, the offset list and the option lists have to
 * agree on it.
 */
#include "Pitch/Quenta3_Pitches.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "DSP/HB_FastPow2.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Patch/HB_ModSourceName.h"
#include "Voices/Midi/HB_MPE_GlobalChannelProcessor.h"
#include "Voices/Tuning/HB_MicroTuningModule.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

using P = Quenta3_Pitches;

namespace
{

// --- option lists ---

const HB_Name32 kOffOn[] = {"Off", "On"};
// A name's position in its list is the parameter value it stands for. Each fixed list therefore
// has one entry more than the maximum given in buildTable, and reordering a list would change what
// stored values mean.
const HB_Name32 kSourceKeys[] = {"Current",     "Lowest", "Highest", "2nd Lowest",
                                 "2nd Highest", "Oldest", "First",   "Previous"};
const HB_Name32 kTuningTypes[] = {"Key",       "Overtone",   "Undertone", "Hertz",
                                  "Hertz x10", "Hertz x100", "Kilohertz"};
const HB_Name32 kModifyTypes[] = {"Cents", "5 Hertz", "Beats", "Multiply"};
const HB_Name32 kCalibrationTypes[] = {"Uncalibrate", "Hypercalibrate", "Destabilize"};
const HB_Name32 kGlideModes[] = {"Rate", "Time", "Auto Up", "Auto Down"};
const HB_Name32 kGlideTriggers[] = {"Always", "Legato", "Retrigger"};
const HB_Name32 kQuantizerPositions[] = {"Pre Transpose", "Post Transpose", "Post Modulation",
                                         "Post Trans+Mod", "Post Glide"};

// Generated lists: the 53 transpositions (the wheel ranges add "MPE") and the glide intervals.
struct NumberLists
{
    // One row more than there are transpositions; the last one holds "MPE" and is offered by the
    // wheel ranges only.
    HB_Name32 semitones[P::kNumSemitones + 1];
    HB_Name32 intervals[27];
};

const NumberLists& numberLists()
{
    // Built on the first call and kept for the life of the program, so the pointers handed out by
    // getOptionNames stay valid.
    static const NumberLists lists = []
    {
        NumberLists l{};
        for (int i = 0; i < P::kNumSemitones; ++i)
            std::snprintf(l.semitones[i], sizeof(HB_Name32), "%d", static_cast<int>(P::semitonesForIndex(i)));
        std::snprintf(l.semitones[P::kNumSemitones], sizeof(HB_Name32), "MPE");
        // Indices 0 to 24 are the interval itself; 25 stands for 36 and 26 for 48.
        for (int i = 0; i < 27; ++i)
            std::snprintf(l.intervals[i], sizeof(HB_Name32), "%d", i <= 24 ? i : (i == 25 ? 36 : 48));
        return l;
    }();
    return lists;
}

// The array length is deduced and serves as the default count. A caller passes a smaller count to
// hide the tail of a list, and may pass null for names to ask for the count alone.
template <size_t n> int32_t answer(const HB_Name32 (&list)[n], const HB_Name32** names, int32_t count = n)
{
    if (names) *names = list;
    return count;
}

// --- the parameter table ---

HB_parameter listParam(const char* key, const char* name, int32_t maximum, int32_t value,
                       uint32_t flags = 0x4)
{
    // List values start at 0, so the maximum is also the last valid index into the option names.
    return HB_parameter(key, name, k_int, kUnitGeneric, 0.f, static_cast<float>(maximum),
                        static_cast<float>(value))
        .withFlags(flags);
}

HB_parameter floatParam(const char* key, const char* name, float minimum, float maximum, float value,
                        uint32_t flags)
{
    return HB_parameter(key, name, k_float, kUnitGeneric, minimum, maximum, value).withFlags(flags);
}

std::vector<HB_parameter> buildTable()
{
    // The order of the rows is the parameter index. A row inserted or moved here needs the same
    // change in kOffsets, otherwise a parameter's description and its storage no longer belong
    // together.
    std::vector<HB_parameter> t;
    t.push_back(listParam("TuAct", "Tuning Active", 1, 0));
    t.push_back(listParam("SrcKey", "Source Key", 7, 0));
    // The default index 26 is a transposition of 0, see semitonesForIndex.
    t.push_back(listParam("Transp", "Transpose", 52, 26));
    t.push_back(listParam("TuType", "Tuning Type ", 6, 0));
    t.push_back(floatParam("TuVal", "Tuning Value", 0.f, 24.f, 0.f, 0xC));
    t.push_back(floatParam("KeyFol", "Key Follow", -200.f, 200.f, 100.f, 0xC));
    t.push_back(listParam("TuFTyp", "Modify Type", 3, 0));
    t.push_back(floatParam("TpFine", "Modify", -50.f, 50.f, 0.f, 0xC).withUnit(kUnitCustom));
    t.push_back(listParam("PWAct", "PWheel Active", 1, 0));
    // The defaults 28 and 24 are indices too: they mean +2 and -2 semitones. The maximum of 53 is
    // one above that of Transpose and selects "MPE".
    t.push_back(listParam("PWRng+", "PWheel Range+", 53, 28));
    t.push_back(listParam("PWRng-", "PWheel Range-", 53, 24));
    t.push_back(listParam("DftAct", "Calibration Active", 1, 0).withAlias("VibAct"));
    t.push_back(floatParam("DftAmt", "Calibration Amount", 0.f, 100.f, 0.f, 0xF));
    t.push_back(listParam("DftTyp", "Calibration Type", 2, 0).withAlias("VibSrc"));
    t.push_back(listParam("ModAct", "Mod Active", 1, 0));
    t.push_back(floatParam("ModDpt", "Mod Depth", -48.f, 48.f, 0.f, 0xF).withLinkedName("Transp"));
    t.push_back(listParam("ModSrc", "Mod Source", 0, 0, 0x14).withLinkedName("ModDpt"));
    t.push_back(listParam("GldAct", "Glide Active", 1, 0));
    t.push_back(floatParam("GldAmt", "Glide Amount", 0.f, 100.f, 0.f, 0xF));
    t.push_back(floatParam("GldRng", "Glide Range", 0.f, 100.f, 100.f, 0xF));
    t.push_back(listParam("GldItv", "Glide Interval", 26, 0, 0x1000000));
    t.push_back(floatParam("GldCrv", "Glide Curve", -100.f, 100.f, 0.f, 0xF));
    t.push_back(listParam("GldMde", "Glide Mode", 3, 0));
    t.push_back(listParam("GldTrg", "Glide Trigger", 2, 0));
    t.push_back(listParam("QtzAct", "Quantizer Active", 1, 0));
    // 4095 is the value with the lowest twelve bits set, so every combination of twelve keys fits.
    t.push_back(listParam("QtzKeys", "Quantize Key Bits", 4095, 0).withRevision(8200));
    t.push_back(listParam("QtzPos", "Quantizer Position", 4, 0));
    t.push_back(listParam("VibrAct", "Vibrato Active", 1, 0));
    t.push_back(floatParam("VibRate", "Vibrato Rate", 0.f, 100.f, 75.f, 0xF).withUnit(kUnitCustom));
    t.push_back(floatParam("VibDpt", "Vibrato Depth", -100.f, 100.f, 0.f, 0xF).withUnit(kUnitCent));
    t.push_back(listParam("MainSrc", "Main Pitch Source", 0, 0, 0x110));
    t.push_back(floatParam("DftTim", "Hypercalibrate Time", 0.f, 100.f, 50.f, 0x10B));
    return t;
}

const std::vector<HB_parameter>& table()
{
    // The vector is never changed after it is built; getParamInfo returns pointers into it, which
    // a reallocation would invalidate.
    static const std::vector<HB_parameter> rows = buildTable();
    return rows;
}

// Byte position of each parameter inside Params, in the row order of buildTable. Taking the
// positions with offsetof lets the fields of Params be rearranged without touching this list.
constexpr size_t kOffsets[P::kNumParams] = {
    offsetof(P::Params, tuAct),   offsetof(P::Params, srcKey),    offsetof(P::Params, transp),
    offsetof(P::Params, tuType),  offsetof(P::Params, tuVal),     offsetof(P::Params, keyFol),
    offsetof(P::Params, tuFTyp),  offsetof(P::Params, tpFine),    offsetof(P::Params, pwAct),
    offsetof(P::Params, pwRngUp), offsetof(P::Params, pwRngDown), offsetof(P::Params, dftAct),
    offsetof(P::Params, dftAmt),  offsetof(P::Params, dftTyp),    offsetof(P::Params, modAct),
    offsetof(P::Params, modDpt),  offsetof(P::Params, modSrc),    offsetof(P::Params, gldAct),
    offsetof(P::Params, gldAmt),  offsetof(P::Params, gldRng),    offsetof(P::Params, gldItv),
    offsetof(P::Params, gldCrv),  offsetof(P::Params, gldMde),    offsetof(P::Params, gldTrg),
    offsetof(P::Params, qtzAct),  offsetof(P::Params, qtzKeys),   offsetof(P::Params, qtzPos),
    offsetof(P::Params, vibrAct), offsetof(P::Params, vibRate),   offsetof(P::Params, vibDpt),
    offsetof(P::Params, mainSrc), offsetof(P::Params, dftTim)};

// --- calibration offsets ---

constexpr float kCalibrationValues[P::kNumCalibrationValues] = {
    0.f,    0.008f,  -0.01f,   0.01f,   -0.032f,  0.024f,  -0.022f,  0.03f,   -0.006f,
    0.02f,  0.012f,  -0.012f,  0.032f,  -0.0322f, 0.0242f, -0.0222f, 0.0082f, -0.0062f,
    0.018f, 0.015f,  -0.015f,  0.0318f, -0.0325f, 0.0245f, -0.0225f, 0.0185f, -0.0165f,
    0.013f, 0.0113f, -0.0154f, 0.0118f, -0.0125f, 0.0145f, -0.0125f, 0.0085f, -0.0065f};
// Each slot reads the calibration table along its own path: a first index, a direction and a sign.
// Slot 1 starts at index 2, goes up and negates, so its first offsets are 0.01, -0.01 and 0.032.
constexpr int kWalkStart[4] = {0, 2, 35, 31};
constexpr int kWalkStep[4] = {1, 1, -1, -1};
constexpr float kWalkSign[4] = {1.f, -1.f, 1.f, -1.f};

// Zero maps to zero, so the state has to start from a nonzero seed or the sequence would stand
// still.
uint64_t xorshift(uint64_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

float bipolar(uint64_t x) noexcept
{
    // Scales the full 64-bit range to -1..1; for example 2^63 gives 0. The multiplication is done
    // in double, and only the result is narrowed to float.
    return static_cast<float>(2.0 * static_cast<double>(x) * 0x1p-64 - 1.0);
}

// Default stream formatting drops trailing zeros, so 3.0 reads "3" and 2.5 reads "2.5".
std::string streamed(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

// Each row has to hold the numbers 0 to 31 once, and no column may hold the same number twice.
// init runs a test for each rule, so an edit that breaks one shows up in the log.
const int32_t Quenta3_Pitches::RandomOrder32[4][32] = {
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
    {7, 13, 19, 30, 5,  22, 15, 28, 2, 10, 25, 3, 17, 24, 9,  29,
     6, 12, 31, 1,  26, 8,  20, 16, 4, 14, 23, 0, 18, 11, 27, 21},
    {16, 24, 6, 14, 29, 2, 26, 11, 20, 3,  19, 30, 8,  21, 1,  27,
     10, 31, 0, 23, 12, 4, 17, 9,  25, 28, 5,  13, 22, 7,  15, 18},
    {24, 29, 10, 21, 8, 15, 3,  19, 30, 17, 0,  26, 4,  7,  22, 2,
     25, 5,  13, 27, 9, 31, 11, 1,  18, 6,  16, 20, 12, 23, 14, 28}};

// ---------------------------------------------------------------------------------------------
// Construction and links

Quenta3_Pitches::Quenta3_Pitches(HB_AudioMan* owner, const char* name, const char* label)
    : HB_AudioObject(owner, name), mLabel(label != nullptr ? label : ""),
      mMemos(std::make_unique<VoiceMemos[]>(kMaxVoices))
{
    setModuleProperties(kAOFlagNeededWhenUsed, kNumParams, 1, 1, 1);
}

Quenta3_Pitches::~Quenta3_Pitches() = default;

// Prepares a linear move from current to the new target over the given number of frames. Without
// frames or without a distance to cover, the value lands on the target at once.
void Quenta3_Pitches::Ramp::begin(float newTarget, int frames) noexcept
{
    target = std::isfinite(newTarget) ? newTarget : 0.0f;
    if (frames > 0 && target != current)
    {
        step = (target - current) / static_cast<float>(frames);
        // A step too small to change a float of the target's size could never bring the value
        // there. Near 60, neighbouring floats are about 0.000004 apart, so a step of 0.0000001
        // vanishes in the addition and the ramp jumps instead.
        if (step != 0.0f && target + step != target) return;
    }
    current = target;
    step = 0.0f;
}

HB_MPE_GlobalChannelProcessor* Quenta3_Pitches::findMpeProcessor()
{
    // The owner's module list is asked first; the search by key through the whole tree is only the
    // fallback.
    HB_AudioObject* found = getOwner() != nullptr ? getOwner()->findModuleByName("MPE") : nullptr;
    if (found == nullptr)
    {
        HB_AudioObject* root = this;
        // Climbs until a parent is absent or is not a module; that last object is the root of the
        // search.
        while (HB_AudioObject* parent = asModule(root->getParent()))
            root = parent;
        found = findByKey(root, "MPE");
    }
    // An object of another type found under the same name gives null, as does finding nothing.
    return dynamic_cast<HB_MPE_GlobalChannelProcessor*>(found);
}

// Gives a voice its repeatable random state: the same index always yields the same four values,
// whatever was played before.
void Quenta3_Pitches::reseedVoice(Voice& voice, int32_t index) noexcept
{
    uint64_t x = kDriftSeed;
    // Each voice starts one step further along a single sequence. Voice 0 takes steps 11 to 14 as
    // its values and voice 1 takes steps 12 to 15, so neighbours share three numbers but hold them
    // in different places.
    for (int32_t i = 0; i < 10 + index; ++i)
        x = xorshift(x);
    float* values[4] = {&voice.fastPrevious, &voice.fastCurrent, &voice.slowPrevious, &voice.slowCurrent};
    for (float* value : values)
    {
        x = xorshift(x);
        *value = bipolar(x);
    }
    // Keeps the state after the fourth draw, from which the sequence can be continued without
    // repeating those values.
    voice.random = x;
    voice.fastPhase = voice.slowPhase = 0.0f;
    voice.block = kNoBlock;
}

void Quenta3_Pitches::init()
{
    for (int32_t v = 0; v < getVoiceSlots(); ++v)
    {
        Voice* voice = voiceAt(v);
        if (voice == nullptr) continue;
        // Clearing has to come first: the glide's defaults include a pitch of 60 and frame marks
        // of -1, which zero bytes would not give, so the glide is assigned afterwards.
        std::memset(static_cast<void*>(voice), 0, sizeof(Voice));
        voice->glide = Q3_PitchGlide{};
        voice->block = kNoBlock;
    }
    // the memos' rows were chosen from the sources found here
    for (int32_t v = 0; mMemos && v < kMaxVoices; ++v)
        for (SteadyMemo& memo : mMemos[static_cast<size_t>(v)].call)
            memo.resting = false;
    HB_AudioMan* owner = getOwner();
    // The order of these names fixes the meaning of each entry in mSources. Without an owner all
    // entries become 0.
    const char* names[kNumSources] = {mKeySourceName.c_str(), mWheelSourceName.c_str(), "Trigger", "Gate"};
    for (int k = 0; k < kNumSources; ++k)
        mSources[k] = owner != nullptr ? owner->findModulationSource(names[k]) : 0;
    // Has to follow the clearing above, which would otherwise wipe the random state that activate
    // seeds.
    activate();
    mMpe = findMpeProcessor();
    computeSlotOffsets();
    // Both tests run before either result is looked at, so one failure does not hide the other. A
    // failure only logs a warning and init completes regardless.
    const bool ordered = TestRandomOrderArrays();
    const bool distinct = TestNoMatchingIndices();
    if (!ordered) HB_STD::debugPrint("WARNING: TestRandomOrderArrays() failed");
    if (!distinct) HB_STD::debugPrint("WARNING: TestNoMatchingIndices() failed");
}

void Quenta3_Pitches::setTuningProvider(IMicroTuningProvider* provider) noexcept
{
    mTuning = provider;
    // The second pointer is null when the provider is of another type, so the two must be replaced
    // together.
    mMicroTuning = dynamic_cast<HB_MicroTuningModule*>(provider);
}

void Quenta3_Pitches::activate()
{
    // as constructed: a start-over's first note glides as in a new engine, not from the last note
    // of the sound before
    mLastGlidePitch.store(60.0f, std::memory_order_relaxed);
    // Reseeding leaves a voice's glide untouched; only init puts that back to its defaults.
    for (int32_t v = 0; v < getVoiceSlots(); ++v)
        if (Voice* voice = voiceAt(v)) reseedVoice(*voice, v);
}

void Quenta3_Pitches::prepareBlock() noexcept
{
    ++mBlocks;
    // with nothing registered since an analysis that found nothing, another would change nothing
    const bool idle = mCleaner.getRegisteredCount() == 0;
    // The cleaner still runs in the first block that finds nothing registered, since mCleanerIdle
    // then describes the block before. From the second such block on, the analysis is skipped.
    if (!idle || !mCleanerIdle) mCleaner.analyse();
    mCleanerIdle = idle;
    // the enabled state changes only with the engine's routing count
    HB_AudioMan* engine = getOwner();
    const uint64_t changes = engine ? engine->getRoutingChanges() : 0;
    // A count of 0, as without an owner, never takes this exit, so the enabled state is then
    // checked in every block.
    if (changes != 0 && changes == mEnabledChanges) return;
    mEnabledChanges = changes;
    const bool enabled = isIDEnabled();
    if (enabled == mEnabled.load(std::memory_order_relaxed)) return;
    mEnabled.store(enabled, std::memory_order_relaxed);
    // Without mMain, getEmptyCall returns null whether enabled or not, so there is no change to
    // announce. The new state is stored before the count is raised.
    if (engine && mMain) engine->countRoutingChange(); // getEmptyCall's answer changed
}

HB_ProcessFunction Quenta3_Pitches::getEmptyCall() const noexcept
{
    // Only a disabled module with mMain set gets a function here, and it is the same one that
    // getProcessFunction returns.
    return mMain != nullptr && !mEnabled.load(std::memory_order_relaxed) ? &Quenta3_Pitches::renderVoice
                                                                         : nullptr;
}

HB_ProcessFunction Quenta3_Pitches::getProcessFunction(globalData*)
{
    return &Quenta3_Pitches::renderVoice;
}

// ---------------------------------------------------------------------------------------------
// Parameters and texts

const HB_parameter* Quenta3_Pitches::getParamInfo(int32_t index)
{
    // An index outside the table gives null.
    return index >= 0 && index < kNumParams ? &table()[static_cast<size_t>(index)] : nullptr;
}

void* Quenta3_Pitches::getParameterPointer(int32_t index)
{
    // The offsets are in bytes, hence the byte pointer. Null comes back when there is no data
    // block or the index is out of range.
    auto* block = static_cast<uint8_t*>(getDataBlock());
    if (block == nullptr || index < 0 || index >= kNumParams) return nullptr;
    return block + kOffsets[index];
}

int32_t Quenta3_Pitches::getOptionNames(int32_t index, const HB_Name32** names)
{
    const NumberLists& lists = numberLists();
    switch (index)
    {
    case kTuAct:
    case kPWAct:
    case kDftAct:
    case kModAct:
    case kGldAct:
    case kQtzAct:
    case kVibrAct:
        return answer(kOffOn, names);
    case kSrcKey:
        return answer(kSourceKeys, names);
    case kTransp:
        // The shortened count of 53 leaves out the "MPE" row, which is no transposition.
        return answer(lists.semitones, names, kNumSemitones);
    case kTuType:
        return answer(kTuningTypes, names);
    case kTuFTyp:
        return answer(kModifyTypes, names);
    case kPWRngUp:
    case kPWRngDown:
        // Same array with its full length of 54, so "MPE" can be chosen as a wheel range.
        return answer(lists.semitones, names);
    case kDftTyp:
        return answer(kCalibrationTypes, names);
    case kGldItv:
        return answer(lists.intervals, names);
    case kGldMde:
        return answer(kGlideModes, names);
    case kGldTrg:
        return answer(kGlideTriggers, names);
    case kQtzPos:
        return answer(kQuantizerPositions, names);
    default:
        // Parameters without a list also clear the caller's pointer, so it cannot keep names from
        // an earlier query.
        if (names) *names = nullptr;
        return 0;
    }
}

float Quenta3_Pitches::semitonesForIndex(int32_t index) noexcept
{
    // Indices 2 to 50 run from -24 to 24 in single semitones, with 36 and 48 added at both ends.
    // Anything outside is clamped, so the wheel ranges' index 53 for "MPE" would read as 48 here
    // and has to be told apart by the caller.
    const int32_t i = std::clamp(index, 0, kNumSemitones - 1);
    if (i == 0) return -48.0f;
    if (i == 1) return -36.0f;
    if (i == 51) return 36.0f;
    if (i == 52) return 48.0f;
    return static_cast<float>(i - 26);
}

float Quenta3_Pitches::vibratoFrequency(float rate) noexcept
{
    // The exponent is linear in the rate, so equal steps of the rate multiply the frequency by
    // equal factors. Rate 0 gives about 0.025 Hz, the default 75 about 4.4 Hz and 100 about 25 Hz.
    const float e = -3.32f + (6.6445313f + 3.32f) * rate / 100.0f;
    return 110.0f * HB_Pitch::fastPow2(e - 8.786133f);
}

HB_ValueToString::ValueString Quenta3_Pitches::getValueString(int32_t index, HB_ParamValue value)
{
    using namespace HB_ValueToString;
    const float v = value.toFloat();
    if (index == kVibRate) return HertzConverter().convertFloat(vibratoFrequency(v), 0);
    // Only the vibrato rate and the modify amount need their own text; the base class formats the
    // others.
    if (index != kTpFine) return HB_AudioObject::getValueString(index, value);
    const auto* own = static_cast<const Params*>(getDataBlock());
    // The unit of the modify amount depends on another parameter, the modify type. Before a data
    // block exists the value is shown in cents.
    switch (own != nullptr ? own->tuFTyp : kCents)
    {
    case kFiveHertz:
        // The full amount of 50 reads as 5 Hz.
        return HertzConverter().convertFloat(v * 0.1f, 0);
    case kBeats:
        return ValueString(streamed(v), "Beats", "{value} {unit}");
    case kMultiply:
        // Amounts between -1 and 1 are shown as a factor of 1, so 0.4 reads "x 1" while -3 reads
        // "x -3".
        return ValueString("x " + streamed(v > -1.0f && v < 1.0f ? 1.0f : v), "", "{value} {unit}");
    default:
        return CentConverter().convertFloat(v, 0);
    }
}

void Quenta3_Pitches::getModulationSourceLabel(int32_t output, HB_ModSourceName* label)
{
    if (label == nullptr) return;
    // The whole buffer is cleared so that no bytes of an earlier label remain behind a shorter
    // one.
    std::memset(label->label, 0, sizeof(label->label));
    if (output == 0)
    {
        std::snprintf(label->label, sizeof(label->label), "%s", mLabel.c_str());
        label->flags = 13;
    }
    else
    {
        // Outputs above 0 are told apart by their number after the module's name.
        std::snprintf(label->label, sizeof(label->label), "%s %d", getName(), output);
        label->flags = 0xA0000;
    }
    label->valueCount = 1;
}

// ---------------------------------------------------------------------------------------------
// Calibration offsets and self-tests

void Quenta3_Pitches::computeSlotOffsets()
{
    // Chooses one of four paths through the calibration table by the digit that ends the name, so
    // modules numbered 1 to 4 get different offsets.
    const char* name = getName();
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    int slot = 0;
    if (length > 0)
    {
        const char last = name[length - 1];
        if (last >= '1' && last <= '9')
            slot = (last - '1') % 4;
        else
            HB_STD::debugPrint("WARNING: Pitch Module '%s' does not have a SlotNumber", name);
    }
    HB_STD::debugPrint("Pitch %s Slot %d - %d values", name != nullptr ? name : "", slot,
                       kNumCalibrationValues);
    int index = kWalkStart[slot];
    for (float& offset : mSlotOffsets)
    {
        offset = kCalibrationValues[index] * kWalkSign[slot];
        // The table length is added before the remainder because two slots walk downwards: from
        // index 0 a step of -1 would otherwise give -1 instead of the last entry.
        index = (index + kWalkStep[slot] + kNumCalibrationValues) % kNumCalibrationValues;
    }
    HB_STD::debugPrint("%.7f", mSlotOffsets[5]);
}

bool Quenta3_Pitches::TestRandomOrderArrays()
{
    bool passed = true;
    for (int n = 0; n < 4; ++n)
    {
        bool seen[32] = {};
        for (int i = 0; i < 32; ++i)
        {
            const int32_t value = RandomOrder32[n][i];
            if (value < 0 || value > 31)
            {
                HB_STD::debugPrint("Array %d contains out-of-range value %d at index %d", n + 1, value, i);
                passed = false;
                // An out-of-range value must not reach the seen array, which has only 32 places.
                continue;
            }
            if (seen[value])
            {
                HB_STD::debugPrint("Array %d contains duplicate value %d", n + 1, value);
                passed = false;
            }
            seen[value] = true;
        }
        // The second pass names the absent values, so a single duplicate is normally reported
        // twice: once as the repeated number and once as the number it displaced.
        for (int value = 0; value < 32; ++value)
            if (!seen[value])
            {
                HB_STD::debugPrint("Array %d is missing value %d", n + 1, value);
                passed = false;
            }
    }
    return passed;
}

// Compares the six pairs of rows at each of the 32 positions. It continues after a conflict so
// that the log lists all of them.
bool Quenta3_Pitches::TestNoMatchingIndices()
{
    bool passed = true;
    for (int i = 0; i < 32; ++i)
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b)
                if (RandomOrder32[a][i] == RandomOrder32[b][i])
                {
                    HB_STD::debugPrint("Conflict found: RandomOrder32_%d[%d] and RandomOrder32_%d[%d] both "
                                       "contain value %d",
                                       a + 1, i, b + 1, i, RandomOrder32[a][i]);
                    passed = false;
                }
    return passed;
}
