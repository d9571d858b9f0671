/*
 * Renders a two-operator frequency modulation voice in two lanes with feedback, external
 * modulation and optional converter colouring. render reads the parameters once per call into a
 * Block, sets the ramps towards their new targets, and runs upsampled input through operators
 * sample by sample before gains, converter and downsampling. Phases, ramps, filters and the last
 * outputs live in the Voice and carry over between calls. rearmVoices clears a voice's history and
 * sets a flag that makes the next render jump the ramps and set up the filters.
 */
#include "Oscillator/Quenta3_FMO.h"
#include "Oscillator/Q3O_ModulationRead.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "DSP/HB_FastPow2.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

namespace
{

using Q3O::modAt;

using FMO = Quenta3_FMO;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kFmoPi = std::numbers::pi;
// Samples per tick: render reads the pitch source once for each such stretch.
constexpr int kChunk = 16;

HB_parameter number(const char* key, const char* name, float lo, float hi, float value,
                    int32_t unit = kUnitGeneric)
{
    return HB_parameter(key, name, k_float, unit, lo, hi, value).withFlags(0x0F);
}

HB_parameter choice(const char* key, const char* name, int32_t hi, int32_t value, int32_t lo = 0)
{
    return HB_parameter(key, name, k_int, kUnitGeneric, static_cast<float>(lo), static_cast<float>(hi),
                        static_cast<float>(value))
        .withFlags(0x04);
}

// The range is 0 to 0 here. The link names the depth parameter, which in turn links to the value
// it moves: "PiMSrc" to "PiMDpt" to "Pitch".
HB_parameter source(const char* key, const char* name, const char* depth, uint32_t flags = 0x14)
{
    return HB_parameter(key, name, k_int, kUnitGeneric, 0.f, 0.f, 0.f).withFlags(flags).withLinkedName(depth);
}

HB_parameter depth(const char* key, const char* name, float range, const char* target)
{
    return number(key, name, -range, range, 0.f).withLinkedName(target);
}

// The position in this list is the parameter index: getParamInfo looks entries up by it, and the
// stored values are read with the same numbers. Inserting or moving an entry breaks that match.
const std::vector<HB_parameter>& table()
{
    static const std::vector<HB_parameter> t = {
        source("PSrc", "Pitch Source", "", 0x20014),
        number("Pitch", "Tune", -48.f, 48.f, 0.f),
        source("PiMSrc", "Tune Mod Source", "PiMDpt"),
        depth("PiMDpt", "Tune Mod Depth", 48.f, "Pitch"),
        number("Ratio", "Ratio", -25.f, 25.f, 0.f, kUnitCustom),
        source("RtSrc", "Ratio Mod Source", "RtDpt"),
        depth("RtDpt", "Ratio Mod Depth", 25.f, "Ratio"),
        choice("FMType", "FM Type", 2, 0),
        number("FM", "FM Index", 0.f, 100.f, 0.f),
        source("FMSrc", "FM Mod Source", "FMDpt"),
        depth("FMDpt", "FM Mod Depth", 100.f, "FM"),
        choice("FBType", "Feedback Type", 1, 0),
        choice("FBRoute", "Feedback Routing", 2, 0),
        number("FB", "Feedback", 0.f, 100.f, 0.f),
        source("FBSrc", "Feedback Mod Source", "FBDpt"),
        depth("FBDpt", "Feedback Mod Depth", 100.f, "FB"),
        choice("ExtType", "External Mod Type", 2, 0),
        choice("ExtTrgt", "External Target", 1, 0),
        number("Ext", "Input", 0.f, 100.f, 0.f),
        source("ExtSrc", "External Mod Source", "ExtDpt"),
        depth("ExtDpt", "External Mod Depth", 100.f, "Ext"),
        number("Vol", "Carrier Volume", 0.f, 100.f, 50.f),
        source("VolSrc", "Volume Mod Source", "VolDpt"),
        depth("VolDpt", "Volume Mod Depth", 100.f, "Vol"),
        number("Pan", "Pan", -100.f, 100.f, 0.f),
        source("PanSrc", "Pan Mod Source", "PanDpt"),
        depth("PanDpt", "Pan Mod Depth", 100.f, "Pan"),
        choice("Voices", "Stereo", 2, 1, 1),
        number("Detune", "Detune", -100.f, 100.f, 0.f, kUnitCent),
        source("DetSrc", "Detune Mod Source", "DetDpt"),
        depth("DetDpt", "Detune Mod Depth", 100.f, "Detune"),
        number("Width", "Width", 0.f, 100.f, 50.f),
        source("WidSrc", "Width Mod Source", "WidDpt"),
        depth("WidDpt", "Width Mod Depth", 100.f, "Width"),
        choice("Qual", "Quality", 3, 2),
        choice("FB*Vol", "Feedback x Volume", 1, 0),
    };
    return t;
}

// The position of a name is the stored value that blockConstants compares with, so these lists
// cannot be reordered alone. "Voices" is the exception: it runs from 1 to 2, and 2 means stereo.
const HB_Name32 kFMTypes[] = {"DX", "TZFM", "ModFM"};
const HB_Name32 kFeedbackTypes[] = {"DX", "DX^2"};
const HB_Name32 kRoutings[] = {"Carrier -> Carrier", "Carrier -> Modulator", "Modulator -> Modulator"};
const HB_Name32 kExtTypes[] = {"DX", "TZFM", "Dry"};
const HB_Name32 kExtTargets[] = {"Carrier", "Modulator"};
const HB_Name32 kStereo[] = {"Off", "On"};
const HB_Name32 kQualities[] = {"Ancient", "Retro", "Classic", "Modern"};

// Takes the list by reference so that its length is part of the type and the count cannot drift
// from the names. Callers may pass null to get the count alone.
template <size_t n> int32_t answer(const HB_Name32 (&list)[n], const HB_Name32** names)
{
    if (names) *names = list;
    return static_cast<int32_t>(n);
}

// floor for the operators' phases: a truncation and one correction (the library call is the
// render's largest cost on the base instruction set); values too large to carry a fraction, or
// not numbers, give 0.
inline double floorOf(double x) noexcept
{
    // The negated comparison also catches values that are not numbers, and it keeps the integer
    // cast below within range.
    if (!(std::fabs(x) < 1e15)) return 0.0;
    // The cast cuts towards zero, which is one too high for negative fractions: -2.3 becomes -2
    // and is corrected to -3.
    const auto t = static_cast<double>(static_cast<int64_t>(x));
    return t > x ? t - 1.0 : t;
}

// sin(2 pi x) as cos(2 pi x - pi/2), folded into -pi/2..pi/2, a polynomial in double.
inline double sine(double x) noexcept
{
    double a = kTwoPi * (x - floorOf(x)) - kFmoPi * 0.5;
    if (a > kFmoPi) a -= kTwoPi;
    if (a < -kFmoPi) a += kTwoPi;
    double sign = 1.0;
    // The polynomial is good near 0, so the outer half is mirrored inwards with the sign turned.
    // For x = 0.75 the angle is pi, which folds to 0 and gives -1.
    if (std::fabs(a) > kFmoPi * 0.5)
    {
        a = kFmoPi - std::fabs(a);
        sign = -1.0;
    }
    const double a2 = a * a;
    return sign *
           (1.0 + a2 * (-0.4999999963 +
                        a2 * (0.0416666418 + a2 * (-0.0013888397 + a2 * (2.47609e-5 - 2.605e-7 * a2)))));
}

// e^y through 2^(y / ln 2) with the cubic in double precision; y is at most 0 here.
double fastExp(double y) noexcept
{
    // Splits the exponent into a whole part, applied by ldexp, and a fraction in 0 to 1 for the
    // cubic. At y = 0 both are 0 and the result is exactly 1; the cap keeps the cubic below 2.
    const double x = y / 0.6931471805599453;
    const double n = std::floor(x);
    const double f = x - n;
    const double m = std::min(
        ((0.07944023841053369 * f + 0.224494337302845) * f + 0.6960656421638072) * f + 1.0, 1.99999999999);
    return std::ldexp(m, static_cast<int>(n));
}

// Pan curve for positions 0 to 1: it gives 0 at 0, 1 at 1 and about 0.707 at 0.5, so a centred
// sound keeps its power with no trigonometry.
float law(float x) noexcept
{
    return 1.829f * x - 0.829f * x * x;
}

// For parameters stored as floats. A value that is not finite reads as 0, so it cannot get into
// the ramps; choices and sources are read as integers instead.
float valueOf(const FMO::Params& p, int32_t index) noexcept
{
    return std::isfinite(p.v[index].f) ? p.v[index].f : 0.0f;
}

// Clears the state as well as setting the coefficients, so it belongs to a re-armed voice and not
// to a sounding one.
void setFilter(FMO::ConverterFilter& f, float rate) noexcept
{
    f.s1 = f.s2 = 0.0f;
    f.rate = rate;
    f.inverseRate = 1.0f / rate;
    // 16 kHz, held below half the rate for rates under 32 kHz
    f.g = std::tan(std::min(50265.484f / rate, 1.55f));
    f.k = 1.6f;
    f.a = f.g / ((f.g + f.k) * f.g + 1.0f);
    f.c2 = (-f.k - f.g) * f.a;
    f.c3 = f.a * f.g;
}

// One step of a two-pole low-pass whose states move by twice the computed half step. For a steady
// input the difference d and s1 settle at 0 and the output equals the input.
float lowPass(FMO::ConverterFilter& f, float y) noexcept
{
    const float d = y - f.s2;
    const float t1 = f.c2 * f.s1 + f.a * d;
    const float t2 = f.a * f.s1 + f.c3 * d;
    f.s1 += 2.0f * t1;
    const float lp = f.s2 + t2;
    f.s2 = lp + t2;
    return lp;
}

// Everything one call works with that stays for the whole call.
struct Block
{
    // The modulation types become weights of 0 or 1, so operators can add up all the paths without
    // a branch for each type.
    double wDX = 0, wTZ = 0, dry = 0, extTZc = 0, extTZm = 0, extPMc = 0, extPMm = 0;
    bool modFM = false;
    int route = 0;
    bool squared = false, fbVol = false, stereo = false;
    int quality = 2;
    float levels = 0.f, offset = 0.f;
};

Block blockConstants(const FMO::Params& p) noexcept
{
    Block b;
    const int32_t type = p.v[FMO::kFMType].i;
    b.wDX = type == 0 ? 1.0 : 0.0;
    b.wTZ = type == 1 ? 1.0 : 0.0;
    b.modFM = type == 2;
    const int32_t ext = p.v[FMO::kExtType].i;
    const bool carrier = p.v[FMO::kExtTrgt].i == 0;
    b.dry = ext == 2 ? 1.0 : 0.0;
    b.extTZc = ext == 1 && carrier ? 1.0 : 0.0;
    // Carries its factor of 10 here because operators multiplies the carrier's frequency terms by
    // 10 itself; both targets thus get the same depth.
    b.extTZm = ext == 1 && !carrier ? 10.0 : 0.0;
    b.extPMc = ext == 0 && carrier ? 1.0 : 0.0;
    b.extPMm = ext == 0 && !carrier ? 1.0 : 0.0;
    // Held to the known routings, since operators picks the feedback path by comparing this
    // number.
    b.route = std::clamp(p.v[FMO::kFBRoute].i, 0, 2);
    b.squared = p.v[FMO::kFBType].i == 1;
    b.fbVol = p.v[FMO::kFBxVol].i == 1;
    // The values are 1 and 2, so an even one means stereo.
    b.stereo = (p.v[FMO::kVoices].i & 1) == 0;
    b.quality = std::clamp(p.v[FMO::kQual].i, 0, 3);
    // Resolution and offset of the converter stage, which render applies to qualities 0 and 1
    // alone.
    b.levels = b.quality == 0 ? 500.f : 2000.f;
    b.offset = b.quality == 0 ? 0.01f : 0.003f;
    return b;
}

void setRamps(FMO::Voice& v, const FMO::Params& p, const globalData& g, int q, int samples) noexcept
{
    // A value plus its depth times the source at control index q: volume 50 with depth 20 and a
    // source at 0.5 gives 60.
    const auto mod = [&](int32_t value, int32_t src, int32_t dpt)
    { return valueOf(p, value) + valueOf(p, dpt) * modAt(g, p.v[src].i, q); };
    // The order must be that of the kRamp names, which index the ramps everywhere else. Index and
    // external amounts are scaled so that their later squaring gives the range: 100 becomes 2.5
    // and 4, squared 6.25 and 16.
    const float targets[FMO::kNumRamps] = {
        mod(FMO::kPitch, FMO::kPiMSrc, FMO::kPiMDpt),       mod(FMO::kRatio, FMO::kRtSrc, FMO::kRtDpt),
        mod(FMO::kFM, FMO::kFMSrc, FMO::kFMDpt) * 0.025f,   mod(FMO::kFB, FMO::kFBSrc, FMO::kFBDpt) * 0.0066f,
        mod(FMO::kExt, FMO::kExtSrc, FMO::kExtDpt) * 0.04f, mod(FMO::kVol, FMO::kVolSrc, FMO::kVolDpt),
        mod(FMO::kPan, FMO::kPanSrc, FMO::kPanDpt),         mod(FMO::kDetune, FMO::kDetSrc, FMO::kDetDpt),
        mod(FMO::kWidth, FMO::kWidSrc, FMO::kWidDpt)};
    for (int r = 0; r < FMO::kNumRamps; ++r)
    {
        FMO::Ramp& ramp = v.ramps[r];
        ramp.target = targets[r];
        // Without this a current value that is not finite would spoil the increment and stay in
        // the ramp for good.
        if (!std::isfinite(ramp.current)) ramp.current = ramp.target;
        float inc = 0.0f;
        // A re-armed voice takes the target at once instead of gliding from the values of its
        // previous sound.
        if (!(v.rearm != 0 || samples == 0 || ramp.target == ramp.current))
            inc = (ramp.target - ramp.current) / static_cast<float>(samples);
        // A step too small to change the target in float precision counts as arrived: at 100 a
        // step of 0.000001 is lost. Setting it to exactly 0 also lets render skip the
        // recalculations tied to that ramp.
        if (inc == 0.0f || ramp.target + inc == ramp.target)
        {
            ramp.current = ramp.target;
            inc = 0.0f;
        }
        ramp.increment = inc;
        ramp.blockCurrent = ramp.current;
        ramp.blockIncrement = inc;
    }
}

// Changes values that render may have cached, so the caller has to recompute detune, gains and
// frequency afterwards.
void jumpRamps(FMO::Voice& v) noexcept
{
    for (FMO::Ramp& ramp : v.ramps)
    {
        ramp.current = ramp.target;
        ramp.increment = 0.0f;
    }
}

// Output gains: stereo four (left lane to left and right, right lane to left and right), mono two.
void setGains(FMO::Voice& v, const Block& b) noexcept
{
    // Full volume gives 0.51 per lane; render doubles the single lane in mono, so both modes reach
    // the same level when the width is 0.
    const float volume = static_cast<float>(v.ramps[FMO::kRampVolume].current * 0.51f) * 0.01f;
    const float pan = v.ramps[FMO::kRampPan].current;
    if (b.stereo)
    {
        // The lanes sit at pan minus and plus the width, and the width is limited to the room left
        // beside the pan. Pan 50 with width 100 has room for 0.5, which puts one lane in the
        // centre and the other hard right.
        const float z = std::clamp(pan * 0.01f, -1.0f, 1.0f);
        const float s =
            std::max(0.0f, std::min(1.0f - std::fabs(z), v.ramps[FMO::kRampWidth].current * 0.01f));
        const float x0 = std::max(z - s, -1.0f) * 0.5f + 0.5f;
        const float x1 = std::min(z + s, 1.0f) * 0.5f + 0.5f;
        v.gains[0] = volume * law(1.0f - x0);
        v.gains[1] = volume * law(x0);
        v.gains[2] = volume * law(1.0f - x1);
        v.gains[3] = volume * law(x1);
        return;
    }
    // Maps pan -100 to 100 onto 0 to 1. This branch fills gains 4 and 5, the stereo one 0 to 3,
    // and render reads the set that matches the same flag.
    const float position = std::clamp(pan * 0.005f + 0.5f, 0.0f, 1.0f);
    v.gains[4] = volume * law(1.0f - position);
    v.gains[5] = volume * law(position);
}

// Restarts a sounding voice at phase 0 with the ramps at their targets. The operators' last
// outputs are not cleared here; render replaces the carrier sample with 0 itself.
void resetVoice(FMO::Voice& v) noexcept
{
    jumpRamps(v);
    for (int lane = 0; lane < 2; ++lane)
    {
        v.filters[lane].s1 = v.filters[lane].s2 = 0.0f;
        v.carrierPhase[lane] = v.modulatorPhase[lane] = 0.0;
    }
}

// One oversampled sample of both lanes: the two carrier outputs.
void operators(FMO::Voice& v, const Block& b, double f, const double detune[2], const float x[2],
               double out[2]) noexcept
{
    // The index is used squared, which makes the lower part of the control finer: half the setting
    // gives a quarter of the depth.
    const double index = v.ramps[FMO::kRampIndex].current;
    const double index2 = index * index;
    const double fb = v.ramps[FMO::kRampFeedback].current;
    const double ext = v.ramps[FMO::kRampExternal].current;
    const double ratio = v.ramps[FMO::kRampRatio].current;
    // A positive ratio speeds up the modulator, a negative one the carrier, and the other keeps
    // the base frequency. Ratio -2 runs the carrier at three times f, which ratioText shows as
    // "3.00 : 1".
    const double fCarrier = ratio >= 0.0 ? f : f * (1.0 - ratio);
    const double fModulator = ratio >= 0.0 ? f * (1.0 + ratio) : f;
    for (int lane = 0; lane < 2; ++lane)
    {
        // Feedback is the mean of the last two outputs, which damps the sample-to-sample flipping
        // that strong feedback tends towards.
        double fbM = 0.5 * (v.modulator[lane] + v.modulatorPrevious[lane]);
        double fbC = 0.5 * (v.carrier[lane] + v.carrierPrevious[lane]);
        if (b.squared)
        {
            fbM *= fbM;
            fbC *= fbC;
        }
        if (b.fbVol)
        {
            // Feedback follows the strength of the operator it is taken from: the modulator route
            // scales with the index, the carrier routes with the volume.
            const double scale = b.route == 2 ? 0.4 * index2 : v.ramps[FMO::kRampVolume].current * 0.01;
            fbM *= scale;
            fbC *= scale;
        }
        const double modulatorTerm = b.route == 1 ? fbC : (b.route == 2 ? fbM : 0.0);
        const double carrierTerm = b.route == 0 ? fbC : 0.0;
        // The external amount is squared like the index, then multiplied by this lane's input
        // sample.
        const double e = ext * ext * x[lane];

        double mp = v.modulatorPhase[lane] + fModulator * detune[lane] * (1.0 + b.extTZm * e);
        mp = mp + 32.0;
        mp -= floorOf(mp);
        // A phase that is not finite restarts at 0; kept, it would spoil all later samples, as the
        // phase feeds itself.
        v.modulatorPhase[lane] = std::isfinite(mp) ? mp : 0.0;
        const double pm = fb * modulatorTerm + b.extPMm * e;
        // The modulator is computed first because the carrier below uses this sample's m. Phase
        // modulation is added for the lookup alone and does not build up in the stored phase.
        const double m = sine(v.modulatorPhase[lane] + ((pm + 32.0) - floorOf(pm + 32.0)));

        // The factor may go below 0, and the phase then runs backwards. With the FM control at 50
        // the squared index is 1.5625, so m = -1 gives 1 - 15.625 = -14.625 times the frequency.
        double cp = v.carrierPhase[lane] +
                    fCarrier * detune[lane] * (1.0 + 10.0 * (b.wTZ * index2 * m + b.extTZc * e));
        // The stored phase plus offsets that last for this sample: modulator, external input and
        // the carrier's own feedback.
        const double psi = cp + b.wDX * index2 * m + b.extPMc * e + fb * carrierTerm;
        double whole = floorOf(psi);
        if (psi < 0.0) whole -= 1.0;
        // Removes whole turns counted from the modulated phase, so the stored one may lie outside
        // 0 to 1: 0.9 with an offset of 0.3 gives 1.2 and stores -0.1. Only whole numbers are
        // taken off, so the sine is unaffected.
        cp -= whole;
        v.carrierPhase[lane] = std::isfinite(cp) ? cp : 0.0;
        double c = std::isfinite(psi) ? sine(psi - floorOf(psi)) : 0.0;
        // Scales the carrier, lifted to 0 to 2, by an exponential of the modulator. At m = 1 the
        // exponent is 0 and the carrier is unchanged; below that it is pulled towards -1. The
        // clamp keeps the argument at or below 0, as fastExp needs.
        if (b.modFM) c = (c + 1.0) * fastExp(std::clamp(10.0 * index2 * (m - 1.0), -8.0, 0.0)) - 1.0;

        // The modulator's history moves on here. The carrier's is left to render, which may still
        // replace the sample with 0 on a reset.
        v.modulatorPrevious[lane] = v.modulator[lane];
        v.modulator[lane] = std::isfinite(m) ? m : 0.0;
        out[lane] = c;
    }
}

// Coarse converter colouring: cut to a fixed number of levels, shift a middle band of magnitudes,
// then filter. The order matters, as the low-pass smooths the steps made before it.
float convert(FMO::ConverterFilter& f, const Block& b, float volume, float y) noexcept
{
    // Cuts towards zero: with 500 levels 0.2537 becomes 126 / 500 = 0.252.
    y = std::trunc(y * b.levels) / b.levels;
    // The shift grows with the volume setting, not with the sample: at volume 100 and offset 0.01
    // it is 0.03.
    if (std::fabs(y) > 0.15f && std::fabs(y) < 0.33f) y -= volume * 0.03f * b.offset;
    return lowPass(f, y);
}

// The last control index (of the call's 4 per tick) whose trigger value is exactly 1.0, or -1.
int findReset(const globalData& g, int32_t row, int start, int count) noexcept
{
    // Row 0 and rows outside the table mean that there is no trigger to look for.
    if (row <= 0 || g.modSignals == nullptr || row >= g.modSignalCount) return -1;
    int found = -1;
    for (int j = 0; j < 4 * count; ++j)
        if (g.modSignals[row][std::min(start * 4 + j, 15)] == 1.0f) found = j;
    return found;
}

} // namespace

Quenta3_FMO::Quenta3_FMO(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
    setModuleProperties(kTypeFlags, kNumParams, 2, 0, 0);
}

void Quenta3_FMO::init()
{
    HB_AudioMan* owner = getOwner();
    // Row 0 stands for no trigger source, and render then skips the search for a reset.
    mTriggerSource = owner != nullptr ? owner->findModulationSource("Trigger") : 0;
    rearmVoices();
}

void Quenta3_FMO::activate()
{
    rearmVoices();
}

// Leaves the actual set-up to the next render, which knows the sample rate and the ramp targets
// and reads the flag set here.
void Quenta3_FMO::rearmVoices() noexcept
{
    // A slot exists for each voice of each replication; slots without voice data are skipped.
    const int32_t slots = getVoiceCount() * getReplicationCount();
    for (int32_t s = 0; s < slots; ++s)
        if (auto* v = static_cast<Voice*>(getSlotVoiceData(s)))
        {
            // the feedback history too: a start-over's first note feeds back nothing of the sound before
            for (int lane = 0; lane < 2; ++lane)
                v->carrierPhase[lane] = v->modulatorPhase[lane] = v->carrier[lane] =
                    v->carrierPrevious[lane] = v->modulator[lane] = v->modulatorPrevious[lane] = 0.0;
            v->rearm = 1;
        }
}

const HB_parameter* Quenta3_FMO::getParamInfo(int32_t index)
{
    // Checked against the range before the list is indexed, so an unknown index gives null.
    return index >= 0 && index < kNumParams ? &table()[static_cast<size_t>(index)] : nullptr;
}

int32_t Quenta3_FMO::getOptionNames(int32_t index, const HB_Name32** names)
{
    switch (index)
    {
    case kFMType:
        return answer(kFMTypes, names);
    case kFBType:
        return answer(kFeedbackTypes, names);
    case kFBRoute:
        return answer(kRoutings, names);
    case kExtType:
        return answer(kExtTypes, names);
    case kExtTrgt:
        return answer(kExtTargets, names);
    case kVoices:
        return answer(kStereo, names);
    case kQual:
        return answer(kQualities, names);
    default:
        if (names) *names = nullptr;
        return 0;
    }
}

// Hands out the address inside the live parameter block, so writing through it changes what the
// next render reads; null when the block is absent or the index unknown.
void* Quenta3_FMO::getParameterPointer(int32_t index)
{
    auto* params = static_cast<Params*>(getDataBlock());
    return index >= 0 && index < kNumParams && params != nullptr ? &params->v[index] : nullptr;
}

// Writes the ratio as operators applies it: 0.5 reads "1 : 1.50", -2 reads "3.00 : 1" and 0 reads
// "1 : 1".
void Quenta3_FMO::ratioText(float r, char* out, size_t size) noexcept
{
    if (r >= 0.0f)
    {
        const float x = r + 1.0f;
        if (x == 1.0f)
            std::snprintf(out, size, "1 : 1");
        else
            std::snprintf(out, size, "1 : %.2f", static_cast<double>(x));
        return;
    }
    const float y = 1.0f - r;
    if (y == 1.0f)
        std::snprintf(out, size, "1 : 1");
    else
        std::snprintf(out, size, "%.2f : 1", static_cast<double>(y));
}

HB_ValueToString::ValueString Quenta3_FMO::getValueString(int32_t index, HB_ParamValue value)
{
    if (index != kRatio) return HB_AudioObject::getValueString(index, value);
    char text[64];
    ratioText(value.toFloat(), text, sizeof(text));
    return HB_ValueToString::ValueString(text, "", "{value}");
}

// Stereo spreads the lanes apart, mono moves both together by half the exponent. Detune 100 gives
// factors of about 0.891 and 1.122 in stereo and 1.059 twice in mono.
std::pair<double, double> Quenta3_FMO::getDetuneFactors(int32_t stereo, float detune) noexcept
{
    const double d = static_cast<double>(detune) / 600.0;
    if (stereo >= 2) return {static_cast<float>(std::exp2(-d)), static_cast<float>(std::exp2(d))};
    const auto both = static_cast<double>(static_cast<float>(std::exp2(d / 2.0)));
    return {both, both};
}

HB_ProcessFunction Quenta3_FMO::getProcessFunction(globalData*)
{
    return &Quenta3_FMO::render;
}

void Quenta3_FMO::render(int32_t* startPtr, int32_t* countPtr, circuitModule* record, globalData* g) noexcept
{
    if (record == nullptr || g == nullptr || startPtr == nullptr || countPtr == nullptr) return;
    auto* fmo = static_cast<Quenta3_FMO*>(record->module);
    auto* voice = static_cast<Voice*>(record->voiceData);
    auto* params = static_cast<const Params*>(record->dataBlock);
    Quenta3_EffectFrame::StereoBlock io;
    if (fmo == nullptr || voice == nullptr || params == nullptr) return;
    const int start = *startPtr;
    const int count = *countPtr;
    // Gives up before any voice state is changed, so a call without usable channels leaves phases
    // and ramps as they were.
    if (!Quenta3_EffectFrame::findStereoBlock(record, g, start, count, io)) return;
    Voice& v = *voice;
    const Params& p = *params;
    const float rate = g->sampleRate > 0.0f ? g->sampleRate : 48000.0f;
    const Block b = blockConstants(p);
    // Quality 3 runs the operators at twice the rate; ramp lengths, the frequency and the reset
    // position all have to take this factor in.
    const int os = b.quality == 3 ? 2 : 1;
    const int n = io.n;

    // Done at any quality, although the converter is used below 2: a later change of quality then
    // finds filters with valid coefficients.
    if (v.rearm != 0)
        for (ConverterFilter& f : v.filters)
            setFilter(f, rate);
    const auto now = static_cast<int64_t>(g->totalTicks) + start;
    // True when the last call ended at the tick where this one begins, so the voice has been
    // sounding without a gap. A trigger is looked for only after a gap.
    const bool resumed = v.endTick == now;
    v.endTick = now + count;
    // Out of reach unless a reset sets it lower: the buffer holds at most 64 * 2 samples, and the
    // countdown would reach 0 after the last of them.
    int countdown = 128;
    int resetAt = -1;
    if (!resumed && fmo->mTriggerSource > 0)
    {
        const int j = findReset(*g, fmo->mTriggerSource, start, count);
        if (j >= 0)
        {
            // One control value covers four samples, and the countdown runs in oversampled ones: j
            // = 5 at double rate gives 40, while resetAt stays at 20 in plain samples.
            countdown = 4 * j * os;
            resetAt = 4 * j;
        }
    }
    // Aims at the last control value of the call and spreads the way there over all oversampled
    // samples. It has to precede the flags below, which read the increments.
    setRamps(v, p, *g, (start + count) * 4 - 1, n * os);

    // Interleaved left and right for up to 64 samples at double rate. The loop reads the input
    // from a frame and writes the output back into the same place.
    alignas(16) float buffer[2 * 64 * 2];
    v.input.upsampleWithResetAt(buffer, io.inL, io.inR, n, os, resetAt);
    double detune[2];
    float* frame = buffer;
    // detune factors, gains and frequency change only with their ramps (or a reset's jump)
    const bool detuneMoves = v.ramps[kRampDetune].increment != 0.0f;
    const bool gainsMove = v.ramps[kRampVolume].increment != 0.0f || v.ramps[kRampPan].increment != 0.0f ||
                           v.ramps[kRampWidth].increment != 0.0f;
    const bool tuneMoves = v.ramps[kRampTune].increment != 0.0f;
    // Starts true because detune, gains and frequency are not yet computed in this call; the first
    // sample fills them in.
    bool jumped = true;
    double f = 0.0;
    for (int chunk = 0; chunk < n / kChunk; ++chunk)
    {
        // The last of the tick's four control values. The pitch is held for the tick and not
        // ramped, so newPitch forces one new frequency per chunk.
        const float pitch = modAt(*g, p.v[kPSrc].i, (start + chunk) * 4 + 3);
        bool newPitch = true;
        for (int s = 0; s < kChunk * os; ++s, frame += 2)
        {
            // Stepped before use, so the last sample of the call works with the target itself, up
            // to rounding.
            for (Ramp& ramp : v.ramps)
                ramp.current += ramp.increment;
            if (jumped || detuneMoves)
            {
                const auto factors = getDetuneFactors(p.v[kVoices].i, v.ramps[kRampDetune].current);
                detune[0] = factors.first;
                detune[1] = factors.second;
            }
            if (jumped || gainsMove) setGains(v, b);
            if (jumped || tuneMoves || newPitch)
            {
                // A pitch source of 0 stands for key 60: 110 * 2^((60 + 24 - 69) / 12) is about
                // 261.6 Hz. Dividing by the oversampled rate makes f the phase step per sample.
                const float key = 60.0f * pitch + 60.0f + v.ramps[kRampTune].current;
                f = 110.0 * HB_Pitch::fastPow2((key + 24.0f - 69.0f) / 12.0f) / (rate * os);
            }
            jumped = newPitch = false;
            // A bad input sample is replaced by 0 before it can reach the phases through the
            // external modulation.
            const float x[2] = {std::isfinite(frame[0]) ? frame[0] : 0.0f,
                                std::isfinite(frame[1]) ? frame[1] : 0.0f};
            double c[2];
            operators(v, b, f, detune, x, c);
            // The reset sample itself is silent. jumped makes the next sample recompute what
            // depends on the ramps, and 640 is more than a call can count down, so one call resets
            // at most once.
            if (countdown <= 0)
            {
                resetVoice(v);
                jumped = true;
                c[0] = c[1] = 0.0;
                countdown = 640;
            }
            --countdown;
            for (int lane = 0; lane < 2; ++lane)
            {
                // Stored after the reset check, so the feedback sees the 0 and not the discarded
                // carrier sample.
                v.carrierPrevious[lane] = v.carrier[lane];
                v.carrier[lane] = c[lane];
            }
            float y[2];
            if (b.stereo)
            {
                y[0] = static_cast<float>(v.gains[0] * c[0] + v.gains[2] * c[1]);
                y[1] = static_cast<float>(v.gains[1] * c[0] + v.gains[3] * c[1]);
            }
            else
            {
                // Mono hears the first lane alone, doubled to make up for the second.
                y[0] = static_cast<float>(2.0 * v.gains[4] * c[0]);
                y[1] = static_cast<float>(2.0 * v.gains[5] * c[0]);
            }
            const float ext = v.ramps[kRampExternal].current;
            for (int ch = 0; ch < 2; ++ch)
            {
                if (b.quality < 2) y[ch] = convert(v.filters[ch], b, v.ramps[kRampVolume].current, y[ch]);
                // Adds the input itself when the external type is 2. The squared amount is at most
                // 16 without modulation, and 0.0625 brings that back to 1, so a setting of 100
                // passes the input at its own level.
                y[ch] += static_cast<float>(b.dry) * x[ch] * ext * ext * 0.0625f;
                frame[ch] = y[ch];
            }
        }
        // Cleared once a chunk has been rendered; a call too short for a chunk leaves the voice
        // armed for the next one.
        v.rearm = 0;
    }
    // Takes the same reset position as the upsampling, so both ends of the oversampling treat the
    // same sample as the start.
    v.output.downsampleWithResetAt(io.outL, io.outR, buffer, n, os, resetAt);
    // Relaxed order is enough for the number itself; a reader may not conclude from it that other
    // voice data has been written.
    fmo->mLastTick.store(v.endTick, std::memory_order_relaxed);
}
