// Wavetable scripts and WAV files from outside. The first byte picks the road: even runs the rest
// as a script over (second byte % 8 + 1) frames, as pasted text with no folder; odd writes the
// rest to a file and reads it as a WAV file, once as it is and once resampled.
#include "Core/Log/HB_STD_Log.h"
#include "Wavetable/HB_WavLoader.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{

class NullSink : public HB_STD::LogSink
{
  public:
    void write(const char*, size_t) override {}
};

const std::string& wavePath()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz_wavetable_" + std::to_string(getpid()) + ".wav"))
            .string();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NullSink sink;
    HB_STD::setLogSink(&sink);
    if (size < 2) return 0;
    if (data[0] % 2 == 0)
    {
        const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
        HB_WavLoader loader;
        float progress = 0.0f;
        loader.executeScript(data[1] % 8 + 1, 2048, text.c_str(), &progress);
        return 0;
    }
    FILE* file = std::fopen(wavePath().c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    HB_WavFile wav;
    wav.load(wavePath().c_str());
    if (wav.numSamples() < 100000) wav.loadAtRate(wavePath().c_str(), 44100);
    return 0;
}
