#pragma once
/* Zero-delay-feedback (trapezoidal) state-variable filter in two shapes of data.

   DSP_SVF::Coefficients is a plain record that filter kernels embed per channel: the owner writes
   the pre-warped frequency g and runs the per-sample step itself; computeCoefficients fills the
   damping, the output mix of (input, band, low) and the step coefficients for one of twelve
   responses.

   DSP_SVF_ZeroDelay is a small filter object whose coefficients live in a separate 64-byte block
   (allocated, zeroed and freed by the owner, 16-byte aligned). setShape turns a shape number,
   normalised cutoff, resonance and gain in dB into the mixes; computeStepCoefficients then
   derives g and G1..G4, and tick runs one sample.

   Coefficients are computed per block or on a parameter change; the per-sample steps are a few
   multiply-adds without division. Nothing here allocates, locks or throws. */

#include <cstdint>

// Fast 2^(0.16562499 x): fastAmp(gain / 2) approximates 10^(gain / 40) for a gain in dB.
// 0 below -120 (and for NaN); the exponent is limited so the result stays finite.
float fastAmp(float x) noexcept;

class DSP_SVF
{
  public:
    virtual ~DSP_SVF() = default;
    virtual void reset() noexcept = 0;

    enum Response : int
    {
        kLowPass = 0,
        kBandPass = 1,
        kHighPass = 2,
        kNotch = 3,
        kPeak = 4,
        kLowShelf = 5,
        kHighShelf = 6,
        kBell = 7,
        kGain = 8,
        kBandPlusLow = 9,
        kHighPlusBand = 10,
        kAllPass = 11,
        kNumResponses
    };

    // Layout shared with the filter kernels: floats in this order, no virtual operations.
    struct Coefficients
    {
        float ic1eq{0.f}, ic2eq{0.f};    // integrator states
        float g{0.f};                    // tan(pi f / sample rate), written by the owner
        float a1{0.f};                   // 1 / (1 + g (g + k))
        float a2{0.f};                   // g / (1 + g (g + k))
        float a3{0.f};                   // g^2 / (1 + g (g + k))
        float k{0.f};                    // damping, 1/Q
        float m0{0.f}, m1{0.f}, m2{0.f}; // output mix of input, band and low
        float sampleRate{0.f};           // owner's, Hz
        float invSampleRate{0.f};        // owner's, with which it pre-warps g

        // One sample of the filter step.
        float tick(float x) noexcept
        {
            const float t = x - ic2eq;
            const float band = a1 * ic1eq + a2 * t;
            const float low = ic2eq + a2 * ic1eq + a3 * t;
            ic1eq = 2.f * band - ic1eq;
            ic2eq = 2.f * low - ic2eq;
            return m0 * x + m1 * band + m2 * low;
        }
    };

    struct Computed
    {
        float g; // the g used (shelves move it)
        float c; // 1 + g (g + k)
    };

    // response: 0 .. 11 (Response); any other value keeps the stored k and mix and only
    // recomputes a1..a3. Q > 0; A is the linear gain.
    static Computed computeCoefficients(Coefficients& record, int response, const float& g, const float& Q,
                                        const float& A) noexcept;
};

struct DSP_SVFChain; // DSP_SVFChain.h

class DSP_SVF_ZeroDelay : public DSP_SVF
{
  public:
    enum Shape : int32_t
    {
        kShapeLowPass = 0,
        kShapeHighPass = 1,
        kShapeBandPass = 2,
        kShapeNotch = 3,
        kShapeLowShelf = 4,
        kShapeHighShelf = 5,
        kShapeBell = 6,
        kShapeLowMinusHigh = 7,
        kShapeTilt = 8,
        kNumShapes
    };

    // 64 bytes, 16-byte aligned, owned by the filter's owner.
    struct CoefficientBlock
    {
        float bandMix;         // setShape
        float lowMix;          // setShape
        float inputMix;        // setShape
        float highMix;         // setShape; folded into the others by computeStepCoefficients
        float g;               // tan(pi/2 * effectiveCutoff)
        float k;               // damping
        float inputScale;      // factor on the filter's input
        int32_t shape;         // owner: 0 .. 8
        float cutoff;          // owner: normalised, 1 = half the sample rate
        float resonance;       // owner: 0 .. 1
        float gain;            // owner: dB (shelves, bell, tilt)
        float effectiveCutoff; // cutoff after the shelf adjustment
        float G1, G2, G3, G4;  // step coefficients
    };
    static_assert(sizeof(CoefficientBlock) == 64);

    explicit DSP_SVF_ZeroDelay(CoefficientBlock& block) noexcept : mBlock(&block) {}

    void reset() noexcept override;

    // Mixes, damping, input scale and effective cutoff from shape, cutoff, resonance and gain.
    // An unknown shape logs "Bad filter shape %d" and leaves the mixes at 0 (silence).
    static void setShape(CoefficientBlock& block) noexcept;

    // g and G1..G4 from the effective cutoff and k; folds the high mix into the others.
    static void computeStepCoefficients(CoefficientBlock& block) noexcept;

    float tick(float x) noexcept
    {
        const CoefficientBlock& b = *mBlock;
        const float u = b.inputScale * (x + mPrevInput) - 2.f * mLow;
        const float band = mBand + b.G1 * u + b.G3 * mBand;
        const float low = mLow + b.G2 * u + b.G4 * mBand;
        mBand = band;
        mLow = low;
        mPrevInput = x;
        return b.inputMix * x + b.lowMix * low + b.bandMix * band;
    }
    // x[i] = second.tick(first.tick(x[i])) for i < n, bit for bit, the two filters side by side
    // (with work of the caller's beside them: DSP_SVFChain::runBeside)
    static void runChain(DSP_SVF_ZeroDelay& first, DSP_SVF_ZeroDelay& second, float* x, int32_t n) noexcept;

  private:
    friend struct DSP_SVFChain;
    // the owning voice's thread only
    float mBand{0.f};
    float mLow{0.f};
    float mPrevInput{0.f};
    CoefficientBlock* mBlock;
};
