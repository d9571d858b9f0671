#include "Engine/HB_LevelMeter.h"

#include "DSP/HB_SampleTools.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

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

struct Metered
{
    float peak, vu;
    bool silent; // every metered sample is +0 or -0
};

// One pass over a channel's whole groups of four (samples beyond them are left out of both):
// - peak: four lanes, each taking every fourth sample, decay and catch the loudest; their mean
//   is the new peak. The lanes are one register's: the same products, levels and maxima as one
//   lane at a time.
// - VU: the squares, added in the samples' order, as a mean over length samples.
Metered meterSamples(float previousPeak, float previousVU, const float* samples, int32_t groups,
                     int32_t length) noexcept
{
    const __m128 decay = _mm_set1_ps(kPeakDecayPerFour);
    __m128 lanes = _mm_set1_ps(previousPeak * kPeakDecayPerCall);
    __m128i bits = _mm_setzero_si128();
    float sumOfSquares = 0.f;
    for (int32_t i = 0; i < groups * 4; i += 4)
    {
        const __m128 raw = _mm_loadu_ps(samples + i);
        bits = _mm_or_si128(bits, _mm_castps_si128(raw));
        const __m128 levels = meteredLevels(raw);
        // std::max(lane * decay, level): the level only where the decayed lane is below it
        lanes = _mm_max_ps(levels, _mm_mul_ps(lanes, decay));
        const __m128 squares = _mm_mul_ps(levels, levels);
        sumOfSquares += _mm_cvtss_f32(squares);
        sumOfSquares += _mm_cvtss_f32(_mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1)));
        sumOfSquares += _mm_cvtss_f32(_mm_movehl_ps(squares, squares));
        sumOfSquares += _mm_cvtss_f32(_mm_shuffle_ps(squares, squares, _MM_SHUFFLE(3, 3, 3, 3)));
    }
    float lane[4];
    _mm_storeu_ps(lane, lanes);
    // an empty block has no mean: it reads as silence, like an all-zero one
    float meanSquare = length > 0 ? sumOfSquares * kVUScale / static_cast<float>(length) : 0.f;
    if (meanSquare == 0.f) meanSquare = HB_LevelMeter::kSilentMeanSquare;
    return {(lane[0] + lane[1] + lane[2] + lane[3]) * 0.25f, previousVU * kVUDecay + std::sqrt(meanSquare),
            orHoldsOnlyZeros(bits)};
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
    Loudest loudest;
    // the channels beyond both the examined ones and the last stored present ones read absent already
    const int32_t end = std::max(channels, storedTo);
    storedTo = 0;
    for (int32_t c = 0; c < end; ++c)
    {
        const float* buffer = buffers && c < channels ? buffers[c] : nullptr;
        if (!buffer)
        {
            setAbsent(vu[c], peak[c]);
            continue;
        }
        storedTo = c + 1;
        const float oldPeak = peak[c].load(kRelaxed);
        const float oldVU = vu[c].load(kRelaxed);
        Rest& r = rests[c];
        // at rest, silence leaves both values as they are
        if (r.valid && r.groups == groups && std::bit_cast<uint32_t>(oldPeak) == r.peakBits &&
            std::bit_cast<uint32_t>(oldVU) == r.vuBits && isSilent(buffer, groups))
        {
            loudest.vu = std::max(loudest.vu, oldVU);
            loudest.peak = std::max(loudest.peak, oldPeak);
            continue;
        }
        const Metered metered = meterSamples(oldPeak, oldVU, buffer, groups, length);
        const float newPeak = metered.peak, newVU = metered.vu;
        peak[c].store(newPeak, kRelaxed);
        vu[c].store(newVU, kRelaxed);
        // silence that changed nothing changes nothing again: a function of the values and groups alone
        r.valid = std::bit_cast<uint32_t>(newPeak) == std::bit_cast<uint32_t>(oldPeak) &&
                  std::bit_cast<uint32_t>(newVU) == std::bit_cast<uint32_t>(oldVU) && metered.silent;
        r.groups = groups;
        r.peakBits = std::bit_cast<uint32_t>(newPeak);
        r.vuBits = std::bit_cast<uint32_t>(newVU);
        loudest.vu = std::max(loudest.vu, newVU);
        loudest.peak = std::max(loudest.peak, newPeak);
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
