#pragma once
/* Mode providers of the modal resonator.

   A mode is (frequency ratio to the played pitch, level in dB, decay in seconds to -60 dB at
   Decay 50). Everything that produces or changes a list of modes is an iModalModeProvider:
   a table (ModalStructureTable), a blender of two providers (MultiModeBlender), the morpher
   (Quenta3_MultiModeMorpher.h) and nine modifiers that wrap an inner provider and change one of
   the three numbers. Chains are built innermost first, on the stack, for one use: providers hold
   no locks and allocate nothing, so the voices build them inside a block.

   getModes fills caller arrays that have room for the smallest multiple of 4 not below the
   requested count; modifiers change the filled arrays in place. */

#include <cstdint>

namespace resonator
{

inline constexpr int32_t kMaxModes = 256;

struct Mode
{
    float ratio{1.f};
    float gain{-120.f}; // dB
    float decay{1.f};   // seconds
};

// dB to linear through 2^(0.165625 dB) with a cubic (lin3) or quartic (lin4) polynomial for the
// fraction; 0 below -120 dB.
float lin3(float db) noexcept;
float lin4(float db) noexcept;
// Linear to dB from the float's exponent and a quadratic of its mantissa; -160 below 1e-8.
float toDecibels(float v) noexcept;

class iModalModeProvider
{
  public:
    virtual ~iModalModeProvider() = default;
    virtual int32_t getNumModes() const noexcept = 0;
    virtual Mode getMode(int32_t index) const noexcept = 0;
    virtual void getModes(int32_t n, int32_t& outCount, float* ratios, float* gains,
                          float* decays) noexcept = 0;
    virtual void setPosition(float position) noexcept = 0;
    virtual float getGain() const noexcept = 0; // normalisation gain, dB
};

template <int32_t N> class ModalStructureTable : public iModalModeProvider
{
  public:
    static constexpr int32_t kSize = N;

    // Mode 0 at 0 dB, the rest silent at ratio 1, every decay 1 s.
    ModalStructureTable() noexcept { setDefault(); }

    int32_t getNumModes() const noexcept override { return N; }
    Mode getMode(int32_t index) const noexcept override
    {
        return index >= 0 && index < N ? modes[index] : Mode{1.f, -120.f, 1.f};
    }
    void getModes(int32_t n, int32_t& outCount, float* ratios, float* gains, float* decays) noexcept override
    {
        outCount = n <= 0 ? 0 : (n < N ? n : N);
        for (int32_t i = 0; i < n; ++i)
        {
            const Mode m = i < outCount ? modes[i] : Mode{1.f, -120.f, 1.f};
            ratios[i] = m.ratio;
            gains[i] = m.gain;
            decays[i] = m.decay;
        }
    }
    void setPosition(float) noexcept override {}
    float getGain() const noexcept override { return normalisationGain + extraGain; }

    void setDefault() noexcept
    {
        for (Mode& m : modes)
            m = Mode{1.f, -120.f, 1.f};
        modes[0].gain = 0.f;
        extraGain = 0.f;
        computeNormalisationGain();
    }
    // -(20 log10 S + 20) with S = sum of 0.5 decay 10^(gain / 20) in single precision; 0 dB when
    // S is not a positive number (a table of silent or damaged modes).
    void computeNormalisationGain() noexcept;
    // Modes and both gains, as one block.
    void copyFrom(const ModalStructureTable& other) noexcept
    {
        for (int32_t i = 0; i < N; ++i)
            modes[i] = other.modes[i];
        normalisationGain = other.normalisationGain;
        extraGain = other.extraGain;
    }

    Mode modes[N];
    float normalisationGain{0.f}; // dB
    float extraGain{0.f};         // dB
};

using ModalTable = ModalStructureTable<kMaxModes>;

float normalisationGainOf(const Mode* modes, int32_t count) noexcept;

template <int32_t N> void ModalStructureTable<N>::computeNormalisationGain() noexcept
{
    normalisationGain = normalisationGainOf(modes, N);
}

// Blends two providers mode by mode: ratio and decay linearly, the level on a linear scale.
class MultiModeBlender : public iModalModeProvider
{
  public:
    MultiModeBlender(iModalModeProvider* a, iModalModeProvider* b) noexcept;

    int32_t getNumModes() const noexcept override { return mCount; }
    Mode getMode(int32_t index) const noexcept override;
    void getModes(int32_t n, int32_t& outCount, float* ratios, float* gains, float* decays) noexcept override;
    void setPosition(float position) noexcept override;
    float getGain() const noexcept override;

  private:
    int32_t mCount{1024};
    alignas(16) float mScratchRatio[kMaxModes];
    alignas(16) float mScratchGain[kMaxModes];
    alignas(16) float mScratchDecay[kMaxModes];
    iModalModeProvider* mA;
    iModalModeProvider* mB;
    float mWeightA{1.f};
    float mWeightB{0.f};
};

// A provider that changes the modes of an inner one; count, position and gain pass through.
class ModeModifier : public iModalModeProvider
{
  public:
    ModeModifier(iModalModeProvider* inner, float amount) noexcept : mInner(inner), mAmount(amount) {}

    int32_t getNumModes() const noexcept override { return mInner->getNumModes(); }
    Mode getMode(int32_t index) const noexcept override { return changeOne(mInner->getMode(index)); }
    void getModes(int32_t n, int32_t& outCount, float* ratios, float* gains, float* decays) noexcept override;
    void setPosition(float position) noexcept override { mInner->setPosition(position); }
    float getGain() const noexcept override { return mInner->getGain(); }

  protected:
    virtual Mode changeOne(Mode m) const noexcept = 0;
    // The block form; the same as changeOne unless a modifier says otherwise.
    virtual Mode changeInBlock(Mode m) const noexcept { return changeOne(m); }

    iModalModeProvider* mInner;
    float mAmount;
};

// ratio x 2^(n / 12)
class FundamentalShiftModes : public ModeModifier
{
  public:
    FundamentalShiftModes(iModalModeProvider* inner, float factor) noexcept : ModeModifier(inner, factor) {}

  protected:
    Mode changeOne(Mode m) const noexcept override;
};

// Above ratio 0.75 pulls the ratio towards the nearest whole number by h (1: onto it).
class HarmoniseModes : public ModeModifier
{
  public:
    HarmoniseModes(iModalModeProvider* inner, float h) noexcept : ModeModifier(inner, h) {}

  protected:
    Mode changeOne(Mode m) const noexcept override;
};

// gain + p min(8 |ratio - nearest whole|, 1): inharmonic modes louder or softer by p dB.
class PurifyModes : public ModeModifier
{
  public:
    PurifyModes(iModalModeProvider* inner, float db) noexcept : ModeModifier(inner, db) {}

  protected:
    Mode changeOne(Mode m) const noexcept override; // only above ratio 0.75
    Mode changeInBlock(Mode m) const noexcept override;
};

// gain + s; the single-mode form below ratio 0.75, the block form above it.
class SubCutModes : public ModeModifier
{
  public:
    SubCutModes(iModalModeProvider* inner, float db) noexcept : ModeModifier(inner, db) {}

  protected:
    Mode changeOne(Mode m) const noexcept override;
    Mode changeInBlock(Mode m) const noexcept override;
};

// decay x ratio^e
class DecayPartialScaleModes : public ModeModifier
{
  public:
    DecayPartialScaleModes(iModalModeProvider* inner, float exponent) noexcept : ModeModifier(inner, exponent)
    {
    }

  protected:
    Mode changeOne(Mode m) const noexcept override;
};

// decay x 2^((note - 64) / 12 x H)
class DecayKeyScaleModes : public ModeModifier
{
  public:
    DecayKeyScaleModes(iModalModeProvider* inner, float amount, float note) noexcept;

  protected:
    Mode changeOne(Mode m) const noexcept override;

  private:
    float mFactor;
};

// Above -100 dB: (1 - w) gain, kept within gain - 60 .. gain + 20.
class GainScalePartialModes : public ModeModifier
{
  public:
    GainScalePartialModes(iModalModeProvider* inner, float w) noexcept : ModeModifier(inner, w) {}

  protected:
    Mode changeOne(Mode m) const noexcept override;
};

// ratio^(1 + s) for s > 0, ratio^(1 + s / 2) for s < 0.
class StiffnessModes : public ModeModifier
{
  public:
    StiffnessModes(iModalModeProvider* inner, float s) noexcept : ModeModifier(inner, s) {}

  protected:
    Mode changeOne(Mode m) const noexcept override;
};

// The strike position: gain - 20 (1 - |c(phi)|), phi the fraction of 0.125 ratio p,
// c(phi) = 1 - 32 phi^2 (1 - phi)^2.
class PositionAttenuationModes : public ModeModifier
{
  public:
    PositionAttenuationModes(iModalModeProvider* inner, float p) noexcept : ModeModifier(inner, p) {}

  protected:
    Mode changeOne(Mode m) const noexcept override;
};

// Attenuation in dB that PositionAttenuationModes subtracts (0 .. 20).
float positionAttenuation(float ratio, float position) noexcept;

} // namespace resonator
