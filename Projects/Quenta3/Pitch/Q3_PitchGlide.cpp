/*
 * Finds where a glide or a jump begins within a call, then moves the pitch one step per frame
 * toward its input. beginCall clears both frame marks, so it has to run before the frames are
 * scanned; step then acts when its frame number equals a mark. Start, target and progress carry
 * over from call to call, which lets a glide span many of them.
 */
#include "Pitch/Q3_PitchGlide.h"

#include <algorithm>
#include <cmath>

double Q3_PitchGlide::timeForAmount(float amount) noexcept
{
    // Written as a negation so that NaN also gives 0.
    if (!(amount > 0.0f)) return 0.0;
    return std::exp2(0.16 * static_cast<double>(amount) - 8.0);
}

void Q3_PitchGlide::beginCall(float curveParameter) noexcept
{
    const float c = std::isfinite(curveParameter) ? curveParameter / 100.0f : 0.0f;
    curve = std::clamp(static_cast<double>(c), -1.0, 1.0);
    glideStartFrame = kNone;
    jumpFrame = kNone;
}

void Q3_PitchGlide::scanFrame(int frame, float x, float trig, float gate, bool keyChangeCounts, bool legato,
                              float lastGlidePitch, int32_t triggerMode) noexcept
{
    // A trigger going 0.2, 0.4, 0.6 in successive frames does not count as rising, because 0.4
    // precedes the last value.
    const bool rising = trig > 0.5f && lastTrigger < 0.3f;
    const bool changed = keyChangeCounts && x != lastKey;
    if (rising || changed)
    {
        const bool held = gate > 0.5f;
        bool glide = false;
        if (triggerMode == kLegato || triggerMode == kRetrigger)
        {
            const bool glideWhenLegato = triggerMode == kLegato;
            if (held && legato == glideWhenLegato)
            {
                glide = true;
                jumpFrame = kNone;
            }
            else if (held)
            {
                jumpFrame = frame;
                glideStartFrame = kNone;
            }
        }
        else
            glide = true;
        if (glide)
        {
            glideStartFrame = frame;
            start = lastGlidePitch;
            progress = 0.0;
        }
    }
    lastKey = x;
    lastGate = gate;
    lastTrigger = trig;
}

float Q3_PitchGlide::step(int frame, float v, const Settings& s) noexcept
{
    const auto position = [&](float to)
    { return progress == 0.0 ? start : static_cast<float>(start + (to - start) * shape(curve, progress)); };
    if (frame == glideStartFrame)
    {
        // Frames before the mark may already have advanced progress, so the glide departs from the
        // point reached.
        float p = position(target);
        if (s.mode == kAutoUp) p = v - 24.0f;
        if (s.mode == kAutoDown) p = v + 24.0f;
        // From 48 to 60 with range 0.25, the start becomes 57.
        start = static_cast<float>(p + (v - p) * (1.0 - s.range));
        progress = 0.0;
    }
    if (frame == jumpFrame)
    {
        target = v;
        progress = 1.0;
        increment = 0.0;
    }
    target = v;
    const float p = position(v);
    if (std::fabs(p - v) < 0.01f || std::fabs(start - v) < 0.01f || s.time < 0.001)
    {
        progress = 1.0;
        increment = 0.0;
    }
    else
    {
        double length = s.time * s.frameRate;
        // At 0.5 seconds per octave, 7 semitones take about 0.29 seconds.
        if (s.mode == kRate) length *= std::fabs(start - v) / 12.0;
        increment = length > 0.0 ? 1.0 / length : 1.0;
    }
    if (progress > 0.0 && start + (v - start) * shape(curve, progress) == v) return v;
    if (progress == 0.0 && start == v) return v;
    progress += increment;
    if (progress >= 1.0)
    {
        progress = 1.0;
        increment = 0.0;
    }
    return static_cast<float>(start + (v - start) * shape(curve, progress));
}
