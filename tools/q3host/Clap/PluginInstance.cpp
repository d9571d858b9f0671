#include "q3host/Clap/PluginInstance.h"

#include "q3host/Play/AudioThread.h"
#include "q3host/Clap/ClapLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace q3host
{

namespace
{
constexpr double kTransportTempo = 120.0;
constexpr size_t kNoteEndRoom = 4096; // note ends kept per render

double cpuSeconds(clockid_t clock) noexcept
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}


clap_event_transport playingTransport(int64_t frame, double rate) noexcept
{
    clap_event_transport t{};
    t.header = {sizeof(clap_event_transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
              CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
              CLAP_TRANSPORT_IS_PLAYING;
    const double seconds = static_cast<double>(frame) / rate;
    const double beats = seconds * kTransportTempo / 60.0;
    t.song_pos_beats = static_cast<clap_beattime>(beats * static_cast<double>(CLAP_BEATTIME_FACTOR));
    t.song_pos_seconds = static_cast<clap_sectime>(seconds * static_cast<double>(CLAP_SECTIME_FACTOR));
    t.tempo = kTransportTempo;
    t.bar_number = static_cast<int32_t>(beats / 4.0);
    t.bar_start = static_cast<clap_beattime>(t.bar_number * 4.0 * static_cast<double>(CLAP_BEATTIME_FACTOR));
    t.tsig_num = 4;
    t.tsig_denom = 4;
    return t;
}
} // namespace

PluginInstance::PluginInstance(const ClapLibrary& library, AudioThread& audio, int lanes)
    : mLibrary(library), mAudio(audio), mOutEvents(std::make_unique<OutputEventList>())
{
    mHost.offerLanes(lanes);
}

PluginInstance::~PluginInstance()
{
    if (mPlugin == nullptr) return;
    deactivate();
    mHost.attach(nullptr);
    mPlugin->destroy(mPlugin);
}

bool PluginInstance::create(const std::string& pluginId)
{
    const clap_plugin_descriptor* descriptor = mLibrary.find(pluginId);
    if (mLibrary.factory() == nullptr || descriptor == nullptr)
    {
        mError = pluginId.empty() ? "the library offers no plug-in" : "no plug-in with id " + pluginId;
        return false;
    }
    mPlugin = mLibrary.factory()->create_plugin(mLibrary.factory(), mHost.host(), descriptor->id);
    if (mPlugin == nullptr)
    {
        mError = std::string("create_plugin refused ") + descriptor->id;
        return false;
    }
    mHost.attach(mPlugin);
    if (!mPlugin->init(mPlugin))
    {
        mError = std::string("init failed for ") + descriptor->id;
        mHost.attach(nullptr);
        mPlugin->destroy(mPlugin);
        mPlugin = nullptr;
        return false;
    }
    mHost.pumpMainThread();
    return true;
}

void PluginInstance::preparePorts(uint32_t maxFrames)
{
    const auto* ports = extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    auto describe = [&](bool input, std::vector<Port>& out)
    {
        out.clear();
        const uint32_t count = ports ? std::min<uint32_t>(ports->count(mPlugin, input), 16) : (input ? 0 : 1);
        for (uint32_t i = 0; i < count; ++i)
        {
            clap_audio_port_info info{};
            Port port;
            port.channels = 2;
            if (ports && ports->get(mPlugin, i, input, &info))
                port.channels = std::clamp<uint32_t>(info.channel_count, 1, 64);
            port.scratch.assign(port.channels, std::vector<float>(maxFrames, 0.f));
            for (auto& channel : port.scratch)
                port.pointers.push_back(channel.data());
            out.push_back(std::move(port));
        }
    };
    describe(true, mInputs);
    describe(false, mOutputs);
}

bool PluginInstance::activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    if (mPlugin == nullptr || mActive) return false;
    preparePorts(maxFrames);
    mActive = mPlugin->activate(mPlugin, sampleRate, minFrames, maxFrames);
    mHost.pumpMainThread();
    if (!mActive) return false;
    mSampleRate = sampleRate;
    mMaxFrames = maxFrames;
    return true;
}

void PluginInstance::deactivate()
{
    if (!mActive) return;
    mPlugin->deactivate(mPlugin);
    mActive = false;
    mHost.pumpMainThread();
}

RenderResult PluginInstance::render(const std::vector<BlockPlan>& blocks, size_t timedFrom, const EnoughRendered& enough)
{
    RenderResult result;
    if (!mActive) return result;
    uint64_t total = 0;
    for (const auto& block : blocks)
        total += block.frames;
    const uint32_t channels = mOutputs.empty() ? 0 : mOutputs[0].channels;
    result.channels.assign(channels, std::vector<float>(total, 0.f));
    result.noteEnds.reserve(kNoteEndRoom);
    mAudio.run([&] { processBlocks(blocks, timedFrom, enough, result); }, [this] { mHost.pumpMainThread(); });
    mHost.pumpMainThread();
    return result;
}

void PluginInstance::processBlocks(const std::vector<BlockPlan>& blocks, size_t timedFrom,
                                   const EnoughRendered& enough, RenderResult& result) noexcept
{
    result.wrongThread = !HostContext::isAudioThread();
    clap_audio_buffer inputs[16]{};
    clap_audio_buffer outputs[16]{};
    for (size_t i = 0; i < mInputs.size(); ++i)
        inputs[i] = {mInputs[i].pointers.data(), nullptr, mInputs[i].channels, 0, 0};
    for (size_t i = 0; i < mOutputs.size(); ++i)
        outputs[i] = {mOutputs[i].pointers.data(), nullptr, mOutputs[i].channels, 0, 0};
    float* mainOut[64]{};
    if (!mOutputs.empty()) outputs[0].data32 = mainOut;

    if (!mPlugin->start_processing(mPlugin)) result.errorBlocks++;
    int64_t frame = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const BlockPlan& block = blocks[b];
        const uint32_t frames = std::min(block.frames, mMaxFrames);
        for (size_t c = 0; c < result.channels.size(); ++c)
            mainOut[c] = result.channels[c].data() + frame;
        const clap_event_transport transport = playingTransport(frame, mSampleRate);
        mOutEvents->clear();
        clap_process process{};
        process.steady_time = frame;
        process.frames_count = frames;
        process.transport = block.transport ? &transport : nullptr;
        process.audio_inputs = inputs;
        process.audio_inputs_count = static_cast<uint32_t>(mInputs.size());
        process.audio_outputs = outputs;
        process.audio_outputs_count = static_cast<uint32_t>(mOutputs.size());
        process.in_events = block.events.list();
        process.out_events = mOutEvents->list();
        const bool timed = b >= timedFrom;
        if (b == timedFrom)
        {
            result.sleptWaits = -voluntarySwitches();
            result.allThreadsCpuSeconds = -cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            mHost.resetLaneProfile();
        }
        const double before = timed ? cpuSeconds(CLOCK_THREAD_CPUTIME_ID) : 0.0;
        const auto wallBefore =
            timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        if (mPlugin->process(mPlugin, &process) == CLAP_PROCESS_ERROR) result.errorBlocks++;
        mOutEvents->forEach(
            [&](const clap_event_header& e)
            {
                if (e.space_id != CLAP_CORE_EVENT_SPACE_ID || e.type != CLAP_EVENT_NOTE_END ||
                    e.size < sizeof(clap_event_note) || result.noteEnds.size() == result.noteEnds.capacity())
                    return; // the reserved room is full: the audio thread does not allocate
                clap_event_note end;
                std::memcpy(&end, &e, sizeof(end));
                end.header.time += static_cast<uint32_t>(frame);
                result.noteEnds.push_back(end);
            });
        if (timed)
        {
            result.processCpuSeconds += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
            result.processWallSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        }
        frame += block.frames;
        if (enough && enough(result, static_cast<uint64_t>(frame)))
        {
            for (auto& channel : result.channels)
                channel.resize(static_cast<size_t>(frame));
            break;
        }
    }
    if (timedFrom < blocks.size())
    {
        result.allThreadsCpuSeconds += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        result.sleptWaits += voluntarySwitches();
    }
    result.lanes = mHost.laneProfile();
    mPlugin->stop_processing(mPlugin);
}

bool PluginInstance::startProcessing() noexcept
{
    return mActive && mPlugin->start_processing(mPlugin);
}

bool PluginInstance::processBlock(const BlockPlan& block, int64_t steadyTime, float* const* out) noexcept
{
    clap_audio_buffer inputs[16]{};
    clap_audio_buffer outputs[16]{};
    for (size_t i = 0; i < mInputs.size(); ++i)
        inputs[i] = {mInputs[i].pointers.data(), nullptr, mInputs[i].channels, 0, 0};
    for (size_t i = 0; i < mOutputs.size(); ++i)
        outputs[i] = {mOutputs[i].pointers.data(), nullptr, mOutputs[i].channels, 0, 0};
    if (!mOutputs.empty()) outputs[0].data32 = const_cast<float**>(out);
    mOutEvents->clear();
    clap_process process{};
    process.steady_time = steadyTime;
    process.frames_count = std::min(block.frames, mMaxFrames);
    process.audio_inputs = inputs;
    process.audio_inputs_count = static_cast<uint32_t>(mInputs.size());
    process.audio_outputs = outputs;
    process.audio_outputs_count = static_cast<uint32_t>(mOutputs.size());
    process.in_events = block.events.list();
    process.out_events = mOutEvents->list();
    return mPlugin->process(mPlugin, &process) != CLAP_PROCESS_ERROR;
}

void PluginInstance::stopProcessing() noexcept
{
    if (mActive) mPlugin->stop_processing(mPlugin);
}

std::vector<ParamInfo> PluginInstance::params() const
{
    std::vector<ParamInfo> out;
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (params == nullptr) return out;
    const uint32_t count = params->count(mPlugin);
    for (uint32_t i = 0; i < count; ++i)
    {
        clap_param_info info{};
        if (!params->get_info(mPlugin, i, &info)) continue;
        info.name[CLAP_NAME_SIZE - 1] = '\0';
        info.module[CLAP_PATH_SIZE - 1] = '\0';
        out.push_back({info.id, info.flags, info.name, info.module, info.min_value, info.max_value,
                       info.default_value});
    }
    return out;
}

bool PluginInstance::value(clap_id id, double& out) const
{
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    return params != nullptr && params->get_value(mPlugin, id, &out);
}

bool PluginInstance::toText(clap_id id, double value, std::string& out) const
{
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    char text[CLAP_NAME_SIZE]{};
    if (params == nullptr || !params->value_to_text(mPlugin, id, value, text, sizeof(text))) return false;
    text[sizeof(text) - 1] = '\0';
    out = text;
    return true;
}

bool PluginInstance::fromText(clap_id id, const std::string& text, double& out) const
{
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    return params != nullptr && params->text_to_value(mPlugin, id, text.c_str(), &out);
}

void PluginInstance::flushOutput(const std::function<void(const clap_event_header&)>& seen)
{
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (params == nullptr || !mActive) return;
    const InputEventList none;
    mOutEvents->clear();
    mAudio.run([&] { params->flush(mPlugin, none.list(), mOutEvents->list()); },
               [this] { mHost.pumpMainThread(); });
    mOutEvents->forEach(seen);
}

void PluginInstance::flushValues(const std::vector<std::pair<clap_id, double>>& values)
{
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (params == nullptr) return;
    InputEventList events;
    for (const auto& [id, v] : values)
    {
        clap_event_param_value e{};
        e.header = {sizeof(e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = v;
        events.add(e.header);
    }
    mOutEvents->clear();
    params->flush(mPlugin, events.list(), mOutEvents->list());
    mHost.pumpMainThread();
}

clap_id PluginInstance::findParam(const std::string& name) const
{
    for (const ParamInfo& p : params())
        if (p.name == name || (!p.module.empty() && p.module + "/" + p.name == name)) return p.id;
    return CLAP_INVALID_ID;
}

bool PluginInstance::saveState(std::vector<uint8_t>& out) const
{
    const auto* state = extension<clap_plugin_state>(CLAP_EXT_STATE);
    if (state == nullptr) return false;
    out.clear();
    clap_ostream stream{&out,
                        [](const clap_ostream* s, const void* data, uint64_t size) -> int64_t
                        {
                            auto& bytes = *static_cast<std::vector<uint8_t>*>(s->ctx);
                            const auto* p = static_cast<const uint8_t*>(data);
                            bytes.insert(bytes.end(), p, p + size);
                            return static_cast<int64_t>(size);
                        }};
    return state->save(mPlugin, &stream);
}

bool PluginInstance::loadState(const std::vector<uint8_t>& in) const
{
    const auto* state = extension<clap_plugin_state>(CLAP_EXT_STATE);
    if (state == nullptr) return false;
    struct Reader
    {
        const std::vector<uint8_t>& bytes;
        size_t at = 0;
    } reader{in};
    clap_istream stream{&reader,
                        [](const clap_istream* s, void* data, uint64_t size) -> int64_t
                        {
                            auto& r = *static_cast<Reader*>(s->ctx);
                            const size_t n = std::min<size_t>(size, r.bytes.size() - r.at);
                            if (n > 0) std::memcpy(data, r.bytes.data() + r.at, n);
                            r.at += n;
                            return static_cast<int64_t>(n);
                        }};
    return state->load(mPlugin, &stream);
}

} // namespace q3host
