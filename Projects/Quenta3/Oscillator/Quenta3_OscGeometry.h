#pragma once
/* Quenta3_OscGeometry: the oscillator's curve module, 16 curves and 3 guides, created by each
   oscillator as its child "O<n>Geo1: Osc<n> Geometry 1".

   On top of the framework's curve module it renders every guide that is set, once as a wave
   (samples clamped to -1..1, NaN as -1) and once per harmonic (the curve's value at log2(h) / 10),
   into buffers the oscillator hands to its effect slots.

   Threads: setParameterComplex runs where complex parameters are set (preset load, editor); the
   effect slots read the buffers on the audio thread. Each float is stored and loaded through an
   atomic reference, so a reader racing a guide update sees old and new values mixed for that one
   update, never torn floats. */

#include "Curves/HB_UnorderedSpline_Geometry.h"
#include "Oscillator/Q3O_CurveRender.h"

#include <cstdint>

class Quenta3_OscGeometry : public HB_UnorderedSpline_Geometry
{
  public:
    static constexpr int32_t kNumCurves = 16;
    static constexpr int32_t kNumGuides = 3;
    static constexpr int32_t kFirstGuideIndex = kNumCurves + 1; // "Guide1"

    Quenta3_OscGeometry(HB_AudioMan* owner, const char* name);
    ~Quenta3_OscGeometry() override;

    void setParameterComplex(int32_t index, const void* data, int32_t size) override;

    // guide g (0..2) as a wave and as a per-harmonic table; zero until the guide is first set
    float guideWave[kNumGuides][Q3O::kWaveLength]{};
    float guideTable[kNumGuides][Q3O::kTableLength]{};

  private:
    void renderGuide(int32_t guide, const UnoSpline::Array& passed);
};
