#pragma once
/* The "Classic" plate network: the figure-of-eight plate (pre-delay, four input allpasses, two
   cross-coupled tank halves of a modulated allpass, a delay, damping, the decay gain, a second
   allpass and a second delay) with fourteen output taps. Lengths are given at 29761 Hz and scaled
   by Size and the internal rate; the lines sit on one block the module owns (819200 samples).
   tank is the sample-at-a-time form; run gives its bits in spans up to the nearest ring end or tap
   pass, the lines' positions kept in registers: stage by stage (four samples to a register, eight
   where the processor has AVX2) where no read of the span reaches its writes, else sample by sample
   with the two halves side by side. */

#include "DSP/HB_SampleDelay.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"

#include <bit>
#include <cstdint>

class DSP_SVF_ZeroDelay;

namespace Quenta3_Reverb2
{

class PlateNetwork
{
  public:
    static constexpr int32_t kPoolSamples = 819200;

    struct Settings
    {
        float size, diffusion, damping, preDelay, depth; // parameter values
        float rate;                                      // internal rate
        int32_t samples;                                 // internal samples of the block
        bool reinit;
    };

    // Places the thirteen lines on pool (kPoolSamples floats, zeroed by the caller). zeroed: nothing
    // has written the pool since it was zeroed (a fresh pool), so the lines' first clear leaves it alone.
    void place(float* pool, int32_t available, bool zeroed = false) noexcept;
    void update(const Settings& s) noexcept;
    void restartLfo() noexcept; // the triangle LFO from its start, as a new voice has it
    float preDelay(float x) noexcept { return mPreDelay.process(x); }
    void preDelay(float* x, int32_t n) noexcept { mPreDelay.processInPlace(x, n); } // x[i] = preDelay(x[i])
    // Runs the tank on the mono input x (after the pre-delay and tone filters). Its outputs, 0.25
    // of the left and right tap sums, go to out[0] and out[1] when the taps are read: in one pass
    // by finishBlock, or earlier once a tap's line would wrap past the oldest sample still to read.
    // Successive calls' out follow each other (out + 2) and stay valid until then.
    void tank(float x, float decay, float* out) noexcept;
    // tank(x[i], decay[i], out + 2 i) for i < n, bit for bit
    void run(const float* x, const float* decay, int32_t n, float* out) noexcept;

    // The two halves' modulated distances and damping over a block, worked out ahead of its run
    // (they read nothing of the input, and nothing the block writes while Delay1 reaches back the
    // block): each half's max(0, distance) and decay-scaled damping state of sample j (t padded
    // with its last for a group of four), the least and greatest t, and the states after it.
    static constexpr int32_t kMaxAhead = 64;
    struct Ahead
    {
        alignas(16) float t[2][kMaxAhead + 4];
        alignas(16) float damped[2][kMaxAhead];
        float least[2], greatest[2];
        float distances[2];
        float state[2];
        bool tapsRead; // the block's outputs are in out already (see toneAndAhead)
    };
    // Whether a run of n samples may take them from toneAndAhead: the tank does not rest (so the
    // run takes every sample), n <= kMaxAhead and both Delay1 lines reach back n samples.
    bool canWorkAhead(int32_t n) const noexcept;
    // DSP_SVF_ZeroDelay::runChain(first, second, x, n), bit for bit, with the block's distances and
    // damping (decay[0 .. n)) worked out beside it into ahead: their chains overlap the filters'.
    // Where every tap reaches back further than the block, its samples were all written before it:
    // the block's outputs are then summed beside the filters too, into out (ahead.tapsRead).
    void toneAndAhead(DSP_SVF_ZeroDelay& first, DSP_SVF_ZeroDelay& second, float* x, const float* decay,
                      int32_t n, Ahead& ahead, float* out) const noexcept;
    // run, with the distances and damping of toneAndAhead of the same block and the same out
    void run(const float* x, const float* decay, int32_t n, float* out, const Ahead& ahead) noexcept;
    // Whether run's stages and the taps' sums may take eight samples to an AVX2 register, when the
    // processor has AVX2 (the default); otherwise four to an SSE register. Both give the same bits:
    // tests compare them.
    static void allowWideRegisters(bool allowed) noexcept;
    // Reads the taps of the tank samples since the last read now (finishBlock does).
    void readTaps() noexcept;
    // What tank(+0, ...) does to a tank at rest: it writes +0 and gives +0, so only the
    // modulated distances move. Only before the block's first tank call.
    void rest() noexcept
    {
        mModulated[0].advance();
        mModulated[1].advance();
    }
    // Every line and damping state holds +0: since their last other value each ring has been
    // written over whole with +0, or cleared. A tank at rest stays so under +0 input.
    bool isAtRest() const noexcept { return mQuietSamples >= kLongestRing; }
    // The tail has died: since the tank was last at rest every ring has been written over whole
    // with values below kResidueBound alone. With flush-to-zero it would cycle at the smallest
    // normal floats for ever (a product that flushes to +0 leaves an allpass's cancelling term
    // out, lifting its gain above 1), far below hearing but never at rest: clearTank then.
    bool hasDied() const noexcept { return mFaintSamples >= kLongestRing && !isAtRest(); }
    void clearTank() noexcept; // every line and damping state to +0: at rest
    // after the block's samples: the pending taps are read, the modulated distances sit exactly
    // on their targets
    void finishBlock(int32_t samples) noexcept;
    // A whole block of a tank at rest under the settings of its last update, with +0 coming out
    // of the pre-delay: what update, preDelay(+0) and rest() per sample and finishBlock leave.
    // The lengths, taps and factors update would set again are those it set last.
    void restBlock(const Settings& s) noexcept;
    // What blocks - 1 such blocks leave that the block after them does not set again: the LFO's
    // phase and the pre-delay's position (its ring holds +0 already); restBlock then does the last.
    void restBlocksBefore(const Settings& s, int32_t blocks) noexcept;

    float scaledLength(float base) const noexcept; // trunc(base s rate / 29761)
    float modulatedDistance(int32_t side) const noexcept { return mModulated[side].value; }
    int32_t lineLength(int32_t line) const noexcept;
    enum Line : int32_t
    {
        kModL,
        kModR,
        kIn1,
        kIn2,
        kIn3,
        kIn4,
        kDelay1L,
        kDelay1R,
        kAllpass2L,
        kAllpass2R,
        kDelay2L,
        kDelay2R,
        kNumTankLines
    };
    // A line of a run: its sample j writes w[j] and reads r[j], its read at its length.
    struct RunLine
    {
        float* w;
        const float* r;
    };
    using RunLines = RunLine[kNumTankLines];

  private:
    static constexpr int32_t kLongestRing = 65536;
    // 2^-111 (3.9e-34, -668 dB): values below it OR into bits below these, so the block's ORed
    // bits tell whether every value it wrote lay below it (a Decay 99.5 tail cycles below 4e-36)
    static constexpr uint32_t kResidueBound = 0x08000000u;
    static constexpr int32_t kMaxPending = 64;

    // the lines' lengths, the taps and the modulated distances' bases at mScale
    void setLengths() noexcept;
    // the triangle LFO's phase and the modulated distances' targets of a block
    void moveModulation(const Settings& s) noexcept;
    void movePhase(const Settings& s) noexcept; // the LFO's phase alone
    float hermiteAllpass(int32_t side, float x, float feedback, float gain) noexcept;
    void step(float x, float decay, float* out) noexcept; // tank's work
    // The lines of a run from where they stand; returns the samples every line's write and
    // fixed-length read can move on before one reaches its ring's end.
    int32_t runLines(RunLines& lines) noexcept;
    // the run form of m step calls (m <= runLines' samples, the pending taps not passing mTapSpan):
    // the positions, ramps and damping states stay in registers, the lines learn of the run at its
    // end. ahead: the block's distances and damping, of which the span's start at sample `at`
    // (none: the span works them out)
    void runSpan(const RunLines& lines, const float* x, const float* decay, int32_t m, float* out,
                 const Ahead* ahead, int32_t at) noexcept;
    // runSpan's tank work, false (nothing done) where a read of the span could reach its writes
    bool runStages(const RunLines& lines, const float* x, const float* decay, int32_t m, const Ahead* ahead,
                   int32_t at) noexcept;
    // sample by sample
    void runSamples(const RunLines& lines, const float* x, const float* decay, int32_t m, const Ahead* ahead,
                    int32_t at) noexcept;
    void runBlock(const float* x, const float* decay, int32_t n, float* out, const Ahead* ahead) noexcept;
    // The m pending samples' tap sums, each side's seven taps added in their order into a register
    // four samples at a time; false (nothing summed) when a tap's run crosses its ring's end.
    bool sumWholeRuns(float (&sums)[2][kMaxPending], int32_t m) const noexcept;
    // Where each tap's run over m tank samples starts, `written` of them written already (the rest
    // to come); false where a run crosses its ring's end.
    bool tapRuns(const float* (&from)[14], int32_t m, int32_t written) const noexcept;
    // tapRuns of the block's n samples to come, false unless every tap reaches back further than
    // them (the tank's writes of the block then never reach a sample they read)
    bool tapsAhead(const float* (&from)[14], int32_t n) const noexcept;
    // The processor has AVX2 and allowWideRegisters leaves its eights to the run and the taps.
    static bool usesWideRegisters() noexcept;
    void written(float w) noexcept { mWrittenBits |= std::bit_cast<uint32_t>(w); }

    HB_SampleDelay mLines[kNumTankLines];
    HB_SampleDelay mPreDelay;
    static constexpr uint32_t kUnset = 0xffffffffu; // a NaN no arithmetic gives
    float mScale{1.f};
    uint32_t mLengthsScale{kUnset};         // the bits of the mScale setLengths last ran at
    uint32_t mFactorKey[2]{kUnset, kUnset}; // the diffusion and rate bits mA was computed from
    float mModulatedBase[2]{};              // scaledLength(672), scaledLength(908)
    float mA{1.f};                          // diffusion factor
    float mDamp{0.f};                       // r
    float mDampState[2]{};
    float mPhase{0.f}; // triangle LFO, seconds modulo 1
    Quenta3_EffectFrame::Ramp mModulated[2];
    int32_t mTaps[14]{};
    int32_t mTapSpan{1};                 // tank samples whose taps one pass can read (<= kMaxPending)
    int32_t mStageSpan{0};               // the longest span runStages may take stage by stage
    int32_t mTapReach{0};                // the least tap distance modulo its ring's size
    int32_t mPending{0};                 // tank samples whose taps are not read yet
    float* mPendingOut{nullptr};         // the first of their outputs
    uint32_t mWrittenBits{0};            // the bits of every value the tank wrote in this block, ORed
    int32_t mQuietSamples{kLongestRing}; // samples since the tank last wrote anything but +0
    int32_t mFaintSamples{kLongestRing}; // samples since it last wrote kResidueBound or above
};

} // namespace Quenta3_Reverb2
