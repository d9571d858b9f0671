/*
 * Turns filter settings into state-variable filter coefficients and runs two zero-delay filters as
 * a chain over a buffer. For the zero-delay filter, setShape first derives damping, mixes and
 * effective cutoff from the user's settings; computeStepCoefficients then reads these from the
 * same block, so it has to come second. computeCoefficients is a separate path that fills its own
 * record in one call. runChain works on a local copy of both filters' state and picks the
 * instruction encoding at run time.
 */
#include "DSP/DSP_SVF.h"

#include "DSP/DSP_SVFChain.h"

#include <xmmintrin.h>

#include "Core/Log/HB_STD_Log.h"
#include "Core/Log/HB_SystemInfo.h"
#include "DSP/HB_FastPow2.h"

#include <cmath>
#include <numbers>

float fastAmp(float x) noexcept
{
    // Written as a negated comparison so that NaN also returns 0.
    if (!(x >= -120.0f)) return 0.0f;
    // above 126 the exponent field would overflow into infinity or the sign
    const float y = std::fmin(0.16562499f * x, 126.0f);
    return fastPow2InRange(y);
}

// m0, m1 and m2 weigh input, band and low; high is expressed as input - k band - low. The record
// is written only after g, Q and A were last read, so these references may point into it. Q must
// not be 0, and A must be positive for the shelves and the bell. An unknown response still takes
// the new g and recomputes a1 to a3.
DSP_SVF::Computed DSP_SVF::computeCoefficients(Coefficients& record, int response, const float& g,
                                               const float& Q, const float& A) noexcept
{
    float gUsed = g;
    float k = 1.0f / Q;
    float m0 = record.m0, m1 = record.m1, m2 = record.m2;
    switch (response)
    {
    case kLowPass:
        m0 = 0.0f, m1 = 0.0f, m2 = A;
        break;
    case kBandPass:
        m0 = 0.0f, m1 = A, m2 = 0.0f;
        break;
    case kHighPass:
        m0 = A, m1 = -k * A, m2 = -A;
        break;
    case kNotch:
        m0 = A, m1 = -k * A, m2 = 0.0f;
        break;
    case kPeak:
        m0 = A, m1 = -k * A, m2 = -2.0f * A;
        break;
    case kLowShelf:
        // At low frequencies the gain is m0 + m2 = A * A, at high ones 1: A = 2 gives m2 = 3 and a
        // shelf of 4.
        gUsed = g / std::sqrt(A);
        m0 = 1.0f, m1 = k * (A - 1.0f), m2 = A * A - 1.0f;
        break;
    case kHighShelf:
        gUsed = g * std::sqrt(A);
        m0 = A * A, m1 = k * (1.0f - A) * A, m2 = 1.0f - A * A;
        break;
    case kBell:
        // The band output peaks at 1 / k, so the gain at the centre is 1 + (A * A - 1) = A * A,
        // whatever Q is.
        k = 1.0f / (Q * A);
        m0 = 1.0f, m1 = k * (A * A - 1.0f), m2 = 0.0f;
        break;
    case kGain:
        m0 = A, m1 = 0.0f, m2 = 0.0f;
        break;
    case kBandPlusLow:
        m0 = 0.0f, m1 = A, m2 = A;
        break;
    case kHighPlusBand:
        m0 = A, m1 = A * (1.0f - k), m2 = -A;
        break;
    case kAllPass:
        m0 = A, m1 = -2.0f * k * A, m2 = 0.0f;
        break;
    default:
        k = record.k;
        break; // unknown response: keep damping and mix
    }
    record.g = gUsed;
    record.k = k;
    record.m0 = m0, record.m1 = m1, record.m2 = m2;
    // With g = 1 and k = 1, c is 3 and a1, a2 and a3 are each 1/3.
    const float c = 1.0f + gUsed * (gUsed + k);
    record.a1 = 1.0f / c;
    record.a2 = gUsed / c;
    record.a3 = gUsed * gUsed / c;
    return {gUsed, c};
}

void DSP_SVF_ZeroDelay::reset() noexcept
{
    // Clears the running state only; the coefficient block is left as it is.
    mBand = 0.0f;
    mLow = 0.0f;
    mPrevInput = 0.0f;
}

namespace
{

using ChainState = DSP_SVFChain::ChainState;

void chainPlain(const DSP_SVF_ZeroDelay::CoefficientBlock& a, const DSP_SVF_ZeroDelay::CoefficientBlock& b,
                ChainState& state, float* x, int32_t n) noexcept
{
    DSP_SVFChain::NothingBeside nothing;
    DSP_SVFChain::chainSteps(a, b, state, x, n, nothing);
}

// The same steps with the VEX encoding, where the processor has AVX (asked at run time): the very
// operations (no fused multiply-add), with three-operand forms that spare the register copies of
// the two-operand ones.
__attribute__((target("avx"), flatten)) void chainVex(const DSP_SVF_ZeroDelay::CoefficientBlock& a,
                                                      const DSP_SVF_ZeroDelay::CoefficientBlock& b,
                                                      ChainState& state, float* x, int32_t n) noexcept
{
    DSP_SVFChain::NothingBeside nothing;
    // flatten inlines chainSteps into this body, which is what gets its code compiled for AVX; as
    // a separate call it would keep the encoding of the rest of the file.
    DSP_SVFChain::chainSteps(a, b, state, x, n, nothing);
}

} // namespace

void DSP_SVF_ZeroDelay::runChain(DSP_SVF_ZeroDelay& first, DSP_SVF_ZeroDelay& second, float* x,
                                 int32_t n) noexcept
{
    // Nothing to run leaves both filters' states untouched. Otherwise both need a block, as mBlock
    // is dereferenced below.
    if (n <= 0) return;
    ChainState state = DSP_SVFChain::takeState(first, second);
    if (HB_SystemInfo::takesVexRoad())
        chainVex(*first.mBlock, *second.mBlock, state, x, n);
    else
        chainPlain(*first.mBlock, *second.mBlock, state, x, n);
    // Without this hand-back the next call would start again from the old state.
    DSP_SVFChain::giveState(first, second, state);
}

void DSP_SVF_ZeroDelay::setShape(CoefficientBlock& block) noexcept
{
    // Each shape sets just the mixes it uses, so values from an earlier shape, or from the folding
    // in computeStepCoefficients, must go first.
    block.bandMix = block.lowMix = block.inputMix = block.highMix = 0.0f;
    block.inputScale = 1.0f;
    block.effectiveCutoff = block.cutoff;
    // Resonance 0 gives k = 2, 0.5 gives 1, and 1 gives 0, which is no damping.
    const double k = 2.0 - 2.0 * double(block.resonance);
    block.k = float(k);
    // Half the gain, because the shelves and the bell reach A * A.
    const float A = fastAmp(block.gain / 2.0f);
    switch (block.shape)
    {
    case kShapeLowPass:
        block.lowMix = 1.0f;
        break;
    case kShapeHighPass:
        block.highMix = 1.0f;
        break;
    case kShapeBandPass:
        block.bandMix = 1.0f;
        break;
    case kShapeNotch:
        block.lowMix = block.highMix = 1.0f;
        break;
    case kShapeLowShelf:
        // inputScale times bandMix and lowMix gives k (A - 1) and A * A - 1, the weights of
        // kLowShelf in computeCoefficients.
        block.bandMix = block.k;
        block.lowMix = A + 1.0f;
        block.inputMix = 1.0f;
        block.inputScale = A - 1.0f;
        block.effectiveCutoff = block.cutoff / std::sqrt(A);
        break;
    case kShapeHighShelf:
        block.bandMix = -block.k * A;
        block.lowMix = -1.0f - A;
        block.inputMix = A * A;
        block.inputScale = A - 1.0f;
        block.effectiveCutoff = block.cutoff * std::sqrt(A);
        break;
    case kShapeBell:
        block.bandMix = block.inputMix = 1.0f;
        // This must precede inputScale, which needs the damping already divided by A.
        block.k = float(k / double(A));
        block.inputScale = (A * A - 1.0f) * block.k;
        break;
    case kShapeLowMinusHigh:
        block.lowMix = 1.0f;
        block.highMix = -1.0f;
        break;
    case kShapeTilt:
        // Low frequencies end at the amplitude for -gain / 2 and high ones at that for +gain / 2,
        // since inputMix supplies the 1 subtracted in both mixes.
        block.lowMix = fastAmp(-block.gain / 2.0f) - 1.0f;
        block.inputMix = 1.0f;
        block.highMix = A - 1.0f;
        break;
    default:
        // All mixes are still 0 at this point, while k and the effective cutoff are set.
        HB_STD::debugPrint("Bad filter shape %d", int(block.shape));
        break;
    }
}

void DSP_SVF_ZeroDelay::computeStepCoefficients(CoefficientBlock& block) noexcept
{
    // tan passes pi/2 at the Nyquist frequency and would turn the filter unstable beyond it
    const double cutoff =
        block.effectiveCutoff > 0.0f ? std::fmin(double(block.effectiveCutoff), 0.999) : 0.0;
    // Cutoff is a fraction of the Nyquist frequency: 0.5 gives g = 1. With k = 1 that makes d = 3,
    // G1 = G2 = 1/3, G3 = -4/3 and G4 = 2/3. A cutoff of 0, negative or NaN gives g = 0.
    const double g = std::tan(std::numbers::pi / 2.0 * cutoff);
    block.g = float(g);
    const float k = block.k;
    const float d = 1.0f + block.g * (block.g + k);
    const float r = 1.0f / d;
    block.G1 = block.g * r;
    block.G2 = block.g * block.G1;
    block.G3 = -2.0f * (block.g + k) * block.G1;
    block.G4 = 2.0f * block.G1;
    // high = input - k band - low; folding it keeps tick at three mixes
    block.inputMix += block.highMix;
    // A notch arrives with low 1 and high 1 and leaves with input 1, band -k and low 0.
    block.lowMix -= block.highMix;
    block.bandMix -= k * block.highMix;
    // Zeroing it keeps a repeated call, for instance after a new effectiveCutoff, from folding the
    // high part in twice.
    block.highMix = 0.0f;
}
