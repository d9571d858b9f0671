// The oscillator's wave builder: the curve at the voice's morph position (or the curve being
// edited), read as a waveform or as a harmonic spectrum, band-limited to the voice's pitch.
// Runs per voice on the audio thread or a voice worker; every buffer is the caller's stack or
// the voice's own record.

#include "Core/HB_STD_Log.h"
#include "DSP/HB_FastPow2.h"
#include "Engine/HB_AudioManager.h"
#include "Engine/HB_GlobalData.h"
#include "Oscillator/Q3O_WaveSpectrum.h"
#include "Oscillator/Quenta3_OscGeometry.h"
#include "Oscillator/Quenta3_Oscillator.h"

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

bool Quenta3_Oscillator::isWaveUnchanged(const Params& params, const Voice& voice, int32_t flags,
                                         float position) noexcept
{
    const float p = std::isfinite(position) ? std::min(100.0f, position) : 0.0f;
    return params.listen != 1 && params.source == 0 && p == voice.lastPosition &&
           (flags & kBuildForce) == 0 && voice.curvesChanged == 0;
}

bool Quenta3_Oscillator::readCurve(const Params& params, Voice& voice, int32_t flags, float position,
                                   float* buffer, bool& spectrum, globalData* g) noexcept
{
    spectrum = false;
    if (isWaveUnchanged(params, voice, flags, position))
    {
        std::memcpy(buffer, voice.work, sizeof(voice.work));
        return true;
    }
    const int32_t maths = std::clamp(params.curveMaths, 0, 2);
    const bool live = params.listen != 1;
    Q3O_CurveRender render;
    render.setMode(maths);
    if (live)
    {
        const float p = std::isfinite(position) ? std::min(100.0f, position) : 0.0f;
        voice.lastPosition = p;
        mCurveMorph.setCurveMaths(maths);
        render.attach(&mCurveMorph.getCurve(0, p), g);
        renderCurve(render, params, voice, buffer, spectrum);
        return false;
    }
    UnoSpline::Array edited; // the newer pre-listen copy; empty (silent) when none could be read
    if (mGeometry == nullptr || !mGeometry->getPreListenBuffer().tryRead(edited)) edited.numPoints = 0;
    render.attach(&edited, g);
    renderCurve(render, params, voice, buffer, spectrum);
    return false;
}

void Quenta3_Oscillator::renderCurve(Q3O_CurveRender& render, const Params& params, Voice& voice,
                                     float* buffer, bool& spectrum) noexcept
{
    if (params.source == 1)
    {
        float table[Q3O::kTableLength];
        render.renderSpectrum(0, table, 0.0f);
        spectrumFromTable(table, buffer);
        spectrum = true;
        return;
    }
    render.renderWave(0, voice.work, 0.0f);
    if (params.listen != 1) voice.curvesChanged = 0;
    std::memcpy(buffer, voice.work, sizeof(voice.work));
}

// The plot sources "preFX" and "postFX" get wave when given; the "Wave Update" meter moves on.
void Quenta3_Oscillator::notePlot(const Params& params, const float* wave, bool withTable) noexcept
{
    if (wave != nullptr && (params.plotSource == 0 || params.plotSource == 1))
        std::memcpy(mPlotWave.get(), wave, sizeof(float) * kWaveLength);
    mWaveUpdate += 0.001f;
    if (mWaveUpdate > 1.0f) mWaveUpdate -= 1.0f;
    if (withTable) mLastPlotTime.store(getLastRenderPosition(), std::memory_order_relaxed);
}

// With the same wave, limit and DC setting and no effect in the slots, the other table already
// holds what a build would give: copy it.
bool Quenta3_Oscillator::copyUnchangedTable(float* target, const Params& params, Voice& voice,
                                            int32_t limit) noexcept
{
    for (const Q3_OscFXSlot& slot : params.fx)
        if (getOscFX(slot.fx) != nullptr && slot.bypass == 0) return false;
    const int32_t index = target == voice.tables[0] ? 0 : (target == voice.tables[1] ? 1 : -1);
    if (index < 0 || !voice.builtValid || voice.builtTable != (index ^ 1) || voice.builtLimit != limit ||
        voice.builtDCBlock != params.dcBlock)
        return false;
    if (!voice.tablesEqual) std::memcpy(target, voice.tables[index ^ 1], sizeof(voice.tables[0]));
    voice.tablesEqual = 1;
    voice.builtTable = index;
    return true;
}

void Quenta3_Oscillator::buildWave(float* target, const Params& params, Voice& voice, int32_t flags,
                                   float increment, float position, globalData* g) noexcept
{
    const float inc = std::isfinite(increment) && increment >= 1e-8f ? std::min(increment, 0.5f) : 0.0f;
    const auto limit = static_cast<int32_t>(Q3O_WaveSpectrum::harmonicLimit(inc));
    const bool table = target != nullptr && (flags & kBuildSpectrum) == 0;
    if (table && isWaveUnchanged(params, voice, flags, position) &&
        copyUnchangedTable(target, params, voice, limit))
    {
        if ((flags & kBuildPlot) != 0) notePlot(params, voice.work, true);
        return;
    }
    HB_AudioMan* owner = getOwner();
    const bool own = (flags & (kBuildPlot | kBuildForce)) != 0 || owner == nullptr;
    const HB_FFT& fft = own ? *mOwnFFT : static_cast<const HB_FFT&>(*owner);
    Q3O_WaveSpectrum spectrum(fft);
    alignas(64) float wave[kWaveLength];
    bool inSpectrum = false;
    const bool reused = readCurve(params, voice, flags, position, wave, inSpectrum, g);
    if (inSpectrum) std::memcpy(spectrum.data(), wave, sizeof(wave));

    const auto toWave = [&](float* out)
    {
        if (inSpectrum)
            spectrum.inverse(out);
        else if (out != wave)
            std::memcpy(out, wave, sizeof(wave));
    };
    const bool plot = (flags & kBuildPlot) != 0;
    if (plot && params.plotSource == 0) toWave(mPlotWave.get());
    const float rate = g != nullptr && g->sampleRate > 0.0f ? g->sampleRate : 44100.0f;
    const float effectLimit = 1024.0f / std::max(1.0f, (rate / 44100.0f) * inc * 2048.0f);
    runEffects(spectrum, wave, inSpectrum, params, voice, flags, effectLimit);
    if (plot)
    {
        if (params.plotSource == 1) toWave(mPlotWave.get());
        notePlot(params, nullptr, target != nullptr);
    }
    if ((flags & kBuildSpectrum) != 0)
    {
        writeMagnitudes(spectrum, wave, inSpectrum, voice);
        return;
    }
    if (target == nullptr) return;

    if (reused && copyUnchangedTable(target, params, voice, limit)) return;
    spectrum.bandLimit(wave, !inSpectrum, wave, params.dcBlock == 1, inc);
    if (!allFinite(wave, kWaveLength)) std::fill_n(wave, kWaveLength, 0.0f);
    std::memcpy(target, wave, sizeof(wave));
    std::memcpy(target + kWaveLength, wave, sizeof(float) * (kTableLength - kWaveLength));
    const int32_t index = target == voice.tables[0] ? 0 : (target == voice.tables[1] ? 1 : -1);
    voice.builtValid = index >= 0 ? 1 : 0;
    voice.tablesEqual = 0;
    voice.builtTable = index;
    voice.builtLimit = limit;
    voice.builtDCBlock = params.dcBlock;
}

void Quenta3_Oscillator::runEffects(Q3O_WaveSpectrum& spectrum, float* wave, bool& inSpectrum,
                                    const Params& params, Voice& voice, int32_t flags, float limit) noexcept
{
    for (int slot = 0; slot < 2; ++slot)
    {
        const Q3_OscFXSlot& record = params.fx[slot];
        Q3_OscFX* fx = getOscFX(record.fx);
        if (fx == nullptr || record.bypass != 0) continue;
        const int32_t domain = fx->getDomain();
        if (domain == 1 && !inSpectrum)
        {
            spectrum.forward(wave);
            inSpectrum = true;
        }
        else if (domain == 0 && inSpectrum)
        {
            spectrum.inverse(wave);
            inSpectrum = false;
        }
        Q3_OscFXState& state = voice.fxState[slot];
        if ((flags & kBuildRestart) != 0) fx->reset(record, state);
        fx->attach(&mCurveMorph, &spectrum);
        float amount = (record.depth * voice.fxModulation[slot] + record.value) * 0.01f;
        amount = amount > 0.0f ? std::min(amount, 1.0f) : 0.0f;
        float* guidePlot =
            (flags & kBuildPlot) != 0 && params.plotSource == 2 + slot ? mPlotWave.get() : nullptr;
        fx->process(inSpectrum ? spectrum.data() : wave, record, state, guidePlot, amount, limit);
        state.lastEffect = fx;
    }
}

// Harmonics 1..1023 of the wave, and 0 for harmonic 1024 (the Nyquist term, silenced like the
// band limit silences it), so that each of the 1024 partials reads a magnitude of its own.
void Quenta3_Oscillator::writeMagnitudes(Q3O_WaveSpectrum& spectrum, const float* wave, bool inSpectrum,
                                         Voice& voice) noexcept
{
    if (!inSpectrum) spectrum.forward(wave);
    const float* magnitudes = spectrum.postProcess();
    for (int h = 1; h < Voice::kPartials; ++h)
        voice.magnitude[h - 1] = std::isfinite(magnitudes[h]) ? magnitudes[h] : 0.0f;
    voice.magnitude[Voice::kPartials - 1] = 0.0f;
}
