#pragma once
// Shared by the sound tests: measurements read from rendered samples. The fundamental from the
// times of downward zero crossings (interpolated between samples), a windowed spectrum (in dB
// relative to its strongest bin) and its centroid. Header-only, no GoogleTest.

#include "DSP/HB_FFT_Veclib.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tonemeasure
{

// Frequency in Hz of a periodic signal that crosses zero downward once per cycle (a saw, a sine),
// from the first to the last such crossing; 0 with fewer than two crossings.
inline double fundamentalFromCrossings(const std::vector<float>& x, double rate, size_t skip = 0)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = std::max<size_t>(skip, 1); i < x.size(); ++i)
    {
        if (!(x[i - 1] > 0.0f && x[i] <= 0.0f)) continue;
        const double t = static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
        if (crossings == 0) first = t;
        last = t;
        ++crossings;
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * rate / (last - first);
}

inline double centsBetween(double measured, double expected)
{
    return 1200.0 * std::log2(measured / expected);
}

// The frequency of a MIDI key, A4 (key 69) = 440 Hz.
inline double keyFrequency(int key)
{
    return 440.0 * std::exp2((key - 69) / 12.0);
}

// Anything that plays one key and hands back its samples (one channel): the oscillator in a voice
// circuit today, the whole engine through its render later.
class KeyToneSource
{
  public:
    virtual ~KeyToneSource() = default;
    virtual double sampleRate() const = 0;
    // A fresh note on `key`, held for `samples` samples.
    virtual std::vector<float> renderKey(int key, int samples) = 0;
};

// The fundamental of a key as the source plays it, in cents from the key's frequency; the first
// `settle` samples are left out.
inline double keyPitchErrorCents(KeyToneSource& source, int key, int samples, int settle)
{
    const std::vector<float> tone = source.renderKey(key, samples);
    const double hz = fundamentalFromCrossings(tone, source.sampleRate(), static_cast<size_t>(settle));
    return hz > 0.0 ? centsBetween(hz, keyFrequency(key)) : 1e9;
}

// Magnitudes of the bins 0 .. n/2 - 1 of 2^order samples from `from`, under a four-term
// Blackman-Harris window (sidelobes below -92 dB); bin 0 halved.
inline std::vector<double> magnitudeSpectrum(const std::vector<float>& x, size_t from, int order)
{
    const size_t n = size_t(1) << order;
    std::vector<float> frame(n + 16);
    float* aligned = frame.data();
    while ((reinterpret_cast<uintptr_t>(aligned) & 15u) != 0)
        ++aligned;
    for (size_t i = 0; i < n; ++i)
    {
        const double p = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        const double w =
            0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
        aligned[i] = static_cast<float>(w * x[from + i]);
    }
    HB_FFT fft;
    std::vector<float> packed(n + 16);
    float* out = packed.data();
    while ((reinterpret_cast<uintptr_t>(out) & 15u) != 0)
        ++out;
    fft.FFT(order, aligned, out);
    std::vector<double> magnitude(n / 2);
    magnitude[0] = std::fabs(out[0]) * 0.5;
    for (size_t j = 1; j < n / 2; ++j)
        magnitude[j] = std::hypot(out[j], out[n / 2 + j]);
    return magnitude;
}

// Magnitudes in dB (relative to the largest bin) of 2^order samples from `from`, windowed as
// magnitudeSpectrum's.
inline std::vector<double> spectrumDb(const std::vector<float>& x, size_t from, int order)
{
    std::vector<double> db = magnitudeSpectrum(x, from, order);
    double largest = 1e-30;
    for (size_t j = 1; j < db.size(); ++j)
        largest = std::max(largest, db[j]);
    for (double& v : db)
        v = 20.0 * std::log10(std::max(v, 1e-30) / largest);
    return db;
}

// The spectral centroid in Hz (the magnitude-weighted mean frequency, DC left out) of 2^order
// samples from `from`: where a filter's cutoff moves, it moves with it. 0 for silence.
inline double spectralCentroidHz(const std::vector<float>& x, size_t from, int order, double rate)
{
    const std::vector<double> magnitude = magnitudeSpectrum(x, from, order);
    const double binHz = rate / static_cast<double>(size_t(1) << order);
    double weighted = 0.0, total = 0.0;
    for (size_t j = 1; j < magnitude.size(); ++j)
    {
        weighted += magnitude[j] * binHz * static_cast<double>(j);
        total += magnitude[j];
    }
    return total > 1e-12 ? weighted / total : 0.0;
}

} // namespace tonemeasure
