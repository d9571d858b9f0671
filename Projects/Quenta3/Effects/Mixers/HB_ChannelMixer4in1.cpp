/*
 * Mixes four stereo inputs into one stereo output per voice, with gains taken from plain volumes,
 * from a circular scan over the inputs or from a point moving along a timed path in a square. The
 * free functions work out blend windows, loop times and path gains without touching module state.
 * Gate and reset handlers only set flags in the voice block, which the next renderSpan acts on.
 * render checks the call and gathers the channel pointers, then renderSpan finds trigger edges,
 * forms target gains and ramps towards them. Positions and meters leave the process through
 * atomics, for publishPosition and decayMeters to handle.
 */
#include "Effects/Mixers/HB_ChannelMixer4in1.h"

#include "Core/Text/HB_NoteNames.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Model/HB_Circuit.h"
#include "Patch/HB_ModSourceName.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>

namespace HB_ChannelMixer4in1
{

float mixerScanWindow(int32_t i, float p, float w, bool root) noexcept
{
    // Keeps a zero width out of the division below; written as a negation so that NaN is caught as
    // well. A width of 0 therefore mutes the input even when p lies exactly on it.
    if (!(w > 0.f)) return 0.f;
    const float d = p - static_cast<float>(i);
    const float sum = std::max(0.f, 1.f - std::fabs(d) / w) + std::max(0.f, 1.f - std::fabs(d - 4.f) / w) +
                      std::max(0.f, 1.f - std::fabs(d + 4.f) / w);
    return root ? std::sqrt(sum) : sum;
}

// Inputs within half the width of p are fully on, the others off, with no levelling of the sum. At
// p = 0.5 and w = 1, inputs 0 and 1 both pass at gain 1. Because the edge is inclusive, a width of
// 0 still passes an input that p hits exactly.
float mixerScanSwitch(int32_t i, float p, float w) noexcept
{
    float x = std::fabs(p - static_cast<float>(i));
    // The shorter way round the circle: input 0 seen from p = 3.5 is 0.5 away, not 3.5.
    if (x > 2.f) x = 4.f - x;
    return x <= w / 2.f ? 1.f : 0.f;
}

float blendGain(int32_t blend, int32_t i, float p, float w) noexcept
{
    switch (blend)
    {
    case kPower:
        return mixerScanWindow(i, p, w, true);
    case kSwitched:
        return mixerScanSwitch(i, p, w);
    // Linear, and also the fallback for a stored value that names no blend mode.
    default:
        return mixerScanWindow(i, p, w, false);
    }
}

// Length in milliseconds that a path time of 100 % stands for. Negative bases are fixed times, the
// others follow the tempo.
float timeBaseMs(int32_t timeBase, double tempo) noexcept
{
    // How many of each note length fit in one quarter note, in the order of the time base names
    // from "1/64" on. Entry 4 is the quarter itself: at 120 bpm 60000 / (120 * 1) = 500 ms.
    static constexpr double kQuarters[24] = {
        16.0, 8.0, 4.0, 2.0,  1.0,   0.5,     0.25,     16.0 / 3, 8.0 / 3,  4.0 / 3,  2.0 / 3,  1.0 / 3,
        6.0,  3.0, 1.5, 0.75, 0.375, 1.0 / 8, 1.0 / 12, 1.0 / 16, 1.0 / 20, 1.0 / 24, 1.0 / 28, 1.0 / 32};
    // Keeps the table index below in range whatever the data block holds.
    timeBase = std::clamp(timeBase, kFirstTimeBase, kFirstTimeBase + kNumTimeBases - 1);
    if (timeBase < 0) return timeBase == -3 ? 100.f : timeBase == -2 ? 1000.f : 10000.f;
    // A tempo that is not finite or is below 1 counts as 120, which also keeps the division away
    // from zero.
    const double bpm = std::isfinite(tempo) && tempo >= 1.0 ? std::min(tempo, 999.0) : 120.0;
    return static_cast<float>(60000.0 / (bpm * kQuarters[timeBase]));
}

double loopedTime(int32_t loopMode, const double segment[4], double time) noexcept
{
    const double end = segment[0] + segment[1] + segment[2] + segment[3];
    // The first pass always runs from A through to E, even if the loop starts later; folding
    // begins only after the end.
    if (loopMode <= 0 || loopMode >= kNumLoopModes || !(time > end)) return time;
    const int32_t first = (loopMode - 1) % 4;
    double start = 0.0;
    for (int32_t k = 0; k < first; ++k)
        start += segment[k];
    const double length = end - start;
    // A loop section without length cannot be folded, as fmod by zero gives NaN. The time stays
    // past the end, which vectorPosition takes as E.
    if (!(length > 0.0)) return time;
    if (loopMode <= 4) return start + std::fmod(time - start, length);
    double m = std::fmod(time - start, 2.0 * length);
    if (m > length) m = 2.0 * length - m;
    return start + m;
}

// Point on the path at time tau, with the offsets xm and ym moving all five points alike. path
// holds x, y and time to the next point for A to D, then x and y of E, in percent.
void vectorPosition(const float path[14], const double segment[4], double tau, float xm, float ym, double& x,
                    double& y) noexcept
{
    auto px = [&](int32_t k) { return static_cast<double>(path[3 * k] * 0.01f) + xm; };
    auto py = [&](int32_t k) { return static_cast<double>(path[3 * k + 1] * 0.01f) + ym; };
    // E is the answer unless a segment below claims tau, so a time past the end, infinity
    // included, rests there.
    x = px(4);
    y = py(4);
    for (int32_t k = 0; k < 4; ++k)
    {
        // A segment of no length is passed over, which also avoids dividing by it.
        if (segment[k] > 0.0 && tau < segment[k])
        {
            const double f = tau / segment[k];
            x = px(k) + (px(k + 1) - px(k)) * f;
            y = py(k) + (py(k + 1) - py(k)) * f;
            break;
        }
        tau -= segment[k];
    }
    x = x > 0.0 ? std::min(x, 1.0) : 0.0; // NaN offsets end at 0
    y = y > 0.0 ? std::min(y, 1.0) : 0.0;
}

// Each input sits in a corner of the unit square and fades with the distance to it, reaching 0 at
// distance 1. On a corner only that input sounds, at gain 1; in the centre all four are 0.707 away
// and get sqrt(0.293) = 0.54.
void vectorGains(double x, double y, float gains[4]) noexcept
{
    static constexpr double kCorners[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int32_t i = 0; i < 4; ++i)
    {
        const double d = std::hypot(x - kCorners[i][0], y - kCorners[i][1]);
        gains[i] = static_cast<float>(std::sqrt(std::max(0.0, 1.0 - d)));
    }
}

// Shows the scan position counted from 1, as the inputs are numbered.
HB_ValueToString::ValueString scanText(float value) noexcept
{
    float w = std::max(std::min(value + 1.f, 5.f), 1.f);
    // Only NaN gets this far; infinities were already limited by the line above.
    if (!std::isfinite(w)) w = 1.f;
    // Cut off, not rounded: 3.999 reads 4.99 instead of 5.00, which would name the wrap point too
    // early. A full 4 then reads 1.00, being the same place on the circle as 0.
    w = std::trunc(w * 100.f) / 100.f;
    if (w >= 5.f) w -= 4.f;
    return HB_ValueToString::ValueString(formatFixed(2, w), "", "{value} {unit}");
}

} // namespace HB_ChannelMixer4in1

// ---------------------------------------------------------------------------------------------
// The module

using namespace HB_ChannelMixer4in1;

namespace
{
// Share of the old value that stays per span, for the scan position and width as well as for the
// meters; the remaining 0.1 comes from the new value.
constexpr float kMixer4in1Glide = 0.9f;
} // namespace

// Collects the first channel of each pair as a bit, so inputs that share a pair merge, then
// spreads the mask over two channels because renderSpan reads left and right.
uint64_t HB_ChannelMixer4in1Impl::getChannelsRead(const circuitModule&, uint64_t firsts)
{
    uint64_t pairs = firsts; // the output pair its record names
    for (const int32_t input : mInputs)
        pairs |= channelBit(input);
    return spreadChannels(pairs, 2);
}

HB_ChannelMixer4in1Impl::HB_ChannelMixer4in1Impl(HB_AudioMan* owner, const char* name, int32_t channels,
                                                 int32_t in1, int32_t in2, int32_t in3, int32_t in4)
    : HB_AudioObject(owner, name), mChannels(channels), mInputs{in1, in2, in3, in4}
{
    setModuleProperties(0x60050, kNumParams, 2, 0, 0);
}

// Returns null both when memory runs out and when construction throws; only a throw is logged. The
// catch is needed because an exception leaving a noexcept function ends the program.
HB_ChannelMixer4in1Impl* HB_ChannelMixer4in1Impl::create(HB_AudioMan* parent, const char* name,
                                                         int32_t channels, int32_t in1, int32_t in2,
                                                         int32_t in3, int32_t in4) noexcept
{
    try
    {
        return new (std::nothrow) HB_ChannelMixer4in1Impl(parent, name, channels, in1, in2, in3, in4);
    }
    catch (...)
    {
        HB_STD::debugPrint("HB_ChannelMixer4in1Impl: could not create %s", name ? name : "");
    }
    return nullptr;
}

int32_t HB_ChannelMixer4in1Impl::getVoiceDataSize()
{
    return static_cast<int32_t>(sizeof(VoiceData));
}

// Entries are found by position, so the table must keep the order of the parameter indexes that
// getParameterPointer resolves.
const HB_parameter* HB_ChannelMixer4in1Impl::getParamInfo(int32_t index)
{
    constexpr uint32_t kReal = 0xf, kChoice = 0x4, kSource = 0x14, kPos = 0x7, kShown = 0x403;
    auto f = [](const char* s, const char* l, float lo, float hi, float def, uint32_t flags,
                int32_t unit = kUnitGeneric)
    { return HB_parameter(s, l, k_float, unit, lo, hi, def).withFlags(flags); };
    auto n = [](const char* s, const char* l, int32_t lo, int32_t hi, int32_t def, uint32_t flags)
    { return HB_parameter(s, l, k_int, kUnitGeneric, lo, hi, def).withFlags(flags); };
    auto meter = [](const char* s, const char* l)
    { return HB_parameter(s, l, k_meter, kUnitGeneric, 0, 1, 0).withFlags(0); };
    // built once, on first use from any thread
    static const HB_parameter table[kNumParams] = {
        n("tgMode", "Trigger Source", 0, 0, 0, 0xe0014),
        n("Mode", "Mixer Mode", 0, 2, 0, kChoice),
        f("vol1", "Volume 1", 0, 100, 50, kReal),
        f("vol1MD", "Volume 1 Mod Depth", -100, 100, 0, kReal).withLinkedName("vol1"),
        n("vol1MB", "Input 1 Mod Source", 0, 0, 0, kSource).withLinkedName("vol1MD"),
        f("vol2", "Volume 2", 0, 100, 50, kReal),
        f("vol2MD", "Volume 2 Mod Depth", -100, 100, 0, kReal).withLinkedName("vol2"),
        n("vol2MB", "Input 2 Mod Source", 0, 0, 0, kSource).withLinkedName("vol2MD"),
        f("vol3", "Volume 3", 0, 100, 50, kReal),
        f("vol3MD", "Volume 3 Mod Depth", -100, 100, 0, kReal).withLinkedName("vol3"),
        n("vol3MB", "Input 3 Mod Source", 0, 0, 0, kSource).withLinkedName("vol3MD"),
        f("vol4", "Volume 4", 0, 100, 50, kReal),
        f("vol4MD", "Volume 4 Mod Depth", -100, 100, 0, kReal).withLinkedName("vol4"),
        n("vol4MB", "Input 4 Mod Source", 0, 0, 0, kSource).withLinkedName("vol4MD"),
        f("scan", "Scan", 0, 4, 0, 0xd, kUnitCustom),
        f("scanMD", "Scan Mod Depth", -4, 4, 0, kReal).withLinkedName("scan"),
        n("scanMB", "Scan Mod Source", 0, 0, 0, kSource).withLinkedName("scanMD"),
        f("wd", "Width", 0, 4, 1, kReal),
        f("wdMD", "Width Mod Depth", -4, 4, 0, kReal).withLinkedName("wd"),
        n("wdMB", "Width Mod Source", 0, 0, 0, kSource).withLinkedName("wdMD"),
        n("sumMod", "Scan Blend Mode", 0, 2, 1, kChoice),
        f("ax", "A Position X", 0, 100, 25, kPos),
        f("ay", "A Position Y", 0, 100, 75, kPos),
        f("abt", "A-B Time", 0, 500, 100, kReal, kUnitCustom),
        f("bx", "B Position X", 0, 100, 75, kPos),
        f("by", "B Position Y", 0, 100, 75, kPos),
        f("bct", "B-C Time", 0, 500, 100, kReal, kUnitCustom),
        f("cx", "C Position X", 0, 100, 75, kPos),
        f("cy", "C Position Y", 0, 100, 25, kPos),
        f("cdt", "C-D Time", 0, 500, 100, kReal, kUnitCustom),
        f("dx", "D Position X", 0, 100, 25, kPos),
        f("dy", "D Position Y", 0, 100, 25, kPos),
        f("det", "D-E Time", 0, 500, 100, kReal, kUnitCustom),
        f("ex", "E Position X", 0, 100, 50, kPos),
        f("ey", "E Position Y", 0, 100, 50, kPos),
        n("tpSync", "Time Base", -3, 23, 4, kChoice),
        n("lpMode", "Loop Mode", 0, 8, 0, kChoice),
        f("xMD", "X Mod Depth", -1, 1, 0, kReal).withLinkedName("x_now"),
        n("xMB", "X Mod Source", 0, 0, 0, kSource).withLinkedName("xMD"),
        f("yMD", "Y Mod Depth", -1, 1, 0, kReal).withLinkedName("y_now"),
        n("yMB", "Y Mod Source", 0, 0, 0, kSource).withLinkedName("yMD"),
        f("x_now", "X Position", 0, 100, 50, kShown),
        f("y_now", "Y Position", 0, 100, 50, kShown),
        meter("lvl1", "Output Meter 1"),
        meter("lvl2", "Output Meter 2"),
        meter("lvl3", "Output Meter 3"),
        meter("lvl4", "Output Meter 4"),
    };
    return index >= 0 && index < kNumParams ? &table[index] : nullptr;
}

// Reports the choice names of a parameter and returns their count; a parameter without choices
// gives a null list and 0. names may be null when only the count is wanted.
int32_t HB_ChannelMixer4in1Impl::getOptionNames(int32_t index, const HB_Name32** names)
{
    static constexpr HB_Name32 kModes[kNumModes] = {"Sum", "Scan", "Vector"};
    static constexpr HB_Name32 kBlends[kNumBlends] = {"power", "linear", "switched"};
    // The first name belongs to the lowest value, -3, so value v is entry v + 3: the default 4 is
    // "1/4". From "1/64" on the order must match the table in timeBaseMs.
    static constexpr HB_Name32 kTimeBases[kNumTimeBases] = {
        "0.1s",    "1s",        "10s",      "1/64",     "1/32",     "1/16",     "1/8",
        "1/4",     "1/2",       "1/1",      "1/32 dot", "1/16 dot", "1/8 dot",  "1/4 dot",
        "1/2 dot", "1/16 trip", "1/8 trip", "1/4 trip", "1/2 trip", "1/1 trip", "2/1",
        "3/1",     "4/1",       "5/1",      "6/1",      "7/1",      "8/1"};
    // The order is the one loopedTime computes with: 1 to 4 jump back, 5 to 8 turn round.
    static constexpr HB_Name32 kLoops[kNumLoopModes] = {"none",      "ABCDE",   "BCDE",  "CDE", "DE",
                                                        "ABCDEDCBA", "BCDEDCB", "CDEDC", "DED"};
    const HB_Name32* list = nullptr;
    int32_t count = 0;
    switch (index)
    {
    case kMode:
        list = kModes, count = kNumModes;
        break;
    case kBlend:
        list = kBlends, count = kNumBlends;
        break;
    case kTimeBase:
        list = kTimeBases, count = kNumTimeBases;
        break;
    case kLoopMode:
        list = kLoops, count = kNumLoopModes;
        break;
    default:
        break;
    }
    if (names) *names = list;
    return count;
}

void* HB_ChannelMixer4in1Impl::getParameterPointer(int32_t index)
{
    // Meters live in the module rather than in the data block, so they are resolved before the
    // block is asked for.
    if (index >= kMeter1 && index < kNumParams) return &mMeters[index - kMeter1];
    auto* d = data();
    if (!d || index < 0 || index >= kNumParams) return nullptr;
    // Volume, depth and source repeat for each input: an offset of 4 from kVolume1 is input 2 (4 /
    // 3 = 1) and its depth (4 % 3 = 1).
    if (index >= kVolume1 && index < kScan)
    {
        Data::Volume& v = d->volume[(index - kVolume1) / 3];
        void* places[3] = {&v.volume, &v.depth, &v.source};
        return places[(index - kVolume1) % 3];
    }
    if (index >= kAX && index <= kEY) return &d->path[index - kAX];
    switch (index)
    {
    case kTriggerSource:
        return &d->triggerSource;
    case kMode:
        return &d->mode;
    case kScan:
        return &d->scan;
    case kScanDepth:
        return &d->scanDepth;
    case kScanSource:
        return &d->scanSource;
    case kWidth:
        return &d->width;
    case kWidthDepth:
        return &d->widthDepth;
    case kWidthSource:
        return &d->widthSource;
    case kBlend:
        return &d->blend;
    case kTimeBase:
        return &d->timeBase;
    case kLoopMode:
        return &d->loopMode;
    case kXDepth:
        return &d->xDepth;
    case kXSource:
        return &d->xSource;
    case kYDepth:
        return &d->yDepth;
    case kYSource:
        return &d->ySource;
    case kXNow:
        return &d->xNow;
    // Only kYNow is left here, since the range checks above have dealt with all other indexes.
    default:
        return &d->yNow;
    }
}

HB_ValueToString::ValueString HB_ChannelMixer4in1Impl::getValueString(int32_t index, HB_ParamValue value)
{
    if (index == kScan) return scanText(value.toFloat());
    // Each third path value is a segment time, shown as a factor of the time base: 100 reads "x
    // 1.00".
    if (index >= kAX && index <= kEY && (index - kAX) % 3 == 2)
        return HB_ValueToString::ValueString("x " + formatFixed(2, value.toFloat() / 100.f), "",
                                             "{value} {unit}");
    return HB_AudioObject::getValueString(index, value);
}

// renderSpan compares the chosen trigger with these two numbers to recognise Release and replace
// it by Gate.
void HB_ChannelMixer4in1Impl::init()
{
    if (HB_AudioMan* engine = getOwner())
    {
        mGateSource = engine->findModulationSource("Gate");
        mReleaseSource = engine->findModulationSource("Release");
    }
}

HB_ChannelMixer4in1::VoiceData* HB_ChannelMixer4in1Impl::voiceBlock(int32_t voice)
{
    return static_cast<VoiceData*>(getSlotVoiceData(voice));
}

void HB_ChannelMixer4in1Impl::resetVoices(int32_t snap)
{
    // The slot count is not asked for: the walk ends at the first slot without a block.
    for (int32_t slot = 0; VoiceData* v = voiceBlock(slot); ++slot)
        v->snap = snap;
}

void HB_ChannelMixer4in1Impl::setup(globalData*)
{
    resetVoices(0);
    // render reads the channel count from the data block and refuses to process anything but 2.
    if (Data* d = data()) d->channelCount = mChannels;
}

void HB_ChannelMixer4in1Impl::activate()
{
    resetVoices(0);
}

HB_ProcessFunction HB_ChannelMixer4in1Impl::getProcessFunction(globalData*)
{
    return &HB_ChannelMixer4in1Impl::render;
}

// Whatever the state, the path goes back to A and its clock stops until renderSpan meets a trigger
// edge. State 1 also withdraws a pending snap, though a voiceStart still waiting sets it again.
void HB_ChannelMixer4in1Impl::handleGateFields(int32_t* voice, int32_t* state, float*, float*, void*)
{
    VoiceData* v = voice && state ? voiceBlock(*voice) : nullptr;
    if (!v) return;
    if (*state == 1) v->snap = 0;
    v->vectorTime = 0.0;
    v->running = 0;
}

// Only marks the voice; renderSpan does the actual reset at its next span. A reset event counts as
// handled even if its id has no voice block.
bool HB_ChannelMixer4in1Impl::handleEvent(HB_MidiEvent* event, uint32_t*)
{
    if (!event || event->type != kMidiEventVoiceReset || event->id < 0) return false;
    if (VoiceData* v = voiceBlock(event->id))
    {
        v->voiceStart = 1;
        v->running = 0;
    }
    return true;
}

// Passes the position stored by renderSpan on to the two display parameters. The flag is cleared
// before the values are read, so a position stored in the meantime raises it again for the next
// call.
void HB_ChannelMixer4in1Impl::publishPosition()
{
    if (!mPositionPending.exchange(false, std::memory_order_relaxed)) return;
    setParameter(kXNow, true, mPendingX.load(std::memory_order_relaxed));
    setParameter(kYNow, true, mPendingY.load(std::memory_order_relaxed));
}

// Lowers the meters once renderSpan has stopped feeding them. mFallPending carries the unused
// remainder between calls, so the rate doesn't depend on how samples is divided up; three falls
// due leave 0.9 * 0.9 * 0.9 = 0.73 of a level.
void HB_ChannelMixer4in1Impl::decayMeters(int32_t samples) noexcept
{
    const globalData* g = getOwnerGlobalData();
    if (!g) return;
    const int32_t falls = HB_ChannelMixer::meterFalls(*g, mLastMeterTick.load(std::memory_order_relaxed),
                                                      samples, mFallPending);
    for (int32_t k = 0; k < falls; ++k)
        for (float& m : mMeters)
            m *= HB_ChannelMixer::kMeterFall;
}

// ---------------------------------------------------------------------------------------------
// Process

struct HB_ChannelMixer4in1Impl::Span
{
    const Data& d;
    VoiceData& v;
    globalData* g;
    float* in[4];
    float* out;
    int32_t start, steps;
    bool metered;
    float xm, ym;
    double segment[4];
    float peaks[4];
};

// Checks the call and resolves its channels. The inputs come from the module, the output from the
// record; on a failed check nothing is written to the output.
void HB_ChannelMixer4in1Impl::render(int32_t* start, int32_t* count, circuitModule* record,
                                     globalData* g) noexcept
{
    if (!start || !count || !record || !record->voiceData || !record->dataBlock || !record->module) return;
    auto* self = static_cast<HB_ChannelMixer4in1Impl*>(record->module);
    const auto& d = *static_cast<const Data*>(record->dataBlock);
    if (d.channelCount != 2)
    {
        HB_ChannelMixer::alertOnce(self->mAlerted,
                                   "ALERT! HB_ChannelMixer4in1Procedure called with numChannels != 2, "
                                   "but this is not implemented yet.\n");
        return;
    }
    if (!HB_ChannelMixer::spanValid(*start, *count)) return;
    Span s{d,          *static_cast<VoiceData*>(record->voiceData),
           g,          {},
           nullptr,    *start,
           4 * *count, false,
           0.f,        0.f,
           {},         {}};
    for (int32_t i = 0; i < 4; ++i)
        s.in[i] = HB_ChannelMixer::channelSpan(g, self->mInputs[i], *start);
    s.out = HB_ChannelMixer::channelSpan(g, record->outputOffset, *start);
    if (!s.out || !s.in[0] || !s.in[1] || !s.in[2] || !s.in[3])
    {
        HB_ChannelMixer::alertOnce(self->mAlerted,
                                   "ALERT! HB_ChannelMixer4in1: a channel pair lies outside the "
                                   "engine's channels; nothing is written.\n");
        return;
    }
    // One voice feeds the meters and the position display: the last one, or whichever runs if the
    // module has a single voice.
    s.metered = g->lastVoice == record->voice || self->getVoiceCount() <= 1;
    self->renderSpan(s);
}

namespace
{
// Shortest signed way round the scan circle: from 3.5 to 0.5 the plain difference -3 becomes +1.
// It folds once, so d must lie within -6 to 6.
float mixer4in1WrapHalf(float d) noexcept
{
    if (d > 2.f) return d - 4.f;
    if (d < -2.f) return d + 4.f;
    return d;
}
} // namespace

void HB_ChannelMixer4in1Impl::renderSpan(Span& s) noexcept
{
    const Data& d = s.d;
    VoiceData& v = s.v;
    globalData* g = s.g;
    // Clearing high lets a gate that is already up count as a fresh edge in the first step. The
    // snap makes the voice begin at its target gains instead of fading in from the zeros.
    if (v.voiceStart)
    {
        v.voiceStart = 0;
        v.snap = 1;
        v.vectorTime = 0.0;
        v.running = v.high = 0;
        std::fill(v.gains, v.gains + 4, 0.f);
    }
    // trigger: the Release source follows the falling gate
    const bool onRelease = d.triggerSource > 0 && d.triggerSource == mReleaseSource;
    // For Release the Gate is watched instead, and the edge test below reacts to its fall.
    const int32_t trigger = onRelease ? mGateSource : d.triggerSource;
    const bool bipolar = g->modSourceTable && trigger > 0 && trigger < g->modSourceCount &&
                         (g->modSourceTable[trigger].flags & 0x1) != 0;
    // The gap of 0.1 between the levels is hysteresis: a value wavering between 0.4 and 0.5
    // neither sets nor clears high.
    const float onLevel = bipolar ? 0.f : 0.5f, offLevel = bipolar ? -0.1f : 0.4f;
    // Path offsets are read once per span, at its last step: a span with start 1 and 4 steps uses
    // step 7.
    const int32_t endStep = 4 * s.start + s.steps - 1;
    s.xm = d.xDepth * HB_ChannelMixer::modulationValue(g, d.xSource, endStep);
    s.ym = d.yDepth * HB_ChannelMixer::modulationValue(g, d.ySource, endStep);
    const float unit = timeBaseMs(d.timeBase, g->tempo);
    for (int32_t k = 0; k < 4; ++k)
        s.segment[k] = std::max(0.0, static_cast<double>(d.path[3 * k + 2]) * unit / 100000.0);

    float positionStep = 0.f, widthStep = 0.f;
    const float keep = 1.f - kMixer4in1Glide;
    if (d.mode == kScanMode)
    {
        // The position covers a tenth of the shorter way per span, in equal steps. From 3.5 to a
        // scan of 0.5 the way is +1, so this span adds 0.1, or 0.025 per step when there are four.
        const float delta = mixer4in1WrapHalf(d.scan - v.scanPosition);
        positionStep = mixer4in1WrapHalf(keep * (v.scanPosition + delta) + kMixer4in1Glide * v.scanPosition -
                                         v.scanPosition) /
                       static_cast<float>(s.steps);
        widthStep = (keep * d.width + kMixer4in1Glide * v.width - v.width) / static_cast<float>(s.steps);
    }
    std::fill(s.peaks, s.peaks + 4, 0.f);
    float gainStep[4] = {};
    for (int32_t k = 0; k < s.steps; ++k)
    {
        const float value = HB_ChannelMixer::modulationValue(g, trigger, 4 * s.start + k);
        bool edge = false;
        if (value > onLevel && !v.high)
            v.high = 1, edge = !onRelease;
        else if (value < offLevel && v.high)
            v.high = 0, edge = onRelease;
        // An edge restarts the path and, in all three modes, makes the gains jump to their targets
        // at this step.
        if (edge && trigger > 0)
        {
            v.vectorTime = 0.0;
            v.snap = 1;
            v.running = 1;
        }
        // Sum and vector mode need one target per span, plus another when a trigger falls inside
        // it. Scan mode follows its modulation and glide in each step.
        if (k == 0 || v.snap || d.mode == kScanMode)
        {
            float target[4];
            const int32_t step = 4 * s.start + k;
            if (d.mode == kSum)
                for (int32_t i = 0; i < 4; ++i)
                    target[i] = std::clamp(
                        (d.volume[i].depth * HB_ChannelMixer::modulationValue(g, d.volume[i].source, step) +
                         d.volume[i].volume) *
                            0.01f,
                        0.f, 1.f);
            else if (d.mode == kScanMode)
            {
                float p = std::fmod(d.scanDepth * HB_ChannelMixer::modulationValue(g, d.scanSource, step) +
                                        v.scanPosition,
                                    4.f);
                // fmod keeps the sign, so -0.5 has to be moved up to 3.5 on the circle.
                if (p < 0.f) p += 4.f;
                const float w = std::clamp(
                    d.widthDepth * HB_ChannelMixer::modulationValue(g, d.widthSource, step) + v.width, 0.f,
                    4.f);
                for (int32_t i = 0; i < 4; ++i)
                    target[i] = blendGain(d.blend, i, p, w);
            }
            else
            {
                double tau = loopedTime(d.loopMode, s.segment, v.vectorTime);
                // With neither loop nor trigger there is no movement to time, so the point rests
                // at E.
                if (d.loopMode == 0 && d.triggerSource == 0) tau = std::numeric_limits<double>::infinity();
                double x, y;
                vectorPosition(d.path, s.segment, tau, s.xm, s.ym, x, y);
                // The counter moves only for the metered voice, and one position in 16 is handed
                // on.
                if (s.metered && v.publishCounter++ % 16 == 0)
                {
                    mPendingX.store(static_cast<float>(100.0 * x), std::memory_order_relaxed);
                    mPendingY.store(static_cast<float>(100.0 * y), std::memory_order_relaxed);
                    mPositionPending.store(true, std::memory_order_relaxed);
                }
                vectorGains(x, y, target);
            }
            if (v.snap)
            {
                // Gains, scan position and width land on their goals at once, so the ramps are
                // cleared too; otherwise the rest of the span would carry them past.
                std::copy(target, target + 4, v.gains);
                std::fill(gainStep, gainStep + 4, 0.f);
                v.snap = 0;
                v.scanPosition = d.scan;
                v.width = d.width;
                positionStep = widthStep = 0.f;
            }
            else
            {
                // Ramp per sample. Scan mode arrives within the 4 samples of this step, the other
                // modes at the end of the span: 1/16 for four steps still to go.
                const float f = d.mode == kScanMode ? 0.25f : 1.f / static_cast<float>(4 * (s.steps - k));
                for (int32_t i = 0; i < 4; ++i)
                    gainStep[i] = (target[i] - v.gains[i]) * f;
            }
            v.scanPosition += positionStep;
            // Keeps the position in 0 to 4, with 4 itself becoming 0, as wrapHalf and the windows
            // expect.
            if (v.scanPosition >= 4.f) v.scanPosition -= 4.f;
            if (v.scanPosition < 0.f) v.scanPosition += 4.f;
            v.width += widthStep;
        }
        for (int32_t n = 4 * k; n < 4 * k + 4; ++n)
        {
            float left = 0.f, right = 0.f;
            for (int32_t i = 0; i < 4; ++i)
            {
                v.gains[i] += gainStep[i];
                const float l = v.gains[i] * s.in[i][n],
                            r = v.gains[i] * s.in[i][n + HB_ChannelMixer::kBlockSamples];
                left += l;
                right += r;
                // Measured after the gain, so the meter shows what each input adds to the mix.
                s.peaks[i] = std::max(s.peaks[i], std::max(std::fabs(l), std::fabs(r)));
            }
            // Written only after all four inputs were read at this sample, so the output may share
            // a pair with an input. The mix replaces what the channel held.
            s.out[n] = left;
            s.out[n + HB_ChannelMixer::kBlockSamples] = right;
        }
    }
    if (s.metered)
    {
        // voices on several lanes meter at once: a glide step one of them loses is not seen
        for (int32_t i = 0; i < 4; ++i)
        {
            std::atomic_ref<float> meter(mMeters[i]);
            // A steady peak of 1 climbs from 0 to 0.1, 0.19, 0.271 and so on, one step per span.
            meter.store(keep * s.peaks[i] + kMixer4in1Glide * meter.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
        }
        // decayMeters counts its hold time from this tick.
        mLastMeterTick.store(g->totalTicks, std::memory_order_relaxed);
    }
    // The clock advances by the whole span after its gains are done, so the next span starts from
    // the new time. It stands still until a trigger edge has set running.
    if (v.running) v.vectorTime += 4.0 * s.steps * g->samplePeriodD;
}
