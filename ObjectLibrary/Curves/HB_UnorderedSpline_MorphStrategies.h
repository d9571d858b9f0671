#pragma once
/* The morph kinds whose pairing goes beyond point order (see HB_UnorderedSpline_Morphing.h for
   the shared morph and the morph data they fill). All run on the audio thread as well as in the
   editor: noexcept, no allocation (their scratch lives in the morph data or on the stack). */

#include "Curves/HB_UnorderedSpline_Morphing.h"

namespace UnoSpline
{

// Aligns the two curves point for point (each split at the other's scaled X positions, vertical
// steps duplicated in the other copy) and interpolates positions linearly and handles in polar
// form, so that a handle turns and stretches instead of sweeping through the segment.
class Crossfade_Morph : public UNO_MorphLogic
{
  public:
    void createMatchTable() noexcept override;
    // Not special at 0 and 1: out becomes the aligned source with every point interpolated.
    void morph(Array& out, float position) noexcept override;
};

// Pairs every interior point of the source (morph vectors applied) with the target point
// nearest in X (X scaled by the ratio of the extents), then every target point left unpaired
// with its nearest source point.
class ClosestX_Morph : public UNO_MorphLogic
{
  public:
    void createMatchTable() noexcept override;
};

// As ClosestX_Morph with a distance in X and Y, X weighted by 3.14.
class ClosestXY_Morph : public UNO_MorphLogic
{
  public:
    void createMatchTable() noexcept override;
};

// Pairs the peaks and valleys of the two curves (the weakest extremes of the curve with more
// peaks dropped until both have as many) and walks the points between them in step.
class PeaksAndValleys_Morph : public UNO_MorphLogic
{
  public:
    void createMatchTable() noexcept override;
};

} // namespace UnoSpline
