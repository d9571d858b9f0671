/*
 * Multiplies a stereo input with an internal sine carrier and then, if chosen, with a side-chain
 * pair, either as a frequency shifter built from 90-degree phase splitters or as a diode curve.
 * The module designs the splitter coefficients for the host rate when it is activated; a voice
 * copies them in reset and designs its own set if its rate differs. In processBlock, settings ramp
 * from their last values to the new targets, startGroup updates carrier steps and filters once per
 * tick, and each sample runs through internalStage and then externalStage. Phases, splitter states
 * and filter states belong to the voice and carry over between blocks.
 */
#include "Effects/Ring/Quenta3_HB_Ringmod.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Effects/Frame/Quenta3_EffectParameters.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/jacobi_elliptic.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <exception>
#include <numbers>

using namespace Quenta3_EffectFrame;

namespace Quenta3_HB_Ringmod
{

namespace
{
constexpr float kDamping = 1.41422713f;
constexpr double kLowEdgeHz = 100.0, kHighEdgeHz = 12800.0;
// At low rates the band ends below the Nyquist frequency, where the warped edge tan(pi f / sr)
// turns negative: 0.45 of the rate keeps the design's error under 0.1 degree (8 kHz to 25 kHz).
constexpr double kHighEdgeOfRate = 0.45;
} // namespace

// Equiripple 90-degree network: with k = t1 / t2 and k' = sqrt(1 - k^2), the lower half of the
// section corners is sqrt(t1 t2) sqrt(k) sc((i + 1/2) K(k') / count, k'), the upper half their
// reciprocals (times sqrt(t1 t2) again): log-symmetric around the band's centre.
bool designHilbertCoefficients(double* coefficients, int32_t count, double lowerAngle,
                               double upperAngle) noexcept
{
    // A false result can leave values already written to the array, so callers must go by the
    // return value.
    if (!coefficients || count <= 0) return false;
    try
    {
        // The tangent warps the band edges to match the bilinear sections. The test is written
        // with negations so that NaN fails as well, as does an upper angle past pi / 2, whose
        // tangent is negative.
        const double t1 = std::tan(lowerAngle), t2 = std::tan(upperAngle);
        if (!(t1 > 0.0) || !(t2 > t1) || !std::isfinite(t2)) return false;
        const double k = t1 / t2;
        const double kp = std::sqrt(1.0 - k * k);
        const double quarter = boost::math::ellint_1(kp);
        const double centre = std::sqrt(t1 * t2);
        const int32_t half = count / 2;
        for (int32_t i = 0; i < half; ++i)
        {
            double cn = 0.0, dn = 0.0;
            // The library returns sn and writes cn and dn through the pointers; sn / cn is the sc
            // of the formula above.
            const double sn = boost::math::jacobi_elliptic(kp, (i + 0.5) * quarter / count, &cn, &dn);
            const double v = std::sqrt(k) * sn / cn;
            // Each pair multiplies to t1 t2, which places the two corners at mirrored distances
            // from the centre on a log scale.
            coefficients[i] = centre * v;
            coefficients[count - 1 - i] = centre / v;
        }
        // With an odd count the middle corner is its own mirror image.
        if (count % 2 == 1) coefficients[half] = centre;
        return std::all_of(coefficients, coefficients + count,
                           [](double c) { return std::isfinite(c) && c > 0.0; });
    }
    catch (const std::exception&)
    {
        return false; // e.g. the library's numeric overflow: the caller keeps its sections
    }
}

void SplitterDesign::designFor(float newRate) noexcept
{
    if (newRate == rate) return;
    // The rate is stored even if the design fails, so the same rate is not tried again; valid
    // holds the outcome.
    rate = newRate;
    const float pi = std::numbers::pi_v<float>;
    // At 16000 the upper edge is 0.45 * 16000 = 7200 Hz; at 48000 the limit would be 21600, so
    // 12800 applies.
    const double highEdgeHz = std::min(kHighEdgeHz, kHighEdgeOfRate * newRate);
    valid = designHilbertCoefficients(d, 2 * kSections, pi * kLowEdgeHz / newRate, pi * highEdgeHz / newRate);
}

PhaseSplitter::PhaseSplitter()
{
    // Until coefficients are set, c = 1 and inv = 1 / (1 + 1) make each section a one-sample
    // delay: it outputs the stored s and stores its input.
    for (auto& lane : c)
        std::fill(lane, lane + 4, 1.f);
    for (auto& lane : inv)
        std::fill(lane, lane + 4, 0.5f);
}

void PhaseSplitter::setCoefficients(const double d[2 * kSections]) noexcept
{
    for (int32_t i = 0; i < kSections; ++i)
    {
        // Neighbouring corners go to opposite lanes. Lanes 0 and 2 form one all-pass chain for
        // left and right, lanes 1 and 3 the other, and the two chains differ by about 90 degrees
        // within the band.
        const float a = static_cast<float>(d[2 * i + 1]), b = static_cast<float>(d[2 * i]);
        const float lanes[4] = {a, b, a, b};
        for (int32_t l = 0; l < 4; ++l)
        {
            c[i][l] = lanes[l];
            // Stored ahead so that process needs no division. c and inv must be changed together.
            inv[i][l] = 1.f / (1.f + lanes[l]);
        }
    }
    // The stored states belong to the previous coefficients.
    clear();
}

void PhaseSplitter::clear() noexcept
{
    for (auto& lane : s)
        std::fill(lane, lane + 4, 0.f);
}

void PhaseSplitter::process(float v[4]) noexcept
{
    for (int32_t i = 0; i < kSections; ++i)
        for (int32_t l = 0; l < 4; ++l)
        {
            // First-order low-pass with trapezoidal integration. Twice its output minus the input
            // is an all-pass, so a section changes phase and leaves the level alone.
            const float lp = (c[i][l] * v[l] + s[i][l]) * inv[i][l];
            s[i][l] = 2.f * lp - s[i][l];
            v[l] = 2.f * lp - v[l];
        }
}

void LowPassCoefficients::set(float cutoffHz, float inverseRate) noexcept
{
    const float w = std::numbers::pi_v<float> * cutoffHz * inverseRate;
    // a rational form of tan w
    const float g = 0.719752312f * w * (w + 3.48281765f) * (w - 3.15879965f) * (w - 16.5881672f) /
                    ((w + 9.96000099f) * (w + 1.57661855f) * (w - 1.57079697f) * (w - 5.32510662f));
    // These are the solved gains of a state-variable filter, so process has no delay-free loop
    // left to resolve. A damping near the square root of two keeps the passband almost flat.
    c1 = g / (1.f + g * (g + kDamping));
    c2 = -(kDamping + g) * c1;
    c3 = g * c1;
}

void LowPass4::process(const LowPassCoefficients& k, float v[4]) noexcept
{
    for (int32_t l = 0; l < 4; ++l)
    {
        // d1 and d2 are half steps. Adding them once gives this sample's band and low outputs, and
        // adding them a second time gives the states for the next sample.
        const float t = v[l] - s2[l];
        const float d1 = k.c2 * s1[l] + k.c1 * t;
        const float d2 = k.c1 * s1[l] + k.c3 * t;
        const float band = s1[l] + d1;
        const float low = s2[l] + d2;
        s1[l] = band + d1;
        s2[l] = low + d2;
        v[l] = low;
    }
}

void LowPass4::clear() noexcept
{
    std::fill(s1, s1 + 4, 0.f);
    std::fill(s2, s2 + 4, 0.f);
}

const float* sineTable() noexcept
{
    static const std::array<float, kTableSize + 4> table = []
    {
        std::array<float, kTableSize + 4> t{};
        // The amplitude is the square root of two, and the four entries past the end repeat the
        // first four.
        for (int32_t i = 0; i < kTableSize + 4; ++i)
            t[i] = static_cast<float>(std::sqrt(2.0) *
                                      std::sin(2.0 * std::numbers::pi * (i % kTableSize) / kTableSize));
        return t;
    }();
    return table.data();
}

float exp2Fast(float x) noexcept
{
    return fastExp2Nearest(x);
}

float carrierHz(float g) noexcept
{
    const float a = std::fabs(g);
    // This equals min(a + 24, 160) without a branch. An input of 45 gives 69 and so 110 Hz, and
    // the top value gives about 21.1 kHz.
    const float h = (a + 184.f - std::fabs(a - 136.f)) * 0.5f;
    // The straight line reaches exactly 0 Hz at input 0, which the exponential never would, and
    // the two meet at h = 36 near 16.35 Hz.
    const float hz =
        h < 36.f ? static_cast<float>(1.362726533 * h - 32.7054368) : 110.f * exp2Fast((h - 69.f) / 12.f);
    // A negative setting gives a negative frequency, which runs the phase backwards.
    return g >= 0.f ? hz : -hz;
}

float diode(float x, float carrier, float drive) noexcept
{
    auto t = [](float v)
    {
        // m + |m| is zero up to |v| = 2/3, so the curve has a dead zone there and grows with the
        // square beyond it.
        const float m = std::fabs(v) - 0.6666667f;
        const float r = 0.043247659f * (m + std::fabs(m)) * (m + std::fabs(m));
        return v > 0.f ? -r : r;
    };
    // t is odd, so with x = 0 the two terms cancel and the carrier alone gives silence. With x and
    // carrier at 1 and drive 0, y is about -1.23 and the result about -0.418.
    const float y = (4.f + 24.f * drive * drive) * (t(x + carrier) + t(x - carrier));
    // The limit sits at the peak of the polynomial below, about 0.836, so the curve flattens out
    // without a corner.
    const float o = std::min(std::fabs(y), 1.2471f);
    const float shaped = (((-0.16f * o + 0.18f) * o - 0.24f) * o + 1.f) * o;
    return (0.5f - 0.25f * drive) * (y < 0.f ? -1.f : 1.f) * shaped;
}

} // namespace Quenta3_HB_Ringmod

using namespace Quenta3_HB_Ringmod;
using Voice = Quenta3_HB_RingmodImpl::Quenta3_HB_RingmodVoice;

namespace
{
float ringmodModValue(const globalData* g, int32_t source, int32_t index) noexcept
{
    // Source 0 or less counts as no modulation, and an index outside the 16 values gives zero as
    // well.
    if (!g || !g->modSignals || source <= 0 || source >= g->modSignalCount || index < 0 || index >= 16)
        return 0.f;
    return finiteOr(g->modSignals[source][index], 0.f);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The voice

Voice::Quenta3_HB_RingmodVoice(Quenta3_HB_RingmodImpl* module) noexcept : mModule(module)
{
    sineTable(); // built on the thread that makes the voices, never on the audio thread
}

void Voice::attach(globalData*)
{
    mPhase[0] = mPhase[1] = 0.f;
    // Tells the next processBlock to begin at its targets and with cleared splitters.
    mAttached = true;
}

void Voice::reset() noexcept
{
    const float rate = globals && globals->sampleRate > 0.f ? globals->sampleRate : 0.f;
    if (rate > 0.f && std::isfinite(rate))
    {
        SplitterDesign own;
        const SplitterDesign* design = &mModule->splitterDesign();
        // The module's design is shared by voices at its rate; any other rate is worked out here
        // on the stack.
        if (design->rate != rate)
        {
            own.designFor(rate);
            design = &own;
        }
        if (design->valid)
        {
            // Each splitter also clears its states when it takes coefficients.
            mInput.setCoefficients(design->d);
            mSide.setCoefficients(design->d);
            mSecond.setCoefficients(design->d);
            mDesigned = true;
        }
        else
            mModule->alertDesignFailure();
        // Stored even after a failed design; otherwise processBlock would see a changed rate and
        // call reset in every block. The splitters then run on with the sections they had.
        mRate = rate;
    }
    for (int32_t i = 0; i < 2; ++i)
    {
        mUpper[i].clear();
        mLower[i].clear();
    }
    mPhase[0] = mPhase[1] = 0.f;
}

void Voice::event(int32_t id, float, float) noexcept
{
    if (id == 1 || id == 3) mPhase[0] = mPhase[1] = 0.f;
}

Voice::Targets Voice::targets(const Data& p) const noexcept
{
    // Percentages become fractions, and Sideband -100..100 becomes a mix of 0..1 with 0 in the
    // middle at 0.5. Values that are not finite fall back to a neutral one, so they cannot enter
    // the ramps.
    return Targets{finiteOr(p.freq, 0.f),
                   finiteOr(p.track * 0.01f, 0.f),
                   finiteOr(p.spread, 0.f),
                   finiteOr(p.internal * 0.01f, 0.f),
                   finiteOr(p.external * 0.01f, 0.f),
                   finiteOr((p.sideband * 0.01f + 1.f) * 0.5f, 0.5f),
                   finiteOr(p.drive * 0.01f, 0.f)};
}

void Voice::jumpTo(const Targets& t) noexcept
{
    mValue = t;
    // Without a zero step the ramp would carry on past the target for the rest of the block.
    mStep = Targets{};
}

void Voice::restart(const Targets& t) noexcept
{
    mPhase[0] = mPhase[1] = 0.f;
    mInput.clear();
    mSide.clear();
    mSecond.clear();
    jumpTo(t);
}

void Voice::startGroup(const Data& p, int32_t index, float step[2]) noexcept
{
    // Frequency, track and spread move once per tick, because the carrier and the filters are
    // recomputed only here.
    mValue.freq += mStep.freq;
    mValue.track += mStep.track;
    mValue.spread += mStep.spread;
    const float g = mValue.freq + p.freqDepth * ringmodModValue(globals, p.freqSource, index);
    // Full track with a modulation value of 1 gives 60 / 12 = 5 octaves, a ratio of about 32.
    const float ratio = exp2Fast(mValue.track * 60.f * ringmodModValue(globals, p.keySource, index) / 12.f);
    float carrier = carrierHz(g) * ratio;
    if (p.type == kBode) carrier *= 2.f;
    const float inverse = 1.f / mRate;
    // Spread pulls the channels apart in hertz: a carrier of 440 with spread 5 gives 435 on the
    // left and 445 on the right.
    const float left = carrier - mValue.spread, right = carrier + mValue.spread;
    step[0] = finiteOr(left * inverse, 0.f);
    step[1] = finiteOr(right * inverse, 0.f);
    // The two cutoffs are read only by the shifter path of internalStage.
    if (p.type != kBode) return;
    const float nyquist = mRate / 2.f;
    // Leaves room for the shift on the side it moves towards. At 48000 with left = 2000, up is
    // 22000, while down would be 26000 and is held at 24000. Both channels share the left
    // carrier's cutoffs, which never go below 1 Hz.
    const float up = nyquist - left > 1.f ? std::min(nyquist - left, nyquist) : 1.f;
    const float down = nyquist + left > 1.f ? std::min(nyquist + left, nyquist) : 1.f;
    mUpperK.set(finiteOr(up, 1.f), inverse);
    mLowerK.set(finiteOr(down, 1.f), inverse);
}

void Voice::internalStage(const Data& p, const float in[2], const float e[4], float w[2]) noexcept
{
    if (p.type == kDiode)
    {
        w[0] = diode(in[0], 2.f * e[0], mValue.drive);
        w[1] = diode(in[1], 2.f * e[2], mValue.drive);
        return;
    }
    // Each channel fills two lanes, which the splitter turns into a pair about 90 degrees apart. e
    // holds the carrier's cosine and sine in the same lane order.
    float v[4] = {in[0], in[0], in[1], in[1]};
    mInput.process(v);
    float up[4], down[4];
    for (int32_t l = 0; l < 4; ++l)
        up[l] = down[l] = e[l] * v[l];
    // The second filter takes the output of the first for a steeper slope. Each has its own
    // states, so the order must stay fixed.
    mUpper[0].process(mUpperK, up);
    mUpper[1].process(mUpperK, up);
    mLower[0].process(mLowerK, down);
    mLower[1].process(mLowerK, down);
    const float mix = mValue.sideband;
    // By cos a cos b - sin a sin b = cos(a + b), the difference keeps one sideband and the sum the
    // other, and mix fades between them.
    w[0] = mix * (up[0] - up[1]) + (1.f - mix) * (down[0] + down[1]);
    w[1] = mix * (up[2] - up[3]) + (1.f - mix) * (down[2] + down[3]);
}

void Voice::externalStage(const Data& p, const float g[2], const float sc[2], float out[2]) noexcept
{
    const float amount = mValue.external;
    // In FM mode the side chain has already acted on the carrier phase in processBlock, so this
    // stage only passes the signal on.
    if (p.extMode != kRM || !(amount > 0.001f))
    {
        out[0] = g[0], out[1] = g[1];
        return;
    }
    float x[2];
    if (p.type == kDiode)
    {
        x[0] = diode(g[0], 8.f * sc[0], mValue.drive);
        x[1] = diode(g[1], 8.f * sc[1], mValue.drive);
    }
    else
    {
        float a[4] = {4.f * sc[0], 4.f * sc[0], 4.f * sc[1], 4.f * sc[1]};
        float b[4] = {g[0], g[0], g[1], g[1]};
        mSide.process(a);
        mSecond.process(b);
        float q[4];
        for (int32_t l = 0; l < 4; ++l)
            q[l] = a[l] * b[l];
        // At mix 0.5 the q[1] terms cancel and q[0] remains, a plain product holding both
        // sidebands.
        const float mix = mValue.sideband;
        x[0] = mix * (q[0] - q[1]) + (1.f - mix) * (q[0] + q[1]);
        x[1] = mix * (q[2] - q[3]) + (1.f - mix) * (q[2] + q[3]);
    }
    for (int32_t side = 0; side < 2; ++side)
        out[side] = (1.f - std::fabs(amount)) * g[side] + amount * x[side];
}

void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    StereoBlock io;
    if (!findStereoBlock(record, globals, start, count, io)) return;
    // A new host rate needs new sections before any sample is processed, and without a usable rate
    // the block is left as it is.
    if (globals->sampleRate != mRate || !(mRate > 0.f)) reset();
    if (!(mRate > 0.f)) return;
    const void* block = record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (!block) return;
    const Data& p = *static_cast<const Data*>(block);
    const int32_t n = io.n;

    // -1 matches no sample index, so without a trigger the loop never restarts.
    int32_t restartAt = -1;
    if (mModule->triggerSource() != 0 && mModule->onVoiceGrid() && mRestart)
        restartAt = findTriggerSample(globals, mModule->triggerSource(), start, count, true);
    // Cleared in every block, whether or not a trigger was found.
    mRestart = false;
    // the side-chain pair, checked against the engine's channels; silence when it lies outside
    const int32_t side = p.sideChannel;
    const bool sideValid = side >= 0 && side + 1 < globals->numChannels;
    const float* sideL =
        sideValid ? globals->busScratch + side * kBlockSamples + start * kTickSamples : nullptr;
    const float* sideR = sideValid ? sideL + kBlockSamples : nullptr;

    const Targets t = targets(p);
    // The first three settings are stepped count times and the other four n times, so all of them
    // arrive at their targets at the end of the block.
    const float perGroup = 1.f / static_cast<float>(count), perSample = 1.f / static_cast<float>(n);
    mStep = Targets{(t.freq - mValue.freq) * perGroup,          (t.track - mValue.track) * perGroup,
                    (t.spread - mValue.spread) * perGroup,      (t.internal - mValue.internal) * perSample,
                    (t.external - mValue.external) * perSample, (t.sideband - mValue.sideband) * perSample,
                    (t.drive - mValue.drive) * perSample};
    // Restarting zeroes the steps just computed, so the first block after attach plays at its
    // targets with no ramp from stale values.
    if (mAttached) restart(t);
    mAttached = false;
    const float* table = sineTable();
    float step[2];
    for (int32_t i = 0; i < n; ++i)
    {
        if (i % kTickSamples == 0) startGroup(p, kValuesPerTick * (start + i / kTickSamples), step);
        mValue.internal += mStep.internal;
        mValue.external += mStep.external;
        mValue.sideband += mStep.sideband;
        mValue.drive += mStep.drive;
        // The phase steps of the current tick stay in use until the next startGroup.
        if (i == restartAt) restart(t);
        const float sc[2] = {sideL ? finiteOr(sideL[i], 0.f) : 0.f, sideR ? finiteOr(sideR[i], 0.f) : 0.f};
        float e[4];
        for (int32_t s = 0; s < 2; ++s)
        {
            float ph = mPhase[s] + step[s];
            // Wraps the phase to between -32 and -31: 0.1 becomes -31.9. The whole cycles do not
            // matter, since the table index is masked below.
            ph -= std::floor(ph + 32.f);
            // The offset is kept in mPhase and so adds up from sample to sample, which makes this
            // frequency modulation. A side-chain sample of 1 at full amount adds 0.2 of a cycle.
            if (p.extMode == kFM) ph += 0.2f * mValue.external * sc[s];
            mPhase[s] = finiteOr(ph, 0.f);
            const float scaled = 2048.f * mPhase[s];
            // Rounds to the nearest entry, so frac runs from -0.5 to 0.5.
            const float whole = std::floor(scaled + 0.5f);
            const float frac = scaled - whole;
            const int32_t at = static_cast<int32_t>(whole) & (kTableSize - 1);
            const float sn = table[at] + (table[(at + 1) & (kTableSize - 1)] - table[at]) * frac;
            // 512 entries are a quarter cycle and turn the sine into a cosine.
            const int32_t q = (at + 512) & (kTableSize - 1);
            const float cs = table[q] + (table[(q + 1) & (kTableSize - 1)] - table[q]) * frac;
            // 0.7 times the table's peak of 1.414 gives a carrier just under 1.
            e[2 * s] = 0.7f * cs;
            e[2 * s + 1] = 0.7f * sn;
        }
        // A NaN let in here would stay in the recursive splitter and filter states.
        const float in[2] = {finiteOr(io.inL[i], 0.f), finiteOr(io.inR[i], 0.f)};
        float w[2], g[2], out[2];
        internalStage(p, in, e, w);
        const float amount = mValue.internal;
        for (int32_t s = 0; s < 2; ++s)
            g[s] = (1.f - std::fabs(amount)) * in[s] + amount * w[s];
        externalStage(p, g, sc, out);
        io.outL[i] = out[0];
        io.outR[i] = out[1];
    }
}

// ---------------------------------------------------------------------------------------------
// The module

Quenta3_HB_RingmodImpl::Quenta3_HB_RingmodImpl(HB_AudioMan* owner, const char* name, int32_t onVoiceGrid)
    : HB_AudioObjectTmpl(owner, name), mOnVoiceGrid(static_cast<uint8_t>(onVoiceGrid != 0))
{
    setModuleProperties(0x1040050, kNumParams, 2, 0, 0);
    setMeasured(true); // timed from the start, until the CPU reporter says otherwise
}

void Quenta3_HB_RingmodImpl::init()
{
    HB_AudioObjectTmpl::init();
    if (HB_AudioMan* engine = getOwner()) mTriggerSource = engine->findModulationSource("Trigger");
}

void Quenta3_HB_RingmodImpl::activate()
{
    const globalData* g = getOwnerGlobalData();
    const float rate = g ? g->sampleRate : 0.f;
    // Done before the base class activates, so voices that reset afterwards at this rate can copy
    // the design.
    if (rate > 0.f && std::isfinite(rate)) mDesign.designFor(rate);
    HB_AudioObjectTmpl::activate();
}

void Quenta3_HB_RingmodImpl::alertDesignFailure() noexcept
{
    // exchange returns the old value, so only one caller prints even when several voices fail at
    // once. The flag protects no other data, so relaxed order is enough.
    if (!mDesignAlerted.exchange(true, std::memory_order_relaxed))
        HB_STD::debugPrint(
            "Quenta3_HB_RingmodImpl: the phase splitter design failed; the splitters keep their "
            "sections.");
}

uint64_t Quenta3_HB_RingmodImpl::getChannelsRead(const circuitModule&, uint64_t firsts)
{
    // its record's pairs and the side-chain pair, which only the grid moves (among firsts)
    const auto* d = static_cast<const Data*>(getDataBlock());
    // Without a data block the side-chain channel is unknown, so all channels are reported as
    // read.
    return d ? spreadChannels(firsts | channelBit(d->sideChannel), 2) : kAllChannels;
}

void Quenta3_HB_RingmodImpl::setSideChainBuffer(int32_t channel)
{
    if (auto* d = static_cast<Data*>(getDataBlock())) d->sideChannel = channel; // checked in every block
}

HB_ValueToString::ValueString Quenta3_HB_RingmodImpl::getValueString(int32_t index, HB_ParamValue value)
{
    switch (index)
    {
    case kFreq:
        // Uses the same curve as the audio path: the default 41 shows about 87.3 Hz. Modulation,
        // track and the doubling in the shifter are not included.
        return HB_ValueToString::HertzConverter().convertFloat(carrierHz(value.toFloat()), 0);
    case kSideband:
        return HB_ValueToString::MixConverter().convertFloat((value.toFloat() + 100.f) * 0.5f, 0);
    default:
        return HB_ValueToString::ValueString("", "", "{value} {unit}");
    }
}

const HB_parameter* Quenta3_HB_RingmodImpl::parameterTable()
{
    constexpr uint32_t kReal = 0xf, kSource = 0x14, kChoice = 0x4;
    using namespace Quenta3_EffectParameters;
    // built once, on first use from any thread
    static const HB_parameter table[kNumParams] = {
        HB_parameter("Freq", "Frequency", k_float, kUnitCustom, -100, 100, 41).withFlags(kReal | 0xe0000),
        sourceParameter("FrqMSrc", "Frequency Mod Source", "FrqMDpt"),
        realParameter("FrqMDpt", "Frequency Mod Depth", -100, 100, 0).withLinkedName("Freq"),
        realParameter("Sb", "Sideband", -100, 100, 0, kUnitCustom),
        realParameter("Drv", "Drive", 0, 100, 0),
        HB_parameter("KeySrc", "Pitch Source", k_int, kUnitGeneric, 0, 0, 0).withFlags(kSource | 0x20000),
        realParameter("Track", "Track", 0, 100, 0),
        realParameter("SprAmt", "Spread", 0, 100, 0, kUnitHertz),
        realParameter("IntAmt", "Internal Amount", 0, 100, 75),
        realParameter("ExtAmt", "External Amount", 0, 100, 0),
        HB_parameter("ExtMode", "External Mode", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("ADMode", "Ring Modulator Type", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
    };
    return table;
}

int32_t Quenta3_HB_RingmodImpl::storageOffset(int32_t index) noexcept
{
    static constexpr int32_t kOffsets[kNumParams] = {
        offsetof(Data, freq),     offsetof(Data, freqSource), offsetof(Data, freqDepth),
        offsetof(Data, sideband), offsetof(Data, drive),      offsetof(Data, keySource),
        offsetof(Data, track),    offsetof(Data, spread),     offsetof(Data, internal),
        offsetof(Data, external), offsetof(Data, extMode),    offsetof(Data, type)};
    // The index is not checked here; it must lie between 0 and kNumParams - 1.
    return kOffsets[index];
}

int32_t Quenta3_HB_RingmodImpl::optionNames(int32_t index, const HB_Name32** names) noexcept
{
    static constexpr HB_Name32 kModes[2] = {"RM", "FM"};
    static constexpr HB_Name32 kTypes[2] = {"Bode Shifter", "Diode Ring"};
    switch (index)
    {
    case kExtMode:
        // The comma expression stores the list and then returns its length. For other parameters
        // names is left untouched.
        return *names = kModes, 2;
    case kType:
        return *names = kTypes, 2;
    default:
        return 0;
    }
}
