/* The CLAP extensions the wrapper answers or asks its host for: parameters, state, audio and note
   ports, latency, timers, threads, logging, render mode and file-descriptor support, with the exact
   id strings hosts ask for. Layouts are pinned by static_asserts as in ClapCore.h. */
#pragma once

#include "Platform/clap/ClapCore.h"

// Optional abilities are found by string: one side passes an id to the other's get_extension and
// casts the result to the matching record here. Records named clap_plugin_ are tables the plug-in
// fills and the host calls; those named clap_host_ go the other way. Info records are memory owned
// by the caller, which the callee fills and confirms with a bool. Factories, such as those for
// preset discovery and state conversion, are reached through the entry's get_factory instead, and
// they create objects with their own init or destroy.
extern "C"
{

    // ---- extension ids ----
    inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";
    inline constexpr char CLAP_EXT_STATE[] = "clap.state";
    inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
    inline constexpr char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";
    inline constexpr char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";
    inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";
    inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";
    inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";
    inline constexpr char CLAP_EXT_THREAD_POOL[] = "clap.thread-pool";
    inline constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";
    inline constexpr char CLAP_EXT_LOG[] = "clap.log";
    inline constexpr char CLAP_EXT_RENDER[] = "clap.render";
    inline constexpr char CLAP_EXT_GUI[] = "clap.gui";
    // The suffix after the slash is part of the id and is compared with it, so a lookup without
    // "/2" does not match.
    inline constexpr char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
    // Draft spelling used by hosts that predate the final id; answering both spellings serves both
    // kinds of host.
    inline constexpr char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";
    inline constexpr char CLAP_EXT_REMOTE_CONTROLS[] = "clap.remote-controls/2";
    inline constexpr char CLAP_EXT_REMOTE_CONTROLS_COMPAT[] = "clap.remote-controls.draft/2";
    inline constexpr char CLAP_EXT_VOICE_INFO[] = "clap.voice-info";
    inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";
    inline constexpr char CLAP_EXT_STATE_CONTEXT[] = "clap.state-context/2";
    inline constexpr char CLAP_EXT_TRACK_INFO[] = "clap.track-info/1";
    inline constexpr char CLAP_EXT_AUDIO_PORTS_ACTIVATION[] = "clap.audio-ports-activation/2";
    inline constexpr char CLAP_EXT_PARAM_INDICATION[] = "clap.param-indication/4";
    inline constexpr char CLAP_EXT_NOTE_NAME[] = "clap.note-name";
    inline constexpr char CLAP_EXT_CONTEXT_MENU[] = "clap.context-menu/1";
    inline constexpr char CLAP_EXT_SURROUND[] = "clap.surround/4";
    inline constexpr char CLAP_EXT_CONFIGURABLE_AUDIO_PORTS[] = "clap.configurable-audio-ports/1";
    // Passed to clap_plugin_entry::get_factory, not to a plug-in's get_extension.
    inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
    // Here "draft" stands after the slash, unlike the extension ids above; the text must stay
    // exactly so.
    inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] = "clap.preset-discovery-factory/draft-2";
    inline constexpr char CLAP_EXT_GAIN_ADJUSTMENT_METERING[] = "clap.gain-adjustment-metering/0";
    inline constexpr char CLAP_EXT_PARAM_INDICATION_COMPAT[] = "clap.param-indication.draft/4";
    // Same text as CLAP_EXT_PRESET_LOAD_COMPAT. Ids are matched by content, so either constant
    // finds the same extension.
    inline constexpr char CLAP_EXT_PRESET_LOAD_DRAFT[] = "clap.preset-load.draft/2";
    inline constexpr char CLAP_PLUGIN_STATE_CONVERTER_FACTORY_ID[] = "clap.plugin-state-converter-factory/1";
    // A factory id for clap_plugin_factory_as_vst3, whereas the next id is a per-plug-in extension
    // for clap_plugin_as_vst3.
    inline constexpr char CLAP_PLUGIN_FACTORY_INFO_VST3[] = "clap.plugin-factory-info-as-vst3/0";
    inline constexpr char CLAP_PLUGIN_AS_VST3[] = "clap.plugin-info-as-vst3/0";
    inline constexpr char CLAP_PLUGIN_FACTORY_INFO_AUV2[] = "clap.plugin-factory-info-as-auv2.draft0";
    // Port types are strings too: compare them with strcmp, since the other side's "mono" lives at
    // a different address.
    inline constexpr char CLAP_PORT_MONO[] = "mono";
    inline constexpr char CLAP_PORT_STEREO[] = "stereo";
    inline constexpr char CLAP_PORT_SURROUND[] = "surround";

    // ---- parameters ----
    enum : uint32_t
    {
        // Bits for clap_param_info::flags, combined with OR: a stepped, automatable parameter has
        // 0x1 | 0x20 = 0x21. Values stay doubles even when stepped.
        CLAP_PARAM_IS_STEPPED = 0x1,
        CLAP_PARAM_IS_PERIODIC = 0x2,
        CLAP_PARAM_IS_HIDDEN = 0x4,
        CLAP_PARAM_IS_READONLY = 0x8,
        CLAP_PARAM_IS_BYPASS = 0x10,
        CLAP_PARAM_IS_AUTOMATABLE = 0x20,
        // The PER_ bits tell the host that it may address single notes, keys, channels or ports
        // through the matching fields of the parameter events.
        CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 0x40,
        CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 0x80,
        CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 0x100,
        CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 0x200,
        CLAP_PARAM_IS_MODULATABLE = 0x400,
        CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 0x800,
        CLAP_PARAM_IS_MODULATABLE_PER_KEY = 0x1000,
        CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 0x2000,
        CLAP_PARAM_IS_MODULATABLE_PER_PORT = 0x4000,
        CLAP_PARAM_REQUIRES_PROCESS = 0x8000,
        CLAP_PARAM_IS_ENUM = 0x10000,
    };
    enum : uint32_t
    {
        // Two separate sets share this enum and their values overlap: 0x2 means TEXT when passed
        // to rescan but AUTOMATIONS when passed to clear. Never mix the prefixes.
        CLAP_PARAM_RESCAN_VALUES = 0x1,
        CLAP_PARAM_RESCAN_TEXT = 0x2,
        CLAP_PARAM_RESCAN_INFO = 0x4,
        CLAP_PARAM_RESCAN_ALL = 0x8,
        CLAP_PARAM_CLEAR_ALL = 0x1,
        CLAP_PARAM_CLEAR_AUTOMATIONS = 0x2,
        CLAP_PARAM_CLEAR_MODULATIONS = 0x4,
    };

    // Two 4-byte fields and the cookie fill 16 bytes, then name runs to 272 and module to 1296,
    // which is already a multiple of 8, so the three doubles follow without padding.
    struct clap_param_info
    {
        // The lasting identity of the parameter: hosts store automation under it, so it must
        // survive releases, while the index given to get_info may change.
        clap_id id;
        uint32_t flags;
        // Returned to the plug-in in parameter events, so it must stay valid for as long as the
        // host may send them; null is allowed.
        void* cookie;
        char name[CLAP_NAME_SIZE];
        // Slash-separated group path that lets a host show parameters as a tree.
        char module[CLAP_PATH_SIZE];
        // Plain values in the parameter's own units, not normalised to 0..1; parameter events and
        // get_value use the same scale.
        double min_value;
        double max_value;
        double default_value;
    };

    // get_info is the only call here that takes an index, from 0 to count - 1; the value and text
    // calls take the id found in the filled record.
    struct clap_plugin_params
    {
        uint32_t (*count)(const clap_plugin* plugin);
        bool (*get_info)(const clap_plugin* plugin, uint32_t param_index, clap_param_info* param_info);
        bool (*get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);
        // The capacity includes the terminating zero: a capacity of 8 leaves room for 7
        // characters.
        bool (*value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                              uint32_t out_buffer_capacity);
        bool (*text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* param_value_text,
                              double* out_value);
        // Exchanges parameter events when no process call is running to carry them. It must not
        // overlap process, as both change the same parameter state.
        void (*flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
    };

    struct clap_host_params
    {
        void (*rescan)(const clap_host* host, uint32_t flags);
        void (*clear)(const clap_host* host, clap_id param_id, uint32_t flags);
        // Asks the host to call flush or process soon, so that changes made outside audio
        // processing reach its event list.
        void (*request_flush)(const clap_host* host);
    };

    // ---- state ----
    struct clap_plugin_state
    {
        // Both calls go through streams that may move fewer bytes than asked, so they need loops.
        // False reports failure to the host.
        bool (*save)(const clap_plugin* plugin, const clap_ostream* stream);
        bool (*load)(const clap_plugin* plugin, const clap_istream* stream);
    };

    // ---- audio and note ports ----
    enum : uint32_t
    {
        // Marks the principal port of its direction, which is expected at index 0.
        CLAP_AUDIO_PORT_IS_MAIN = 0x1,
        // Permits the host to fill data64 for this port; without it, only data32 is to be
        // expected.
        CLAP_AUDIO_PORT_SUPPORTS_64BITS = 0x2,
        CLAP_AUDIO_PORT_PREFERS_64BITS = 0x4,
        CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 0x8,
    };

    // The 4-byte id leaves name at 4 and flags at 260. channel_count ends at 268, so 4 bytes of
    // padding precede the pointer at 272, and 4 more at the end round 284 up to 288.
    struct clap_audio_port_info
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];
        uint32_t flags;
        uint32_t channel_count;
        const char* port_type; // CLAP_PORT_MONO, CLAP_PORT_STEREO or null
        // Id of the port in the other direction that may share its buffer. Use CLAP_INVALID_ID for
        // none, since 0 could name a real port.
        clap_id in_place_pair;
    };

    // Inputs and outputs are numbered separately, each from 0. The same index picks the buffer in
    // clap_process::audio_inputs or audio_outputs.
    struct clap_plugin_audio_ports
    {
        uint32_t (*count)(const clap_plugin* plugin, bool is_input);
        bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
    };

    struct clap_host_audio_ports
    {
        bool (*is_rescan_flag_supported)(const clap_host* host, uint32_t flag);
        void (*rescan)(const clap_host* host, uint32_t flags);
    };

    // One complete port arrangement that the host can choose by id, instead of negotiating port by
    // port.
    struct clap_audio_ports_config
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];
        uint32_t input_port_count;
        uint32_t output_port_count;
        // When false, the main input's channel count and type carry no meaning. The bool sits at
        // 268 and 3 bytes of padding bring the next field to 272.
        bool has_main_input;
        uint32_t main_input_channel_count;
        const char* main_input_port_type;
        bool has_main_output;
        uint32_t main_output_channel_count;
        const char* main_output_port_type;
    };

    struct clap_plugin_audio_ports_config
    {
        uint32_t (*count)(const clap_plugin* plugin);
        bool (*get)(const clap_plugin* plugin, uint32_t index, clap_audio_ports_config* config);
        // Takes the id from the filled record, not the list index. The port layout changes with
        // it, so the plug-in must be inactive, and ports have to be read again afterwards.
        bool (*select)(const clap_plugin* plugin, clap_id config_id);
    };

    // supported_dialects is a set of these bits and preferred_dialect is one of them: a port
    // taking CLAP and MIDI notes reports 0x1 | 0x2 = 0x3 and prefers, say, 0x1.
    enum : uint32_t
    {
        CLAP_NOTE_DIALECT_CLAP = 0x1,
        CLAP_NOTE_DIALECT_MIDI = 0x2,
        CLAP_NOTE_DIALECT_MIDI_MPE = 0x4,
        CLAP_NOTE_DIALECT_MIDI2 = 0x8,
    };

    // No pointers, so the alignment is 4 and 12 + 256 = 268 needs no padding at the end. The name
    // comes last here, unlike in the audio port record.
    struct clap_note_port_info
    {
        clap_id id;
        uint32_t supported_dialects;
        uint32_t preferred_dialect;
        char name[CLAP_NAME_SIZE];
    };

    struct clap_plugin_note_ports
    {
        uint32_t (*count)(const clap_plugin* plugin, bool is_input);
        bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_note_port_info* info);
    };

    struct clap_host_note_ports
    {
        // The host's own set of dialects; intersect it with the plug-in's to find a shared one.
        uint32_t (*supported_dialects)(const clap_host* host);
        void (*rescan)(const clap_host* host, uint32_t flags);
    };

    // ---- latency, timers, threads, log, render, file descriptors ----
    struct clap_plugin_latency
    {
        // The host delays other tracks by this amount, so it has to match the real delay of the
        // processing.
        uint32_t (*get)(const clap_plugin* plugin); // samples
    };

    struct clap_host_latency
    {
        // Latency may change only around activation; an active plug-in asks for a restart first.
        void (*changed)(const clap_host* host);
    };

    struct clap_plugin_timer_support
    {
        // Receives the id that register_timer wrote, which is how a plug-in with several timers
        // tells them apart.
        void (*on_timer)(const clap_plugin* plugin, clap_id timer_id);
    };

    struct clap_host_timer_support
    {
        // timer_id is an output and is meaningful only when the call returns true. Keep it,
        // because unregister_timer needs it.
        bool (*register_timer)(const clap_host* host, uint32_t period_ms, clap_id* timer_id);
        bool (*unregister_timer)(const clap_host* host, clap_id timer_id);
    };

    struct clap_host_thread_check
    {
        // Lets either side of a call assert its thread rules; both can be false on a worker
        // thread.
        bool (*is_main_thread)(const clap_host* host);
        bool (*is_audio_thread)(const clap_host* host);
    };

    enum : int32_t
    {
        CLAP_LOG_DEBUG = 0,
        CLAP_LOG_INFO = 1,
        CLAP_LOG_WARNING = 2,
        CLAP_LOG_ERROR = 3,
        CLAP_LOG_FATAL = 4,
        // The two MISBEHAVING levels name which side broke the contract; they are not steps above
        // FATAL.
        CLAP_LOG_HOST_MISBEHAVING = 5,
        CLAP_LOG_PLUGIN_MISBEHAVING = 6,
    };

    struct clap_host_log
    {
        void (*log)(const clap_host* host, int32_t severity, const char* msg);
    };

    struct clap_plugin_thread_pool
    {
        // Runs one task. Calls for different indexes may overlap on several threads, so tasks must
        // not write to shared data without coordination.
        void (*exec)(const clap_plugin* plugin, uint32_t task_index);
    };

    struct clap_host_thread_pool
    {
        // Called from within process, it returns after the tasks have finished: 4 tasks give exec
        // the indexes 0, 1, 2 and 3. On false none were run, and the plug-in has to do the work
        // itself.
        bool (*request_exec)(const clap_host* host, uint32_t num_tasks);
    };

    enum : int32_t
    {
        CLAP_RENDER_REALTIME = 0,
        CLAP_RENDER_OFFLINE = 1,
    };

    struct clap_plugin_render
    {
        // True tells the host that the plug-in cannot run faster or slower than real time, for
        // instance because hardware is involved.
        bool (*has_hard_realtime_requirement)(const clap_plugin* plugin);
        // mode is one of the CLAP_RENDER_ values; offline rendering permits slower, better
        // processing.
        bool (*set)(const clap_plugin* plugin, int32_t mode);
    };

    struct clap_plugin_posix_fd_support
    {
        // flags tells which conditions are ready on fd, so one callback covers reading, writing
        // and errors.
        void (*on_fd)(const clap_plugin* plugin, int fd, uint32_t flags);
    };

    // ---- host state, voice info ----
    struct clap_host_state
    {
        // Tells the host that the saved state is out of date. Needed for changes that it cannot
        // see as parameter events.
        void (*mark_dirty)(const clap_host* host);
    };

    // voice_count is the current number of usable voices and may not exceed voice_capacity. A host
    // sizes its per-voice modulation from these.
    struct clap_voice_info
    {
        uint32_t voice_count;
        uint32_t voice_capacity;
        uint64_t flags;
    };

    struct clap_host_voice_info
    {
        void (*changed)(const clap_host* host);
    };

    // ---- surround and configurable audio ports ----
    enum : uint8_t
    {
        // Speaker numbers, used both as entries of a channel map and as bit positions in a channel
        // mask. Front left, right, centre, LFE and the two sides give 0xF + (1 << 9) + (1 << 10) =
        // 0x60F. The jump from 5 to 9 is part of the numbering, so sides cannot be computed from
        // the back pair.
        CLAP_SURROUND_FL = 0,
        CLAP_SURROUND_FR = 1,
        CLAP_SURROUND_FC = 2,
        CLAP_SURROUND_LFE = 3,
        CLAP_SURROUND_BL = 4,
        CLAP_SURROUND_BR = 5,
        CLAP_SURROUND_SL = 9,
        CLAP_SURROUND_SR = 10,
    };

    struct clap_plugin_surround
    {
        bool (*is_channel_mask_supported)(const clap_plugin* plugin, uint64_t channel_mask);
        // Writes one speaker number per channel, at most channel_map_capacity of them, and returns
        // how many it wrote.
        uint32_t (*get_channel_map)(const clap_plugin* plugin, bool is_input, uint32_t port_index,
                                    uint8_t* channel_map, uint32_t channel_map_capacity);
    };

    struct clap_audio_port_configuration_request
    {
        bool is_input;
        uint32_t port_index;
        uint32_t channel_count;
        const char* port_type;
        // How to read this depends on port_type, so check the type before casting. For surround
        // the array has channel_count entries.
        const void* port_details; // surround: one channel number (uint8_t) per channel
    };

    struct clap_plugin_configurable_audio_ports
    {
        // Only answers whether the whole list would work and must leave the current layout alone.
        bool (*can_apply_configuration)(const clap_plugin* plugin,
                                        const clap_audio_port_configuration_request* requests,
                                        uint32_t request_count);
        // Requests are taken together: either the full list is applied or nothing changes, so
        // check them all before altering the first port. The plug-in must be inactive.
        bool (*apply_configuration)(const clap_plugin* plugin,
                                    const clap_audio_port_configuration_request* requests,
                                    uint32_t request_count);
    };

    // ---- remote controls, preset load, gain adjustment ----
    inline constexpr uint32_t CLAP_REMOTE_CONTROLS_COUNT = 8;

    // The 8 ids fill bytes 516 to 548; the bool after them takes one byte and 3 of padding round
    // the record up to 552.
    struct clap_remote_controls_page
    {
        char section_name[CLAP_NAME_SIZE];
        clap_id page_id;
        char page_name[CLAP_NAME_SIZE];
        // A fixed set of slots; an unused one holds CLAP_INVALID_ID, since 0 may be a real
        // parameter.
        clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT];
        bool is_for_preset;
    };

    struct clap_plugin_remote_controls
    {
        uint32_t (*count)(const clap_plugin* plugin);
        bool (*get)(const clap_plugin* plugin, uint32_t page_index, clap_remote_controls_page* page);
    };

    // The kind decides how a location string is read: a file path for FILE, while PLUGIN means
    // presets inside the plug-in, found by load_key alone.
    enum : uint32_t
    {
        CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
        CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1,
    };

    struct clap_plugin_preset_load
    {
        // load_key picks one preset within a container and can be null when the file holds just
        // one, so test it before use.
        bool (*from_location)(const clap_plugin* plugin, uint32_t location_kind, const char* location,
                              const char* load_key);
    };

    struct clap_plugin_gain_adjustment_metering
    {
        // A reading for the host's meter; negative values are reduction, so -6 shows a compressor
        // taking off 6 dB.
        double (*get)(const clap_plugin* plugin); // dB
    };

    // ---- state converters ----
    struct clap_universal_plugin_id
    {
        // Says how id is to be read, so ids are comparable only when both abi strings match.
        const char* abi; // "clap", "vst2", "vst3", ...
        const char* id;
    };

    // The two ids take 16 bytes each after the padded version, which puts id at 16 + 32 = 48.
    struct clap_plugin_state_converter_descriptor
    {
        clap_version clap_version;
        clap_universal_plugin_id src_plugin_id;
        clap_universal_plugin_id dst_plugin_id;
        const char* id;
        const char* name;
        const char* vendor;
        const char* version;
        const char* description;
    };

    // Made by the factory's create and released through its own destroy. These calls take a
    // non-const converter, unlike the plug-in tables.
    struct clap_plugin_state_converter
    {
        const clap_plugin_state_converter_descriptor* desc;
        void* converter_data;
        void (*destroy)(clap_plugin_state_converter* converter);
        // Reads the source plug-in's state and writes the destination's. On failure it returns
        // false and may put a message in error_buffer, within error_buffer_size bytes.
        bool (*convert_state)(clap_plugin_state_converter* converter, const clap_istream* src,
                              const clap_ostream* dst, char* error_buffer, size_t error_buffer_size);
        // Normalised values run from 0 to 1, while convert_plain_value uses each parameter's own
        // units. The id is an output as well because the two plug-ins number their parameters
        // differently.
        bool (*convert_normalized_value)(clap_plugin_state_converter* converter, clap_id src_param_id,
                                         double src_normalized_value, clap_id* dst_param_id,
                                         double* dst_normalized_value);
        bool (*convert_plain_value)(clap_plugin_state_converter* converter, clap_id src_param_id,
                                    double src_plain_value, clap_id* dst_param_id, double* dst_plain_value);
    };

    struct clap_plugin_state_converter_factory
    {
        uint32_t (*count)(const clap_plugin_state_converter_factory* factory);
        const clap_plugin_state_converter_descriptor* (*get_descriptor)(
            const clap_plugin_state_converter_factory* factory, uint32_t index);
        clap_plugin_state_converter* (*create)(const clap_plugin_state_converter_factory* factory,
                                               const char* converter_id);
    };

    // ---- preset discovery ----
    enum : uint32_t
    {
        // Shared by locations, sound packs and single presets; the bits combine, so a favourite
        // factory preset is 0x1 | 0x8 = 0x9.
        CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
        CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
        CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
        CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
    };
    using clap_timestamp = uint64_t; // seconds since 1970, 0 unknown

    // Supplied by the host and called by the provider while get_metadata runs. The calls are
    // ordered: begin_preset opens a preset, and the setters after it describe that preset until
    // the next begin_preset.
    struct clap_preset_discovery_metadata_receiver
    {
        void* receiver_data;
        void (*on_error)(const clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                         const char* error_message);
        // False asks the provider to stop reading this file. load_key is what later comes back to
        // from_location, so it has to identify the preset within its container.
        bool (*begin_preset)(const clap_preset_discovery_metadata_receiver* receiver, const char* name,
                             const char* load_key);
        void (*add_plugin_id)(const clap_preset_discovery_metadata_receiver* receiver,
                              const clap_universal_plugin_id* plugin_id);
        void (*set_soundpack_id)(const clap_preset_discovery_metadata_receiver* receiver, const char* soundpack_id);
        void (*set_flags)(const clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
        void (*add_creator)(const clap_preset_discovery_metadata_receiver* receiver, const char* creator);
        void (*set_description)(const clap_preset_discovery_metadata_receiver* receiver, const char* description);
        void (*set_timestamps)(const clap_preset_discovery_metadata_receiver* receiver, clap_timestamp creation_time,
                               clap_timestamp modification_time);
        void (*add_feature)(const clap_preset_discovery_metadata_receiver* receiver, const char* feature);
        void (*add_extra_info)(const clap_preset_discovery_metadata_receiver* receiver, const char* key,
                               const char* value);
    };

    // The extension is given without its leading dot.
    struct clap_preset_discovery_filetype
    {
        const char* name;
        const char* description;
        const char* file_extension;
    };

    struct clap_preset_discovery_location
    {
        // Gives the presets found here their content flags unless a preset sets its own through
        // the receiver.
        uint32_t flags;
        const char* name;
        uint32_t kind;
        const char* location;
    };

    struct clap_preset_discovery_soundpack
    {
        uint32_t flags;
        // The key that set_soundpack_id refers to, so both strings must be equal for a preset to
        // join the pack.
        const char* id;
        const char* name;
        const char* description;
        const char* homepage_url;
        const char* vendor;
        const char* image_path;
        clap_timestamp release_timestamp;
    };

    struct clap_preset_discovery_provider_descriptor
    {
        clap_version clap_version;
        const char* id;
        const char* name;
        const char* vendor;
    };

    // Life cycle: the factory creates it with an indexer, init declares file types, locations and
    // packs to that indexer, get_metadata then runs for the locations the host visits, and destroy
    // ends it.
    struct clap_preset_discovery_provider
    {
        const clap_preset_discovery_provider_descriptor* desc;
        void* provider_data;
        bool (*init)(const clap_preset_discovery_provider* provider);
        void (*destroy)(const clap_preset_discovery_provider* provider);
        // Results go out through metadata_receiver instead of being returned; the bool only tells
        // whether reading worked.
        bool (*get_metadata)(const clap_preset_discovery_provider* provider, uint32_t location_kind,
                             const char* location, const clap_preset_discovery_metadata_receiver* metadata_receiver);
        const void* (*get_extension)(const clap_preset_discovery_provider* provider, const char* extension_id);
    };

    // The host's side of discovery. The declare_ calls are made from the provider's init, before
    // the host starts to scan.
    struct clap_preset_discovery_indexer
    {
        clap_version clap_version;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        void* indexer_data;
        bool (*declare_filetype)(const clap_preset_discovery_indexer* indexer,
                                 const clap_preset_discovery_filetype* filetype);
        bool (*declare_location)(const clap_preset_discovery_indexer* indexer,
                                 const clap_preset_discovery_location* location);
        bool (*declare_soundpack)(const clap_preset_discovery_indexer* indexer,
                                  const clap_preset_discovery_soundpack* soundpack);
        const void* (*get_extension)(const clap_preset_discovery_indexer* indexer, const char* extension_id);
    };

    struct clap_preset_discovery_factory
    {
        uint32_t (*count)(const clap_preset_discovery_factory* factory);
        const clap_preset_discovery_provider_descriptor* (*get_descriptor)(
            const clap_preset_discovery_factory* factory, uint32_t index);
        // The indexer is bound to the provider here, so the provider keeps the pointer for use in
        // init. provider_id comes from a descriptor; null is returned when it is unknown.
        const clap_preset_discovery_provider* (*create)(const clap_preset_discovery_factory* factory,
                                                        const clap_preset_discovery_indexer* indexer,
                                                        const char* provider_id);
    };

    // ---- records that CLAP-to-VST3 and CLAP-to-Audio-Unit wrappers read from a bundle ----
    using clap_array_of_16_bytes = uint8_t[16];

    struct clap_plugin_info_as_vst3
    {
        const char* vendor;
        // Pointer to a whole 16-byte array, not to its first byte: dereference once for the array,
        // then index it. Null leaves the id to the wrapper.
        const clap_array_of_16_bytes* componentId;
        const char* features; // null: the wrapper's defaults
    };

    struct clap_plugin_factory_as_vst3
    {
        const char* vendor;
        const char* vendor_url;
        const char* email_contact;
        // index counts like get_plugin_descriptor in the plug-in factory, so both must list the
        // plug-ins in the same order.
        const clap_plugin_info_as_vst3* (*get_vst3_info)(const clap_plugin_factory_as_vst3* factory,
                                                         uint32_t index);
    };

    struct clap_plugin_as_vst3
    {
        // Asked per note port, since each port may use a different number of channels.
        uint32_t (*getNumMIDIChannels)(const clap_plugin* plugin, uint32_t note_port);
        uint32_t (*supportedNoteExpressions)(const clap_plugin* plugin);
    };

    // Four-character codes with room for the terminator. Only chars, so the alignment is 1 and the
    // size is exactly 10.
    struct clap_plugin_info_as_auv2
    {
        char au_type[5];
        char au_subt[5];
    };

    struct clap_plugin_factory_as_auv2
    {
        const char* manufacturer_code;
        const char* manufacturer_name;
        // Copies into the caller's info, whereas the VST3 factory returns a pointer to its own
        // record. False means there is nothing for this index.
        bool (*get_auv2_info)(const clap_plugin_factory_as_auv2* factory, uint32_t index,
                              clap_plugin_info_as_auv2* info);
    };

} // extern "C"

// 16 + 256 + 1024 + 3 * 8 = 1320, which fixes both text lengths as well as the field order.
static_assert(sizeof(clap_param_info) == 1320);
static_assert(offsetof(clap_param_info, flags) == 4 && offsetof(clap_param_info, cookie) == 8 &&
              offsetof(clap_param_info, name) == 16 && offsetof(clap_param_info, module) == 272 &&
              offsetof(clap_param_info, min_value) == 1296 &&
              offsetof(clap_param_info, default_value) == 1312);
static_assert(sizeof(clap_plugin_params) == 48 && sizeof(clap_host_params) == 24);
static_assert(sizeof(clap_plugin_state) == 16);
static_assert(sizeof(clap_audio_port_info) == 288);
static_assert(offsetof(clap_audio_port_info, name) == 4 && offsetof(clap_audio_port_info, flags) == 260 &&
              offsetof(clap_audio_port_info, channel_count) == 264 &&
              offsetof(clap_audio_port_info, port_type) == 272 &&
              offsetof(clap_audio_port_info, in_place_pair) == 280);
static_assert(sizeof(clap_plugin_audio_ports) == 16 && sizeof(clap_host_audio_ports) == 16);
static_assert(sizeof(clap_audio_ports_config) == 304);
static_assert(offsetof(clap_audio_ports_config, name) == 4 &&
              offsetof(clap_audio_ports_config, input_port_count) == 260 &&
              offsetof(clap_audio_ports_config, main_output_port_type) == 296);
static_assert(sizeof(clap_plugin_audio_ports_config) == 24);
static_assert(sizeof(clap_note_port_info) == 268);
static_assert(offsetof(clap_note_port_info, supported_dialects) == 4 &&
              offsetof(clap_note_port_info, name) == 12);
static_assert(sizeof(clap_plugin_note_ports) == 16 && sizeof(clap_host_note_ports) == 16);
static_assert(sizeof(clap_plugin_latency) == 8);
static_assert(sizeof(clap_plugin_timer_support) == 8 && sizeof(clap_host_timer_support) == 16);
static_assert(sizeof(clap_host_thread_check) == 16 && sizeof(clap_host_log) == 8);
static_assert(sizeof(clap_plugin_thread_pool) == 8 && sizeof(clap_host_thread_pool) == 8);
static_assert(sizeof(clap_plugin_render) == 16 && sizeof(clap_plugin_posix_fd_support) == 8);
static_assert(sizeof(clap_host_state) == 8 && sizeof(clap_host_voice_info) == 8 &&
              sizeof(clap_voice_info) == 16);
static_assert(sizeof(clap_plugin_surround) == 16 && sizeof(clap_plugin_configurable_audio_ports) == 16);
// The bool at 0 pads to port_index at 4, channel_count ends at 12, and 4 more bytes bring
// port_type to 16.
static_assert(sizeof(clap_audio_port_configuration_request) == 32 &&
              offsetof(clap_audio_port_configuration_request, port_type) == 16);
static_assert(sizeof(clap_remote_controls_page) == 552 &&
              offsetof(clap_remote_controls_page, page_id) == 256 &&
              offsetof(clap_remote_controls_page, param_ids) == 516);
static_assert(sizeof(clap_plugin_state_converter_descriptor) == 88 &&
              offsetof(clap_plugin_state_converter_descriptor, id) == 48);
static_assert(sizeof(clap_plugin_state_converter) == 48 && sizeof(clap_plugin_state_converter_factory) == 24);
static_assert(sizeof(clap_preset_discovery_factory) == 24);
static_assert(sizeof(clap_preset_discovery_metadata_receiver) == 88 && sizeof(clap_preset_discovery_filetype) == 24);
static_assert(sizeof(clap_preset_discovery_location) == 32 && offsetof(clap_preset_discovery_location, kind) == 16);
static_assert(sizeof(clap_preset_discovery_soundpack) == 64);
static_assert(sizeof(clap_preset_discovery_provider_descriptor) == 40 &&
              offsetof(clap_preset_discovery_provider_descriptor, id) == 16);
// The indexer has a 16-byte padded version, four strings up to 48, then its data pointer and four
// functions: 48 + 40 = 88.
static_assert(sizeof(clap_preset_discovery_provider) == 48 && sizeof(clap_preset_discovery_indexer) == 88 &&
              offsetof(clap_preset_discovery_indexer, indexer_data) == 48);
static_assert(sizeof(clap_plugin_info_as_vst3) == 24 && sizeof(clap_plugin_factory_as_vst3) == 32);
static_assert(sizeof(clap_plugin_info_as_auv2) == 10 && sizeof(clap_plugin_factory_as_auv2) == 24);
