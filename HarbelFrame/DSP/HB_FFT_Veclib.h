#pragma once
/* HB_FFT: the framework's real FFT of 2^3 to 2^14 samples.

   The forward transform packs the spectrum of N real samples into N floats, amplitude-scaled:
     out[0]          2/N * sum x[n]                    (twice the mean)
     out[j]          2/N * sum x[n] cos(2 pi j n / N)  j = 1 .. N/2-1
     out[N/2]       -2/N * sum x[n] (-1)^n             (Nyquist, negated)
     out[N/2 + j]    2/N * sum x[n] sin(2 pi j n / N)  j = 1 .. N/2-1
   so a cosine (sine) of amplitude 1 at bin j reads 1.0 at j (N/2 + j). IFFT is its exact inverse.
   The spectrum conversions (HB_math.h) and every wavetable tool share this packing.

   FFTW (single precision) does the work. A size is planned once per process, by the first object
   that needs it, never on the audio thread, and every later one shares that plan: an object made
   with kNoPlans plans only the sizes its owner prepares (each plan costs up to a few ms; the
   planner knows the wave frame's choice beforehand and skips that search), the default one every size. A transform copies its input into a
   scratch area on the caller's stack (2N floats: 16 KiB for the 2048-point wave frame, 128 KiB
   at the largest size) and runs
   the plan out of place there, so the plans stay read-only, nothing is allocated while they run,
   and one object may serve several threads at once (the engine's transforms serve voice worker
   threads).

   The engine manager derives from HB_FFT; others embed one. No virtual operations. */

#include <atomic>
#include <cstddef>

struct fftwf_plan_s; // FFTW's plan; kept out of this header

class HB_FFT
{
  public:
    static constexpr int kMinLog2n = 3;          // 8 samples
    static constexpr int kMaxLog2n = 14;         // 16384 samples
    static constexpr int kWorkBufferSize = 2048; // floats per work buffer

    struct NoPlans
    {
    };
    static constexpr NoPlans kNoPlans{};

    HB_FFT();                // every size ready
    explicit HB_FFT(NoPlans); // no size ready until prepared
    ~HB_FFT();
    HB_FFT(const HB_FFT&) = delete;
    HB_FFT& operator=(const HB_FFT&) = delete;

    // Makes the transforms of 2^log2n samples ready. Never on the audio thread or a voice worker
    // (planning allocates and locks): on the main thread when the module that needs the size is
    // built, or on a reader's thread before its first transform of a size only it uses; other
    // threads may transform prepared sizes meanwhile.
    void prepareTransforms(int log2n);

    // Whether the transforms of 2^log2n samples are ready. Any thread.
    bool isPrepared(int log2n) const noexcept;

    // Forward transform of 2^log2n samples into the packing above. inSample must be 16-byte
    // aligned (a misaligned block is logged as a failed assertion and not transformed); out may
    // equal inSample. A log2n outside kMinLog2n .. kMaxLog2n leaves out untouched, and so does (with a
    // failed assertion logged) a size not prepared.
    void FFT(int log2n, const float* inSample, float* out) const noexcept;

    // Inverse of FFT: a packed spectrum of 2^log2n floats back into samples; out may equal in.
    void IFFT(int log2n, const float* in, float* out) const noexcept;

    // Two scratch buffers of kWorkBufferSize floats for the owner's use (the transforms never
    // touch them), and the second one's upper half. A null argument is skipped.
    void getWorkBuffers(float** first, float** second, float** secondUpper) const noexcept;

    // Makes FFTW's planner safe for several threads and gives it the stored choice of the wave
    // frame's plans; every unit that plans calls it first.
    static void preparePlanner();
    // Gives FFTW's planner the stored choice again (preparePlanner does it once); false when the
    // linked FFTW refuses it, and the 2048-point plans are searched for.
    static bool takeStoredChoices() noexcept;

    // Objects made after this plan without FFTW's SIMD codelets (the plans a CPU without them, or
    // an FFTW built without them, would run): a check that those plans stay allocation-free too.
    static void setPortablePlans(bool portable) noexcept;

  private:
    static constexpr int kNumSizes = kMaxLog2n - kMinLog2n + 1;

    // null until the size is prepared, then read-only (any thread); the plans are shared
    std::atomic<fftwf_plan_s*> mForward[kNumSizes]{};
    std::atomic<fftwf_plan_s*> mInverse[kNumSizes]{};
    bool mPortable = false; // the kind of plans, fixed at construction
    float* mWork[2]{}; // 16-byte aligned, tracked
};
