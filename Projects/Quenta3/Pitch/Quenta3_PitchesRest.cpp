// The pitch module's rest (HB_RestRun): a steady call of the finished voice the engine shows writes
// the value of the call before and moves only its clock fields and the vibrato phase.

#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Modulation/Quenta3_ModulatorSupport.h"
#include "Pitch/Quenta3_Pitches.h"
#include "Voice/Quenta3_PolyVoiceLogic.h"
#include "Voices/Circuits/HB_AbstractBufferedVoiceCircuit.h"
#include "Voices/Manager/HB_VoiceManager.h"
#include "Voices/Midi/HB_MPE_GlobalChannelProcessor.h"
#include "Voices/Tuning/HB_MicroTuningModule.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <immintrin.h>

namespace
{

constexpr int32_t kRowBytes = 16 * static_cast<int32_t>(sizeof(float)); // one block of control values

// Whether a value of the row is 1 (a trigger), four values to a compare.
bool holdsTrigger(const float* row) noexcept
{
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 hits = _mm_setzero_ps();
    for (int32_t k = 0; k < 16; k += 4)
        hits = _mm_or_ps(hits, _mm_cmpeq_ps(_mm_loadu_ps(row + k), one));
    return _mm_movemask_ps(hits) != 0;
}

// Whether no value of the row passes 0.5, where the glide's scan sees a trigger rise (a NaN reads
// as 0 there), four values to a compare.
bool onlyFades(const float* row) noexcept
{
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 above = _mm_setzero_ps();
    for (int32_t k = 0; k < 16; k += 4)
        above = _mm_or_ps(above, _mm_cmpgt_ps(_mm_loadu_ps(row + k), half));
    return _mm_movemask_ps(above) == 0;
}

// phase + increment, kSteps times, one add after another.
template <int32_t kSteps> float addRun(float phase, float increment) noexcept
{
#pragma GCC unroll 16
    for (int32_t k = 0; k < kSteps; ++k)
        phase += increment;
    return phase;
}

// phase + increment, steps times, one add after another, in runs by the bits of steps.
float addSteps(float phase, float increment, int32_t steps) noexcept
{
    for (; steps >= 16; steps -= 16)
        phase = addRun<16>(phase, increment);
    if (steps & 8) phase = addRun<8>(phase, increment);
    if (steps & 4) phase = addRun<4>(phase, increment);
    if (steps & 2) phase = addRun<2>(phase, increment);
    if (steps & 1) phase += increment;
    return phase;
}

// Quenta3_Pitches::advanceVibratoPhase over the 16 frames of a whole sub-block, inline where the
// phase and the step lie inside the wave and no step reaches its end: every resting call of every
// voice moves the phase so.
[[gnu::always_inline]] inline float advanceSixteenFrames(float phase, float increment) noexcept
{
    if (phase > 0.0f && phase < 2048.0f && increment > 0.0f && increment < 2048.0f)
    {
        const float added = addRun<15>(phase + increment, increment); // the first step's sum unwrapped
        if (added < 2048.0f) return added;
    }
    return Quenta3_Pitches::advanceVibratoPhase(phase, increment, 16);
}

// The engine's row count as a memo holds it: -1 without rows to read.
int32_t signalCountOf(const globalData& g) noexcept
{
    return g.modSignals != nullptr ? g.modSignalCount : -1;
}

} // namespace

struct Quenta3_Pitches::RestFields
{
    double sampleRateD;
    double tempo;
    float sampleRate;
    float bendRange; // the MPE wheel range, 2 without MPE
    float legato, lastGlidePitch;
    float tunedPitch; // the tuning of the latest call's note
    float slotOffset;
    int32_t oldestKey, firstKey, previousKey;
    uint8_t clearsGate; // the call would start afresh over a gate it still holds
    uint8_t shows;      // the voice writes the module's glide pitch (and a monophonic legato)
    uint8_t monophonic;
    uint8_t mpeActive;
    uint8_t fadingTrigger; // the trigger row only fades: its values stand out of the key
};

HB_RestRun Quenta3_Pitches::getRestRun() noexcept
{
    return {&Quenta3_Pitches::renderVoice, &Quenta3_Pitches::restKey, &Quenta3_Pitches::restStamp};
}

// Given only while the call cannot change its output nor anything outside its voice state: no
// trigger, settled ramps and glide, no vibrato depth, a calibration without state, the held notes
// summarised, and the module's shared key memory holding what the call would write into it.
int32_t Quenta3_Pitches::restKey(const circuitModule& record, const globalData& g, uint8_t* out,
                                 int32_t capacity) noexcept
{
    return memoKey(record, g, out, capacity, nullptr);
}

// Inline: a resting memo's test reads the fields in every call.
[[gnu::always_inline]] inline void Quenta3_Pitches::readRestFields(RestFields& f, const circuitModule& record,
                                                                   const globalData& g, bool monophonic,
                                                                   float tunedPitch) noexcept
{
    const auto* m = static_cast<const Quenta3_Pitches*>(record.module);
    const Voice& v = *static_cast<const Voice*>(record.voiceData);
    const auto* block = static_cast<const Params*>(record.dataBlock);
    const int32_t index = record.voice;
    std::memset(static_cast<void*>(&f), 0, sizeof(f)); // the padding too: the head is compared as bytes
    f.sampleRateD = g.sampleRateD;
    f.tempo = g.tempo;
    f.sampleRate = g.sampleRate;
    f.bendRange = m->mMpe != nullptr ? m->mMpe->bendRange.load(std::memory_order_relaxed) : 2.0f;
    f.legato = m->mLegato.load(std::memory_order_relaxed);
    f.lastGlidePitch = m->mLastGlidePitch.load(std::memory_order_relaxed);
    f.tunedPitch = tunedPitch;
    const Quenta3_Pitches* table = block->dftAct != 0 || m->mMain == nullptr ? m : m->mMain;
    f.slotOffset = index >= 0 && index < kMaxVoices ? table->mSlotOffsets[index] : 0.0f;
    f.oldestKey = m->mOldestKey.load(std::memory_order_relaxed);
    f.firstKey = m->mFirstKey.load(std::memory_order_relaxed);
    f.previousKey = m->mPreviousKey.load(std::memory_order_relaxed);
    f.clearsGate = v.glide.lastGate != 0.0f && (v.block != m->mBlocks || v.timeStamp + 4 < g.totalTicks);
    f.shows = record.voice == g.lastVoice && record.displayFlag != 0;
    f.monophonic = monophonic;
    f.mpeActive = m->mMpe != nullptr && m->mMpe->isMpeActive();
}

// Inline, as readRestFields: a resting memo's test asks it in every call.
[[gnu::always_inline]] inline float Quenta3_Pitches::tunedPitchOf(const circuitModule& record) noexcept
{
    const auto* m = static_cast<const Quenta3_Pitches*>(record.module);
    const Voice& v = *static_cast<const Voice*>(record.voiceData);
    // the module's answer inline, without the virtual call
    if (m->mMicroTuning != nullptr) return m->mMicroTuning->getNotePitch(v.tunedNote);
    return m->mTuning != nullptr ? m->mTuning->getNotePitch(v.tunedNote) : 0.0f;
}

Quenta3_Pitches::KeyRows Quenta3_Pitches::keyRows(const circuitModule& record, const globalData& g,
                                                  const Params& modulation, bool withFading) noexcept
{
    const auto* m = static_cast<const Quenta3_Pitches*>(record.module);
    const int32_t triggerRow = m->mSources[kTrigger];
    const int32_t keyRow = m->mSources[kKeyFollow], wheelRow = m->mSources[kPitchWheel];
    const int32_t modRow = modulation.modSrc, gateRow = m->mSources[kGate];
    const bool readable = g.modSignals != nullptr;
    const auto present = [&](int32_t row) { return readable && row > 0 && row < g.modSignalCount; };
    // the trigger row, looked at once before anything is written: a trigger refuses the rest (a
    // value of 1 passes 0.5), and a row that only fades stands out of the key where nothing but
    // the scan reads it
    const float* trigger = present(triggerRow) ? g.modSignals[triggerRow] : nullptr;
    const bool rises = trigger && !onlyFades(trigger);
    const bool fades = trigger && !rises && withFading && keyRow != triggerRow && wheelRow != triggerRow &&
                       modRow != triggerRow && gateRow != triggerRow;
    KeyRows out{};
    out.refused = rises && holdsTrigger(trigger);
    out.fadingRow = fades ? triggerRow : 0;
    out.fadingTrigger = fades ? trigger : nullptr;
    // in the order of the rows the call reads
    const auto add = [&](int32_t row, bool in)
    {
        if (in) out.rows[out.count++] = row;
    };
    add(keyRow, present(keyRow));
    add(wheelRow, present(wheelRow));
    add(modRow, present(modRow));
    add(triggerRow, trigger && !fades);
    add(gateRow, present(gateRow));
    return out;
}

int32_t Quenta3_Pitches::memoKey(const circuitModule& record, const globalData& g, uint8_t* out,
                                 int32_t capacity, KeyRows* rowsOut) noexcept
{
    auto* m = static_cast<Quenta3_Pitches*>(record.module);
    const auto* voice = static_cast<const Voice*>(record.voiceData);
    const auto* block = static_cast<const Params*>(record.dataBlock);
    // a disabled module's call returns at once: no dearer than the key
    if (!m || !voice || !block || !m->mEnabled.load(std::memory_order_relaxed)) return -1;
    const Voice& v = *voice;
    const int32_t index = record.voice;
    const bool stored = index >= 0 && index < kMaxVoices;
    const Params& fallback = m->mMain != nullptr && stored ? m->mMain->mStore[index] : *block;
    const auto section = [&](int32_t active) -> const Params& { return active != 0 ? *block : fallback; };
    const int32_t calibrationType = section(block->dftAct).dftTyp;
    const bool fixed = std::clamp(section(block->tuAct).tuType, 0, 6) >= kHertz;
    if (calibrationType == kHypercalibrate || calibrationType == kDestabilize || v.modDepth.step != 0.0f ||
        v.calibration.step != 0.0f || v.modify.step != 0.0f || v.vibratoDepth.step != 0.0f ||
        v.vibratoDepth.current != 0.0f || (!fixed && v.glide.progress != 1.0))
        return -1;

    bool monophonic = false;
    if (m->mCircuit != nullptr)
    {
        HB_VoiceManager::Control& control = m->mCircuit->getVoiceManager();
        HB_VoiceManager::AVoiceLogic* logic = control.getLogic();
        monophonic = logic != nullptr && logic->isMonophonic();
        if (v.held.stamp != control.getHeldChanges() + 1) return -1;
    }
    // the refusals below read the values the key holds, so that a key met again (memoStands) meets
    // them as they were
    RestFields f;
    readRestFields(f, record, g, monophonic, tunedPitchOf(record));
    if (m->mCircuit != nullptr && v.held.count > 0 && f.oldestKey != v.held.oldest) return -1;
    const float legato = monophonic ? v.glide.lastGate : (v.held.count > 1 ? 1.0f : 0.0f);
    if ((m->mCircuit != nullptr && (!monophonic || f.shows) && f.legato != legato)) return -1;
    const Q3_PitchGlide& gl = v.glide;
    const auto settled = [&]
    { return static_cast<float>(gl.start + (gl.target - gl.start) * Q3_PitchGlide::shape(gl.curve, 1.0)); };
    if (f.shows && !fixed && f.lastGlidePitch != settled()) return -1;

    const KeyRows rows = keyRows(record, g, section(block->modAct), rowsOut != nullptr);
    if (rows.refused) return -1;
    f.fadingTrigger = rows.fadingTrigger != nullptr;
    if (rowsOut) *rowsOut = rows;
    const bool linked = m->mMain != nullptr;
    const int32_t bytes = static_cast<int32_t>(sizeof(f)) +
                          (linked ? static_cast<int32_t>(sizeof(Params)) : 0) + rows.count * kRowBytes;
    if (bytes > capacity) return -1;
    std::memcpy(out, &f, sizeof(f));
    uint8_t* at = out + sizeof(f);
    if (linked)
    {
        std::memcpy(at, &fallback, sizeof(Params));
        at += sizeof(Params);
    }
    for (int32_t k = 0; k < rows.count; ++k, at += kRowBytes)
        std::memcpy(at, g.modSignals[rows.rows[k]], kRowBytes);
    return bytes;
}

// Inline: every left-out call of every voice stamps.
[[gnu::always_inline]] inline void Quenta3_Pitches::stampWith(const circuitModule& record,
                                                              const globalData& g, float increment) noexcept
{
    const auto* m = static_cast<const Quenta3_Pitches*>(record.module);
    auto& v = *static_cast<Voice*>(record.voiceData);
    v.vibratoPhase = v.frames == 16 ? advanceSixteenFrames(v.vibratoPhase, increment)
                                    : advanceVibratoPhase(v.vibratoPhase, increment, v.frames);
    v.timeStamp = g.totalTicks;
    v.block = m->mBlocks;
}

// What a steady call does to the voice: the vibrato phase moves frame by frame as the render moves
// it, over as many frames as the latest call had, and the clock fields follow the engine.
void Quenta3_Pitches::restStamp(const circuitModule& record, const globalData& g) noexcept
{
    stampWith(record, g, restIncrement(record, g));
}

float Quenta3_Pitches::restIncrement(const circuitModule& record, const globalData& g) noexcept
{
    const auto* m = static_cast<const Quenta3_Pitches*>(record.module);
    const auto& block = *static_cast<const Params*>(record.dataBlock);
    const int32_t index = record.voice;
    const bool stored = index >= 0 && index < kMaxVoices;
    const Params& vibrato =
        block.vibrAct != 0 || m->mMain == nullptr || !stored ? block : m->mMain->mStore[index];
    return vibratoIncrement(vibrato.vibRate, g.sampleRate);
}

float Quenta3_Pitches::advanceVibratoPhase(float phase, float increment, int32_t frames) noexcept
{
    if (frames <= 0) return phase;
    phase = nextVibratoPhase(wrapVibratoPhase(phase), increment);
    // a wrapped phase lies in [0, 2048], so a step in (0, 2048) leaves it in [0, 2048), which every
    // later wrap keeps (+0 too): only the steps remain
    if (increment > 0.0f && increment < 2048.0f)
    {
        // no sum of a positive step rounds below the phase it adds to: steps whose last sum ends
        // short of the wrap never reached it, and only added
        const float added = addSteps(phase, increment, frames - 1);
        if (added < 2048.0f) return added;
        for (int32_t k = 1; k < frames; ++k)
            phase = nextVibratoPhase(phase, increment);
        return phase;
    }
    for (int32_t k = 1; k < frames; ++k)
        phase = nextVibratoPhase(wrapVibratoPhase(phase), increment);
    return phase;
}

void Quenta3_Pitches::stampTrigger(Voice& voice, const float* fadingTrigger, int32_t start,
                                   int32_t count) noexcept
{
    if (!fadingTrigger || count <= 0) return;
    const float last = fadingTrigger[4 * (start + count) - 1];
    voice.glide.lastTrigger = std::isfinite(last) ? last : 0.0f;
}

uint64_t Quenta3_Pitches::getSteadyCallsLeftOut() const noexcept
{
    uint64_t leftOut = 0;
    for (int32_t k = 0; mMemos && k < kMaxVoices; ++k)
        for (const SteadyMemo& memo : mMemos[static_cast<size_t>(k)].call)
            leftOut += memo.leftOut;
    return leftOut;
}

void Quenta3_Pitches::copyStamp(Voice& to, const Voice& from) noexcept
{
    to.vibratoPhase = from.vibratoPhase;
    to.timeStamp = from.timeStamp;
    to.block = from.block;
    to.glide.lastTrigger = from.glide.lastTrigger;
}

bool Quenta3_Pitches::leaveOutSteadyCall(SteadyMemo& memo, Voice& state, const uint8_t* key, int32_t keyBytes,
                                         const float* fadingTrigger, int32_t start, int32_t count,
                                         circuitModule& record, globalData& g) noexcept
{
    if (!memo.resting || memo.start != start || memo.count != count ||
        memo.ended != (record.switches & circuitModule::kVoiceEndedBit) || keyBytes != memo.keyBytes ||
        std::memcmp(key, memo.key, static_cast<size_t>(keyBytes)) != 0 ||
        std::memcmp(&memo.block, record.dataBlock, sizeof(Params)) != 0 ||
        std::memcmp(static_cast<const void*>(&state), record.voiceData, sizeof(Voice)) != 0)
        return false;
    if (float* row = leaveOut(memo, state, fadingTrigger, start, count, record, g))
        std::copy(memo.values + 4 * start, memo.values + 4 * (start + count), row + 4 * start);
    return true;
}

inline float* Quenta3_Pitches::leaveOut(SteadyMemo& memo, Voice& state, const float* fadingTrigger,
                                        int32_t start, int32_t count, circuitModule& record,
                                        globalData& g) noexcept
{
    auto& voice = *static_cast<Voice*>(record.voiceData);
    stampWith(record, g, memo.vibratoIncrement); // the key and the block decide it
    stampTrigger(voice, fadingTrigger, start, count);
    // the state was the voice's before the stamp
    copyStamp(state, voice);
    ++memo.leftOut;
    const int32_t row = record.module->getFirstModulationOutput();
    return g.modSignals != nullptr && row > 0 && row < g.modSignalCount ? g.modSignals[row] : nullptr;
}

namespace
{

// The differences of the kBytes bytes at a and b gathered into differ, 32 bytes to a step (the
// last may overlap the one before).
template <size_t kBytes>
[[gnu::target("avx2")]] inline void gatherDifferences(__m256i& differ, const void* a, const void* b) noexcept
{
    static_assert(kBytes >= 32);
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
#pragma GCC unroll 8
    for (size_t at = 0; at < kBytes; at += 32)
    {
        const size_t from = at + 32 <= kBytes ? at : kBytes - 32;
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + from));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + from));
        differ = _mm256_or_si256(differ, _mm256_xor_si256(u, w));
    }
}

// The differences of a row's 16 values from one level, as gatherDifferences against a copy
// holding that level in every value.
[[gnu::target("avx2")]] inline void gatherLevelDifferences(__m256i& differ, float level,
                                                           const float* row) noexcept
{
    const __m256i bits = _mm256_set1_epi32(std::bit_cast<int32_t>(level));
    differ = _mm256_or_si256(
        differ, _mm256_or_si256(
                    _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)), bits),
                    _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8)), bits)));
}

// onlyFades, eight values to a compare: a resting memo with a faded trigger row asks it in every call.
[[gnu::target("avx2")]] inline bool onlyFadesWide(const float* row) noexcept
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 above = _mm256_or_ps(_mm256_cmp_ps(_mm256_loadu_ps(row), half, _CMP_GT_OQ),
                                      _mm256_cmp_ps(_mm256_loadu_ps(row + 8), half, _CMP_GT_OQ));
    return _mm256_movemask_ps(above) == 0;
}

// The memo's values of the span written into the output row, 32 bytes a store: the row is read 32
// bytes a load soon after, and a load over two 16-byte stores (a tick at a time) waits for both to
// leave the store buffer. A whole sub-block inline, as every resting call writes it; else through
// the library.
[[gnu::target("avx2")]] inline void writeValues(const float* values, float* row, int32_t start,
                                                int32_t count) noexcept
{
    if (start == 0 && count == 4)
    {
        _mm256_storeu_ps(row, _mm256_loadu_ps(values));
        _mm256_storeu_ps(row + 8, _mm256_loadu_ps(values + 8));
        return;
    }
    std::copy(values + 4 * start, values + 4 * (start + count), row + 4 * start);
}

// Whether each of the count rows of 16 values at rows (one after another) holds its first value's
// bits in every value; levels gets the first values.
bool rowsAreLevels(const uint8_t* rows, int32_t count, float* levels) noexcept
{
    for (int32_t k = 0; k < count; ++k, rows += kRowBytes)
    {
        float values[16];
        std::memcpy(values, rows, sizeof(values));
        levels[k] = values[0];
        if (!Q3Mod::holdsOneValue(values)) return false;
    }
    return true;
}

} // namespace

[[gnu::target("avx2"), gnu::always_inline]] inline bool
Quenta3_Pitches::memoStands(const SteadyMemo& memo, const Voice& state, int32_t start, int32_t count,
                            const circuitModule& record, const globalData& g) noexcept
{
    const auto* m = static_cast<const Quenta3_Pitches*>(record.module);
    const Voice& v = *static_cast<const Voice*>(record.voiceData);
    const auto& block = *static_cast<const Params*>(record.dataBlock);
    const KeyRows& rows = memo.rows;
    // The rows memoKey would choose are the memo's while the row count and the choice's inputs
    // hold (the block and PG1's, compared below; the sources, fixed from init on) and a trigger row
    // that faded still only fades.
    if (memo.start != start || memo.count != count ||
        memo.ended != (record.switches & circuitModule::kVoiceEndedBit) ||
        !m->mEnabled.load(std::memory_order_relaxed) || signalCountOf(g) != memo.signalCount ||
        (rows.fadingRow != 0 && !onlyFadesWide(g.modSignals[rows.fadingRow])))
        return false;
    // What else memoKey refuses on reads the block, the voice state, PG1's block, the held-note
    // count and the key's head: with all of them as the memo holds them, it would give the memo's
    // key, which these compares stand for. The questions of other objects come first, while little
    // else is live: a call among the compares had a dozen values kept and reloaded around it.
    bool monophonic = false;
    if (m->mCircuit != nullptr)
    {
        HB_VoiceManager::Control& control = m->mCircuit->getVoiceManager();
        HB_VoiceManager::AVoiceLogic* logic = control.getLogic();
        if (logic != memo.logic || v.held.stamp != control.getHeldChanges() + 1) return false;
        monophonic = memo.polyLogic != nullptr ? memo.polyLogic->isMonophonic()
                                               : logic != nullptr && logic->isMonophonic();
    }
    const float tunedPitch = tunedPitchOf(record);
    RestFields f;
    readRestFields(f, record, g, monophonic, tunedPitch);
    f.fadingTrigger = rows.fadingRow != 0;
    __m256i differ = _mm256_setzero_si256();
    gatherDifferences<sizeof(Voice)>(differ, &state, &v);
    gatherDifferences<sizeof(Params)>(differ, &memo.block, &block);
    gatherDifferences<sizeof(RestFields)>(differ, memo.key, &f);
    const uint8_t* at = memo.key + sizeof(f);
    if (m->mMain != nullptr)
    {
        gatherDifferences<sizeof(Params)>(differ, at, &m->mMain->mStore[record.voice]);
        at += sizeof(Params);
    }
    if (memo.levelRows)
        for (int32_t k = 0; k < rows.count; ++k)
            gatherLevelDifferences(differ, memo.levels[k], g.modSignals[rows.rows[k]]);
    else
        for (int32_t k = 0; k < rows.count; ++k, at += kRowBytes)
            gatherDifferences<kRowBytes>(differ, at, g.modSignals[rows.rows[k]]);
    return _mm256_testz_si256(differ, differ) != 0;
}

[[gnu::target("avx2")]] void Quenta3_Pitches::leaveOutStanding(SteadyMemo& memo, Voice& state, int32_t start,
                                                               int32_t count, circuitModule& record,
                                                               globalData& g) noexcept
{
    // the call's last road either way: renderVoice keeps nothing around it
    if (!memoStands(memo, state, start, count, record, g))
    {
        renderMeasured(memo, state, start, count, record, g);
        return;
    }
    const int32_t fadingRow = memo.rows.fadingRow;
    if (float* row = leaveOut(memo, state, fadingRow != 0 ? g.modSignals[fadingRow] : nullptr, start, count,
                              record, g))
        writeValues(memo.values, row, start, count);
}

void Quenta3_Pitches::renderMeasured(SteadyMemo& memo, Voice& state, int32_t start, int32_t count,
                                     circuitModule& record, globalData& g) noexcept
{
    alignas(16) uint8_t key[SteadyMemo::kMaxKeyBytes];
    KeyRows rows{};
    const int32_t keyBytes = memoKey(record, g, key, SteadyMemo::kMaxKeyBytes, &rows);
    if (keyBytes < 0)
    {
        memo.resting = false;
        renderCall(start, count, record, g);
        return;
    }
    if (leaveOutSteadyCall(memo, state, key, keyBytes, rows.fadingTrigger, start, count, record, g)) return;
    Voice before;
    std::memcpy(static_cast<void*>(&before), record.voiceData, sizeof(Voice));
    renderCall(start, count, record, g);
    measureSteadyCall(memo, state, key, keyBytes, rows, before, start, count, record, g);
}

void Quenta3_Pitches::measureSteadyCall(SteadyMemo& memo, Voice& state, const uint8_t* key, int32_t keyBytes,
                                        const KeyRows& rows, const Voice& before, int32_t start,
                                        int32_t count, const circuitModule& record,
                                        const globalData& g) noexcept
{
    const float* fadingTrigger = rows.fadingTrigger;
    memo.resting = false;
    // the state before the call as the call would have left it, had it changed nothing
    Voice stamped;
    std::memcpy(static_cast<void*>(&stamped), &before, sizeof(Voice));
    circuitModule beforeRecord = record;
    beforeRecord.voiceData = &stamped;
    const float increment = restIncrement(record, g);
    stampWith(beforeRecord, g, increment);
    stampTrigger(stamped, fadingTrigger, start, count);
    if (std::memcmp(static_cast<const void*>(&stamped), record.voiceData, sizeof(Voice)) != 0) return;
    const int32_t row = record.module->getFirstModulationOutput();
    if (g.modSignals == nullptr || row <= 0 || row >= g.modSignalCount) return;
    std::copy(g.modSignals[row] + 4 * start, g.modSignals[row] + 4 * (start + count),
              memo.values + 4 * start);
    std::memcpy(memo.key, key, static_cast<size_t>(keyBytes));
    std::memcpy(&memo.block, record.dataBlock, sizeof(Params));
    std::memcpy(static_cast<void*>(&state), record.voiceData, sizeof(Voice));
    memo.keyBytes = keyBytes;
    memo.rows = rows;
    const int32_t head =
        static_cast<int32_t>(sizeof(RestFields)) +
        (record.module != nullptr && static_cast<const Quenta3_Pitches*>(record.module)->mMain != nullptr
             ? static_cast<int32_t>(sizeof(Params))
             : 0);
    memo.levelRows = rowsAreLevels(memo.key + head, rows.count, memo.levels);
    memo.signalCount = signalCountOf(g);
    memo.vibratoIncrement = increment;
    memo.start = start;
    memo.count = count;
    memo.ended = record.switches & circuitModule::kVoiceEndedBit;
    const auto* m = static_cast<const Quenta3_Pitches*>(record.module);
    HB_VoiceManager::AVoiceLogic* logic =
        m != nullptr && m->mCircuit != nullptr ? m->mCircuit->getVoiceManager().getLogic() : nullptr;
    if (logic != memo.logic)
    {
        memo.logic = logic;
        memo.polyLogic = dynamic_cast<Quenta3_PolyVoiceLogic*>(logic);
    }
    memo.resting = true;
}
