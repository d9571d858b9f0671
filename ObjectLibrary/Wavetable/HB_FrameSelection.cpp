#include "Wavetable/HB_FrameSelection.h"

#include "Wavetable/HB_AnalysisProgress.h"
#include "Wavetable/HB_FrameDissimilarity.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <vector>

namespace WaveAnalysis
{

namespace
{

struct Interval
{
    Eigen::Index first, last; // inclusive column numbers
};

void checkGroupSize(Eigen::Index m, uint64_t K)
{
    if (uint64_t(m) < K) throw std::invalid_argument("The Signal is too short for this mode");
}

// Group g of K groups over m columns: first column and end (exclusive).
Interval groupOf(Eigen::Index m, uint64_t K, uint64_t g)
{
    const auto k = Eigen::Index(K);
    const auto i = Eigen::Index(g);
    const Eigen::Index base = m / k;
    const Eigen::Index rem = m % k;
    return {i * base + std::min(i, rem), (i + 1) * base + std::min(i + 1, rem) - 1};
}

// Adds every pair's dissimilarity of the interval's columns into total (cleared first).
void scorePairs(const SpectrumMatrix& X, const RealVector& w, Interval in, RealVector& total)
{
    total.segment(in.first, in.last - in.first + 1).setZero();
    for (Eigen::Index p = in.first; p <= in.last; ++p)
    {
        checkpoint();
        for (Eigen::Index q = p + 1; q <= in.last; ++q)
        {
            const double d = get_PairDiss(w, X, p, q);
            total(p) += d;
            total(q) += d;
        }
    }
}

// Every pair's dissimilarity, each computed once (the matrix is symmetric, its diagonal 0).
Eigen::MatrixXd pairDissimilarities(const SpectrumMatrix& X, const RealVector& w)
{
    const Eigen::Index m = X.cols();
    Eigen::MatrixXd D = Eigen::MatrixXd::Zero(m, m);
    for (Eigen::Index p = 0; p < m; ++p)
    {
        checkpoint();
        for (Eigen::Index q = p + 1; q < m; ++q)
            D(p, q) = D(q, p) = get_PairDiss(w, X, p, q);
    }
    return D;
}

// scorePairs from the pair matrix: each column's sum over the interval's other columns, in
// column order as scorePairs adds them, so the totals are the same to the last bit.
void scorePairs(const Eigen::MatrixXd& D, Interval in, RealVector& total)
{
    for (Eigen::Index x = in.first; x <= in.last; ++x)
    {
        double sum = 0.0;
        for (Eigen::Index y = in.first; y <= in.last; ++y)
            if (y != x) sum += D(x, y);
        total(x) = sum;
    }
}

Eigen::Index pickIn(const RealVector& total, Interval in)
{
    return in.first + argmaxFirst(total, in.first, in.last - in.first + 1);
}

IndexVector toIndexVector(std::vector<Eigen::Index> columns)
{
    std::sort(columns.begin(), columns.end());
    IndexVector out(Eigen::Index(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i)
        out(Eigen::Index(i)) = uint64_t(columns[i]);
    return out;
}

// Splits an interval around its pick while no more than K columns are picked; single columns
// are never queued.
void queueSides(std::deque<Interval>& queue, Interval in, Eigen::Index pick, size_t picked, uint64_t K)
{
    if (picked > K) return;
    if (pick - in.first >= 2) queue.push_back({in.first, pick - 1});
    if (in.last - pick >= 2) queue.push_back({pick + 1, in.last});
}

// Modes 3 and 4: at most K picks, those whose neighbours in column order differ most.
IndexVector finish(const SpectrumMatrix& X, const RealVector& w, std::vector<Eigen::Index> picked, uint64_t K)
{
    if (picked.size() <= K) return toIndexVector(picked);
    std::sort(picked.begin(), picked.end());
    const auto n = Eigen::Index(picked.size());
    RealVector s(n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        const auto q = [&](Eigen::Index k) { return picked[size_t(k)]; };
        if (i == 0) s(i) = 2.0 * get_PairDiss(w, X, q(0), q(1));
        else if (i == n - 1) s(i) = 2.0 * get_PairDiss(w, X, q(n - 1), q(n - 2));
        else s(i) = get_PairDiss(w, X, q(i), q(i - 1)) + get_PairDiss(w, X, q(i), q(i + 1));
    }
    const IndexVector order = stableArgsort(s);
    std::vector<Eigen::Index> kept;
    for (Eigen::Index k = n - Eigen::Index(K); k < n; ++k)
        kept.push_back(picked[size_t(order(k))]);
    return toIndexVector(kept);
}

} // namespace

IndexVector selectFramesByGroups(const SpectrumMatrix& X, const RealVector& w, uint64_t K)
{
    const Eigen::Index m = X.cols();
    checkGroupSize(m, K);
    if (K == 0) return {}; // no candidate at all: nothing to split
    RealVector total = RealVector::Zero(m);
    std::vector<Eigen::Index> picks;
    for (uint64_t g = 0; g < K; ++g)
    {
        const Interval group = groupOf(m, K, g);
        scorePairs(X, w, group, total);
        picks.push_back(pickIn(total, group));
    }
    return toIndexVector(picks);
}

IndexVector selectFramesByChain(const SpectrumMatrix& X, const RealVector& w, uint64_t K)
{
    const Eigen::Index m = X.cols();
    checkGroupSize(m, K);
    if (K == 0) return {};
    RealVector total = RealVector::Zero(m);
    std::vector<Eigen::Index> picks;
    for (uint64_t g = 0; g < K; ++g)
    {
        const Interval group = groupOf(m, K, g);
        if (g == 0)
            scorePairs(X, w, group, total);
        else
        {
            checkpoint();
            for (Eigen::Index i = group.first; i <= group.last; ++i)
                total(i) = get_PairDiss(w, X, picks.back(), i);
        }
        picks.push_back(pickIn(total, group));
    }
    return toIndexVector(picks);
}

IndexVector selectFramesByBisection(const SpectrumMatrix& X, const RealVector& w, uint64_t K)
{
    const Eigen::Index m = X.cols();
    eigen_assert(m >= 1);
    if (K == 0) return {};
    // the intervals nest, so their pairs come back again and again: a sweep, whose picks fall at
    // the ends, scored the whole matrix once per pick
    const Eigen::MatrixXd D = pairDissimilarities(X, w);
    RealVector total = RealVector::Zero(m);
    std::deque<Interval> queue{{0, m - 1}};
    std::vector<Eigen::Index> picked;
    while (!queue.empty())
    {
        const Interval in = queue.front();
        queue.pop_front();
        scorePairs(D, in, total);
        const Eigen::Index x = pickIn(total, in);
        picked.push_back(x);
        queueSides(queue, in, x, picked.size(), K);
    }
    return finish(X, w, picked, K);
}

IndexVector selectFramesBetweenNeighbours(const SpectrumMatrix& X, const RealVector& w, uint64_t K)
{
    const Eigen::Index m = X.cols();
    eigen_assert(m >= 3);
    if (K == 0) return {};
    RealVector total = RealVector::Zero(m);
    std::deque<Interval> queue{{1, m - 2}};
    std::vector<Eigen::Index> picked{0, m - 1};
    while (!queue.empty())
    {
        const Interval in = queue.front();
        queue.pop_front();
        checkpoint();
        for (Eigen::Index f = in.first; f <= in.last; ++f)
            total(f) = get_PairDiss(w, X, in.first - 1, f) + get_PairDiss(w, X, in.last + 1, f);
        const Eigen::Index x = pickIn(total, in);
        picked.push_back(x);
        queueSides(queue, in, x, picked.size(), K);
    }
    return finish(X, w, picked, K);
}

} // namespace WaveAnalysis
