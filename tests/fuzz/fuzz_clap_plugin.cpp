// Drives the CLAP plug-in through its entry as a host would: one instance, created through
// clap_entry's factory and activated once, loads each input's state part and then processes its
// event part. Input layout: two bytes (little-endian) give the state's length n, the next n bytes
// are the state stream, and every following 8-byte record is one event: type selector, channel,
// key, time, then four value bytes; a record whose selector is 0xFF ends the current block, its
// value bytes giving the block's length. Channels and keys are taken as they come, out of range or
// not, and parameter ids are the published ones or anything else.
#include "q3host/Play/AudioThread.h"
#include "q3host/Check/CheckRecorder.h"
#include "q3host/Play/EventList.h"
#include "q3host/Clap/HostContext.h"

#include "FuzzQuietLog.h"
#include "Platform/clap/ClapExtensions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" const clap_plugin_entry clap_entry;

namespace
{

constexpr uint32_t kMaxBlock = 1024;

struct FuzzHost
{
    q3host::HostContext host;
    q3host::AudioThread audio;
    const clap_plugin* plugin = nullptr;
    std::vector<clap_id> params;
    std::vector<float> left, right;
    q3host::OutputEventList out;
};

FuzzHost& fuzzHost()
{
    static FuzzHost* h = []
    {
        setenv("HB_LOG_QUIET", "1", 1);
        fuzzsupport::silenceLog();
        auto* f = new FuzzHost;
        clap_entry.init("fuzz_clap_plugin");
        const auto* factory =
            static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
        const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, 0);
        f->plugin = factory->create_plugin(factory, f->host.host(), d->id);
        f->host.attach(f->plugin);
        f->plugin->init(f->plugin);
        f->plugin->activate(f->plugin, 48000.0, 1, kMaxBlock);
        const auto* params =
            static_cast<const clap_plugin_params*>(f->plugin->get_extension(f->plugin, CLAP_EXT_PARAMS));
        for (uint32_t i = 0; params && i < params->count(f->plugin); ++i)
        {
            clap_param_info info{};
            if (params->get_info(f->plugin, i, &info)) f->params.push_back(info.id);
        }
        f->left.resize(kMaxBlock);
        f->right.resize(kMaxBlock);
        return f;
    }();
    return *h;
}

void loadState(FuzzHost& f, const uint8_t* data, size_t size)
{
    const auto* state =
        static_cast<const clap_plugin_state*>(f.plugin->get_extension(f.plugin, CLAP_EXT_STATE));
    if (state == nullptr) return;
    struct Reader
    {
        const uint8_t* data;
        size_t size;
        size_t at;
    } reader{data, size, 0};
    // short reads of up to 97 bytes, as a host's stream may give them
    clap_istream stream{&reader,
                        [](const clap_istream* s, void* buffer, uint64_t want) -> int64_t
                        {
                            auto& r = *static_cast<Reader*>(s->ctx);
                            const size_t n = std::min<size_t>({want, r.size - r.at, 97});
                            std::memcpy(buffer, r.data + r.at, n);
                            r.at += n;
                            return static_cast<int64_t>(n);
                        }};
    state->load(f.plugin, &stream);
}

double value(const uint8_t* v)
{
    return static_cast<int8_t>(v[0]) / 32.0 + v[1] / 8192.0;
}

void addEvent(FuzzHost& f, const uint8_t* r, uint32_t frames, q3host::InputEventList& events)
{
    const uint32_t time = r[3] % frames;
    const auto channel = static_cast<int16_t>(static_cast<int8_t>(r[1]));
    const auto key = static_cast<int16_t>(r[2] >= 0xF0 ? -1 : r[2]);
    const clap_id param =
        !f.params.empty() && r[4] < 0xF0 ? f.params[(r[4] << 8 | r[5]) % f.params.size()] : r[4] << 24 | r[5];
    switch (r[0] % 6)
    {
    case 0:
    case 1:
    {
        clap_event_note n{{sizeof(n), time, 0, static_cast<uint16_t>(r[0] % 3), 0},
                          r[7] - 1,
                          0,
                          channel,
                          key,
                          r[6] / 127.0};
        events.add(n.header);
        break;
    }
    case 2:
    {
        clap_event_param_value p{
            {sizeof(p), time, 0, CLAP_EVENT_PARAM_VALUE, 0}, param, nullptr, -1, -1, -1, -1, value(r + 6)};
        events.add(p.header);
        break;
    }
    case 3:
    {
        clap_event_param_mod m{{sizeof(m), time, 0, CLAP_EVENT_PARAM_MOD, 0},
                               param,
                               nullptr,
                               r[7] - 1,
                               -1,
                               channel,
                               key,
                               value(r + 6)};
        events.add(m.header);
        break;
    }
    case 4:
    {
        clap_event_note_expression x{{sizeof(x), time, 0, CLAP_EVENT_NOTE_EXPRESSION, 0},
                                     r[4] % 9,
                                     r[7] - 1,
                                     0,
                                     channel,
                                     key,
                                     value(r + 5)};
        events.add(x.header);
        break;
    }
    default:
    {
        clap_event_midi m{
            {sizeof(m), time, 0, CLAP_EVENT_MIDI, 0}, 0, {static_cast<uint8_t>(r[4] | 0x80), r[5], r[6]}};
        events.add(m.header);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 20)) return 0;
    FuzzHost& f = fuzzHost();
    const size_t stateSize = std::min<size_t>(data[0] | data[1] << 8, size - 2);
    loadState(f, data + 2, stateSize);
    f.host.pumpMainThread();

    std::vector<std::pair<uint32_t, q3host::InputEventList>> blocks(1, {256, {}});
    for (size_t at = 2 + stateSize; at + 8 <= size; at += 8)
        if (data[at] == 0xFF)
            blocks.push_back({1 + (data[at + 4] | data[at + 5] << 8) % kMaxBlock, {}});
        else
            addEvent(f, data + at, blocks.back().first, blocks.back().second);
    f.audio.run(
        [&]
        {
            f.plugin->start_processing(f.plugin);
            for (auto& [frames, events] : blocks)
            {
                float* channels[2] = {f.left.data(), f.right.data()};
                clap_audio_buffer output{channels, nullptr, 2, 0, 0};
                clap_process process{-1, frames, nullptr,       nullptr,     &output,
                                     0,  1,      events.list(), f.out.list()};
                f.out.clear();
                f.plugin->process(f.plugin, &process);
                for (uint32_t i = 0; i < frames; ++i)
                    if (!(std::abs(f.left[i]) <= q3host::kOutputBound &&
                          std::abs(f.right[i]) <= q3host::kOutputBound))
                        std::abort(); // a runaway output is a finding too
            }
            f.plugin->stop_processing(f.plugin);
        },
        [&] { f.host.pumpMainThread(); });
    f.host.pumpMainThread();
    return 0;
}
