/*
 * Produces a stepped modulation signal by choosing an entry of a step table from a modulator, the
 * played key or a running count. processVoice checks the record and gathers a Block on the stack;
 * processBlock then picks the mode, fills the output and, when smoothing is on, filters it in
 * place. A step counter common to the voices sits in one atomic word with the play flag and the
 * last restart tick, and each voice keeps its own copy of the step it drew. Note-ons, activation
 * and manual resets leave marks that a voice acts on at its next block, where the marks are
 * cleared last.
 */
#include "Modulation/HB_ModMapper.h"

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "DSP/HB_FastRandom.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Patch/HB_ModSourceName.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// The position in this row is the stored value while the step-count revision is 0, so entries must
// not move. kStepCountNames has to list the same counts in the same order.
const int32_t HB_ModMapper::kStepCounts[kNumStepCounts] = {2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                           11, 12, 16, 24, 32, 48, 64, 96, 128};

namespace
{

constexpr uint32_t kTypeFlags = kAOFlagGateEvents | kAOFlagNeededWhenUsed; // 0x40020
constexpr uint32_t kTypeSteps = 0x904;
constexpr uint32_t kFlagEditorSetting = 0x1000000;
constexpr int32_t kMapperValuesPerTick = 4;
// Four ticks of four values: the length of one signal row, and the limit processVoice checks
// against.
constexpr int32_t kRowValues = 16;
// Blocks after a reset in which a rising edge of the modulator does not advance the step; see
// runIncrement.
constexpr int32_t kIgnoredBlocksAfterReset = 11;
constexpr uint32_t kBipolarSource = 0x1;
constexpr uint32_t kCollectedSource = 0x2;
constexpr double kSmoothingRadians = 6283.1854820251465; // 1000 x single-precision 2 pi

const HB_Name32 kModeNames[] = {"Key", "Map Smooth", "Map Quantise", "Increment"};
const HB_Name32 kStepCountNames[] = {"2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                     "11", "12", "16", "24", "32", "48", "64", "96", "128"};
const HB_Name32 kSnapNames[] = {"Off", "Soft Snap", "Hard Snap"};

std::atomic<int32_t> gStepCountRevision{0}; // class-wide, set by the product
// the program-wide step randomiser: two words, 0 at load
constinit HB_SharedFastRandom gStepRandom;

// The shared counter word: counter low, play flag, the restart tick's low 31 bits (only ever
// compared for equality with a current tick).
struct Shared
{
    int32_t counter;
    bool wasPlaying;
    uint32_t restartTick;

    static Shared decode(uint64_t word)
    {
        return {static_cast<int32_t>(static_cast<uint32_t>(word)), ((word >> 32) & 1u) != 0,
                static_cast<uint32_t>(word >> 33)};
    }
    uint64_t encode() const
    {
        // Layout: bits 0 to 31 counter, bit 32 play flag, bits 33 to 63 tick. The counter passes
        // through uint32_t first because a sign-extended -1 would set every bit above it as well.
        return static_cast<uint64_t>(static_cast<uint32_t>(counter)) | (uint64_t{wasPlaying} << 32) |
               (static_cast<uint64_t>(restartTick & 0x7FFFFFFFu) << 33);
    }
};

uint32_t tickKey(uint64_t tick)
{
    return static_cast<uint32_t>(tick) & 0x7FFFFFFFu;
}

// Changes the shared word by compare-and-swap; f edits a decoded copy.
template <class F> Shared updateShared(std::atomic<uint64_t>& word, F f) noexcept
{
    // f may run more than once, each time on a freshly decoded copy, because a failed exchange
    // reloads current. It must therefore set any captured result on every run and have no other
    // side effects. The return value is the state that was stored.
    uint64_t current = word.load(std::memory_order_relaxed);
    Shared next;
    do
    {
        next = Shared::decode(current);
        f(next);
    } while (!word.compare_exchange_weak(current, next.encode(), std::memory_order_acq_rel));
    return next;
}

const float* row(const globalData& g, int32_t number) noexcept
{
    // Callers get a full row of zeros for a missing source, so they can add an offset and read
    // without a check.
    static const float kZeros[kRowValues] = {};
    if (!g.modSignals || number < 0 || number >= g.modSignalCount) return kZeros;
    return g.modSignals[number];
}

bool isBipolar(const globalData& g, int32_t source) noexcept
{
    if (source < 0) return false;
    return g.isBipolarSource(source);
}

// Truncation toward zero of a position, kept where truncation is defined.
int32_t truncatePosition(float p, int32_t n) noexcept
{
    // Converting NaN or a far-off float to an integer is undefined, so both ends are cut first;
    // the negated test also catches NaN. With n = 16, 20.3 gives 17 and -5 gives -2, which callers
    // bring back into the table.
    if (!(p > -2.f)) return -2; // NaN and far below
    if (p >= static_cast<float>(n + 1)) return n + 1;
    return static_cast<int32_t>(p);
}

int32_t wrapStep(int32_t step, int32_t n) noexcept
{
    // The remainder keeps the sign of step in C++: -1 % 16 is -1, which becomes 15. n must be
    // positive.
    const int32_t r = step % n;
    return r < 0 ? r + n : r;
}

int32_t keyFromFollow(float f) noexcept
{
    // 0 is key 60 and 1 is key 120, rounded to the nearest key. The range test fails for NaN too
    // and keeps the cast defined; the mask then wraps 128 to 0.
    const float k = std::floor((f * 60.f + 60.f) + 0.5f);
    if (!(k > -1e6f && k < 1e6f)) return 0;
    return static_cast<int32_t>(k) & 127;
}

} // namespace

// One voice's block, as processVoice prepares it.
struct HB_ModMapper::Block
{
    globalData* g;
    VoiceState* v;
    const Params* p;
    int32_t voice;
    int32_t n;     // output values
    int32_t steps; // N
    float* out;
    const float* modulator;
    const float* trigger;
    const float* keyFollow;
    bool bipolar;
    float scale;
    float offset;
    int32_t mode;
    int32_t current; // A
    bool shows;
    int32_t restartAt; // smoother restart position, -1 none
    uint64_t tick;
};

// With triggerBySignal false, note-ons draw the next step in handleGateFields. With true, that is
// left to the trigger signal in runIncrement.
HB_ModMapper::HB_ModMapper(HB_AudioMan* owner, const char* name, bool triggerBySignal)
    : HB_AudioObject(owner, name), mTriggerBySignal(triggerBySignal)
{
    setModuleProperties(kTypeFlags, kNumParams, 0, 1, 1);
}

// ---------------------------------------------------------------------------------------------
// Step counts and parameters

void HB_ModMapper::setStepCountRevision(int32_t revision)
{
    // Relaxed order is enough, since no other data is published through this number.
    gStepCountRevision.store(revision, std::memory_order_relaxed);
}

int32_t HB_ModMapper::getStepCountRevision()
{
    return gStepCountRevision.load(std::memory_order_relaxed);
}

int32_t HB_ModMapper::stepCountFor(int32_t value) noexcept
{
    // "Num" is stored without clamping: a damaged count is brought into the row here
    if (getStepCountRevision() > 0) return std::clamp(value, kMinSteps, kMaxSteps);
    // The same stored value means different things by revision: 11 is eleven steps when the
    // revision is above 0, but table entry 11, sixteen steps, otherwise. An index outside the
    // table gives the maximum.
    return value >= 0 && value < kNumStepCounts ? kStepCounts[value] : kMaxSteps;
}

const HB_parameter* HB_ModMapper::getParamInfo(int32_t index)
{
    // One table serves all instances, in the order of the kParam enum. It is not const because the
    // step-count record is rewritten below once the revision is above 0.
    static HB_parameter records[kNumParams] = {
        HB_parameter("Mode", "Mode", k_int, kUnitGeneric, 0.f, 3.f, 3.f),
        HB_parameter("MSrc", "Modulator", k_int, kUnitGeneric, 0.f, 0.f, 0.f).withFlags(kParamFlagModSource),
        HB_parameter("Stps", "Steps", kTypeSteps, kUnitGeneric, 0.f, static_cast<float>(kStepBytes), 1.f)
            .withFlags(kParamFlagNotifyModule),
        HB_parameter("Run", "Running", k_meter, kUnitGeneric, 0.f, 127.f, 0.f),
        HB_parameter("Num", "Step Count", k_int, kUnitGeneric, 0.f, 17.f, 17.f)
            .withFlags(kParamFlagNotifyModule),
        HB_parameter("MReset", "Manual Reset", k_int, kUnitGeneric, 0.f, 1.f, 0.f)
            .withFlags(kParamFlagNotifyModule),
        HB_parameter("KReset", "Key Reset", k_int, kUnitGeneric, 0.f, 1.f, 1.f),
        HB_parameter("VGrid", "Vertical Grid Lines", k_int, kUnitGeneric, 2.f, 24.f, 4.f)
            .withFlags(kFlagEditorSetting),
        HB_parameter("VSnap", "Vertical Grid Snap", k_int, kUnitGeneric, 0.f, 2.f, 1.f)
            .withFlags(kFlagEditorSetting),
        HB_parameter("UniEdit", "Unipolar Edit", k_int, kUnitGeneric, 0.f, 1.f, 0.f)
            .withFlags(kFlagEditorSetting),
    };
    if (index < 0 || index >= kNumParams) return nullptr;
    if (index == kParamStepCount && getStepCountRevision() > 0)
    {
        // "Num" holds the count itself: 2..128, the table's counts only, never clamped
        HB_parameter& num = records[kParamStepCount];
        num.minValue = static_cast<float>(kMinSteps);
        num.maxValue = static_cast<float>(kMaxSteps);
        num.defaultValue = static_cast<float>(kMaxSteps);
        std::memset(num.allowedMask, 0, sizeof(num.allowedMask));
        for (int32_t count : kStepCounts)
        {
            // One bit per allowed count, starting at the minimum: 2 is bit 0 of word 0 and 128 is
            // bit 126, which is word 3, bit 30.
            const int32_t bit = count - kMinSteps;
            num.allowedMask[bit / 32] |= 1u << (bit % 32);
        }
        num.hasMask = 0;
        num.extraFlags |= kParamExtraMappedValues | kParamExtraNoClamping;
    }
    return &records[index];
}

int32_t HB_ModMapper::getOptionNames(int32_t index, const HB_Name32** names)
{
    const HB_Name32* list = nullptr;
    int32_t count = 0;
    switch (index)
    {
    case kParamMode:
        list = kModeNames;
        count = 4;
        break;
    case kParamStepCount:
        // Names exist only while the value is a table index. With a higher revision the value is
        // the count itself, so the list is null and the count 0.
        if (getStepCountRevision() <= 0)
        {
            list = kStepCountNames;
            count = kNumStepCounts;
        }
        break;
    case kParamManualReset:
    case kParamKeyReset:
    case kParamUnipolarEdit:
        list = kOffOnNames;
        count = kNumOffOnNames;
        break;
    case kParamGridSnap:
        list = kSnapNames;
        count = 3;
        break;
    default:
        break;
    }
    if (names) *names = list;
    return count;
}

void* HB_ModMapper::getParameterPointer(int32_t index)
{
    Params* block = params();
    // Answered before the block check because the running step is a member of the module, not part
    // of its data block.
    if (index == kParamRunning) return &mDisplayStep;
    if (!block) return nullptr;
    switch (index)
    {
    case kParamMode:
        return &block->mode;
    case kParamModulator:
        return &block->modulator;
    case kParamStepCount:
        return &block->stepCountValue;
    case kParamManualReset:
        return &block->manualReset;
    case kParamKeyReset:
        return &block->keyReset;
    case kParamGridLines:
        return &block->gridLines;
    case kParamGridSnap:
        return &block->gridSnap;
    case kParamUnipolarEdit:
        return &block->unipolarEdit;
    default:
        return nullptr; // the steps: getParameterData and setParameterComplex
    }
}

void* HB_ModMapper::getParameterData(int32_t index)
{
    Params* block = params();
    return index == kParamSteps && block ? block->steps : nullptr;
}

void HB_ModMapper::setParameterComplex(int32_t index, const void* data, int32_t size)
{
    Params* block = params();
    if (index != kParamSteps || !block || !data) return;
    // A short table is refused whole, so the old steps stay intact; of a longer one the first
    // kStepBytes bytes are used. The values are copied as they come and parameterChanged limits
    // them.
    if (size < kStepBytes)
    {
        HB_STD::debugPrint("HB_ModMapper %s: step table of %d bytes ignored (needs %d)", getName(), size,
                           kStepBytes);
        return;
    }
    std::memcpy(block->steps, data, kStepBytes);
}

void HB_ModMapper::parameterChanged(int32_t* index, float*, float*)
{
    Params* block = params();
    if (!index || !block) return;
    if (*index == kParamSteps)
    {
        for (float& step : block->steps)
            step = std::isfinite(step) ? std::clamp(step, -1.f, 1.f) : 0.f;
    }
    else if (*index == kParamManualReset)
    {
        const globalData* g = getOwner() ? getOwner()->getGlobalData() : nullptr;
        const uint64_t tick = g ? g->totalTicks : 0;
        // Storing the present tick as well means that a restart request on the same tick counts on
        // from -1 to 0 in nextStep.
        updateShared(mShared,
                     [tick](Shared& s)
                     {
                         s.restartTick = tickKey(tick);
                         s.counter = -1; // the next step is 0
                     });
        std::atomic_ref<float>(mDisplayStep).store(0.f, std::memory_order_relaxed);
        // every voice sets its own counter to 0 at its next block
        mManualResets.fetch_add(1, std::memory_order_release);
    }
}

bool HB_ModMapper::setComplexParameterDefault(int32_t index)
{
    // The default of the step table is a new random one on each call, not a fixed set of values.
    if (index != kParamSteps) return false;
    randomiseSteps();
    return true;
}

void HB_ModMapper::randomiseSteps()
{
    Params* block = params();
    if (!block) return;
    // A draw of 0 becomes -1 and 0.5 becomes 0.
    for (float& step : block->steps)
        step = gStepRandom.next() * 2.f - 1.f;
}

void HB_ModMapper::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    HB_AudioObject::receiveMessage(sender, message, value, data);
    if (message != HB_Message_StateSet) return;
    const int32_t revision = getStepCountRevision();
    const Params* block = params();
    // Conversion applies just when value is positive and below the current revision; otherwise the
    // stored count is left alone.
    if (!block || revision <= 0 || value <= 0 || value >= revision) return;
    const int32_t old = block->stepCountValue;
    // Turns a table index into the count it stood for: 11 becomes 16. A value outside the table is
    // not touched here and stepCountFor limits it when it is used.
    if (old >= 0 && old < kNumStepCounts)
        setParameter(kParamStepCount, false, static_cast<float>(kStepCounts[old]));
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void HB_ModMapper::init()
{
    HB_AudioMan* engine = getOwner();
    if (!engine) return;
    mTriggerSource = engine->findModulationSource("Trigger");
    mGateSource = engine->findModulationSource("Gate");
    mKeyFollowSource = engine->findModulationSource("KeyFollow");
}

void HB_ModMapper::setup(globalData* g)
{
    HB_AudioObject::setup(g);
    mOutputNumber = getFirstModulationSection();
    const int32_t n = mOutputNumber;
    mUsedWord = n < 24 ? 0 : 1;
    // Numbers 1 to 23 take bits 0 to 22 of word 0, and from 24 on bits of word 1: 5 is bit 4, 24
    // is bit 0 of the second word. Number 0 gives bit -1 and so an empty mask, which isUsed can
    // never match.
    const int32_t bit = n < 24 ? n - 1 : n - 24;
    mUsedBit = bit >= 0 && bit < 32 ? 1u << bit : 0u; // no valid number: never used
    // Overwrites the table, so steps set before setup are lost.
    randomiseSteps();
}

void HB_ModMapper::activate()
{
    // At -1 the next count lands on step 0. The loop ends at the first slot without voice data.
    updateShared(mShared, [](Shared& s) { s.counter = -1; });
    for (int32_t slot = 0; VoiceState* v = getVoiceState(slot); ++slot)
        v->resetRequest = 1;
}

void HB_ModMapper::getModulationSourceLabel(int32_t output, HB_ModSourceName* label)
{
    HB_AudioObject::getModulationSourceLabel(output, label);
    if (!label) return;
    // Added after the base class has filled the label, so its flags are kept.
    label->flags |= kBipolarSource | kCollectedSource;
    label->valueCount = 1;
}

HB_ModMapper::VoiceState* HB_ModMapper::getVoiceState(int32_t slot)
{
    return static_cast<VoiceState*>(getSlotVoiceData(slot));
}

HB_ProcessFunction HB_ModMapper::getProcessFunction(globalData*)
{
    return &HB_ModMapper::processVoice;
}

HB_UnusedRun HB_ModMapper::getUnusedRun() noexcept
{
    // an unused mapper's call returns before it touches anything
    return {&HB_ModMapper::processVoice, [](const circuitModule&, globalData&) noexcept {}, mUsedWord,
            mUsedBit, HB_UnusedRun::Effect::kNothing};
}

// ---------------------------------------------------------------------------------------------
// Shared step counter and note-ons

int32_t HB_ModMapper::nextStep(bool restartAllowed, uint64_t tick) noexcept
{
    // Draws the next shared step. The first call that sees playback running after a stop goes to
    // 0; a permitted restart does so once per tick, and further calls on that tick count on. Three
    // notes started together thus get steps 0, 1 and 2 instead of all sharing step 0.
    const globalData* g = getOwner() ? getOwner()->getGlobalData() : nullptr;
    const bool playing = g && g->playing != 0;
    const uint32_t key = tickKey(tick);
    const Shared s = updateShared(mShared,
                                  [playing, restartAllowed, key](Shared& s)
                                  {
                                      if (playing && !s.wasPlaying)
                                      {
                                          s.wasPlaying = true;
                                          s.restartTick = key;
                                          s.counter = 0;
                                          return;
                                      }
                                      s.wasPlaying = playing;
                                      // Counting stops at INT32_MAX, because going past it would
                                      // overflow.
                                      if (restartAllowed && s.restartTick != key)
                                      {
                                          s.restartTick = key;
                                          s.counter = 0;
                                      }
                                      else if (s.counter < INT32_MAX)
                                          ++s.counter;
                                  });
    return std::max(s.counter, 0);
}

void HB_ModMapper::handleGateFields(int32_t* voice, int32_t* state, float*, float* value2, void* context)
{
    // State 1 is the only one handled; other gate states leave the voice as it is.
    if (!voice || !state || *state != 1) return;
    VoiceState* v = getVoiceState(*voice);
    if (!v) return;
    // Adding 0.5 before the truncation rounds to the nearest key, so 59.7 becomes 60. A null
    // pointer, NaN or a huge value gives key 0.
    const float key = value2 ? *value2 + 0.5f : 0.f;
    v->key = key > -1e6f && key < 1e6f ? static_cast<int32_t>(key) : 0;
    auto* g = static_cast<globalData*>(context);
    if (!g && getOwner()) g = getOwner()->getGlobalData();
    if (!mTriggerBySignal && g)
    {
        const bool playingNow = g->playing > 0;
        bool started = false;
        updateShared(mShared,
                     [playingNow, &started](Shared& s)
                     {
                         // Assigned on every run of the lambda, so a retry cannot keep a stale
                         // answer.
                         started = !s.wasPlaying && playingNow;
                         s.wasPlaying = playingNow;
                     });
        if (started) v->blocksSinceReset = 0;
        v->restartSmoothing = true;
        // The update above has already stored the new play flag, so nextStep can no longer see the
        // start of playback by itself. It learns of it through started.
        v->voiceStep = nextStep(started, g->totalTicks);
    }
    mDisplayVoice.store(*voice, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Block processing

bool HB_ModMapper::isUsed(const globalData& g) const noexcept
{
    return (g.activeSignal(mUsedWord) & mUsedBit) != 0;
}

void HB_ModMapper::processVoice(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept
{
    if (!start || !count || !record || !record->module || !record->voiceData || !record->dataBlock || !g)
        return;
    auto* self = static_cast<HB_ModMapper*>(record->module);
    const auto* p = static_cast<const Params*>(record->dataBlock);
    const int32_t steps = stepCountFor(p->stepCountValue);
    if (!self->isUsed(*g) || *count <= 0) return;
    const int32_t first = *start * kMapperValuesPerTick;
    const int32_t n = *count * kMapperValuesPerTick;
    // Keeps the access within one row: start 2 and count 2 give 8 + 8 = 16, which just fits.
    if (first < 0 || first + n > kRowValues) return;
    const int32_t output = self->mOutputNumber;
    if (!g->modSignals || output <= 0 || output >= g->modSignalCount) return;

    Block b{};
    b.g = g;
    b.v = static_cast<VoiceState*>(record->voiceData);
    b.p = p;
    b.voice = record->voice;
    b.n = n;
    b.steps = steps;
    // This and the input pointers below are already moved to the first value of the call, so the
    // loops count from 0.
    b.out = g->modSignals[output] + first;
    b.modulator = row(*g, p->modulator) + first;
    b.trigger = row(*g, self->mTriggerSource) + first;
    b.keyFollow = row(*g, self->mKeyFollowSource) + first;
    b.tick = g->totalTicks;
    // A note-on since the last block makes the smoother restart at the first value.
    b.restartAt = b.v->restartSmoothing ? 0 : -1;
    self->processBlock(b);
}

void HB_ModMapper::updateDisplay(Block& b) noexcept
{
    // With a trigger source, the engine's last voice takes the display; otherwise the voice set at
    // note-on keeps it.
    if (mTriggerSource != 0) mDisplayVoice.store(b.g->lastVoice, std::memory_order_relaxed);
    int32_t shown = mDisplayVoice.load(std::memory_order_relaxed);
    const uint32_t last = static_cast<uint32_t>(mDisplayTick.load(std::memory_order_relaxed));
    b.shows = shown == b.voice;
    // The unsigned differences are tested both ways, so the distance counts in either direction
    // and across a wrap. Last tick 100 and tick 110 leave the display alone; tick 120 lets this
    // voice try for it.
    if (!b.shows && static_cast<uint32_t>(b.tick) - last > 16u && last - static_cast<uint32_t>(b.tick) > 16u)
    {
        // the display voice has gone quiet: this voice takes over
        b.shows = mDisplayVoice.compare_exchange_strong(shown, b.voice, std::memory_order_relaxed);
    }
    if (b.shows) mDisplayTick.store(b.tick, std::memory_order_relaxed);
}

void HB_ModMapper::processBlock(Block& b) noexcept
{
    VoiceState& v = *b.v;
    // an "MReset" since this voice's last block restarts its own counter
    const uint32_t resets = mManualResets.load(std::memory_order_acquire);
    // Each voice compares the count with the one it last saw, so one reset reaches every voice
    // without anyone having to clear a flag.
    if (v.manualResetsSeen != resets)
    {
        v.manualResetsSeen = resets;
        v.voiceStep = 0;
    }
    updateDisplay(b);
    // Zero means not computed yet. Voices that arrive here together store the same value, so no
    // lock is needed. A sample period of 1/48000 gives about 0.261.
    if (mSmoothCoefficient.load(std::memory_order_relaxed) == 0.f)
        mSmoothCoefficient.store(static_cast<float>(2.0 * std::sin(b.g->samplePeriodD * kSmoothingRadians)),
                                 std::memory_order_relaxed);

    b.mode = b.p->mode;
    // Any mode outside the map and increment range is a key mode. Without a trigger source it uses
    // the key saved at note-on, otherwise the key-follow signal.
    if (b.mode < kModeMapSmooth || b.mode > kModeIncrement)
        b.mode = mTriggerSource == 0 ? kModeKey : kModeKeyFollow;
    b.bipolar = isBipolar(*b.g, b.p->modulator);
    // Spreads the modulator's range over the table. With 16 steps a bipolar source has scale 8 and
    // offset 8, so -1, 0 and 1 land on 0, 8 and 16; a unipolar one has scale 16 and offset 0.
    b.scale = b.bipolar ? static_cast<float>(b.steps) / 2.f : static_cast<float>(b.steps);
    b.offset = b.bipolar ? static_cast<float>(b.steps) / 2.f : 0.f;
    // Keys wrap around the table: key 60 with 16 steps is step 12.
    b.current = (v.key & 127) % b.steps;
    const float* s = b.p->steps;

    switch (b.mode)
    {
    case kModeKey:
        std::fill(b.out, b.out + b.n, s[b.current]);
        break;
    case kModeKeyFollow:
        for (int32_t i = 0; i < b.n; ++i)
        {
            b.current = keyFromFollow(b.keyFollow[i]) % b.steps;
            b.out[i] = s[b.current];
        }
        break;
    case kModeMapSmooth:
        for (int32_t i = 0; i < b.n; ++i)
        {
            // With four steps and a unipolar 0.6 the position is 2.4, so the result is 40 percent
            // of the way from step 2 to step 3.
            const float position = b.modulator[i] * b.scale + b.offset;
            int32_t index = truncatePosition(position, b.steps);
            float fraction = 0.f;
            if (index < 0)
                index = 0;
            else if (index >= b.steps)
                index = b.steps - 1;
            else
                fraction = position - static_cast<float>(index);
            // The last step has no successor and blends with itself, so the output stays level
            // there instead of sliding back to step 0.
            const int32_t upper = index + 1 < b.steps ? index + 1 : index;
            b.out[i] = s[index] + (s[upper] - s[index]) * fraction;
            b.current = index;
        }
        break;
    case kModeMapQuantise:
        for (int32_t i = 0; i < b.n; ++i)
        {
            const int32_t index =
                std::clamp(truncatePosition(b.modulator[i] * b.scale + b.offset, b.steps), 0, b.steps - 1);
            b.out[i] = s[index];
            b.current = index;
        }
        break;
    default:
        runIncrement(b);
        break;
    }

    // Shows the step of the block's last value. The store is atomic because getParameterPointer
    // hands out this float's address.
    if (b.shows)
        std::atomic_ref<float>(mDisplayStep).store(static_cast<float>(b.current), std::memory_order_relaxed);
    // Counted after the mode has run, so the block containing a reset counts as the first ignored
    // one.
    if (b.mode == kModeIncrement && v.blocksSinceReset < INT32_MAX) ++v.blocksSinceReset;
    if (smoothOutput) smooth(b);
    // Both marks are cleared last, since runIncrement still reads them.
    v.resetRequest = 0;
    v.restartSmoothing = false;
}

void HB_ModMapper::runIncrement(Block& b) noexcept
{
    VoiceState& v = *b.v;
    const float* s = b.p->steps;
    // A reset left by activate() restarts this voice's count before its first value is written.
    if (v.resetRequest != 0 && mTriggerBySignal)
    {
        v.voiceStep = 0;
        v.blocksSinceReset = 0;
    }
    // voiceStep itself is not wrapped, so a changed step count applies at once: 18 is step 2 of
    // 16, but step 6 of 12.
    b.current = wrapStep(v.voiceStep, b.steps);
    float value = s[b.current];
    const int32_t modulator = b.p->modulator;
    // Here the trigger signal moves the count. Any other modulator advances this voice's own step
    // by its rising edges, further down.
    const bool triggerCounting =
        modulator == mTriggerSource || modulator == 0 || modulator == mGateSource || !mTriggerBySignal;
    if (triggerCounting)
    {
        for (int32_t i = 0; i < b.n; ++i)
        {
            if (b.trigger[i] == 1.f)
            {
                // Voices that trigger draw from the shared counter, so they take successive steps.
                // Passing false leaves the start of playback as the one thing that restarts it
                // here.
                v.voiceStep = nextStep(false, b.tick);
                b.current = wrapStep(v.voiceStep, b.steps);
                value = s[b.current];
            }
            b.out[i] = value;
        }
        return;
    }
    // Two thresholds keep a wavering modulator from counting twice: a unipolar one switches on
    // above 0.5 and off below 0.4, so 0.45 changes nothing.
    const float rising = b.bipolar ? 0.f : 0.5f;
    const float falling = b.bipolar ? -0.1f : 0.4f;
    for (int32_t i = 0; i < b.n; ++i)
    {
        // Handled before the edge test of the same value, so an edge arriving together with the
        // trigger falls into the ignored period.
        if (b.trigger[i] == 1.f && b.p->keyReset != 0)
        {
            v.voiceStep = 0;
            v.blocksSinceReset = 0;
            b.current = 0;
            value = s[0];
            if (!v.restartSmoothing) b.restartAt = i; // a restart at the block's start comes first
        }
        const float x = b.modulator[i];
        const bool risingEdge = x > rising && !v.gateOn;
        if (risingEdge)
            v.gateOn = true;
        else if (x < falling && v.gateOn)
            v.gateOn = false;
        if (risingEdge)
        {
            // An edge in the block of a reset or the ten after it still sets gateOn but does not
            // count. The modulator has to fall and rise again later to advance the step.
            if (v.blocksSinceReset >= kIgnoredBlocksAfterReset && v.voiceStep < INT32_MAX) ++v.voiceStep;
            b.current = wrapStep(v.voiceStep, b.steps);
            value = s[b.current];
        }
        b.out[i] = value;
    }
}

// A two-state low-pass over the finished output. When the input jumps from 0 to 1 with a
// coefficient of 0.261, the first output is still 0 and the second about 0.068.
void HB_ModMapper::smooth(Block& b) noexcept
{
    VoiceState& v = *b.v;
    const float c = mSmoothCoefficient.load(std::memory_order_relaxed);
    float low = v.smoothLow;
    float band = v.smoothBand;
    for (int32_t i = 0; i < b.n; ++i)
    {
        const float value = b.out[i];
        if (i == b.restartAt)
        {
            // Starting at the value with no band energy makes the output equal the input until the
            // next change, so a restarted note does not slide in from the previous one.
            low = value;
            band = 0.f;
        }
        low = low + c * band;
        band = band + c * (value - low - band);
        b.out[i] = low;
    }
    // Saved for the next block, so the curve continues across block borders.
    v.smoothLow = low;
    v.smoothBand = band;
}
