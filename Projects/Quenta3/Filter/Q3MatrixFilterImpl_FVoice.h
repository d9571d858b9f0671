#pragma once
/* One voice of the matrix filter. Per block it notices a break in the block sequence or a pending
   reset (then clears its resamplers and finds where the voice was retriggered), oversamples the
   input and, with "FM Amount" not zero, the side chain by the factor of the type's family,
   prepares every family's solver records when the oversampled rate changed, runs exactly one
   kernel, downsamples into its output channels and hides the step a change of type leaves.

   The dispatch table maps ranges of "Mode" to a kernel member (which runs with FM when the call
   carries the side chain), the buffer shape it takes and its per-type constants; a type without a row outputs
   silence, so a family joins with its row and its kernels. Kernels are thin members over the framework-free
   family functions (Q3LinearKernels, Q3DriveKernels, Q3LadderKernels, Q3CascadeKernels,
   Q3ImpossibleKernels, Q3ExpanseKernels, Q3VanillaKernels, Q3SVFKernels, Q3YellowKernels,
   Q3AllpassKernels).

   Rendering thread of the voice only; the framework hands resets over before the block. */

#include "DSP/HB_Polyphase.h"
#include "DSP/HB_PolyphaseAlikeUp.h"
#include "Filter/Q3AllpassKernels.h"
#include "Filter/Q3CascadeKernels.h"
#include "Filter/Q3DriveKernels.h"
#include "Filter/Q3ExpanseKernels.h"
#include "Filter/Q3ImpossibleKernels.h"
#include "Filter/Q3LadderKernels.h"
#include "Filter/Q3LinearKernels.h"
#include "Filter/Q3MatrixFilterImpl.h"
#include "Filter/Q3SVFKernels.h"
#include "Filter/Q3VanillaKernels.h"
#include "Filter/Q3YellowKernels.h"

#include <limits>

class Q3MatrixFilterImpl::FVoice : public HB_SimpleAudioObject::Voice
{
  public:
    using KernelCall = MatrixFilterDSP::KernelCall;
    using Kernel = void (FVoice::*)(const KernelCall&) noexcept;

    enum class Shape
    {
        kTwoSection,  // de-interleaved input and output buffers per channel
        kInterleaved, // stereo frames processed in place
        kFramesPlain, // frames in place, but per-channel buffers for a call that reads the side chain
    };

    struct TypeRow
    {
        int32_t first; // "Mode" range
        int32_t last;
        Shape shape;
        Kernel kernel;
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
    // Four voices' blocks, each voice's steps as processBlock's; when all four hold a plain Linear
    // call of one length at steady coefficients, their stretches run together, one voice per lane,
    // and so do four centred voices' plain calls of one solver family and topology (Ladder, Cascade,
    // Impossible C, Expanse).
    static void processFourBlocks(FVoice* const (&voices)[4], const int32_t (&start)[4],
                                  const int32_t (&count)[4]) noexcept;

    void processLinear(const KernelCall& call) noexcept;
    void processExcite(const KernelCall& call) noexcept;
    void processMidDrive(const KernelCall& call) noexcept;
    void processOldDrive(const KernelCall& call) noexcept;
    void processLadderLP24(const KernelCall& call) noexcept;
    void processLadderLP12(const KernelCall& call) noexcept;
    void processLadderBP12(const KernelCall& call) noexcept;
    void processLadderBP6(const KernelCall& call) noexcept;
    void processLadderHP24(const KernelCall& call) noexcept;
    void processLadderHP12(const KernelCall& call) noexcept;
    void processCascadeLP24(const KernelCall& call) noexcept;
    void processCascadeLP12(const KernelCall& call) noexcept;
    void processCascadeBP12(const KernelCall& call) noexcept;
    void processCascadeBP6(const KernelCall& call) noexcept;
    void processCascadeHP24(const KernelCall& call) noexcept;
    void processCascadeHP12(const KernelCall& call) noexcept;
    void processImpossibleLP24(const KernelCall& call) noexcept;
    void processImpossibleBP12(const KernelCall& call) noexcept;
    void processImpossibleHP24(const KernelCall& call) noexcept;
    void processExpanseLP24(const KernelCall& call) noexcept;
    void processExpanse(const KernelCall& call) noexcept;
    void processVanillaLP12(const KernelCall& call) noexcept;
    void processVanillaLP24(const KernelCall& call) noexcept;
    void processVanillaMix(const KernelCall& call) noexcept;
    void processSVFLP(const KernelCall& call) noexcept;
    void processSVFBP(const KernelCall& call) noexcept;
    void processSVFHP(const KernelCall& call) noexcept;
    void processYellow(const KernelCall& call) noexcept;
    void processAllpass4(const KernelCall& call) noexcept;
    void processAllpass5(const KernelCall& call) noexcept;
    void processAllpass6(const KernelCall& call) noexcept;
    void processAllpass7(const KernelCall& call) noexcept;
    void processAllpass8(const KernelCall& call) noexcept;
    void processAllpass9(const KernelCall& call) noexcept;
    void processAllpass10(const KernelCall& call) noexcept;
    void processAllpass11(const KernelCall& call) noexcept;
    void processAllpass12(const KernelCall& call) noexcept;
    void processPhaser4(const KernelCall& call) noexcept;
    void processPhaser5(const KernelCall& call) noexcept;
    void processPhaser6(const KernelCall& call) noexcept;
    void processPhaser7(const KernelCall& call) noexcept;
    void processPhaser8(const KernelCall& call) noexcept;
    void processPhaser9(const KernelCall& call) noexcept;
    void processPhaser10(const KernelCall& call) noexcept;
    void processPhaser11(const KernelCall& call) noexcept;
    void processPhaser12(const KernelCall& call) noexcept;

    // What the last block ran with, for tests and diagnostics.
    int32_t getFactor() const noexcept { return factor; }
    float getRunRate() const noexcept { return runRate; }
    int32_t getTriggerGroup() const noexcept { return triggerGroup; }
    bool getKeepOnReset() const noexcept { return keepOnReset; }
    const MatrixFilterDSP::TypeConstants& getConstants() const noexcept { return constants; }
    const UniversalFourPoleFilter& getLadderLP() const noexcept { return ladderLP; }
    const MatrixFilterDSP::LadderFrame& getLadderFrame() const noexcept { return ladderFrame; }
    const float (&getMixWeights() const noexcept)[5] { return mixWeights; }

  private:
    struct Channels
    {
        const float* in[2];   // null: silence
        const float* side[2]; // null: silence
        float* out[2];
    };

    // One block between its preparation and its finish.
    struct Block
    {
        const Parameter* p; // the voice's held record: it stays until the voice's next block
        Channels channels;
        const TypeRow* row;
        KernelCall call;
        int32_t n;
        int32_t samples;
        bool prepared; // false: prepareBlock finished the block
        bool alikeIn;  // every input frame's two samples hold the same bits (a centred voice)
        bool alike;    // ... and every frame on the way up: the histories too
        bool baseRead; // base holds the input; false: both channels hold the same finite samples
        alignas(16) float frames[2 * MatrixFilterDSP::kMaxOversampled];
        alignas(16) float base[2 * MatrixFilterDSP::kBlockSamples]; // the input at the base rate, in frames
    };

    // A block's steps in order: everything before the input's way up (false when the block is
    // done: nothing to write, or silence), the input up into frames, the kernel, the frames down
    // into the output, the rest.
    bool prepareBlock(int32_t start, int32_t count, Block& b) noexcept;
    // The block's input channel c, silence without one.
    static const float* inputChannel(const Block& b, int32_t c) noexcept;
    // Whether the input's frames are alike (alikeIn); base holds them unless both channels hold
    // the same finite samples, for a road that takes one channel as it stands.
    static bool readInput(Block& b) noexcept;
    // The input's frames, read into base at the first ask.
    static const float* baseFrames(Block& b) noexcept;
    void upsampleInput(Block& b) noexcept;
    // Whether the block's frames go up with both channels alike (its input's and the way up's).
    bool goesUpAlike(const Block& b) noexcept;
    void downsampleOutput(Block& b) noexcept;
    void finishBlock(Block& b) noexcept;
    // Four voices' ways up and down through the resamplers' four-voice form when all four blocks
    // are prepared with one length and factor; each prepared voice's own way otherwise.
    static bool resampleTogether(FVoice* const (&voices)[4], const Block (&blocks)[4]) noexcept;
    static void upsampleFourInputs(FVoice* const (&voices)[4], Block (&blocks)[4]) noexcept;
    // alike: every frame of the four holds the same bits left and right.
    static void downsampleFourOutputs(FVoice* const (&voices)[4], Block (&blocks)[4], bool alike) noexcept;
    // Four steady voices' stretch with their way down in the same loop where both would take their
    // one-channel roads at factor 2 (runSteadyLinearFourVoicesDown); false does nothing.
    static bool runSteadyFourDown(FVoice* const (&voices)[4], Block (&blocks)[4],
                                  const MatrixFilterDSP::SteadyLinearVoice (&steady)[4]) noexcept;
    // Four blocks' whole way, up, stretch and down in one loop, where each voice stands as its last
    // steady call left it (standingLinearVoice) and all take their one-channel roads at factor 2
    // (runSteadyLinearFourVoicesUpDown); false leaves the blocks to the other roads (having planned
    // only what they plan again alike).
    static bool runStandingFourUpDown(FVoice* const (&voices)[4], Block (&blocks)[4]) noexcept;
    // What the four blocks' driven way up takes: their left channels where none has read its
    // frames, their frames otherwise.
    static HB_PolyphaseAlikeUp::Input upInputs(Block (&blocks)[4], const float* (&in)[4]) noexcept;
    enum class FourSolves
    {
        kOther, // not four blocks of one solver family (below) with alike frames: each voice's kernel runs it
        kAlone, // run, each voice on its own
        kTogether, // run in one solve: the frames stay alike
    };
    // Four prepared blocks of one length whose frames went up alike, all of the Ladder, the Cascade,
    // the Impossible C or the Expanse family, through that family's four-voice call.
    static FourSolves runFourSolves(FVoice* const (&voices)[4], Block (&blocks)[4]) noexcept;
    // The block's part of a four-voice Ladder call; false for a type outside the Ladder family.
    bool ladderVoice(Block& b, MatrixFilterDSP::LadderVoice& voice) noexcept;
    // Likewise for the Cascade, the Impossible C and the Expanse family.
    bool cascadeVoice(Block& b, MatrixFilterDSP::CascadeVoice& voice) noexcept;
    bool impossibleVoice(Block& b, MatrixFilterDSP::ImpossibleVoice& voice) noexcept;
    bool expanseVoice(Block& b, MatrixFilterDSP::ExpanseVoice& voice) noexcept;
    enum class LinearPlan
    {
        kOther,  // not a plain Linear call: its kernel runs it
        kDone,   // a plain Linear call, run whole
        kSteady, // planned: the stretch is left to run
    };
    // A plain Linear block's groups, and its stretch unless it is steady over the whole call: at
    // once where the filter stands as the last steady call left it (standingLinearVoice).
    LinearPlan planSteadyLinear(Block& b, MatrixFilterDSP::SteadyLinearVoice& voice) noexcept;
    // Whether the block is a Linear call without FM.
    static bool plainLinear(const Block& b) noexcept;
    // Whether the block is a plain Linear call that stands as the last steady call left it, planned
    // as such; false changes nothing.
    bool plansStanding(Block& b, MatrixFilterDSP::SteadyLinearVoice& voice) noexcept;
    // Each prepared voice's block on its own: a planned steady stretch, or its kernel.
    static void runEachKernel(FVoice* const (&voices)[4], Block (&blocks)[4], const LinearPlan (&plans)[4],
                              const MatrixFilterDSP::SteadyLinearVoice (&steady)[4]) noexcept;
    // The stored record as the kernels may rely on it, sanitised once for the blocks that read the
    // same bits.
    const Parameter& heldRecord(const Parameter& stored) noexcept;
    // What the held record's type gives at the sample rate: its row, factor and constants, the
    // records prepared for the oversampled rate, the mix weights.
    void takeType(float rate) noexcept;
    bool findChannels(const Parameter& p, int32_t start, Channels& c) const noexcept;
    void followBlockSequence(int32_t start, int32_t count, int32_t mode) noexcept;
    void restart(int32_t triggerSource, int32_t start, int32_t count) noexcept;
    void prepareFamilies(float rate) noexcept;
    void runKernel(const TypeRow* row, KernelCall& call, float* frames, int32_t samples) noexcept;
    void smoothTypeChange(int32_t mode, float* const out[2], int32_t n, int32_t count) noexcept;
    const float* modulationRow(int32_t source, int32_t start) const noexcept;
    void runLadderType(MatrixFilterDSP::LadderType type, UniversalFourPoleFilter& record,
                       const KernelCall& call) noexcept;
    void loadMixWeights(int32_t type) noexcept;
    void runCascadeType(MatrixFilterDSP::CascadeType type, UniversalFourPoleFilter& record,
                        const KernelCall& call) noexcept;
    void runImpossibleType(MatrixFilterDSP::ImpossibleType type, UniversalFourPoleFilter& record,
                           const KernelCall& call) noexcept;
    template <int32_t N>
    void runChainType(MatrixFilterDSP::ChainKind kind, MatrixFilterDSP::AllpassChain<N>& chain,
                      const KernelCall& call) noexcept;

    // rendering thread only
    Parameter heldStored{}; // the record the last block read, as stored
    Parameter held{};       // sanitised(heldStored), as the zeros are their own
    const TypeRow* heldRow = nullptr;
    float heldRate =
        std::numeric_limits<float>::quiet_NaN(); // the rate takeType took the held record's type at
    HB_Polyphase resamplerIn; // input up, kernel output down
    HB_Polyphase resamplerFm; // side chain up
    alignas(16) float inL[MatrixFilterDSP::kMaxOversampled];
    alignas(16) float inR[MatrixFilterDSP::kMaxOversampled];
    alignas(16) float fmL[MatrixFilterDSP::kMaxOversampled];
    alignas(16) float fmR[MatrixFilterDSP::kMaxOversampled];
    alignas(16) float outL[MatrixFilterDSP::kMaxOversampled];
    alignas(16) float outR[MatrixFilterDSP::kMaxOversampled];
    UniversalFourPoleFilter ladderLP;     // types 48, 49
    UniversalFourPoleFilter ladderBP;     // types 50, 51
    UniversalFourPoleFilter ladderHP;     // types 52, 53
    UniversalFourPoleFilter cascadeLP;    // types 54, 55
    UniversalFourPoleFilter cascadeBP;    // types 56, 57
    UniversalFourPoleFilter cascadeHP;    // types 58, 59
    UniversalFourPoleFilter impossibleLP; // type 60
    UniversalFourPoleFilter impossibleBP; // type 61
    UniversalFourPoleFilter impossibleHP; // type 62
    UniversalFourPoleFilter expanse;      // types 63 to 74
    MatrixFilterDSP::VanillaRecord vanilla;
    MatrixFilterDSP::SVFCore svf;
    MatrixFilterDSP::YellowCore yellow;
    MatrixFilterDSP::AllpassChain<4> allpass4, phaser4;
    MatrixFilterDSP::AllpassChain<5> allpass5, phaser5;
    MatrixFilterDSP::AllpassChain<6> allpass6, phaser6;
    MatrixFilterDSP::AllpassChain<7> allpass7, phaser7;
    MatrixFilterDSP::AllpassChain<8> allpass8, phaser8;
    MatrixFilterDSP::AllpassChain<9> allpass9, phaser9;
    MatrixFilterDSP::AllpassChain<10> allpass10, phaser10;
    MatrixFilterDSP::AllpassChain<11> allpass11, phaser11;
    MatrixFilterDSP::AllpassChain<12> allpass12, phaser12;
    MatrixFilterDSP::TwoSectionFilter sections;
    MatrixFilterDSP::CoefficientLanesMemo linearLanes; // of sections, for the four-voice Linear road
    MatrixFilterDSP::DriveState drive;
    MatrixFilterDSP::LadderFrame ladderFrame;
    MatrixFilterDSP::Ramps ramps;
    MatrixFilterDSP::TypeConstants constants; // of the running type
    float mixWeights[5] = {};                 // output weights of the Expanse and Vanilla mix types
    int32_t mixWeightsType = -1;              // the type mixWeights hold; -1, a type without weights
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
    bool upAlike = false;              // the way up's histories hold alike channels at upAlikeFactor
    int32_t upAlikeFactor = 0;
};
