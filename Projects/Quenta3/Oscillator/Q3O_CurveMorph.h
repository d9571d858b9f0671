#pragma once
/* Q3O_CurveMorph: the oscillator's curve source. It hands out the curve of the oscillator's curve
   morph at a morph position and renders it in the "Curve Maths" mode (0 Exact, 1 FineLines,
   2 CoarseLines). The morph itself belongs to the oscillator; this object only points at it.

   Threads: the mode and globalData are written in preProcess (audio thread, before the voices);
   renders run on the voices and only read them. */

#include "Curves/HB_UnorderedSpline_Morphing.h"
#include "Oscillator/Q3O_CurveRender.h"

#include <atomic>
#include <cstdint>

class HB_UnorderedSpline_Geometry;

class Q3O_CurveMorph : public Q3O_WavetableProvider
{
  public:
    void setMorpher(HB_UnorderedSpline_CurveMorphBase* morpher) noexcept { mMorpher = morpher; }
    void setCurveMaths(int32_t mode) noexcept { mMode.store(mode, std::memory_order_relaxed); }
    int32_t getCurveMaths() const noexcept { return mMode.load(std::memory_order_relaxed); }
    globalData* getGlobalData() const noexcept { return mGlobals; }

    void renderWave(int32_t index, float* out, float position) noexcept override;
    void renderSpectrum(int32_t index, float* out, float position) noexcept override;
    // source: the geometry module; rebuilds the morph from its curves.
    void attach(const void* source, globalData* g) noexcept override;
    virtual const UnoSpline::Array& getCurve(int32_t index, float position) noexcept;

  private:
    Q3O_CurveRender renderer(const UnoSpline::Array& curve) const noexcept;

    HB_UnorderedSpline_CurveMorphBase* mMorpher = nullptr; // the oscillator's; not owned
    globalData* mGlobals = nullptr;                        // not owned
    std::atomic<int32_t> mMode{Q3O_CurveRender::Exact};
    UnoSpline::Array mEmpty; // without a morph: no points, rendered as silence
};
