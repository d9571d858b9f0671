/*
 * Holds the behaviour that the oscillator effects share and the bank that owns one instance of
 * each effect. The shared part turns a modulation signal into one-shot triggers, renders guide
 * curves as a wave or a spectrum, reads wave tables with interpolation and supplies decay factors.
 * Trigger detection and latching talk through flags in the voice's state block: updateModulation
 * raises a pending trigger, which stays until latchTrigger takes it. Guides come from the slot's
 * precomputed tables or from the attached curve source. The bank maps effect numbers to instances,
 * and its option list and menu must agree with that numbering.
 */
#include "Oscillator/Quenta3_OscFX.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_ValueMenu.h"
#include "Oscillator/Q3O_CurveMorph.h"
#include "Oscillator/Q3O_ModulationRead.h"
#include "Oscillator/Q3_OscFXSpectral.h"
#include "Oscillator/Q3_OscFXTimeVarying.h"
#include "Oscillator/Q3_OscFXWaveShape.h"
#include "Oscillator/Q3_OscFXWindow.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

// ---------------------------------------------------------------------------------------------
// Decay tables

namespace
{

// a curve guide that renders NaN is reported once per process, not at every wave update
std::atomic<bool> gNanGuideLogged{false};

// The last index is 100, so interpolation from index 99 still has an upper neighbour.
constexpr int kDecayEntries = 101;
constexpr float kDecayRates[4] = {200.0f, 800.0f, 2000.0f, 2400.0f};

struct DecayTables
{
    std::array<std::array<float, kDecayEntries>, 4> tables{};
};

// The constant 6.931472 is 10 ln 2, and the divisor is the decay time counted in updates. At i =
// 50 and rate 200 the time is 2^7 = 128 ms, or 25.6 updates, giving a factor of 2^(-10/25.6),
// about 0.76 per update.
float decayEntry(int i, float rate) noexcept
{
    // The formula would still decay slowly here, so the hold at the top of the range has to be an
    // explicit case.
    if (i >= 100) return 1.0f;
    return std::exp(-6.931472f / (std::exp2(0.14f * static_cast<float>(i)) * 0.001f * rate));
}

// Built while the library loads: voices only read them.
const DecayTables kDecayTables = []
{
    DecayTables t;
    for (size_t r = 0; r < 4; ++r)
        for (int i = 0; i < kDecayEntries; ++i)
            t.tables[r][static_cast<size_t>(i)] = decayEntry(i, kDecayRates[r]);
    return t;
}();

const DecayTables& decayTables() noexcept
{
    return kDecayTables;
}

} // namespace

// The rate must equal a table rate exactly. Any other rate takes the same formula directly, so the
// result agrees but costs an exponential per entry.
float Q3_OscFXDecay::entry(int i, float updateRate) noexcept
{
    const DecayTables& t = decayTables();
    for (size_t r = 0; r < 4; ++r)
        if (kDecayRates[r] == updateRate) return t.tables[r][static_cast<size_t>(i)];
    return decayEntry(i, updateRate);
}

float Q3_OscFXDecay::lookup(float x, float updateRate) noexcept
{
    const float p = 100.0f * x;
    if (p >= 100.0f) return 1.0f;
    // Written as a negated comparison so that NaN also yields 0 and never reaches the integer cast
    // below.
    if (!(p > 0.0f)) return 0.0f;
    // p lies strictly between 0 and 100 here, so j is 0..99 and j + 1 stays inside the table. For
    // x = 0.505, j is 50 and f about 0.5, halfway between entries 50 and 51.
    const int j = static_cast<int>(p);
    const float f = p - static_cast<float>(j);
    const DecayTables& t = decayTables();
    for (size_t r = 0; r < 4; ++r)
        if (kDecayRates[r] == updateRate)
        {
            const auto& table = t.tables[r];
            return table[static_cast<size_t>(j)] +
                   (table[static_cast<size_t>(j) + 1] - table[static_cast<size_t>(j)]) * f;
        }
    const float a = entry(j, updateRate);
    return a + (entry(j + 1, updateRate) - a) * f;
}

// ---------------------------------------------------------------------------------------------
// The shared operations

void Q3_OscFX::reset(const Q3_OscFXSlot&, Q3_OscFXState& state) const noexcept
{
    // Only raises a flag; the work buffer and the trigger state keep their contents.
    state.restartPending = 1;
}

// Several rises before one call count as a single trigger. Without a pending trigger the consumed
// flag is left as it was, so polling does not disturb the detection.
bool Q3_OscFX::latchTrigger(const Q3_OscFXSlot&, Q3_OscFXState& state) const noexcept
{
    const bool pending = state.triggerPending;
    if (pending) state.triggerConsumed = true;
    state.triggerPending = false;
    return pending;
}

void Q3_OscFX::updateModulation(const globalData& g, int32_t first, int32_t units, const Q3_OscFXSlot& slot,
                                Q3_OscFXState& state) const noexcept
{
    // Row 0 and negative rows mean no trigger source; the state then stays untouched, including a
    // trigger already pending.
    const int32_t row = slot.trigger;
    if (row <= 0 || g.modSignals == nullptr || row >= g.modSignalCount) return;
    float last = state.lastTrigger;
    bool pending = state.triggerPending;
    // Each unit covers four modulation values and a row is read over at most 16. With first = 1
    // and units = 2 the loop visits values 4 to 11.
    const int begin = std::clamp(first, 0, 4) * 4;
    const int end = std::clamp(first + units, 0, 4) * 4;
    for (int q = begin; q < end; ++q)
    {
        const float x = g.modSignals[row][q];
        // After a taken trigger, rises are ignored until the signal has passed 0.2. Otherwise a
        // slow ramp such as 0, 0.05, 0.08 could fire again on its next step, since 0.05 is still
        // below 0.1.
        if (state.triggerConsumed)
        {
            // The value that ends the wait is not tested as a rise itself. It becomes the last
            // value, so the signal must first drop below 0.1 and then climb again.
            if (x > 0.2f) state.triggerConsumed = false;
            last = x;
            continue;
        }
        // Comparing with the previous value, which persists between calls, finds a rise that
        // straddles two render calls.
        if (last < 0.1f && x > 0.0f && x > last) pending = true;
        last = x;
    }
    state.lastTrigger = last;
    state.triggerPending = pending;
}

// Curve 0 blends two neighbouring guide tables and curve 1 asks the curve source. For any other
// curve, or when the chosen source is null, out and raw keep their old contents, so the caller
// must not rely on them being filled.
void Q3_OscFX::renderGuide(const Q3_OscFXSlot& slot, float* out, float* raw, int32_t mapping,
                           float morph) const noexcept
{
    if (!std::isfinite(morph)) morph = 0.0f;
    // Mapping 1 turns -1 into 0, 0 into 0.5 and 1 into 1; other mappings leave values unchanged.
    const float scale = mapping == 1 ? 0.5f : 1.0f;
    const float offset = mapping == 1 ? 0.5f : 0.0f;
    if (slot.curve == 0)
    {
        if (slot.guideWaves == nullptr) return;
        float f;
        const float* a = Q3O::guidePair(slot.guideWaves, kWave, morph, f);
        // The second guide directly follows the first in memory, so the pair must never start at
        // the last table.
        const float* b = a + kWave;
        for (int i = 0; i < kWave; ++i)
            out[i] = (a[i] + (b[i] - a[i]) * f) * scale + offset;
    }
    else if (slot.curve == 1)
    {
        Q3O_CurveMorph* curves = provider();
        if (curves == nullptr) return;
        // The curve source takes its position in percent, limited to 0..100.
        const float p = morph > 0.0f ? std::min(100.0f, 100.0f * morph) : 0.0f;
        curves->renderWave(0, out, p);
        for (int i = 0; i < kWave; ++i)
        {
            out[i] = out[i] * scale + offset;
            // The plain load keeps later NaNs from writing the shared flag; the exchange then lets
            // just one thread print when several arrive together.
            if (std::isnan(out[i]) && !gNanGuideLogged.load(std::memory_order_relaxed) &&
                !gNanGuideLogged.exchange(true, std::memory_order_relaxed))
                HB_STD::debugPrint("Boah ey. %f %f %f %d", out[i], scale, offset, i);
        }
    }
    else
        return;
    if (raw == nullptr) return;
    // Undoes the mapping from the finished output, so both curve kinds share this step.
    for (int i = 0; i < kWave; ++i)
        raw[i] = (out[i] - offset) / scale;
}

void Q3_OscFX::renderGuideSpectrum(const Q3_OscFXSlot& slot, float* out, float* plot,
                                   float morph) const noexcept
{
    if (!std::isfinite(morph)) morph = 0.0f;
    // This must come first: renderGuide uses out as scratch for 2048 values before the spectrum
    // overwrites the first 1024. With a plot, out therefore needs room for 2048 floats.
    if (plot != nullptr) renderGuide(slot, out, plot, 0, morph);
    if (slot.curve == 0)
    {
        if (slot.guideTables == nullptr) return;
        float f;
        const float* a = Q3O::guidePair(slot.guideTables, kHalf, morph, f);
        const float* b = a + kHalf;
        for (int i = 0; i < kHalf; ++i)
            out[i] = a[i] + (b[i] - a[i]) * f;
    }
    else if (slot.curve == 1 && provider() != nullptr)
    {
        const float p = morph > 0.0f ? std::min(100.0f, 100.0f * morph) : 0.0f;
        provider()->renderSpectrum(0, out, p);
    }
}

float Q3_OscFX::readTable(const float* X, double p) noexcept
{
    // The negated test catches NaN as well as huge values, and keeps the cast to a 64-bit integer
    // in range.
    if (!(std::fabs(p) < 1e12)) return X[0];
    // floor by truncation and one correction: the library floor is a call on the base
    // instruction set, and this read is the inner step of most wave effects
    const auto t = static_cast<int64_t>(p);
    // Truncation rounds negative positions up, so they need one step down. For p = -0.25, t is 0
    // and i becomes -1; the mask turns that into 2047, and the result lies three quarters of the
    // way from X[2047] to X[0].
    const int64_t i = static_cast<double>(t) > p ? t - 1 : t;
    const auto fl = static_cast<double>(i);
    const float a = X[i & (kWave - 1)];
    const float b = X[(i + 1) & (kWave - 1)];
    return a + (b - a) * static_cast<float>(p - fl);
}

void Q3_OscFX::attach(Q3O_CurveMorph* provider) noexcept
{
    mProvider.store(provider, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// The bank

struct Q3_OscFXBank::Instances
{
    Q3_OscFX_Filter filter;
    Q3_OscFX_ToneWorks toneWorks;
    Q3_OscFX_GuideFilter guideFilter;
    Q3_OscFX_Sparse sparse;
    Q3_OscFX_SpectralFocus spectralFocus;
    Q3_OscFX_Formant formant;
    Q3_OscFX_Sync sync;
    Q3_OscFX_Symmetry symmetry;
    Q3_OscFX_Scrambler scrambler;
    Q3_OscFX_DX dx;
    Q3_OscFX_PhaseDistortion phaseDistortion;
    Q3_OscFX_Rephase rephase;
    Q3_OscFX_Wrap wrap;
    Q3_OscFX_Window window;
    Q3_OscFX_Zoom zoom;
    Q3_OscFX_DualWave dualWave;
    Q3_OscFX_SpectralDecay spectralDecay;
    Q3_OscFX_SpectralNoise spectralNoise;
    Q3_OscFX_Posterize posterize;
    Q3_OscFX_Twinkles twinkles;
    Q3_OscFX_Dissociate dissociate;

    // The order here defines the effect numbers: position 0 is number 1. Moving an entry changes
    // what get returns, and the numbers in registerMenu would then name other effects.
    std::array<Q3_OscFX*, kCount> byIndex() noexcept
    {
        return {&filter,    &toneWorks, &guideFilter, &sparse,   &spectralFocus,   &formant,
                &sync,      &symmetry,  &scrambler,   &dx,       &phaseDistortion, &rephase,
                &wrap,      &window,    &zoom,        &dualWave, &spectralDecay,   &spectralNoise,
                &posterize, &twinkles,  &dissociate};
    }
};

Q3_OscFXBank::Q3_OscFXBank() : mInstances(new Instances)
{
}

Q3_OscFXBank::~Q3_OscFXBank()
{
    // Deletes the effects through their concrete types, as the effect base class has a protected,
    // non-virtual destructor. Pointers from get end with the bank.
    delete mInstances;
}

Q3_OscFX* Q3_OscFXBank::get(int32_t index) const noexcept
{
    if (index < 1 || index > kCount) return nullptr;
    return mInstances->byIndex()[static_cast<size_t>(index - 1)];
}

int32_t Q3_OscFXBank::optionNames(const char (**names)[32]) noexcept
{
    // Built on first use from a temporary set of effects; the names are copied, so the table
    // outlives them. Copying at most 31 characters into zeroed 32-byte entries keeps the
    // terminator, and entries past the last effect stay empty.
    static const auto table = []
    {
        std::array<char[32], 40> t{};
        Instances instances;
        std::strncpy(t[0], "none", 31);
        const auto effects = instances.byIndex();
        for (size_t i = 0; i < effects.size(); ++i)
            std::strncpy(t[i + 1], effects[i]->getName(), 31);
        return t;
    }();
    if (names != nullptr) *names = table.data();
    return kCount + 1;
}

void Q3_OscFXBank::registerMenu()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // Display order, independent of effect numbers: each entry carries its own
                       // number, and -1 marks the "-" rows between groups. A new effect needs an
                       // entry here as well as in byIndex.
                       const std::vector<HB_ValueMenuEntry> entries = {{0, "none"},
                                                                       {-1, "-"},
                                                                       {3, "Curve Filter"},
                                                                       {1, "Filter"},
                                                                       {6, "Formant"},
                                                                       {4, "Sparse"},
                                                                       {5, "Spectral Focus"},
                                                                       {2, "Tone Works"},
                                                                       {-1, "-"},
                                                                       {10, "Delta X"},
                                                                       {12, "Map-o-Matic"},
                                                                       {11, "Phase Distortion"},
                                                                       {9, "Scrambler"},
                                                                       {8, "Symmetry"},
                                                                       {7, "Sync"},
                                                                       {13, "Wrap & Zap"},
                                                                       {-1, "-"},
                                                                       {16, "Dual Wave"},
                                                                       {14, "Window"},
                                                                       {15, "Zoom"},
                                                                       {-1, "-"},
                                                                       {21, "Dissociate"},
                                                                       {19, "Posterize"},
                                                                       {17, "Spectral Decay"},
                                                                       {18, "Spectral Noise"},
                                                                       {20, "Twinkles"}};
                       HB_ValueMenu::add("OscFXMenu", entries);
                   });
}
