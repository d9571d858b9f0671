#pragma once
/* The selection modes 1 to 4 of the wavetable analyser: each picks, within some range of
   candidate columns of a spectrum matrix, the column most dissimilar from its references.

     1 selectFramesByGroups           K consecutive groups; a column against the rest of its group
     2 selectFramesByChain            the same groups; later groups against the previous pick
     3 selectFramesByBisection        intervals split around each pick, breadth first
     4 selectFramesBetweenNeighbours  intervals between picks, starting from the two ends

   Modes 3 and 4 may pick more than K columns; their finish keeps the K whose neighbours in
   column order differ most from them. Results are ascending column numbers; K = 0 gives none. */

#include "Wavetable/HB_WaveAnalysisArrays.h"

#include <functional>

namespace WaveAnalysis
{

using selectionWorker = std::function<IndexVector(const SpectrumMatrix& X, const RealVector& w, uint64_t K)>;

// Modes 1 and 2 throw std::invalid_argument("The Signal is too short for this mode") when X has
// fewer columns than K.
IndexVector selectFramesByGroups(const SpectrumMatrix& X, const RealVector& w, uint64_t K);
IndexVector selectFramesByChain(const SpectrumMatrix& X, const RealVector& w, uint64_t K);
// Mode 3 needs a column, mode 4 three; fewer throw the array error.
IndexVector selectFramesByBisection(const SpectrumMatrix& X, const RealVector& w, uint64_t K);
IndexVector selectFramesBetweenNeighbours(const SpectrumMatrix& X, const RealVector& w, uint64_t K);

} // namespace WaveAnalysis
