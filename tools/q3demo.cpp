// Renders a short phrase through the engine into a WAV file: a few sine notes go in as the host's
// input, through the engine's block render, its main loop and a distortion module, and out as a
// 32-bit float WAV. Until the oscillators and the plug-in wrappers land, this is the whole road
// a host block takes.
//
// A newcomer sees one result line. The engine's log (the log set-up lines, the system report, the
// teardown lines) is shown only when asked for: run with HB_LOG_QUIET=0 (or create the log file on
// the Desktop, see README.md) to see it.
#include "Core/HB_STD_Log.h"
#include "DSP/HB_WaveFileWriter.h"
#include "Effects/HB_Distortion.h"
#include "Engine/HB_AudioManager.h"
#include "Engine/HB_GlobalData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kSampleRate = 48000;
constexpr int kBlock = 256; // samples per host block
constexpr double kPi = 3.14159265358979323846;

class DemoEngine : public HB_AudioMan
{
  public:
    DemoEngine() : HB_AudioMan(nullptr, 16, 0) {}
    void createModules() override { addModule(new HB_DistortionPellor(this, "Dist3: Distortion 3", false)); }
};

// A phrase of notes (MIDI note, length in seconds), each a sine with a short fade in and out.
std::vector<float> phrase()
{
    const struct
    {
        int note;
        double seconds;
    } notes[] = {{57, 0.3}, {60, 0.3}, {64, 0.3}, {69, 0.6}, {64, 0.3}, {67, 0.9}};
    std::vector<float> out;
    for (const auto& n : notes)
    {
        const double hz = 440.0 * std::pow(2.0, (n.note - 69) / 12.0);
        const int frames = static_cast<int>(n.seconds * kSampleRate);
        for (int i = 0; i < frames; ++i)
        {
            const double fade = std::min(1.0, std::min(i, frames - i) / (0.01 * kSampleRate));
            out.push_back(static_cast<float>(0.9 * fade * std::sin(2.0 * kPi * hz * i / kSampleRate)));
        }
    }
    return out;
}

// Unless the user chose with HB_LOG_QUIET, the log stays quiet. The log's one-time set-up (the search
// for a log file on the Desktop) prints to the standard error stream whatever the quiet switch says,
// so the first message is sent here with that stream pointed at /dev/null for its duration.
void quietLogUnlessAsked()
{
    if (std::getenv("HB_LOG_QUIET") != nullptr) return;
    setenv("HB_LOG_QUIET", "1", 0);
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (saved < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0)
    {
        if (saved >= 0) close(saved);
        if (null >= 0) close(null);
        return;
    }
    HB_STD::debugPrint("q3demo: the log is quiet; HB_LOG_QUIET=0 shows it");
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(null);
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "build/demo.wav";
    quietLogUnlessAsked();
    DemoEngine engine;
    engine.engage();
    globalData& g = *engine.getGlobalData();
    g.sampleRate = kSampleRate;
    g.samplePeriod = 1.f / kSampleRate;
    g.sampleRateD = kSampleRate;
    g.samplePeriodD = 1.0 / kSampleRate;
    engine.reset();

    const std::vector<float> input = phrase();
    std::vector<float> left(input.size() + kBlock), right(input.size() + kBlock);
    std::vector<float> in(left.size(), 0.f);
    std::copy(input.begin(), input.end(), in.begin());
    for (size_t at = 0; at + kBlock <= in.size(); at += kBlock)
    {
        g.numSamples = kBlock;
        g.inputs[0] = g.inputs[1] = in.data() + at;
        g.outputs[0] = left.data() + at;
        g.outputs[1] = right.data() + at;
        engine.render();
    }

    HB_WaveFileWriter wav;
    float* channels[2] = {left.data(), right.data()};
    if (!wav.open(path, kSampleRate, 2) || !wav.write(channels, static_cast<long>(left.size())))
    {
        std::fprintf(stderr, "could not write %s\n", path);
        return 1;
    }
    float peak = 0.f;
    for (float s : left)
        peak = std::max(peak, std::fabs(s));
    std::printf("rendered %.2f s through the engine into %s (peak %.3f)\n",
                static_cast<double>(left.size()) / kSampleRate, path, static_cast<double>(peak));
    std::fflush(stdout);
    return 0;
}
