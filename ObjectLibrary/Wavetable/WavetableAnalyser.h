#pragma once
/* WavetableAnalyser: a recorded sound turned into a few single-cycle frames.

   Construction scales the recording to peak 1, trims its silent ends and cuts it into cycles by
   following its pitch (WavetableAnalyser_Segmentation.cpp), then gives every cycle a normalised
   magnitude spectrum (WavetableAnalyser_Spectra.cpp). On request it chooses K cycles: mode 0
   keeps the most typical ones (smallest summed dissimilarity), modes 1 to 4 pick dissimilar
   ones (HB_FrameSelection.h); the chosen cycles come out as frames of mean 0 and peak 1 with
   their positions in the recording.

   Everything runs on the caller's thread with single-threaded transforms; an analyser shares
   nothing. The long loops call WaveAnalysis::checkpoint (HB_AnalysisProgress.h): on a worker
   that WavetableAnalysis started they report progress and stop when asked to. Every failure is an exception (the array library's runtime errors, the texts below,
   std::invalid_argument for unusable settings); the caller turns it into a failed import. */

#include "Wavetable/HB_FrameSelection.h"
#include "Wavetable/HB_WaveAnalysisArrays.h"

#include <cstdint>
#include <vector>

class WavetableAnalyser
{
  public:
    struct CycleSpan
    {
        int64_t start; // first sample in signal
        int64_t end;   // one past the last
    };

    // The pairwise stage (mode 0's scores, the selection modes) compares at most this many
    // cycles: past it, every s-th candidate (s the smallest stride within the limit). Up to it
    // every result is exact; the import's longest input (64000 samples, about 2900 cycles of a
    // 2 kHz tone) then finishes in every mode within 2 s (bench_wavetable_analysis).
    static constexpr size_t kMaxComparedCycles = 384;
    static constexpr uint32_t kMinSpectrumLength = 256;
    static constexpr uint32_t kMaxSpectrumLength = 2048;

    // Throws, in this order: Fs or FFTLen 0; a NaN or infinite sample; an empty signal; digital
    // silence. FFTLen above kMaxSpectrumLength is refused too.
    WavetableAnalyser(const WaveAnalysis::RealVector& samples, uint32_t maxFrames, uint32_t Fs, uint32_t FFTLen,
                      double refineRatio);

    // count frames at most, compared on spectra of L bins (256 .. 2048); variant 1 all cycles,
    // 0 flagged ones only; mode 0 .. 4 (above 4 acts as 4). Cycle indices.
    WaveAnalysis::IndexVector get_FrameIndices(uint64_t count, uint32_t L, int variant, unsigned mode);
    // variant 1: every cycle's score; 0: the flagged cycles'. Other variants throw.
    WaveAnalysis::RealVector get_TotalDissVector(int variant);
    // Each cycle's samples (resampled to length unless 0), mean 0 and peak 1 (a silent cycle
    // stays silent).
    std::vector<WaveAnalysis::RealVector> get_Frames(const WaveAnalysis::IndexVector& indices, uint64_t length) const;
    // Each cycle's start relative to the signal's length.
    std::vector<float> get_FramePositions(const WaveAnalysis::IndexVector& indices) const;

    const std::vector<CycleSpan>& getCycles() const { return cycles; }
    const WaveAnalysis::BitVector& getFlagged() const { return flagged; }
    const WaveAnalysis::RealVector& getSignal() const { return signal; }
    const WaveAnalysis::SpectrumMatrix& getSpectra() const { return spectra; }

    void computeCycleSpectra(uint32_t L);

  private:
    void segment(const WaveAnalysis::RealVector& samples, uint32_t FFTLen);
    void appendCycle(int64_t start, int64_t end, bool found);
    void refineByCorrelation(double P);
    void refineBoundaries(CycleSpan& cycle) const;
    void computeTotalDissVectors();
    WaveAnalysis::IndexVector runSelectionWorker(const WaveAnalysis::selectionWorker& worker, uint64_t K,
                                                 int variant) const;

    std::vector<CycleSpan> cycles;
    WaveAnalysis::RealVector totalDissAll;
    WaveAnalysis::RealVector totalDissFlagged;
    uint32_t dissLength = 0; // spectrum length of the two score vectors; 0: not computed
    WaveAnalysis::BitVector flagged;
    WaveAnalysis::RealVector signal; // peak 1, silent ends trimmed; every index refers to it
    uint32_t Fs_;
    double refineRatio;
    WaveAnalysis::SpectrumMatrix spectra; // L rows, one column per cycle
    uint32_t maxFrames;
};
