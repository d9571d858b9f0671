/*
 * Evaluates window functions over a position x, where 0 and 1 are the ends and 0.5 the centre, and
 * runs a check of them during static initialisation that logs failures. Also converts spectra
 * between rectangular and polar form in the caller's arrays. With h = N / 2, bin k keeps its sine
 * part at k and its cosine part at h + k. Slot 0 holds DC with its sign; slot h is ignored on
 * reading and written as 0.
 */
#include "DSP/HB_math.h"

#include "Core/Log/HB_STD_Log.h"

#include <cmath>
#include <numbers>

namespace
{

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kHalfPiF = std::numbers::pi_v<float> / 2.f;

// 1 / 4.636: the flat top's cosine sum is 4.636 at its centre.
constexpr double kFlatTopScale = 0.21570319240724767;

struct WindowCheck
{
    const char* name;
    double (*window)(double);
    double firstPoint; // w(0); ignored for a window checked against its last point
    bool firstEqualsLast;
};

const WindowCheck kWindowChecks[] = {
    {"HB_math::window_hann", HB_math::window_hann, 0.0, false},
    {"HB_math::window_hamming", HB_math::window_hamming, 0.08, false},
    {"HB_math::window_blackman", HB_math::window_blackman, 0.0, false},
    {"HB_math::window_nuttall", HB_math::window_nuttall, 0.0, false},
    {"HB_math::window_blackmann_nuttall", HB_math::window_blackmann_nuttall, 0.0003628, false},
    {"HB_math::window_blackmann_harris", HB_math::window_blackmann_harris, 0.00006, false},
    {"HB_math::window_flatTop", HB_math::window_flatTop, 0.0, true},
};

constexpr int kCheckPoints = 201;
// Near 1 this lets a float be one step low (about 6e-8) but not one step high (about 1.2e-7).
constexpr double kCheckTolerance = 1e-7;

bool isSymmetric(const float* points, int position, double expected)
{
    if (std::fabs(points[position] - expected) <= kCheckTolerance) return true;
    HB_STD::debugPrint("Window not symmetric - pos %d is %.7f vs %.7f", position, points[position], expected);
    return false;
}

// Logs every point that fails; true when none did.
bool checkWindow(const WindowCheck& check)
{
    float points[kCheckPoints];
    for (int n = 0; n < kCheckPoints; ++n)
        points[n] = static_cast<float>(check.window(n / 200.0));

    bool ok = true;
    if (std::fabs(points[100] - 1.0) > kCheckTolerance)
    {
        HB_STD::debugPrint("Window center not 1, but %.10f instead", points[100]);
        ok = false;
    }
    // The check stands left of && so that it still runs, and logs, after an earlier failure.
    ok = isSymmetric(points, 0, check.firstEqualsLast ? points[200] : check.firstPoint) && ok;
    for (int k = 1; k < 100; ++k)
        ok = isSymmetric(points, k, points[200 - k]) && ok;
    return ok;
}

// Nothing reads the value; its initialiser exists to run the checks. The table and constants they
// use are constant-initialised, so they are ready by then.
[[maybe_unused]] const bool sWindowsChecked = HB_math::checkWindows();

} // namespace

namespace HB_math
{

double window_hann(double x)
{
    return 0.5 * (1.0 - std::cos(kTwoPi * x));
}

double window_hamming(double x)
{
    return 0.54 - 0.46 * std::cos(kTwoPi * x);
}

double window_blackman(double x)
{
    // At x = 0.5 the alternating signs all turn positive, so the coefficients must sum to 1: 0.42
    // + 0.5 + 0.08.
    return 0.42 - 0.5 * std::cos(kTwoPi * x) + 0.08 * std::cos(2.0 * kTwoPi * x);
}

double window_nuttall(double x)
{
    return 0.355768 - 0.487396 * std::cos(kTwoPi * x) + 0.144232 * std::cos(2.0 * kTwoPi * x) -
           0.012604 * std::cos(3.0 * kTwoPi * x);
}

double window_blackmann_nuttall(double x)
{
    return 0.3635819 - 0.4891775 * std::cos(kTwoPi * x) + 0.1365995 * std::cos(2.0 * kTwoPi * x) -
           0.0106411 * std::cos(3.0 * kTwoPi * x);
}

double window_blackmann_harris(double x)
{
    return 0.35875 - 0.48829 * std::cos(kTwoPi * x) + 0.14128 * std::cos(2.0 * kTwoPi * x) -
           0.01168 * std::cos(3.0 * kTwoPi * x);
}

double window_flatTop(double x)
{
    return (1.0 - 1.93 * std::cos(kTwoPi * x) + 1.29 * std::cos(2.0 * kTwoPi * x) -
            0.388 * std::cos(3.0 * kTwoPi * x) + 0.028 * std::cos(4.0 * kTwoPi * x)) *
           kFlatTopScale;
}

bool checkWindows()
{
    for (const WindowCheck& check : kWindowChecks)
    {
        if (!checkWindow(check))
        {
            HB_STD::debugPrint("ALERT: %s window broken", check.name);
            return false;
        }
    }
    return true;
}

} // namespace HB_math

// Works in place: magnitudes replace slots 0 to h - 1, while the cosine parts above slot h stay as
// they were.
void spectrumToMagnitudes(float* spectrum, int N) noexcept
{
    if (spectrum == nullptr || N < 2) return;
    const int h = N / 2;
    spectrum[h] = 0.0f;
    spectrum[0] = std::fabs(spectrum[0]);
    for (int k = 1; k < h; ++k)
        spectrum[k] = std::sqrt(spectrum[k] * spectrum[k] + spectrum[h + k] * spectrum[h + k]);
}

void spectrumToPolar(float* magnitude, float* phase, const float* spectrum, int N) noexcept
{
    if (magnitude == nullptr || phase == nullptr || spectrum == nullptr || N < 2) return;
    const int h = N / 2;
    const float dc = spectrum[0]; // read first: the outputs may share the spectrum's storage
    for (int k = 1; k < h; ++k)
    {
        const float a = spectrum[k];
        const float b = spectrum[h + k];
        magnitude[k] = std::sqrt(a * a + b * b);
        // A zero magnitude gets phase 0, since atan2 of signed zeros could return pi. Otherwise
        // sine part 3 and cosine part 4 give magnitude 5 and phase about 0.6435.
        phase[k] = magnitude[k] == 0.0f ? 0.0f : std::atan2(a, b);
    }
    magnitude[0] = std::fabs(dc);
    // The sign of DC survives in the phase: -0.5 becomes magnitude 0.5 at -pi/2, and
    // polarToSpectrum's sine restores -0.5.
    phase[0] = dc >= 0.0f ? kHalfPiF : -kHalfPiF;
}

void polarToSpectrum(float* spectrum, const float* magnitude, const float* phase, int N) noexcept
{
    if (spectrum == nullptr || magnitude == nullptr || phase == nullptr || N < 2) return;
    const int h = N / 2;
    for (int k = 0; k < h; ++k)
    {
        // Both inputs are read before either write, so magnitude may be spectrum itself and phase
        // spectrum + h.
        const float m = magnitude[k];
        const float p = phase[k];
        spectrum[k] = m * std::sin(p);
        spectrum[h + k] = m * std::cos(p);
    }
    // Must follow the loop: bin 0 has just written its cosine here, a tiny residue because a float
    // pi/2 is inexact.
    spectrum[h] = 0.0f;
}
