#pragma once
/* Q3Quenta2CombFilter: the resonator unit of the comb filter voice (HB_CombFilter.h holds eight).

   Four delay lines on one block of 4 x 16384 (+16) samples that the owner hands in once, before
   the first kernel call (the voice maps one zeroed block for its eight units, so a unit that
   never runs costs neither a page nor an allocation); a reset only marks the unit for clearing,
   and the next kernel call clears it by rewinding each line's write position and fill count, so
   a clear never touches the 256 KB of memory and the lines read silence where nothing was
   written since.

   The unit holds what the four kernels share: the pitch, damping, loop-gain and output-gain
   mappings, the input high-pass, the dry ramp, the saturation curve, the four-point cubic read
   and the ramps of gains and lengths. Each kernel (Q3Quenta2CombKernels.cpp) wires them into its
   own loop: simple (two two-segment loops), complex (one unit of the complex4/complex8 bank),
   dissonant (a four-way junction) and blown (a band-pass in each loop).

   Every kernel runs the per-sample path: it gives the same sound as a four-sample block path
   apart from the ramp granularity.

   Threads: construction and destruction on the build thread; everything else on the thread that
   renders the owning voice. */

#include "DSP/HB_SampleDelay.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"

#include <algorithm>
#include <cstdint>

namespace Q3Comb
{

inline constexpr int32_t kLineSize = 16384;
inline constexpr int32_t kLines = 4;
inline constexpr int32_t kUnitSamples = kLines * kLineSize + 16; // one unit's line memory

// The modulated controls of one render segment, filled by the voice (base value plus depth times
// the source's value at the segment's last 4-sample step).
struct Controls
{
    float pitch{84.f};   // p: 60.0000038 key + Tune + 84 + tune modulation, semitones
    float detune{0.f};   // Detn / 100, semitones added to pitch A and taken from pitch B
    float damp{0.f};     // Damp / 100 with its modulation; below 0 counts as 0
    float feedback{0.f}; // FB / 100 with its modulation, -1..1 (modulation may exceed it)
    float volume{0.5f};  // Vol / 100 with its modulation
    float panCentre{0.5f};
    float width{0.25f}; // PolW * 0.005
    float dry{0.f};     // Dry / 100
    float distort{0.f}; // Dist / 100
    float tone{0.f};    // Tone, 0..100
    float flavour{0.f}; // Flavour, -100..100
    float ratio{50.f};  // Ratio, 0..100
    float diffuse{0.f}; // Diffuse, -100..100
    float pitchOffset{0.f};
    float resonance{50.f};
};

// One kernel call: N oversampled samples in and out at the oversampled rate.
struct Io
{
    float* inL;
    float* inR; // the complex kernel's first unit filters these in place
    float* outL;
    float* outR;
    int32_t n; // oversampled samples, a multiple of 4
    float rate;
};

// Frequency of a pitch in semitones: 110 * 2^((x - 69) / 12) through the fast power of two.
float pitchHz(float x) noexcept;
// The pole of a one-pole low-pass (y = x + (y1 - x) a) from the damping amount at pitch p.
float dampingPole(float damp, float pitch, float invRate) noexcept;
// Feedback amount to the loop level y >= 0 and its sign s (+1 or -1).
void loopLevel(float fb, float& y, float& s) noexcept;
// Gain of a loop segment of t seconds at level y.
float segmentGain(float y, float seconds) noexcept;
// Phase delay in samples at f (Hz) of y = x + (y1 - x) c.
float onePolePhaseDelay(float c, float hz, float rate) noexcept;
// The prewarped coefficient of note m (with the rate's note offset already added).
double noteCoefficient(double m) noexcept;
// 12 log2(88200 / rate): added to a note before noteCoefficient.
float rateNoteOffset(float rate) noexcept;
// 69 + 12 log2((rate / 2) / 440)
float nyquistNote(float rate) noexcept;
// q(x) of the saturation curve; the kernels blend x + (q(x) - x) alpha.
float saturationCurve(float x) noexcept;
// The output soft clip: values beyond +-0.8 bend towards +-1 and never reach it.
float softClip(float x) noexcept;

struct OutputGains
{
    float aLeft, aRight, bLeft, bRight;
};
// gv = 1.6 min(vol, 2) (0 when vol <= 0), positions centre -+ width in 0..1, square-root pan.
OutputGains outputGains(const Controls& c) noexcept;

} // namespace Q3Comb

class Q3Quenta2CombFilter
{
  public:
    Q3Quenta2CombFilter() noexcept;
    virtual ~Q3Quenta2CombFilter() = default;
    Q3Quenta2CombFilter(const Q3Quenta2CombFilter&) = delete;
    Q3Quenta2CombFilter& operator=(const Q3Quenta2CombFilter&) = delete;

    // Borrowed: kUnitSamples floats that outlive the unit; set on the build thread.
    void setLineMemory(float* block) noexcept { mBlock = block; }
    // Marks the unit for clearing at its next kernel call; never allocates.
    virtual void reset() noexcept { mClearPending = true; }

    void processSimple(const Q3Comb::Io& io, const Q3Comb::Controls& c) noexcept;
    // offset: semitones added to the pitch; tap: the output tap as a fraction of the loop (1 for
    // unit 0); gain: the unit's tilt gain.
    void processComplex(const Q3Comb::Io& io, const Q3Comb::Controls& c, float offset, float tap, float gain,
                        bool firstUnit) noexcept;
    void processDissonant(const Q3Comb::Io& io, const Q3Comb::Controls& c) noexcept;
    void processBlown(const Q3Comb::Io& io, const Q3Comb::Controls& c) noexcept;

    // for tests: the stored (ramped) length of a line and the state of a line
    float lineLength(int32_t line) const noexcept { return mLength[line]; }
    const HB_SampleDelay& line(int32_t i) const noexcept { return mLine[i]; }

  private:
    struct Targets
    {
        float gain[4];   // tap A left, tap A right, tap B left, tap B right
        float length[4]; // lines 0..3, samples
        float dry;
    };

    // Starts a call: clears when pending, else sets the ramps towards the targets over n samples.
    void beginCall(const Targets& t, int32_t n) noexcept;
    bool isSilent() const noexcept;
    void advanceRamps() noexcept;
    void setInputHighPass(float rate, float pitchA, float pitchB) noexcept;
    float highPass(int32_t side, float x) noexcept;
    float dither() noexcept;
    // Cubic read of a line at fractional delay d (clamped to 2 .. size - 2); unwritten places read 0.
    float readCubic(int32_t line, float d) const noexcept;
    void writeLine(int32_t line, float x, float leak) noexcept;
    void writeRaw(int32_t line, float x) noexcept;
    // the dry-only output of the silent shortcut
    void passDry(const Q3Comb::Io& io) noexcept;

    // rendering thread (the block: build thread)
    float mDamping[4]{};
    bool mClearPending{true};
    float* mBlock{nullptr}; // borrowed from the owner
    HB_SampleDelay mLine[Q3Comb::kLines];
    Quenta3_EffectFrame::SvfCoefficients mBandCoeffs; // blown kernel
    Quenta3_EffectFrame::SvfState mBand[2];
    float mGain[4]{}, mGainStep[4]{};
    float mLength[4]{}, mLengthStep[4]{};
    Quenta3_EffectFrame::Ramp mDry;
    float mTap{1.f}, mTapStep{0.f};
    float mNyquistNote{0.f};
    float mCachedRate{0.f};
    float mNoteOffset{0.f};
    Quenta3_EffectFrame::SvfCoefficients mHighCoeffs[2];
    Quenta3_EffectFrame::SvfState mHigh[2];
    float mDitherSign{1.f};
};

// ---- the per-sample pieces, inline: every kernel runs them several times per sample

inline void Q3Quenta2CombFilter::advanceRamps() noexcept
{
    for (int32_t k = 0; k < 4; ++k)
    {
        mGain[k] += mGainStep[k];
        mLength[k] += mLengthStep[k];
    }
}

inline float Q3Quenta2CombFilter::highPass(int32_t side, float x) noexcept
{
    return mHigh[side].highPass(mHighCoeffs[side], x);
}

inline float Q3Quenta2CombFilter::dither() noexcept
{
    mDitherSign = -mDitherSign;
    return 1e-12f * mDitherSign;
}

[[gnu::always_inline]] inline float Q3Quenta2CombFilter::readCubic(int32_t line, float d) const noexcept
{
    constexpr float kLongest = static_cast<float>(Q3Comb::kLineSize - 2);
    const HB_SampleDelay& l = mLine[line];
    const float safe = d >= 2.f ? (d <= kLongest ? d : kLongest) : 2.f; // not a number: 2
    const int32_t i = static_cast<int32_t>(safe);
    const float f = safe - static_cast<float>(i);
    float xm, x0, x1, x2;
    if (l.getFillCount() != 0) // wrapped once: every place holds written data
    {
        xm = l.read(i - 2), x0 = l.read(i - 1), x1 = l.read(i), x2 = l.read(i + 1);
    }
    else // since the clear only the last getWritePosition() writes count; older places read 0
    {
        const int32_t written = l.getWritePosition();
        xm = i - 2 < written ? l.read(i - 2) : 0.f;
        x0 = i - 1 < written ? l.read(i - 1) : 0.f;
        x1 = i < written ? l.read(i) : 0.f;
        x2 = i + 1 < written ? l.read(i + 1) : 0.f;
    }
    const float c1 = (x1 - xm) * 0.5f;
    const float c2 = xm - 2.5f * x0 + 2.f * x1 - 0.5f * x2;
    const float c3 = (x2 - xm) * 0.5f + 1.5f * (x0 - x1);
    return x0 + f * (c1 + f * (c2 + f * c3));
}

inline void Q3Quenta2CombFilter::writeRaw(int32_t line, float x) noexcept
{
    mLine[line].writeCounting(x == x ? x : 0.f);
}

inline void Q3Quenta2CombFilter::writeLine(int32_t line, float x, float leak) noexcept
{
    writeRaw(line, std::clamp(x * leak, -1.f, 1.f));
}
