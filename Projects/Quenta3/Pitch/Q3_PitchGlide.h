#pragma once
/* Q3_PitchGlide: the portamento of one pitch-module voice, at control rate (one value per frame of
   4 samples). A call first scans its frames for glide starts and jumps (scan), then moves one step
   per frame toward the value the pitch pipeline hands it (step).

   Plain data inside the voice record; only the voice that owns it touches it. */

#include <cmath>
#include <cstdint>

struct Q3_PitchGlide
{
    enum Mode : int32_t
    {
        kRate = 0,
        kTime = 1,
        kAutoUp = 2,
        kAutoDown = 3,
    };
    enum Trigger : int32_t
    {
        kAlways = 0,
        kLegato = 1,
        kRetrigger = 2,
    };
    static constexpr int kNone = -1;

    // Settings of one call, from the Glide section.
    struct Settings
    {
        double time;      // T in seconds (per octave in kRate), 0 without glide
        double range;     // rho, 0..1
        int32_t mode;     // Mode
        int32_t trigger;  // Trigger
        double frameRate; // frames per second (sample rate / 4)
    };

    // 2^(0.16 amount - 8) seconds for an amount above 0, else 0.
    static double timeForAmount(float amount) noexcept;
    // (e^(10 c p) - 1) / (e^(10 c) - 1), or p for c = 0. At p = 1 numerator and denominator are the
    // same number for every c in -1..1, so a finished glide needs no exponential.
    static double shape(double c, double p) noexcept
    {
        if (c == 0.0 || p == 1.0) return p;
        return std::expm1(10.0 * c * p) / std::expm1(10.0 * c);
    }

    // One frame of the scan: key x, trigger and gate values, whether a key change counts, the
    // module's legato flag and its last glide pitch. Records the frame as a glide start or jump.
    void scanFrame(int frame, float x, float trig, float gate, bool keyChangeCounts, bool legato,
                   float lastGlidePitch, int32_t triggerMode) noexcept;
    void beginCall(float curveParameter) noexcept;
    // The glided value for frame k of input v.
    float step(int frame, float v, const Settings& settings) noexcept;

    float lastKey = 60.0f;
    float start = 60.0f;
    float target = 60.0f;
    double curve = 0.0;
    double progress = 0.0;
    double increment = 0.0;
    float lastGate = 0.0f;
    float lastTrigger = 0.0f;
    int glideStartFrame = kNone; // of the current call
    int jumpFrame = kNone;
};
