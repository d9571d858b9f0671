/*
 * Runs FFTW transforms in double precision and supplies the small array helpers that the wavetable
 * code builds on. Each non-empty transform asks findPlan for a plan by kind and length, executes
 * it on the call's arrays and then applies a scale factor, since FFTW leaves its results unscaled.
 * The plan cache is shared between threads and guarded by a mutex.
 */
#include "Wavetable/HB_WaveAnalysisArrays.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <tuple>

namespace WaveAnalysis
{

namespace
{

enum class PlanKind
{
    RealForward,
    RealInverse,
    ComplexBackward,
};

// One FFTW plan; destroyed with its last user.
struct Plan
{
    fftw_plan plan = nullptr;
    ~Plan() { fftw_destroy_plan(plan); } // the planner is thread-safe (below)
};
using PlanHandle = std::shared_ptr<const Plan>;

constexpr size_t kMaxCachedPlans = 64; // lengths vary with every recording: the cache starts over

// Plans per kind and length, kept while they are asked for again. FFTW_UNALIGNED lets every
// call run a plan on its own arrays through the new-array execute functions, which are
// thread-safe; a caller's handle keeps its plan alive when the cache starts over meanwhile.
PlanHandle findPlan(PlanKind kind, int n)
{
    static std::mutex mutex;
    static std::map<std::pair<PlanKind, int>, PlanHandle> plans;
    static std::once_flag once;
    // This comes before any plan is made. A caller may drop the last handle after the cache was
    // cleared, so ~Plan can run outside the mutex while another thread is planning.
    std::call_once(once, [] { fftw_make_planner_thread_safe(); });

    const std::lock_guard<std::mutex> lock(mutex);
    auto found = plans.find({kind, n});
    if (found != plans.end()) return found->second;
    if (plans.size() >= kMaxCachedPlans) plans.clear();
    // FFTW_ESTIMATE never writes the planning arrays
    std::vector<double> real(size_t(n) + 2);
    // One pair of buffers fits all three kinds: the real transforms need n reals and n / 2 + 1
    // complex values, the complex one n.
    std::vector<fftw_complex> complex(size_t(n) + 1);
    const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
    auto plan = std::make_shared<Plan>();
    switch (kind)
    {
    case PlanKind::RealForward:
        plan->plan = fftw_plan_dft_r2c_1d(n, real.data(), complex.data(), flags);
        break;
    case PlanKind::RealInverse:
        plan->plan = fftw_plan_dft_c2r_1d(n, complex.data(), real.data(), flags | FFTW_DESTROY_INPUT);
        break;
    case PlanKind::ComplexBackward:
        plan->plan = fftw_plan_dft_1d(n, complex.data(), complex.data(), FFTW_BACKWARD, flags);
        break;
    }
    // Checked before the cache takes the plan, so a failed one is never handed out later.
    if (plan->plan == nullptr) throw std::bad_alloc();
    plans.emplace(std::make_pair(kind, n), plan);
    return plan;
}

fftw_complex* asFFTW(std::complex<double>* values)
{
    return reinterpret_cast<fftw_complex*>(values);
}

double forwardScale(char mode, double n)
{
    // For one mode the forward and inverse factors multiply to 1/n: with n = 4, 0.25 * 1 for 'f',
    // 1 * 0.25 for 'b', 0.5 * 0.5 otherwise.
    return mode == 'f' ? 1.0 / n : mode == 'b' ? 1.0 : 1.0 / std::sqrt(n);
}

double inverseScale(char mode, double n)
{
    return mode == 'f' ? 1.0 : mode == 'b' ? 1.0 / n : 1.0 / std::sqrt(n);
}

template <class Vector> IndexVector argsortOf(const Vector& v)
{
    IndexVector order = indexRange(v.size());
    std::stable_sort(order.data(), order.data() + order.size(),
                     [&v](uint64_t a, uint64_t b) { return v[Eigen::Index(a)] < v[Eigen::Index(b)]; });
    return order;
}

} // namespace

ComplexVector realForwardFFT(const RealVector& x, char mode)
{
    const Eigen::Index n = x.size();
    ComplexVector out = ComplexVector::Zero(n / 2 + 1);
    if (n == 0) return out;
    // The cast only satisfies FFTW's signature: an out-of-place real forward plan made without
    // FFTW_DESTROY_INPUT leaves its input unchanged.
    fftw_execute_dft_r2c(findPlan(PlanKind::RealForward, int(n))->plan, const_cast<double*>(x.data()),
                         asFFTW(out.data()));
    out *= forwardScale(mode, double(n));
    return out;
}

RealVector realInverseFFT(const ComplexVector& spectrum, char mode)
{
    // Bins can't tell odd lengths from even: 5 samples give 3 bins, which come back as 4 samples.
    // One bin gives none.
    const Eigen::Index n = 2 * spectrum.size() - 2;
    RealVector out(n);
    if (n == 0) return out;
    ComplexVector input = spectrum; // the transform destroys its input
    fftw_execute_dft_c2r(findPlan(PlanKind::RealInverse, int(n))->plan, asFFTW(input.data()), out.data());
    out *= inverseScale(mode, double(n));
    return out;
}

void complexInverseFFTInPlace(ComplexVector& values, double scale)
{
    if (values.size() == 0) return;
    // Input and output are one array here as they were in findPlan; FFTW requires execution to
    // match the plan in this.
    fftw_execute_dft(findPlan(PlanKind::ComplexBackward, int(values.size()))->plan, asFFTW(values.data()),
                     asFFTW(values.data()));
    values *= scale;
}

RealVector cumulativeSum(const RealVector& v)
{
    eigen_assert(v.size() > 0);
    RealVector c(v.size());
    double sum = 0.0;
    for (Eigen::Index i = 0; i < v.size(); ++i)
        c[i] = sum += v[i];
    return c;
}

RealVector cumulativePowerSum(const RealVector& v, double p)
{
    eigen_assert(v.size() > 0);
    return cumulativeSum(v.pow(p));
}

std::vector<int32_t> setBitIndices(const BitVector& bits)
{
    std::vector<int32_t> positions;
    // The ascending order matters: WavetableAnalyser merges and searches this list as sorted.
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) positions.push_back(int32_t(i));
    return positions;
}

IndexVector stableArgsort(const RealVector& v)
{
    return argsortOf(v);
}

IndexVector stableArgsort(const IndexVector& v)
{
    return argsortOf(v);
}

Eigen::Index argmaxFirst(const RealVector& v, Eigen::Index start, Eigen::Index length)
{
    eigen_assert(length > 0);
    const auto stretch = v.segment(start, length);
    Eigen::Index best = 0;
    // The strict comparison keeps the first of equal values: {2, 5, 5} gives 1.
    for (Eigen::Index i = 1; i < length; ++i)
        if (stretch[i] > stretch[best]) best = i;
    return best;
}

Eigen::Index argmaxFirst(const RealVector& v)
{
    return argmaxFirst(v, 0, v.size());
}

RealVector copySegment(const RealVector& v, Eigen::Index start, Eigen::Index length)
{
    return v.segment(start, length);
}

IndexVector indexRange(Eigen::Index n)
{
    eigen_assert(n >= 0);
    IndexVector range(n);
    std::iota(range.data(), range.data() + n, uint64_t(0));
    return range;
}

RealVector gather(const RealVector& v, const IndexVector& ix)
{
    RealVector w(ix.size());
    for (Eigen::Index k = 0; k < ix.size(); ++k)
    {
        // Checked while still unsigned, so a huge index fails here instead of turning negative in
        // the cast.
        eigen_assert(ix[k] < uint64_t(v.size()));
        w[k] = v[Eigen::Index(ix[k])];
    }
    return w;
}

} // namespace WaveAnalysis
