// The oscillator's wave builder: the curve at the voice's morph position (or the curve being
// edited), read as a waveform or as a harmonic spectrum, band-limited to the voice's pitch.
// Runs per voice on the audio thread or a voice worker; every buffer is the caller's stack or
// the voice's own record.

#include "Core/Log/HB_STD_Log.h"
#include "DSP/HB_FastPow2.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Oscillator/Q3O_WaveSpectrum.h"
#include "Oscillator/Quenta3_OscGeometry.h"
#include "Oscillator/Quenta3_Oscillator.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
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

std::atomic<bool> gSharedWaves{true};

// The working wave is the live curve's as last read, whatever the position.
bool readsLiveWave(const Quenta3_Oscillator::Params& params, const Quenta3_Oscillator::Voice& voice) noexcept
{
    return params.listen != 1 && params.source == 0 && voice.curvesChanged == 0;
}

} // namespace

// The helpers of buildWave are inline: only this file calls them, at every wave update.
inline bool Quenta3_Oscillator::isWaveUnchanged(const Params& params, const Voice& voice, int32_t flags,
                                                float position) noexcept
{
    return readsLiveWave(params, voice) && wavePosition(position) == voice.lastPosition &&
           (flags & kBuildForce) == 0;
}

void Quenta3_Oscillator::readCurve(const Params& params, Voice& voice, int32_t flags, float position,
                                   float* buffer, bool& spectrum, globalData* g) noexcept
{
    spectrum = false;
    if (isWaveUnchanged(params, voice, flags, position))
    {
        std::memcpy(buffer, voice.work, sizeof(voice.work));
        return;
    }
    const int32_t maths = std::clamp(params.curveMaths, 0, 2);
    const bool live = params.listen != 1;
    Q3O_CurveRender render;
    render.setMode(maths);
    if (live)
    {
        const float p = wavePosition(position);
        voice.lastPosition = p;
        mCurveMorph.setCurveMaths(maths);
        if (params.source != 1 && g != nullptr && (flags & kBuildForce) == 0 &&
            gSharedWaves.load(std::memory_order_relaxed))
        {
            readLiveWave(render, voice, p, maths, *g);
            std::memcpy(buffer, voice.work, sizeof(voice.work));
            return;
        }
        render.attach(&mCurveMorph.getCurve(0, p), g);
        renderCurve(render, params, voice, buffer, spectrum);
        return;
    }
    UnoSpline::Array edited; // the newer pre-listen copy; empty (silent) when none could be read
    if (mGeometry == nullptr || !mGeometry->getPreListenBuffer().tryRead(edited)) edited.numPoints = 0;
    render.attach(&edited, g);
    renderCurve(render, params, voice, buffer, spectrum);
}

void Quenta3_Oscillator::readLiveWave(Q3O_CurveRender& render, Voice& voice, float p, int32_t maths,
                                      globalData& g) noexcept
{
    static_assert(sizeof(voice.work) == sizeof(float) * Q3O_SharedWave::kLength);
    // the generation is read before the curve: a wave read while the curves moved on is kept
    // under a generation no later voice asks for
    const Q3O_SharedWave::Key key{mCurveGeneration.load(std::memory_order_relaxed),
                                  std::bit_cast<uint32_t>(p), maths, g.instructionSet};
    if (!mSharedWave.take(key, voice.work))
    {
        render.attach(&mCurveMorph.getCurve(0, p), &g);
        render.renderWave(0, voice.work, 0.0f);
        mSharedWave.keep(key, voice.work);
    }
    voice.builtValid = 0; // the tables were built from another wave
    voice.curvesChanged = 0;
}

void Quenta3_Oscillator::allowSharedWaves(bool allowed) noexcept
{
    gSharedWaves.store(allowed, std::memory_order_relaxed);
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
    voice.builtValid = 0; // the tables were built from another wave
    if (params.listen != 1) voice.curvesChanged = 0;
    std::memcpy(buffer, voice.work, sizeof(voice.work));
}

// The plot sources "preFX" and "postFX" get wave when given; the "Wave Update" meter moves on.
inline void Quenta3_Oscillator::notePlot(const Params& params, const float* wave, bool withTable) noexcept
{
    if (wave != nullptr && (params.plotSource == 0 || params.plotSource == 1))
        std::memcpy(mPlotWave.get(), wave, sizeof(float) * kWaveLength);
    // voices on several lanes step the meter that the editor reads: each step is taken once
    std::atomic_ref<float> update(mWaveUpdate);
    float seen = update.load(std::memory_order_relaxed);
    float next;
    do
    {
        next = seen + 0.001f;
        if (next > 1.0f) next -= 1.0f;
    } while (!update.compare_exchange_weak(seen, next, std::memory_order_relaxed));
    if (withTable) mLastPlotTime.store(getLastRenderPosition(), std::memory_order_relaxed);
}

namespace
{

// The amount an effect slot applies at the voice's modulation value: 0..1.
float effectAmount(const Q3_OscFXSlot& record, float modulation) noexcept
{
    const float amount = (record.depth * modulation + record.value) * 0.01f;
    return amount > 0.0f ? std::min(amount, 1.0f) : 0.0f;
}

int32_t tableIndex(const float* target, const Quenta3_Oscillator::Voice& voice) noexcept
{
    return target == voice.tables[0] ? 0 : (target == voice.tables[1] ? 1 : -1);
}

// Two keys are the same when their first parts are the same bytes and each slot's "FX" is the same
// and, where not 0 (an effect's record), the records are the same bytes.
bool sameKey(const Quenta3_Oscillator::TableKey& a, const Quenta3_Oscillator::TableKey& b) noexcept
{
    if (std::memcmp(&a, &b, offsetof(Quenta3_Oscillator::TableKey, slot)) != 0) return false;
    for (int slot = 0; slot < 2; ++slot)
        if (a.slot[slot].fx != b.slot[slot].fx ||
            (a.slot[slot].fx != 0 && std::memcmp(&a.slot[slot], &b.slot[slot], sizeof(a.slot[slot])) != 0))
            return false;
    return true;
}

} // namespace

inline bool Quenta3_Oscillator::makeTableKey(TableKey& key, const Params& params, const Voice& voice,
                                             int32_t flags, float increment, float rate) const noexcept
{
    std::memset(&key, 0, offsetof(TableKey, slot));
    key.slot[0].fx = key.slot[1].fx = 0; // a slot without an effect is its "FX" 0 alone
    key.limit = static_cast<int32_t>(Q3O_WaveSpectrum::harmonicLimit(increment));
    key.dcBlock = params.dcBlock;
    key.ownTransforms = usesOwnTransforms(flags) ? 1 : 0;
    bool effects = false;
    for (int slot = 0; slot < 2; ++slot)
    {
        const Q3_OscFXSlot& record = params.fx[slot];
        const Q3_OscFX* fx = record.fx != 0 ? getOscFX(record.fx) : nullptr; // none for "FX" 0
        if (fx == nullptr || record.bypass != 0) continue;
        if (!fx->dependsOnlyOnInputs()) return false;
        key.slot[slot] = record;
        key.amount[slot] = effectAmount(record, voice.fxModulation[slot]);
        effects = true;
    }
    if (!effects) return true;
    if ((flags & kBuildRestart) != 0) return false; // the slots' state blocks are reset
    key.effectLimit = effectLimit(increment, rate);
    return true;
}

// The other table was built from the working wave as it stands: index is the target's table.
inline bool builtFromOtherTable(const Quenta3_Oscillator::Voice& voice, int32_t index) noexcept
{
    return index >= 0 && voice.builtValid && voice.builtTable == (index ^ 1);
}

// The target takes the other table.
inline void takeOtherTable(float* target, Quenta3_Oscillator::Voice& voice, int32_t index) noexcept
{
    if (!voice.tablesEqual) std::memcpy(target, voice.tables[index ^ 1], sizeof(voice.tables[0]));
    voice.tablesEqual = 1;
    voice.builtTable = index;
}

// The other table, built from the same working wave with the same key, is what a build would
// give: copy it.
inline bool Quenta3_Oscillator::copyUnchangedTable(float* target, Voice& voice, const TableKey& key) noexcept
{
    const int32_t index = tableIndex(target, voice);
    if (!builtFromOtherTable(voice, index) || !sameKey(voice.built, key)) return false;
    takeOtherTable(target, voice, index);
    return true;
}

inline float Quenta3_Oscillator::buildIncrement(float increment) noexcept
{
    return std::isfinite(increment) && increment >= 1e-8f ? std::min(increment, 0.5f) : 0.0f;
}

// Without an effect in either slot, the key a table build makes is its band limit and DC block
// alone, and the rest of it zeros: the other table's key is compared with that without making one.
inline bool Quenta3_Oscillator::holdsPlainKey(const Params& params, const Voice& voice,
                                              float increment) const noexcept
{
    const TableKey& built = voice.built;
    const auto bits = [](float x) { return std::bit_cast<uint32_t>(x); };
    return params.fx[0].fx == 0 && params.fx[1].fx == 0 && getOwner() != nullptr &&
           built.limit == static_cast<int32_t>(Q3O_WaveSpectrum::harmonicLimit(increment)) &&
           built.dcBlock == params.dcBlock && built.ownTransforms == 0 &&
           (bits(built.effectLimit) | bits(built.amount[0]) | bits(built.amount[1])) == 0 &&
           built.slot[0].fx == 0 && built.slot[1].fx == 0;
}

// Without a plot or a forced build, the plain key decides and the plot has nothing to note.
inline bool Quenta3_Oscillator::copyPlainUnchangedTable(float* target, const Params& params, Voice& voice,
                                                        int32_t flags, float increment,
                                                        float position) noexcept
{
    if ((flags & (kBuildPlot | kBuildForce | kBuildSpectrum)) != 0 || target == nullptr) return false;
    const int32_t index = tableIndex(target, voice);
    if (!builtFromOtherTable(voice, index) || !holdsPlainKey(params, voice, increment) ||
        !isWaveUnchanged(params, voice, flags, position))
        return false;
    takeOtherTable(target, voice, index);
    return true;
}

bool Quenta3_Oscillator::copiesPlainUpdates(const Params& params, const Voice& voice,
                                            float increment) const noexcept
{
    // the next update builds the table the voice does not play towards; each copy then hands the
    // built mark to the table it wrote, which the update after it leaves
    return voice.builtValid && voice.builtTable == (voice.current & 1) &&
           holdsPlainKey(params, voice, buildIncrement(increment)) && readsLiveWave(params, voice);
}

void Quenta3_Oscillator::notePlotWritten(const Params& params, Voice& voice) noexcept
{
    voice.plotWrite = mPlotWrites.fetch_add(1, std::memory_order_relaxed) + 1;
    voice.plotWriteSource = params.plotSource;
}

inline bool Quenta3_Oscillator::usesOwnTransforms(int32_t flags) const noexcept
{
    return (flags & (kBuildPlot | kBuildForce)) != 0 || getOwner() == nullptr;
}

inline float Quenta3_Oscillator::effectLimit(float increment, float rate) noexcept
{
    return 1024.0f / std::max(1.0f, (rate / 44100.0f) * increment * 2048.0f);
}

void Quenta3_Oscillator::buildWave(float* target, const Params& params, Voice& voice, int32_t flags,
                                   float increment, float position, globalData* g) noexcept
{
    const float inc = buildIncrement(increment);
    if (copyPlainUnchangedTable(target, params, voice, flags, inc, position)) return;
    const float rate = g != nullptr && g->sampleRate > 0.0f ? g->sampleRate : 44100.0f;
    const bool table = target != nullptr && (flags & kBuildSpectrum) == 0;
    TableKey key;
    key.slot[0].fx = key.slot[1].fx = 0; // a key not made has no effects
    const bool keyed = table && makeTableKey(key, params, voice, flags, inc, rate);
    const bool reusable = keyed && isWaveUnchanged(params, voice, flags, position);
    const bool plot = (flags & kBuildPlot) != 0;
    // the plot of the effects' output needs them run, unless the plot wave still holds this
    // voice's (the table may still be copied after)
    const bool plotsEffects = plot && params.plotSource == 1 && (key.slot[0].fx != 0 || key.slot[1].fx != 0);
    // the plot wave holds what this voice last wrote there for this source, unless another write
    // came since; unchanged, a wave read from the curve is what it holds
    const bool plotLatest = voice.plotWrite != 0 && voice.plotWriteSource == params.plotSource &&
                            voice.plotWrite == mPlotWrites.load(std::memory_order_relaxed);
    const bool plotHeld = plotLatest && (plotsEffects || params.plotSource == 0 || params.plotSource == 1);
    if (reusable && (!plotsEffects || plotHeld) && copyUnchangedTable(target, voice, key))
    {
        if (plot) notePlot(params, plotHeld ? nullptr : voice.work, true);
        if (plot && !plotHeld) notePlotWritten(params, voice);
        return;
    }
    buildFromCurve(target, params, voice, flags, position, g, BuildPlan{inc, rate, keyed, reusable, key});
}

void Quenta3_Oscillator::buildFromCurve(float* target, const Params& params, Voice& voice, int32_t flags,
                                        float position, globalData* g, const BuildPlan& plan) noexcept
{
    const float inc = plan.increment;
    const bool plot = (flags & kBuildPlot) != 0;
    HB_AudioMan* owner = getOwner();
    const HB_FFT& fft = usesOwnTransforms(flags) ? *mOwnFFT : static_cast<const HB_FFT&>(*owner);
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
    if (plot && params.plotSource == 0) toWave(mPlotWave.get());
    const bool fromWork = !inSpectrum;
    runEffects(spectrum, wave, inSpectrum, params, voice, flags, effectLimit(inc, plan.rate));
    if (plot)
    {
        if (params.plotSource == 1) toWave(mPlotWave.get());
        notePlot(params, nullptr, target != nullptr);
        notePlotWritten(params, voice);
    }
    if ((flags & kBuildSpectrum) != 0)
    {
        writeMagnitudes(spectrum, wave, inSpectrum, voice);
        return;
    }
    if (target == nullptr || (plan.reusable && copyUnchangedTable(target, voice, plan.key))) return;

    spectrum.bandLimit(wave, !inSpectrum, wave, params.dcBlock == 1, inc);
    if (!allFinite(wave, kWaveLength)) std::fill_n(wave, kWaveLength, 0.0f);
    std::memcpy(target, wave, sizeof(wave));
    std::memcpy(target + kWaveLength, wave, sizeof(float) * (kTableLength - kWaveLength));
    const int32_t index = tableIndex(target, voice);
    voice.builtValid = index >= 0 && fromWork && plan.keyed ? 1 : 0;
    voice.tablesEqual = 0;
    voice.builtTable = index;
    if (plan.keyed) voice.built = plan.key;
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
        const float amount = effectAmount(record, voice.fxModulation[slot]);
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
