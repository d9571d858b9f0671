// paced_host PLUGIN SECONDS BLOCK: plays the bundle's first plug-in with no note, no state loaded
// (its start-up sound) and no editor, block after block at 48 kHz on an audio thread of its own
// that sleeps until each block is due, as a host's audio thread does; the main thread answers the
// plug-in's callback requests. silent_share.sh measures the audio thread's time. Built by that
// script: g++ -O2 -std=c++20 -I. bench/Profiling/paced/paced_host.cpp -o build/paced_host -ldl -lpthread

#include "Platform/clap/ClapCore.h"

#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;

std::atomic<bool> gCallbackAsked{false};

const clap_input_events kNoEvents{nullptr, [](const clap_input_events*) -> uint32_t { return 0; },
                                  [](const clap_input_events*, uint32_t) -> const clap_event_header*
                                  { return nullptr; }};
const clap_output_events kDropEvents{nullptr, [](const clap_output_events*, const clap_event_header*)
                                     { return true; }};

const clap_host kHost{CLAP_VERSION_1_2,
                      nullptr,
                      "paced_host",
                      "bench",
                      "",
                      "1.0",
                      [](const clap_host*, const char*) -> const void* { return nullptr; },
                      [](const clap_host*) {},
                      [](const clap_host*) {},
                      [](const clap_host*) { gCallbackAsked.store(true, std::memory_order_relaxed); }};

// Blocks of n frames until `seconds` of audio went by, each when it is due.
void play(const clap_plugin* plugin, double seconds, uint32_t n)
{
    if (!plugin->start_processing(plugin)) return;
    std::vector<float> left(n), right(n);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer out{channels, nullptr, 2, 0, 0};
    clap_process p{0, n, nullptr, nullptr, &out, 0, 1, &kNoEvents, &kDropEvents};
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    const long step = static_cast<long>(1e9 * n / kRate);
    for (long frames = 0; frames < static_cast<long>(seconds * kRate); frames += n)
    {
        plugin->process(plugin, &p);
        p.steady_time += n;
        due.tv_nsec += step;
        for (; due.tv_nsec >= 1000000000L; due.tv_nsec -= 1000000000L)
            ++due.tv_sec;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    }
    plugin->stop_processing(plugin);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) return std::fprintf(stderr, "usage: paced_host PLUGIN SECONDS BLOCK\n"), 2;
    const double seconds = std::atof(argv[2]);
    const auto block = static_cast<uint32_t>(std::atoi(argv[3]));
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const auto* entry =
        library ? static_cast<const clap_plugin_entry*>(dlsym(library, "clap_entry")) : nullptr;
    if (!entry || !entry->init(argv[1])) return std::fprintf(stderr, "paced_host: no CLAP entry\n"), 2;
    const auto* factory = static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_descriptor* descriptor = factory && factory->get_plugin_count(factory) > 0
                                                   ? factory->get_plugin_descriptor(factory, 0)
                                                   : nullptr;
    const clap_plugin* plugin =
        descriptor ? factory->create_plugin(factory, &kHost, descriptor->id) : nullptr;
    if (!plugin || !plugin->init(plugin) || block == 0 || !plugin->activate(plugin, kRate, 1, block))
        return std::fprintf(stderr, "paced_host: the plug-in did not start\n"), 2;
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            play(plugin, seconds, block);
            done.store(true, std::memory_order_release);
        });
    while (!done.load(std::memory_order_acquire))
    {
        if (gCallbackAsked.exchange(false, std::memory_order_relaxed)) plugin->on_main_thread(plugin);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    audio.join();
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    entry->deinit();
    return 0;
}
