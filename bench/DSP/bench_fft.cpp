// The framework's 2048-point real FFT (copy into stack scratch, FFTW, repack and scale) against
// a bare fftwf_execute of the same size; their ratio is the cost of the packed layout.

#include "DSP/HB_FFT_Veclib.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <fftw3.h>

namespace
{

constexpr int kLog2n = 11;
constexpr int kN = 1 << kLog2n;

void fillTone(float* x)
{
    for (int i = 0; i < kN; ++i)
        x[i] = std::sin(0.01f * static_cast<float>(i)) + 0.25f * std::cos(0.3f * static_cast<float>(i));
}

void BM_HB_FFT_Forward2048(benchmark::State& state)
{
    HB_FFT fft;
    alignas(16) static float in[kN];
    alignas(16) static float out[kN];
    fillTone(in);
    for (auto _ : state)
    {
        fft.FFT(kLog2n, in, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HB_FFT_Forward2048);

void BM_HB_FFT_Inverse2048(benchmark::State& state)
{
    HB_FFT fft;
    alignas(16) static float spectrum[kN];
    alignas(16) static float out[kN];
    fillTone(out);
    fft.FFT(kLog2n, out, spectrum);
    for (auto _ : state)
    {
        fft.IFFT(kLog2n, spectrum, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HB_FFT_Inverse2048);

void BM_fftwf_execute_r2c2048(benchmark::State& state)
{
    HB_FFT::preparePlanner();
    float* in = fftwf_alloc_real(kN);
    fftwf_complex* out = fftwf_alloc_complex(kN / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kN, in, out, FFTW_ESTIMATE); // keeps its input
    fillTone(in);
    for (auto _ : state)
    {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}
BENCHMARK(BM_fftwf_execute_r2c2048);

} // namespace
