// The pitch module's rest (HB_RestRun): a steady call of the finished voice the engine shows writes
// the value of the call before and moves only its clock fields and the vibrato phase.

#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Pitch/Quenta3_Pitches.h"
#include "Voices/Circuits/HB_AbstractBufferedVoiceCircuit.h"
#include "Voices/Midi/HB_MPE_GlobalChannelProcessor.h"
#include "Voices/Tuning/HB_MicroTuningModule.h"
#include "Voices/Manager/HB_VoiceManager.h"

#include <algorithm>
#include <cstring>
#include <xmmintrin.h>

namespace
{

constexpr int32_t kRowBytes = 16 * static_cast<int32_t>(sizeof(float)); // one block of control values

// What a steady call reads besides its parameter block and its voice state.
struct PitchRestFields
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

// phase + increment, steps times, four to a round.
float addSteps(float phase, float increment, int32_t steps) noexcept
{
    int32_t k = 0;
    for (; k + 4 <= steps; k += 4)
    {
        phase += increment;
        phase += increment;
        phase += increment;
        phase += increment;
    }
    for (; k < steps; ++k)
        phase += increment;
    return phase;
}

} // namespace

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

int32_t Quenta3_Pitches::memoKey(const circuitModule& record, const globalData& g, uint8_t* out,
                                 int32_t capacity, const float** fadingTrigger) noexcept
{
    if (fadingTrigger) *fadingTrigger = nullptr;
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

    PitchRestFields f{};
    bool monophonic = false;
    if (m->mCircuit != nullptr)
    {
        HB_VoiceManager::Control& control = m->mCircuit->getVoiceManager();
        HB_VoiceManager::AVoiceLogic* logic = control.getLogic();
        monophonic = logic != nullptr && logic->isMonophonic();
        if (v.held.stamp != control.getHeldChanges() + 1) return -1;
        if (v.held.count > 0 && m->mOldestKey.load(std::memory_order_relaxed) != v.held.oldest) return -1;
    }
    f.shows = record.voice == g.lastVoice && record.displayFlag != 0;
    f.legato = m->mLegato.load(std::memory_order_relaxed);
    f.lastGlidePitch = m->mLastGlidePitch.load(std::memory_order_relaxed);
    const float legato = monophonic ? v.glide.lastGate : (v.held.count > 1 ? 1.0f : 0.0f);
    if ((m->mCircuit != nullptr && (!monophonic || f.shows) && f.legato != legato)) return -1;
    const Q3_PitchGlide& gl = v.glide;
    const auto settled = [&]
    { return static_cast<float>(gl.start + (gl.target - gl.start) * Q3_PitchGlide::shape(gl.curve, 1.0)); };
    if (f.shows && !fixed && f.lastGlidePitch != settled()) return -1;

    f.sampleRateD = g.sampleRateD;
    f.tempo = g.tempo;
    f.sampleRate = g.sampleRate;
    f.bendRange = m->mMpe != nullptr ? m->mMpe->bendRange.load(std::memory_order_relaxed) : 2.0f;
    f.tunedPitch = m->mTuning != nullptr ? m->mTuning->getNotePitch(v.tunedNote) : 0.0f;
    const Quenta3_Pitches* table = block->dftAct != 0 || m->mMain == nullptr ? m : m->mMain;
    f.slotOffset = stored ? table->mSlotOffsets[index] : 0.0f;
    f.oldestKey = m->mOldestKey.load(std::memory_order_relaxed);
    f.firstKey = m->mFirstKey.load(std::memory_order_relaxed);
    f.previousKey = m->mPreviousKey.load(std::memory_order_relaxed);
    f.clearsGate = v.glide.lastGate != 0.0f && (v.block != m->mBlocks || v.timeStamp + 4 < g.totalTicks);
    f.monophonic = monophonic;
    f.mpeActive = m->mMpe != nullptr && m->mMpe->isMpeActive();

    const int32_t triggerRow = m->mSources[kTrigger];
    const int32_t keyRow = m->mSources[kKeyFollow], wheelRow = m->mSources[kPitchWheel];
    const int32_t modRow = section(block->modAct).modSrc, gateRow = m->mSources[kGate];
    const bool readable = g.modSignals != nullptr;
    const auto present = [&](int32_t row) { return readable && row > 0 && row < g.modSignalCount; };
    const bool keyIn = present(keyRow), wheelIn = present(wheelRow), modIn = present(modRow);
    const bool gateIn = present(gateRow);
    // the trigger row, looked at once before anything is written: a trigger refuses the rest (a
    // value of 1 passes 0.5), and a row that only fades stands out of the key where nothing but
    // the scan reads it
    const float* trigger = present(triggerRow) ? g.modSignals[triggerRow] : nullptr;
    const bool rises = trigger && !onlyFades(trigger);
    if (rises && holdsTrigger(trigger)) return -1;
    const bool fades = trigger && !rises && fadingTrigger && keyRow != triggerRow && wheelRow != triggerRow &&
                       modRow != triggerRow && gateRow != triggerRow;
    if (fades)
    {
        f.fadingTrigger = 1;
        *fadingTrigger = trigger;
    }
    const bool linked = m->mMain != nullptr;
    const bool triggerIn = trigger && !fades;
    const int32_t rowsIn = keyIn + wheelIn + modIn + triggerIn + gateIn;
    const int32_t bytes = static_cast<int32_t>(sizeof(f)) +
                          (linked ? static_cast<int32_t>(sizeof(Params)) : 0) + rowsIn * kRowBytes;
    if (bytes > capacity) return -1;
    std::memcpy(out, &f, sizeof(f));
    uint8_t* at = out + sizeof(f);
    if (linked)
    {
        std::memcpy(at, &fallback, sizeof(Params));
        at += sizeof(Params);
    }
    // in the order of the rows the call reads
    const auto gather = [&](int32_t row, bool in)
    {
        if (!in) return;
        std::memcpy(at, g.modSignals[row], kRowBytes);
        at += kRowBytes;
    };
    gather(keyRow, keyIn);
    gather(wheelRow, wheelIn);
    gather(modRow, modIn);
    gather(triggerRow, triggerIn);
    gather(gateRow, gateIn);
    return bytes;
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

void Quenta3_Pitches::stampWith(const circuitModule& record, const globalData& g, float increment) noexcept
{
    const auto* m = static_cast<const Quenta3_Pitches*>(record.module);
    auto& v = *static_cast<Voice*>(record.voiceData);
    v.vibratoPhase = advanceVibratoPhase(v.vibratoPhase, increment, v.frames);
    v.timeStamp = g.totalTicks;
    v.block = m->mBlocks;
}

float Quenta3_Pitches::advanceVibratoPhase(float phase, float increment, int32_t frames) noexcept
{
    if (frames <= 0) return phase;
    phase = nextVibratoPhase(wrapVibratoPhase(phase), increment);
    // a wrapped phase lies in [0, 2048], so a step in (0, 2048) leaves it in [0, 2048), which every
    // later wrap keeps (+0 too): only the steps remain
    if (increment > 0.0f && increment < 2048.0f)
    {
        // below 2048 a sum rounds by at most 2^-14: steps that end short of 2047 with that much
        // each never reach the wrap, and only add
        if (static_cast<double>(phase) + (static_cast<double>(increment) + 0x1p-14) * (frames - 1) < 2047.0)
            return addSteps(phase, increment, frames - 1);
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
    auto& voice = *static_cast<Voice*>(record.voiceData);
    stampWith(record, g, memo.vibratoIncrement); // the key and the block decide it
    stampTrigger(voice, fadingTrigger, start, count);
    // the state was the voice's before the stamp
    copyStamp(state, voice);
    ++memo.leftOut;
    const int32_t row = record.module->getFirstModulationOutput();
    if (g.modSignals != nullptr && row > 0 && row < g.modSignalCount)
        std::copy(memo.values + 4 * start, memo.values + 4 * (start + count), g.modSignals[row] + 4 * start);
    return true;
}

void Quenta3_Pitches::measureSteadyCall(SteadyMemo& memo, Voice& state, const uint8_t* key, int32_t keyBytes,
                                        const float* fadingTrigger, const Voice& before, int32_t start,
                                        int32_t count, const circuitModule& record,
                                        const globalData& g) noexcept
{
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
    memo.vibratoIncrement = increment;
    memo.start = start;
    memo.count = count;
    memo.ended = record.switches & circuitModule::kVoiceEndedBit;
    memo.resting = true;
}
