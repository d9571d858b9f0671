/*
 * Mixes two stereo inputs into one stereo output, each input through its own 2x2 gain matrix built
 * from volume, pan, flip and phase. The parameter methods expose a data block that holds both
 * inputs' settings, and the static render reads that block, the modulation signals and the voice's
 * stored gains. At each call it works out target gains and ramps to them, so the gains kept in the
 * voice block link one call to the next. Setup, activation, gate and voice reset events do not
 * touch the gains; they raise flags that make the next mix start on its targets.
 */
#include "Effects/Mixers/HB_ChannelMixer2in1.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "DSP/HB_SampleTools.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace HB_ChannelMixer
{

namespace
{
// One of the framework's pan laws, as one gain record.
template <HB_PanLaw law> Gains gainsOf(float p) noexcept
{
    // The law is a template argument, so each wrapper below binds to one framework function; the
    // law fills the four gains through pointers.
    Gains g;
    law(&p, &g.ll, &g.lr, &g.rl, &g.rr);
    return g;
}
} // namespace

Gains panLawStereo(float p) noexcept
{
    return gainsOf<panStereoLR>(p);
}
Gains panLawStereoSwapped(float p) noexcept
{
    return gainsOf<panStereoRL>(p);
}
Gains panLawBalance(float p) noexcept
{
    return gainsOf<panBalanceLR>(p);
}
Gains panLawBalanceSwapped(float p) noexcept
{
    return gainsOf<panBalanceRL>(p);
}

// Must hold before channelSpan is used, since that function checks the channel but not the tick
// range.
bool spanValid(int32_t start, int32_t count) noexcept
{
    return start >= 0 && count > 0 && start + count <= kBlockSamples / kTickSamples;
}

float* channelSpan(const globalData* g, int32_t channel, int32_t start) noexcept
{
    // The right channel is reached by stepping one block on from the left, so channel + 1 must
    // exist too: with 8 channels, 6 is the highest first channel accepted.
    if (!g || !g->busScratch || channel < 0 || channel + 1 >= g->numChannels) return nullptr;
    return g->busScratch + channel * kBlockSamples + start * kTickSamples;
}

float modulationValue(const globalData* g, int32_t source, int32_t step) noexcept
{
    // Source 0 or below means no modulation. The 0 returned makes the depth term vanish, so the
    // plain parameter value remains.
    if (!g || !g->modSignals || source <= 0 || source >= g->modSignalCount || step < 0 || step >= 16)
        return 0.f;
    return g->modSignals[source][step];
}

// Turns elapsed samples into whole meter steps and leaves the remainder in pending, so the fall
// rate does not depend on how many samples a call covers.
int32_t meterFalls(const globalData& g, uint64_t lastFedTick, int32_t samples, float& pending) noexcept
{
    const float period = 0.05f * g.sampleRate; // samples per fall
    // During the hold after the last feed, pending is emptied so that the fall later starts from a
    // full period. The negated test also turns away a NaN rate and keeps the division below away
    // from zero.
    if (g.totalTicks <= lastFedTick + kMeterHoldTicks || !(period >= 1.f) || samples <= 0)
    {
        pending = 0.f;
        return 0;
    }
    pending += static_cast<float>(samples);
    // At 48000 Hz a fall takes 2400 samples: 2000 pending plus 512 new gives one fall and leaves
    // 112.
    const int32_t falls = static_cast<int32_t>(pending / period);
    pending -= static_cast<float>(falls) * period;
    return falls;
}

void alertOnce(std::atomic<bool>& logged, const char* text) noexcept
{
    // The exchange lets one caller through even when several voices race here. Relaxed order is
    // enough because the flag guards no other data.
    if (!logged.exchange(true, std::memory_order_relaxed)) HB_STD::debugPrint("%s", text);
}

} // namespace HB_ChannelMixer

namespace HB_ChannelMixer2in1
{

using HB_ChannelMixer::Gains;

// Builds the gains one input should reach by the end of a call. Modulation is scaled by its depth
// and added in percent before the conversion: pan 20, depth 50 and modulation 1 give 0.7.
Gains targetGains(const InputData& in, float volumeMod, float panMod) noexcept
{
    const float pan = (in.panDepth * panMod + in.pan) * 0.01f;
    Gains g;
    if (in.panMode == 0)
        g = in.flip == 0 ? HB_ChannelMixer::panLawStereo(pan) : HB_ChannelMixer::panLawStereoSwapped(pan);
    else
        g = in.flip == 0 ? HB_ChannelMixer::panLawBalance(pan) : HB_ChannelMixer::panLawBalanceSwapped(pan);
    float volume = (in.volumeDepth * volumeMod + in.volume) * 0.01f;
    // Negating the volume turns the sign of all four gains, so a phase switch during a note ramps
    // through zero in render instead of jumping.
    if (in.phaseInvert != 0) volume = -volume;
    return {volume * g.ll, volume * g.lr, volume * g.rl, volume * g.rr};
}

} // namespace HB_ChannelMixer2in1

// ---------------------------------------------------------------------------------------------
// The module

using namespace HB_ChannelMixer2in1;

HB_ChannelMixer2in1Impl::HB_ChannelMixer2in1Impl(HB_AudioMan* owner, const char* name, int32_t channels)
    : HB_AudioObject(owner, name), mChannels(channels)
{
    setModuleProperties(0x40050, kNumParams, channels, 0, 0);
}

// A failed allocation and an exception in the constructor both end in a null result, so the caller
// must test for it; only the exception is logged.
HB_ChannelMixer2in1Impl* HB_ChannelMixer2in1Impl::create(HB_AudioMan* parent, const char* name,
                                                         int32_t channels) noexcept
{
    try
    {
        return new (std::nothrow) HB_ChannelMixer2in1Impl(parent, name, channels);
    }
    catch (...)
    {
        HB_STD::debugPrint("HB_ChannelMixer2in1Impl: could not create %s", name ? name : "");
    }
    return nullptr;
}

int32_t HB_ChannelMixer2in1Impl::getVoiceDataSize()
{
    // Must stay the size of VoiceData, because voiceBlock and render cast the slot's memory to
    // that type.
    return static_cast<int32_t>(sizeof(VoiceData));
}

const HB_parameter* HB_ChannelMixer2in1Impl::getParamInfo(int32_t index)
{
    constexpr uint32_t kReal = 0xf;
    constexpr uint32_t kChoice = 0x4;
    constexpr uint32_t kSource = 0x14;
    // built once, on first use from any thread
    static const HB_parameter table[kNumParams] = {
        HB_parameter("vol1", "Volume 1", k_float, kUnitGeneric, 0, 100, 50).withFlags(kReal),
        HB_parameter("vol1MD", "Volume 1 Mod Depth", k_float, kUnitGeneric, -100, 100, 0)
            .withFlags(kReal)
            .withLinkedName("vol1"),
        HB_parameter("pan1", "Pan 1", k_float, kUnitGeneric, -100, 100, 0).withFlags(kReal),
        HB_parameter("pan1MD", "Pan 1 Mod Depth", k_float, kUnitGeneric, -100, 100, 0)
            .withFlags(kReal)
            .withLinkedName("pan1"),
        HB_parameter("vol2", "Volume 2", k_float, kUnitGeneric, 0, 100, 50).withFlags(kReal),
        HB_parameter("vol2MD", "Volume 2 Mod Depth", k_float, kUnitGeneric, -100, 100, 0)
            .withFlags(kReal)
            .withLinkedName("vol2"),
        HB_parameter("pan2", "Pan 2", k_float, kUnitGeneric, -100, 100, 0).withFlags(kReal),
        HB_parameter("pan2MD", "Pan 2 Mod Depth", k_float, kUnitGeneric, -100, 100, 0)
            .withFlags(kReal)
            .withLinkedName("pan2"),
        HB_parameter("p1Mode", "Pan 1 Mode", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("flip1", "Flip Stereo 1", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("phInv1", "Phase Invert 1", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("vol1MB", "Volume 1 Mod Source", k_int, kUnitGeneric, 0, 0, 0)
            .withFlags(kSource)
            .withLinkedName("vol1MD"),
        HB_parameter("pan1MB", "Pan 1 Mod Source", k_int, kUnitGeneric, 0, 0, 0)
            .withFlags(kSource)
            .withLinkedName("pan1MD"),
        HB_parameter("p2Mode", "Pan 2 Mode", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("flip2", "Flip Stereo 2", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("phInv2", "Phase Invert 2", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("vol2MB", "Volume 2 Mod Source", k_int, kUnitGeneric, 0, 0, 0)
            .withFlags(kSource)
            .withLinkedName("vol2MD"),
        HB_parameter("pan2MB", "Pan 2 Mod Source", k_int, kUnitGeneric, 0, 0, 0)
            .withFlags(kSource)
            .withLinkedName("pan2MD"),
    };
    return index >= 0 && index < kNumParams ? &table[index] : nullptr;
}

// Parameters without a list get a null pointer and a count of 0; names itself may be null when
// just the count is wanted. The list position is the stored value that targetGains tests, so 0
// must remain "Pan" and "L | R".
int32_t HB_ChannelMixer2in1Impl::getOptionNames(int32_t index, const HB_Name32** names)
{
    static constexpr HB_Name32 kPanModes[2] = {"Pan", "Balance"};
    static constexpr HB_Name32 kFlips[2] = {"L | R", "R | L"};
    static constexpr HB_Name32 kPhases[2] = {"Normal", "Inverted"};
    const HB_Name32* list = nullptr;
    switch (index)
    {
    case kPanMode1:
    case kPanMode2:
        list = kPanModes;
        break;
    case kFlip1:
    case kFlip2:
        list = kFlips;
        break;
    case kPhase1:
    case kPhase2:
        list = kPhases;
        break;
    default:
        break;
    }
    if (names) *names = list;
    return list ? 2 : 0;
}

void* HB_ChannelMixer2in1Impl::getParameterPointer(int32_t index)
{
    // Input 2's fields lie one InputData further on, which relies on the two inputs sitting back
    // to back at the start of the data block. Index 4, for example, is kIn plus the offset of
    // volume.
    static constexpr size_t kIn = sizeof(InputData);
    static constexpr size_t kOffsets[kNumParams] = {offsetof(InputData, volume),
                                                    offsetof(InputData, volumeDepth),
                                                    offsetof(InputData, pan),
                                                    offsetof(InputData, panDepth),
                                                    kIn + offsetof(InputData, volume),
                                                    kIn + offsetof(InputData, volumeDepth),
                                                    kIn + offsetof(InputData, pan),
                                                    kIn + offsetof(InputData, panDepth),
                                                    offsetof(InputData, panMode),
                                                    offsetof(InputData, flip),
                                                    offsetof(InputData, phaseInvert),
                                                    offsetof(InputData, volumeSource),
                                                    offsetof(InputData, panSource),
                                                    kIn + offsetof(InputData, panMode),
                                                    kIn + offsetof(InputData, flip),
                                                    kIn + offsetof(InputData, phaseInvert),
                                                    kIn + offsetof(InputData, volumeSource),
                                                    kIn + offsetof(InputData, panSource)};
    auto* block = static_cast<uint8_t*>(getDataBlock());
    return index >= 0 && index < kNumParams && block ? block + kOffsets[index] : nullptr;
}

VoiceData* HB_ChannelMixer2in1Impl::voiceBlock(int32_t voice)
{
    return static_cast<VoiceData*>(getSlotVoiceData(voice));
}

void HB_ChannelMixer2in1Impl::snapAll()
{
    // The walk has no slot count: it ends at the first slot for which voiceBlock returns null.
    for (int32_t slot = 0; VoiceData* v = voiceBlock(slot); ++slot)
        v->snap = 1;
}

void HB_ChannelMixer2in1Impl::setup(globalData*)
{
    snapAll();
    if (Data* d = data())
    {
        // Input 2 reads from channel 0 until setSideChainBuffer names another. The channel count
        // is copied into the block because render checks it there.
        d->secondChannel = 0;
        d->channelCount = mChannels;
    }
}

void HB_ChannelMixer2in1Impl::activate()
{
    snapAll();
}

uint64_t HB_ChannelMixer2in1Impl::getChannelsRead(const circuitModule&, uint64_t firsts)
{
    // its record's pairs and input 2's pair, which only the grid moves (among firsts)
    const Data* d = data();
    // Without a data block input 2's channel is unknown, so every channel is claimed as read
    // rather than one being left out.
    return d ? spreadChannels(firsts | channelBit(d->secondChannel), 2) : kAllChannels;
}

void HB_ChannelMixer2in1Impl::setSideChainBuffer(int32_t channel)
{
    if (Data* d = data()) d->secondChannel = channel; // checked against the lanes at every span
}

HB_ProcessFunction HB_ChannelMixer2in1Impl::getProcessFunction(globalData*)
{
    // render is static and gets the module, settings and voice memory through the record it is
    // handed.
    return &HB_ChannelMixer2in1Impl::render;
}

void HB_ChannelMixer2in1Impl::handleGateFields(int32_t* voice, int32_t* state, float*, float*, void*)
{
    // State 1 asks for a jump to the targets, so the gains do not glide from whatever the slot
    // last held.
    if (voice && state && *state == 1)
        if (VoiceData* v = voiceBlock(*voice)) v->snap = 1;
}

bool HB_ChannelMixer2in1Impl::handleEvent(HB_MidiEvent* event, uint32_t*)
{
    // The event's id serves as the voice slot. A reset with a valid id is reported as handled even
    // when that slot has no memory.
    if (!event || event->type != kMidiEventVoiceReset || event->id < 0) return false;
    if (VoiceData* v = voiceBlock(event->id)) v->voiceStart = 1;
    return true;
}

void HB_ChannelMixer2in1Impl::render(int32_t* start, int32_t* count, circuitModule* record,
                                     globalData* g) noexcept
{
    // g is not tested here; channelSpan and modulationValue each return early when it is null.
    if (!start || !count || !record || !record->voiceData || !record->dataBlock || !record->module) return;
    auto* v = static_cast<VoiceData*>(record->voiceData);
    const auto* d = static_cast<const Data*>(record->dataBlock);
    auto* self = static_cast<HB_ChannelMixer2in1Impl*>(record->module);
    const int32_t s0 = *start, ticks = *count;
    float* in1 = nullptr;
    float* in2 = nullptr;
    float* out = nullptr;
    // The pointers stay null on a bad span or channel count, and the mix below is then skipped and
    // the output left as it was.
    if (d->channelCount == 2 && HB_ChannelMixer::spanValid(s0, ticks))
    {
        in1 = HB_ChannelMixer::channelSpan(g, record->inputOffset, s0);
        // Checked at each call because setSideChainBuffer stores the channel without testing it.
        in2 = HB_ChannelMixer::channelSpan(g, d->secondChannel, s0);
        out = HB_ChannelMixer::channelSpan(g, record->outputOffset, s0);
        if (!in1 || !in2 || !out)
            HB_ChannelMixer::alertOnce(self->mAlerted,
                                       "ALERT! HB_ChannelMixer2in1: a channel pair lies outside the "
                                       "engine's channels; nothing is written.\n");
    }
    else if (d->channelCount != 2)
        HB_ChannelMixer::alertOnce(self->mAlerted,
                                   "ALERT! HB_ChannelMixer2in1: only 2 channels are processed; "
                                   "nothing is written.\n");
    if (in1 && in2 && out)
    {
        const int32_t n = ticks * HB_ChannelMixer::kTickSamples;
        // Four modulation values per tick, so this is the last one the call covers: start 1 with
        // count 2 gives 11. Aiming at the last value makes the ramp arrive there on the final
        // sample.
        const int32_t endStep = 4 * (s0 + ticks) - 1;
        Gains target[2], step[2];
        for (int32_t j = 0; j < 2; ++j)
        {
            const InputData& in = d->in[j];
            target[j] = targetGains(in, HB_ChannelMixer::modulationValue(g, in.volumeSource, endStep),
                                    HB_ChannelMixer::modulationValue(g, in.panSource, endStep));
        }
        // Has to be read before voiceStart is cleared. A voiceStart raised while the channels are
        // unusable stays set until a call that does mix.
        const bool jump = v->voiceStart || v->snap;
        v->voiceStart = 0;
        for (int32_t j = 0; j < 2; ++j)
        {
            if (jump) v->gains[j] = target[j];
            const Gains& c = v->gains[j];
            const float inv = 1.f / static_cast<float>(n);
            // A jump has already put the gains on target, so its step is zero and they hold for
            // the whole call. Otherwise the distance is split evenly: 0.2 to 1.0 over 64 samples
            // is 0.0125 per sample.
            step[j] = jump ? Gains{}
                           : Gains{(target[j].ll - c.ll) * inv, (target[j].lr - c.lr) * inv,
                                   (target[j].rl - c.rl) * inv, (target[j].rr - c.rr) * inv};
        }
        Gains a = v->gains[0], b = v->gains[1];
        // A pair's right channel lies one whole block after its left, whatever the start tick,
        // because both spans carry the same offset.
        float* in2R = in2 + HB_ChannelMixer::kBlockSamples;
        float* in1R = in1 + HB_ChannelMixer::kBlockSamples;
        float* outR = out + HB_ChannelMixer::kBlockSamples;
        for (int32_t s = 0; s < n; ++s)
        {
            // Stepping before use means the first sample has already moved and sample n - 1 lands
            // on the target, apart from rounding.
            a.ll += step[0].ll, a.lr += step[0].lr, a.rl += step[0].rl, a.rr += step[0].rr;
            b.ll += step[1].ll, b.lr += step[1].lr, b.rl += step[1].rl, b.rr += step[1].rr;
            // All four inputs are read before either output is written, so the output pair may be
            // the same channels as an input pair.
            const float l1 = in1[s], r1 = in1R[s], l2 = in2[s], r2 = in2R[s];
            // The first letter of a gain names the input side and the second the output side: rl
            // carries right input into left output.
            out[s] = a.ll * l1 + a.rl * r1 + b.ll * l2 + b.rl * r2;
            outR[s] = a.lr * l1 + a.rr * r1 + b.lr * l2 + b.rr * r2;
        }
        // Stores the gains actually reached, not the targets, so the next ramp continues without a
        // step and rounding error does not build up from call to call.
        v->gains[0] = a;
        v->gains[1] = b;
    }
    v->snap = 0;
}
