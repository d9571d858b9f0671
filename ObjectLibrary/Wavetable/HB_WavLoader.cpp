/*
 * Manages the memory of the three frame tables and supplies the arithmetic that formulas draw on:
 * random numbers, the envelope, resonant filters and bounded table reads. The tables stay null
 * until allocateTables succeeds and sets the capacity that bounds those reads. Random values and
 * filter outputs depend on call order: a seed restarts the sequence and refills two lookup tables,
 * and filter calls share a counter that has to return to 0 before each formula evaluation.
 */
#include "Wavetable/HB_WavLoader.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr uint32_t kSeedState = 0x219AABCC;
constexpr uint32_t kSeedCounter = 0x7A530221;

float sign(float v)
{
    return v < 0.0f ? -1.0f : 1.0f;
}

} // namespace

HB_WavLoader::HB_WavLoader(int32_t newDepth) : depth(newDepth)
{
    std::fill(std::begin(T), std::end(T), 100.0f);
    resetRandom();
}

HB_WavLoader::~HB_WavLoader()
{
    releaseTables();
}

// On failure capacity stays 0, because it is set only once all three blocks exist, so tableValue
// reads nothing. Blocks obtained before the failure stay owned until the next release.
bool HB_WavLoader::allocateTables(int newCapacity)
{
    releaseTables();
    const size_t bytes = size_t(newCapacity) * kSamplesPerFrame * sizeof(float);
    for (float** t : {&mainTable, &aux1Table, &aux2Table})
    {
        *t = static_cast<float*>(HB_MALLOC(bytes));
        if (*t == nullptr) return false;
        std::memset(*t, 0, bytes);
    }
    capacity = newCapacity;
    return true;
}

void HB_WavLoader::releaseTables() noexcept
{
    for (float** t : {&mainTable, &aux1Table, &aux2Table})
    {
        if (*t != nullptr) HB_FREE(*t);
        *t = nullptr;
    }
    capacity = 0;
}

float* HB_WavLoader::table(uint32_t selector) const noexcept
{
    switch (selector)
    {
    case Aux1:
        return aux1Table;
    case Aux2:
        return aux2Table;
    default:
        return mainTable;
    }
}

void HB_WavLoader::setPath(const char* filePath)
{
    std::snprintf(path, sizeof path, "%s", filePath != nullptr ? filePath : "");
}

void HB_WavLoader::setFileName(const char* name)
{
    std::snprintf(fileName, sizeof fileName, "%s", name != nullptr ? name : "");
}

void HB_WavLoader::blendFrame(float* dst, const float* src, int count, uint32_t mode) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float d = dst[i];
        const float s = src[i];
        float r;
        switch (mode)
        {
        case Add:
            r = d + s;
            break;
        case Sub:
            r = d - s;
            break;
        case Multiply:
            r = d * s;
            break;
        case MultiplyAbs:
            r = d * std::fabs(s);
            break;
        case Divide: // whatever d is: the stored files depend on this shape
            r = 1.0f - (1.0f - std::fabs(s)) * (1.0f - std::fabs(s));
            break;
        case DivideAbs:
            // The magnitudes combine and the sign comes from d: d = -0.5 and s = 0.5 give -(1 -
            // 0.5 * 0.5) = -0.75.
            r = sign(d) * (1.0f - (1.0f - std::fabs(d)) * (1.0f - std::fabs(s)));
            break;
        case Min:
            // Compares magnitudes but keeps the winner's sign: -0.2 against 0.5 gives -0.2. A tie
            // takes s.
            r = std::fabs(d) < std::fabs(s) ? d : s;
            break;
        case Max:
            r = std::fabs(s) < std::fabs(d) ? d : s;
            break;
        default:
            r = s;
            break;
        }
        dst[i] = r;
    }
}

float HB_WavLoader::nextRandom() noexcept
{
    randomCounter += 0x3336A4C3u;
    randomState = (randomState ^ 0x0008C52Fu) + randomCounter;
    // The low 23 bits become the mantissa of a float with the exponent of 1.0, giving 1 up to but
    // below 2; subtracting 1 moves that to 0 up to but below 1.
    const uint32_t bits = (randomState & 0x007FFFFFu) | 0x3F800000u;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v - 1.0f;
}

void HB_WavLoader::fillRandomTables() noexcept
{
    // Order matters: a seed's first 256 values go to the frames and the next 2048 to the samples,
    // and rand continues from there.
    for (float& v : randomPerFrame)
        v = nextRandom();
    for (float& v : randomPerSample)
        v = nextRandom();
}

void HB_WavLoader::resetRandom() noexcept
{
    randomState = kSeedState;
    randomCounter = kSeedCounter;
    fillRandomTables();
}

void HB_WavLoader::seedRandom(uint32_t newSeed)
{
    randomState = newSeed;
    randomCounter = kSeedCounter;
    fillRandomTables();
}

double HB_WavLoader::envelope(double x) const noexcept
{
    if (x < 0.0) return L[0];
    // x is cut down segment by segment until it falls inside one. With T[1] = 0.25, T[2] = 0.5 and
    // x = 0.5, the first pass leaves 0.25, so t = 0.5 in segment 2, halfway from L[1] to L[2] when
    // linear.
    for (int n = 1; n <= 8; ++n)
    {
        const double duration = T[n];
        // A zero, negative or NaN duration takes no time and never reaches the division below; the
        // level jumps.
        if (!(duration > 0.0)) continue;
        if (x >= duration)
        {
            x -= duration;
            continue;
        }
        const double a = L[n - 1];
        const double d = L[n] - a;
        const double t = x / duration;
        if (d == 0.0) return a;
        double w;
        switch (envelopeCurve)
        {
        case Quadric:
            return a + d * (1.0 - (1.0 - t) * (1.0 - t));
        case Exponential:
            w = std::log((std::exp(std::fabs(d) + 1.0) - std::exp(1.0)) * t + std::exp(1.0));
            return d >= 0.0 ? a + (w - 1.0) : a - (w - 1.0);
        case Logarithmic:
            w = std::exp(std::log(std::fabs(d) + 1.0) * t);
            return d >= 0.0 ? a + (w - 1.0) : a - (w - 1.0);
        default:
            return a + d * t;
        }
    }
    return L[8];
}

void HB_WavLoader::resetFilters() noexcept
{
    for (FilterState& f : filters)
        f = FilterState{};
    filterCounter = 0;
}

// output: 0 low, 1 band, 2 high. Each call takes the next state of this evaluation.
double HB_WavLoader::filter(int output, double x, double cutoff, double resonance) noexcept
{
    if (filterCounter >= kNumFilterStates) return 0.0;
    FilterState& f = filters[filterCounter++];
    // With the default offset of 12, added after the clamp, p stays within 0.32 and 1.32, below
    // the first zero of the divisor at about 1.526. Cutoff 0.5 gives (70 + 12) * 0.01 = 0.82.
    const double p = (std::clamp(100.0 * cutoff + 20.0, 20.0, 120.0) + f.pitchOffset) * 0.01;
    f.g = (0.8280682254 * p + p * p + 0.2399075636) * (0.2226353671 * p + p * p + 0.671130368) * 0.04281190807 /
          ((p - 1.52631795) * (p - 6.812407585) * (-2.694492594 * p + p * p + 2.276450852));
    const double q = std::max(10.0 * resonance * resonance + 0.707, 0.707);
    f.k = 1.0 / q;
    f.a1 = 1.0 / (1.0 + f.g * (f.g + f.k));
    f.a2 = f.g * f.a1;
    f.a3 = f.g * f.a2;
    const double u = x - f.s2;
    const double band = f.a1 * f.s1 + f.a2 * u;
    const double low = f.s2 + f.a2 * f.s1 + f.a3 * u;
    // Both states move on whichever output is asked for, since the next result builds on them.
    f.s1 = 2.0 * band - f.s1;
    f.s2 = 2.0 * low - f.s2;
    switch (output)
    {
    case 0:
        return low;
    case 1:
        return band;
    default:
        return x - f.k * band - low;
    }
}

double HB_WavLoader::tableValue(uint32_t selector, double frameIndex, double sampleIndex) const noexcept
{
    // bound by the tables this loader holds: a loader of capacity 1 has one frame
    const double f = std::trunc(frameIndex);
    const double i = std::trunc(sampleIndex);
    // Written as negated tests so that NaN fails too and never reaches the integer casts.
    if (!(f >= 0.0 && f < double(capacity)) || !(i >= 0.0 && i < double(kSamplesPerFrame))) return 0.0;
    return table(selector)[size_t(f) * kSamplesPerFrame + size_t(i)];
}

double HB_WavLoader::tableValueInterpolated(uint32_t selector, double frameIndex, double position) const noexcept
{
    const double i = std::trunc(position);
    const double a = tableValue(selector, frameIndex, i);
    // Position 10.25 gives three quarters of sample 10 and one quarter of sample 11.
    return a + (tableValue(selector, frameIndex, i + 1.0) - a) * (position - i);
}

double HB_WavLoader::curveValue(double x) const noexcept
{
    // With no curve, or more than one, the formula's curve() gives 0.
    return curves.size() == 1 ? curves[0].valueAt(true, float(x)) : 0.0;
}
