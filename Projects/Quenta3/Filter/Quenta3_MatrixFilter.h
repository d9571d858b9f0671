#pragma once
/* The matrix filter's shared vocabulary: its parameter record, parameter indexes, filter types
   and response codes. Framework-free, so the kernels and their tests include only this.

   The module (Q3MatrixFilterImpl.h) describes the parameters and derives the stage responses;
   its voice (Q3MatrixFilterImpl_FVoice.h) oversamples and dispatches one kernel per block; the
   kernels live by family (Q3LinearKernels, Q3DriveKernels, Q3LadderKernels, Q3CascadeKernels,
   Q3ImpossibleKernels, Q3ExpanseKernels, Q3VanillaKernels, Q3SVFKernels, Q3YellowKernels,
   Q3AllpassKernels for Allpass and Phaser) on the solver UniversalFourPoleFilter, the in-place
   frame of Q3FilterFrame.h and the helpers of Q3MatrixFilterDSP.h. */

#include <cstdint>

namespace Quenta3_MatrixFilter
{

// The module's data block, as the voice and the kernels read it (values after modulation).
struct Parameter
{
    int32_t Mode;             // filter type 0..104
    int32_t Typ;              // stored only
    float Cut;                // cutoff note 0..150
    float Res;                // 0..100
    float Drv;                // 0..100
    float Gain;               // dB, stored only
    float FM1;                // semitones per unit of source 1
    int32_t FS1;              // modulation source of FM1
    float FM2;                // semitones per unit of source 2
    int32_t FS2;              // modulation source of FM2
    float KeyScl;             // key follow, percent
    int32_t KeySrc;           // modulation source of the pitch
    int32_t OSam;             // stored only
    int32_t sideChainChannel; // grid channel of the side chain, written by the module
    float filtFM;             // audio-rate cutoff modulation, semitones per unit
    float SBias;              // stored only
    float FBBias;             // stored only
    int32_t s2FT;             // response of section A, 0..12
    int32_t s1FT;             // response of section B, 0..12
};
static_assert(sizeof(Parameter) == 76);

// Parameter indexes: persisted in presets, never renumber.
enum ParamIndex : int32_t
{
    kParamMode,
    kParamCoord,
    kParamMatrix,
    kParamType,
    kParamCutoff,
    kParamResonance,
    kParamDrive,
    kParamGain,
    kParamModDepth1,
    kParamModSource1,
    kParamModDepth2,
    kParamModSource2,
    kParamPitchSource,
    kParamKeyFollow,
    kParamFmAmount,
    kParamStage1Type,
    kParamStage2Type,
    kParamOversample,
    kParamMenuPin,
    kParamStageBias,
    kParamFeedbackBias,
    kNumParams
};
static_assert(kNumParams == 21);

inline constexpr int32_t kNumTypes = 105;
inline constexpr int32_t kNumResponses = 13;
inline constexpr int32_t kResponseNone = 12; // the section is left out

// First type of each family ("Mode" values).
enum FamilyStart : int32_t
{
    kFirstLinear = 0,
    kFirstExcite = 12,
    kFirstMidDrive = 24,
    kFirstOldDrive = 36,
    kFirstLadder = 48,
    kFirstCascade = 54,
    kFirstImpossible = 60,
    kFirstExpanse = 63,
    kFirstVanilla = 75,
    kFirstSVF = 81,
    kFirstYellow = 84,
    kFirstAllpass = 87,
    kFirstPhaser = 96,
};

// The type matrix: families by response slots.
inline constexpr int32_t kMatrixRows = 13;
inline constexpr int32_t kMatrixColumns = 12;
inline constexpr int32_t kMatrixWords = 2 + kMatrixRows * kMatrixColumns;

} // namespace Quenta3_MatrixFilter
