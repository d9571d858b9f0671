/*
 * Turns one modulation source into an amount for each target slot: the source value is scaled by
 * an optional via source, bent by a curve, rectified, multiplied by depth, converted to the
 * target's units and quantised, then held and slewed per voice. computeModulation runs that chain
 * and changes the voice state; getRestingAmount repeats its arithmetic without changing state, to
 * tell whether a call may be left out, so the two must be altered together. Note starts only mark
 * a restart, which the next computed call for that slot and voice consumes. Finite amounts also go
 * into per-thread sums, which updateTargets folds into a mean between blocks.
 */
#include "Model/HB_ModulationMatrix.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/System/HB_ThreadSlot.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_ModulationBake.h"
#include "Patch/HB_ModSourceName.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace
{

constexpr uint32_t kMatrixFlags = kAOFlagAudioObject | kAOFlagMidiEvents | kAOFlagGateEvents; // 0x60002
constexpr int32_t kRevision = 16279;
constexpr uint32_t kSourcePerControl = 0x8;            // source description: a value per control index
constexpr int32_t kLastSourceValue = 127;              // globalData::modValues
constexpr double kRandomScale = 5.421010862427522e-20; // 2^-64

// One row of the parameter table. getParamInfo finds rows by position, so their order has to match
// the parameter numbering: the matrix's own parameters first, then one target's group, which
// repeats for each target.
struct Template
{
    const char* shortName;
    const char* longName;
    uint32_t type;
    float minimum;
    float maximum;
    float defaultValue;
    uint32_t flags;
    int32_t revision;
};

// Active, Source, Via, ViaDpt, then the per-target templates Dest .. Slew.
constexpr Template kTemplates[] = {
    {"Active", "Active", k_int, 0.f, 1.f, 1.f, 0x4, 0},
    {"Source", "Source", k_int, 0.f, 0.f, 0.f, 0x94, 0},
    {"Via", "Via Source", k_int, 0.f, 0.f, 0.f, 0x94, 0},
    {"ViaDpt", "Via Depth", k_float, -100.f, 100.f, 100.f, 0xF, 0},
    {"Dest", "Target", k_target, -1.f, 0.f, -1.f, 0x10080, 0},
    {"Depth", "Depth", k_float, -100.f, 100.f, 0.f, 0xF, 0},
    {"Curve", "Curve", k_int, 0.f, 4.f, 2.f, 0x4, kRevision},
    {"Qntze", "Quantize", k_int, 0.f, 20.f, 0.f, 0x4, kRevision},
    {"Rect", "Rectify", k_int, 0.f, 5.f, 0.f, 0x4, kRevision},
    {"SH", "S+H Trigger", k_int, 0.f, 0.f, 0.f, 0xE0014, 0},
    {"Slew", "Slew Limiter", k_int, 0.f, 3.f, 0.f, 0x4, kRevision},
};
// Row of "Rect", the fifth entry of the per-target group; getParamInfo gives this parameter an
// additional alias.
constexpr int32_t kRectTemplate = HB_ModMatrix::kNumOwnParameters + 4;

// Names are passed in rather than taken from the row because per-target parameters need the target
// number in theirs.
HB_parameter build(const Template& t, const char* shortName, const char* longName)
{
    return HB_parameter(shortName, longName, t.type, kUnitGeneric, t.minimum, t.maximum, t.defaultValue)
        .withFlags(t.flags)
        .withRevision(t.revision);
}

// In these lists the position is the stored parameter value, so reordering entries would change
// the meaning of saved values.
const HB_Name32 kActiveNames[] = {"Off", "On"};
const HB_Name32 kCurveNames[] = {"Very Compressed", "Compressed", "None / Linear", "Expanded",
                                 "Very Expanded"};
const HB_Name32 kQuantizeNames[] = {"None",
                                    "Integer",
                                    "Steps Of 2",
                                    "Steps Of 3",
                                    "Steps Of 4",
                                    "Steps Of 5",
                                    "Steps Of 6",
                                    "Steps Of 7 (Fifths)",
                                    "Steps Of 8",
                                    "Steps Of 9",
                                    "Steps Of 10",
                                    "Steps Of 11",
                                    "Steps Of 12 (Octaves)",
                                    "Overtone Series",
                                    "Minor Scale",
                                    "Minor Chord",
                                    "Minor Series",
                                    "Major Scale",
                                    "Major Chord",
                                    "Major Series",
                                    "Fifths And Octaves"};
const HB_Name32 kRectifyNames[] = {"None",        "Half Wave +", "Half Wave -",
                                   "Full Wave +", "Full Wave -", "Unipolarize"};
const HB_Name32 kSlewNames[] = {"None", "Fast", "Smooth", "Slow"};
// getOptionNames reports kNumQuantize as the length of this list, so a shorter list would let a
// reader run past its end.
static_assert(std::size(kQuantizeNames) == HB_ModMatrix::kNumQuantize);

// semitone within the octave -> semitone the note moves to
constexpr int32_t kMinorScale[12] = {0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 10, 10};
constexpr int32_t kMajorScale[12] = {0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11};
// The 12 in the last entry moves semitone 11 up to the next octave's root: 23 is 12 + 11 and
// becomes 12 + 12 = 24.
constexpr int32_t kMinorChord[12] = {0, 0, 0, 3, 3, 3, 3, 7, 7, 7, 7, 12};
constexpr int32_t kMajorChord[12] = {0, 0, 0, 4, 4, 4, 4, 7, 7, 7, 7, 12};
constexpr int32_t kFifthsOctaves[12] = {0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7, 12};

struct ScaleQuantizer
{
    const int32_t* table;
    // With period 7 and the minor chord table, 9 splits into 7 + 2 and becomes 7 + 0 = 7, while 10
    // splits into 7 + 3 and stays 10.
    int32_t period; // 7: the first seven entries repeat every 7 semitones
};
// modes 14 .. 20
constexpr ScaleQuantizer kScales[] = {{kMinorScale, 12},   {kMinorChord, 12}, {kMinorChord, 7},
                                      {kMajorScale, 12},   {kMajorChord, 12}, {kMajorChord, 7},
                                      {kFifthsOctaves, 12}};
constexpr int32_t kFirstScaleMode = 14;

// Semitones above the fundamental for each harmonic number: 2 gives 12, 3 about 19.02, 4 gives 24.
// The table is built on the first call, which the constructor makes so that the logarithms are not
// left to the value chain.
const std::array<float, HB_ModMatrix::kNumOvertones>& overtones()
{
    static const auto table = []
    {
        std::array<float, HB_ModMatrix::kNumOvertones> t{};
        // Starts at 1 because log2(0) is minus infinity; entry 0 keeps the 0 from the initialiser.
        for (int32_t i = 1; i < HB_ModMatrix::kNumOvertones; ++i)
            t[static_cast<size_t>(i)] = static_cast<float>(12.0 * std::log2(static_cast<double>(i)));
        return t;
    }();
    return table;
}

// The processor's fast reciprocal square root (about 12 bits), unrefined, as the curve expects.
float fastReciprocalSqrt(float v) noexcept
{
#if defined(__SSE__) || defined(__x86_64__)
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(v)));
#else
    return 1.f / std::sqrt(v);
#endif
}

float wordFloat(const int32_t* words, int32_t index) noexcept
{
    // Parameter words are stored as 32-bit integers, and float parameters keep their bit pattern
    // there. A numeric cast would convert the bits into a wrong value.
    return std::bit_cast<float>(words[index]);
}

bool isBipolar(const globalData* g, int32_t source) noexcept
{
    return g->isBipolarSource(source);
}

// The largest voice multiplier in the tree below and behind first.
int32_t largestVoiceMultiplier(HB_AudioObject* first)
{
    int32_t largest = 1;
    // Walks the siblings in a loop and recurses only into children, so the recursion is as deep as
    // the tree, not as long as a row of siblings.
    for (HB_AudioObject* module = first; module; module = HB_AudioObject::asModule(module->getNextSibling()))
    {
        largest = std::max(largest, module->getVoiceMultiplier());
        if (HB_AudioObject* child = HB_AudioObject::asModule(module->getFirstChild()))
            largest = std::max(largest, largestVoiceMultiplier(child));
    }
    return largest;
}

} // namespace

// The target count is clamped to 1..kMaxTargets before it sizes the parameter list, so later loops
// over mNumTargets stay within the per-slot arrays.
HB_ModMatrix::HB_ModMatrix(HB_AudioMan* engine, const char* name, HB_ParameterProcessor* previous,
                           int32_t numTargets, bool triggerMode)
    : HB_ParameterProcessor(engine, name, previous), mNumTargets(std::clamp(numTargets, 1, kMaxTargets)),
      mTriggerMode(triggerMode ? 1 : 0),
      mDescription(build(kTemplates[kNumOwnParameters], "Dest1", "Target #1")),
      mVoices(static_cast<size_t>(kMaxTargets * kMinVoices))
{
    setModuleProperties(kMatrixFlags, kNumOwnParameters + kParametersPerTarget * mNumTargets, 2, 0, 0);
    overtones();
    // The seed comes from the name, so matrices with the same name draw the same random sequence.
    seedRandom(getName());
}

// ---------------------------------------------------------------------------------------------
// Parameters

bool HB_ModMatrix::isTargetParameter(int32_t index) const
{
    return index >= kNumOwnParameters && index < kNumOwnParameters + kParametersPerTarget * mNumTargets;
}

// Own parameters point into a static array, but a target parameter is built in mDescription, which
// the next call for a target parameter overwrites; copy the record to keep it. Index 12 is 8 past
// the own parameters, giving target 2 and row "Depth", hence "Depth2" and "Depth #2".
const HB_parameter* HB_ModMatrix::getParamInfo(int32_t index)
{
    static const std::array<HB_parameter, kNumOwnParameters> own = []
    {
        auto record = [](int32_t i)
        { return build(kTemplates[i], kTemplates[i].shortName, kTemplates[i].longName); };
        return std::array<HB_parameter, kNumOwnParameters>{record(0), record(1), record(2), record(3)};
    }();
    if (index >= 0 && index < kNumOwnParameters) return &own[static_cast<size_t>(index)];
    if (!isTargetParameter(index)) return nullptr;
    const int32_t target = (index - kNumOwnParameters) / kParametersPerTarget + 1;
    const Template& t = kTemplates[kNumOwnParameters + (index - kNumOwnParameters) % kParametersPerTarget];
    char shortName[HB_parameter::kShortNameSize];
    char longName[HB_parameter::kLongNameSize];
    HB_STD::sprintv(shortName, "%s%d", t.shortName, target);
    // Integer parameters carry the matrix's stored key in the long name; the target and depth
    // parameters do without it.
    if (t.type != k_int)
        HB_STD::sprintv(longName, "%s #%d", t.longName, target);
    else
        HB_STD::sprintv(longName, "%s #%d %s", getStoredKey(), target, t.longName);
    mDescription = build(t, shortName, longName);
    if (&t == &kTemplates[kRectTemplate])
    {
        char alias[HB_parameter::kShortNameSize];
        HB_STD::sprintv(alias, "Polar%d", target);
        mDescription = mDescription.withAlias(alias);
    }
    return &mDescription;
}

// The case numbers are offsets within a target's group, in template order: 2 is Curve, 3 Quantize,
// 4 Rectify and 6 Slew. Parameters without a list return 0 and set the list pointer to null.
int32_t HB_ModMatrix::getOptionNames(int32_t index, const HB_Name32** names)
{
    const HB_Name32* list = nullptr;
    int32_t count = 0;
    if (index == kWordActive)
    {
        list = kActiveNames;
        count = 2;
    }
    else if (isTargetParameter(index))
        switch ((index - kNumOwnParameters) % kParametersPerTarget)
        {
        case 2:
            list = kCurveNames, count = kNumCurves;
            break;
        case 3:
            list = kQuantizeNames, count = kNumQuantize;
            break;
        case 4:
            list = kRectifyNames, count = kNumRectify;
            break;
        case 6:
            list = kSlewNames, count = kNumSlewModes;
            break;
        default:
            break;
        }
    if (names) *names = list;
    return count;
}

// Parameters are numbered target by target, but the words are stored field by field, four per
// field after the four own words. Parameter 12 is field 1 of target index 1, so it lives at word 4
// * 2 + 1 = 9. Null means no storage or an index outside the parameters.
void* HB_ModMatrix::getParameterPointer(int32_t index)
{
    int32_t* words = getWords();
    if (!words) return nullptr;
    if (index >= 0 && index < kNumOwnParameters) return words + index;
    if (!isTargetParameter(index)) return nullptr;
    const int32_t field = (index - kNumOwnParameters) % kParametersPerTarget;
    const int32_t target = (index - kNumOwnParameters) / kParametersPerTarget;
    return words + 4 * (field + 1) + target;
}

// Copies a changed source or via into the entries of all kMaxTargets slots, used or not. The
// source name is compared here once, so that the value chain only tests two flags.
void HB_ModMatrix::parameterChanged(int32_t* index, float* value, float*)
{
    if (!index || !value || (*index != kWordSource && *index != kWordVia)) return;
    const int32_t source = static_cast<int32_t>(*value);
    if (*index == kWordSource)
    {
        HB_AudioMan* engine = getOwner();
        const char* name = engine ? engine->getModulationSourceName(source) : nullptr;
        // strcmp needs a valid string, so a missing engine or name becomes an empty one, which
        // matches none of the names below.
        name = name ? name : "";
        mVelocityOrConstant = std::strcmp(name, "Velocity") == 0 || std::strcmp(name, "Constant") == 0;
        mRandomSource = std::strcmp(name, "Random") == 0;
    }
    for (int32_t slot = 0; slot < kMaxTargets; ++slot)
        (*index == kWordSource ? getEntry(slot)->source : getEntry(slot)->via) = source;
}

void HB_ModMatrix::receiveCommand(const char* command, const char* argument)
{
    // The bake helper is offered the command first; only what it declines reaches the base class.
    if (!HB_ModulationBake(this).receiveCommand(command, argument))
        HB_ParameterProcessor::receiveCommand(command, argument);
}

// ---------------------------------------------------------------------------------------------
// Voices

void HB_ModMatrix::setup(globalData* g)
{
    // engage, main thread: sized once for the largest voice count of the tree
    HB_AudioObject* root = this;
    // Climbs to the root because a module elsewhere in the tree may have a larger voice multiplier
    // than this one.
    while (HB_AudioObject* parent = asModule(root->getParent()))
        root = parent;
    const int32_t voices = std::max(kMinVoices, largestVoiceMultiplier(root));
    // The array only grows. Capacity is also the stride between slots, so a new capacity moves
    // every voice's position and the old states are dropped rather than kept.
    if (voices > mVoiceCapacity)
    {
        mVoiceCapacity = voices;
        mVoices.assign(static_cast<size_t>(kMaxTargets * voices), VoiceState{});
    }
    HB_ParameterProcessor::setup(g);
}

void HB_ModMatrix::activate()
{
    // also on the audio thread (a preset load resets the tree): only clears
    std::fill(mVoices.begin(), mVoices.end(), VoiceState{});
    // Comes after the fill, so that no restart a default VoiceState may carry stays pending on a
    // resting slot; setRestart passes over resting slots for the same reason.
    for (int32_t slot = 0; slot < kMaxTargets; ++slot)
        if (isResting(slot)) clearRestarts(slot);
    HB_ParameterProcessor::activate();
}

// inline (as shapeAmount and detectTrigger): called per slot, voice and sub-block, and only here
inline HB_ModMatrix::VoiceState* HB_ModMatrix::voiceState(int32_t slot, int32_t voice) noexcept
{
    // Null covers a bad slot and a voice beyond the capacity. Callers then work without trigger,
    // hold and slew instead of indexing outside the array.
    if (!isSlot(slot) || voice < 0 || voice >= mVoiceCapacity) return nullptr;
    // States are laid out slot by slot: with a capacity of 16, slot 2 and voice 5 use element 2 *
    // 16 + 5 = 37.
    return &mVoices[static_cast<size_t>(slot * mVoiceCapacity + voice)];
}

void HB_ModMatrix::setRestart(int32_t voice) noexcept
{
    for (int32_t slot = 0; slot < mNumTargets; ++slot)
    {
        HB_AudioObject* target = getEntry(slot)->targetModule;
        VoiceState* state = voiceState(slot, voice);
        // Only targets with more than one replica restart, so a single shared one keeps its held
        // value and slew across notes.
        if (state && target && target->getReplicationCount() > 1 && !isResting(slot)) state->restart = 1;
    }
}

void HB_ModMatrix::clearRestarts(int32_t slot) noexcept
{
    // a restart's call sets a running slew limiter on the amount, +0 for a resting slot
    const int32_t* w = getWords();
    const bool slewed = w && isSlot(slot) && getSlewCoefficient(w[kWordSlew + slot]) > 0.f;
    for (int32_t voice = 0; voice < mVoiceCapacity; ++voice)
        if (VoiceState* state = voiceState(slot, voice); state && state->restart != 0)
        {
            state->restart = 0;
            // Zero is what computeModulation would have left: it restarts the limiter at 0 or at
            // the amount, and the amount of a resting slot is +0.
            if (slewed) state->slew = 0.f;
        }
}

void HB_ModMatrix::restingBegins(int32_t slot) noexcept
{
    // Pending restarts are settled and the sums emptied, so the displayed mean drops to 0 instead
    // of staying at the last value; restartAccumulation passes over a destination with count 0.
    clearRestarts(slot);
    for (DisplaySums& sums : mSums)
    {
        sums.sum[slot].store(0.f, std::memory_order_relaxed);
        sums.count[slot].store(0, std::memory_order_relaxed);
    }
}

void HB_ModMatrix::handleGateFields(int32_t* voice, int32_t* state, float*, float*, void*)
{
    // Only a gate state of 1 restarts the voice; other states leave its hold and slew running.
    if (voice && state && *state == 1) setRestart(*voice);
}

bool HB_ModMatrix::handleEvent(HB_MidiEvent* event, uint32_t*)
{
    if (!event || event->type != kVoiceStartEvent) return false;
    // The event id is used as the voice number; voiceState drops one outside the capacity.
    setRestart(event->id);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Targets and sample rate

int32_t HB_ModMatrix::getNumTargets()
{
    return mNumTargets;
}

float HB_ModMatrix::getSlewCoefficient(int32_t mode) const
{
    // Mode 0 and values outside the list give 0, which the callers read as no slew limiter.
    return mode >= 1 && mode <= 3 ? mSlewCoefficients[mode - 1] : 0.f;
}

// Each coefficient is the share of the remaining distance covered per call. Cutoffs are fractions
// of the rate, so they come out the same at ordinary rates: 48000 gives 3000, 750 and 187.5 Hz,
// and about 0.325, 0.094 and 0.024.
void HB_ModMatrix::updateSlewCoefficients(float sampleRate) noexcept
{
    // comparisons keep a NaN rate out of the coefficients
    const float rate = sampleRate >= 1.f ? std::min(sampleRate, 384000.f) : 1.f;
    const float divisors[3] = {16.f, 64.f, 256.f};
    for (int32_t m = 0; m < 3; ++m)
    {
        float f = sampleRate / divisors[m];
        f = f >= 0.0001f ? std::min(f, rate * 0.5f) : 0.0001f;
        mSlewCoefficients[m] = 1.f - std::exp(-2.f * std::numbers::pi_v<float> * f / rate);
    }
}

void HB_ModMatrix::updateTargets(globalData* g) noexcept
{
    restartAccumulation();
    // The exponentials are computed again only when the sample rate differs from the last one
    // seen.
    if (g && g->sampleRate != mSampleRateSeen)
    {
        mSampleRateSeen = g->sampleRate;
        updateSlewCoefficients(g->sampleRate);
    }
    HB_ParameterProcessor::updateTargets(g);
}

// ---------------------------------------------------------------------------------------------
// Destination sums

bool HB_ModMatrix::slotAddsNothing(int32_t slot) noexcept
{
    const int32_t* w = getWords();
    const ModulationEntry* entry = getEntry(slot);
    // the words as stored are the words a call reads: nothing modulates them
    if (!w || !entry || !entry->targetDescription || slot >= mNumTargets || getUseCount() != 0 ||
        w[kWordActive] != 0 || w[kWordTrigger + slot] != 0 || w[kWordQuantize + slot] != 0)
        return false;
    if (getSlewCoefficient(w[kWordSlew + slot]) == 0.f) return true;
    // a slew limiter rests where the amount is +0 and every voice's limiter stands on it, or
    // restarts, which sets it there
    if (!(getPercentScale(*entry->targetDescription) >= 0.f)) return false;
    for (int32_t voice = 0; voice < mVoiceCapacity; ++voice)
    {
        const VoiceState* state = voiceState(slot, voice);
        // Compares bits rather than values, so -0 counts as not yet at rest.
        if (state && state->restart == 0 && std::bit_cast<uint32_t>(state->slew) != 0u) return false;
    }
    return true;
}

bool HB_ModMatrix::isDestination(int32_t destination) const noexcept
{
    return destination >= 0 && destination < mNumTargets;
}

// inline: every call of the value chain adds its amount
[[gnu::always_inline]] inline HB_ModMatrix::DisplaySums& HB_ModMatrix::ownSums() noexcept
{
    // The record is chosen by the calling thread; accumulate's separate load and store rely on no
    // other thread adding to the same record at the same moment.
    return mSums[HB_ThreadSlot::of(kSumSlots)];
}

// Hands the amount back unchanged, so computeModulation can record and return it in one step.
[[gnu::always_inline]] inline float HB_ModMatrix::accumulate(int32_t slot, float amount) noexcept
{
    if (!std::isfinite(amount)) return amount; // it would stay in the sum, and the mean, for good
    // load and store rather than a read-modify-write: no retry loop on the audio path
    DisplaySums& own = ownSums();
    auto& sum = own.sum[slot];
    auto& count = own.count[slot];
    // Relaxed order is enough because these numbers are only summed for the mean and do not
    // publish other data.
    sum.store(sum.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return amount;
}

// Between blocks, while no lane adds: the mean goes into the first record, the others restart empty.
void HB_ModMatrix::restartAccumulation() noexcept
{
    for (int32_t d = 0; d < mNumTargets; ++d)
    {
        if (getModulationCount(d) == 0) continue;
        // The mean is read before the other records are cleared, and goes on as a single sample. A
        // sum of 6 over 3 calls becomes 2 with count 1; two further amounts of 5 then give 12 / 3
        // = 4. The sums stay small, and a block without calls keeps its last mean.
        mSums[0].sum[d].store(getMeanModulation(d), std::memory_order_relaxed);
        mSums[0].count[d].store(1, std::memory_order_relaxed);
        for (int32_t k = 1; k < kSumSlots; ++k)
        {
            mSums[k].sum[d].store(0.f, std::memory_order_relaxed);
            mSums[k].count[d].store(0, std::memory_order_relaxed);
        }
    }
}

float HB_ModMatrix::getModulationSum(int32_t destination) const noexcept
{
    if (!isDestination(destination)) return 0.f;
    float sum = 0.f;
    for (const DisplaySums& sums : mSums)
        sum += sums.sum[destination].load(std::memory_order_relaxed);
    return sum;
}

// Sum and count are gathered in separate passes, so a read while amounts are being added may pair
// slightly different moments.
int32_t HB_ModMatrix::getModulationCount(int32_t destination) const noexcept
{
    if (!isDestination(destination)) return 0;
    int32_t count = 0;
    for (const DisplaySums& sums : mSums)
        count += sums.count[destination].load(std::memory_order_relaxed);
    return count;
}

float HB_ModMatrix::getMeanModulation(int32_t destination) const noexcept
{
    const int32_t count = getModulationCount(destination);
    // The count test avoids dividing by zero before anything has been added.
    return count > 0 ? getModulationSum(destination) / static_cast<float>(count) : 0.f;
}

// ---------------------------------------------------------------------------------------------
// Random generator

void HB_ModMatrix::seedRandom(const char* name) noexcept
{
    uint64_t state = 0x5EA2AFBC;
    // Goes from the last character to the first. A null or empty name leaves the non-zero starting
    // value; the generator needs that, since a zero state would stay zero.
    for (size_t i = name ? std::strlen(name) : 0; i > 0; --i)
    {
        const auto ch = static_cast<uint64_t>(static_cast<unsigned char>(name[i - 1]));
        // The character enters the top byte, and the right shift below carries it down into the
        // lower bits.
        state = state ^ (state << 13) ^ (ch << 56);
        state ^= state >> 7;
        state ^= state << 17;
    }
    mRandomState = state;
}

// One xorshift step, then the 64-bit state is scaled to -1..1: a state of 2^63 gives 0.5 * 2 - 1 =
// 0. It advances shared state, so each extra draw changes every later value.
float HB_ModMatrix::drawRandom() noexcept
{
    mRandomState ^= mRandomState << 13;
    mRandomState ^= mRandomState >> 7;
    mRandomState ^= mRandomState << 17;
    return static_cast<float>(static_cast<double>(mRandomState) * kRandomScale * 2.0 - 1.0);
}

// ---------------------------------------------------------------------------------------------
// Value chain

float HB_ModMatrix::readSource(const globalData* g, int32_t source, int32_t controlIndex) noexcept
{
    // Source 0 means none. The upper bound keeps the index inside modValues.
    if (!g || source <= 0 || source > kLastSourceValue) return 0.f;
    // Control indices 1 to 15 may have values of their own, if the source is flagged for it and
    // has a signal row; index 0 and the other cases fall back to the shared value.
    const bool perControl = controlIndex > 0 && controlIndex < 16 && g->modSourceTable &&
                            source < g->modSourceCount &&
                            (g->modSourceTable[source].flags & kSourcePerControl) != 0;
    if (perControl && g->modSignals && source < g->modSignalCount) return g->modSignals[source][controlIndex];
    return g->modValues[source];
}

float HB_ModMatrix::getOvertone(int32_t index) noexcept
{
    return overtones()[static_cast<size_t>(std::clamp(index, 0, kNumOvertones - 1))];
}

float HB_ModMatrix::applyVia(float x, float viaDepthPercent, float y) noexcept
{
    const float d = viaDepthPercent * 0.01f;
    const float a = std::fabs(d);
    // Depth blends between no effect and full scaling by y, and a negative depth inverts y. With y
    // = 0.2, depth 50 gives a factor of 0.2 * 0.5 + 0.5 = 0.6, depth -100 gives 0.8, and depth 0
    // leaves x alone.
    return x * ((d >= 0.f ? y : 1.f - y) * a + (1.f - a));
}

float HB_ModMatrix::applyCurve(int32_t curve, float x) noexcept
{
    constexpr float K = 1.3130352f; // nearest float to 1 / tanh(1)
    // The polynomial is close to sinh, and p / sqrt(1 + p * p) turns that into tanh. K brings an
    // input of 1 back to about 1, while 0.5 rises to about 0.607.
    auto compress = [](float v)
    {
        const float p = v + 0.16489087f * v * v * v + 0.00985468f * v * v * v * v * v;
        return K * p * fastReciprocalSqrt(1.f + p * p);
    };
    switch (curve)
    {
    case kCurveVeryCompressed:
        return compress(x);
    case kCurveCompressed:
        return (compress(x) + x) * 0.5f;
    case kCurveExpanded:
        // The absolute value keeps the sign: -0.5 becomes -0.25.
        return x * std::fabs(x);
    case kCurveVeryExpanded:
        return x * x * x;
    default:
        return x; // linear, and values outside the list
    }
}

float HB_ModMatrix::applyRectify(int32_t rectify, float x) noexcept
{
    switch (rectify)
    {
    case kRectifyHalfPositive:
        return std::max(x, 0.f);
    case kRectifyHalfNegative:
        return std::min(x, 0.f);
    case kRectifyFullPositive:
        return std::fabs(x);
    case kRectifyFullNegative:
        return -std::fabs(x);
    case kRectifyUnipolarize:
        // Maps -1..1 onto 0..1, so -0.5 becomes 0.25.
        return (x + 1.f) * 0.5f;
    default:
        return x;
    }
}

// amount is in the target's units, while percent is the same modulation before that conversion.
// prior is the value the amount will be added to, so range checks apply to the sum.
float HB_ModMatrix::applyQuantize(int32_t mode, float amount, float percent, float prior, float minimum,
                                  float maximum, bool clamp) noexcept
{
    if (mode >= 1 && mode <= 12)
    {
        const auto q = static_cast<float>(mode);
        // Rounds to the nearest multiple, halves upward: in steps of 7, 10 becomes 7 and 11
        // becomes 14.
        float quantized = std::floor(amount / q + 0.5f) * q;
        // With maximum 24, prior 20 and steps of 7, a quantised 7 would reach 27; the largest
        // multiple that fits in the remaining 4 is 0.
        if (!clamp) return quantized;
        // the nearest step inside the range, found at once however large the amount
        if (quantized + prior > maximum) quantized = std::floor((maximum - prior) / q) * q;
        if (quantized + prior < minimum) quantized = std::ceil((minimum - prior) / q) * q;
        return quantized;
    }
    // Here the percentage, not the amount, picks the harmonic, one for each 4 percent: 8 gives
    // harmonic 2, or 12 semitones, and 50 gives harmonic 12, about 43.02. Below 1, negative values
    // included, the result is 0.
    if (mode == kQuantizeOvertones)
    {
        // percent values of 4000 and more stay on the table's last harmonic
        float quantized =
            percent >= 1.f ? getOvertone(static_cast<int32_t>(std::min(percent * 0.25f, 999.f))) : 0.f;
        if (clamp && amount + prior > maximum) quantized = maximum - prior;
        return quantized;
    }
    if (mode >= kFirstScaleMode && mode < kFirstScaleMode + static_cast<int32_t>(std::size(kScales)))
    {
        // Infinity and NaN have no integer equivalent, so they are passed on before the conversion
        // below.
        if (!std::isfinite(amount)) return amount;
        const ScaleQuantizer& scale = kScales[mode - kFirstScaleMode];
        const auto r = static_cast<int64_t>(std::floor(std::clamp(amount, -1.0e9f, 1.0e9f) + 0.5f));
        // The remainder of a negative number is negative in C++, so the period is added and the
        // remainder taken again. For -1 and period 12 this gives 11, and the minor scale then
        // yields -1 - 11 + 10 = -2.
        const int64_t i = ((r % scale.period) + scale.period) % scale.period;
        float quantized = static_cast<float>(r - i + scale.table[i]);
        if (clamp && amount + prior > maximum)
            quantized = maximum - prior;
        else if (clamp && amount + prior < minimum)
            quantized = minimum - prior;
        return quantized;
    }
    // Mode 0 and modes outside the list leave the amount as it is.
    return amount;
}

inline bool HB_ModMatrix::detectTrigger(VoiceState* state, const globalData* g, int32_t trigger,
                                        int32_t controlIndex) noexcept
{
    const float value = readSource(g, trigger, controlIndex);
    // Mode 0 fires on a rise past the upper threshold and not again until the value drops below
    // the lower one. For a unipolar source, 0.6 fires, 0.45 and 0.6 do nothing, and after 0.3
    // another 0.6 fires. A restart has no say here.
    if (mTriggerMode == 0)
    {
        const bool bipolar = g && isBipolar(g, trigger);
        // Thresholds are kept in the state so that triggerRests can see when the source's polarity
        // has changed since the last call.
        state->high = bipolar ? 0.f : 0.5f;
        state->low = bipolar ? -0.1f : 0.4f;
        bool fired = false;
        if (value > state->high && !state->above)
        {
            state->above = 1;
            fired = true;
        }
        if (value < state->low && state->above) state->above = 0;
        return fired;
    }
    bool fired;
    // computeModulation arms the state after firing. Until a value above 0.2 disarms it, only a
    // restart fires; after that, the value must come from below 0.1 and rise.
    if (state->armed)
    {
        if (value > 0.2f) state->armed = 0;
        fired = state->restart != 0;
    }
    else
        fired = state->restart ||
                (state->previousTrigger < 0.1f && value > 0.f && value > state->previousTrigger);
    // Stored in both branches, because the next call measures the rise against it.
    state->previousTrigger = value;
    return fired;
}

inline float HB_ModMatrix::shapeAmount(const HB_parameter& target, int32_t slot, int32_t controlIndex,
                                       const globalData* g, const int32_t* w, float x, float prior,
                                       bool clamp) const noexcept
{
    // A via of 0 means none, so x passes unscaled; reading it as a source would give 0 and silence
    // the slot.
    if (w[kWordVia] != 0)
        x = applyVia(x, wordFloat(w, kWordViaDepth), readSource(g, w[kWordVia], controlIndex));
    x = applyCurve(w[kWordCurve + slot], x);
    x = applyRectify(w[kWordRectify + slot], x);
    // An inactive matrix replaces x with +0 instead of multiplying, so neither a negative sign nor
    // a NaN gets through. Otherwise x is in percent from here on.
    x = w[kWordActive] != 0 ? x * wordFloat(w, kWordDepth + slot) : 0.f;
    const float amount = x * getPercentScale(target);
    return applyQuantize(w[kWordQuantize + slot], amount, x, prior, target.minValue, target.maxValue, clamp);
}

float HB_ModMatrix::computeModulation(HB_AudioObject* module, int32_t voice, int32_t slot,
                                      int32_t controlIndex, globalData* g, float* value,
                                      const int32_t* w) noexcept
{
    ModulationEntry* entry = getEntry(slot);
    // Without a target or words the call returns 0 and records nothing, so the mean does not count
    // it.
    if (!entry || !entry->targetDescription || !w || slot >= mNumTargets) return 0.f;
    const HB_parameter& target = *entry->targetDescription;
    VoiceState* state = voiceState(slot, voice); // none: no trigger, hold and slew for this voice
    const int32_t trigger = w[kWordTrigger + slot];
    const bool held = trigger != 0 && state;
    // Must run once per call even when nothing fires, since it also tracks the trigger's level.
    const bool fired = held && detectTrigger(state, g, trigger, controlIndex);

    float x = readSource(g, w[kWordSource], controlIndex);
    if (mRandomSource && held)
    {
        // A triggered random source draws only when it fires and keeps that number between
        // triggers; without a trigger the ordinary source value is used.
        if (fired) state->heldRandom = drawRandom();
        x = state->heldRandom;
    }
    const bool clamp = module && module->clampsModulatedValues();
    const float prior = value ? *value : 0.f;
    float amount = shapeAmount(target, slot, controlIndex, g, w, x, prior, clamp);
    if (!state) return accumulate(slot, amount);

    if (held)
    {
        if (fired)
        {
            // Holds the finished amount, not the source, so a change of depth or curve is heard
            // only at the next trigger.
            state->held = amount;
            if (mTriggerMode == 1) state->armed = 1;
        }
        amount = state->held;
    }
    const float coefficient = getSlewCoefficient(w[kWordSlew + slot]);
    if (coefficient > 0.f)
    {
        // Starting at the amount means no glide from the previous note. Velocity and constant
        // sources start at 0 instead: an amount of 10 with coefficient 0.325 first gives 3.25.
        if (state->restart) state->slew = mVelocityOrConstant ? 0.f : amount; // a new note glides from 0
        state->slew += (amount - state->slew) * coefficient;
        amount = state->slew;
    }
    // Cleared last, because both detectTrigger and the slew limiter above read it.
    state->restart = 0;
    return accumulate(slot, amount);
}

// ---------------------------------------------------------------------------------------------
// Calls that may be left out

bool HB_ModMatrix::triggerRests(const VoiceState& state, const globalData* g, int32_t trigger,
                                int32_t controlIndex) const noexcept
{
    // detectTrigger's tests, with restart clear (getRestingAmount asks only then)
    const float value = readSource(g, trigger, controlIndex);
    if (mTriggerMode == 0)
    {
        const bool bipolar = g && isBipolar(g, trigger);
        // Differing thresholds mean detectTrigger would write new ones, so the call cannot be left
        // out.
        const bool thresholds = state.high == (bipolar ? 0.f : 0.5f) && state.low == (bipolar ? -0.1f : 0.4f);
        const bool fires = value > state.high && !state.above;
        const bool falls = value < state.low && state.above;
        return thresholds && !fires && !falls;
    }
    // Bits are compared because detectTrigger would overwrite previousTrigger even for a change
    // from +0 to -0.
    const bool sameValue = std::bit_cast<uint32_t>(value) == std::bit_cast<uint32_t>(state.previousTrigger);
    if (state.armed) return sameValue && !(value > 0.2f);
    return sameValue && !(state.previousTrigger < 0.1f && value > 0.f && value > state.previousTrigger);
}

// Returns true when computeModulation would leave this voice's state as it is, with its result in
// amount. A NaN amount alongside true means the call would compute nothing; after false the amount
// is still NaN and must not be used.
bool HB_ModMatrix::getRestingAmount(int32_t slot, int32_t voice, int32_t controlIndex, const globalData* g,
                                    float* amount) noexcept
{
    ModulationEntry* entry = getEntry(slot);
    const int32_t* w = getWords();
    *amount = std::numeric_limits<float>::quiet_NaN();
    if (!entry || !entry->targetDescription || !w || slot >= mNumTargets) return true; // computes nothing
    // a processor that modulates this slot's words keeps state of its own
    if (HB_AudioObject::isActive()) return false;
    const VoiceState* state = voiceState(slot, voice);
    // A pending restart has to be consumed by a real call.
    if (state && state->restart) return false;
    const int32_t trigger = w[kWordTrigger + slot];
    float result = 0.f;
    if (trigger != 0 && state)
    {
        if (!triggerRests(*state, g, trigger, controlIndex)) return false;
        result = state->held;
    }
    else
    {
        // a quantised amount reads the value it modulates, which earlier slots may have moved
        if (w[kWordQuantize + slot] != 0) return false;
        const float x = readSource(g, w[kWordSource], controlIndex);
        result = shapeAmount(*entry->targetDescription, slot, controlIndex, g, w, x, 0.f, false);
    }
    const float coefficient = state ? getSlewCoefficient(w[kWordSlew + slot]) : 0.f;
    if (coefficient > 0.f)
    {
        const float slew = state->slew + (result - state->slew) * coefficient;
        // Uses the same formula as computeModulation. The limiter rests only when a further step
        // leaves its bits unchanged; being merely close would still move it.
        if (std::bit_cast<uint32_t>(slew) != std::bit_cast<uint32_t>(state->slew)) return false;
        result = slew;
    }
    *amount = result;
    return true;
}

void HB_ModMatrix::addRestingAmount(int32_t slot, float amount) noexcept
{
    // Counts a call that was left out, so the mean matches one where it was made. A NaN from
    // getRestingAmount is turned away by accumulate.
    if (isDestination(slot)) accumulate(slot, amount);
}
