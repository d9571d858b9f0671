#include "DSP/HB_FFT_Veclib.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fftw3.h>
#include <mutex>

namespace
{

// Sizes up to 2^11 (the usual wave frame) need only a small stack area.
constexpr int kSmallLog2n = 11;

bool isAligned16(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// The scratch of one transform: the samples and the N/2 + 1 complex bins in separate areas. The
// plans were made on 64-byte aligned areas, and FFTW's new-array execution needs the same
// alignment here.
template <int kMaxSamples> struct alignas(64) Scratch
{
    float samples[kMaxSamples + 16]; // + 16 keeps bins on a 64-byte boundary
    float bins[kMaxSamples + 2];
};

// FFTW's bins (re, im interleaved, unscaled DFT with e^-i) into the packed, 2/N-scaled layout.
void packSpectrum(int n, const float* bins, float* out) noexcept
{
    const int h = n / 2;
    const float scale = 2.0f / static_cast<float>(n); // exact: n is a power of two
    for (int j = 0; j < h; ++j)
        out[j] = bins[2 * j] * scale;
    out[h] = -bins[2 * h] * scale; // Nyquist takes the unused sine slot of bin 0
    for (int j = 1; j < h; ++j)
        out[h + j] = -bins[2 * j + 1] * scale;
}

// The packed layout into FFTW's bins, halved so that the unscaled c2r gives back the samples.
void unpackSpectrum(int n, const float* in, float* bins) noexcept
{
    const int h = n / 2;
    bins[0] = in[0] * 0.5f;
    bins[1] = 0.0f;
    for (int j = 1; j < h; ++j)
    {
        bins[2 * j] = in[j] * 0.5f;
        bins[2 * j + 1] = -in[h + j] * 0.5f;
    }
    bins[2 * h] = -in[h] * 0.5f;
    bins[2 * h + 1] = 0.0f;
}

// Buffered plans allocate their buffer inside every execute, and the transforms run on the audio
// thread and the voice workers. FFTW_NO_BUFFERING alone does not keep its buffered codelets out of
// in-place plans (without SIMD codelets a 2048-point in-place c2r copies through a 66 KB heap
// buffer), so every plan is out of place.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE | FFTW_NO_BUFFERING;

std::atomic<bool> gPortablePlans{false};

template <int kMaxSamples> void runForward(fftwf_plan plan, int n, const float* in, float* out) noexcept
{
    Scratch<kMaxSamples> scratch;
    std::memcpy(scratch.samples, in, sizeof(float) * static_cast<size_t>(n));
    fftwf_execute_dft_r2c(plan, scratch.samples, reinterpret_cast<fftwf_complex*>(scratch.bins));
    packSpectrum(n, scratch.bins, out);
}

template <int kMaxSamples> void runInverse(fftwf_plan plan, int n, const float* in, float* out) noexcept
{
    Scratch<kMaxSamples> scratch;
    unpackSpectrum(n, in, scratch.bins);
    fftwf_execute_dft_c2r(plan, reinterpret_cast<fftwf_complex*>(scratch.bins), scratch.samples);
    std::memcpy(out, scratch.samples, sizeof(float) * static_cast<size_t>(n));
}

// A transform of a size its owner never prepared: the module that needs it must prepare it when
// built, since planning on the thread that transforms would allocate there.
void notPrepared(int log2n) noexcept
{
    HB_STD::debugPrint("%s (%d)", HB_ASSERT_TEXT("HB_FFT: transform of a size not prepared"), log2n);
}

// FFTW's choice for the 2048-point plans of kPlanFlags (the wave frame every instance plans when
// built), as fftwf_export_wisdom_to_string gives it after planning both directions on 64-byte
// aligned areas. Searching for that choice costs the planner about 12 M instructions; with the
// answer known it only builds the plan, the very plan the search would pick, for every size and
// kind. An FFTW other than the one this was taken from refuses it (the set of its solvers is part
// of the text), and one whose CPU lacks a codelet named here finds the entry unusable and
// searches: either way the plans are those of a search.
constexpr const char* kStoredChoices = R"((fftw-3.3.10 fftwf_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 #xeb6e8fdf
  (fftwf_codelet_r2cf_2 2 #x31fff #x31fff #x0 #xc4589152 #x2c904887 #x3df0c9d3 #x054d1070)
  (fftwf_codelet_t1buv_8_avx 0 #x30fff #x30fff #x0 #x7356a251 #x02b2101a #x4fed3e7b #x726e437b)
  (fftwf_codelet_r2cfII_2 2 #x31fff #x31fff #x0 #xf4706e13 #x6e8bbca0 #x9c704b36 #x8e8181fc)
  (fftwf_codelet_hc2cfdftv_2_sse2 0 #x31fff #x31fff #x0 #xc447d79d #x3bb36c12 #x2e7c8386 #xc241521c)
  (fftwf_codelet_n1bv_64_avx 0 #x30fff #x30fff #x0 #x715ef0a8 #xc79ee043 #x98eccd5c #x1793ba02)
  (fftwf_codelet_t3fv_32_avx 0 #x31fff #x31fff #x0 #xc6ca45ce #xf08c5f4a #x61a53ade #xe5e374c8)
  (fftwf_dft_vrank_geq1_register 0 #x30fff #x30fff #x0 #x1f171915 #x8a24d995 #x810c932e #x72e72984)
  (fftwf_codelet_r2cbIII_4 2 #x30fff #x30fff #x0 #x7a0f799d #xc61ee757 #xbb67be9f #x59133af5)
  (fftwf_codelet_r2cb_4 2 #x30fff #x30fff #x0 #xa95df113 #x53c5e05c #x845f345e #x5e7b61ca)
  (fftwf_codelet_hc2cbdftv_4_sse2 0 #x30fff #x30fff #x0 #x1f5f22d9 #xed218381 #x10c9c094 #xe9e7bb90)
  (fftwf_codelet_n2fv_32_avx 0 #x31fff #x31fff #x0 #x407181dc #x8a77cb1e #xa88df8c5 #xa32373b5)
))";

} // namespace

void HB_FFT::preparePlanner()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       fftwf_make_planner_thread_safe();
                       takeStoredChoices();
                   });
}

bool HB_FFT::takeStoredChoices() noexcept
{
    return fftwf_import_wisdom_from_string(kStoredChoices) != 0;
}

namespace
{

constexpr int kPlanSizes = HB_FFT::kMaxLog2n - HB_FFT::kMinLog2n + 1;

struct PlanSet
{
    fftwf_plan forward[kPlanSizes]{};
    fftwf_plan inverse[kPlanSizes]{};
};

struct PlanPair
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

// Plans stay read-only once made and every object would make the same ones, so all objects share
// one set per kind (portable or not), each size made by the first object that needs it and kept for
// the process's life: planning every size took longer than the rest of an engine's construction.
PlanPair sharedPlans(bool portable, int log2n)
{
    static std::mutex lock;
    static PlanSet sets[2];
    std::lock_guard<std::mutex> guard(lock);
    PlanSet& set = sets[portable ? 1 : 0];
    const int i = log2n - HB_FFT::kMinLog2n;
    if (set.forward[i] == nullptr || set.inverse[i] == nullptr)
    {
        HB_FFT::preparePlanner();
        const int n = 1 << log2n;
        float* samples = fftwf_alloc_real(static_cast<size_t>(n) + 2);
        float* area = fftwf_alloc_real(static_cast<size_t>(n) + 2);
        if (samples == nullptr || area == nullptr)
            HB_STD::debugPrint("HB_FFT: no memory to plan the transforms");
        else
        {
            const unsigned flags = kPlanFlags | (portable ? FFTW_NO_SIMD : 0u);
            auto* bins = reinterpret_cast<fftwf_complex*>(area);
            if (set.forward[i] == nullptr) set.forward[i] = fftwf_plan_dft_r2c_1d(n, samples, bins, flags);
            if (set.inverse[i] == nullptr) set.inverse[i] = fftwf_plan_dft_c2r_1d(n, bins, samples, flags);
            if (set.forward[i] == nullptr || set.inverse[i] == nullptr)
                HB_STD::debugPrint("HB_FFT: no plan for %d points", n);
        }
        fftwf_free(samples); // FFTW's free takes null
        fftwf_free(area);
    }
    return {set.forward[i], set.inverse[i]};
}

} // namespace

HB_FFT::HB_FFT(NoPlans) : mPortable(gPortablePlans.load())
{
    try
    {
        for (float*& work : mWork)
        {
            work = static_cast<float*>(
                HB_STD::trackedMalloc(sizeof(float) * kWorkBufferSize, 16, __FILE__, __LINE__));
            if (work != nullptr) std::fill_n(work, kWorkBufferSize, 0.0f);
        }
    }
    catch (...)
    {
        if (mWork[0] != nullptr) HB_STD::trackedFree(mWork[0], __FILE__, __LINE__);
        throw;
    }
}

HB_FFT::HB_FFT() : HB_FFT(kNoPlans)
{
    for (int log2n = kMinLog2n; log2n <= kMaxLog2n; ++log2n)
        prepareTransforms(log2n);
}

void HB_FFT::prepareTransforms(int log2n)
{
    if (log2n < kMinLog2n || log2n > kMaxLog2n) return;
    const int i = log2n - kMinLog2n;
    if (mForward[i].load(std::memory_order_acquire) != nullptr) return;
    const PlanPair plans = sharedPlans(mPortable, log2n);
    // the inverse first: a reader that sees the forward plan finds both
    mInverse[i].store(plans.inverse, std::memory_order_release);
    mForward[i].store(plans.forward, std::memory_order_release);
}

bool HB_FFT::isPrepared(int log2n) const noexcept
{
    if (log2n < kMinLog2n || log2n > kMaxLog2n) return false;
    return mForward[log2n - kMinLog2n].load(std::memory_order_acquire) != nullptr;
}

void HB_FFT::setPortablePlans(bool portable) noexcept
{
    gPortablePlans.store(portable);
}

HB_FFT::~HB_FFT()
{
    for (float* work : mWork)
        if (work != nullptr) HB_STD::trackedFree(work, __FILE__, __LINE__);
}

void HB_FFT::FFT(int log2n, const float* inSample, float* out) const noexcept
{
    if (!isAligned16(inSample))
    {
        // a failed assertion, but transforms run on audio threads: logged, never thrown
        HB_STD::debugPrint("%s", HB_ASSERT_TEXT("HB_AudioMan::FFT(): inSample must be sse aligned!"));
        return;
    }
    if (log2n < kMinLog2n || log2n > kMaxLog2n || inSample == nullptr || out == nullptr) return;
    fftwf_plan plan = mForward[log2n - kMinLog2n].load(std::memory_order_acquire);
    if (plan == nullptr) return notPrepared(log2n);
    const int n = 1 << log2n;
    if (log2n <= kSmallLog2n)
        runForward<1 << kSmallLog2n>(plan, n, inSample, out);
    else
        runForward<1 << kMaxLog2n>(plan, n, inSample, out);
}

void HB_FFT::IFFT(int log2n, const float* in, float* out) const noexcept
{
    if (log2n < kMinLog2n || log2n > kMaxLog2n || in == nullptr || out == nullptr) return;
    fftwf_plan plan = mInverse[log2n - kMinLog2n].load(std::memory_order_acquire);
    if (plan == nullptr) return notPrepared(log2n);
    const int n = 1 << log2n;
    if (log2n <= kSmallLog2n)
        runInverse<1 << kSmallLog2n>(plan, n, in, out);
    else
        runInverse<1 << kMaxLog2n>(plan, n, in, out);
}

void HB_FFT::getWorkBuffers(float** first, float** second, float** secondUpper) const noexcept
{
    if (first != nullptr) *first = mWork[0];
    if (second != nullptr) *second = mWork[1];
    if (secondUpper != nullptr) *secondUpper = mWork[1] != nullptr ? mWork[1] + kWorkBufferSize / 2 : nullptr;
}
