/*
 * Drives a plug-in instance through the CLAP C ABI. The rig takes the factory from an entry,
 * creates the instance against the host record and hands start, stop and process() calls to the
 * worker thread, while the other calls stay on the caller's thread. A block reads the input
 * events, fills left and right, appends to the output events and moves the steady time on. The C
 * records point back to their owners, so callbacks without captures reach the flags and counters
 * that tests use. The order is entry init, rig, create, activate, process; destroy() unwinds the
 * instance.
 */
#pragma once
// A CLAP host for the plug-in's tests: a host record with the extensions a strict host offers
// (each can be withheld), a main thread (the test's) and a separate audio thread, input and
// output event lists, memory streams, and a rig that creates, activates and plays an instance
// through the C ABI exactly as a host does.

#include "Engine/Quenta3_AudioMan.h"
#include "HB_CLAP_Plugin.h"
#include "Model/HB_GridCircuit.h"
#include "Platform/clap/ClapExtensions.h"
#include "TestSupport.h"

#include <array>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace claptest
{

// Runs calls on one thread of its own, one at a time, and waits for each.
class AudioThread
{
  public:
    AudioThread() : mThread([this] { loop(); }) {}
    // mQuit is set under the lock so the worker cannot test its condition, miss the change and
    // then sleep through the notification. The join must end before the mutex and conditions are
    // destroyed.
    ~AudioThread()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    // Returns once the worker has cleared mTask, so a task may capture the caller's locals by
    // reference. Expects one caller at a time, and never a call from inside a task, which would
    // lock mMutex again on the thread that holds it. An empty function returns at once, as mTask
    // is already empty.
    void run(const std::function<void()>& task)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mTask = task;
        mWake.notify_all();
        mDone.wait(lock, [this] { return !mTask; });
    }
    std::thread::id id() const { return mThread.get_id(); }

  private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;)
        {
            mWake.wait(lock, [this] { return mQuit || mTask; });
            if (mQuit) return;
            // Runs with mMutex held, so run() cannot wake or place another task before this one
            // ends.
            mTask();
            // The empty function is the sign of completion that run() waits for; without it the
            // loop would also run the same task again.
            mTask = nullptr;
            mDone.notify_all();
        }
    }
    std::mutex mMutex;
    std::condition_variable mWake, mDone;
    std::function<void()> mTask;
    bool mQuit = false;
    // Declared last: the thread starts in the constructor and loop() uses the mutex, conditions
    // and flags at once, so they must exist before it.
    std::thread mThread;
};

// The host's requests are counted or recorded, not acted on: after a restart or callback request,
// the test itself makes the call. The extension records live inside the object, so it must outlive
// the plug-in that holds pointers to them.
struct TestHost
{
    explicit TestHost(const char* name = "q3test")
    {
        host.clap_version = {1, 2, 6};
        host.host_data = this;
        host.name = name;
        host.vendor = "ostrel tests";
        host.url = "";
        host.version = "1.0";
        // The offer flags are read at each query, so a test that withholds an extension clears its
        // flag before the plug-in asks, in practice before create(). An id that is withheld or
        // unknown gives null.
        host.get_extension = [](const clap_host* h, const char* id) -> const void*
        {
            auto* self = static_cast<TestHost*>(h->host_data);
            if (self->offerThreadCheck && std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0)
                return &self->threadCheck;
            if (self->offerLog && std::strcmp(id, CLAP_EXT_LOG) == 0) return &self->log;
            if (self->offerTimer && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &self->timers;
            if (self->offerParams && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self->params;
            if (self->offerState && std::strcmp(id, CLAP_EXT_STATE) == 0) return &self->state;
            if (self->offerLatency && std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &self->latency;
            if (self->offerThreadPool && std::strcmp(id, CLAP_EXT_THREAD_POOL) == 0) return &self->threadPool;
            return nullptr;
        };
        host.request_restart = [](const clap_host* h) { ++static_cast<TestHost*>(h->host_data)->restarts; };
        host.request_process = [](const clap_host*) {};
        host.request_callback = [](const clap_host* h) { ++static_cast<TestHost*>(h->host_data)->callbacks; };
        // The main thread is the one that constructed this object. audioThread holds the id of no
        // thread until PluginRig fills it in, so the audio check is false everywhere until then.
        threadCheck.is_main_thread = [](const clap_host* h)
        { return std::this_thread::get_id() == static_cast<TestHost*>(h->host_data)->mainThread; };
        threadCheck.is_audio_thread = [](const clap_host* h)
        { return std::this_thread::get_id() == static_cast<TestHost*>(h->host_data)->audioThread; };
        log.log = [](const clap_host* h, int32_t severity, const char* message)
        {
            auto* self = static_cast<TestHost*>(h->host_data);
            // Messages can come from the audio thread while the test reads them, so both sides
            // take logMutex. The severity goes in front as a number: a warning "low" is kept as "2
            // low".
            std::lock_guard<std::mutex> lock(self->logMutex);
            self->messages.emplace_back(std::to_string(severity) + " " + message);
        };
        timers.register_timer = [](const clap_host* h, uint32_t period, clap_id* id)
        {
            // No timer fires here; a test calls the plug-in's timer function itself. Registrations
            // share one id, and the count falls again on unregistering, so 0 at the end means that
            // they were balanced.
            auto* self = static_cast<TestHost*>(h->host_data);
            self->timerPeriod = period;
            *id = 7;
            ++self->timersRegistered;
            return true;
        };
        timers.unregister_timer = [](const clap_host* h, clap_id)
        {
            --static_cast<TestHost*>(h->host_data)->timersRegistered;
            return true;
        };
        params.rescan = [](const clap_host* h, uint32_t flags)
        { static_cast<TestHost*>(h->host_data)->rescans.push_back(flags); };
        params.clear = [](const clap_host*, clap_id, uint32_t) {};
        params.request_flush = [](const clap_host*) {};
        state.mark_dirty = [](const clap_host* h) { ++static_cast<TestHost*>(h->host_data)->dirty; };
        latency.changed = [](const clap_host* h) { ++static_cast<TestHost*>(h->host_data)->latencyChanges; };
        // runs the tasks one after the other on the calling thread
        threadPool.request_exec = [](const clap_host* h, uint32_t tasks)
        {
            // poolPlugin must be set before a test offers the thread pool, as it is used here
            // without a check. All tasks are done when the request returns, as CLAP requires: 4
            // tasks call exec with 0 to 3 and add 4 to execRequests.
            auto* self = static_cast<TestHost*>(h->host_data);
            const auto* pool = static_cast<const clap_plugin_thread_pool*>(
                self->poolPlugin->get_extension(self->poolPlugin, CLAP_EXT_THREAD_POOL));
            for (uint32_t i = 0; i < tasks; ++i)
                pool->exec(self->poolPlugin, i);
            self->execRequests += tasks;
            return true;
        };
    }

    // Matches any part of a stored line, including the severity number in front.
    bool logged(const std::string& piece)
    {
        std::lock_guard<std::mutex> lock(logMutex);
        for (const std::string& m : messages)
            if (m.find(piece) != std::string::npos) return true;
        return false;
    }

    clap_host host{};
    clap_host_thread_check threadCheck{};
    clap_host_log log{};
    clap_host_timer_support timers{};
    clap_host_params params{};
    clap_host_state state{};
    clap_host_latency latency{};
    clap_host_thread_pool threadPool{};
    const clap_plugin* poolPlugin = nullptr;
    int execRequests = 0;
    bool offerThreadPool = false;
    bool offerThreadCheck = true, offerLog = true, offerTimer = true, offerParams = true, offerState = true,
         offerLatency = true;
    std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id audioThread;
    std::mutex logMutex;
    std::vector<std::string> messages;
    std::vector<uint32_t> rescans;
    int timersRegistered = 0, restarts = 0, callbacks = 0, dirty = 0, latencyChanges = 0;
    uint32_t timerPeriod = 0;
};

// An input list built from whole events, kept in time order by the caller.
struct InputEvents
{
    // list.ctx points at this very object, so pass it by reference: the list in a copy would still
    // read the events of the first one.
    InputEvents()
    {
        list.ctx = this;
        list.size = [](const clap_input_events* l)
        { return static_cast<uint32_t>(static_cast<const InputEvents*>(l->ctx)->events.size()); };
        list.get = [](const clap_input_events* l, uint32_t i) -> const clap_event_header*
        {
            const auto* self = static_cast<const InputEvents*>(l->ctx);
            return i < self->events.size()
                       ? reinterpret_cast<const clap_event_header*>(self->events[i].data())
                       : nullptr;
        };
    }
    template <class T> void add(const T& event)
    {
        // Rounds the size up to whole 8-byte words, so that doubles in the event are aligned: 20
        // bytes take (20 + 7) / 8 = 3 words, 24 bytes. The header's own size field still gives the
        // true length.
        std::vector<uint64_t> bytes((sizeof(T) + 7) / 8);
        std::memcpy(bytes.data(), &event, sizeof(T));
        events.push_back(std::move(bytes));
    }
    void noteOn(uint32_t time, int16_t key, double velocity = 0.8, int16_t channel = 0)
    {
        // Note id -1 means that the host gives none; the note then goes by port 0, channel and
        // key.
        clap_event_note e{{sizeof(e), time, 0, CLAP_EVENT_NOTE_ON, 0}, -1, 0, channel, key, velocity};
        add(e);
    }
    void noteOff(uint32_t time, int16_t key, int16_t channel = 0)
    {
        clap_event_note e{{sizeof(e), time, 0, CLAP_EVENT_NOTE_OFF, 0}, -1, 0, channel, key, 0.0};
        add(e);
    }
    void param(uint32_t time, clap_id id, double value)
    {
        // The four -1 are note id, port, channel and key: wildcards, so the value holds for the
        // whole parameter and not for a single voice.
        clap_event_param_value e{
            {sizeof(e), time, 0, CLAP_EVENT_PARAM_VALUE, 0}, id, nullptr, -1, -1, -1, -1, value};
        add(e);
    }
    std::vector<std::vector<uint64_t>> events; // 8-byte aligned records
    clap_input_events list{};
};

// Keeps what the plug-in pushes in slots made beforehand: pushing allocates nothing, as on a
// real host's audio thread.
struct OutputEvents
{
    OutputEvents() : slots(4096)
    {
        list.ctx = this;
        list.try_push = [](const clap_output_events* l, const clap_event_header* e)
        {
            auto* self = static_cast<OutputEvents*>(l->ctx);
            // A slot holds 16 * 8 = 128 bytes. A larger event, a full list or the refuse flag
            // gives false, as a host with no room left would, and nothing is stored.
            if (self->refuse || self->used == self->slots.size() || e->size > sizeof(Slot)) return false;
            std::memcpy(self->slots[self->used++].data(), e, e->size);
            return true;
        };
    }
    using Slot = std::array<uint64_t, 16>;
    const clap_event_header* at(size_t i) const
    {
        return reinterpret_cast<const clap_event_header*>(slots[i].data());
    }
    size_t size() const { return used; }
    bool empty() const { return used == 0; }
    size_t count(uint16_t type) const
    {
        size_t n = 0;
        for (size_t i = 0; i < used; ++i)
            n += at(i)->type == type;
        return n;
    }
    std::vector<Slot> slots;
    // Processing does not reset this: events pile up over the blocks, each with a time relative to
    // its own block. Set it to 0 to look at one block alone.
    size_t used = 0;
    bool refuse = false;
    clap_output_events list{};
};

struct OutStream
{
    OutStream()
    {
        stream.ctx = this;
        stream.write = [](const clap_ostream* s, const void* data, uint64_t size) -> int64_t
        {
            auto* self = static_cast<OutStream*>(s->ctx);
            // The limit is tested before the write, so the write that crosses it is still taken
            // whole: with failAfter 10 and 8 bytes stored, 5 more make 13 and the next call fails.
            // A negative value never fails.
            if (self->failAfter >= 0 && static_cast<int64_t>(self->bytes.size()) >= self->failAfter)
                return -1;
            // A small maxPerWrite makes short writes, which the writer must follow up with the
            // rest of its data.
            const uint64_t n = std::min<uint64_t>(size, self->maxPerWrite);
            self->bytes.insert(self->bytes.end(), static_cast<const char*>(data),
                               static_cast<const char*>(data) + n);
            return static_cast<int64_t>(n);
        };
    }
    std::vector<char> bytes;
    uint64_t maxPerWrite = ~0ull;
    int64_t failAfter = -1;
    clap_ostream stream{};
};

struct InStream
{
    explicit InStream(std::vector<char> data) : bytes(std::move(data))
    {
        stream.ctx = this;
        stream.read = [](const clap_istream* s, void* to, uint64_t size) -> int64_t
        {
            auto* self = static_cast<InStream*>(s->ctx);
            // Fails only once the position has reached failAt; a read that starts before it may
            // run past it.
            if (self->failAt >= 0 && static_cast<int64_t>(self->at) >= self->failAt) return -1;
            // At the end the remainder is 0, and returning 0 is how a CLAP stream reports its end.
            // That read is counted and listed too, while a failed one is not.
            const uint64_t n = std::min<uint64_t>(size, self->bytes.size() - self->at);
            if (n > 0) std::memcpy(to, self->bytes.data() + self->at, n);
            self->at += n;
            ++self->reads;
            self->readSizes.push_back(n);
            return static_cast<int64_t>(n);
        };
    }
    std::vector<char> bytes;
    size_t at = 0;
    int64_t failAt = -1;
    int reads = 0;
    std::vector<uint64_t> readSizes;
    clap_istream stream{};
};

// One instance through an entry: created and initialised on the test's (main) thread, processed
// on its own audio thread.
struct PluginRig
{
    // The entry must be initialised before the rig is built, as its factory is fetched here. The
    // worker already runs at this point, so its id is valid for the host's thread check.
    explicit PluginRig(const clap_plugin_entry& entry, const char* hostName = "q3test") : host(hostName)
    {
        host.audioThread = audio.id();
        factory = static_cast<const clap_plugin_factory*>(entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    }
    ~PluginRig() { destroy(); }

    // If init fails, the plugin pointer stays set, so destroy() still releases the instance. Call
    // destroy() before creating a second one, or the first is lost.
    bool create(const char* id = "com.ostrel.Quenta3")
    {
        plugin = factory ? factory->create_plugin(factory, &host.host, id) : nullptr;
        return plugin && plugin->init(plugin);
    }
    // Undoes only the steps that succeeded, in the order CLAP demands: stop on the audio thread,
    // then deactivate and destroy on the main thread. A second call does nothing.
    void destroy()
    {
        if (!plugin) return;
        if (processing) audio.run([this] { plugin->stop_processing(plugin); });
        if (active) plugin->deactivate(plugin);
        plugin->destroy(plugin);
        plugin = nullptr;
        processing = active = false;
    }
    bool activate(double rate = 48000.0, uint32_t maxFrames = 4096)
    {
        this->rate = rate;
        active = plugin->activate(plugin, rate, 1, maxFrames);
        if (!active) return false;
        // start_processing belongs to the audio thread. If it refuses, active stays true, so
        // destroy() still deactivates.
        audio.run([this] { processing = plugin->start_processing(plugin); });
        return processing;
    }
    template <class T> const T* ext(const char* id) const
    {
        return static_cast<const T*>(plugin->get_extension(plugin, id));
    }

    // One block of n frames with the given input events; left and right get the output.
    clap_process_status process(uint32_t n, const InputEvents& in = InputEvents(),
                                const clap_event_transport* transport = nullptr)
    {
        clap_process_status status = CLAP_PROCESS_ERROR;
        audio.run([&] { status = processHere(n, in, transport); });
        return status;
    }
    // The same block on the calling thread: for a test that keeps the audio thread busy itself.
    clap_process_status processHere(uint32_t n, const InputEvents& in = InputEvents(),
                                    const clap_event_transport* transport = nullptr)
    {
        // Sized and cleared before the channel pointers are taken, since assign may move the
        // storage. Samples that the plug-in leaves unwritten read as silence.
        left.assign(n, 0.f);
        right.assign(n, 0.f);
        float* channels[2] = {left.data(), right.data()};
        clap_audio_buffer out{channels, nullptr, 2, 0, 0};
        clap_process p{};
        p.steady_time = steady;
        p.frames_count = n;
        p.transport = transport;
        p.audio_outputs = &out;
        p.audio_outputs_count = 1;
        p.in_events = &in.list;
        p.out_events = &output.list;
        const clap_process_status status = plugin->process(plugin, &p);
        // Makes the steady time run on without gaps: blocks of 256 start at 0, 256, 512.
        steady += n;
        return status;
    }
    // frames of output (left channel) in blocks of `block`, the events given at the start
    std::vector<float> play(uint32_t frames, uint32_t block, const InputEvents& first = InputEvents())
    {
        std::vector<float> all;
        // Only whole blocks are played, so the result can be longer than asked: 1000 frames in
        // blocks of 256 give 1024 samples. block must not be 0, and the first events need times
        // below it.
        for (uint32_t at = 0; at < frames; at += block)
        {
            process(block, at == 0 ? first : InputEvents());
            all.insert(all.end(), left.begin(), left.end());
        }
        return all;
    }
    std::vector<char> save()
    {
        OutStream s;
        const auto* state = ext<clap_plugin_state>(CLAP_EXT_STATE);
        // An empty result stands for a missing extension, a failed save or a state without bytes
        // alike.
        if (!state || !state->save(plugin, &s.stream)) return {};
        return s.bytes;
    }
    bool load(const std::vector<char>& bytes)
    {
        InStream s(bytes);
        const auto* state = ext<clap_plugin_state>(CLAP_EXT_STATE);
        return state && state->load(plugin, &s.stream);
    }

    Quenta3_AudioMan* engine() const
    {
        return static_cast<HB_CLAP_Plugin*>(plugin->plugin_data)->getEngine();
    }
    HB_CLAP_Plugin* object() const { return static_cast<HB_CLAP_Plugin*>(plugin->plugin_data); }
    // What playing needs until the start-up patch sets it (as the engine tests do): the voice's
    // gate opens the amplifier and the FX grid's first module is off; then the start-up fade passes.
    // The init patch, the grid amplifier opened by the gate and the FX grid bypassed: a plain voice.
    void readyToPlay(uint32_t block = 256)
    {
        // Comes first, as the two settings below change the patch that it lays down. The engine is
        // touched directly from the calling thread, which works because the worker is idle between
        // blocks.
        engine()->applyInitState(nullptr);
        const HB_parameter* source = engine()->findParameter("GridAmp", "Amp1Src");
        if (source) engine()->setParameterValue(source->paramNumber, false, 0.f);
        engine()->getFXGrid()->setCellActive(0, 0, 0);
        // At the default block and rate this is 3072 frames, 64 ms. The steady time moves on by as
        // much, and events pushed meanwhile remain in output.
        play(block * 12, block);
    }

    TempFolder folder;
    // Needs folder's path, so it follows folder; being destroyed in reverse order, it goes before
    // the folder does.
    ScopedXdgFolders xdg{folder.path()};
    TestHost host;
    AudioThread audio;
    const clap_plugin_factory* factory = nullptr;
    const clap_plugin* plugin = nullptr;
    bool active = false, processing = false;
    double rate = 48000.0;
    int64_t steady = 0;
    std::vector<float> left, right;
    OutputEvents output;
};

} // namespace claptest
