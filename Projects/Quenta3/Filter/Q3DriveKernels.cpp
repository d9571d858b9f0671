/*
 * Runs a two-section linear filter with a saturation path between its sections, one DrivePath
 * instantiation per family. beginCall sets the per-sample steps of the split coefficient and the
 * bias, beginGroup the drive values, process takes one channel's sample through both sections, and
 * advanceSample moves the glides that the two channels share. Filter states, coefficient and bias
 * last in DriveState; the path object is new for each call, so its steps and gains must be set
 * before process reads them.
 */
#include "Filter/Q3DriveKernels.h"

#include <cmath>
#include <numbers>

namespace MatrixFilterDSP
{

namespace
{

constexpr float kDrivePi = std::numbers::pi_v<float>;
constexpr float kOldSplitOmega = 12566.371f;  // 4000 Hz times pi
constexpr float kOldReturnOmega = 1570.7964f; // 500 Hz times pi
constexpr float kInputScale = 0.2f;
constexpr float kOutputScale = 5.f;

// One step of a Chamberlin filter with damping 1 on its low and band states; returns the high band.
float chamberlin(float& low, float& band, float c, float in) noexcept
{
    // The order matters: low takes the old band, high the new low and the old band, and band the
    // new high. From rest with c = 0.5 and a constant input of 1, high is 1 and then 0.25.
    low = low + c * band;
    const float high = in - low - band;
    band = band + c * high;
    return high;
}

float hardClip(float s) noexcept
{
    // Limits to -1..1 without a branch: s = 3 gives (4 - 2) / 2 = 1, s = 0.5 gives (1.5 - 0.5) / 2
    // = 0.5.
    return (std::fabs(s + 1.f) - std::fabs(s - 1.f)) * 0.5f;
}

template <DriveFamily Family> struct DrivePath
{
    static constexpr bool kSpansGroups = false; // the drive ramps advance per group
    DriveState& st;
    float csStep{0.f};
    float biasStep{0.f};
    float cr{0.f}; // Old Drive's return coefficient
    float d{0.f};  // ramped drive, 0..1
    float shaperGain{0.f};

    void clear() noexcept
    {
        // With cs at 0, a glide set up afterwards starts from 0. The bias matters to Old Drive
        // alone; the other families never read it and their biasStep stays 0.
        st.channel[0] = st.channel[1] = DriveChannel{};
        st.cs = 0.f;
        if (Family == DriveFamily::kOldDrive) st.bias = 0.f;
    }
    void jumpRamps(Ramps& ramps, const Quenta3_MatrixFilter::Parameter& p) noexcept
    {
        ramps.drive.jump(p.Drv / 100.f);
    }
    void setUpRamps(Ramps& ramps, const Quenta3_MatrixFilter::Parameter& p, int32_t count) noexcept
    {
        ramps.drive.setUp(p.Drv / 100.f, count);
    }
    void beginCall(const KernelCall& call, float key) noexcept
    {
        float target;
        if (Family == DriveFamily::kOldDrive)
        {
            target = 2.f * std::sin(kOldSplitOmega * call.runRateInv);
            cr = 2.f * std::sin(kOldReturnOmega * call.runRateInv);
            const float b0 = st.bias;
            // Worked out anew per call from the bias at its start: 0 gives 0.000041 per sample,
            // and from 0.4 on the drift stops.
            biasStep = b0 < 0.4f ? (0.41f - b0) * 0.0001f : 0.f;
        }
        else
        {
            const Quenta3_MatrixFilter::Parameter& p = *call.params;
            // The last group's modulation sets the target, because the glide arrives there at the
            // end of the call.
            const int32_t last = call.groups() - 1;
            float n = (((24.f + p.Cut) + key) + p.FM1 * call.mod1[last]) + p.FM2 * call.mod2[last];
            if (Family == DriveFamily::kMidDrive) n -= 12.f;
            n = std::fmin(std::fmax(n, 24.f), 140.f); // NaN gives 24
            target = 2.f * std::sin(kDrivePi * noteToFrequency(n) * call.runRateInv);
        }
        // Needs a call with samples, since their number is the divisor.
        csStep = (target - st.cs) / static_cast<float>(call.samples());
    }
    void runGroup(TwoSectionFilter& f, const KernelCall& call, SectionResponses r, int32_t from,
                  int32_t to) noexcept
    {
        runGroupSamples(f, *this, call, r, from, to);
    }
    void beginGroup(Ramps& ramps) noexcept
    {
        d = ramps.drive.advance();
        // Excite's gain runs from 0.2 to 1.2, that of the others from 3 to 5.
        shaperGain = Family == DriveFamily::kExcite ? d + 0.2f : 2.f * d + 3.f;
    }
    void advanceSample() noexcept
    {
        st.cs += csStep;
        st.bias += biasStep;
    }
    float process(TwoSectionFilter& f, int32_t channel, SectionResponses r, float in) noexcept
    {
        float x = in * kInputScale;
        if (r.hasA()) x = sectionTick(f.sectionA[channel], x);
        DriveChannel& c = st.channel[channel];
        const float high1 = chamberlin(c.splitLow, c.splitBand, st.cs, x);
        if (Family == DriveFamily::kExcite)
        {
            const float s = 2.f * high1 + 0.02f;
            // The output stays below 1 / shaperGain in size, so more drive lowers the ceiling from
            // 5 to about 0.83.
            const float shaped = s / (1.f + shaperGain * std::fabs(s));
            const float high2 = chamberlin(c.returnLow, c.returnBand, st.cs, shaped);
            x = x - 0.5f * d * (high2 - 2.f * high1);
        }
        else if (Family == DriveFamily::kMidDrive)
        {
            const float s = shaperGain * high1;
            // The returned high band is dropped; the step is made for returnLow, read on the next
            // line.
            chamberlin(c.returnLow, c.returnBand, st.cs, hardClip(s));
            x = x - 0.5f * d * (c.returnLow - s);
        }
        else
        {
            const float s = shaperGain * c.splitLow + st.bias;
            const float u = hardClip(s);
            // The clip has to come first: the curve peaks at 1 for u = 1 and would fall again
            // beyond it, u = 2 giving 0.8 just as u = 0.5 does. Taking the high band keeps the
            // constant part of the bias out of the mix.
            const float high2 = chamberlin(c.returnLow, c.returnBand, cr, 2.f * u / (1.f + u * u) - s);
            x = x + 0.5f * d * high2;
        }
        if (r.hasB()) x = sectionTick(f.sectionB[channel], x);
        return x * kOutputScale;
    }
};

template <DriveFamily Family>
void runFamily(TwoSectionFilter& f, DriveState& state, Ramps& ramps, const KernelCall& call, bool fm) noexcept
{
    DrivePath<Family> path{state};
    runTwoSection(f, ramps, path, call, fm);
}

} // namespace

void runDrive(DriveFamily family, TwoSectionFilter& f, DriveState& state, Ramps& ramps,
              const KernelCall& call, bool fm) noexcept
{
    // Picks the family once per call, so the family tests inside process are fixed at compile
    // time.
    switch (family)
    {
    case DriveFamily::kExcite:
        runFamily<DriveFamily::kExcite>(f, state, ramps, call, fm);
        break;
    case DriveFamily::kMidDrive:
        runFamily<DriveFamily::kMidDrive>(f, state, ramps, call, fm);
        break;
    case DriveFamily::kOldDrive:
        runFamily<DriveFamily::kOldDrive>(f, state, ramps, call, fm);
        break;
    }
}

} // namespace MatrixFilterDSP
