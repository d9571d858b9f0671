/*
 * Turns the captured histories into the two records the editor draws, and holds the window,
 * filter, tick and period arithmetic for it. A main build takes the reader lock, notes each write
 * index once, derives one time window from zoom, scroll and freeze, then names, places, fills and
 * scales trace after trace. Positions are distances back from the noted write index, not array
 * indexes. Trace 0 must come first, because the other traces reuse the pitch-locked start it
 * finds. Smoothed peaks, sync anchor and transition carry over from build to build, so builds must
 * not overlap.
 */
#include "Scope/HB_ScopeDisplay.h"

#include "Core/Format/HB_STD_Format.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_ModulationMatrix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

constexpr int32_t kPoints = kScopePoints;
constexpr int32_t kPairs = kPoints / 2;
constexpr int32_t kPeriodValues = 4096; // values the period estimate looks at
constexpr double kPi = std::numbers::pi;

// Distance from index k to the vertex of the parabola through c[k - 1], c[k] and c[k + 1]. Values
// 1, 4, 3 give (1 - 3) / (2 * (4 - 8)) = 0.25, a peak a quarter step to the right. Index 0 has no
// left neighbour and a straight line no vertex, so both give 0.
double parabolaOffset(const float* c, int32_t k) noexcept
{
    if (k <= 0) return 0.0;
    const double left = c[k - 1];
    const double right = c[k + 1];
    const double denominator = 2.0 * (left + right - 2.0 * c[k]);
    if (denominator == 0.0) return 0.0;
    return std::clamp((left - right) / denominator, -0.75, 0.75);
}

// Strict on the left and loose on the right, so a flat top counts once, at its left end. Reads
// both neighbours of i.
bool isLocalMaximum(const float* c, int32_t i) noexcept
{
    return c[i - 1] < c[i] && c[i] >= c[i + 1];
}

// Indexed by the number of doublings from a sixty-fourth note in buildTickGrid, whose octave stops
// at 9.
const char* const kBeatNames[] = {"1/64th", "1/32th", "1/16th", "1/8th", "1/4th",
                                  "1/2th",  "1/1th",  "2/1th",  "4/1th", "8/1th"};

} // namespace

namespace HB_ScopeDisplay
{

// Window shape at x from 0 to 1 across its width: Hann, Hamming, Blackman, Blackman-Nuttall,
// Blackman-Harris, Nuttall and flat top for 1 to 7, a rectangle for other numbers. Each peaks at 1
// in the middle; the flat top's terms add up to 4.636 there, which its last factor divides out.
double markerWindow(int32_t window, double x) noexcept
{
    const double c1 = std::cos(2.0 * kPi * x);
    const double c2 = std::cos(4.0 * kPi * x);
    const double c3 = std::cos(6.0 * kPi * x);
    switch (window)
    {
    case 1:
        return 0.5 - 0.5 * c1;
    case 2:
        return 0.54 - 0.46 * c1;
    case 3:
        return 0.42 - 0.5 * c1 + 0.08 * c2;
    case 4:
        return 0.3635819 - 0.4891775 * c1 + 0.1365995 * c2 - 0.0106411 * c3;
    case 5:
        return 0.35875 - 0.48829 * c1 + 0.14128 * c2 - 0.01168 * c3;
    case 6:
        return 0.355768 - 0.487396 * c1 + 0.144232 * c2 - 0.012604 * c3;
    case 7:
        return (1.0 - 1.93 * c1 + 1.29 * c2 - 0.388 * c3 + 0.028 * std::cos(8.0 * kPi * x)) *
               0.21570319240724767;
    default:
        return 1.0;
    }
}

// Runs a second-order all-pass over the points in place, passes times. It goes from the last point
// to the first, so the phase turns the opposite way to a forward filter. Each pass starts from
// zero state and raises the level by the factor e, so four passes add 2 dB.
void rephase(float* points, int32_t count, double span, double frequency, double q, int32_t passes) noexcept
{
    // The control rises by 12 for each doubling of the span, as the points then lie twice as many
    // values apart: a span of 8192 gives (frequency + 12) * 0.01. The lower limit of 1 keeps the
    // logarithm finite.
    const double x = (frequency + 12.0 * std::log2(std::max(span, 1.0) / 4096.0)) * 0.01;
    const double a = ((x * x + 0.8280682254 * x + 0.2399075636) * (x * x + 0.2226353671 * x + 0.671130368) *
                      0.04281190807) /
                     ((x - 1.52631795) * (x - 6.812407585) * (x * x - 2.694492594 * x + 2.276450852));
    // Damping falls from 4 at q = 0 to about 1.05 at q = 100 and never reaches zero.
    const double k = 1.0 / (q * 0.007 + 0.25);
    const double e = 1.0592537251772889; // +0.5 dB
    const double d = 1.0 / ((k + a) * a + 1.0);
    const double g = a * d;
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        double s1 = 0.0;
        double s2 = 0.0;
        for (int32_t i = count - 1; i >= 0; --i)
        {
            const double v = points[i];
            const double h = v - s2;
            const double bp = g * h + d * s1;
            const double lp = a * g * h + g * s1 + s2;
            s1 = 2.0 * bp - s1;
            s2 = 2.0 * lp - s2;
            points[i] = static_cast<float>(e * v - 2.0 * k * e * bp);
        }
    }
}

// Writes the legend text, the tick spacing as a fraction of the plot's width, and the phase in
// ticks. The fields are cleared first, so a window too short or a mode other than 1 to 3 leaves no
// grid rather than the last one.
void buildTickGrid(HB_ScopePlot& head, int32_t tickMode, int32_t tickContext, double length, double position,
                   double sampleRate, double tempo) noexcept
{
    head.plotTitle[0] = 0;
    head.axisUpper = head.axisLower = head.tickSize = 0.f;
    head.reserved2 = 0;
    const double L = length;
    const double R = sampleRate > 0.0 ? sampleRate : 48000.0;
    if (!(L > 1.0)) return; // a window of one value or less has no grid
    double f = 1.0;         // captured values per tick
    if (tickMode == 1 || tickMode == 2)
    {
        f = tickMode == 1 ? 1.0 : R / 1000.0;
        // Steps the tick through 1, 5, 10, 50, 100 and so on times its unit until at most 16 fit.
        // With L = 1000 in mode 1 it passes 5, 10 and 50 (still 20 ticks) and stops at 100.
        while (L / f > 16.0)
        {
            f *= 5.0;
            if (L / f > 16.0) f *= 2.0;
        }
        // L values enclose L - 1 intervals, hence the 1000 taken off: L = 481 with R = 48000 gives
        // 10 ms. The spacing below divides by L - 1 for the same reason.
        const auto ms = static_cast<int32_t>((L * 1000.0 - 1000.0) / R);
        if (tickMode == 1)
            HB_STD::sprintv(head.plotTitle, "%d samples/tick - total %d samples / %dms",
                            static_cast<int32_t>(f), static_cast<int32_t>(L), ms);
        else
            HB_STD::sprintv(head.plotTitle, "%d ms/tick - total %dms / %d samples",
                            static_cast<int32_t>(f / (R / 1000.0)), ms, static_cast<int32_t>(L));
        head.axisUpper = static_cast<float>(f / (L - 1.0));
        head.tickSize = static_cast<float>(f);
    }
    else if (tickMode == 3)
    {
        const double beats = std::max(tempo, 1.0);
        double u = R * 60.0 / beats * 0.0625; // one sixty-fourth note
        int32_t octave = 0;
        // Doubles the note until a tick is longer than a sixteenth of the window. At 120 BPM and R
        // = 48000, u starts at 1500; a window of 48000 moves it to 3000, then 6000, which is
        // octave 2 or "1/16th".
        while (u <= L * 0.0625 && octave < 9)
        {
            u *= 2.0;
            ++octave;
        }
        if (u <= L * 0.0625)
        {
            u *= 2.0;
            octave = 0;
        }
        HB_STD::sprintv(head.plotTitle, "[%s] @ %f BPM %d total %d samples/%f beats", kBeatNames[octave],
                        beats, static_cast<int32_t>(L), static_cast<int32_t>(u), (L - 1.0) / u);
        head.axisUpper = static_cast<float>(u / (L - 1.0));
        f = u;
    }
    else
        return;
    // With context 1 the ticks stay fixed to the plot's edge; otherwise they move along with the
    // position.
    if (tickContext == 1)
    {
        head.axisLower = 0.f;
        return;
    }
    double hq = position / f;
    // remainder rounds to the nearest whole tick, so the phase can exceed 1: position 270 at 100
    // per tick gives 2.7, then -0.3, and a phase of 1.3.
    if (hq >= 1.0) hq = std::remainder(hq, 1.0);
    head.axisLower = static_cast<float>(1.0 - hq);
}

// Finds the period, in values, as the distance between the zero-lag peak and the strongest later
// peak of correlation c. It reads up to index 8190, so c needs the whole 8192 values. Returns 0
// when no peak follows the first minimum.
double findCorrelationPeriod(const float* c) noexcept
{
    float lowest = 100.f;
    bool tracking = true;
    bool minimumSeen = false;
    int32_t zeroPeak = 0;
    int32_t best = 0;
    for (int32_t i = 1; i <= 4090; ++i)
    {
        if (c[i - 1] > c[i] && c[i] <= c[i + 1])
        {
            minimumSeen = true;
            if (!tracking) continue;
            // While each minimum is deeper than the one before, the peaks found so far are only
            // ripple on the first descent and are dropped. The first minimum that is not deeper
            // ends this, and from then on the highest peak wins.
            if (c[i] < lowest)
            {
                lowest = c[i];
                best = 0;
            }
            else
                tracking = false;
        }
        else if (isLocalMaximum(c, i))
        {
            // A maximum ahead of the first minimum belongs to zero lag; its position is the origin
            // the period is measured from.
            if (!minimumSeen)
                zeroPeak = i;
            else if (best == 0 || c[i] > c[best])
                best = i;
        }
    }
    // Ten values or less are returned unrefined; pitchSyncStart takes no such period.
    if (best <= 10) return best;
    const double zero = zeroPeak + parabolaOffset(c, zeroPeak);
    double period = best + parabolaOffset(c, best) - zero;
    // Follows the peak's multiples and divides the position found by j, so the error of one peak
    // shrinks with the distance. With zero at 0 and a period of 100.3, the second peak is sought
    // at 199 to 201; found at 200.8, it makes the period 100.4. The first multiple without a peak
    // ends the search.
    for (int32_t j = 2; period > 0.0 && j < 4096.0 / period; ++j)
    {
        const auto centre = static_cast<int32_t>(period * j + zero);
        int32_t found = -1;
        for (int32_t m = std::max(1, centre - 1); m <= centre + 1 && m < 8190; ++m)
            if (isLocalMaximum(c, m) && (found < 0 || c[m] > c[found])) found = m;
        if (found < 0) break;
        period = (found + parabolaOffset(c, found) - zero) / j;
    }
    return period;
}

// Collects the places where the signal falls through zero, as distances back from the last value
// plus endOffset, in rising order. refinePeriod relies on that order.
int32_t collectZeroCrossings(const float* values, int32_t count, double endOffset, double* out,
                             int32_t capacity) noexcept
{
    int32_t found = 0;
    for (int32_t i = 1; i < count && found < capacity; ++i)
    {
        const double n = values[count - 1 - (i - 1)];
        const double o = values[count - 1 - i];
        // o is the older value at distance i, n the newer at i - 1. For i = 5, o = 1 and n = -3
        // the crossing lies a quarter step after the older value, at 4.75. The divisor is above
        // zero because o is positive and n is not.
        if (n <= 0.0 && o > 0.0) out[found++] = i - o / (o - n) + endOffset;
    }
    return found;
}

// Improves a rough period with the pair of crossings that lie the most whole periods apart, as the
// error is then shared by all of them. The period must be positive; without a fitting pair it is
// returned unchanged.
double refinePeriod(double period, const double* crossings, int32_t count, int32_t span) noexcept
{
    int32_t used = 0;
    double refined = period;
    for (int32_t j = 0; j < count; ++j)
    {
        if (used > span / period || count - j < used) break;
        for (int32_t k = j + 1; k < count; ++k)
        {
            const double d = crossings[k] - crossings[j];
            // Rounds the distance to whole periods and allows an error of 2 values per period. For
            // a period of 100, crossings 1007 apart give m = 10, an error of 7 below 20, and a
            // refined period of 100.7.
            const auto m = std::max(1, static_cast<int32_t>(std::ceil(d / period - 0.5)));
            if (m >= used && std::fabs(d - period * m) < 2.0 * m)
            {
                used = m;
                refined = d / m;
            }
        }
    }
    return used > 0 ? refined : period;
}

} // namespace HB_ScopeDisplay

using namespace HB_ScopeDisplay;

// ---------------------------------------------------------------------------------------------
// Main plot

HB_ScopeMainPlot* HB_Scope::buildMainPlot()
{
    std::lock_guard<std::mutex> lock(mReaderMutex);
    const int32_t capacity = getCapacity();
    if (capacity < 1) return nullptr;
    mIdleSeconds.store(0.0, std::memory_order_relaxed);
    mSampleViewDots = intWord(wSamplVw) != 0 ? 1 : 0;
    VoiceBlock* voice = voiceBlock();
    // Taken in a statement of its own and by exchange, so a request is used up exactly once, even
    // when the scope was asleep and the test below would not evaluate it.
    const bool reset = voice && std::atomic_ref<int32_t>(voice->resetRequest).exchange(0) != 0;
    if (mAsleep.exchange(false, std::memory_order_relaxed) || reset) requestHistoryClear(kAllTraces);
    // The whole build works from these indexes, not the live ones, so every trace is placed
    // against one fixed position while the capture goes on writing.
    for (int32_t k = 0; k < kTraces; ++k)
        mWriteSeen[k] = mHistory[static_cast<size_t>(k)].writeIndex.load(std::memory_order_acquire);
    // after the indexes: a value they cover has cleared its trace's bit
    mSilentSeen = mSilentTraces.load(std::memory_order_relaxed);

    const HB_ScopeChannels channels = resolveChannels();
    const int32_t lanes = std::max(1, channels.count);
    static constexpr double kGlobalZoom[] = {1.0, 0.25, 0.0625};
    const double gz = kGlobalZoom[std::clamp(intWord(wGZoom), 0, 2)];
    const double zoom = rangedWord(wZoom, 0.0, 20000.0);
    // Each 1000 of zoom halves the window: 0 shows all of it, 1000 half.
    const double z = std::exp2(-zoom / 1000.0);
    const bool live = intWord(wFreeze) == 0;
    const bool sweep = live && zoom == 0.0;
    // Live plots are held at the newest end; only a frozen plot follows the scroll, 0 to 10000
    // becoming 0 to 1.
    const double s = live ? 1.0 : rangedWord(wScroll, 0.0, 10000.0) * 0.01 * 0.01;
    const double o = (1.0 - z) * s;
    // A live plot leaves out 512 values and shifts its reads back by the reserve of 256, which
    // keeps it 256 values from both the newest and the oldest cells, where the capture is writing.
    // With capacity 65536 and zoom 1000, T is 65024, and span and E are both 32512.
    const double H = live ? capacity - 512 : capacity;
    const double span = z * H * gz;
    const double T = gz * H;
    const double E = std::trunc((1.0 - o) * T);
    const int32_t reserve = live ? 256 : 0;
    mScrollOffset = o;
    mScrollEnd = z + o;
    mExportBack = static_cast<int32_t>(E) + reserve;
    mExportLength = static_cast<int32_t>(span);
    // Sweeping resets the transition. Afterwards it takes five live builds, or about 25 frozen
    // ones, to reach the 0.98 at which chooseWindowStart goes over to its settled start.
    mTransition = sweep ? 0.f : std::min(1.f, mTransition + (live ? 0.2f : 0.04f));
    if (intWord(wCrtRef) != 0) setIntWord(wCrtRef, 0);

    HB_ScopePlot& head = mMainPlot->head;
    head.count = kTraces;
    head.numSamples = kPoints;
    // Negative means that trace 0 has not chosen a start in this build.
    mTrace0Start = -1.0;
    double p = E;
    int32_t lane = 0;
    for (int32_t t = 0; t < kTraces; ++t)
    {
        float* points = mMainPlot->data[t];
        if (!channels.active[t])
        {
            std::fill(points, points + kPoints, kUnusedValue);
            HB_STD::copyString32(head.curveName[t], "not assigned");
            continue;
        }
        // Flat traces, blanked sweep pairs and the unused tail of the dot view are never written
        // later and rely on this zero.
        std::fill(points, points + kPoints, 0.f);
        const int32_t mode = channels.mode[t];
        // Modes 4 to 7 and 11 to 14 both map to slots 0 to 3; modes 8 to 10 give 4 to 6 and fail
        // the range test, so they touch no flag.
        const int32_t slot = mode >= 11 ? mode - 11 : mode - 4;
        const bool changed = mode >= 4 && mode <= 14 && slot >= 0 && slot < 4 &&
                             mSourceChanged[slot].exchange(false, std::memory_order_relaxed);
        if (changed || mode != mLastMode[t])
        {
            requestHistoryClear(1u << t);
            mLastMode[t] = mode;
            mNegativeSeen[t].store(false, std::memory_order_relaxed);
        }
        bool bipolar = true;
        nameTrace(t, mode, channels, bipolar);
        // a history the capture has yet to clear holds the old source: drawn flat until then
        const bool cleared = historyClearPending(t);
        // The trace counts as starting at index 0, and this also becomes its last index for the
        // next build's pitch sync.
        if (cleared) mWriteSeen[t] = 0;
        p = chooseWindowStart(t, E, span, mWriteSeen[t], !live, sweep);
        const bool flat = cleared || (mSilentSeen & (1u << t)) != 0;
        if (!cleared) fillTrace(t, p, span, mWriteSeen[t], reserve, sweep, flat);
        layoutTrace(t, lane, lanes, bipolar, flat);
        ++lane;
    }
    buildTickLegend(span, T - p);
    // Only now, since pitchSyncStart needs the indexes of the previous build while the traces are
    // being placed.
    std::copy(std::begin(mWriteSeen), std::end(mWriteSeen), std::begin(mLastWriteIndex));
    return mMainPlot;
}

// Writes the trace's label and tells layoutTrace whether it needs room below zero. A modulation
// source counts as bipolar by its own description or once a negative value has been seen; all
// other modes stay bipolar.
void HB_Scope::nameTrace(int32_t t, int32_t mode, const HB_ScopeChannels& channels, bool& bipolar)
{
    char* name = mMainPlot->head.curveName[t];
    bipolar = true;
    if (!mTargetsCounted) countTargets();
    if (mode >= 4 && mode <= 7)
    {
        const int32_t source = channels.source[t];
        HB_AudioObject* producer =
            source < kModuleTableSize ? mSourceModules[static_cast<size_t>(source)] : nullptr;
        globalData* g = getOwnerGlobalData();
        if (producer && g && !producer->isModulationOutputUsed(g))
        {
            char text[32];
            HB_STD::sprintv(text, "%s (inactive)", sourceName(source));
            HB_STD::copyString32(name, text);
        }
        else
            HB_STD::copyString32(name, sourceName(source));
        bipolar = isSourceBipolar(source) || mNegativeSeen[t].load(std::memory_order_relaxed);
    }
    else if (mode >= 11 && mode <= 14)
    {
        const HB_ModMatrix* matrix = nullptr;
        int32_t destination = 0;
        if (findTarget(channels.target[t], &matrix, &destination))
            HB_STD::sprintvUnchecked(mMainPlot->head.curveName[t], "%s#%d", matrix->getLongName().c_str(),
                                     destination + 1);
        else
            HB_STD::copyString32(name, "gathering data...");
    }
    else
    {
        static const char* const kNames[] = {"Off", "Audio L", "Audio R", "Audio Sum"};
        HB_STD::copyString32(name, mode >= 0 && mode <= 3 ? kNames[mode] : "Off");
    }
}

// Returns the distance back from the newest value to the window's older edge. The order of the
// tests matters: sweep comes before the transition, and both come before trace 0's shared start.
double HB_Scope::chooseWindowStart(int32_t t, double E, double span, int32_t newest, bool frozen, bool sweep)
{
    // With the start equal to the write index, that index cancels out in fillTrace: each point
    // stands for a fixed place in the history, and new values replace old ones where they are.
    if (sweep) return newest;
    if (mTransition < 0.98f) return E + std::trunc(mTransition * (span - E));
    if (t != 0 && mTrace0Start >= 0.0) return mTrace0Start;
    if (t != 0) return E;
    const globalData* g = getOwnerGlobalData();
    const double rate = g && g->sampleRateD > 0.0 ? g->sampleRateD : 48000.0;
    // Frozen plots and windows of rate values or more are not pitch-locked; the anchor still
    // follows E, so a later lock starts from what is on screen.
    mTrace0Start = frozen || span >= rate ? E : pitchSyncStart(E, span, newest);
    if (frozen || span >= rate) mSyncAnchor = E;
    return mTrace0Start;
}

// Moves the start back to a whole number of periods after the previous build's start, so that a
// periodic wave stands still on screen. Uses the history of trace 0 only.
double HB_Scope::pitchSyncStart(double E, double span, int32_t newest)
{
    const HB_ScopeHistory& store = mHistory[0];
    double period = estimatePeriod(store, newest);
    // A period out of range becomes 1, which sends any window of 200 values or more through the
    // exit below with E unchanged.
    if (!(period > 10.0 && period < 1000.0)) period = 1.0;
    if (span / period >= 200.0)
    {
        mSyncAnchor = E;
        return E;
    }
    const double C = store.capacity;
    auto wrapD = [C](double x) { return x - std::floor(x / C) * C; };
    // a0 and b are the ring positions of the previous and the present window start, q the last
    // period step at or before b. With last index 10000, anchor 1000, newest 10500, E = 1000 and a
    // period of 120, a0 is 9000, b 9500, q 9480, and the start becomes 1020.
    const double a0 = wrapD(mLastWriteIndex[0] - mSyncAnchor);
    double b = wrapD(newest - E);
    // The ring has wrapped between the builds; a capacity more keeps the distance from a0
    // positive.
    if (b < a0) b += C;
    const double q = a0 + std::floor((b - a0) / period) * period;
    double p = std::round((b - q) + E);
    if (p < E) p = std::round(p + period);
    mSyncAnchor = p;
    return p;
}

// Period of the newest 4096 values in values, or 0 when there is none to find: correlation by FFT
// gives a rough one, the zero crossings refine it. Needs the reader lock, as the scratch memory is
// shared by all builds.
double HB_Scope::estimatePeriod(const HB_ScopeHistory& store, int32_t newest)
{
    HB_AudioMan* owner = getOwner();
    if (!owner || !mScratch || store.capacity < kPeriodValues) return 0.0;
    if (&store == &mHistory[0] && (mSilentSeen & 1u) != 0) return 0.0; // values of +0 have no period
    float* values = mScratch;          // 4096 values, oldest first, then zeros to 8192
    float* spectrum = mScratch + 8192; // correlation work
    float lo = 0.f;
    float hi = 0.f;
    for (int32_t j = 0; j < kPeriodValues; ++j)
    {
        const float v = HB_ScopeHistory::at(
            store.raw, store.wrap(static_cast<int64_t>(newest) - (kPeriodValues - 1) + j));
        values[j] = v;
        lo = j == 0 ? v : std::min(lo, v);
        hi = j == 0 ? v : std::max(hi, v);
    }
    // A nearly constant signal would yield a period made of noise.
    if (hi - lo < 0.0001f) return 0.0;
    // planned at the first estimate, on this reader's thread: a scope nobody looks at costs no plan
    owner->prepareTransforms(HB_ScopeDisplay::kCorrelationLog2);
    // The zeros double the length, so that the circular correlation does not fold the end of the
    // block onto its start.
    std::fill(values + kPeriodValues, values + 8192, 0.f);
    owner->FFT(HB_ScopeDisplay::kCorrelationLog2, values, spectrum);
    for (int32_t j = 0; j < kPeriodValues; ++j)
    {
        const float re = spectrum[j];
        const float im = spectrum[kPeriodValues + j];
        spectrum[j] = re * re + im * im;
        spectrum[kPeriodValues + j] = 2.f * std::fabs(re * im);
    }
    owner->IFFT(HB_ScopeDisplay::kCorrelationLog2, spectrum, spectrum);
    const double period = findCorrelationPeriod(spectrum);
    if (period < 5.0) return 0.0;
    // Longer than half the block, so two full periods do not fit and the crossings could add
    // nothing.
    if (period > 2048.0) return period;
    double crossings[kPeriodValues];
    const int32_t n = collectZeroCrossings(values, kPeriodValues, 0.0, crossings, kPeriodValues);
    return refinePeriod(period, crossings, n, kPeriodValues);
}

// Picks one of three forms by the values per point: interpolated line, one point per value, or
// minimum and maximum pairs. Kind, style and sample count are set before the return for flat
// traces, because the record and layoutTrace need them either way.
void HB_Scope::fillTrace(int32_t t, double p, double span, int32_t w, int32_t reserve, bool sweep, bool flat)
{
    const HB_ScopeHistory& store = mHistory[static_cast<size_t>(t)];
    float* points = mMainPlot->data[t];
    HB_ScopePlot& head = mMainPlot->head;
    const double step = span / kPoints;
    head.curveSampleCount[t] = static_cast<int64_t>(span);
    auto at = [&](int64_t back)
    { return HB_ScopeHistory::at(store.raw, store.wrap(static_cast<int64_t>(w) - back)); };
    if (step <= 1.0 && !mSampleViewDots)
    {
        head.curveKind[t] = 2;
        head.curveStyle[t] = 1;
        if (flat) return; // the points' +0 is what the history holds
        for (int32_t i = 0; i < kPoints; ++i)
        {
            // x is a distance back, so fl + 1 is the older neighbour. With p = 100 and a step of
            // 0.25, point 1 lies at 99.75 and takes three quarters of the value 100 back and one
            // quarter of the one 99 back.
            const double x = p - i * step;
            const double fl = std::floor(x);
            const float ya = at(static_cast<int64_t>(fl) + reserve);
            const float yb = at(static_cast<int64_t>(fl) + 1 + reserve);
            points[i] = static_cast<float>(ya + (x - fl) * (yb - ya));
        }
        return;
    }
    if (step <= 1.0)
    {
        const auto m = std::min<int64_t>(static_cast<int64_t>(std::floor(span)), kPoints);
        head.curveKind[t] = 0;
        head.curveStyle[t] = 0;
        head.curveSampleCount[t] = m;
        if (flat) return;
        const auto q = static_cast<int64_t>(std::floor(p + 0.5));
        for (int64_t i = 0; i < m; ++i)
            points[i] = at(q - i + reserve);
        return;
    }
    head.curveKind[t] = 2;
    head.curveStyle[t] = 4;
    if (flat) return;
    const double d = 2.0 * span / (kPoints - 1);
    const double top = std::floor(p);
    int32_t blank = 0; // sweep: the pair holding the newest value and the 3 after it
    for (int32_t i = 0; i < kPairs; ++i)
    {
        // The end of one pair is computed exactly like the start of the next, so no value is
        // skipped or read twice. A span of 8188 gives d = 8, and the first pair covers the 8
        // values from 8188 back.
        const auto a = static_cast<int64_t>(top - i * d);
        const auto b = static_cast<int64_t>(top - (i + 1) * d);
        if (sweep && b < 0 && a >= 0) blank = 4;
        float hi = 0.f;
        float lo = 0.f;
        if (blank > 0)
            --blank;
        else
            store.queryMinMax(store.wrap(static_cast<int64_t>(w) - (a + reserve)),
                              static_cast<int32_t>(a - b), hi, lo);
        points[2 * i] = lo;
        points[2 * i + 1] = hi;
    }
}

// Scales the points into the trace's lane, which has 1/n of the plot's height and uses 85 percent
// of it. With two lanes, lane 0 runs from 0.5375 to 0.9625: a bipolar trace swings 0.2125 around
// 0.75, a unipolar one rises 0.425 from the bottom edge.
void HB_Scope::layoutTrace(int32_t t, int32_t lane, int32_t lanes, bool bipolar, bool flat)
{
    HB_ScopePlot& head = mMainPlot->head;
    float* points = mMainPlot->data[t];
    const double n = lanes;
    // The factor is ln(10) / 20, which turns the scale from decibels into a gain; +6 is about 2.
    double gain = std::exp(rangedWord(wScale1 + t, -48.0, 48.0) * 0.11512925464970228) * (0.85 / n);
    double centre = 1.0 - (lane + 0.5) / n;
    if (bipolar)
        gain *= 0.5;
    else
        centre -= 0.425 / n;
    if (mNormalisedDisplay[t].load(std::memory_order_relaxed))
    {
        float peak = 0.f;
        if (!flat)
            for (int32_t i = 0; i < kPoints; ++i)
                peak = std::max(peak, std::fabs(points[i]));
        // The peak moves a tenth of the way per build so that the display does not jump. The floor
        // of 0.125 limits the boost to 8 times, and silence returns it to 1 at once.
        mSmoothedPeak[t] = peak <= 0.f ? 1.f : std::max(peak, 0.125f) * 0.1f + mSmoothedPeak[t] * 0.9f;
        gain /= mSmoothedPeak[t];
    }
    // The points stay unscaled here, and the offset and scale in the record keep their earlier
    // values.
    if (intWord(wVisual) != 0) return;
    head.curveOffset[t] = static_cast<float>(centre);
    const int32_t passes = std::clamp(intWord(wRPhP), 0, 4);
    // Must run before the centre is added, as the filter's own gain would otherwise shift the lane
    // as well.
    if (passes > 0)
        rephase(points, kPoints, static_cast<double>(head.curveSampleCount[t]),
                rangedWord(wRPhFc, 0.0, 100.0), rangedWord(wRPhQ, 0.0, 100.0), passes);
    if (flat && passes == 0)
        std::fill(points, points + kPoints, static_cast<float>(0.f * gain + centre));
    else
        for (int32_t i = 0; i < kPoints; ++i)
            points[i] = static_cast<float>(points[i] * gain + centre);
    head.curveScale[t] = static_cast<float>(gain);
}

void HB_Scope::buildTickLegend(double length, double position)
{
    if (intWord(wVisual) != 0) return;
    const globalData* g = getOwnerGlobalData();
    buildTickGrid(mMainPlot->head, intWord(wTickMd), intWord(wTickCtx), length, position,
                  g ? g->sampleRateD : 48000.0, mCaptureTempo.load(std::memory_order_relaxed));
}

// ---------------------------------------------------------------------------------------------
// Overview

HB_ScopeOverviewPlot* HB_Scope::fillOverview()
{
    // Takes no lock itself: the caller must hold mReaderMutex, since both overview builds fill the
    // same record.
    const int32_t capacity = getCapacity();
    if (capacity < 1) return nullptr;
    const int32_t zoom = std::clamp(intWord(wGZoom), 0, 2);
    const int32_t divisor = zoom == 0 ? 1 : (zoom == 1 ? 4 : 16);
    // Leaves out the oldest 128 values, the next ones the capture overwrites.
    const int32_t a = (capacity - 128) / divisor;
    const double d = (capacity - 128) / 1024.0 / divisor;
    float peak = 0.f;
    for (int32_t trace = 0; trace < 2; ++trace)
    {
        const HB_ScopeHistory& store = mHistory[static_cast<size_t>(trace)];
        const int32_t w = store.writeIndex.load(std::memory_order_acquire);
        float* points = mOverviewPlot->data[trace];
        // after the index: a value it covers has cleared the trace's bit
        if (mSilentTraces.load(std::memory_order_relaxed) & (1u << trace))
        {
            std::fill(points, points + kPoints, 0.f); // the history's +0 leaves the peak as it is
            continue;
        }
        int32_t f = 0;
        for (int32_t column = 0; column < kPairs; ++column)
        {
            // Column ends are computed from the start rather than added up, so rounding does not
            // build up and the columns join. With capacity 65536 and divisor 1, d is 63.875: the
            // first column takes 63 values, the second 64.
            const auto m = static_cast<int32_t>((column + 1) * d);
            float hi = 0.f;
            float lo = 0.f;
            store.queryMinMax(store.wrap(static_cast<int64_t>(w) - (a - f)), m - f, hi, lo);
            points[2 * column] = lo;
            points[2 * column + 1] = hi;
            peak = std::max({peak, hi, -lo});
            f = m;
        }
    }
    // One scale for both traces keeps their levels comparable. The larger peak reaches 0.25 from
    // its centre, so the traces around 0.75 and 0.25 can touch but not cross; silence avoids a
    // division by zero.
    const float scale = peak > 0.f ? 0.25f / peak : 0.25f;
    for (int32_t trace = 0; trace < 2; ++trace)
    {
        float* points = mOverviewPlot->data[trace];
        const float centre = trace == 0 ? 0.75f : 0.25f;
        for (int32_t i = 0; i < kPoints; ++i)
            points[i] = points[i] * scale + centre;
    }
    HB_ScopePlot& head = mOverviewPlot->head;
    head.count = 2;
    head.numSamples = kPoints;
    for (int32_t trace = 0; trace < 2; ++trace)
    {
        head.curveKind[trace] = 2;
        head.curveStyle[trace] = 4;
        head.curveSampleCount[trace] = a;
    }
    return mOverviewPlot;
}

HB_ScopeOverviewPlot* HB_Scope::buildOverview()
{
    std::lock_guard<std::mutex> lock(mReaderMutex);
    return fillOverview();
}

// Builds the overview, then replaces its second curve with a marker showing the place and window
// shape of the analysis block. Trace 1 has by then already counted towards the common scale.
HB_ScopeOverviewPlot* HB_Scope::buildOverviewWithMarker()
{
    std::lock_guard<std::mutex> lock(mReaderMutex);
    HB_ScopeOverviewPlot* plot = fillOverview();
    if (!plot) return nullptr;
    const double z = std::exp2(-rangedWord(wZoom, 0.0, 20000.0) / 1000.0);
    // Uses the scroll offset of the last main build, not one worked out anew.
    mScrollEnd = z + mScrollOffset;
    float* marker = plot->data[1];
    // Below the plot's zero, so the curve is out of sight outside the marker.
    std::fill(marker, marker + kPoints, -0.1f);
    const int32_t zoom = std::clamp(intWord(wGZoom), 0, 2);
    const double divisor = zoom == 0 ? 1.0 : (zoom == 1 ? 4.0 : 16.0);
    const int32_t size = 2048 << std::clamp(intWord(wFFTSize), 0, 2);
    const double usable = mCapacity - 128;
    const double perPoint = usable / kPoints / divisor;
    mFixedBarMeter = static_cast<float>(size * 100.0 / usable * divisor);
    // With capacity 65536, no global zoom and a size of 2048, a point stands for 31.9375 values
    // and the marker is 64 points wide.
    const int32_t width = std::clamp(static_cast<int32_t>(size / perPoint), 1, kPoints);
    int32_t start =
        intWord(wFreeze) != 0
            ? static_cast<int32_t>((1.0 - z) * (rangedWord(wScroll, 0.0, 10000.0) * 0.01 * 0.01) * kPoints)
            : kPoints - width;
    if (start + width > kPoints - 1) start = kPoints - width;
    start = std::max(start, 0);
    const int32_t window = intWord(wWindow);
    // A single point has no slope to divide by, so it is drawn at full height.
    for (int32_t i = 0; i < width; ++i)
        marker[start + i] = width > 1 ? static_cast<float>(markerWindow(window, i / double(width - 1))) : 1.f;
    HB_ScopePlot& head = plot->head;
    head.curveKind[1] = 2;
    head.curveStyle[1] = 1;
    head.curveSampleCount[1] = kRingSize;
    return plot;
}
