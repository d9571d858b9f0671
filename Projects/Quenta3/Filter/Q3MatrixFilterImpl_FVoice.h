#pragma once
/* One voice of the matrix filter. Per block it notices a break in the block sequence or a pending
   reset (then clears its resamplers and finds where the voice was retriggered), oversamples the
   input and, with "FM Amount" not zero, the side chain by the factor of the type's family,
   prepares every family's solver records when the oversampled rate changed, runs exactly one
   kernel, downsamples into its output channels and hides the step a change of type leaves.

   The dispatch table maps ranges of "Mode" to a kernel pair (FM and plain member), the buffer
   shape the pair takes and its per-type constants; a type without a row outputs silence, so a
   family joins with its row and its kernels. Kernels are thin members over the framework-free
   family functions (Q3LinearKernels, Q3DriveKernels, Q3LadderKernels).

   Rendering thread of the voice only; the framework hands resets over before the block. */

#include "DSP/HB_Polyphase.h"
#include "Filter/Q3DriveKernels.h"
#include "Filter/Q3LadderKernels.h"
#include "Filter/Q3MatrixFilterImpl.h"

class Q3MatrixFilterImpl::FVoice : public HB_SimpleAudioObject::Voice
{
  public:
    using KernelCall = MatrixFilterDSP::KernelCall;
    using Kernel = void (FVoice::*)(const KernelCall&) noexcept;

    enum class Shape
    {
        kTwoSection,  // de-interleaved input and output buffers per channel
        kInterleaved, // stereo frames processed in place
    };

    struct TypeRow
    {
        int32_t first; // "Mode" range
        int32_t last;
        Shape shape;
        Kernel fm; // when "FM Amount" is not zero (or NaN)
        Kernel plain;
        MatrixFilterDSP::TypeConstants constants;
        bool keepOnReset;
    };
    // The row of a type; null for a type without kernels, which outputs silence.
    static const TypeRow* findRow(int32_t type) noexcept;

    FVoice() noexcept;
    void attach(globalData*) override {}
    void reset() noexcept override;
    void event(int32_t code, float value1, float value2) noexcept override;
    void processBlock(int32_t start, int32_t count) noexcept override;

    void processLinearFM(const KernelCall& call) noexcept;
    void processLinear(const KernelCall& call) noexcept;
    void processExciteFM(const KernelCall& call) noexcept;
    void processExcite(const KernelCall& call) noexcept;
    void processMidDriveFM(const KernelCall& call) noexcept;
    void processMidDrive(const KernelCall& call) noexcept;
    void processOldDriveFM(const KernelCall& call) noexcept;
    void processOldDrive(const KernelCall& call) noexcept;
    void processLadderLP24FM(const KernelCall& call) noexcept;
    void processLadderLP24(const KernelCall& call) noexcept;
    void processLadderLP12FM(const KernelCall& call) noexcept;
    void processLadderLP12(const KernelCall& call) noexcept;
    void processLadderBP12FM(const KernelCall& call) noexcept;
    void processLadderBP12(const KernelCall& call) noexcept;
    void processLadderBP6FM(const KernelCall& call) noexcept;
    void processLadderBP6(const KernelCall& call) noexcept;
    void processLadderHP24FM(const KernelCall& call) noexcept;
    void processLadderHP24(const KernelCall& call) noexcept;
    void processLadderHP12FM(const KernelCall& call) noexcept;
    void processLadderHP12(const KernelCall& call) noexcept;

    // What the last block ran with, for tests and diagnostics.
    int32_t getFactor() const noexcept { return factor; }
    float getRunRate() const noexcept { return runRate; }
    int32_t getTriggerGroup() const noexcept { return triggerGroup; }
    bool getKeepOnReset() const noexcept { return keepOnReset; }
    const MatrixFilterDSP::TypeConstants& getConstants() const noexcept { return constants; }
    const UniversalFourPoleFilter& getLadderLP() const noexcept { return ladderLP; }
    const MatrixFilterDSP::LadderFrame& getLadderFrame() const noexcept { return ladderFrame; }

  private:
    struct Channels
    {
        const float* in[2];   // null: silence
        const float* side[2]; // null: silence
        float* out[2];
    };

    bool findChannels(const Parameter& p, int32_t start, Channels& c) const noexcept;
    void followBlockSequence(int32_t start, int32_t count, int32_t mode) noexcept;
    void restart(int32_t triggerSource, int32_t start, int32_t count) noexcept;
    void prepareFamilies(float rate) noexcept;
    void runKernel(const TypeRow* row, KernelCall& call, float* frames, int32_t samples) noexcept;
    void smoothTypeChange(int32_t mode, float* const out[2], int32_t n, int32_t count) noexcept;
    const float* modulationRow(int32_t source, int32_t start) const noexcept;
    void runLadderType(MatrixFilterDSP::LadderType type, UniversalFourPoleFilter& record,
                       const KernelCall& call, bool fm) noexcept;

    // rendering thread only
    HB_Polyphase resamplerIn; // input up, kernel output down
    HB_Polyphase resamplerFm; // side chain up
    alignas(16) float inL[MatrixFilterDSP::kMaxOversampled];
    alignas(16) float inR[MatrixFilterDSP::kMaxOversampled];
    alignas(16) float fmL[MatrixFilterDSP::kMaxOversampled];
    alignas(16) float fmR[MatrixFilterDSP::kMaxOversampled];
    alignas(16) float outL[MatrixFilterDSP::kMaxOversampled];
    alignas(16) float outR[MatrixFilterDSP::kMaxOversampled];
    UniversalFourPoleFilter ladderLP; // types 48, 49
    UniversalFourPoleFilter ladderBP; // types 50, 51
    UniversalFourPoleFilter ladderHP; // types 52, 53
    MatrixFilterDSP::TwoSectionFilter sections;
    MatrixFilterDSP::DriveState drive;
    MatrixFilterDSP::LadderFrame ladderFrame;
    MatrixFilterDSP::Ramps ramps;
    MatrixFilterDSP::TypeConstants constants; // of the running type
    int32_t resetPending = 1;                 // clear the filter state at the next kernel call
    int32_t triggerGroup = 0;                 // group of the last trigger in this block, kNoTrigger for none
    bool keepOnReset = false;
    int32_t factor = 1;
    float runRate = 0.f; // the oversampled rate the records were last prepared for, Hz
    float runRateInv = 1.f;
    int32_t lastType = -1;
    float lastOut[2] = {0.f, 0.f};     // last output sample of the previous block, before smoothing
    float clickOffset[2] = {0.f, 0.f}; // decaying offset that hides a type change
    int64_t expectedTick = 0;          // 16-sample tick at which a continuous next block starts
};
