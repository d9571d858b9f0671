/*
 * Turns note and pressure events into lane values for one voice, a quarter at a time. Each note
 * event first lets advanceTo fill the quarters since the previous event from current, then changes
 * current and writes its own quarter, so old values stand up to the event and new ones from it on.
 * Pressure has a ramp and write position of its own. finishMovingLanes completes both and rewinds
 * them, so it has to run after a block's events and before the next block's. laneWritten notes
 * each change, which lets finishLanes skip a block at rest.
 */
#include "Voices/Circuits/HB_BufferedVoiceHandle.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

namespace
{

constexpr int32_t kLastQuarter = BufferedVoiceHandle::kQuarters - 1;

int32_t clampInt(int64_t value, int32_t low, int32_t high)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

} // namespace

constinit HB_SharedFastRandom BufferedVoiceHandle::noteRandom;
std::atomic<int32_t> BufferedVoiceHandle::alternateSign{1};

BufferedVoiceHandle::BufferedVoiceHandle(uint32_t voiceIndex) : HB_VoiceManager::AVoiceHandle(voiceIndex)
{
}

BufferedVoiceHandle::~BufferedVoiceHandle() = default;

void BufferedVoiceHandle::setTuning(Tuning newTuning)
{
    tuning = std::move(newTuning);
}

int32_t BufferedVoiceHandle::eventQuarter(uint32_t time)
{
    const int32_t quarter = static_cast<int32_t>(std::min<uint32_t>(time, 0x7FFFFFFFu) / 4);
    if (time < static_cast<uint32_t>(kBlockSamples)) return quarter;
    HB_STD::debugPrint("updateTo %d %d", lastQuarter, quarter);
    HB_STD::printBacktrace();
    return kLastQuarter;
}

// Leaves out the trigger lane, which marks single quarters rather than a held value, and the
// pressure lane, which advancePressure writes.
void BufferedVoiceHandle::writeCurrentAt(int32_t quarter)
{
    gateLane[quarter] = current.gate;
    keyFollowLane[quarter] = current.keyFollow;
    velocityLane[quarter] = current.velocity;
    releaseLane[quarter] = current.release;
    randomLane[quarter] = current.random;
    alternateLane[quarter] = current.alternate;
}

void BufferedVoiceHandle::fillQuarters(float* lane, int32_t from, float value) noexcept
{
    if (from == 0)
    {
        const __m128 v = _mm_set1_ps(value);
        for (int32_t q = 0; q < kQuarters; q += 4)
            _mm_storeu_ps(lane + q, v);
        return;
    }
    for (int32_t q = from; q < kQuarters; ++q)
        lane[q] = value;
}

void BufferedVoiceHandle::advanceTo(int32_t quarter)
{
    // An event stamped in or before a quarter already reached lands on lastQuarter, which is why
    // callers write there and not at the quarter they asked for. With lastQuarter 2, an event at
    // sample 24 fills quarters 3 to 5 and leaves 6 to the caller.
    if (lastQuarter >= quarter) return;
    for (int32_t q = lastQuarter + 1; q < quarter; ++q)
    {
        writeCurrentAt(q);
        triggerLane[q] = 0.f;
    }
    // the event's own quarter still holds the previous block's trigger; a later event in this
    // quarter keeps this block's
    triggerLane[quarter] = 0.f;
    lastQuarter = quarter;
}

float BufferedVoiceHandle::nextRandom()
{
    return noteRandom.nextBipolar();
}

void BufferedVoiceHandle::noteOn(uint32_t noteSlot, uint32_t time, uint64_t channelAndNote, int32_t velocity,
                                 uint8_t trigger)
{
    if (noteSlot != 0) return;
    advanceTo(eventQuarter(time));
    laneWritten();
    // from the voice manager, but ultimately from the host: clamp wildcards and strays
    note = clampInt(static_cast<int32_t>(channelAndNote >> 32), 0, 127);
    channel = clampInt(static_cast<int32_t>(channelAndNote & 0xFFFFFFFFu), 0, 15);
    // Without a tuning the note number itself is the pitch: note 72 then gives (72 - 60) / 60,
    // about 0.2.
    const float pitch = tuning ? tuning(static_cast<uint32_t>(note)) : static_cast<float>(note);
    current.keyFollow = (pitch - 60.f) * kKeyFollowPerSemitone;
    current.gate = 1.f;
    current.release = 0.f;
    current.velocity = static_cast<float>(std::clamp(velocity, 0, 127)) / 127.f;
    current.random = nextRandom();
    const int32_t sign = -alternateSign.load(std::memory_order_relaxed);
    alternateSign.store(sign, std::memory_order_relaxed);
    current.alternate = static_cast<float>(sign);

    std::fill(std::begin(pressureLane), std::end(pressureLane), 0.f);
    rampValue = rampTarget = rampStep = 0.f;
    rampPosition = rampLength;

    // Raised here but not lowered: a second note in the same quarter without a trigger keeps the 1
    // of the first.
    if (trigger) triggerLane[lastQuarter] = 1.f;
    writeCurrentAt(lastQuarter);
    ++noteStarts;
    lastStartTriggered = trigger != 0;
}

void BufferedVoiceHandle::noteOff(uint32_t noteSlot, uint32_t time, int32_t chokeKind)
{
    if (noteSlot != 0) return;
    advanceTo(eventQuarter(time));
    laneWritten();
    current.gate = 0.f;
    current.release = 1.f;
    writeCurrentAt(lastQuarter);
    if (chokeKind == 1)
    {
        // The 1 just written gives way to -0, which compares equal to 0 and differs only in its
        // sign bit, so a reader has to test that bit to see the choke. Later quarters are filled
        // from current and hold +0.
        current.release = 0.f;
        releaseLane[lastQuarter] = -0.f;
    }
    else if (chokeKind != 0)
        HB_STD::debugPrint("oh, this is bad... choke is wrong type %M voice %d", note, voiceNumber);
}

bool BufferedVoiceHandle::isGateOn()
{
    return current.gate > 0.5f;
}

void BufferedVoiceHandle::captureFadeState()
{
    latched = current;
}

void BufferedVoiceHandle::startOver() noexcept
{
    laneWritten();
    note = 60;
    current = Values{};
    latched = Values{};
    for (float* lane :
         {gateLane, triggerLane, keyFollowLane, velocityLane, releaseLane, randomLane, alternateLane})
        fillQuarters(lane, 0, 0.f);
}

void BufferedVoiceHandle::advancePressure(int32_t quarter)
{
    // Steps before writing, so a ramp from 0 to 1 over 4 quarters writes 0.25, 0.5, 0.75 and 1,
    // then holds the target. rampPosition outlives the block, which carries a long ramp across
    // several.
    while (rampWritten < quarter && rampPosition < rampLength)
    {
        rampValue += rampStep;
        pressureLane[rampWritten++] = rampValue;
        ++rampPosition;
    }
    for (; rampWritten < quarter; ++rampWritten)
        pressureLane[rampWritten] = rampTarget;
}

void BufferedVoiceHandle::setPressure(uint32_t time, float value)
{
    int32_t quarter = static_cast<int32_t>(std::min<uint32_t>(time, 0x7FFFFFFFu) / 4);
    if (time >= static_cast<uint32_t>(kBlockSamples))
    {
        HB_STD::debugPrint("timeStamp >= HB_SIZE_BUFFER %d %d",
                           static_cast<int32_t>(std::min<uint32_t>(time, 0x7FFFFFFFu)), kBlockSamples);
        HB_STD::printBacktrace();
        quarter = kLastQuarter;
    }
    if (!std::isfinite(value)) return;
    laneWritten();
    // The old ramp is written up to this quarter first, so the new one starts from the value
    // reached there.
    advancePressure(quarter);
    rampTarget = value;
    rampStep = (value - rampValue) / static_cast<float>(std::max(rampLength, 1));
    rampPosition = 0;
    // rampWritten does not move, so this value stands only until advancePressure next reaches the
    // quarter and writes over it.
    pressureLane[std::max(quarter, rampWritten)] = rampValue; // both within 0..15
}

void BufferedVoiceHandle::setPressureImmediate(float value)
{
    if (!std::isfinite(value)) return;
    laneWritten();
    std::fill(std::begin(pressureLane), std::end(pressureLane), value);
    rampValue = rampTarget = value;
    rampStep = 0.f;
    rampPosition = rampLength;
}

void BufferedVoiceHandle::setPressureGlide(float rate)
{
    // A rate of 0.01 gives 1 / 0.022 = 45.45, so 45 quarters; a rate of 0 becomes 0.5, whose 0.91
    // is raised to 1.
    const double r = rate == 0.f ? 0.5 : static_cast<double>(rate);
    const double length = 1.0 / (r * 2.2);
    laneWritten();
    // a non-positive or absurd rate must not give a zero, negative or overflowing length
    rampLength = std::isfinite(length) && length >= 1.0 ? static_cast<int32_t>(std::min(length, 1e9)) : 1;
    rampPosition = 0;
    rampStep = (rampTarget - rampValue) / static_cast<float>(rampLength);
}

void BufferedVoiceHandle::finishMovingLanes()
{
    // what writeCurrentAt and a zero trigger give each quarter left, lane by lane: a finished
    // voice calls this every sub-block, with the whole block left
    const bool resting = lastQuarter < 0 && rampPosition >= rampLength;
    ++inputChanges;
    const int32_t from = std::max(lastQuarter + 1, 0);
    fillQuarters(gateLane, from, current.gate);
    fillQuarters(keyFollowLane, from, current.keyFollow);
    fillQuarters(velocityLane, from, current.velocity);
    fillQuarters(releaseLane, from, current.release);
    fillQuarters(randomLane, from, current.random);
    fillQuarters(alternateLane, from, current.alternate);
    fillQuarters(triggerLane, from, 0.f);
    lastQuarter = -1;
    advancePressure(kQuarters);
    rampWritten = 0;
    // A block with an event still holds the old values in the quarters before it, so one more full
    // pass is needed before the lanes count as steady.
    lanesSteady = resting;
}

void BufferedVoiceHandle::laneWritten() noexcept
{
    ++inputChanges;
    lanesSteady = false;
}
