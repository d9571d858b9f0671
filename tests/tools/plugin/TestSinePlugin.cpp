// A small CLAP instrument for q3host's tests, built as TestSine.clap: up to eight sine voices, the
// parameters Gain (0..1), Tune (-12..12 semitones) and Octave (-2..2, stepped), a 29-byte state,
// a timer and a main-thread callback that it logs once each. The environment variable
// Q3_TEST_SINE_FAULT, read at create_plugin, gives it one deliberate fault so the tests can see
// q3host's check report it:
//   nan      output is NaN while a note sounds
//   state    load ignores the stored Tune
//   params   Tune's default lies outside its range and Octave reuses Tune's id
//   thread   process calls the host's params.rescan (a main-thread function)
//   ports    the stereo output port says it has one channel
//   wrongid  create_plugin accepts any id
//   nogui    no editor: the gui extension is not offered
//   actlog   activation logs a failure to the standard error stream, silenced by HB_LOG_QUIET=1
//            as the framework's log is
// Its editor (TestSineEditor.cpp) fills its window with one colour.
#include "Platform/clap/ClapExtensions.h"
#include "TestSineEditor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr char kId[] = "quenta3.test.sine";
constexpr int kVoices = 8;
constexpr double kTwoPi = 6.283185307179586;
constexpr char kMagic[4] = {'Q', '3', 'T', 'S'};
// The saved layout is four bytes of magic, one version byte and three doubles: 4 + 1 + 24 = 29
// bytes.
constexpr size_t kStateSize = 4 + 1 + 3 * sizeof(double);

// Each id is also the index into kRows and into SinePlugin::values, and the state stores the
// values in this order. Reordering the ids would make an old state load into the wrong parameters.
enum ParamId : clap_id
{
    kGain,
    kTune,
    kOctave,
    kNumParams
};

struct ParamRow
{
    const char* name;
    double min, max, def;
    bool stepped;
};
constexpr ParamRow kRows[kNumParams] = {
    {"Gain", 0.0, 1.0, 0.5, false}, {"Tune", -12.0, 12.0, 0.0, false}, {"Octave", -2.0, 2.0, 0.0, true}};

// A voice is free when env and target are both zero. A new note has env 0 but target 1, so it
// counts as taken before its first sample, and a released one stays taken until env has fallen to
// zero.
struct Voice
{
    int key = -1;
    double phase = 0.0;
    double level = 0.0;  // velocity
    double env = 0.0;    // 0..1
    double target = 0.0; // 1 while held, 0 in release
};

// One instance, made by createPlugin and deleted by destroy. The host sees only the clap_plugin
// inside it, whose plugin_data points back to the whole object.
struct SinePlugin
{
    clap_plugin plugin{};
    const clap_host* host = nullptr;
    const clap_host_log* log = nullptr;
    const clap_host_params* hostParams = nullptr;
    const clap_host_timer_support* timers = nullptr;
    std::string fault;
    // The same numbers as the defaults in kRows; a change there has to be made here too, or a new
    // instance would start off its stated defaults.
    double values[kNumParams] = {0.5, 0.0, 0.0};
    double rate = 48000.0;
    std::array<Voice, kVoices> voices{};
    // CLAP_INVALID_ID means no timer is registered, and destroy then has nothing to unregister.
    clap_id timer = CLAP_INVALID_ID;
    bool timerLogged = false;
    bool callbackLogged = false;
    test_sine::Editor* editor = nullptr; // between gui create and destroy

    bool is(const char* f) const { return fault == f; }
    void say(const char* text) const
    {
        // The log pointer stays null until init has asked the host for it, and for good if the
        // host has no log.
        if (log) log->log(host, CLAP_LOG_INFO, text);
    }
};

SinePlugin& self(const clap_plugin* p)
{
    return *static_cast<SinePlugin*>(p->plugin_data);
}

const clap_plugin_descriptor* descriptor()
{
    static const char* const features[] = {"instrument", "synthesizer", nullptr};
    static const clap_plugin_descriptor d = {CLAP_VERSION_1_2,
                                             kId,
                                             "Test Sine",
                                             "Quenta3 tests",
                                             "",
                                             "",
                                             "",
                                             "1.0.0",
                                             "A sine instrument for host tests",
                                             features};
    return &d;
}

// Indexes kRows without a check, so callers must first make sure that id is below kNumParams.
double clampParam(clap_id id, double v)
{
    return std::clamp(v, kRows[id].min, kRows[id].max);
}

// ---- voices ----

void noteOn(SinePlugin& s, int key, double velocity)
{
    // Written as a negated comparison so that a NaN velocity is refused as well as a negative one.
    // A key of -1, a wildcard for note-offs, starts nothing.
    if (key < 0 || key > 127 || !(velocity >= 0.0)) return;
    // The first voice is the fallback: with all eight taken, a ninth note replaces it at once,
    // without a release.
    Voice* free = &s.voices[0];
    for (Voice& v : s.voices)
        if (v.env == 0.0 && v.target == 0.0)
        {
            free = &v;
            break;
        }
    *free = Voice{key, 0.0, std::min(velocity, 1.0), 0.0, 1.0};
}

// A negative key ends all voices, as CLAP's wildcard of -1 asks. A plain note-off only starts the
// release, while a choke also clears env and so frees the voice immediately.
void noteOff(SinePlugin& s, int key, bool choke)
{
    for (Voice& v : s.voices)
        if (key < 0 || v.key == key)
        {
            v.target = 0.0;
            if (choke) v.env = 0.0;
        }
}

void renderVoices(SinePlugin& s, float* left, float* right, uint32_t from, uint32_t to)
{
    // Steps per sample for a 1 ms attack and a 5 ms release: at 48000 Hz these are 1/48 and 1/240.
    const double attack = 1.0 / (0.001 * s.rate), release = 1.0 / (0.005 * s.rate);
    for (uint32_t i = from; i < to; ++i)
    {
        double sum = 0.0;
        for (Voice& v : s.voices)
        {
            if (v.env == 0.0 && v.target == 0.0) continue;
            v.env = v.target > v.env ? std::min(1.0, v.env + attack) : std::max(0.0, v.env - release);
            // Semitones from key 69, which is 440 Hz. Key 57 with Octave at 1 gives -12 + 12 = 0,
            // so it sounds at 440 Hz too.
            const double semis = v.key - 69 + s.values[kTune] + 12.0 * s.values[kOctave];
            v.phase += kTwoPi * 440.0 * std::exp2(semis / 12.0) / s.rate;
            if (v.phase > kTwoPi) v.phase -= kTwoPi;
            sum += std::sin(v.phase) * v.level * v.env;
        }
        float out = static_cast<float>(sum * s.values[kGain]);
        // Tied to a nonzero sum, so the output stays finite during silence even with this fault
        // on.
        if (s.is("nan") && sum != 0.0) out = std::nanf("");
        left[i] = out;
        if (right) right[i] = out;
    }
}

void applyEvent(SinePlugin& s, const clap_event_header* e)
{
    // Event type numbers have meaning only within their space; one from another space could match
    // a case below by chance and be cast to the wrong struct.
    if (e->space_id != CLAP_CORE_EVENT_SPACE_ID) return;
    switch (e->type)
    {
    case CLAP_EVENT_NOTE_ON:
    {
        const auto* n = reinterpret_cast<const clap_event_note*>(e);
        noteOn(s, n->key, n->velocity);
        break;
    }
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE:
    {
        const auto* n = reinterpret_cast<const clap_event_note*>(e);
        noteOff(s, n->key, e->type == CLAP_EVENT_NOTE_CHOKE);
        break;
    }
    case CLAP_EVENT_PARAM_VALUE:
    {
        const auto* p = reinterpret_cast<const clap_event_param_value*>(e);
        // The finite check is needed besides the clamp, because a NaN compares false with both
        // limits and would pass through unchanged. An unknown id is dropped before it can index
        // the tables.
        if (p->param_id < kNumParams && std::isfinite(p->value))
            s.values[p->param_id] = clampParam(p->param_id, p->value);
        break;
    }
    case CLAP_EVENT_MIDI:
    {
        const auto* m = reinterpret_cast<const clap_event_midi*>(e);
        // The low four bits are the MIDI channel and are dropped, so every channel plays the same
        // voices.
        const int kind = m->data[0] & 0xF0;
        // By MIDI convention a note-on with velocity 0 is a note-off, so it falls to the branch
        // below.
        if (kind == 0x90 && m->data[2] > 0)
            noteOn(s, m->data[1], m->data[2] / 127.0);
        else if (kind == 0x80 || kind == 0x90)
            noteOff(s, m->data[1], false);
        break;
    }
    default:
        break;
    }
}

// Renders the block in pieces between events, so each event takes effect on its own frame. Events
// at 10 and 30 in a block of 64 give the pieces 0 to 10, 10 to 30 and 30 to 64. This relies on the
// host giving events in time order.
clap_process_status process(const clap_plugin* p, const clap_process* pr)
{
    SinePlugin& s = self(p);
    if (s.is("thread") && s.hostParams) s.hostParams->rescan(s.host, CLAP_PARAM_RESCAN_VALUES);
    if (pr->audio_outputs_count < 1 || pr->audio_outputs[0].data32 == nullptr) return CLAP_PROCESS_ERROR;
    float* left = pr->audio_outputs[0].data32[0];
    // The host's buffer decides how many channels are written; with a single one the right pointer
    // stays null and renderVoices skips it.
    float* right = pr->audio_outputs[0].channel_count > 1 ? pr->audio_outputs[0].data32[1] : nullptr;
    const uint32_t count = pr->in_events ? pr->in_events->size(pr->in_events) : 0;
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const clap_event_header* e = pr->in_events->get(pr->in_events, i);
        if (e == nullptr) continue;
        // A time past the block is cut to its length, so the renderer does not write beyond the
        // host's buffers.
        const uint32_t time = std::min(e->time, pr->frames_count);
        // Events that share a frame find nothing left to render between them and are applied one
        // after another.
        if (time > at) renderVoices(s, left, right, at, time), at = time;
        applyEvent(s, e);
    }
    renderVoices(s, left, right, at, pr->frames_count);
    return CLAP_PROCESS_CONTINUE;
}

// ---- parameters ----

uint32_t paramCount(const clap_plugin*)
{
    return kNumParams;
}

bool paramInfo(const clap_plugin* p, uint32_t index, clap_param_info* info)
{
    if (index >= kNumParams) return false;
    const ParamRow& row = kRows[index];
    *info = {};
    info->id = index;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE | (row.stepped ? CLAP_PARAM_IS_STEPPED : 0u);
    std::snprintf(info->name, sizeof(info->name), "%s", row.name);
    std::snprintf(info->module, sizeof(info->module), "Tone");
    info->min_value = row.min;
    info->max_value = row.max;
    info->default_value = row.def;
    // 20 lies above Tune's maximum of 12.
    if (self(p).is("params") && index == kTune) info->default_value = 20.0;
    if (self(p).is("params") && index == kOctave) info->id = kTune;
    return true;
}

bool paramValue(const clap_plugin* p, clap_id id, double* out)
{
    if (id >= kNumParams) return false;
    *out = self(p).values[id];
    return true;
}

bool valueToText(const clap_plugin*, clap_id id, double value, char* out, uint32_t capacity)
{
    if (id >= kNumParams || out == nullptr || capacity == 0) return false;
    // Octave is stepped, so its text is the nearest whole number: 1.4 reads as 1.
    if (id == kOctave)
        std::snprintf(out, capacity, "%d", static_cast<int>(std::lround(value)));
    else
        std::snprintf(out, capacity, id == kTune ? "%.2f st" : "%.3f", value);
    return true;
}

// Reads the leading number and ignores what follows, so the text "3.50 st" from valueToText comes
// back as 3.5. Text without a number is refused, and a number out of range is clamped: 40 for Tune
// becomes 12.
bool textToValue(const clap_plugin*, clap_id id, const char* text, double* out)
{
    if (id >= kNumParams || text == nullptr) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v)) return false;
    *out = clampParam(id, v);
    return true;
}

// The way for parameter changes to arrive without a process call. Other events in the list are
// skipped, so no note starts here.
void paramsFlush(const clap_plugin* p, const clap_input_events* in, const clap_output_events*)
{
    for (uint32_t i = 0; in && i < in->size(in); ++i)
        if (const clap_event_header* e = in->get(in, i); e && e->type == CLAP_EVENT_PARAM_VALUE)
            applyEvent(self(p), e);
}

// ---- state ----

bool stateSave(const clap_plugin* p, const clap_ostream* stream)
{
    unsigned char bytes[kStateSize];
    std::memcpy(bytes, kMagic, 4);
    bytes[4] = 1;
    // Copied as raw bytes, since offset 5 is not aligned for a double. The values are therefore in
    // the machine's own byte order.
    std::memcpy(bytes + 5, self(p).values, sizeof(self(p).values));
    size_t written = 0;
    // A stream may take fewer bytes than offered, so the loop goes on from where the last write
    // stopped. Zero counts as a failure, or a stream that takes nothing would keep it here for
    // ever.
    while (written < kStateSize)
    {
        const int64_t n = stream->write(stream, bytes + written, kStateSize - written);
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

bool stateLoad(const clap_plugin* p, const clap_istream* stream)
{
    std::vector<unsigned char> bytes;
    unsigned char buffer[4096];
    // A read may return any part of the state, so chunks are collected until a zero marks the end;
    // a negative count is an error.
    for (;;)
    {
        const int64_t n = stream->read(stream, buffer, sizeof(buffer));
        if (n < 0) return false;
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
        // Stops a stream that does not end from filling the memory.
        if (bytes.size() > 65536) return false;
    }
    if (bytes.size() != kStateSize || std::memcmp(bytes.data(), kMagic, 4) != 0 || bytes[4] != 1)
        return false;
    // Decoded into a local array and checked in full before the instance is touched, so a refused
    // state leaves all parameters as they were.
    double values[kNumParams];
    std::memcpy(values, bytes.data() + 5, sizeof(values));
    // A value out of range refuses the whole state instead of being clamped: Tune at 13 clamps to
    // 12, which differs, so the load fails.
    for (clap_id id = 0; id < kNumParams; ++id)
        if (!std::isfinite(values[id]) || values[id] != clampParam(id, values[id])) return false;
    SinePlugin& s = self(p);
    for (clap_id id = 0; id < kNumParams; ++id)
        if (!(s.is("state") && id == kTune)) s.values[id] = values[id];
    return true;
}

// ---- ports, latency, timer ----

uint32_t audioPortCount(const clap_plugin*, bool input)
{
    return input ? 0 : 1;
}

bool audioPortInfo(const clap_plugin* p, uint32_t index, bool input, clap_audio_port_info* info)
{
    if (input || index != 0) return false;
    *info = {};
    info->id = 0;
    std::snprintf(info->name, sizeof(info->name), "Main Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = self(p).is("ports") ? 1 : 2;
    info->port_type = CLAP_PORT_STEREO;
    // There is no input port whose buffer the output could share.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

uint32_t notePortCount(const clap_plugin*, bool input)
{
    return input ? 1 : 0;
}

bool notePortInfo(const clap_plugin*, uint32_t index, bool input, clap_note_port_info* info)
{
    if (!input || index != 0) return false;
    *info = {};
    // Both dialects are offered because applyEvent handles CLAP note events and raw MIDI messages
    // alike.
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    std::snprintf(info->name, sizeof(info->name), "Note Input");
    return true;
}

// The timer id is ignored, as init registers only one. The log line comes once, but the editor is
// served on each tick.
void onTimer(const clap_plugin* p, clap_id)
{
    SinePlugin& s = self(p);
    if (!s.timerLogged) s.say("timer fired");
    s.timerLogged = true;
    test_sine::onEditorTimer(p);
}

// The tables are static because the host keeps the returned pointers and calls through them later.
// An id that matches none gives null, CLAP's answer for an extension that is not supported.
const void* getExtension(const clap_plugin* p, const char* id)
{
    static const clap_plugin_params params = {paramCount,  paramInfo,   paramValue,
                                              valueToText, textToValue, paramsFlush};
    static const clap_plugin_state state = {stateSave, stateLoad};
    static const clap_plugin_audio_ports audio = {audioPortCount, audioPortInfo};
    static const clap_plugin_note_ports notes = {notePortCount, notePortInfo};
    static const clap_plugin_latency latency = {[](const clap_plugin*) { return 0u; }};
    static const clap_plugin_timer_support timer = {onTimer};
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &params;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &state;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &audio;
    if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &notes;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &latency;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &timer;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return self(p).is("nogui") ? nullptr : test_sine::guiExtension();
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return test_sine::fdExtension();
    return nullptr;
}

// ---- lifecycle ----

bool init(const clap_plugin* p)
{
    // The host's extensions are fetched here and not in createPlugin, since CLAP forbids calling
    // the host before init. Any of them may be null, and their users check for that.
    SinePlugin& s = self(p);
    auto ext = [&](const char* id) { return s.host->get_extension(s.host, id); };
    s.log = static_cast<const clap_host_log*>(ext(CLAP_EXT_LOG));
    s.hostParams = static_cast<const clap_host_params*>(ext(CLAP_EXT_PARAMS));
    s.timers = static_cast<const clap_host_timer_support*>(ext(CLAP_EXT_TIMER_SUPPORT));
    // Asks for a tick every 20 ms. The plug-in also runs without one, so a refusal does not fail
    // init.
    if (s.timers && !s.timers->register_timer(s.host, 20, &s.timer)) s.timer = CLAP_INVALID_ID;
    s.host->request_callback(s.host);
    return true;
}

void destroy(const clap_plugin* p)
{
    SinePlugin* s = &self(p);
    // The editor goes first: its destructor still calls the host, and the slot it is found through
    // lies in the object deleted below.
    test_sine::destroyEditor(p);
    if (s->timers && s->timer != CLAP_INVALID_ID) s->timers->unregister_timer(s->host, s->timer);
    // This frees the clap_plugin that p points to as well, so p must not be used after it.
    delete s;
}

bool activate(const clap_plugin* p, double rate, uint32_t, uint32_t)
{
    const char* quiet = std::getenv("HB_LOG_QUIET");
    // Only the first character counts, so any value that starts with 1 silences the line.
    if (self(p).is("actlog") && !(quiet && quiet[0] == '1'))
        std::fprintf(stderr, "ERROR: test sine: activation failed to size its voices\n");
    self(p).rate = rate;
    // Voices from an earlier activation are dropped, so no old note sounds on at the new rate.
    // Parameter values are kept.
    self(p).voices = {};
    return rate > 0.0;
}

void onMainThread(const clap_plugin* p)
{
    SinePlugin& s = self(p);
    if (!s.callbackLogged) s.say("main-thread callback");
    s.callbackLogged = true;
}

const clap_plugin* createPlugin(const clap_plugin_factory*, const clap_host* host, const char* id)
{
    // Read anew for each instance, so a test can change the fault between two plug-ins in one
    // process.
    const char* fault = std::getenv("Q3_TEST_SINE_FAULT");
    const std::string faultName = fault ? fault : "";
    if (host == nullptr || id == nullptr || (faultName != "wrongid" && std::strcmp(id, kId) != 0))
        return nullptr;
    // Owned by the host through the returned pointer until it calls destroy.
    auto* s = new SinePlugin;
    s->host = host;
    s->fault = faultName;
    s->plugin.desc = descriptor();
    s->plugin.plugin_data = s;
    s->plugin.init = init;
    s->plugin.destroy = destroy;
    s->plugin.activate = activate;
    s->plugin.deactivate = [](const clap_plugin*) {};
    s->plugin.start_processing = [](const clap_plugin*) { return true; };
    s->plugin.stop_processing = [](const clap_plugin*) {};
    // Silences all voices at once and leaves the parameters alone.
    s->plugin.reset = [](const clap_plugin* p) { self(p).voices = {}; };
    s->plugin.process = process;
    s->plugin.get_extension = getExtension;
    s->plugin.on_main_thread = onMainThread;
    return &s->plugin;
}

// Offers a single plug-in, so an index other than 0 gives null.
const clap_plugin_factory kFactory = {
    [](const clap_plugin_factory*) { return 1u; },
    [](const clap_plugin_factory*, uint32_t i) { return i == 0 ? descriptor() : nullptr; },
    createPlugin,
};

} // namespace

// Returns the slot itself and not a copy, so the editor's code can fill and empty it.
test_sine::Editor*& test_sine::editorOf(const clap_plugin* plugin)
{
    return self(plugin).editor;
}

const clap_host* test_sine::hostOf(const clap_plugin* plugin)
{
    return self(plugin).host;
}

// The host looks this symbol up by its plain name: extern "C" keeps the name unmangled, and the
// visibility attribute exports it even when the build hides symbols by default. Other factory ids
// get null.
extern "C" __attribute__((visibility("default"))) const clap_plugin_entry clap_entry = {
    CLAP_VERSION_1_2,
    [](const char*) { return true; },
    [] {},
    [](const char* id) -> const void*
    { return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr; },
};
