/*
 * Turns controller events into linear ramps written value by value into a 16-entry buffer. writeAt
 * first completes the values before the event through advanceTo, then aims a new ramp from the
 * value reached. position restarts with each buffer while progress does not, so a ramp can span
 * several buffers. Once a resting ramp has filled a whole buffer, later calls skip the writes.
 */
#include "Voices/Midi/HB_ControllerRamp.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <bit>
#include <cmath>

void HB_ControllerRamp::bind() noexcept
{
    for (float& v : mValues)
        v = 0.f;
    ++changes;
    mBound = true;
    mHeld = false;
}

void HB_ControllerRamp::writeAt(uint32_t timeStamp, float value) noexcept
{
    if (timeStamp >= kBufferSamples)
    {
        HB_STD::debugPrint("timeStamp >= HB_SIZE_BUFFER %d %d", static_cast<int32_t>(timeStamp),
                           static_cast<int32_t>(kBufferSamples));
        HB_STD::printBacktrace();
        return;
    }
    if (!mBound) return;
    advanceTo(timeStamp / kSamplesPerQuarter);
    target = value;
    step = (value - current) / static_cast<float>(length);
    progress = 0;
    // position stays at the event's quarter: the new ramp's first value lands there
}

void HB_ControllerRamp::advanceTo(uint32_t endQuarter) noexcept
{
    if (!mBound) return;
    if (endQuarter > kQuarters) endQuarter = kQuarters;
    const bool resting = progress >= length;
    // Comparing bits rather than values lets a NaN target equal itself and tells 0 from -0.
    if (resting && mHeld && std::bit_cast<uint32_t>(target) == std::bit_cast<uint32_t>(mHeldTarget))
    {
        position = std::max(position, endQuarter);
        return;
    }
    // Taken before the loop and fill move position: only a ramp already at rest at quarter 0
    // writes the target into all 16 values.
    const bool wholeBuffer = resting && position == 0 && endQuarter == kQuarters;
    ++changes;
    mHeld = false;
    while (position < endQuarter && progress < length)
    {
        current += step;
        mValues[position] = current;
        ++position;
        ++progress;
    }
    if (position < endQuarter) std::fill(mValues + position, mValues + endQuarter, target);
    position = std::max(position, endQuarter);
    mHeld = wholeBuffer;
    mHeldTarget = target;
}

void HB_ControllerRamp::setLength(uint32_t quarters) noexcept
{
    length = quarters < 1 ? 1 : quarters;
    progress = 0;
    // Even a finished ramp counts as running again, from current to target over the new length.
    step = (target - current) / static_cast<float>(length);
}

void HB_ControllerRamp::clear() noexcept
{
    for (float& v : mValues)
        v = 0.f;
    ++changes;
    mHeld = false;
    current = 0.f;
    target = 0.f;
    step = 0.f;
    progress = length;
}

float HB_ControllerRamp::smoothingRate(int32_t setting, float sampleRate) noexcept
{
    double speed = 0.0; // full-scale changes per second
    switch (setting)
    {
    case 0:
        speed = 350.0;
        break;
    case 1:
        speed = 50.0;
        break;
    case 2:
        speed = 15.0;
        break;
    default:
        break;
    }
    return static_cast<float>(speed / (static_cast<double>(sampleRate) * 0.25));
}

uint32_t HB_ControllerRamp::lengthForRate(float rate) noexcept
{
    constexpr double kLongest = 1 << 24; // quarters (about an hour at 44.1 kHz); keeps step meaningful
    const double r = rate == 0.f ? 0.5 : static_cast<double>(rate);
    // Setting 0 at 44.1 kHz: the rate is 350 / 11025 = 0.0317, and 1 / (0.0317 * 2.2) = 14.3 gives
    // 14 quarters.
    const double quarters = std::trunc(1.0 / (r * 2.2));
    // a sample rate of 0, negative or not a number gives no usable rate: one quarter
    if (!(quarters >= 1.0)) return 1;
    // The cap comes before the cast, as converting a double beyond the range of uint32_t is
    // undefined.
    return quarters > kLongest ? static_cast<uint32_t>(kLongest) : static_cast<uint32_t>(quarters);
}
