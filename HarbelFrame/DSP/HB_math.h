#pragma once
/* HB_math: analysis windows and the conversions of the packed spectrum of HB_FFT.

   Windows take a position x from 0 (first point) to 1 (last point) and peak at 1.0 at x = 0.5;
   how many points a caller samples is its own choice. checkWindows() runs once at load and only
   logs what it finds.

   Spectrum conversions read or write the packing of HB_FFT_Veclib.h (N floats, H = N/2: cosine
   parts of bins 0 .. H-1, then sine parts, the sine slot of bin 0 holding the negated Nyquist
   term). The polar form measures phase against a sine: a bin with cosine part a and sine part b
   is A sin(theta + phi), A = sqrt(a^2 + b^2), phi = atan2(a, b). The Nyquist term is dropped.
   A count N below 2 does nothing. */

namespace HB_math
{

double window_hann(double x);
double window_hamming(double x);
double window_blackman(double x);
double window_nuttall(double x);
double window_blackmann_nuttall(double x);
double window_blackmann_harris(double x);
double window_flatTop(double x);

// Samples every window at 201 points as floats and checks centre and symmetry; logs the first
// broken window and answers false.
bool checkWindows();

} // namespace HB_math

// In place: spectrum[k] becomes the magnitude of bin k (k < H), spectrum[H] 0; the upper half
// beyond H is left as it was.
void spectrumToMagnitudes(float* spectrum, int N) noexcept;

// H magnitudes and H phases (radians) of a packed spectrum. Bin 0 has phase +pi/2 or -pi/2 by
// the sign of its DC value; a silent bin has phase 0.
void spectrumToPolar(float* magnitude, float* phase, const float* spectrum, int N) noexcept;

// The N floats of a packed spectrum from H magnitudes and phases, without a Nyquist term.
void polarToSpectrum(float* spectrum, const float* magnitude, const float* phase, int N) noexcept;
