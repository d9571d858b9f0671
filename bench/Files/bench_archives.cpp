// Sound archives: packing a folder of Q3_BENCH_ARCHIVE_MB megabytes (default 100) in 5,000 files
// into a sound set, installing that set onto empty folders and again onto identical ones, and
// listing an archive of the largest accepted entry count. Each reports its peak resident memory
// (which should stay near the largest entry, not the archive) and the longest time the progress
// reporter went without a change (aim: under a second).

#include "Archives/HB_FileArchiveInstall.h"
#include "Archives/HB_FileArchivePack.h"
#include "Archives/HB_FileArchiveZip.h"
#include "BenchUserDomain.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace
{

namespace fs = std::filesystem;
using namespace HB_FileArchive;

// The total size is divided by this with the remainder dropped: 104,857,600 bytes give 20,971 per
// file.
constexpr int kFiles = 5000;

// The shift turns megabytes into bytes. Text that is not a number reads as 0 and leads to empty
// presets.
size_t totalBytes()
{
    const char* text = std::getenv("Q3_BENCH_ARCHIVE_MB");
    return size_t(text ? std::atoi(text) : 100) << 20;
}

// The temporary user domain must be set up before XDG_DATA_HOME is read, and the static makes that
// happen once, on first use. The archives lie beside the data folder, not in it, so they survive
// when a benchmark deletes that folder.
fs::path benchRoot()
{
    static const fs::path root = []
    {
        benchsupport::useTemporaryUserDomain();
        return fs::path(std::getenv("XDG_DATA_HOME")).parent_path() / "archives";
    }();
    return root;
}

// The source folder: config.json and 5,000 presets of pseudo-random bytes in 50 banks.
fs::path sourceFolder()
{
    // Written on the first call only; later calls just return the path. Callers make that first
    // call before their timed loop.
    static const fs::path folder = []
    {
        const fs::path set = benchRoot() / "Bench";
        fs::create_directories(set);
        std::ofstream(set / "config.json")
            << R"({"type": "ostrel-soundset", "manufacturer": "Ostrel", "main_product": "Quenta3",
                  "sub_product": "Quenta3", "min_product_version": "1.0", "title": "Bench", "revision": 1})";
        // The fixed seed gives the same bytes in each run, so compression results stay comparable.
        std::mt19937 random(7);
        std::vector<char> bytes(totalBytes() / kFiles);
        for (int i = 0; i < kFiles; ++i)
        {
            // File 123 goes into "Bank 23", which makes 100 files per bank.
            const fs::path bank = set / "Presets/Quenta3" / ("Bank " + std::to_string(i % 50));
            fs::create_directories(bank);
            for (char& b : bytes)
                b = char(random() % 64); // compresses somewhat, as presets do
            std::ofstream(bank / ("P" + std::to_string(i) + ".vqp"), std::ios::binary)
                .write(bytes.data(), bytes.size());
        }
        return set;
    }();
    return folder;
}

// Watches a reporter from another thread and keeps the longest time without any change.
class ProgressWatch
{
  public:
    // The thread starts in the initialiser and uses the members at once. It holds its own share of
    // the reporter, which therefore outlives the watch if needed.
    explicit ProgressWatch(const std::shared_ptr<HB_DisplayInfo::SingleReporterProgress>& progress)
        : mThread(
              [this, progress]
              {
                  auto last = std::chrono::steady_clock::now();
                  std::pair<std::string, float> seen;
                  while (!mStop)
                  {
                      const std::pair<std::string, float> now{progress->getText(), progress->getPercent()};
                      const auto time = std::chrono::steady_clock::now();
                      // A new text or a new percentage counts as a sign of life. If the last
                      // change came at 2.0 s and it is now 2.6 s, the silence so far is 0.6 s.
                      if (now != seen)
                      {
                          seen = now;
                          last = time;
                      }
                      // Only this thread writes the value, so loading and storing it in two steps
                      // loses nothing.
                      mLongest =
                          std::max(mLongest.load(), std::chrono::duration<double>(time - last).count());
                      // Gaps are measured to about 5 ms, and a change that is reverted between two
                      // looks goes unseen.
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  }
              })
    {
    }
    // Must be called exactly once before the watch is destroyed: destroying a thread that was not
    // joined ends the program, and joining twice throws. The result is read after the join, so it
    // includes the silence between the last change and the stop.
    double stop()
    {
        mStop = true;
        mThread.join();
        return mLongest;
    }

  private:
    std::atomic<bool> mStop{false};
    std::atomic<double> mLongest{0.0};
    // Declared last, so that both atomics are initialised before the thread reads them.
    std::thread mThread;
};

// Linux gives ru_maxrss in kilobytes. It is the peak of the whole process so far and does not
// fall, so a later benchmark also shows the peaks of those before it.
double peakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Packs once and returns the path from then on. The install benchmarks call it before their loops,
// which keeps the packing out of their time.
fs::path packedSet()
{
    static const fs::path archive = []
    {
        auto context = std::make_shared<PackThreadContext>();
        auto progress = std::make_shared<HB_DisplayInfo::SingleReporterProgress>();
        packFolders(typeSoundSet, {sourceFolder()}, benchRoot() / "packed", Verbose::no, progress, context);
        return benchRoot() / "packed" / "Bench.ostrel-soundset";
    }();
    return archive;
}

void BM_PackFolder(benchmark::State& state)
{
    // Builds the source folder outside the timed loop.
    sourceFolder();
    for (auto _ : state)
    {
        // Removes what an earlier round packed, so that packing starts without existing output.
        // This removal is part of the measured time.
        fs::remove_all(benchRoot() / "pack-out");
        auto context = std::make_shared<PackThreadContext>();
        auto progress = std::make_shared<HB_DisplayInfo::SingleReporterProgress>();
        ProgressWatch watch(progress);
        benchmark::DoNotOptimize(packFolders(typeSoundSet, {sourceFolder()}, benchRoot() / "pack-out",
                                             Verbose::no, progress, context));
        state.counters["silentS"] = watch.stop();
    }
    state.counters["MB"] = double(totalBytes() >> 20);
    state.counters["peakRSS_MB"] = peakResidentMB();
}

// One installation with a fresh context and reporter. It runs on a thread of its own, so the join
// must come before the watch is stopped and before the error count is read.
void runInstall(benchmark::State& state)
{
    auto context = std::make_shared<InstallThreadContext>();
    context->manufacturer = "Ostrel";
    context->mainProduct = "Quenta3";
    context->subProduct = "Quenta3";
    auto progress = std::make_shared<HB_DisplayInfo::SingleReporterProgress>();
    ProgressWatch watch(progress);
    context->thread = install({packedSet()}, Verbose::no, progress, context, {});
    context->thread->join();
    state.counters["silentS"] = watch.stop();
    if (context->errorCount != 0) state.SkipWithError(context->firstError.c_str());
}

void BM_InstallOntoEmptyFolders(benchmark::State& state)
{
    packedSet();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Both variables point into the temporary domain by now, because packedSet has gone
        // through benchRoot. Deleting is kept out of the measured time.
        fs::remove_all(fs::path(std::getenv("XDG_DATA_HOME")));
        fs::remove_all(fs::path(std::getenv("XDG_DATA_DIRS")));
        state.ResumeTiming();
        runInstall(state);
    }
    state.counters["peakRSS_MB"] = peakResidentMB();
}

// Nothing is deleted here. The files it meets are those left by the benchmark for empty folders,
// so that one must stay registered before it.
void BM_InstallOntoIdenticalFolders(benchmark::State& state)
{
    packedSet();
    for (auto _ : state)
        runInstall(state);
    state.counters["peakRSS_MB"] = peakResidentMB();
}

void BM_ListLargestArchive(benchmark::State& state)
{
    const fs::path archive = benchRoot() / "many.zip";
    // The archive is built on first use and kept for later calls. Its entries are directories
    // without data, so loading it is about the entry list alone.
    if (!fs::exists(archive))
    {
        ZIP::Writer writer(".zip");
        writer.create(archive);
        for (uint64_t i = 0; i < kMaxEntries; ++i)
            writer.addDirectory("Folder " + std::to_string(i));
        writer.close();
    }
    for (auto _ : state)
    {
        // A new reader per round, so no entries carry over from the round before.
        ZIP::Reader reader;
        benchmark::DoNotOptimize(reader.load(archive));
        state.counters["entries"] = double(reader.getEntries().size());
    }
}

} // namespace

// Real time is used because the install work runs on another thread, whose processor time would
// not count towards this one. The same holds for the install benchmarks below.
BENCHMARK(BM_PackFolder)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_InstallOntoEmptyFolders)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_InstallOntoIdenticalFolders)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ListLargestArchive)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
