/* The CLAP 1.x C ABI on x86-64 Linux: the entry, the plug-in factory, the host and plug-in records,
   the process record, the events and the streams. Declared here from the ABI's published layout so
   that the wrapper and q3host agree with real hosts byte for byte; the static_asserts pin every size
   and offset a host reads. Extensions are in ClapExtensions.h. */
#pragma once

#include <cstddef>
#include <cstdint>

// These records connect in a chain. A host loads the entry, calls init, asks get_factory for the
// plug-in factory by id string, and has create_plugin build a clap_plugin around the host's own
// clap_host. Audio then flows through clap_process, which carries channel buffers and two event
// lists. Callbacks receive the record they belong to and find private state through a pointer
// field such as plugin_data, host_data or ctx. Member order and width are the contract, so a field
// may not be moved, resized or inserted.
extern "C"
{

    using clap_id = uint32_t;
    // All bits set stands for "no id", because 0 is a valid id; a zeroed field therefore does not
    // mean "none".
    inline constexpr clap_id CLAP_INVALID_ID = 0xffffffffu;
    // Array lengths inside shared records, terminator included. Changing one moves all the fields
    // behind it.
    inline constexpr uint32_t CLAP_NAME_SIZE = 256;
    inline constexpr uint32_t CLAP_PATH_SIZE = 1024;

    struct clap_version
    {
        uint32_t major;
        uint32_t minor;
        uint32_t revision;
    };
    // the version this plug-in is built against; hosts accept any 1.x
    inline constexpr clap_version CLAP_VERSION_1_2 = {1, 2, 0};
    // what this bundle's entry and descriptors announce
    inline constexpr clap_version CLAP_VERSION_1_2_6 = {1, 2, 6};

    // Twelve version bytes plus 4 of padding put the first pointer at 16; nine pointers then end
    // at 16 + 72 = 88.
    struct clap_plugin_descriptor
    {
        clap_version clap_version;
        const char* id;
        const char* name;
        const char* vendor;
        const char* url;
        const char* manual_url;
        const char* support_url;
        const char* version;
        const char* description;
        const char* const* features; // null-terminated
    };

    // Declared ahead because the factory's signatures name both types before their definitions;
    // pointers to incomplete types are enough there.
    struct clap_plugin;
    struct clap_host;

    struct clap_plugin_entry
    {
        clap_version clap_version;
        bool (*init)(const char* plugin_path);
        void (*deinit)();
        // The result is untyped: the caller casts it to the record that belongs to the id it
        // passed, so CLAP_PLUGIN_FACTORY_ID must yield a clap_plugin_factory. Null means the id is
        // not supported.
        const void* (*get_factory)(const char* factory_id);
    };

    struct clap_plugin_factory
    {
        uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
        const clap_plugin_descriptor* (*get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                               uint32_t index);
        // plugin_id is the id from a descriptor, not an index. The new instance still needs its
        // init called before other use.
        const clap_plugin* (*create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                            const char* plugin_id);
    };
    inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

    struct clap_host
    {
        clap_version clap_version;
        void* host_data;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        // Same contract as the entry's get_factory: look up by string, test for null, then cast to
        // the matching record.
        const void* (*get_extension)(const clap_host* host, const char* extension_id);
        void (*request_restart)(const clap_host* host);
        void (*request_process)(const clap_host* host);
        // Asks for a later call to clap_plugin::on_main_thread, the way to move work off the audio
        // thread.
        void (*request_callback)(const clap_host* host);
    };

    // ---- events ----

    enum : uint16_t
    {
        // Values for clap_event_header::type, which is why the underlying type is 16 bits wide.
        CLAP_EVENT_NOTE_ON = 0,
        CLAP_EVENT_NOTE_OFF = 1,
        CLAP_EVENT_NOTE_CHOKE = 2,
        CLAP_EVENT_NOTE_END = 3,
        CLAP_EVENT_NOTE_EXPRESSION = 4,
        CLAP_EVENT_PARAM_VALUE = 5,
        CLAP_EVENT_PARAM_MOD = 6,
        CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
        CLAP_EVENT_PARAM_GESTURE_END = 8,
        CLAP_EVENT_TRANSPORT = 9,
        CLAP_EVENT_MIDI = 10,
        CLAP_EVENT_MIDI_SYSEX = 11,
        CLAP_EVENT_MIDI2 = 12,
    };
    // A type number has this meaning only when space_id is 0, so receivers check the space before
    // the type.
    inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;
    enum : uint32_t
    {
        CLAP_EVENT_IS_LIVE = 0x1,
        CLAP_EVENT_DONT_RECORD = 0x2,
    };

    // Common prefix of the event records. Lists hand out header pointers, and the receiver casts
    // to the full record after checking space_id and type; size lets it copy or skip an event it
    // does not know.
    struct clap_event_header
    {
        uint32_t size; // bytes of the whole event
        uint32_t time; // sample offset inside the block
        uint16_t space_id;
        uint16_t type;
        uint32_t flags;
    };

    // key ends at byte 26, so 6 bytes of padding follow before velocity at 32.
    struct clap_event_note
    {
        clap_event_header header;
        int32_t note_id; // -1 when the host gives none
        int16_t port_index;
        int16_t channel; // 0..15, -1 wildcard
        int16_t key;     // 0..127, -1 wildcard
        double velocity; // 0..1
    };

    enum : int32_t
    {
        CLAP_NOTE_EXPRESSION_VOLUME = 0,
        CLAP_NOTE_EXPRESSION_PAN = 1,
        CLAP_NOTE_EXPRESSION_TUNING = 2,
        CLAP_NOTE_EXPRESSION_VIBRATO = 3,
        CLAP_NOTE_EXPRESSION_EXPRESSION = 4,
        CLAP_NOTE_EXPRESSION_BRIGHTNESS = 5,
        CLAP_NOTE_EXPRESSION_PRESSURE = 6,
    };

    struct clap_event_note_expression
    {
        clap_event_header header;
        int32_t expression_id;
        int32_t note_id;
        int16_t port_index;
        int16_t channel;
        int16_t key;
        double value;
    };

    // Two gaps: 4 bytes after param_id so that cookie lands on 24, and 6 after key so that value
    // lands on 48.
    struct clap_event_param_value
    {
        clap_event_header header;
        clap_id param_id;
        // The pointer the plug-in gave in clap_param_info::cookie, handed back to save a lookup.
        // It can be null, and then param_id has to be resolved.
        void* cookie;
        int32_t note_id;
        int16_t port_index;
        int16_t channel;
        int16_t key;
        double value;
    };

    // Same layout as the value event, but amount is an offset on top of the parameter's value and
    // does not replace it.
    struct clap_event_param_mod
    {
        clap_event_header header;
        clap_id param_id;
        void* cookie;
        int32_t note_id;
        int16_t port_index;
        int16_t channel;
        int16_t key;
        double amount;
    };

    // Serves both gesture begin and gesture end; only header.type tells them apart.
    struct clap_event_param_gesture
    {
        clap_event_header header;
        clap_id param_id;
    };

    enum : uint32_t
    {
        // The HAS_ bits say which transport fields hold data, so test the bit before reading
        // tempo, positions or time signature.
        CLAP_TRANSPORT_HAS_TEMPO = 0x1,
        CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 0x2,
        CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 0x4,
        CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 0x8,
        CLAP_TRANSPORT_IS_PLAYING = 0x10,
        CLAP_TRANSPORT_IS_RECORDING = 0x20,
        CLAP_TRANSPORT_IS_LOOP_ACTIVE = 0x40,
        CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 0x80,
    };
    using clap_beattime = int64_t; // beats * CLAP_BEATTIME_FACTOR
    using clap_sectime = int64_t;  // seconds * CLAP_SECTIME_FACTOR
    // Fixed point with 31 fraction bits: 1.5 beats is 1.5 * 2147483648 = 3221225472. Divide by the
    // factor as a double, or the fraction is lost.
    inline constexpr int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
    inline constexpr int64_t CLAP_SECTIME_FACTOR = 1LL << 31;

    struct clap_event_transport
    {
        clap_event_header header;
        uint32_t flags;
        clap_beattime song_pos_beats;
        clap_sectime song_pos_seconds;
        double tempo; // beats per minute
        // Tempo change per sample, for ramps inside a block.
        double tempo_inc;
        clap_beattime loop_start_beats;
        clap_beattime loop_end_beats;
        clap_sectime loop_start_seconds;
        clap_sectime loop_end_seconds;
        clap_beattime bar_start;
        int32_t bar_number;
        uint16_t tsig_num;
        uint16_t tsig_denom;
    };

    struct clap_event_midi
    {
        clap_event_header header;
        uint16_t port_index;
        uint8_t data[3];
    };

    // Only the pointer travels with the event: copying the 40 bytes does not copy the message, so
    // a receiver that keeps it must copy size bytes from buffer.
    struct clap_event_midi_sysex
    {
        clap_event_header header;
        uint16_t port_index;
        const uint8_t* buffer;
        uint32_t size;
    };

    struct clap_event_midi2
    {
        clap_event_header header;
        uint16_t port_index;
        uint32_t data[4];
    };

    // Valid indexes are 0 to size - 1, ordered by header.time, so a block can be split at event
    // times in one pass.
    struct clap_input_events
    {
        void* ctx;
        uint32_t (*size)(const clap_input_events* list);
        const clap_event_header* (*get)(const clap_input_events* list, uint32_t index);
    };

    struct clap_output_events
    {
        void* ctx;
        // Takes any event by its header and relies on header.size for the length. False means the
        // event was not taken.
        bool (*try_push)(const clap_output_events* list, const clap_event_header* event);
    };

    // ---- audio and processing ----

    struct clap_audio_buffer
    {
        // Indexed by channel, then frame. A block uses either data32 or data64, so check which
        // pointer is set.
        float** data32;
        double** data64;
        uint32_t channel_count;
        uint32_t latency;
        uint64_t constant_mask; // bit c: channel c holds one value for the whole block
    };

    // frames_count is followed by 4 bytes of padding so that transport starts at 16.
    struct clap_process
    {
        int64_t steady_time; // -1 when unknown
        uint32_t frames_count;
        const clap_event_transport* transport; // null when the host has none
        const clap_audio_buffer* audio_inputs;
        clap_audio_buffer* audio_outputs;
        uint32_t audio_inputs_count;
        uint32_t audio_outputs_count;
        const clap_input_events* in_events;
        const clap_output_events* out_events;
    };

    enum : int32_t
    {
        // Error is 0, so a zeroed status reports failure, not success.
        CLAP_PROCESS_ERROR = 0,
        CLAP_PROCESS_CONTINUE = 1,
        CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
        CLAP_PROCESS_TAIL = 3,
        CLAP_PROCESS_SLEEP = 4,
    };
    using clap_process_status = int32_t;

    // Calls nest: init, activate, start_processing, any number of process calls, stop_processing,
    // deactivate, destroy.
    struct clap_plugin
    {
        const clap_plugin_descriptor* desc;
        void* plugin_data;
        bool (*init)(const clap_plugin* plugin);
        void (*destroy)(const clap_plugin* plugin);
        // Later process calls keep frames_count within these bounds, so buffers sized here for the
        // maximum need no allocation on the audio thread.
        bool (*activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                         uint32_t max_frames_count);
        void (*deactivate)(const clap_plugin* plugin);
        bool (*start_processing)(const clap_plugin* plugin);
        void (*stop_processing)(const clap_plugin* plugin);
        void (*reset)(const clap_plugin* plugin);
        clap_process_status (*process)(const clap_plugin* plugin, const clap_process* process);
        const void* (*get_extension)(const clap_plugin* plugin, const char* id);
        void (*on_main_thread)(const clap_plugin* plugin);
    };

    // ---- streams ----

    struct clap_istream
    {
        void* ctx;
        // A short read is not the end of the data: after 400 of 1000 bytes, ask again for the
        // other 600 until 0 comes back.
        int64_t (*read)(const clap_istream* stream, void* buffer,
                        uint64_t size); // bytes read, 0 at end, <0 error
    };

    struct clap_ostream
    {
        void* ctx;
        // May also accept fewer bytes than offered; continue from the first unwritten byte.
        int64_t (*write)(const clap_ostream* stream, const void* buffer,
                         uint64_t size); // bytes written, <0 error
    };

} // extern "C"

// What real hosts read: any drift here breaks loading in a host, not just our own tests.
static_assert(sizeof(clap_version) == 12);
static_assert(sizeof(clap_plugin_entry) == 40);
static_assert(sizeof(clap_plugin_descriptor) == 88);
static_assert(offsetof(clap_plugin_descriptor, id) == 16 && offsetof(clap_plugin_descriptor, features) == 80);
static_assert(sizeof(clap_plugin_factory) == 24);
static_assert(sizeof(clap_host) == 88);
static_assert(offsetof(clap_host, host_data) == 16 && offsetof(clap_host, get_extension) == 56 &&
              offsetof(clap_host, request_callback) == 80);
static_assert(sizeof(clap_plugin) == 96);
static_assert(offsetof(clap_plugin, plugin_data) == 8 && offsetof(clap_plugin, init) == 16 &&
              offsetof(clap_plugin, process) == 72 && offsetof(clap_plugin, on_main_thread) == 88);
static_assert(sizeof(clap_process) == 64);
static_assert(offsetof(clap_process, frames_count) == 8 && offsetof(clap_process, transport) == 16 &&
              offsetof(clap_process, audio_outputs) == 32 && offsetof(clap_process, in_events) == 48 &&
              offsetof(clap_process, out_events) == 56);
static_assert(sizeof(clap_audio_buffer) == 32);
static_assert(offsetof(clap_audio_buffer, channel_count) == 16 &&
              offsetof(clap_audio_buffer, constant_mask) == 24);
static_assert(sizeof(clap_event_header) == 16);
static_assert(sizeof(clap_event_note) == 40);
static_assert(offsetof(clap_event_note, note_id) == 16 && offsetof(clap_event_note, key) == 24 &&
              offsetof(clap_event_note, velocity) == 32);
static_assert(sizeof(clap_event_note_expression) == 40);
static_assert(offsetof(clap_event_note_expression, expression_id) == 16 &&
              offsetof(clap_event_note_expression, value) == 32);
static_assert(sizeof(clap_event_param_value) == 56 && sizeof(clap_event_param_mod) == 56);
static_assert(offsetof(clap_event_param_value, param_id) == 16 &&
              offsetof(clap_event_param_value, cookie) == 24 &&
              offsetof(clap_event_param_value, value) == 48 && offsetof(clap_event_param_mod, amount) == 48);
static_assert(sizeof(clap_event_param_gesture) == 20);
static_assert(sizeof(clap_event_transport) == 104);
static_assert(offsetof(clap_event_transport, song_pos_beats) == 24 &&
              offsetof(clap_event_transport, tempo) == 40 &&
              offsetof(clap_event_transport, bar_start) == 88 &&
              offsetof(clap_event_transport, tsig_num) == 100);
// 16 header + 2 port + 3 data = 21 bytes, rounded up to 24 by the header's 4-byte alignment.
static_assert(sizeof(clap_event_midi) == 24);
static_assert(sizeof(clap_event_midi_sysex) == 40);
static_assert(sizeof(clap_event_midi2) == 36);
static_assert(sizeof(clap_input_events) == 24 && sizeof(clap_output_events) == 16);
static_assert(sizeof(clap_istream) == 16 && sizeof(clap_ostream) == 16);
