/*
 * Mixes four stereo pairs in place through a smoothed 4 x 4 gain matrix kept per voice. The static
 * render checks the call, resolves all four pair pointers and hands the voice's block to
 * renderSpan, which turns the scan sets into target gains through matrixTargets, glides or snaps
 * the matrix to them and overwrites the pairs. Setup, activation and gate starts raise flags in
 * the voice block, and the next rendered span acts on them. The metered voice leaves peak levels
 * and a tick in the object, from which decayMeters lets the meters fall.
 */
#include "Effects/Mixers/HB_ChannelMixer4in4.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Effects/Mixers/HB_ChannelMixer4in1.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace HB_ChannelMixer4in4
{

// A scan set belongs to an output in pull and to an input in push, so it fills a row of out in the
// first case and a column in the second. With position[1] = 2, pull evaluates row 1 at ring
// position 2, push evaluates column 1 there. Any target other than kPush acts as pull.
void matrixTargets(int32_t blend, int32_t target, const float position[4], const float width[4],
                   float out[4][4]) noexcept
{
    for (int32_t o = 0; o < 4; ++o)
        for (int32_t i = 0; i < 4; ++i)
            out[o][i] = target == kPush ? HB_ChannelMixer4in1::blendGain(blend, o, position[i], width[i])
                                        : HB_ChannelMixer4in1::blendGain(blend, i, position[o], width[o]);
}

} // namespace HB_ChannelMixer4in4

using namespace HB_ChannelMixer4in4;

namespace
{
// The factor applies per renderSpan call, whatever the span's length, so the glide time depends on
// how the engine cuts its spans. After 14 spans about 49 % of the distance is left.
constexpr float kMixer4in4Follow = 0.95f; // matrix: keep 95 % per span
// Weight of the old reading when a span's peak comes in: from 0, a steady peak of 1 reads 0.1,
// then 0.19, then 0.271, before any fall.
constexpr float kMixer4in4MeterKeep = 0.9f;
} // namespace

uint64_t HB_ChannelMixer4in4Impl::getChannelsRead(const circuitModule&, uint64_t firsts)
{
    uint64_t pairs = firsts; // it mixes its four pairs in place; its record's are counted too
    for (const int32_t pair : mPairs)
        pairs |= channelBit(pair);
    return spreadChannels(pairs, 2);
}

// Each mPairs entry selects a pair's left channel; renderSpan finds the right one kBlockSamples
// floats after it.
HB_ChannelMixer4in4Impl::HB_ChannelMixer4in4Impl(HB_AudioMan* owner, const char* name, int32_t channels,
                                                 int32_t pair1, int32_t pair2, int32_t pair3, int32_t pair4)
    : HB_AudioObject(owner, name), mChannels(channels), mPairs{pair1, pair2, pair3, pair4}
{
    setModuleProperties(0x40050, kNumParams, 2, 0, 0);
}

// Returns null on failure, so the caller must test the result. A failed allocation of the object
// gives null through nothrow, while an exception from construction is logged and swallowed to keep
// the noexcept promise.
HB_ChannelMixer4in4Impl* HB_ChannelMixer4in4Impl::create(HB_AudioMan* parent, const char* name,
                                                         int32_t channels, int32_t pair1, int32_t pair2,
                                                         int32_t pair3, int32_t pair4) noexcept
{
    try
    {
        return new (std::nothrow) HB_ChannelMixer4in4Impl(parent, name, channels, pair1, pair2, pair3, pair4);
    }
    catch (...)
    {
        HB_STD::debugPrint("HB_ChannelMixer4in4Impl: could not create %s", name ? name : "");
    }
    return nullptr;
}

int32_t HB_ChannelMixer4in4Impl::getVoiceDataSize()
{
    return static_cast<int32_t>(sizeof(VoiceData));
}

namespace
{
// getParamInfo indexes this table with the parameter number, so the push order must follow enum
// Parameter exactly: 4 global entries, 4 sets of 6 scan fields, then 16 meters, 44 in all. An
// entry inserted in the middle would shift the later ones against getParameterPointer and stored
// presets.
std::vector<HB_parameter> mixer4in4Table()
{
    std::vector<HB_parameter> t;
    t.push_back(HB_parameter("tgMode", "tgMode", k_int, kUnitGeneric, 0, 0, 0).withFlags(0x14));
    t.push_back(HB_parameter("mMode", "mMode", k_int, kUnitGeneric, 0, 1, 0).withFlags(0x4));
    t.push_back(HB_parameter("sumMod", "Blend Law", k_int, kUnitGeneric, 0, 2, 1).withFlags(0x4));
    t.push_back(HB_parameter("outMod", "Scan Target", k_int, kUnitGeneric, 0, 1, 0).withFlags(0x4));
    for (int n = 1; n <= 4; ++n)
    {
        const std::string s = std::to_string(n);
        // Set n starts at ring position n - 1, so the four sets default to four different
        // channels.
        t.push_back(HB_parameter(("scan" + s).c_str(), ("Scan " + s).c_str(), k_float, kUnitCustom, 0, 4,
                                 float(n - 1))
                        .withFlags(0xd));
        t.push_back(HB_parameter(("scanMD" + s).c_str(), ("Scan Mod Depth " + s).c_str(), k_float,
                                 kUnitGeneric, -4, 4, 0)
                        .withFlags(0xf));
        t.push_back(HB_parameter(("scanMB" + s).c_str(), ("Scan Mod Source " + s).c_str(), k_int,
                                 kUnitGeneric, 0, 0, 0)
                        .withFlags(0x14));
        t.push_back(HB_parameter(("wd" + s).c_str(), ("Width " + s).c_str(), k_float, kUnitGeneric, 0, 4, 1)
                        .withFlags(0xf));
        t.push_back(HB_parameter(("wdMD" + s).c_str(), ("Width Mod Depth " + s).c_str(), k_float,
                                 kUnitGeneric, -4, 4, 0)
                        .withFlags(0xf));
        t.push_back(HB_parameter(("wdMB" + s).c_str(), ("Width Mod Source " + s).c_str(), k_int, kUnitGeneric,
                                 0, 0, 0)
                        .withFlags(0x14));
    }
    // The output k is the outer loop, matching the [output][input] layout of mMeters. Parameter 34
    // is 28 + 6, named 3>2 here and found at mMeters[1][2].
    for (int k = 1; k <= 4; ++k)
        for (int i = 1; i <= 4; ++i)
        {
            const std::string pair = std::to_string(i) + "_" + std::to_string(k);
            const std::string name = "Output Meter " + std::to_string(i) + ">" + std::to_string(k);
            t.push_back(HB_parameter(("lvl" + pair).c_str(), name.c_str(), k_meter, kUnitGeneric, 0, 1, 0)
                            .withFlags(0));
        }
    return t;
}
} // namespace

const HB_parameter* HB_ChannelMixer4in4Impl::getParamInfo(int32_t index)
{
    // built once, on first use from any thread
    static const std::vector<HB_parameter> table = mixer4in4Table();
    // The range test comes before the cast, since a negative index would turn into a huge size_t.
    return index >= 0 && index < kNumParams ? &table[static_cast<size_t>(index)] : nullptr;
}

int32_t HB_ChannelMixer4in4Impl::getOptionNames(int32_t index, const HB_Name32** names)
{
    static constexpr HB_Name32 kModes[2] = {"multiScan", "surround"};
    static constexpr HB_Name32 kBlends[3] = {"power", "linear", "switched"};
    static constexpr HB_Name32 kTargets[2] = {"pull", "push"};
    const HB_Name32* list = index == kMatrixMode ? kModes
                            : index == kBlend    ? kBlends
                            : index == kTarget   ? kTargets
                                                 : nullptr;
    // names may be null when just the count is wanted. A parameter without a list gives a null
    // list and a count of 0.
    if (names) *names = list;
    return !list ? 0 : index == kBlend ? 3 : 2;
}

void* HB_ChannelMixer4in4Impl::getParameterPointer(int32_t index)
{
    // Meters are members of the object, not of the data block, so they are answered first and stay
    // reachable without a block.
    if (index >= kMeter11 && index < kNumParams)
    {
        const int32_t m = index - kMeter11; // inputs vary fastest
        return &mMeters[m / 4][m % 4];
    }
    Data* d = data();
    if (!d || index < 0 || index >= kNumParams) return nullptr;
    if (index >= kScan1)
    {
        // Index 17 gives 17 - 4 = 13, which is set 2, field 1: the scanDepth of the third set. The
        // places below must keep the order of enum ScanField.
        Data::ScanSet& s = d->set[(index - kScan1) / kNumScanFields];
        void* places[kNumScanFields] = {&s.scan,  &s.scanDepth,  &s.scanSource,
                                        &s.width, &s.widthDepth, &s.widthSource};
        return places[(index - kScan1) % kNumScanFields];
    }
    // This is parameter order, which differs from the order in Data, where triggerSource comes
    // last.
    void* places[4] = {&d->triggerSource, &d->matrixMode, &d->blend, &d->target};
    return places[index];
}

HB_ValueToString::ValueString HB_ChannelMixer4in4Impl::getValueString(int32_t index, HB_ParamValue value)
{
    // The bound below kMeter11 is needed because the modulo alone also matches meters: (28 - 4) %
    // 6 is 0, like a scan field.
    if (index >= kScan1 && index < kMeter11 && (index - kScan1) % kNumScanFields == kFieldScan)
        return HB_ChannelMixer4in1::scanText(value.toFloat());
    return HB_AudioObject::getValueString(index, value);
}

HB_ChannelMixer4in4::VoiceData* HB_ChannelMixer4in4Impl::voiceBlock(int32_t voice)
{
    return static_cast<VoiceData*>(getSlotVoiceData(voice));
}

// The walk stops at the first slot for which voiceBlock returns null. The snap flag makes the next
// span copy its targets instead of gliding from stale gains.
void HB_ChannelMixer4in4Impl::snapAll()
{
    for (int32_t slot = 0; VoiceData* v = voiceBlock(slot); ++slot)
        v->snap = v->armed = 1;
}

void HB_ChannelMixer4in4Impl::setup(globalData*)
{
    snapAll();
    // render refuses any channelCount but 2, so the constructor's channel number has to reach the
    // data block here.
    if (Data* d = data()) d->channelCount = mChannels;
}

void HB_ChannelMixer4in4Impl::activate()
{
    snapAll();
}

HB_ProcessFunction HB_ChannelMixer4in4Impl::getProcessFunction(globalData*)
{
    return &HB_ChannelMixer4in4Impl::render;
}

void HB_ChannelMixer4in4Impl::handleGateFields(int32_t* voice, int32_t* state, float*, float*, void*)
{
    // State 1 makes this one voice start at its targets rather than glide from gains left in its
    // slot; other states change nothing.
    if (voice && state && *state == 1)
        if (VoiceData* v = voiceBlock(*voice)) v->snap = v->armed = 1;
}

void HB_ChannelMixer4in4Impl::decayMeters(int32_t samples) noexcept
{
    const globalData* g = getOwnerGlobalData();
    if (!g) return;
    // The tick stored by renderSpan and the samples held in mFallPending decide how many falls are
    // due. Each one scales all sixteen meters, so two falls multiply by the square of kMeterFall.
    const int32_t falls = HB_ChannelMixer::meterFalls(*g, mLastMeterTick.load(std::memory_order_relaxed),
                                                      samples, mFallPending);
    for (int32_t k = 0; k < falls; ++k)
        for (auto& row : mMeters)
            for (float& m : row)
                m *= HB_ChannelMixer::kMeterFall;
}

// One count unit is 16 samples, or four steps of 4 samples: start 1 and count 2 give 32 samples
// with modulation indexes 4 to 11. Each early return leaves the channels untouched.
void HB_ChannelMixer4in4Impl::render(int32_t* start, int32_t* count, circuitModule* record,
                                     globalData* g) noexcept
{
    if (!start || !count || !record || !record->voiceData || !record->dataBlock || !record->module) return;
    auto* self = static_cast<HB_ChannelMixer4in4Impl*>(record->module);
    const auto& d = *static_cast<const Data*>(record->dataBlock);
    if (d.channelCount != 2)
    {
        HB_ChannelMixer::alertOnce(self->mAlerted,
                                   "ALERT! HB_ChannelMixer4in4Procedure called with numChannels != 2, "
                                   "but this is not implemented yet.\n");
        return;
    }
    if (!HB_ChannelMixer::spanValid(*start, *count)) return;
    // All four pointers are resolved before anything is written, so a bad pair cannot leave the
    // others half mixed.
    float* pairs[4];
    for (int32_t i = 0; i < 4; ++i)
        if (!(pairs[i] = HB_ChannelMixer::channelSpan(g, self->mPairs[i], *start)))
        {
            HB_ChannelMixer::alertOnce(self->mAlerted,
                                       "ALERT! HB_ChannelMixer4in4: a channel pair lies outside the "
                                       "engine's channels; nothing is written.\n");
            return;
        }
    const bool metered = g->lastVoice == record->voice || self->getVoiceCount() <= 1;
    self->renderSpan(*static_cast<VoiceData*>(record->voiceData), d, g, pairs, *start, 4 * *count, metered);
}

void HB_ChannelMixer4in4Impl::renderSpan(VoiceData& v, const Data& d, globalData* g, float* pairs[4],
                                         int32_t start, int32_t steps, bool metered) noexcept
{
    constexpr int32_t kR = HB_ChannelMixer::kBlockSamples;
    const int32_t n = 4 * steps, endStep = 4 * start + steps - 1;
    float step[4][4] = {}, peaks[4][4] = {};
    for (int32_t k = 0; k < steps; ++k)
    {
        const float value = HB_ChannelMixer::modulationValue(g, d.triggerSource, 4 * start + k);
        // A held trigger snaps once: values 0.2, 0.8, 0.9, 0.4, 0.7 snap at 0.8 and at 0.7,
        // because it has to fall to 0.5 or below to arm again.
        if (v.armed && value > 0.5f)
            v.armed = 0, v.snap = 1;
        else if (value <= 0.5f)
            v.armed = 1;
        // Targets are worked out at the start of a span; a trigger in a later step works them out
        // again and jumps from that step on.
        if (k == 0 || v.snap)
        {
            float target[4][4] = {};
            if (d.matrixMode == 0)
            {
                float position[4], width[4];
                for (int32_t s = 0; s < 4; ++s)
                {
                    const Data::ScanSet& set = d.set[s];
                    // The sum is not clamped here. The scan windows repeat every 4, so a scan of 3
                    // with depth 2 and modulation 1 gives 5, the same place as 1.
                    position[s] =
                        set.scanDepth * HB_ChannelMixer::modulationValue(g, set.scanSource, endStep) +
                        set.scan;
                    width[s] =
                        set.widthDepth * HB_ChannelMixer::modulationValue(g, set.widthSource, endStep) +
                        set.width;
                }
                matrixTargets(d.blend, d.target, position, width, target);
            }
            const float take = 1.f - kMixer4in4Follow;
            for (int32_t o = 0; o < 4; ++o)
                for (int32_t i = 0; i < 4; ++i)
                {
                    // The 5 % move is spread over the n samples: from 0 towards 1 with n = 16,
                    // each sample adds 0.003125 and the span ends at 0.05. A snap sets the gain at
                    // once and zeroes the step, so the rest of the span holds the target.
                    const float smoothed = take * target[o][i] + kMixer4in4Follow * v.matrix[o][i];
                    if (v.snap) v.matrix[o][i] = target[o][i];
                    step[o][i] = v.snap ? 0.f : (smoothed - v.matrix[o][i]) / static_cast<float>(n);
                }
            // Cleared after the loops, because all sixteen gains test it.
            v.snap = 0;
        }
        for (int32_t s = 4 * k; s < 4 * k + 4; ++s)
        {
            // The inputs of this sample are copied first, because the outputs go to the same
            // buffers; otherwise output 1 would mix the already written pair 0.
            float l[4], r[4];
            for (int32_t i = 0; i < 4; ++i)
                l[i] = pairs[i][s], r[i] = pairs[i][s + kR];
            for (int32_t o = 0; o < 4; ++o)
            {
                float left = 0.f, right = 0.f;
                for (int32_t i = 0; i < 4; ++i)
                {
                    // Stepping before use lets the last sample reach the smoothed value, which
                    // v.matrix carries into the next span.
                    const float gain = v.matrix[o][i] += step[o][i];
                    left += gain * l[i];
                    right += gain * r[i];
                    if (metered)
                        peaks[o][i] =
                            std::max(peaks[o][i], std::max(std::fabs(gain * l[i]), std::fabs(gain * r[i])));
                }
                pairs[o][s] = left;
                pairs[o][s + kR] = right;
            }
        }
    }
    if (!metered) return;
    for (int32_t o = 0; o < 4; ++o)
        for (int32_t i = 0; i < 4; ++i)
        {
            // voices on several lanes meter at once: a glide step one of them loses is not seen
            std::atomic_ref<float> meter(mMeters[o][i]);
            meter.store((1.f - kMixer4in4MeterKeep) * peaks[o][i] +
                            kMixer4in4MeterKeep * meter.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
        }
    mLastMeterTick.store(g->totalTicks, std::memory_order_relaxed);
}
