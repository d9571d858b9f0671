// Wavetable scripts and files: a 256-frame Wave and Spectrum of one sine, loading a 256-frame
// module preset, importing a 256-frame WAV file, and the curve editor's one-frame scripts.

#include "Wavetable/HB_WavLoader.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// A folder below the temporary one with a 256-frame preset and the wavetable it imports.
struct BenchFiles
{
    std::string folder;
    std::string preset;
    std::string importer;

    BenchFiles()
    {
        folder = (std::filesystem::temp_directory_path() / ("q3_bench_wavetable_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        preset = folder + "/table.qvm";
        std::ofstream(preset) << "Info 'bench'\nWave 'sin(2*pi*phase)*(1-table)'\nSpectrum Lowest=2 Highest=40 "
                                 "Value='input/index' Blend=Add\nNormalize Metric=peak\n";
        HB_WavLoader writer;
        writer.setPath(preset.c_str());
        writer.executeScript(256, 2048, "Wave 'sin(2*pi*phase*(1+table))'\nExport Value='table.wav'", nullptr);
        importer = folder + "/import.qvm";
        std::ofstream(importer) << "Import Value='table.wav'\n";
    }
    ~BenchFiles() { std::filesystem::remove_all(folder); }
};

BenchFiles& benchFiles()
{
    static BenchFiles files;
    return files;
}

void runScript(benchmark::State& state, int frames, const char* script)
{
    for (auto _ : state)
    {
        HB_WavLoader loader;
        benchmark::DoNotOptimize(loader.executeScript(frames, 2048, script, nullptr));
    }
}

void BM_Wave256(benchmark::State& state)
{
    runScript(state, 256, "Wave 'sin(2*pi*phase)'");
}

void BM_Spectrum256(benchmark::State& state)
{
    runScript(state, 256, "Spectrum 'sin(2*pi*phase)'");
}

void BM_LoadModulePreset256(benchmark::State& state)
{
    const std::string& path = benchFiles().preset;
    for (auto _ : state)
    {
        HB_WavLoader loader;
        benchmark::DoNotOptimize(loader.loadModulePreset(path.c_str(), 256, 2048, nullptr));
    }
}

void BM_ImportWav256(benchmark::State& state)
{
    const std::string& path = benchFiles().importer;
    for (auto _ : state)
    {
        HB_WavLoader loader;
        benchmark::DoNotOptimize(loader.loadModulePreset(path.c_str(), 256, 2048, nullptr));
    }
}

// What the curve editor and the curve paste run: one frame, a curve text.
void BM_CurveEditorScript(benchmark::State& state)
{
    runScript(state, 1,
              "Curve ID=1\nPX XY='0/0'\nPX XY='3F000000/3F800000'\nPX XY='3F800000/0'\n"
              "Wave 'curve(1, phase)'\nNormalize Metric=peak");
}

} // namespace

BENCHMARK(BM_Wave256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spectrum256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadModulePreset256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWav256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurveEditorScript)->Unit(benchmark::kMillisecond);
