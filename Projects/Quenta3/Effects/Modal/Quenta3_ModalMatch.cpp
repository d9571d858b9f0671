/*
 * Turns the modal profiles of two slots into paired tables, where entries at the same index belong
 * together, and passes finished table sets from a writer to readers. buildMatchTables sorts the
 * audible modes of each slot, matches them by ratio under two thresholds and gives each unmatched
 * mode a -120 dB partner. ModalTableHandover holds the sets: a writer takes an idle one with
 * beginWrite, fills it and calls publish. A reader encloses its use between tryAcquire and
 * release, with the token naming the set it holds.
 */
#include "Effects/Modal/Quenta3_ModalMatch.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using resonator::ModalTable;
using resonator::Mode;

namespace Quenta3_HB_ModalResonator
{

namespace
{

// a and b are indices into the two sorted peak lists; distance is the larger ratio divided by the
// smaller, so 1 means equal.
struct Match
{
    int32_t a, b;
    float distance;
};

float distanceOf(float rA, float rB) noexcept
{
    return std::max(rA / rB, rB / rA);
}

std::vector<Mode> peaksOf(const ModalTable& table)
{
    std::vector<Mode> peaks;
    // The lower limit on the ratio keeps the divisions in distanceOf away from zero. The ascending
    // order made below is what lets matchPeaks stop early and alignPass walk both lists once.
    for (const Mode& m : table.modes)
        if (m.gain > -120.f && m.ratio > 1e-4f) peaks.push_back(m);
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const Mode& x, const Mode& y) { return x.ratio < y.ratio; });
    return peaks;
}

void fillPlaceholders(ModalTable& table)
{
    for (int32_t k = 0; k < ModalTable::kSize; ++k)
        table.modes[k] = Mode{static_cast<float>(k + 1), -120.f, 0.0001f};
}

void fillFrom(ModalTable& table, const std::vector<Mode>& list)
{
    fillPlaceholders(table);
    // Entries beyond kSize are dropped, which can happen to an aligned list because it holds the
    // unmatched peaks of both sides. A shorter list leaves silent placeholders behind it.
    const size_t n = std::min(list.size(), static_cast<size_t>(ModalTable::kSize));
    std::copy(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n), table.modes);
}

std::vector<Match> matchPeaks(const std::vector<Mode>& a, const std::vector<Mode>& b, float threshold)
{
    std::vector<Match> matches;
    size_t s = 0;
    for (size_t l = 0; l < a.size() && s < b.size(); ++l)
    {
        float best = 1000.f;
        int32_t bestIndex = -1;
        for (size_t m = s; m < b.size(); ++m)
        {
            // Two peaks that are both below -90 dB count as 1000 apart, which can never beat the
            // starting best.
            const bool quiet = a[l].gain < -90.f && b[m].gain < -90.f;
            const float d = quiet ? 1000.f : distanceOf(a[l].ratio, b[m].ratio);
            if (d < best)
            {
                best = d;
                bestIndex = static_cast<int32_t>(m);
            }
            else if (d > best)
                break;
        }
        if (bestIndex >= 0 && best <= threshold)
        {
            matches.push_back({static_cast<int32_t>(l), bestIndex, best});
            // The search resumes at the matched peak itself, not after it, so two peaks of a can
            // choose the same peak of b; the distance sort below lets the closer one win.
            s = static_cast<size_t>(bestIndex);
        }
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match& x, const Match& y) { return x.distance < y.distance; });
    std::vector<int32_t> usedA(a.size(), 0), usedB(b.size(), 0);
    std::vector<Match> unique;
    for (const Match& m : matches)
    {
        // A peak of a occurs in at most one match, so usedB decides. If 2.0 and 2.1 both chose
        // 2.08, the distances are 1.04 and about 1.01, and 2.1 keeps it.
        const bool freeA = usedA[m.a]++ == 0;
        const bool freeB = usedB[m.b]++ == 0;
        if (freeA && freeB) unique.push_back(m);
    }
    // Back to the order of a. The indices of b then rise too, since the search start never moves
    // back, and alignPass needs both.
    std::stable_sort(unique.begin(), unique.end(), [](const Match& x, const Match& y) { return x.a < y.a; });
    return unique;
}

// The ratio of r on the span from p to c mapped onto the span from q to d; a span of zero width
// (one peak, no match) leaves the ratio as it is instead of dividing by zero.
float partnerRatio(float r, float p, float c, float q, float d) noexcept
{
    // With r = 3 on the span 2 to 4 mapped onto 2.2 to 4.4, the result is 3.3.
    const float span = c - p;
    const float mapped = (r - p) / span * (d - q) + q;
    return span != 0.f && std::isfinite(mapped) ? mapped : r;
}

// la and lb grow together, one entry each per step, so equal indices stay partners. Between two
// matches the unmatched peaks of a come first, then those of b, each with a silent partner that
// takes over its decay.
void alignPass(const std::vector<Mode>& a, const std::vector<Mode>& b, const std::vector<Match>& matches,
               std::vector<Mode>& la, std::vector<Mode>& lb)
{
    // an empty side starts at ratio 1
    float pA = a.empty() ? 1.f : a.front().ratio, pB = b.empty() ? 1.f : b.front().ratio;
    size_t nA = 0, nB = 0;
    for (const Match& m : matches)
    {
        const float cA = a[m.a].ratio, cB = b[m.b].ratio;
        for (size_t i = nA; i < static_cast<size_t>(m.a); ++i)
        {
            la.push_back(a[i]);
            lb.push_back(Mode{partnerRatio(a[i].ratio, pA, cA, pB, cB), -120.f, a[i].decay});
        }
        for (size_t j = nB; j < static_cast<size_t>(m.b); ++j)
        {
            lb.push_back(b[j]);
            la.push_back(Mode{partnerRatio(b[j].ratio, pB, cB, pA, cA), -120.f, b[j].decay});
        }
        la.push_back(a[m.a]);
        lb.push_back(b[m.b]);
        pA = cA;
        pB = cB;
        nA = static_cast<size_t>(m.a) + 1;
        nB = static_cast<size_t>(m.b) + 1;
    }
    if (!a.empty())
    {
        // After the last match both spans end at the same ratio, so the last peak's partner lands
        // on its own ratio. With pA = 2, pB = 2.2 and zA = 6, ratio 4 maps to 4.1.
        const float zA = a.back().ratio;
        for (size_t i = nA; i < a.size(); ++i)
        {
            la.push_back(a[i]);
            lb.push_back(Mode{partnerRatio(a[i].ratio, pA, zA, pB, zA), -120.f, a[i].decay});
        }
    }
    if (!b.empty())
    {
        const float zB = b.back().ratio;
        for (size_t j = nB; j < b.size(); ++j)
        {
            lb.push_back(b[j]);
            la.push_back(Mode{partnerRatio(b[j].ratio, pB, zB, pA, zB), -120.f, b[j].decay});
        }
    }
}

} // namespace

void buildMatchTables(ModalTableSet& set, int32_t modeCount)
{
    HB_STD::debugPrint("\nQuenta3_HB_ModalResonatorImpl::updateMatch()!\n");
    const std::vector<Mode> peaksA = peaksOf(set.slotA), peaksB = peaksOf(set.slotB);
    HB_STD::debugPrint("Peaks1_sorted.size() %d", static_cast<int32_t>(peaksA.size()));
    HB_STD::debugPrint("Peaks2_sorted.size() %d", static_cast<int32_t>(peaksB.size()));
    fillFrom(set.sortedA, peaksA);
    fillFrom(set.sortedB, peaksB);
    ModalTable* pairs[2][2] = {{&set.crossfadeA, &set.crossfadeB}, {&set.interpolateA, &set.interpolateB}};
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        const std::vector<Match> matches = matchPeaks(peaksA, peaksB, kMatchThresholds[pass]);
        HB_STD::debugPrint("Pass %d unique matches %d", pass, static_cast<int32_t>(matches.size()));
        std::vector<Mode> la, lb;
        alignPass(peaksA, peaksB, matches, la, lb);
        fillFrom(*pairs[pass][0], la);
        fillFrom(*pairs[pass][1], lb);
        // fillFrom writes only the modes, so the gains of each slot are carried over separately.
        pairs[pass][0]->normalisationGain = set.slotA.normalisationGain;
        pairs[pass][0]->extraGain = set.slotA.extraGain;
        pairs[pass][1]->normalisationGain = set.slotB.normalisationGain;
        pairs[pass][1]->extraGain = set.slotB.extraGain;
    }
    set.morpher.prepare(modeCount, &set.slotA, &set.slotB);
}

// ---------------------------------------------------------------------------------------------

namespace
{

// Every handover starts with default slots: their preparation (two smoothed envelopes through an
// FFT) is made once per process and taken over by each set.
const resonator::MultiModeMorpher& defaultSlotsMorpher()
{
    // Static like the morpher, because prepare receives their addresses.
    static const resonator::ModalTable slotA, slotB;
    static const resonator::MultiModeMorpher prepared = []
    {
        resonator::MultiModeMorpher m;
        m.prepare(8, &slotA, &slotB);
        return m;
    }();
    return prepared;
}

} // namespace

ModalTableHandover::ModalTableHandover()
{
    // Each set takes over the shared preparation but is given the addresses of its own slots.
    for (ModalTableSet& set : mSets)
        set.morpher.adoptPreparation(defaultSlotsMorpher(), &set.slotA, &set.slotB);
}

const ModalTableSet* ModalTableHandover::tryAcquire(int32_t& token) noexcept
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const int32_t i = mCurrent.load();
        // The reader counts itself in first and then checks that the set is still current. If a
        // publish came between, a writer may already have found the count at zero, so the reader
        // withdraws and tries again, at most four times.
        mReaders[i].fetch_add(1);
        if (mCurrent.load() == i)
        {
            token = i;
            return &mSets[i];
        }
        mReaders[i].fetch_sub(1);
    }
    token = -1;
    return nullptr;
}

void ModalTableHandover::release(int32_t token) noexcept
{
    // A token of -1 from a failed tryAcquire is ignored.
    if (token >= 0 && token < kSets) mReaders[token].fetch_sub(1);
}

ModalTableSet* ModalTableHandover::beginWrite() noexcept
{
    const int32_t now = mCurrent.load();
    for (int32_t i = 0; i < kSets; ++i)
    {
        // Neither the current set nor one with readers may be written. Nothing marks the chosen
        // set as taken, so there must be only one writer at a time.
        if (i == now || mReaders[i].load() != 0) continue;
        ModalTableSet& target = mSets[i];
        const ModalTableSet& source = mSets[now];
        // Only the slots are copied, so a writer can replace one and keep the other; the matched
        // tables stay old until buildMatchTables runs.
        for (auto [to, from] :
             {std::pair{&target.slotA, &source.slotA}, std::pair{&target.slotB, &source.slotB}})
            to->copyFrom(*from);
        return &target;
    }
    return nullptr;
}

void ModalTableHandover::publish(const ModalTableSet* set) noexcept
{
    // The set must be completely written by now, since readers can acquire it as soon as the index
    // is stored.
    const auto index = static_cast<int32_t>(set - mSets);
    if (index >= 0 && index < kSets) mCurrent.store(index);
}

} // namespace Quenta3_HB_ModalResonator
