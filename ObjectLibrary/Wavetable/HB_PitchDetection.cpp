#include "Wavetable/HB_PitchDetection.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace WaveAnalysis
{

namespace
{

constexpr double kThresholds[] = {0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.45};

// Largest lag: min(N - 2, ceil(Fs / fmin)), compared unsigned as the lag arithmetic is.
uint64_t largestLag(uint64_t n, uint32_t Fs, double fmin)
{
    const uint64_t bound = n - 2; // wraps for N < 2: the checked accesses below then fail
    const double lags = std::ceil(double(Fs) / fmin);
    if (!(lags >= 0.0 && lags < 1.8e19)) return bound;
    return std::min(bound, uint64_t(lags));
}

// Sum over j of (x[j] - x[j + tau])^2 for tau = 0 .. taumax, through the autocorrelation.
RealVector differenceFunction(const RealVector& x, Eigen::Index taumax)
{
    const Eigen::Index n = x.size();
    const RealVector r = cumulativePowerSum(x, 2.0);
    RealVector padded = RealVector::Zero(2 * n);
    padded.head(n) = x;
    const ComplexVector spectrum = realForwardFFT(padded, 'b');
    const ComplexVector power = spectrum.abs2().cast<std::complex<double>>();
    const RealVector a = realInverseFFT(power, 'b');
    RealVector d(taumax + 1);
    for (Eigen::Index tau = 0; tau <= taumax; ++tau)
        d(tau) = r(n - 1) + r(n - 1 - tau) - (tau == 0 ? 0.0 : r(tau - 1)) - 2.0 * a(tau);
    return d;
}

// The first dip of c below the loosest threshold needed, or 0 when none.
Eigen::Index findDip(const RealVector& c, Eigen::Index taumax)
{
    for (double threshold : kThresholds)
        for (Eigen::Index tau = 0; tau + 2 <= taumax; ++tau)
            if (c(tau) < threshold && c(tau) < c(tau - 1) && c(tau) <= c(tau + 1)) return tau;
    return 0;
}

} // namespace

std::pair<double, double> detectPitch(const RealVector& x, uint32_t Fs, double fmin)
{
    const Eigen::Index n = x.size();
    eigen_assert(n >= 1);
    if (x(0) == 0.0 && x(n - 1) == 0.0 && x.abs().sum() == 0.0)
    {
        std::fputs("No Pitch detected ( zero-array )", stdout);
        return {0.0, 0.0};
    }
    const auto taumax = Eigen::Index(largestLag(uint64_t(n), Fs, fmin));
    eigen_assert(taumax >= 0 && taumax < n);
    const RealVector d = differenceFunction(x, taumax);
    RealVector c(taumax + 1);
    c(0) = 1.0;
    double running = 0.0;
    for (Eigen::Index tau = 1; tau <= taumax; ++tau)
    {
        running += d(tau);
        c(tau) = d(tau) * double(tau) / running;
    }
    eigen_assert(taumax >= 1); // a window of 2 samples leaves nothing to normalise
    if (taumax == 1) return {0.0, 0.0};
    const Eigen::Index w = findDip(c, taumax);
    if (w == 0) return {0.0, 0.0};

    Eigen::Matrix3d rows;
    Eigen::Vector3d values;
    for (int k = 0; k < 3; ++k)
    {
        const double t = double(w - 1 + k);
        rows.row(k) << 1.0, t, t * t;
        values(k) = d(w - 1 + k);
    }
    const Eigen::Vector3d coefficients = rows.colPivHouseholderQr().solve(values);
    const double period = -coefficients(1) / (2.0 * coefficients(2));
    if (!std::isfinite(period) || !(period > 0.0)) return {0.0, 0.0}; // a flat parabola: no pitch
    return {period, double(Fs) / period};
}

} // namespace WaveAnalysis
