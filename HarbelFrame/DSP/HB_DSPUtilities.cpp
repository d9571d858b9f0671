/*
 * Three independent helpers that prepare tables: a piecewise-linear lookup, an FFT convolution and
 * an elliptic allpass design. They report bad input or failed resources through the debug log and
 * give a defined fallback where there is an output to write, an empty vector or equal
 * coefficients. The convolution pads both inputs, multiplies their spectra in place and transforms
 * back. The allpass design works on a band centred on 1 and then scales the result to the
 * requested band.
 */
#include "DSP/HB_DSPUtilities.h"

#include "Core/Log/HB_STD_Log.h"
#include "DSP/HB_FFT_Veclib.h"

#include <boost/math/special_functions/ellint_1.hpp>
#include <boost/math/special_functions/jacobi_elliptic.hpp>
#include <cmath>
#include <exception>
#include <fftw3.h>
#include <memory>
#include <numbers>

namespace
{

constexpr double kHalfPi = std::numbers::pi / 2.0;
constexpr double kHalfPiFloat = 1.5707964f; // the design's phase reference, as single precision

// --- FFT convolution ---

constexpr size_t kMaxConvolutionSize = size_t{1} << 30; // FFTW sizes are int

// FFTW's allocator aligns its arrays itself, so they must go back through fftwf_free.
struct FftwFree
{
    void operator()(float* p) const { fftwf_free(p); }
};
struct PlanDestroy
{
    void operator()(fftwf_plan_s* p) const { fftwf_destroy_plan(p); }
};
using FftwBuffer = std::unique_ptr<float, FftwFree>;
using FftwPlan = std::unique_ptr<fftwf_plan_s, PlanDestroy>;

// In-place r2c layout: n reals, room for n/2 + 1 complex bins.
FftwBuffer zeroPadded(const std::vector<float>& v, size_t n)
{
    // For even n, n/2 + 1 complex bins take n + 2 floats, two more than the samples, and the
    // transform writes them over the same array.
    FftwBuffer buffer(fftwf_alloc_real(n + 2));
    if (buffer == nullptr) return buffer;
    float* data = buffer.get();
    for (size_t i = 0; i < n + 2; ++i)
        data[i] = i < v.size() ? v[i] : 0.0f;
    return buffer;
}

// --- elliptic allpass design ---

// The normalised design for band ratio r (> 1): coefficients geometrically symmetric about 1.
void designNormalised(double* c, size_t count, long double r, double* phaseError)
{
    const long double x = 1.0L / r;
    // The factored form avoids subtracting a rounded x^2 from 1, which would lose digits for a
    // narrow band, where x is close to 1.
    const long double k = std::sqrt((1.0L - x) / (1.0L + x)) * (1.0L + x); // modulus, sqrt(1 - x^2)
    const long double K = boost::math::ellint_1(k);
    const long double q = std::sqrt(x);
    const size_t half = count / 2;
    for (size_t i = 0; i < half; ++i)
    {
        // The points lie at odd multiples of K / (2 count). For count 4 the loop evaluates K/8 and
        // 3K/8, and the upper two coefficients follow as reciprocals.
        const long double u = (static_cast<long double>(i) + 0.5L) * K / static_cast<long double>(count);
        long double cn = 0.0L;
        const long double sn = boost::math::jacobi_elliptic(k, u, &cn, static_cast<long double*>(nullptr));
        c[i] = static_cast<double>(sn / cn * q);
    }
    // The middle point of an odd count is u = K/2, where sn/cn equals 1/sqrt(x); times q that is
    // exactly 1.
    if (count % 2 == 1) c[half] = 1.0;
    for (size_t i = 0; i < half; ++i)
        c[count - 1 - i] = 1.0 / c[i];

    if (phaseError == nullptr) return;
    // the chains' phase difference at the band edge, where the ripple peaks
    double e = kHalfPiFloat;
    // The normalised band runs from 1/sqrt(r) to sqrt(r), so this is its upper edge.
    const double edge = std::sqrt(static_cast<double>(r));
    for (size_t i = 0; i < count; ++i)
        e += (i % 2 == 0 ? -2.0 : 2.0) * std::atan2(edge, c[i]);
    *phaseError = std::fabs(e);
}

// Also overwrites coefficients that a design stored before it threw, so the caller never sees a
// half-finished set.
double failedDesign(double* coefficients, size_t count, double* phaseError, double centre)
{
    for (size_t i = 0; i < count; ++i)
        coefficients[i] = centre;
    if (phaseError != nullptr) *phaseError = kHalfPiFloat;
    return centre;
}

} // namespace

// Works in one pass: s only moves forward, so a value smaller than its predecessor may be computed
// on a segment that lies too far right. With points (0, 0) and (10, 1), the input 5 gives 0.5 and
// 20 gives 2.
void interpolateBreakpoints(int pointCount, const float* xs, const float* ys, int valueCount, const float* in,
                            float* out)
{
    if (valueCount <= 0) return;
    if (pointCount < 1 || xs == nullptr || ys == nullptr || in == nullptr || out == nullptr)
    {
        HB_STD::debugPrint("interpolateBreakpoints: no breakpoints");
        return;
    }
    const int last = pointCount - 1;
    int s = 0;
    // No segment has index -1, so the first value always computes x0, y0 and slope; later values
    // reuse them until s moves.
    int segment = -1;
    double x0 = 0.0, y0 = 0.0, slope = 0.0;
    for (int i = 0; i < valueCount; ++i)
    {
        const float v = in[i];
        while (s < last && v > xs[s])
            ++s;
        if (s != segment)
        {
            segment = s;
            // At s = 0 both ends are the first point, so dx is 0, the slope is 0 and the result is
            // ys[0].
            const int left = s > 0 ? s - 1 : 0;
            x0 = xs[left];
            y0 = ys[left];
            const double dx = static_cast<double>(xs[s]) - x0;
            slope = (ys[s] == y0 || dx == 0.0) ? 0.0 : (ys[s] - y0) / dx;
        }
        out[i] = static_cast<float>(y0 + (v - x0) * slope);
    }
}

// result may be the same vector as a or b: both inputs are copied into their padded buffers before
// result is resized.
void fftConvolve(const std::vector<float>& a, const std::vector<float>& b, std::vector<float>& result)
{
    // This must come before the size is computed, since two empty inputs would wrap 0 + 0 - 1.
    if (a.empty() || b.empty())
    {
        result.clear();
        return;
    }
    const size_t size = a.size() + b.size() - 1;
    if (size > kMaxConvolutionSize)
    {
        HB_STD::debugPrintFmt("fftConvolve: {} values are too many", size);
        result.clear();
        return;
    }
    size_t n = 1;
    // An FFT product is a circular convolution; with n at least size, no tail wraps onto the
    // start. Lengths 3 and 4 give size 6 and n = 8. The limit above keeps n within int and lets
    // this loop end.
    while (n < size)
        n <<= 1;

    FftwBuffer spectrumA = zeroPadded(a, n);
    FftwBuffer spectrumB = zeroPadded(b, n);
    if (spectrumA == nullptr || spectrumB == nullptr)
    {
        HB_STD::debugPrint("fftConvolve: out of memory");
        result.clear();
        return;
    }
    // Must precede the plans below: it makes FFTW's planner thread-safe, and other threads may be
    // planning too.
    HB_FFT::preparePlanner();
    float* dataA = spectrumA.get();
    auto* binsA = reinterpret_cast<fftwf_complex*>(dataA);
    auto* binsB = reinterpret_cast<fftwf_complex*>(spectrumB.get());
    // FFTW_ESTIMATE plans without touching the data; B runs A's plan on its own, equally aligned array
    FftwPlan forward(fftwf_plan_dft_r2c_1d(static_cast<int>(n), dataA, binsA, FFTW_ESTIMATE));
    FftwPlan inverse(fftwf_plan_dft_c2r_1d(static_cast<int>(n), binsA, dataA, FFTW_ESTIMATE));
    if (forward == nullptr || inverse == nullptr)
    {
        HB_STD::debugPrint("fftConvolve: no plan for %d points", static_cast<int>(n));
        result.clear();
        return;
    }
    fftwf_execute_dft_r2c(forward.get(), dataA, binsA);
    fftwf_execute_dft_r2c(forward.get(), spectrumB.get(), binsB);
    // Real input makes the bins above n/2 conjugates of those below, so these are enough. Both
    // factors are read into locals first because the product overwrites A's bins.
    for (size_t k = 0; k <= n / 2; ++k)
    {
        const float ar = binsA[k][0], ai = binsA[k][1];
        const float br = binsB[k][0], bi = binsB[k][1];
        binsA[k][0] = ar * br - ai * bi;
        binsA[k][1] = ar * bi + br * ai;
    }
    fftwf_execute_dft_c2r(inverse.get(), binsA, dataA);

    result.resize(size);
    // FFTW's transforms are unscaled, so forward and inverse together multiply by n. The values
    // from size to n - 1 are padding and are dropped.
    const float scale = 1.0f / static_cast<float>(n);
    for (size_t i = 0; i < size; ++i)
        result[i] = dataA[i] * scale;
}

double designAllpassPairPoles(double* coefficients, size_t count, double* phaseError, double angleLow,
                              double angleHigh)
{
    // With null coefficients nothing is written, but a valid band still returns its centre;
    // phaseError, if given, receives pi/2.
    if (coefficients == nullptr) count = 0;
    // Written as a negated conjunction so that a NaN angle fails it too.
    if (!(angleLow > 0.0 && angleLow < angleHigh && angleHigh < kHalfPi))
    {
        HB_STD::debugPrint("designAllpassPairPoles: band %f .. %f is outside 0 .. pi/2", angleLow, angleHigh);
        return failedDesign(coefficients, count, phaseError, 1.0);
    }
    const double tanLow = std::tan(angleLow);
    const double tanHigh = std::tan(angleHigh);
    const double centre = std::sqrt(tanLow * tanHigh);
    try
    {
        designNormalised(coefficients, count, static_cast<long double>(tanHigh) / tanLow, phaseError);
    }
    catch (const std::exception& e)
    {
        // a band so wide that the modulus rounds to 1 has no finite elliptic integral
        HB_STD::debugPrint("designAllpassPairPoles: band %f .. %f failed: %s", angleLow, angleHigh, e.what());
        return failedDesign(coefficients, count, phaseError, centre);
    }
    // Moves the band from around 1 to around centre. Tangents 0.01 and 1 give centre 0.1 and ratio
    // 100; the normalised edges 0.1 and 10 become 0.01 and 1. The phase error depends on ratios
    // alone, so it stays valid.
    for (size_t i = 0; i < count; ++i)
        coefficients[i] *= centre;
    return centre;
}
