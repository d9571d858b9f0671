#pragma once
/* The Linear family (types 0 to 11): two cascaded zero-delay state-variable sections per channel.
   Section A carries the resonance and runs the response "s2FT"; section B runs "s1FT" at Q 0.5; a
   response of 12 ("none", or any code outside 0..12) leaves its section out.

   runTwoSection is the frame the Drive families (Q3DriveKernels.h) share: ramps, key follow, the
   cutoff note per group (plain) or per oversampled sample and channel (FM), the trigger mute, and
   a Path that says what happens to a sample around and between the sections. The plain kernel
   computes the left channel's coefficients once per group and copies them to the right. */

#include "DSP/DSP_SVF.h"
#include "Filter/Q3MatrixFilterDSP.h"

#include <algorithm>

class HB_PolyphaseAlikeDown;
class HB_PolyphaseAlikeUp;

namespace MatrixFilterDSP
{

// What the plain kernels' coefficients were last computed from: a group with the same note,
// quality, responses and rate reuses them (a held note at a steady cutoff computes them once).
struct CoefficientKey
{
    float note{0.f};
    float quality{0.f};
    float rate{0.f};
    int32_t a{-1};
    int32_t b{-1};

    bool operator==(const CoefficientKey&) const = default;
};

struct TwoSectionFilter
{
    DSP_SVF::Coefficients sectionA[2]; // left, right: with resonance
    DSP_SVF::Coefficients sectionB[2]; // left, right: Q 0.5
    CoefficientKey computedFor;        // a = -1: none (the FM kernels write per sample)

    void clear() noexcept; // integrator states only
};

struct SectionResponses
{
    int32_t a{Quenta3_MatrixFilter::kResponseNone};
    int32_t b{Quenta3_MatrixFilter::kResponseNone};
    bool hasA() const noexcept { return a != Quenta3_MatrixFilter::kResponseNone; }
    bool hasB() const noexcept { return b != Quenta3_MatrixFilter::kResponseNone; }

    static SectionResponses of(const Quenta3_MatrixFilter::Parameter& p) noexcept;
};

// Section A's quality from "Resonance" 0..100: 0.5 (1 + 90 (res / 100)^2).
float sectionQ(float resonance) noexcept;
// A group's note without FM: the cutoff, key follow and the two modulation terms in this order;
// the plans that keep a voice's coefficients compare it bit for bit, so every road takes it here.
inline float linearNote(float cutoff, float key, float mod1, float depth1, float mod2, float depth2) noexcept
{
    return (((cutoff + 24.f) + key) + mod1 * depth1) + mod2 * depth2;
}
// Hz limited to 10 .. 0.49 runRate; NaN gives 10.
float limitSectionFrequency(float hz, float runRate) noexcept;
// tan(pi hz / runRate) in double precision.
float prewarp(float hz, float runRate) noexcept;
// Both sections of one channel for the prewarped frequency g and section A's quality.
void setSectionCoefficients(TwoSectionFilter& f, int32_t channel, SectionResponses r, float g,
                            float quality) noexcept;
// The left channel's coefficients (not states) to the right channel.
void copyCoefficientsToRight(TwoSectionFilter& f, SectionResponses r) noexcept;

// One sample of a section; the integrator updates run in double precision.
inline float sectionTick(DSP_SVF::Coefficients& s, float in) noexcept
{
    const float dif = in - s.ic2eq;
    const float band = s.a1 * s.ic1eq + s.a2 * dif;
    const float low = s.ic2eq + s.a2 * s.ic1eq + s.a3 * dif;
    s.ic1eq = 2.f * band - s.ic1eq;
    s.ic2eq = 2.f * low - s.ic2eq;
    return s.m0 * in + s.m1 * band + s.m2 * low;
}

inline float runSections(TwoSectionFilter& f, int32_t channel, SectionResponses r, float x) noexcept
{
    if (r.hasA()) x = sectionTick(f.sectionA[channel], x);
    if (r.hasB()) x = sectionTick(f.sectionB[channel], x);
    return x;
}

// Four lanes of one vector: section A left, A right, B left, B right.
using SectionLaneVector = float __attribute__((vector_size(16)));

// The step coefficients of both sections of both channels as lanes; a missing section's lanes pass
// their input unchanged. Plain data: a call's list of switches is left unwritten until used.
struct CoefficientLanes
{
    SectionLaneVector a1, a2, a3, m0, m1, m2;

    static CoefficientLanes of(const TwoSectionFilter& f, SectionResponses r) noexcept;
};

// A filter's coefficients as lanes and the key they were made from: a call that keeps the
// coefficients of that key takes these lanes instead of making them again (the coefficients are a
// function of the key alone).
struct CoefficientLanesMemo
{
    CoefficientKey madeFor; // a = -1: none yet
    CoefficientLanes lanes;
};

// The coefficients that a plain Linear call switches to at a sample.
struct CoefficientSwitch
{
    int32_t at;
    CoefficientLanes lanes;
};

// Samples from .. to of a plain Linear call (not FM), switching coefficients at the samples that
// `switches` (in order, the first at or before from) name: both sections of both channels run as
// four lanes of one vector, section B one or two samples behind section A, and B switches when
// its lagging samples reach the switch. Each lane does what sectionTick does, in the same order,
// so the output equals the per-section form. A call without channel buffers runs on its frames in
// place.
void runLinearStretch(TwoSectionFilter& f, const KernelCall& call, const CoefficientSwitch* switches,
                      int32_t switchCount, int32_t from, int32_t to) noexcept;

// One voice of a plain Linear call whose coefficients stand for the whole call (a held note at a
// steady cutoff) and that no trigger mutes: its filter, its coefficients as lanes and its frames
// (left, right), filtered in place as the resampler leaves and takes them.
struct SteadyLinearVoice
{
    TwoSectionFilter* filter;
    CoefficientLanes coefficients;
    float* frames;
    bool framesAlike; // the caller knows every frame's two samples to hold the same bits
};

// Frames 0 .. n of four such voices, one voice per lane: each of four vectors holds one section of
// every voice (section A left, A right, B left, B right), so the four voices' latency chains share
// the steps; with AVX2 two 256-bit vectors hold them, section A's left and right channels in one
// and B's in the other; with AVX-512 and FMA, on 32 of them, each state's doubling and subtraction
// fused where that rounds alike; with AVX2, where every voice's two channels are alike (frames
// as the caller knows them, states and coefficients: a centred voice), one channel, both sections in one
// 256-bit vector, section B two samples behind A. Each lane does what sectionTick does, in the same order:
// every voice's output and states equal those of runLinearStretch on its own. True when the voices took the
// one-channel road: their frames then hold the same bits left and right.
bool runSteadyLinearFourVoices(const SteadyLinearVoice (&voices)[4], int32_t n) noexcept;
// Where runSteadyLinearFourVoices would take the one-channel road and n (the oversampled frames) is
// a multiple of 4 from 8 on (a block's ticks at factor 2): that road with the last stage of the
// way down (`down`, made for the four voices' resamplers) in the same loop, each four frames going
// down a round after section B leaves them. The base-rate samples go where `down` puts them; the
// frames keep their input. The same bits as the road and then the way down. False does nothing.
bool runSteadyLinearFourVoicesDown(const SteadyLinearVoice (&voices)[4], int32_t n,
                                   HB_PolyphaseAlikeDown& down) noexcept;
// As runSteadyLinearFourVoicesDown with the way up in the loop as well (`up`, made for the four
// voices' resamplers and their n / 2 base-rate frames): section A takes each frame as the way up
// makes it, so the voices' frames are neither read nor written. The same bits as the way up, the
// road and the way down one after another. False does nothing.
bool runSteadyLinearFourVoicesUpDown(const SteadyLinearVoice (&voices)[4], int32_t n, HB_PolyphaseAlikeUp& up,
                                     HB_PolyphaseAlikeDown& down) noexcept;
// Tests and benches: false keeps runSteadyLinearFourVoices on 128-bit registers where AVX2 is there.
void allowWideRegisters(bool allowed) noexcept;
// Tests and benches: false keeps the 256-bit road off its fused steps where the processor has them.
void allowFusedSteps(bool allowed) noexcept;
// Tests and benches: false keeps voices whose channels are alike on the two-channel road.
void allowAlikeChannels(bool allowed) noexcept;

// Samples from .. to of one group with fixed coefficients. The sections run on a copy the compiler
// keeps in registers (the output stores could alias the filter's own record otherwise); samples
// before a trigger inside the call are muted and leave the filter untouched.
template <class Path>
void runGroupSamples(TwoSectionFilter& f, Path& path, const KernelCall& call, SectionResponses r,
                     int32_t from, int32_t to) noexcept
{
    const int32_t muted = std::min(std::max(call.mutedSamples(), from), to);
    for (int32_t i = from; i < muted; ++i)
        call.outL[i] = call.outR[i] = 0.f;
    TwoSectionFilter work = f;
    for (int32_t i = muted; i < to; ++i)
    {
        path.advanceSample();
        call.outL[i] = path.process(work, 0, r, call.inL[i]);
        call.outR[i] = path.process(work, 1, r, call.inR[i]);
    }
    f = work;
}

// The Linear family's path: nothing but the sections. Its samples depend on nothing per group but
// the coefficients, so the plain kernel collects the call's coefficient changes and then runs the
// whole call through the sections in one go.
struct LinearPath
{
    static constexpr bool kSpansGroups = true;
    static constexpr int32_t kMaxSwitches = 4 * kBlockTicks; // one per group; a call has at most 4 ticks

    // f's coefficients are those of f.computedFor, and just computed when `fresh` (the memo, made
    // for an earlier key, would not hold them: a moving cutoff passes it by)
    void switchCoefficients(const TwoSectionFilter& f, SectionResponses r, int32_t at, bool fresh) noexcept
    {
        CoefficientSwitch& s = switches[switchCount++];
        s.at = at;
        if (!memo || fresh)
        {
            s.lanes = CoefficientLanes::of(f, r);
            return;
        }
        if (!(memo->madeFor == f.computedFor))
        {
            memo->lanes = CoefficientLanes::of(f, r);
            memo->madeFor = f.computedFor;
        }
        s.lanes = memo->lanes;
    }
    void runStretch(TwoSectionFilter& f, const KernelCall& call, int32_t to) noexcept
    {
        runLinearStretch(f, call, switches, switchCount, 0, to);
    }
    void clear() noexcept {}
    void jumpRamps(Ramps&, const Quenta3_MatrixFilter::Parameter&) noexcept {}
    void setUpRamps(Ramps&, const Quenta3_MatrixFilter::Parameter&, int32_t) noexcept {}
    void beginCall(const KernelCall&, float) noexcept {}
    void beginGroup(Ramps&) noexcept {}
    void advanceSample() noexcept {}
    float process(TwoSectionFilter& f, int32_t channel, SectionResponses r, float in) noexcept
    {
        return runSections(f, channel, r, in);
    }

    // the plain call's coefficient changes, the first at its first group
    CoefficientSwitch switches[kMaxSwitches];
    int32_t switchCount{0};
    CoefficientLanesMemo* memo{nullptr}; // the voice's lanes of its last coefficients; null: none kept
};

// True when every later group of a plain call finds the first group's note and quality: the four
// ramps stand still and each modulation term is the same in every group (termsRepeat).
bool laterGroupsRepeat(const Ramps& ramps, const KernelCall& call, float depth1, float depth2) noexcept;
// Each modulation term of a plain call is the same in every group, because its row is or because
// its depth is zero and the row finite (the base the terms are added to is never -0, so a zero term
// leaves it as it is).
bool termsRepeat(const KernelCall& call, float depth1, float depth2) noexcept;
// One more group's step of the four standing ramps: what any number of them does (a zero step
// only turns a -0 into +0).
void stepSteadyRamps(Ramps& ramps) noexcept;

// The groups of a two-section call: ramps, coefficients, and for a path that spans groups the
// coefficient switches of the stretch it runs afterwards; returns where that stretch ends.
template <class Path>
int32_t runTwoSectionGroups(TwoSectionFilter& f, Ramps& ramps, Path& path, const KernelCall& call,
                            bool fm) noexcept
{
    const Quenta3_MatrixFilter::Parameter& p = *call.params;
    const float key = keyFollow(call.lastPitch(), p.KeyScl);
    const float quality = sectionQ(p.Res);
    if (call.resetPending)
    {
        f.clear();
        path.clear();
        ramps.cutoff.jump(p.Cut);
        ramps.resonance.jump(quality);
        ramps.depth1.jump(p.FM1);
        ramps.depth2.jump(p.FM2);
        path.jumpRamps(ramps, p);
    }
    ramps.cutoff.setUp(p.Cut, call.count);
    ramps.resonance.setUp(quality, call.count);
    ramps.depth1.setUp(p.FM1, call.count);
    ramps.depth2.setUp(p.FM2, call.count);
    path.setUpRamps(ramps, p, call.count);
    if (call.count <= 0) return -1;

    path.beginCall(call, key);
    const SectionResponses r = SectionResponses::of(p);
    const int32_t muted = call.mutedSamples();
    const int32_t length = call.groupLength();
    const float rate = call.runRate;
    int32_t i = 0;
    for (int32_t group = 0; group < call.groups(); ++group)
    {
        const float cutoff = ramps.cutoff.advance();
        const float q = ramps.resonance.advance();
        const float depth1 = ramps.depth1.advance();
        const float depth2 = ramps.depth2.advance();
        path.beginGroup(ramps);
        const float base = (cutoff + 24.f) + key;
        const float a = call.mod1[group];
        const float b = call.mod2[group];
        if (!fm)
        {
            const float note = linearNote(cutoff, key, a, depth1, b, depth2);
            const CoefficientKey wanted{note, q, rate, r.a, r.b};
            const bool changed = !(wanted == f.computedFor);
            if (changed)
            {
                setSectionCoefficients(f, 0, r,
                                       prewarp(limitSectionFrequency(noteToFrequency(note), rate), rate), q);
                copyCoefficientsToRight(f, r);
                f.computedFor = wanted;
            }
            if constexpr (Path::kSpansGroups)
            {
                if (changed || group == 0) path.switchCoefficients(f, r, i, changed);
                if (group == 0 && wanted == wanted && laterGroupsRepeat(ramps, call, depth1, depth2))
                {
                    // the later groups would change nothing but the ramps' one step of zero
                    if (call.groups() > 1) stepSteadyRamps(ramps);
                    i = call.groups() * length;
                    break;
                }
            }
            else
                path.runGroup(f, call, r, i, i + length);
            i += length;
            continue;
        }
        f.computedFor = CoefficientKey{};
        for (int32_t s = 0; s < length; ++s, ++i)
        {
            const float* side[2] = {call.fmL, call.fmR};
            for (int32_t c = 0; c < 2; ++c)
            {
                const float note = ((a * depth1 + base) + p.filtFM * side[c][i]) + b * depth2;
                setSectionCoefficients(f, c, r,
                                       prewarp(limitSectionFrequency(noteToFrequency(note), rate), rate), q);
            }
            if (i < muted)
            {
                call.outL[i] = call.outR[i] = 0.f;
                continue;
            }
            path.advanceSample();
            call.outL[i] = path.process(f, 0, r, call.inL[i]);
            call.outR[i] = path.process(f, 1, r, call.inR[i]);
        }
    }
    return i;
}

template <class Path>
void runTwoSection(TwoSectionFilter& f, Ramps& ramps, Path& path, const KernelCall& call, bool fm) noexcept
{
    const int32_t to = runTwoSectionGroups(f, ramps, path, call, fm);
    if constexpr (Path::kSpansGroups)
        if (!fm && to >= 0) path.runStretch(f, call, to);
}

// processLinear.
void runLinear(TwoSectionFilter& f, Ramps& ramps, const KernelCall& call, bool fm) noexcept;

// A plain Linear call (not FM) up to its stretch: the stretch's end, or -1 when the call has none.
int32_t planLinear(TwoSectionFilter& f, Ramps& ramps, LinearPath& path, const KernelCall& call) noexcept;
// A plain Linear call (not FM) without a pending reset that finds the filter standing where a
// steady call leaves it: each of the four ramps at its target, the first group's key the lanes
// memo's, and the later groups repeating the first. planLinear and steadyLinearVoice would then
// plan it as one voice of runSteadyLinearFourVoices with lanes equal to the memo's (they are a
// function of the key alone); this plans it so without their steps, the ramps left as setUp and a
// group leave them (at the target, no increment), and returns true. The filter's coefficients may
// stay those of an older key: f.computedFor says which, and every road reads them only through
// it. False changes nothing. (A trigger is found only at a reset, so no trigger mutes such a call.)
bool standingLinearVoice(TwoSectionFilter& f, Ramps& ramps, const CoefficientLanesMemo& memo,
                         const KernelCall& call, SteadyLinearVoice& voice) noexcept;
// The planned call's coefficients as one voice of runSteadyLinearFourVoices when they stand for the
// whole stretch 0 .. to and no trigger mutes it; false leaves the stretch to path.runStretch.
bool steadyLinearVoice(TwoSectionFilter& f, const LinearPath& path, const KernelCall& call, int32_t to,
                       SteadyLinearVoice& voice) noexcept;

} // namespace MatrixFilterDSP
