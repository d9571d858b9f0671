// Random recordings, rates and settings through the wavetable analyser: construction, frame
// selection, frames and positions. Header bytes: rate (2), FFTLen (2), refine ratio, count, L
// index, variant, mode, frame length; the rest are 16-bit samples. Failures must be exceptions.
#include "Core/Log/HB_STD_Log.h"
#include "Wavetable/WavetableAnalyser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

namespace
{

class NullSink : public HB_STD::LogSink
{
  public:
    void write(const char*, size_t) override {}
};

constexpr size_t kHeader = 10;
constexpr size_t kMaxSamples = 4000; // keeps one execution short

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NullSink sink;
    HB_STD::setLogSink(&sink);
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr; // the silent-window note
    (void)quiet;
    if (size < kHeader) return 0;
    const uint32_t rate = uint32_t(data[0] | data[1] << 8) * 8;      // 0 .. 524 kHz
    const uint32_t fftLen = uint32_t(data[2] | data[3] << 8) % 2600; // around the 2048 bound
    const double refine = double(data[4]) / 1000.0;
    const uint64_t count = data[5] % 40;
    const uint32_t L = uint32_t(200 + (data[6] % 8) * 300);
    const int variant = data[7] % 3;
    const unsigned mode = data[8] % 7;
    const uint64_t length = data[9] % 4 == 0 ? 0 : uint64_t(data[9]) * 8;
    const size_t numSamples = std::min((size - kHeader) / 2, kMaxSamples);
    WaveAnalysis::RealVector samples = WaveAnalysis::RealVector::Zero(Eigen::Index(numSamples));
    for (size_t i = 0; i < numSamples; ++i)
    {
        int16_t v;
        std::memcpy(&v, data + kHeader + 2 * i, 2);
        samples(Eigen::Index(i)) = v == -32768 ? std::nan("") : double(v);
    }
    try
    {
        WavetableAnalyser analyser(samples, 32, rate, fftLen, refine);
        const WaveAnalysis::IndexVector chosen = analyser.get_FrameIndices(count, L, variant, mode);
        analyser.get_Frames(chosen, length);
        analyser.get_FramePositions(chosen);
    }
    catch (const std::exception&)
    {
    }
    return 0;
}
