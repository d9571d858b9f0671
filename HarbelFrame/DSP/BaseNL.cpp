/*
 * Holds the history resets and double-sample steps of both antiderivative schemes, and compiles
 * the nine shape and scheme pairings that the header declares extern.
 */
#include "DSP/BaseNL.h"

void ADAA1::reset() noexcept
{
    x1 = 0.0;
    ad1Prev = 0.0;
}

double ADAA1::process(double x) noexcept
{
    // The scheme passes itself as the curve, so nl and ad1 are virtual calls here.
    return step(*this, x);
}

void ADAA2::reset() noexcept
{
    ADAA1::reset();
    x2 = 0.0;
    ad2Prev = 0.0;
    d1Prev = 0.0;
}

double ADAA2::process(double x) noexcept
{
    return step(*this, x);
}

template class HardClip<ADAA2>;
template class ParabolaClip<ADAA2>;
template class FoldbackClip<ADAA2>;
template class WedgeClip<ADAA1>;
template class CheatClip<ADAA2>;
template class Trifolder<ADAA2>;
template class Parafolder<ADAA2>;
template class CenterClip<ADAA1>;
template class CenterClipSoft<StandardNL>;
