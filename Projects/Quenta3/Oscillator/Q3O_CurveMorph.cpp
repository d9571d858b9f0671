/*
 * Fetches a curve for an index and morph position from the attached morpher, then renders it
 * through a short-lived renderer set up with the current mode and globals.
 */
#include "Oscillator/Q3O_CurveMorph.h"

#include "Curves/HB_UnorderedSpline_Geometry.h"

Q3O_CurveRender Q3O_CurveMorph::renderer(const UnoSpline::Array& curve) const noexcept
{
    Q3O_CurveRender render;
    render.setMode(getCurveMaths());
    render.attach(&curve, mGlobals);
    return render;
}

void Q3O_CurveMorph::renderWave(int32_t index, float* out, float position) noexcept
{
    renderer(getCurve(index, position)).renderWave(index, out, position);
}

void Q3O_CurveMorph::renderSpectrum(int32_t index, float* out, float position) noexcept
{
    renderer(getCurve(index, position)).renderSpectrum(index, out, position);
}

void Q3O_CurveMorph::attach(const void* source, globalData* g) noexcept
{
    mGlobals = g;
    auto* geometry = static_cast<HB_UnorderedSpline_Geometry*>(const_cast<void*>(source));
    // With a null source or no morpher the globals are still stored and the morph stays as it was.
    if (geometry != nullptr && mMorpher != nullptr) mMorpher->update(*geometry);
}

const UnoSpline::Array& Q3O_CurveMorph::getCurve(int32_t index, float position) noexcept
{
    return mMorpher != nullptr ? mMorpher->getCurve(index, position) : mEmpty;
}
