/*
 * Copies the low bins of a block's spectrum into a spectrum of the new length, rebuilds the
 * conjugate upper half and transforms back.
 */
#include "Wavetable/HB_ResampleFFT.h"

#include <cmath>

namespace WaveAnalysis
{

namespace
{

// Y[at ..] = conj(X[f-1]), ..., conj(X[1]): the upper half of a real signal's spectrum.
void writeMirror(ComplexVector& y, Eigen::Index at, const ComplexVector& x, Eigen::Index f)
{
    for (Eigen::Index k = f - 1; k >= 1; --k)
        y[at++] = std::conj(x[k]);
}

} // namespace

RealVector resampleFFT(const RealVector& x, Eigen::Index m)
{
    const Eigen::Index n = x.size();
    if (m == n) return x;
    const ComplexVector X = realForwardFFT(x, 's');
    ComplexVector Y = ComplexVector::Zero(m);
    if (n < m)
    {
        const Eigen::Index f = (n + 1) / 2;
        Y.head(f) = X.head(f);
        if (n % 2 == 0)
        {
            // With n = 4 and m = 8, X[2] is halved into Y[2] and Y[6], and writeMirror then fills
            // only Y[7].
            Y[f] = 0.5 * X[f];
            Y[f + m - n] = 0.5 * X[f];
        }
        writeMirror(Y, m - (f - 1), X, f);
    }
    else
    {
        const Eigen::Index f = (m + 1) / 2;
        Y.head(f) = X.head(f);
        // Bins m/2 and n - m/2 fold together here; as conjugates they sum to twice the real part,
        // and Y.real() drops the imaginary rest.
        if (m % 2 == 0) Y[f] = 2.0 * X[f];
        writeMirror(Y, m - (f - 1), X, f);
    }
    complexInverseFFTInPlace(Y, 1.0 / std::sqrt(double(n)));
    return Y.real();
}

} // namespace WaveAnalysis
