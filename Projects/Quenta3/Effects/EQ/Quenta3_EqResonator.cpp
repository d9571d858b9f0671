/*
 * Runs stereo audio through a set of filter bands in one of two modes. In the spectral mode the
 * bands are in series, and what a shelf or bell filter takes out is scaled, panned and added back;
 * in the resonator mode they are in parallel and their panned outputs are summed. Each block,
 * processBlock copies the parameters into mData, bandTargets derives coefficients and gains, and
 * both glide to their targets, or jump there when mReset is set. The module class builds the
 * parameter table and a description that points into it and follows the mode.
 */
#include "Effects/EQ/Quenta3_EqResonator.h"

#include "Core/Text/HB_NoteNames.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

using namespace Quenta3_EffectFrame;

namespace Quenta3_EqResonator
{

int32_t spectralShape(int32_t type) noexcept
{
    switch (type)
    {
    case kHighpass:
        return 0;
    case kLowShelf:
        return 5;
    case kBell:
        return 4;
    case kHighShelf:
        return 6;
    case kLowpass:
        return 1;
    default:
        return 8;
    }
}

int32_t resonatorShape(int32_t type) noexcept
{
    switch (type)
    {
    case kResHighpass:
        return 0;
    case kResBandpass:
        return 2;
    case kResLowpass:
        return 1;
    default:
        return 8;
    }
}

float fastLog2(float y) noexcept
{
    if (!(y > 0.f)) return 0.f;
    int e = 0;
    const float m = 2.f * std::frexp(y, &e); // 1 <= m < 2, y = m 2^(e - 1)
    return static_cast<float>(e - 1) + (-m / 3.f + 2.f) * m - 2.f / 3.f;
}

float highestPitch(float rate) noexcept
{
    return (fastLog2(rate / 2.f) - 8.7861328f) * 12.f + 69.f + 24.f;
}

// Twelve pitch units make an octave and pitch 93 is 440 Hz: (93 - 69) / 12 = 2, and 110 * 2^2 =
// 440. Pitches of 10 or less, and NaN, use the floor of about 3.6 Hz; high ones stop at the lower
// of 175 and highest.
float bandHz(float pitch, float highest) noexcept
{
    const float cap = std::min(175.f, highest);
    const float u = pitch > 10.f ? (std::min(pitch, cap) - 69.f) / 12.f : -59.f / 12.f;
    return 110.f * fastExp2Nearest(u);
}

} // namespace Quenta3_EqResonator

using namespace Quenta3_EqResonator;
using Voice = Quenta3_EqResonatorImpl::Quenta3_EqResonatorVoice;

namespace
{
// samples of faint states before a died resonance is cleared: the states are its whole memory
constexpr int32_t kFaintSpan = 4096;

enum class EqResponse
{
    kGainOnly,
    kHighPass,
    kLowPass,
    kBandPass,
    kNotch
};

// Each row lists g, k and the three mix values in the order startGlide uses. High-pass and notch
// carry -k in the mix, so a change of q has to glide the mix as well as k. kGainOnly takes the
// default row.
Coefficients eqMix(EqResponse r, float g, float k) noexcept
{
    switch (r)
    {
    case EqResponse::kLowPass:
        return {g, k, 0.f, 0.f, 1.f};
    case EqResponse::kBandPass:
        return {g, k, 0.f, 1.f, 0.f};
    case EqResponse::kHighPass:
        return {g, k, 1.f, -k, -1.f};
    case EqResponse::kNotch:
        return {g, k, 1.f, -k, 0.f};
    default:
        return {g, k, 1.f, 0.f, 0.f};
    }
}

// Returns the step per sample, with n above 0. It also changes current when the step is too small
// to move it: from 1 to 1.0000001 over 64 samples the step is lost in rounding, so current is set
// to the target and 0 is returned.
float eqGlide(float& current, float target, int32_t n) noexcept
{
    const float step = (target - current) / static_cast<float>(n);
    if (current + step == current) current = target;
    return current == target ? 0.f : step;
}

// 0 gives 0, 0.5 gives about 0.707 and 1 gives 1, so a centred input reaches both sides about 3 dB
// down.
float eqLaw(float x) noexcept
{
    return 1.829f * x - 0.829f * x * x;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The voice

Voice::Quenta3_EqResonatorVoice(Quenta3_EqResonatorImpl*) noexcept
{
}

void Voice::setupRate(float rate) noexcept
{
    // An unusable rate keeps the former one; attach and reset pass 0 when there are no globals.
    if (!(rate > 0.f) || !std::isfinite(rate)) return;
    mRate = rate;
    for (Band& band : mBand)
        band.highestPitch = highestPitch(rate);
}

void Voice::clearStates() noexcept
{
    for (Band& band : mBand)
        for (EqFilter& f : band.filter)
            f.ic1 = f.ic2 = 0.f;
    mResidue.cleared();
}

void Voice::noteStates() noexcept
{
    for (const Band& band : mBand)
        for (const EqFilter& f : band.filter)
        {
            mResidue.note(f.ic1);
            mResidue.note(f.ic2);
        }
}

void Voice::attach(globalData* g)
{
    setupRate(g ? g->sampleRate : 0.f);
    clearStates();
}

// The argument is ignored: reset() reads the rate from globals, which has to hold the new value by
// then.
void Voice::setSampleRate(float)
{
    reset();
}

void Voice::reset() noexcept
{
    setupRate(globals ? globals->sampleRate : 0.f);
    clearStates();
    mReset = true;
}

void Voice::start() noexcept
{
    clearStates();
    mReset = true;
}

void Voice::bandTargets(int32_t b, float tracking, int32_t n) noexcept
{
    Band& band = mBand[b];
    const BandData& p = mData.band[b];
    EqResponse response = EqResponse::kGainOnly;
    float q = finiteOr(p.q, 50.f);
    if (mData.mode == kSpectralPan)
    {
        // A shelf or bell is built from its complement: for the low shelf the high-pass keeps the
        // highs, and runSpectral scales the lows it removed. The high shelf does the same with a
        // low-pass and the bell with a notch.
        switch (p.filterType)
        {
        case kHighpass:
            response = EqResponse::kHighPass;
            break;
        case kLowShelf:
            response = EqResponse::kHighPass, q *= 0.25f;
            break;
        case kBell:
            response = EqResponse::kNotch;
            // A cut uses a lower q: 50 becomes 24.5. For q below 1 the result turns negative, but
            // it is squared further on, so the sign drops out.
            if (p.gain < 0.f) q = (q - 1.f) * 0.5f;
            break;
        case kHighShelf:
            response = EqResponse::kLowPass, q *= 0.25f;
            break;
        case kLowpass:
            response = EqResponse::kLowPass;
            break;
        default:
            break;
        }
        // Relies on low shelf, bell and high shelf having consecutive values. Active bands add the
        // removed part back; plain high-pass and low-pass bands pass on the filter output alone.
        band.active = p.filterType >= kLowShelf && p.filterType <= kHighShelf;
    }
    else
    {
        const EqResponse kResponses[4] = {EqResponse::kGainOnly, EqResponse::kHighPass, EqResponse::kBandPass,
                                          EqResponse::kLowPass};
        response =
            p.resonatorType >= 0 && p.resonatorType < 4 ? kResponses[p.resonatorType] : EqResponse::kGainOnly;
        band.active = p.resonatorType != kResOff;
    }
    float c = 0.25f * q;
    if (response == EqResponse::kBandPass) c *= 1.5f;
    // The divisor is at least 0.5, so k is at most 2. With q 0 it is 2; q 50 without the band-pass
    // factor gives c = 12.5 and k = 1 / 3.625, about 0.276.
    const float k = 1.f / (0.02f * c * c + 0.5f);
    // A frequency of 36 gives pitch 93, which bandHz turns into 440 Hz. getValueString adds the
    // same 57, as 21 + 36, and has to stay in step.
    const float pitch = finiteOr(p.frequency + tracking + mData.globalShift, 0.f) + 57.f;
    const float shift = finiteOr(p.shift, 0.f);
    for (int32_t side = 0; side < 2; ++side)
    {
        // Left and right move in opposite directions: at frequency 36 a shift of 12 puts left at
        // 880 Hz and right at 220 Hz.
        const float hz = bandHz(pitch + (side == 0 ? shift : -shift), band.highestPitch);
        band.target[side] = eqMix(response, std::tan(std::numbers::pi_v<float> * hz / mRate), k);
    }
    // Length 0 makes startGlide set the coefficients at once; setGains gets the real length
    // because it checks mReset itself.
    startGlide(band, mReset ? 0 : n);
    setGains(band, p, n);
}

void Voice::startGlide(Band& band, int32_t n) noexcept
{
    // A new block length counts as a change because the steps depend on it. processBlock leaves
    // the filters exactly on their targets after a glide, so a band with the same settings
    // compares equal and skips the work.
    bool changed = n != band.lastLength;
    for (int32_t side = 0; side < 2; ++side)
    {
        const Coefficients& t = band.target[side];
        const EqFilter& f = band.filter[side];
        changed =
            changed || t.g != band.lastG[side] || t.k != f.k || t.m0 != f.m0 || t.m1 != f.m1 || t.m2 != f.m2;
    }
    band.lastLength = n;
    band.lastG[0] = band.target[0].g;
    band.lastG[1] = band.target[1].g;
    if (!changed) return; // idle: the filters keep their coefficients
    band.gliding = false;
    for (int32_t side = 0; side < 2; ++side)
    {
        EqFilter& f = band.filter[side];
        const Coefficients& t = band.target[side];
        Coefficients& s = band.step[side];
        if (n <= 0)
        {
            f.g = t.g, f.k = t.k, f.m0 = t.m0, f.m1 = t.m1, f.m2 = t.m2;
            s = Coefficients{};
        }
        else
            s = Coefficients{eqGlide(f.g, t.g, n), eqGlide(f.k, t.k, n), eqGlide(f.m0, t.m0, n),
                             eqGlide(f.m1, t.m1, n), eqGlide(f.m2, t.m2, n)};
        band.gliding = band.gliding || s.g != 0.f || s.k != 0.f || s.m0 != 0.f || s.m1 != 0.f || s.m2 != 0.f;
        f.update();
    }
}

// Pan and width place the left input at a and the right input at b, from 0 for far left to 1 for
// far right. Pan 0 and width 100 give 0 and 1, so each channel keeps its side; width 0 puts both
// at 0.5. Pan 50 limits the width to 0.5, giving a = 0.5 and b = 1.
void Voice::setGains(Band& band, const BandData& p, int32_t n) noexcept
{
    const float gain =
        p.gain < -120.f || !std::isfinite(p.gain) ? 0.f : fastExp2Nearest(p.gain * 0.16562499f);
    const float pan = std::clamp(finiteOr(p.pan, 0.f) / 100.f, -1.f, 1.f);
    const float width = std::clamp(finiteOr(p.width, 100.f) / 100.f, 0.f, 1.f - std::fabs(pan));
    const float a = std::max(-1.f, pan - width) * 0.5f + 0.5f;
    const float b = std::min(1.f, pan + width) * 0.5f + 0.5f;
    // The order is left to left, left to right, right to left, right to right; both run methods
    // index the gains that way.
    const float target[4] = {gain * eqLaw(1.f - a), gain * eqLaw(a), gain * eqLaw(1.f - b), gain * eqLaw(b)};
    for (int32_t i = 0; i < 4; ++i)
    {
        if (mReset) band.gain[i] = target[i];
        band.gainStep[i] = mReset ? 0.f : (target[i] - band.gain[i]) / static_cast<float>(n);
    }
}

// Each band feeds the next. With gain factor 1, pan 0 and width 100 an active band gives back its
// input, since yl + (l - yl) = l, whatever its filter does.
void Voice::runSpectral(float& l, float& r) noexcept
{
    for (int32_t b = 0; b < kBands; ++b)
    {
        Band& band = mBand[b];
        float yl = band.filter[0].tick(l), yr = band.filter[1].tick(r);
        if (band.active)
        {
            float* g = band.gain;
            for (int32_t i = 0; i < 4; ++i)
                g[i] += band.gainStep[i];
            const float dl = l - yl, dr = r - yr;
            float tl = g[0] * dl + g[2] * dr, tr = g[1] * dl + g[3] * dr;
            // Mode 1 takes the pair as mid and side: left is their sum, right their difference.
            // The sum is held apart because tr still needs the old tl.
            if (mData.band[b].stereoMode == 1)
            {
                const float sum = tl + tr;
                tr = tl - tr;
                tl = sum;
            }
            yl += tl;
            yr += tr;
        }
        l = yl;
        r = yr;
    }
}

// All bands get the same input and there is no dry path, so the output is silent when every band
// is off.
void Voice::runResonator(float& l, float& r) noexcept
{
    float ol = 0.f, orr = 0.f;
    for (int32_t b = 0; b < kBands; ++b)
    {
        Band& band = mBand[b];
        const float yl = band.filter[0].tick(l), yr = band.filter[1].tick(r);
        float* g = band.gain;
        // Filters and gains advance in an inactive band too, so its states and gains are up to
        // date when it is switched on.
        for (int32_t i = 0; i < 4; ++i)
            g[i] += band.gainStep[i];
        if (!band.active) continue;
        const float m = g[0] * yl + g[2] * yr, s = g[1] * yl + g[3] * yr;
        if (mData.band[b].stereoMode == 1)
            ol += m + s, orr += m - s;
        else
            ol += m, orr += s;
    }
    l = ol;
    r = orr;
}

void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    StereoBlock io;
    if (!findStereoBlock(record, globals, start, count, io)) return;
    const void* block = record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (!block) return;
    std::memcpy(&mData, block, sizeof mData);
    const int32_t n = io.n;
    if (mData.mode != kSpectralPan && mData.mode != kResonator)
    {
        // an unknown mode: coefficients stay as they were and the output is silent
        std::fill(io.outL, io.outL + n, 0.f);
        std::fill(io.outR, io.outR + n, 0.f);
        return;
    }
    float tracking = 0.f;
    const int32_t source = mData.keySource;
    // A source value of 0.5 with track 100 gives 60 * 0.5 = 30 pitch units, two and a half
    // octaves. Without a usable source the tracking stays 0.
    if (globals->modSignals && source > 0 && source < globals->modSignalCount)
        tracking = 60.f * finiteOr(globals->modSignals[source][kValuesPerTick * (start + count) - 1], 0.f) *
                   finiteOr(mData.track, 0.f) / 100.f;
    for (int32_t b = 0; b < kBands; ++b)
        bandTargets(b, tracking, n);
    const bool resonator = mData.mode == kResonator;
    // a resonance that died cycles at the smallest floats: silence clears it, and the output is +0
    if (mResidue.hasDied(kFaintSpan) && Quenta3_TailResidue::silent(io.inL, io.inR, n)) clearStates();
    for (int32_t i = 0; i < n; ++i)
    {
        for (Band& band : mBand)
            if (band.gliding)
                for (int32_t side = 0; side < 2; ++side)
                {
                    EqFilter& f = band.filter[side];
                    const Coefficients& s = band.step[side];
                    f.g += s.g, f.k += s.k, f.m0 += s.m0, f.m1 += s.m1, f.m2 += s.m2;
                    f.update();
                }
        float l = finiteOr(io.inL[i], 0.f), r = finiteOr(io.inR[i], 0.f);
        if (resonator)
            runResonator(l, r);
        else
            runSpectral(l, r);
        io.outL[i] = l;
        io.outR[i] = r;
    }
    // Without this, rounding could leave the filters slightly off their targets, and startGlide
    // would see a change in the next block although no setting moved.
    for (Band& band : mBand)
        if (band.gliding)
        {
            // land exactly on the targets
            for (int32_t side = 0; side < 2; ++side)
            {
                EqFilter& f = band.filter[side];
                const Coefficients& t = band.target[side];
                f.g = t.g, f.k = t.k, f.m0 = t.m0, f.m1 = t.m1, f.m2 = t.m2;
                f.update();
            }
            band.gliding = false;
        }
    noteStates();
    mResidue.finishBlock(n);
    // Cleared last, because bandTargets and setGains read it earlier in the block. The early
    // returns above leave a pending reset in place for the next block.
    mReset = false;
}

// ---------------------------------------------------------------------------------------------
// The module

Quenta3_EqResonatorImpl::Quenta3_EqResonatorImpl(HB_AudioMan* owner, const char* name)
    : HB_AudioObjectTmpl(owner, name)
{
    setModuleProperties(kAOFlagActiveSwitch | kAOFlagSplittable, kNumParams, 2, 0, 0);
    setMeasured(true); // timed from the start, until the CPU reporter says otherwise
}

namespace
{
// The order of the rows is the parameter index: four general rows, then nine for each band, then
// three more. storageOffset, optionNames and init compute with that layout, so a row cannot be
// moved here alone.
std::vector<HB_parameter> eqTable()
{
    struct BandDefaults
    {
        int type, res;
        float freq, q;
    };
    // Filter type, resonator type, frequency and q. Bands 1, 4 and 6 start as low shelf, bell and
    // high shelf, which the default gain of 0 dB keeps neutral; as resonators, bands 2, 4 and 5
    // start as band-passes.
    static constexpr BandDefaults kDefaults[kBands] = {{2, 0, 10, 20}, {0, 2, 20, 50}, {0, 0, 30, 50},
                                                       {3, 2, 50, 50}, {0, 2, 70, 50}, {4, 0, 90, 20}};
    std::vector<HB_parameter> t;
    t.push_back(HB_parameter("EqDesc", "EqDescription", k_complex | (12u << 8), kUnitGeneric, 0, 8, 0)
                    .withFlags(0x400));
    t.push_back(
        HB_parameter("EqDeCh", "EqDescription Changed", k_int, kUnitGeneric, 0, 1, 0).withFlags(0x400));
    t.push_back(HB_parameter("Mode", "Mode", k_int, kUnitGeneric, 0, 1, 0).withFlags(0x84));
    t.push_back(HB_parameter("BSel", "Band Selected", k_int, kUnitGeneric, 0, 5, 0).withFlags(0));
    for (int b = 0; b < kBands; ++b)
    {
        const std::string s = "B" + std::to_string(b + 1), l = "Band " + std::to_string(b + 1) + " ";
        const BandDefaults& d = kDefaults[b];
        auto add = [&](const char* shortName, const char* longName, int type, int unit, float lo, float hi,
                       float def, uint32_t flags)
        {
            t.push_back(HB_parameter((s + shortName).c_str(), (l + longName).c_str(), uint32_t(type), unit,
                                     lo, hi, def)
                            .withFlags(flags));
        };
        add("FType", "Filter Type", k_int, kUnitGeneric, 0, 5, float(d.type), 0x4);
        add("BP", "Filter Type Resonator", k_int, kUnitGeneric, 0, 3, float(d.res), 0x4);
        add("StM", "Stereo Mode", k_int, kUnitGeneric, 0, 1, 0, 0x4);
        add("Freq", "Frequency", k_float, kUnitCustom, 0, 100, d.freq, 0xf);
        add("Gain", "Gain", k_float, kUnitDecibel, -24, 24, 0, 0xf);
        add("Q", "Q", k_float, kUnitGeneric, 0, 100, d.q, 0xf);
        add("Width", "Width", k_float, kUnitGeneric, 0, 100, 100, 0xf);
        add("Pan", "Pan", k_float, kUnitGeneric, -100, 100, 0, 0xf);
        add("FrqSh", "Stereo Shift", k_float, kUnitGeneric, -50, 50, 0, 0xf);
    }
    t.push_back(HB_parameter("KeySrc", "Pitch Source", k_int, kUnitGeneric, 0, 0, 0).withFlags(0x20014));
    t.push_back(HB_parameter("Track", "Track", k_float, kUnitGeneric, 0, 100, 0).withFlags(0xf));
    t.push_back(HB_parameter("GlobSh", "Global Frequency Shift", k_float, kUnitGeneric, -100, 100, 0)
                    .withFlags(0x10b));
    return t;
}
} // namespace

const HB_parameter* Quenta3_EqResonatorImpl::parameterTable()
{
    // built once, on first use from any thread
    static const std::vector<HB_parameter> table = eqTable();
    // init and updateMode keep pointers to these rows, so the vector must not change once it is
    // built.
    return table.data();
}

// With nine fields a band, index kBand1 + 11 is field 2 of the second band, its stereo mode.
// kFields has to follow the parameter order, whatever the order in the struct.
int32_t Quenta3_EqResonatorImpl::storageOffset(int32_t index) noexcept
{
    if (index >= kBand1 && index < kKeySource)
    {
        static constexpr int32_t kFields[kBandFields] = {
            offsetof(BandData, filterType), offsetof(BandData, resonatorType), offsetof(BandData, stereoMode),
            offsetof(BandData, frequency),  offsetof(BandData, gain),          offsetof(BandData, q),
            offsetof(BandData, width),      offsetof(BandData, pan),           offsetof(BandData, shift)};
        const int32_t b = (index - kBand1) / kBandFields;
        return static_cast<int32_t>(offsetof(Data, band) + sizeof(BandData) * size_t(b)) +
               kFields[(index - kBand1) % kBandFields];
    }
    switch (index)
    {
    case kEqChanged:
        return offsetof(Data, changed);
    case kMode:
        return offsetof(Data, mode);
    case kBandSelected:
        return offsetof(Data, bandSelected);
    case kKeySource:
        return offsetof(Data, keySource);
    case kTrack:
        return offsetof(Data, track);
    case kGlobalShift:
        return offsetof(Data, globalShift);
    default:
        return -1; // "EqDesc" lives in the module
    }
}

int32_t Quenta3_EqResonatorImpl::optionNames(int32_t index, const HB_Name32** names) noexcept
{
    static constexpr HB_Name32 kModes[2] = {"Spectral Pan", "Resonator"};
    static constexpr HB_Name32 kBandNames[kBands] = {"1", "2", "3", "4", "5", "6"};
    static constexpr HB_Name32 kTypes[6] = {"Off", "Highpass", "Low Shelf", "Bell", "High Shelf", "Lowpass"};
    static constexpr HB_Name32 kResTypes[4] = {"Off", "Highpass", "Bandpass", "Lowpass"};
    static constexpr HB_Name32 kStereo[2] = {"LR", "MS"};
    if (index == kMode) return *names = kModes, 2;
    if (index == kBandSelected) return *names = kBandNames, kBands;
    if (index < kBand1 || index >= kKeySource) return 0;
    switch ((index - kBand1) % kBandFields)
    {
    case kFilterType:
        return *names = kTypes, 6;
    case kResonatorType:
        return *names = kResTypes, 4;
    case kStereoMode:
        return *names = kStereo, 2;
    default:
        return 0;
    }
}

void* Quenta3_EqResonatorImpl::getParameterPointer(int32_t index)
{
    if (index == kEqDesc)
    {
        mDescriptionAddress = &mDescription; // constant by nature: a stray write is mended here
        return &mDescriptionAddress;
    }
    return HB_AudioObjectTmpl::getParameterPointer(index);
}

void Quenta3_EqResonatorImpl::init()
{
    HB_AudioObjectTmpl::init();
    if (mDescription.built) return;
    const HB_parameter* table = parameterTable();
    mDescription.bandCount = kBands;
    const char* name = getName() ? getName() : "";
    // The key is the name up to the colon, or the whole name if there is none, cut to leave room
    // for the terminator: "Eq1: Left" gives "Eq1".
    const size_t keyLength = std::min(std::strcspn(name, ":"), sizeof mKey - 1);
    std::memcpy(mKey, name, keyLength);
    mKey[keyLength] = '\0';
    mDescription.moduleKey = mKey;
    for (int32_t b = 0; b < kBands; ++b)
    {
        const int32_t first = kBand1 + kBandFields * b;
        mDescription.frequency[b] = &table[first + kFrequency];
        mDescription.gain[b] = &table[first + kGain];
        mDescription.q[b] = &table[first + kQ];
        mDescription.pan[b] = &table[first + kPan];
        mDescription.shift[b] = &table[first + kShift];
    }
    mDescription.bandSelector = &table[kBandSelected];
    mDescription.changedFlag = &table[kEqChanged];
    mDescription.mode = &table[kMode];
    const Data* d = static_cast<const Data*>(getDataBlock());
    updateMode(d ? d->mode : 0);
    mDescription.built = 1;
}

// The type pointers are cleared first, so an unknown mode leaves none behind, while bandShape
// keeps its last value. Pointers and shape function change together because type 2 is a low shelf
// in one mode and a band-pass in the other.
void Quenta3_EqResonatorImpl::updateMode(int64_t mode)
{
    std::fill(mDescription.bandType, mDescription.bandType + kBands, nullptr);
    if (mode != kSpectralPan && mode != kResonator)
    {
        HB_STD::debugPrint("Quenta3_EqResonator: unhandled mode %d", static_cast<int>(mode));
        return;
    }
    const HB_parameter* table = parameterTable();
    for (int32_t b = 0; b < kBands; ++b)
        mDescription.bandType[b] =
            &table[kBand1 + kBandFields * b + (mode == kSpectralPan ? kFilterType : kResonatorType)];
    mDescription.bandShape = mode == kSpectralPan ? &spectralShape : &resonatorShape;
}

void Quenta3_EqResonatorImpl::parameterChanged(int32_t* index, float* value, float* secondValue)
{
    HB_AudioObjectTmpl::parameterChanged(index, value, secondValue);
    if (!index || *index != kMode) return;
    const Data* d = static_cast<const Data*>(getDataBlock());
    // Rounds to the nearest mode, so 0.6 becomes 1; without a value the stored mode is used.
    updateMode(value ? static_cast<int64_t>(std::floor(*value + 0.5f)) : (d ? d->mode : 0));
    // With a data block the flag flips between 0 and 1, so a mode change shows as a new value;
    // which of the two it holds carries no meaning.
    setParameter(kEqChanged, true, d && d->changed == 0 ? 1.f : 0.f); // tells the view to read again
}

HB_ValueToString::ValueString Quenta3_EqResonatorImpl::getValueString(int32_t index, HB_ParamValue value)
{
    const float v = value.toFloat();
    if (index == kBandSelected)
        return HB_ValueToString::ValueString(std::to_string(static_cast<int>(v) + 1), "", "{value} {unit}");
    if (index < kBand1 || index >= kKeySource || (index - kBand1) % kBandFields != kFrequency)
        return HB_AudioObjectTmpl::getValueString(index, value);
    const float x = finiteOr(v, 0.f);
    // Frequency 48 gives note 48 + 21 + 12 = 81 and an exponent of (48 + 57 - 69) / 12 = 3, so 880
    // Hz, the same note. The text reflects the parameter alone, without tracking, stereo shift or
    // global shift.
    const int32_t note = static_cast<int32_t>(std::floor(x + 21.f + 0.5f)) + 12;
    const HB_ValueToString::ValueString name = HB_ValueToString::NoteConverter().convertInt(note, 0);
    const float hz = 110.f * fastExp2Nearest((x + 21.f + 36.f - 69.f) / 12.f);
    std::string text = std::string(name.value) + " (";
    if (hz < 1000.f)
    {
        const HB_ValueToString::ValueString h = HB_ValueToString::HertzConverter().convertFloat(hz, 0);
        text += std::string(h.value) + " " + h.unit;
    }
    else
        text += formatFixed(3, hz / 1000.f) + " kHz";
    return HB_ValueToString::ValueString(text + ")", "", "{value} {unit}");
}
