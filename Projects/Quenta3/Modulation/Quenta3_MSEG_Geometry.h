#pragma once
/* Quenta3_MSEG_Geometry: the curves of one MSEG, "M1Geo1: MSEG1 Geometry 1" .. : eight curves
   that morph into each other and three guides, whose defaults are the envelope shape (rise to 1
   at X 1, fall to 0.5 at X 3 with the loop region 3 to 3 as a sustain point, 0 at X 4). Storage,
   repair of incoming records and the hand-over to the audio thread are the base's. */

#include "Curves/HB_UnorderedSpline_Geometry.h"

#include <cstdint>

class Quenta3_MSEG_Geometry : public HB_UnorderedSpline_Geometry
{
  public:
    static constexpr int32_t kNumCurves = 8;
    static constexpr int32_t kNumGuides = 3;

    Quenta3_MSEG_Geometry(HB_AudioMan* owner, const char* name);
    ~Quenta3_MSEG_Geometry() override = default;
};
