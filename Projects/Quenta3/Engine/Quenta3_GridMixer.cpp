#include "Engine/Quenta3_GridMixer.h"

#include "Core/HB_STD_Log.h"
#include "Core/HB_Types.h"
#include "Engine/HB_AudioManager.h"
#include "Engine/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_ModulationEntry.h"
#include "Model/HB_ParameterProcessor.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace
{

constexpr int32_t kMixerBlockSamples = 64;
constexpr int32_t kTickSamples = 16; // every span is a whole number of these
constexpr float kGateOpenLevel = 0.0001f;

const HB_parameter* mixerParameters()
{
    static const HB_parameter table[Quenta3_GridMixer::kNumParams] = {
        HB_parameter("L1Out", "Lane 1 Output", k_int, kUnitGeneric, 0.f, 3.f, 0.f).withFlags(0x4),
        HB_parameter("L2Out", "Lane 2 Output", k_int, kUnitGeneric, 0.f, 3.f, 0.f).withFlags(0x4),
        HB_parameter("L3Out", "Lane 3 Output", k_int, kUnitGeneric, 0.f, 3.f, 0.f).withFlags(0x4),
        HB_parameter("L4Out", "Lane 4 Output", k_int, kUnitGeneric, 0.f, 3.f, 0.f).withFlags(0x4),
        HB_parameter("Send1", "Send 1", k_float, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(0xF),
        HB_parameter("Send2", "Send 2", k_float, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(0xF),
        HB_parameter("Send3", "Send 3", k_float, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(0xF),
    };
    return table;
}

constexpr HB_Name32 kLaneOutputNames[4] = {"Main", "Bus 1", "Bus 2", "Bus 3"};

// 0 Main, 1..3 Bus 1..3; any other value (3 and beyond, or negative) is Bus 3.
int32_t busOf(int32_t laneOut) noexcept
{
    return laneOut >= 0 && laneOut <= 2 ? laneOut : 3;
}

bool isGateOpen(const globalData& u, int32_t gate) noexcept
{
    if (static_cast<uint32_t>(gate) > 127u) return true; // unresolved: always open
    return u.modValues[gate] > kGateOpenLevel;
}

bool hasTrigger(const globalData& u, int32_t trigger, int32_t start, int32_t count) noexcept
{
    if (trigger < 0 || count < 1 || !u.modSignals || trigger >= u.modSignalCount) return false;
    const float* row = u.modSignals[trigger];
    for (int32_t q = 4 * start; q < 4 * (start + count) && q < 16; ++q)
        if (row[q] >= 1.f) return true;
    return false;
}

// out[j] += x[j] for every sample of a span of whole ticks. One output per loop and a fixed inner
// count are what let the compiler vectorise at this optimisation level; each sample's arithmetic
// stays as written.
void addInto(float* __restrict out, const float* __restrict x, int32_t n) noexcept
{
    for (int32_t t = 0; t < n; t += kTickSamples)
        for (int32_t j = t; j < t + kTickSamples; ++j)
            out[j] += x[j];
}

// One side of a send: the bus's own sum plus Main at the send level. A bus no lane goes to adds
// the literal +0 a cleared sum would hold, so the lane keeps its bits without the clear.
void addSendSide(float* __restrict out, const float* __restrict bus, const float* __restrict main, float send,
                 int32_t n) noexcept
{
    for (int32_t t = 0; t < n; t += kTickSamples)
        if (bus)
            for (int32_t j = t; j < t + kTickSamples; ++j)
                out[j] += bus[j] + main[j] * send;
        else
            for (int32_t j = t; j < t + kTickSamples; ++j)
                out[j] += 0.f + main[j] * send;
}

// Both sides of a ramped send: one step per sample.
void addRampedSend(Quenta3_GainRamp& ramp, const float* const bus[2], const float* const main[2], int32_t n,
                   float* outL, float* outR) noexcept
{
    for (int32_t j = 0; j < n; ++j)
    {
        const float send = ramp.advance();
        outL[j] += (bus[0] ? bus[0][j] : 0.f) + main[0][j] * send;
        outR[j] += (bus[1] ? bus[1][j] : 0.f) + main[1][j] * send;
    }
}

// True when a voice's eight lanes hold +0 throughout: mixing it adds +0 to every bus lane (with
// finite send levels), which changes nothing but a -0 there.
bool holdsOnlyPositiveZero(const float* in, int32_t n) noexcept
{
    // the bits of every sample ORed four at a time: +0 is the only float whose bits are all 0
    static_assert(kTickSamples % 4 == 0);
    __m128i bits = _mm_setzero_si128();
    for (int32_t c = 0; c < 2 * Quenta3_GridMixer::kNumVoiceLanes; ++c)
    {
        const float* x = in + c * kMixerBlockSamples;
        for (int32_t j = 0; j + 4 <= n; j += 4)
            bits = _mm_or_si128(bits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + j)));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi32(bits, _mm_setzero_si128())) == 0xFFFF;
}

// What mixing any number of silent voices in a row does to the bus lanes: -0 becomes +0.
void addPositiveZero(float* const* lanes, int32_t n) noexcept
{
    for (int32_t k = 0; k < Quenta3_GridMixer::kNumLanes; ++k)
        for (int32_t t = 0; t < n; t += kTickSamples)
            for (int32_t j = t; j < t + kTickSamples; ++j)
                lanes[k][j] += 0.f;
}

// Steps a silent voice's sends as mixing it would; false, with nothing stepped, when a level is not
// a finite number (0 times it is not +0, so the voice must be mixed).
bool stepSilentSends(Quenta3_GridMixer::Slot& slot, int32_t n) noexcept
{
    Quenta3_GainRamp stepped[Quenta3_GridMixer::kNumSends];
    for (int32_t k = 0; k < Quenta3_GridMixer::kNumSends; ++k)
    {
        stepped[k] = slot.sends[k];
        if (stepped[k].step == 0.f && !std::isfinite(stepped[k].current)) return false;
        for (int32_t j = 0; j < n && stepped[k].step != 0.f; ++j)
            if (!std::isfinite(stepped[k].advance())) return false;
    }
    std::memcpy(slot.sends, stepped, sizeof(stepped));
    return true;
}

} // namespace

Quenta3_GridMixer::Quenta3_GridMixer(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
    setModuleProperties(kAOFlagSplittable, kNumParams, kNumLanes, 0, 0);
}

Quenta3_GridMixer::State* Quenta3_GridMixer::state()
{
    return static_cast<State*>(getVoiceData(0));
}

void Quenta3_GridMixer::init()
{
    State* s = state();
    if (!s) return;
    for (Slot& slot : s->slots)
    {
        slot.armed = 1;
        slot.gateWasOpen = 0;
    }
    std::memset(s->lastSends, 0, sizeof(s->lastSends));
    s->sendsChanged = 0;
    s->noRamp = 1;
    s->lastBlockTicks = 0;
    s->lastBlockStart = -1;
    s->gateSource = -1;
    s->triggerSource = -1;
}

void Quenta3_GridMixer::activate()
{
    if (State* s = state()) s->noRamp = 1;
}

void Quenta3_GridMixer::setVoiceStateProvider(HB_BufferedVoiceCircuitStateProvider* provider)
{
    mVoices.store(provider);
}

const HB_parameter* Quenta3_GridMixer::getParamInfo(int32_t index)
{
    return index >= 0 && index < kNumParams ? &mixerParameters()[index] : nullptr;
}

int32_t Quenta3_GridMixer::getOptionNames(int32_t index, const HB_Name32** names)
{
    const bool hasNames = index >= kParamL1Out && index <= kParamL4Out;
    if (names) *names = hasNames ? kLaneOutputNames : nullptr;
    return hasNames ? 4 : 0;
}

void* Quenta3_GridMixer::getParameterPointer(int32_t index)
{
    auto* block = static_cast<int32_t*>(getDataBlock());
    return block && index >= 0 && index < kNumParams ? block + index : nullptr;
}

HB_ProcessFunction Quenta3_GridMixer::getProcessFunction(globalData*)
{
    return &Quenta3_GridMixer::mixVoices;
}

void Quenta3_GridMixer::reportPending()
{
    if (mLoopBreakPending.exchange(false))
        HB_STD::debugPrint("Preset change? endless while loop break. (from building Modmatrix chain "
                           "twice in name render Slice?)");
}

void Quenta3_GridMixer::mixVoices(int32_t* start, int32_t* count, circuitModule* record,
                                  globalData* g) noexcept
{
    if (!start || !count || !record || !g || !record->voiceData || !record->dataBlock) return;
    auto* mixer = static_cast<Quenta3_GridMixer*>(record->module);
    if (!mixer) return;
    const int32_t s = *start;
    const int32_t c = *count;
    if (s < 0 || c < 0 || 16 * (s + c) > kMixerBlockSamples) return;
    Params module;
    std::memcpy(&module, record->dataBlock, sizeof(module));
    mixer->mix(s, c, *static_cast<State*>(record->voiceData), module, *g, record->outputOffset);
}

// Once per init: a source the engine does not know resolves to 0, the empty row.
void Quenta3_GridMixer::resolveSources(State& s) noexcept
{
    HB_AudioMan* engine = getOwner();
    if (!engine) return;
    if (s.gateSource < 0) s.gateSource = engine->findModulationSource("Gate");
    if (s.triggerSource < 0) s.triggerSource = engine->findModulationSource("Trigger");
}

ModulationEntry* Quenta3_GridMixer::chainStart() noexcept
{
    if (!HB_AudioObject::isActive()) return nullptr;
    ModulationEntry* first = getFirstAttachedObject();
    return first && first->targetModule == this ? first : nullptr;
}

ModulationEntry* Quenta3_GridMixer::applyChain(ModulationEntry* chain, int32_t voice, int32_t controlIndex,
                                               globalData* u, Params& working) noexcept
{
    ModulationEntry* last = nullptr;
    ModulationEntry* entry = chain;
    for (int32_t n = 0; entry && n < ModulationEntry::kMaxApplied; ++n, entry = entry->next)
    {
        if (!entry->owner || entry->targetModule != this) break;
        entry->owner->applySlot(entry, voice, controlIndex, u, &working, 0);
        last = entry;
    }
    return last;
}

void Quenta3_GridMixer::restoreChain(ModulationEntry* last) noexcept
{
    int32_t restores = 0;
    for (ModulationEntry* entry = last; entry; entry = entry->previous)
    {
        if (restores == kMaxRestores)
        {
            // a looped chain: stop, and let the main thread say so once
            mLoopBreakPending.store(true, std::memory_order_relaxed);
            return;
        }
        if (entry->owner) entry->owner->restoreParameters(this);
        ++restores;
    }
}

// One voice's four stereo lanes into the buses: summed per bus first (plain loops the compiler
// vectorises), then Main and the sends added; a send without a ramp skips the per-sample step.
void Quenta3_GridMixer::mixSlot(Slot& slot, const float* in, int32_t n, float* const* lanes) noexcept
{
    float sums[4][2][kMixerBlockSamples];
    bool used[4] = {};
    for (int32_t lane = 0; lane < kNumVoiceLanes; ++lane)
    {
        const int32_t bus = busOf(slot.working.laneOut[lane]);
        const float* l = in + (2 * lane) * kMixerBlockSamples;
        const float* r = l + kMixerBlockSamples;
        float* sl = sums[bus][0];
        float* sr = sums[bus][1];
        if (!used[bus])
        {
            std::memcpy(sl, l, sizeof(float) * static_cast<size_t>(n));
            std::memcpy(sr, r, sizeof(float) * static_cast<size_t>(n));
            used[bus] = true;
            continue;
        }
        addInto(sl, l, n);
        addInto(sr, r, n);
    }
    if (!used[0])
    {
        std::memset(sums[0][0], 0, sizeof(float) * static_cast<size_t>(n));
        std::memset(sums[0][1], 0, sizeof(float) * static_cast<size_t>(n));
    }
    const float* const main[2] = {sums[0][0], sums[0][1]};
    addInto(lanes[0], main[0], n);
    addInto(lanes[1], main[1], n);
    for (int32_t k = 0; k < kNumSends; ++k)
    {
        // a send bus no lane goes to was never cleared: the send adds +0 in its place
        const float* const bus[2] = {used[k + 1] ? sums[k + 1][0] : nullptr,
                                     used[k + 1] ? sums[k + 1][1] : nullptr};
        float* outL = lanes[2 + 2 * k];
        float* outR = lanes[3 + 2 * k];
        Quenta3_GainRamp& ramp = slot.sends[k];
        if (ramp.step != 0.f)
        {
            addRampedSend(ramp, bus, main, n, outL, outR);
            continue;
        }
        addSendSide(outL, bus[0], main[0], ramp.current, n);
        addSendSide(outR, bus[1], main[1], ramp.current, n);
    }
}

void Quenta3_GridMixer::mix(int32_t s, int32_t c, State& st, const Params& module, globalData& g,
                            int32_t out) noexcept
{
    HB_BufferedVoiceCircuitStateProvider* voices = mVoices.load(std::memory_order_relaxed);
    if (!voices) return;
    const int32_t first = 16 * s;
    const int32_t n = 16 * c;
    if (!g.busScratch || out < 0 || out + kNumLanes > g.numChannels) return;
    float* lanes[kNumLanes];
    for (int32_t k = 0; k < kNumLanes; ++k)
        lanes[k] = g.busScratch + (out + k) * kMixerBlockSamples + first;
    // while the lanes hold only the +0 of their clear, a silent voice changes nothing in them
    bool onlyCleared = false;
    if (g.totalTicks != st.lastBlockTicks || s != st.lastBlockStart)
    {
        for (float* lane : lanes)
            std::memset(lane, 0, sizeof(float) * static_cast<size_t>(n));
        st.lastBlockTicks = g.totalTicks;
        st.lastBlockStart = s;
        onlyCleared = true;
    }
    bool silentPending = false; // silent voices skipped since the last voice mixed
    const int32_t voiceCount = voices->getNumVoices();
    resolveSources(st);
    ModulationEntry* chain = chainStart();
    const int32_t mixed = voiceCount < kMaxSlots ? voiceCount : kMaxSlots;
    for (int32_t i = 0; i < mixed; ++i)
    {
        globalData* u = voices->getVoiceGlobalData(i);
        if (!u || !u->busScratch) continue;
        Slot& slot = st.slots[i];
        const bool gateOpen = isGateOpen(*u, st.gateSource);
        const bool trigger = hasTrigger(*u, st.triggerSource, s, c);
        bool allowed = true;
        bool rising = false;
        if (gateOpen)
        {
            allowed = slot.armed != 0;
            rising = slot.gateWasOpen == 0;
        }
        else
            slot.armed = 1;
        if (i == 0)
            for (int32_t k = 0; k < kNumSends; ++k)
                if (!(module.send[k] == st.lastSends[k])) // a NaN always differs
                {
                    st.lastSends[k] = module.send[k];
                    st.sendsChanged = 1;
                }
        if ((trigger || rising) && allowed)
        {
            slot.captured = module;
            slot.armed = 0;
        }
        else if (st.sendsChanged)
            std::memcpy(slot.captured.send, module.send, sizeof(module.send));
        slot.working = slot.captured;
        std::memcpy(slot.working.laneOut, module.laneOut, sizeof(module.laneOut));
        ModulationEntry* last = applyChain(chain, i, 4 * (s + c) - 1, u, slot.working);
        const int32_t length = st.noRamp ? 0 : n;
        for (int32_t k = 0; k < kNumSends; ++k)
            slot.sends[k].retarget(slot.working.send[k] * 0.01f, length);

        const float* in = u->busScratch + first;
        if ((voices->areVoiceChannelsClear(i) || holdsOnlyPositiveZero(in, n)) && stepSilentSends(slot, n))
            silentPending = silentPending || !onlyCleared;
        else
        {
            if (silentPending) addPositiveZero(lanes, n);
            silentPending = false;
            mixSlot(slot, in, n, lanes);
            onlyCleared = false;
        }
        if (last) restoreChain(last);
        slot.gateWasOpen = gateOpen ? 1 : 0;
    }
    if (silentPending) addPositiveZero(lanes, n);
    st.sendsChanged = 0;
    for (int32_t i = voiceCount < 0 ? 0 : voiceCount; i < kMaxSlots; ++i)
    {
        st.slots[i].gateWasOpen = 0;
        st.slots[i].armed = 1;
    }
    st.noRamp = 0;
}
