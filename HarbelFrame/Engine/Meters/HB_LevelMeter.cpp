#include "Engine/Meters/HB_LevelMeter.h"

#include "Core/Log/HB_SystemInfo.h"
#include "DSP/HB_SampleTools.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <emmintrin.h>
#include <immintrin.h>

namespace
{

constexpr auto kRelaxed = std::memory_order_relaxed;

constexpr float kPeakDecayPerCall = 0.999f;
constexpr float kPeakDecayPerFour = 0.997f; // per step of one lane: every fourth sample
constexpr float kVUDecay = 0.93f;
constexpr float kVUScale = 0.03f;       // applied to the mean square
constexpr float kHeldPeakFall = 0.9f;   // per call once the hold time is over
constexpr float kHeldPeakFloor = 1e-5f; // a held peak below this stays
constexpr float kDecibelsPerOctave = 6.0377364f;

void setAbsent(std::atomic<float>& vu, std::atomic<float>& peak) noexcept
{
    vu.store(HB_LevelMeter::kAbsentVU, kRelaxed);
    peak.store(HB_LevelMeter::kAbsentPeak, kRelaxed);
}

// The magnitudes four samples contribute: NaN counts as silence (neither compare holds), anything
// louder than the cap is capped.
__m128 meteredLevels(__m128 samples) noexcept
{
    const __m128 cap = _mm_set1_ps(HB_LevelMeter::kMaxLevel);
    const __m128 magnitude = _mm_and_ps(samples, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    // minps gives its second operand, the cap, for a NaN; the ordered mask then clears it
    return _mm_and_ps(_mm_min_ps(magnitude, cap), _mm_cmpord_ps(magnitude, magnitude));
}

// the magnitude bits of the ORed samples are all 0: every sample was +0 or -0
bool orHoldsOnlyZeros(__m128i bits) noexcept
{
    const __m128i magnitudes = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(magnitudes, _mm_setzero_si128())) == 0xFFFF;
}

// sums + the squares of lanes 0 and 1 in their order: {a0, b0, a1, b1} then {a2, b2, a3, b3}
[[gnu::always_inline]] inline __m128 addSquaresInOrder(__m128 sums, __m128 a, __m128 b) noexcept
{
    const __m128 low = _mm_unpacklo_ps(a, b);
    const __m128 high = _mm_unpackhi_ps(a, b);
    sums = _mm_add_ps(sums, low);
    sums = _mm_add_ps(sums, _mm_movehl_ps(low, low));
    sums = _mm_add_ps(sums, high);
    return _mm_add_ps(sums, _mm_movehl_ps(high, high));
}

struct Metered
{
    float peak, vu;
    bool silent; // every metered sample is +0 or -0
};

// One pass over N channels' whole groups of four (samples beyond them are left out of both), the
// channels side by side so that their sums' chains overlap; each channel's work is its own:
// - peak: four lanes, each taking every fourth sample, decay and catch the loudest; their mean
//   is the new peak. The lanes are one register's: the same products, levels and maxima as one
//   lane at a time.
// - VU: the squares, added in the samples' order, as a mean over length samples. Each channel's
//   sum is one lane of a register (channel c in lane c), so the two chains take one add a sample
//   between them; each lane adds its channel's squares one by one, as a scalar sum would.
template <int N>
void meterSamples(const float (&previousPeak)[N], const float (&previousVU)[N],
                  const float* const (&samples)[N], int32_t groups, int32_t length,
                  Metered (&metered)[N]) noexcept
{
    static_assert(N == 1 || N == 2);
    const __m128 decay = _mm_set1_ps(kPeakDecayPerFour);
    __m128 lanes[N];
    __m128i bits[N];
    __m128 sums = _mm_setzero_ps();
    for (int32_t c = 0; c < N; ++c)
    {
        lanes[c] = _mm_set1_ps(previousPeak[c] * kPeakDecayPerCall);
        bits[c] = _mm_setzero_si128();
    }
    for (int32_t i = 0; i < groups * 4; i += 4)
    {
        __m128 squares[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
#pragma GCC unroll 2
        for (int32_t c = 0; c < N; ++c)
        {
            const __m128 raw = _mm_loadu_ps(samples[c] + i);
            bits[c] = _mm_or_si128(bits[c], _mm_castps_si128(raw));
            const __m128 levels = meteredLevels(raw);
            // std::max(lane * decay, level): the level only where the decayed lane is below it
            lanes[c] = _mm_max_ps(levels, _mm_mul_ps(lanes[c], decay));
            squares[c] = _mm_mul_ps(levels, levels);
        }
        sums = addSquaresInOrder(sums, squares[0], squares[1]);
    }
    float sumOfSquares[4];
    _mm_storeu_ps(sumOfSquares, sums);
    for (int32_t c = 0; c < N; ++c)
    {
        float lane[4];
        _mm_storeu_ps(lane, lanes[c]);
        // an empty block has no mean: it reads as silence, like an all-zero one
        float meanSquare = length > 0 ? sumOfSquares[c] * kVUScale / static_cast<float>(length) : 0.f;
        if (meanSquare == 0.f) meanSquare = HB_LevelMeter::kSilentMeanSquare;
        metered[c] = {(lane[0] + lane[1] + lane[2] + lane[3]) * 0.25f,
                      previousVU[c] * kVUDecay + std::sqrt(meanSquare), orHoldsOnlyZeros(bits[c])};
    }
}

// The same pass with the VEX encoding, where the processor has AVX (asked at run time): the very
// operations with three-operand forms, which spare the register copies of the two-operand ones.
template <int N>
__attribute__((target("avx"), flatten)) void meterSamplesVex(const float (&previousPeak)[N],
                                                             const float (&previousVU)[N],
                                                             const float* const (&samples)[N], int32_t groups,
                                                             int32_t length, Metered (&metered)[N]) noexcept
{
    meterSamples<N>(previousPeak, previousVU, samples, groups, length, metered);
}

// left in the low half, right in the high one
[[gnu::target("avx"), gnu::always_inline]] inline __m256 leftRightHalves(__m128 left, __m128 right) noexcept
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(left), right, 1);
}

// meterSamples<2> on the VEX road with the pair in one register, the left channel in its low half:
// the very levels, maxima, products and sums, each operation once for both channels.
__attribute__((target("avx"))) void meterPairVex(const float (&previousPeak)[2], const float (&previousVU)[2],
                                                 const float* const (&samples)[2], int32_t groups,
                                                 int32_t length, Metered (&metered)[2]) noexcept
{
    const __m256 decay = _mm256_set1_ps(kPeakDecayPerFour);
    const __m256 cap = _mm256_set1_ps(HB_LevelMeter::kMaxLevel);
    const __m256 magnitudeBits = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 lanes = leftRightHalves(_mm_set1_ps(previousPeak[0] * kPeakDecayPerCall),
                                   _mm_set1_ps(previousPeak[1] * kPeakDecayPerCall));
    __m256 bits = _mm256_setzero_ps();
    __m128 sums = _mm_setzero_ps();
    for (int32_t i = 0; i < groups * 4; i += 4)
    {
        const __m256 raw = leftRightHalves(_mm_loadu_ps(samples[0] + i), _mm_loadu_ps(samples[1] + i));
        bits = _mm256_or_ps(bits, raw);
        // meteredLevels of both: minps gives the cap for a NaN, the ordered mask clears it
        const __m256 magnitude = _mm256_and_ps(raw, magnitudeBits);
        const __m256 levels =
            _mm256_and_ps(_mm256_min_ps(magnitude, cap), _mm256_cmp_ps(magnitude, magnitude, _CMP_ORD_Q));
        lanes = _mm256_max_ps(levels, _mm256_mul_ps(lanes, decay));
        const __m256 squares = _mm256_mul_ps(levels, levels);
        sums = addSquaresInOrder(sums, _mm256_castps256_ps128(squares), _mm256_extractf128_ps(squares, 1));
    }
    float sumOfSquares[4];
    _mm_storeu_ps(sumOfSquares, sums);
    const __m128 peaks[2] = {_mm256_castps256_ps128(lanes), _mm256_extractf128_ps(lanes, 1)};
    const __m128 ored[2] = {_mm256_castps256_ps128(bits), _mm256_extractf128_ps(bits, 1)};
    for (int32_t c = 0; c < 2; ++c)
    {
        float lane[4];
        _mm_storeu_ps(lane, peaks[c]);
        float meanSquare = length > 0 ? sumOfSquares[c] * kVUScale / static_cast<float>(length) : 0.f;
        if (meanSquare == 0.f) meanSquare = HB_LevelMeter::kSilentMeanSquare;
        metered[c] = {(lane[0] + lane[1] + lane[2] + lane[3]) * 0.25f,
                      previousVU[c] * kVUDecay + std::sqrt(meanSquare),
                      orHoldsOnlyZeros(_mm_castps_si128(ored[c]))};
    }
}

template <int N>
void meterPass(const float (&previousPeak)[N], const float (&previousVU)[N], const float* const (&samples)[N],
               int32_t groups, int32_t length, Metered (&metered)[N]) noexcept
{
    if (HB_SystemInfo::takesVexRoad())
    {
        if constexpr (N == 2)
            meterPairVex(previousPeak, previousVU, samples, groups, length, metered);
        else
            meterSamplesVex<N>(previousPeak, previousVU, samples, groups, length, metered);
    }
    else
        meterSamples<N>(previousPeak, previousVU, samples, groups, length, metered);
}

// Every metered sample is +0 or -0 (a NaN, which also meters as silence, is not looked for).
// Sixteen samples a step, four registers side by side.
bool isSilent(const float* samples, int32_t groups) noexcept
{
    return orHoldsOnlyZeros(HB_SampleToolsDetail::orOfFours<false>(samples, groups));
}

float readChannel(const std::atomic<float>* values, int32_t channel, float absent) noexcept
{
    if (channel < 0 || channel >= HB_LevelMeter::kMaxChannels) return absent;
    return values[channel].load(kRelaxed);
}

} // namespace

HB_LevelMeter::HB_LevelMeter() noexcept
{
    for (int32_t c = 0; c < kMaxChannels; ++c)
    {
        mInputVU[c].store(0.f, kRelaxed);
        mInputPeak[c].store(0.f, kRelaxed);
        mOutputVU[c].store(0.f, kRelaxed);
        mOutputPeak[c].store(0.f, kRelaxed);
    }
}

float HB_LevelMeter::toDecibels(float level) noexcept
{
    if (!(level >= kFloorLevel)) return kFloordB; // NaN included
    uint32_t bits;
    std::memcpy(&bits, &level, sizeof(bits));
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF);
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u; // the mantissa in [1, 2)
    float m;
    std::memcpy(&m, &mantissaBits, sizeof(m));
    const float log2Fraction = -m * m / 3.f + 2.f * m - 2.f / 3.f; // 1 at m = 1, 2 at m = 2
    return kDecibelsPerOctave * (static_cast<float>(exponent - 128) + log2Fraction);
}

HB_LevelMeter::Loudest HB_LevelMeter::meterChannels(Values& vu, Values& peak, Rests& rests, int32_t& storedTo,
                                                    const float* const* buffers, int32_t channels,
                                                    int32_t samples) noexcept
{
    const int32_t length = std::max(samples, 0);
    const int32_t groups = length / 4;
    // the channels beyond both the examined ones and the last stored present ones read absent already
    const int32_t end = std::max(channels, storedTo);
    storedTo = 0;
    // the channels to meter, gathered so that two at a time share a pass
    int32_t toMeter[kMaxChannels];
    int32_t count = 0;
    for (int32_t c = 0; c < end; ++c)
    {
        const float* buffer = buffers && c < channels ? buffers[c] : nullptr;
        if (!buffer)
        {
            setAbsent(vu[c], peak[c]);
            continue;
        }
        storedTo = c + 1;
        const Rest& r = rests[c];
        // at rest, silence leaves both values as they are
        if (!(r.valid && r.groups == groups &&
              std::bit_cast<uint32_t>(peak[c].load(kRelaxed)) == r.peakBits &&
              std::bit_cast<uint32_t>(vu[c].load(kRelaxed)) == r.vuBits && isSilent(buffer, groups)))
            toMeter[count++] = c;
    }
    const auto store = [&](int32_t c, float oldPeak, float oldVU, const Metered& metered)
    {
        peak[c].store(metered.peak, kRelaxed);
        vu[c].store(metered.vu, kRelaxed);
        // silence that changed nothing changes nothing again: a function of the values and groups alone
        Rest& r = rests[c];
        r.valid = std::bit_cast<uint32_t>(metered.peak) == std::bit_cast<uint32_t>(oldPeak) &&
                  std::bit_cast<uint32_t>(metered.vu) == std::bit_cast<uint32_t>(oldVU) && metered.silent;
        r.groups = groups;
        r.peakBits = std::bit_cast<uint32_t>(metered.peak);
        r.vuBits = std::bit_cast<uint32_t>(metered.vu);
    };
    int32_t k = 0;
    for (; k + 2 <= count; k += 2)
    {
        const int32_t a = toMeter[k], b = toMeter[k + 1];
        const float oldPeak[2] = {peak[a].load(kRelaxed), peak[b].load(kRelaxed)};
        const float oldVU[2] = {vu[a].load(kRelaxed), vu[b].load(kRelaxed)};
        const float* const pair[2] = {buffers[a], buffers[b]};
        Metered metered[2];
        meterPass<2>(oldPeak, oldVU, pair, groups, length, metered);
        store(a, oldPeak[0], oldVU[0], metered[0]);
        store(b, oldPeak[1], oldVU[1], metered[1]);
    }
    if (k < count)
    {
        const int32_t a = toMeter[k];
        const float oldPeak[1] = {peak[a].load(kRelaxed)};
        const float oldVU[1] = {vu[a].load(kRelaxed)};
        const float* const one[1] = {buffers[a]};
        Metered metered[1];
        meterPass<1>(oldPeak, oldVU, one, groups, length, metered);
        store(a, oldPeak[0], oldVU[0], metered[0]);
    }
    // the loudest of the present channels, in their order
    Loudest loudest;
    for (int32_t c = 0; c < storedTo; ++c)
        if (buffers && c < channels && buffers[c])
        {
            loudest.vu = std::max(loudest.vu, vu[c].load(kRelaxed));
            loudest.peak = std::max(loudest.peak, peak[c].load(kRelaxed));
        }
    return loudest;
}

void HB_LevelMeter::setNoInputs(Values& vu, Values& peak) noexcept
{
    for (int32_t c = 0; c < kMaxChannels; ++c)
    {
        vu[c].store(kNoInputVU, kRelaxed);
        peak[c].store(kNoInputPeak, kRelaxed);
    }
}

void HB_LevelMeter::update(int32_t direction, const float* const* buffers, int32_t channels, int32_t samples,
                           double samplePeriod, bool hasInputBuses) noexcept
{
    const int32_t examined = std::clamp(channels, 0, kMaxChannels);
    if (direction == kInputs)
    {
        if (!hasInputBuses)
        {
            if (mNoInputsStored) return;
            setNoInputs(mInputVU, mInputPeak);
            mInputVUdB.store(kNoInputdB, kRelaxed);
            mInputPeakdB.store(kNoInputdB, kRelaxed);
            mInputStoredTo = kMaxChannels;
            mNoInputsStored = true;
            return;
        }
        mNoInputsStored = false;
        const Loudest loudest =
            meterChannels(mInputVU, mInputPeak, mInputRests, mInputStoredTo, buffers, examined, samples);
        mInputVUdB.store(toDecibels(loudest.vu), kRelaxed);
        mInputPeakdB.store(toDecibels(loudest.peak), kRelaxed);
    }
    else if (direction == kOutputs)
    {
        const Loudest loudest =
            meterChannels(mOutputVU, mOutputPeak, mOutputRests, mOutputStoredTo, buffers, examined, samples);
        mOutputVUdB.store(toDecibels(loudest.vu), kRelaxed);
        mOutputPeakdB.store(toDecibels(loudest.peak), kRelaxed);
        mOutputPeakLinear.store(loudest.peak, kRelaxed);
        holdOutputPeak(loudest.peak, std::max(samples, 0), samplePeriod);
    }
}

void HB_LevelMeter::holdOutputPeak(float loudestPeak, int32_t samples, double samplePeriod) noexcept
{
    // a period that is not a positive finite number adds no time
    const double elapsed = samplePeriod > 0.0 && std::isfinite(samplePeriod) ? samples * samplePeriod : 0.0;
    double holdTime = mPeakHoldTime.load(kRelaxed) + elapsed;
    float held = mHeldOutputPeak.load(kRelaxed);
    if (holdTime > kPeakHoldSeconds && held > kHeldPeakFloor) held *= kHeldPeakFall;
    if (loudestPeak > held)
    {
        held = loudestPeak;
        holdTime = 0.0;
    }
    mHeldOutputPeak.store(held, kRelaxed);
    mPeakHoldTime.store(holdTime, kRelaxed);
}

void HB_LevelMeter::resetForBypass(int32_t handledChannels) noexcept
{
    const int32_t handled = std::clamp(handledChannels, 0, kMaxChannels);
    mInputStoredTo = mOutputStoredTo = handled;
    mNoInputsStored = false;
    for (int32_t c = 0; c < kMaxChannels; ++c)
    {
        if (c < handled)
        {
            mInputVU[c].store(0.f, kRelaxed);
            mInputPeak[c].store(0.f, kRelaxed);
            mOutputVU[c].store(0.f, kRelaxed);
            mOutputPeak[c].store(0.f, kRelaxed);
            continue;
        }
        setAbsent(mInputVU[c], mInputPeak[c]);
        setAbsent(mOutputVU[c], mOutputPeak[c]);
    }
}

float HB_LevelMeter::inputVU(int32_t channel) const noexcept
{
    return readChannel(mInputVU, channel, kAbsentVU);
}

float HB_LevelMeter::inputPeak(int32_t channel) const noexcept
{
    return readChannel(mInputPeak, channel, kAbsentPeak);
}

float HB_LevelMeter::outputVU(int32_t channel) const noexcept
{
    return readChannel(mOutputVU, channel, kAbsentVU);
}

float HB_LevelMeter::outputPeak(int32_t channel) const noexcept
{
    return readChannel(mOutputPeak, channel, kAbsentPeak);
}
