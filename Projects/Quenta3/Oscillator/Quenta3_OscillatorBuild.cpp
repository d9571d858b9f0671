// The oscillator's wave builder: the curve at the voice's morph position (or the curve being
// edited), read as a waveform or as a harmonic spectrum, band-limited to the voice's pitch.
// Runs per voice on the audio thread or a voice worker; every buffer is the caller's stack or
// the voice's own record.

#include "Core/HB_STD_Log.h"
#include "Engine/HB_AudioManager.h"
#include "Engine/HB_GlobalData.h"
#include "Oscillator/Q3O_WaveSpectrum.h"
#include "Oscillator/Quenta3_OscGeometry.h"
#include "Oscillator/Quenta3_Oscillator.h"
#include "Pitch/HB_FastPow2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr int kHalf = Q3O_WaveSpectrum::kSize / 2;

// Harmonic h (1..1023) gets the sine amplitude y 2^(-50 (1 - y) 0.16562499); below -120 it is 0.
void spectrumFromTable(const float* table, float* spectrum) noexcept
{
    std::fill(spectrum, spectrum + kHalf + 1, 0.0f);
    for (int h = 1; h < kHalf; ++h)
    {
        const float y = table[h - 1];
        const float exponent = -50.0f * (1.0f - y);
        spectrum[kHalf + h] = exponent < -120.0f ? 0.0f : y * HB_Pitch::fastPow2(exponent * 0.16562499f);
    }
}

bool allFinite(const float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

} // namespace

void Quenta3_Oscillator::readCurve(const Params& params, Voice& voice, int32_t flags, float position,
                                   float* buffer, bool& spectrum, globalData* g) noexcept
{
    const int32_t maths = std::clamp(params.curveMaths, 0, 2);
    UnoSpline::Array edited;
    const UnoSpline::Array* curve = &edited; // an empty record renders as silence
    const bool live = params.listen != 1;
    if (!live)
    {
        if (mGeometry != nullptr && !mGeometry->getPreListenBuffer().tryRead(edited)) edited.numPoints = 0;
    }
    else
    {
        const float p = std::isfinite(position) ? std::min(100.0f, position) : 0.0f;
        const bool unchanged =
            p == voice.lastPosition && (flags & kBuildForce) == 0 && voice.curvesChanged == 0;
        voice.lastPosition = p;
        if (params.source == 0 && unchanged)
        {
            std::memcpy(buffer, voice.work, sizeof(voice.work));
            spectrum = false;
            return;
        }
        mCurveMorph.setCurveMaths(maths);
        curve = &mCurveMorph.getCurve(0, p);
    }
    Q3O_CurveRender render;
    render.setMode(maths);
    render.attach(curve, g);
    if (params.source == 1)
    {
        float table[Q3O::kTableLength];
        render.renderSpectrum(0, table, 0.0f);
        spectrumFromTable(table, buffer);
        spectrum = true;
        return;
    }
    render.renderWave(0, voice.work, 0.0f);
    if (live) voice.curvesChanged = 0;
    std::memcpy(buffer, voice.work, sizeof(voice.work));
    spectrum = false;
}

void Quenta3_Oscillator::buildWave(float* target, const Params& params, Voice& voice, int32_t flags,
                                   float increment, float position, globalData* g) noexcept
{
    const float inc = std::isfinite(increment) && increment >= 1e-8f ? std::min(increment, 0.5f) : 0.0f;
    HB_AudioMan* owner = getOwner();
    const bool own = (flags & (kBuildPlot | kBuildForce)) != 0 || owner == nullptr;
    const HB_FFT& fft = own ? *mOwnFFT : static_cast<const HB_FFT&>(*owner);
    Q3O_WaveSpectrum spectrum(fft);
    alignas(64) float wave[kWaveLength];
    bool inSpectrum = false;
    readCurve(params, voice, flags, position, wave, inSpectrum, g);
    if (inSpectrum) std::memcpy(spectrum.data(), wave, sizeof(wave));

    const auto toWave = [&](float* out)
    {
        if (inSpectrum)
            spectrum.inverse(out);
        else if (out != wave)
            std::memcpy(out, wave, sizeof(wave));
    };
    const bool plot = (flags & kBuildPlot) != 0;
    if (plot && (params.plotSource == 0 || params.plotSource == 1)) toWave(mPlotWave.get());
    if (plot)
    {
        mWaveUpdate += 0.001f;
        if (mWaveUpdate > 1.0f) mWaveUpdate -= 1.0f;
        if (target != nullptr) mLastPlotTime.store(getLastRenderPosition(), std::memory_order_relaxed);
    }
    if (target == nullptr || (flags & kBuildSpectrum) != 0) return;

    spectrum.bandLimit(wave, !inSpectrum, wave, params.dcBlock == 1, inc);
    if (!allFinite(wave, kWaveLength)) std::fill_n(wave, kWaveLength, 0.0f);
    std::memcpy(target, wave, sizeof(wave));
    std::memcpy(target + kWaveLength, wave, sizeof(float) * (kTableLength - kWaveLength));
}
