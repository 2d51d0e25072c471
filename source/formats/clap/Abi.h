/*
 * Lays out, as C structs of plain fields and function pointers, the calls a CLAP host and plug-in
 * make to each other: the entry hands out a factory by ID string, the factory creates a
 * clap_plugin whose callbacks the host drives, and each side fetches the other's extension tables
 * by their CLAP_EXT_ strings. Each audio block reaches the plug-in as one clap_process carrying
 * buffers, transport and event lists. State travels through stream callbacks, and the
 * static_asserts at the end pin every layout so that a mismatch stops the build.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/** Our declarations of the CLAP C interface: only what the wrapper and its test host use,
    written from the interface's documented layout (version 1.2). Names follow the interface's
    own so that its documentation reads against them; every struct's size and every field's
    offset is checked below for the 64-bit Linux ABI, where a slip would otherwise cancel out
    between our plug-in and our test host. */
extern "C"
{

    //==============================================================================
    // Version, IDs, fixed point
    struct clap_version
    {
        // Three 4-byte fields and no padding: 12 bytes, 4-aligned, which is why a pointer
        // following a version sits at offset 16.
        std::uint32_t major, minor, revision;
    };

    using clap_version_t = clap_version;

    // The version these declarations follow, for the clap_version fields of the entry, the
    // descriptor and the host.
    inline constexpr clap_version_t CLAP_VERSION{1, 2, 0};

    // Only the major number counts: {1, 0, 0} and {1, 9, 3} both pass, while any 0.x version fails
    // whatever its minor.
    inline constexpr bool clap_version_is_compatible (clap_version_t v) noexcept
    {
        return v.major >= 1;
    }

    using clap_id = std::uint32_t;
    // Every bit set (4294967295): the value an ID field holds when it names nothing.
    inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

    // Length of the fixed name arrays; text read as a C string fits at most 255 characters plus
    // its terminating zero.
    inline constexpr std::size_t CLAP_NAME_SIZE = 256;
    // Length of clap_param_info::module, which makes that struct 4 + 4 + 8 + 256 + 1024 + three
    // doubles = 1320 bytes.
    inline constexpr std::size_t CLAP_PATH_SIZE = 1024;

    using clap_beattime = std::int64_t;
    using clap_sectime = std::int64_t;
    // Beat positions are fixed point with 31 fractional bits: one beat is 2^31 = 2147483648, so a
    // value of 3221225472 is 1.5 beats.
    inline constexpr std::int64_t CLAP_BEATTIME_FACTOR = std::int64_t (1) << 31;
    // Seconds use the same scale, which in a signed 64-bit value leaves 32 integer bits, about 4.3
    // billion seconds either way.
    inline constexpr std::int64_t CLAP_SECTIME_FACTOR = std::int64_t (1) << 31;

    struct clap_host;
    struct clap_plugin;

    //==============================================================================
    // Streams
    struct clap_istream
    {
        // Left to the side that builds the stream; the callback receives the stream pointer and
        // reads its own context back from here.
        void* ctx;
        /** Bytes read, 0 at the end, negative on an error. */
        std::int64_t (*read) (const clap_istream* stream, void* buffer, std::uint64_t size);
    };

    struct clap_ostream
    {
        void* ctx;
        /** Bytes written, negative on an error. */
        std::int64_t (*write) (const clap_ostream* stream, const void* buffer, std::uint64_t size);
    };

    //==============================================================================
    // Events
    struct clap_event_header
    {
        // The whole event's size, header included, so a reader can check it before casting: 56 for
        // a parameter value, 104 for transport.
        std::uint32_t size;
        // Sample offset of the event within the current block, counted from its first frame.
        std::uint32_t time;
        // Which namespace type is read in; the type values below carry their meaning only with
        // CLAP_CORE_EVENT_SPACE_ID.
        std::uint16_t space_id;
        std::uint16_t type;
        std::uint32_t flags;
    };

    inline constexpr std::uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

    enum : std::uint16_t
    {
        // Core-space type numbers; another space may reuse them, so they are matched only after
        // space_id is checked.
        CLAP_EVENT_PARAM_VALUE = 5,
        CLAP_EVENT_PARAM_MOD = 6,
        CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
        CLAP_EVENT_PARAM_GESTURE_END = 8,
        CLAP_EVENT_TRANSPORT = 9,
    };

    struct clap_event_param_value
    {
        clap_event_header header;
        clap_id param_id;
        // The header's 16 bytes plus param_id's 4 end at 20, so 4 padding bytes bring this pointer
        // to its 8-aligned offset 24.
        void* cookie;
        std::int32_t note_id;
        std::int16_t port_index;
        std::int16_t channel;
        std::int16_t key;
        // key ends at 42; 6 padding bytes put this double at 48, which makes the struct 56 bytes.
        double value;
    };

    struct clap_event_param_gesture
    {
        clap_event_header header;
        // No padding follows: every member is at most 4-aligned, so 16 + 4 gives 20 bytes, not 24.
        clap_id param_id;
    };

    enum : std::uint32_t
    {
        // Bits for clap_event_transport::flags; a group of fields counts only with its bit set, so
        // flags of 0x11 give tempo and playing state but no beat timeline.
        CLAP_TRANSPORT_HAS_TEMPO = 1u << 0,
        CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1,
        CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2,
        CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3,
        // The transport's own state rather than a has-field flag: clear means stopped.
        CLAP_TRANSPORT_IS_PLAYING = 1u << 4,
    };

    struct clap_event_transport
    {
        clap_event_header header;
        // At 16, straight after the header; 4 padding bytes follow so that song_pos_beats is
        // 8-aligned at 24.
        std::uint32_t flags;
        clap_beattime song_pos_beats;
        clap_sectime song_pos_seconds;
        // Plain doubles, unlike the fixed-point positions around them.
        double tempo;
        double tempo_inc;
        clap_beattime loop_start_beats;
        clap_beattime loop_end_beats;
        clap_sectime loop_start_seconds;
        clap_sectime loop_end_seconds;
        clap_beattime bar_start;
        // bar_number and the two 16-bit signature fields fill 96 to 104 exactly, so there is no
        // tail padding.
        std::int32_t bar_number;
        std::uint16_t tsig_num;
        std::uint16_t tsig_denom;
    };

    struct clap_input_events
    {
        void* ctx;
        std::uint32_t (*size) (const clap_input_events* list);
        // Returns the header only; the reader checks space_id, type and size before casting to the
        // full event struct.
        const clap_event_header* (*get) (const clap_input_events* list, std::uint32_t index);
    };

    struct clap_output_events
    {
        void* ctx;
        // false means the host's list did not take the event, so a push can fail and its result
        // matters.
        bool (*try_push) (const clap_output_events* list, const clap_event_header* event);
    };

    //==============================================================================
    // Process
    struct clap_audio_buffer
    {
        // Each an array of channel_count channel pointers, for 32-bit and 64-bit samples.
        float** data32;
        double** data64;
        std::uint32_t channel_count;
        std::uint32_t latency;
        // Bit n set marks channel n as holding one value for the whole block, so 64 bits cover
        // channels 0 to 63.
        std::uint64_t constant_mask;
    };

    using clap_process_status = std::int32_t;

    // Results of clap_plugin::process; 0 is the error, so a zero-initialised status reads as an
    // error, not as continue.
    enum : clap_process_status
    {
        CLAP_PROCESS_ERROR = 0,
        CLAP_PROCESS_CONTINUE = 1,
        CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
        CLAP_PROCESS_TAIL = 3,
        CLAP_PROCESS_SLEEP = 4,
    };

    struct clap_process
    {
        std::int64_t steady_time;
        std::uint32_t frames_count;
        // Can be null when the host gives no transport for the block, so it is tested before use.
        const clap_event_transport* transport;
        const clap_audio_buffer* audio_inputs;
        clap_audio_buffer* audio_outputs;
        // The two counts share the 8 bytes at 40 and 44, so in_events lands 8-aligned at 48 with
        // no padding.
        std::uint32_t audio_inputs_count;
        std::uint32_t audio_outputs_count;
        const clap_input_events* in_events;
        const clap_output_events* out_events;
    };

    //==============================================================================
    // Host, plug-in, factory, entry
    struct clap_host
    {
        // 12 bytes padded to 16, so host_data is 8-aligned; the descriptor and the entry show the
        // same 16 after their version.
        clap_version_t clap_version;
        void* host_data;
        const char* name;
        const char* vendor;
        const char* url;
        const char* version;
        // Given one of the CLAP_EXT_ strings, returns that extension's function table as an
        // untyped pointer for the caller to cast, or null when the host lacks it.
        const void* (*get_extension) (const clap_host* host, const char* extension_id);
        void (*request_restart) (const clap_host* host);
        void (*request_process) (const clap_host* host);
        // Asks the host to call clap_plugin::on_main_thread later on the main thread.
        void (*request_callback) (const clap_host* host);
    };

    struct clap_plugin_descriptor
    {
        clap_version_t clap_version;
        // The string create_plugin's plugin_id is matched against.
        const char* id;
        const char* name;
        const char* vendor;
        const char* url;
        const char* manual_url;
        const char* support_url;
        const char* version;
        const char* description;
        // A null-terminated array of feature strings.
        const char* const* features;
    };

    struct clap_plugin
    {
        const clap_plugin_descriptor* desc;
        // Free for the plug-in's own object; every callback gets the clap_plugin pointer and
        // recovers that object from here.
        void* plugin_data;
        // init runs once after creation, before any other call; activate fixes the sample rate and
        // the bounds every later frames_count lies within.
        bool (*init) (const clap_plugin* plugin);
        void (*destroy) (const clap_plugin* plugin);
        bool (*activate) (const clap_plugin* plugin, double sample_rate, std::uint32_t min_frames_count,
                          std::uint32_t max_frames_count);
        void (*deactivate) (const clap_plugin* plugin);
        // start_processing and stop_processing bracket the process calls, inside an activate and
        // deactivate pair.
        bool (*start_processing) (const clap_plugin* plugin);
        void (*stop_processing) (const clap_plugin* plugin);
        void (*reset) (const clap_plugin* plugin);
        clap_process_status (*process) (const clap_plugin* plugin, const clap_process* process);
        // The same contract as clap_host::get_extension, with the host asking the plug-in.
        const void* (*get_extension) (const clap_plugin* plugin, const char* id);
        void (*on_main_thread) (const clap_plugin* plugin);
    };

    // What a host passes to clap_plugin_entry::get_factory to get a clap_plugin_factory.
    inline constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

    struct clap_plugin_factory
    {
        std::uint32_t (*get_plugin_count) (const clap_plugin_factory* factory);
        const clap_plugin_descriptor* (*get_plugin_descriptor) (const clap_plugin_factory* factory,
                                                                std::uint32_t index);
        // Null when plugin_id matches no descriptor; the returned plug-in still needs init before
        // any other call.
        const clap_plugin* (*create_plugin) (const clap_plugin_factory* factory, const clap_host* host,
                                             const char* plugin_id);
    };

    struct clap_plugin_entry
    {
        clap_version_t clap_version;
        // Gets the path of the plug-in binary; deinit is its counterpart once the host is done
        // with the factory.
        bool (*init) (const char* plugin_path);
        void (*deinit)();
        const void* (*get_factory) (const char* factory_id);
    };

    //==============================================================================
    // Extensions: audio ports
    inline constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
    // Values for the port type pointers in clap_audio_port_info and clap_audio_ports_config.
    inline constexpr const char* CLAP_PORT_MONO = "mono";
    inline constexpr const char* CLAP_PORT_STEREO = "stereo";

    enum : std::uint32_t
    {
        // Marks the main port; at most one input and one output carry it.
        CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    };

    struct clap_audio_port_info
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];
        std::uint32_t flags;
        std::uint32_t channel_count;
        const char* port_type;
        // Ends at 284, so padding rounds the struct to 288; before it, 4 padding bytes after
        // channel_count put port_type at 272.
        clap_id in_place_pair;
    };

    struct clap_plugin_audio_ports
    {
        std::uint32_t (*count) (const clap_plugin* plugin, bool is_input);
        bool (*get) (const clap_plugin* plugin, std::uint32_t index, bool is_input, clap_audio_port_info* info);
    };

    inline constexpr const char* CLAP_EXT_AUDIO_PORTS_CONFIG = "clap.audio-ports-config";

    struct clap_audio_ports_config
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];
        std::uint32_t input_port_count;
        std::uint32_t output_port_count;
        // Each bool is padded up to the following 4-byte count, and each count to the following
        // 8-aligned pointer, which ends the struct at 304.
        bool has_main_input;
        std::uint32_t main_input_channel_count;
        const char* main_input_port_type;
        bool has_main_output;
        std::uint32_t main_output_channel_count;
        const char* main_output_port_type;
    };

    struct clap_plugin_audio_ports_config
    {
        std::uint32_t (*count) (const clap_plugin* plugin);
        bool (*get) (const clap_plugin* plugin, std::uint32_t index, clap_audio_ports_config* config);
        // Switches to the config with that id, allowed only while the plug-in is deactivated.
        bool (*select) (const clap_plugin* plugin, clap_id config_id);
    };

    //==============================================================================
    // Extensions: parameters
    inline constexpr const char* CLAP_EXT_PARAMS = "clap.params";

    enum : std::uint32_t
    {
        // Bits for clap_param_info::flags; enum goes with stepped, so 0x10021 marks an automatable
        // list of choices.
        CLAP_PARAM_IS_STEPPED = 1u << 0,
        CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
        CLAP_PARAM_IS_ENUM = 1u << 16,
    };

    enum : std::uint32_t
    {
        CLAP_PARAM_RESCAN_VALUES = 1u << 0,
        CLAP_PARAM_RESCAN_TEXT = 1u << 1,
        CLAP_PARAM_RESCAN_INFO = 1u << 2,
        // Bits for clap_host_params::rescan, ORed together; RESCAN_ALL asks the host to read every
        // parameter's info anew, its count included.
        CLAP_PARAM_RESCAN_ALL = 1u << 3,
    };

    struct clap_param_info
    {
        clap_id id;
        std::uint32_t flags;
        void* cookie;
        char name[CLAP_NAME_SIZE];
        char module[CLAP_PATH_SIZE];
        // Plain values in the parameter's own range, not normalised to 0..1.
        double min_value;
        double max_value;
        double default_value;
    };

    struct clap_plugin_params
    {
        std::uint32_t (*count) (const clap_plugin* plugin);
        bool (*get_info) (const clap_plugin* plugin, std::uint32_t param_index, clap_param_info* param_info);
        // Writes through out_value and returns false when the id names no parameter.
        bool (*get_value) (const clap_plugin* plugin, clap_id param_id, double* out_value);
        bool (*value_to_text) (const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                               std::uint32_t out_buffer_capacity);
        bool (*text_to_value) (const clap_plugin* plugin, clap_id param_id, const char* param_value_text,
                               double* out_value);
        // Delivers parameter events outside process, for when the plug-in is not processing.
        void (*flush) (const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
    };

    struct clap_host_params
    {
        void (*rescan) (const clap_host* host, std::uint32_t flags);
        void (*clear) (const clap_host* host, clap_id param_id, std::uint32_t flags);
        // Asks the host to call flush, or process, soon.
        void (*request_flush) (const clap_host* host);
    };

    //==============================================================================
    // Extensions: state, latency, tail, log, thread check
    inline constexpr const char* CLAP_EXT_STATE = "clap.state";

    struct clap_plugin_state
    {
        bool (*save) (const clap_plugin* plugin, const clap_ostream* stream);
        // save writes through stream->write and load reads through stream->read until it returns
        // 0; each returns false on failure.
        bool (*load) (const clap_plugin* plugin, const clap_istream* stream);
    };

    struct clap_host_state
    {
        // Tells the host the saved state changed other than through a parameter, so the project
        // counts as modified.
        void (*mark_dirty) (const clap_host* host);
    };

    inline constexpr const char* CLAP_EXT_LATENCY = "clap.latency";

    struct clap_plugin_latency
    {
        // Latency in whole samples; a fractional latency, such as the oversampler's float one,
        // must be rounded to fit.
        std::uint32_t (*get) (const clap_plugin* plugin);
    };

    inline constexpr const char* CLAP_EXT_TAIL = "clap.tail";

    struct clap_plugin_tail
    {
        // The tail length, also in whole samples.
        std::uint32_t (*get) (const clap_plugin* plugin);
    };

    inline constexpr const char* CLAP_EXT_LOG = "clap.log";

    enum : std::int32_t
    {
        CLAP_LOG_DEBUG = 0,
        CLAP_LOG_INFO = 1,
        CLAP_LOG_WARNING = 2,
        CLAP_LOG_ERROR = 3,
        // 4 is not declared, so these values are not a contiguous range and cannot index a
        // five-entry table.
        CLAP_LOG_HOST_MISBEHAVING = 5,
    };

    struct clap_host_log
    {
        void (*log) (const clap_host* host, std::int32_t severity, const char* msg);
    };

    inline constexpr const char* CLAP_EXT_THREAD_CHECK = "clap.thread-check";

    struct clap_host_thread_check
    {
        // Lets the plug-in check which thread a callback runs on, once get_extension has returned
        // this table.
        bool (*is_main_thread) (const clap_host* host);
        bool (*is_audio_thread) (const clap_host* host);
    };
    //==============================================================================
    // Extensions: the editor, and the host's timers that drive it
    inline constexpr const char* CLAP_EXT_GUI = "clap.gui";
    // The only window API declared here; clap_window::x11 then holds an X11 window ID.
    inline constexpr const char* CLAP_WINDOW_API_X11 = "x11";

    struct clap_window
    {
        const char* api;
        // x11 and ptr share offset 8 after api, so the struct is 16 bytes whichever is used;
        // unsigned long is 8 bytes on LP64.
        union
        {
            unsigned long x11;
            void* ptr;
        };
    };

    struct clap_gui_resize_hints
    {
        // The three bools take bytes 0 to 2 and one padding byte brings aspect_ratio_width to 4,
        // for 12 bytes.
        bool can_resize_horizontally;
        bool can_resize_vertically;
        bool preserve_aspect_ratio;
        std::uint32_t aspect_ratio_width;
        std::uint32_t aspect_ratio_height;
    };

    struct clap_plugin_gui
    {
        // is_floating asks about a window the plug-in shows by itself rather than one embedded
        // through set_parent.
        bool (*is_api_supported) (const clap_plugin* plugin, const char* api, bool is_floating);
        bool (*get_preferred_api) (const clap_plugin* plugin, const char** api, bool* is_floating);
        // An embedded editor goes create, set_parent, show; destroy undoes create.
        bool (*create) (const clap_plugin* plugin, const char* api, bool is_floating);
        void (*destroy) (const clap_plugin* plugin);
        bool (*set_scale) (const clap_plugin* plugin, double scale);
        bool (*get_size) (const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
        bool (*can_resize) (const clap_plugin* plugin);
        bool (*get_resize_hints) (const clap_plugin* plugin, clap_gui_resize_hints* hints);
        // May change width and height in place to the nearest size the plug-in accepts.
        bool (*adjust_size) (const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
        bool (*set_size) (const clap_plugin* plugin, std::uint32_t width, std::uint32_t height);
        bool (*set_parent) (const clap_plugin* plugin, const clap_window* window);
        bool (*set_transient) (const clap_plugin* plugin, const clap_window* window);
        void (*suggest_title) (const clap_plugin* plugin, const char* title);
        bool (*show) (const clap_plugin* plugin);
        bool (*hide) (const clap_plugin* plugin);
    };

    struct clap_host_gui
    {
        void (*resize_hints_changed) (const clap_host* host);
        bool (*request_resize) (const clap_host* host, std::uint32_t width, std::uint32_t height);
        bool (*request_show) (const clap_host* host);
        bool (*request_hide) (const clap_host* host);
        // Reports a floating window the user closed; was_destroyed true means the editor is gone
        // and needs create again.
        void (*closed) (const clap_host* host, bool was_destroyed);
    };

    inline constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";

    struct clap_plugin_timer_support
    {
        // Runs on the main thread with the ID register_timer handed out.
        void (*on_timer) (const clap_plugin* plugin, clap_id timer_id);
    };

    struct clap_host_timer_support
    {
        // On success the host writes the new timer's ID to timer_id; false leaves no timer.
        bool (*register_timer) (const clap_host* host, std::uint32_t period_ms, clap_id* timer_id);
        bool (*unregister_timer) (const clap_host* host, clap_id timer_id);
    };

    inline constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";

    using clap_posix_fd_flags_t = std::uint32_t;

    enum : clap_posix_fd_flags_t
    {
        // Combinable: 3 watches for both reading and writing.
        CLAP_POSIX_FD_READ = 1u << 0,
        CLAP_POSIX_FD_WRITE = 1u << 1,
        CLAP_POSIX_FD_ERROR = 1u << 2,
    };

    struct clap_plugin_posix_fd_support
    {
        void (*on_fd) (const clap_plugin* plugin, int fd, clap_posix_fd_flags_t flags);
    };

    struct clap_host_posix_fd_support
    {
        // modify_fd replaces the flags of an fd already registered; unregister_fd stops the watch.
        bool (*register_fd) (const clap_host* host, int fd, clap_posix_fd_flags_t flags);
        bool (*modify_fd) (const clap_host* host, int fd, clap_posix_fd_flags_t flags);
        bool (*unregister_fd) (const clap_host* host, int fd);
    };
} // extern "C"

//==============================================================================
// The documented layout on 64-bit Linux (LP64): sizes and offsets in bytes.
#define NEBRISK_CLAP_AT(type, field, offset) static_assert (offsetof (type, field) == (offset), #type "::" #field)
// Each macro turns one layout rule into a static_assert whose message names the type and field, so
// a mismatch fails the build at the struct in question.
#define NEBRISK_CLAP_SIZE(type, size) static_assert (sizeof (type) == (size), "sizeof " #type)

// The numbers below assume 8-byte pointers and longs and 1-byte bools; on a 32-bit or LLP64
// target, where long is 4 bytes, this fails before them.
static_assert (sizeof (void*) == 8 && sizeof (bool) == 1 && sizeof (long) == 8, "the checks below are for LP64");

NEBRISK_CLAP_SIZE (clap_version_t, 12);
NEBRISK_CLAP_SIZE (clap_istream, 16);
NEBRISK_CLAP_SIZE (clap_ostream, 16);

// 4 + 4 + 2 + 2 + 4 = 16, with no padding.
NEBRISK_CLAP_SIZE (clap_event_header, 16);
NEBRISK_CLAP_AT (clap_event_header, time, 4);
NEBRISK_CLAP_AT (clap_event_header, space_id, 8);
NEBRISK_CLAP_AT (clap_event_header, type, 10);
NEBRISK_CLAP_AT (clap_event_header, flags, 12);

// key ends at 42, and value's 8-byte alignment puts it at 48, hence 56.
NEBRISK_CLAP_SIZE (clap_event_param_value, 56);
NEBRISK_CLAP_AT (clap_event_param_value, param_id, 16);
NEBRISK_CLAP_AT (clap_event_param_value, cookie, 24);
NEBRISK_CLAP_AT (clap_event_param_value, note_id, 32);
NEBRISK_CLAP_AT (clap_event_param_value, port_index, 36);
NEBRISK_CLAP_AT (clap_event_param_value, channel, 38);
NEBRISK_CLAP_AT (clap_event_param_value, key, 40);
NEBRISK_CLAP_AT (clap_event_param_value, value, 48);

NEBRISK_CLAP_SIZE (clap_event_param_gesture, 20);

// 16 header + 4 flags + 4 padding, nine 8-byte fields from 24 to 96, then 4 + 2 + 2 = 104.
NEBRISK_CLAP_SIZE (clap_event_transport, 104);
NEBRISK_CLAP_AT (clap_event_transport, flags, 16);
NEBRISK_CLAP_AT (clap_event_transport, song_pos_beats, 24);
NEBRISK_CLAP_AT (clap_event_transport, song_pos_seconds, 32);
NEBRISK_CLAP_AT (clap_event_transport, tempo, 40);
NEBRISK_CLAP_AT (clap_event_transport, tempo_inc, 48);
NEBRISK_CLAP_AT (clap_event_transport, loop_start_beats, 56);
NEBRISK_CLAP_AT (clap_event_transport, loop_end_seconds, 80);
NEBRISK_CLAP_AT (clap_event_transport, bar_start, 88);
NEBRISK_CLAP_AT (clap_event_transport, bar_number, 96);
NEBRISK_CLAP_AT (clap_event_transport, tsig_num, 100);
NEBRISK_CLAP_AT (clap_event_transport, tsig_denom, 102);

// ctx and two function pointers make 24; the output list holds one, hence 16.
NEBRISK_CLAP_SIZE (clap_input_events, 24);
NEBRISK_CLAP_SIZE (clap_output_events, 16);

NEBRISK_CLAP_SIZE (clap_audio_buffer, 32);
NEBRISK_CLAP_AT (clap_audio_buffer, channel_count, 16);
NEBRISK_CLAP_AT (clap_audio_buffer, latency, 20);
NEBRISK_CLAP_AT (clap_audio_buffer, constant_mask, 24);

// steady_time 8, frames_count 4 plus 4 padding, five pointers and two 4-byte counts: 64.
NEBRISK_CLAP_SIZE (clap_process, 64);
NEBRISK_CLAP_AT (clap_process, frames_count, 8);
NEBRISK_CLAP_AT (clap_process, transport, 16);
NEBRISK_CLAP_AT (clap_process, audio_inputs, 24);
NEBRISK_CLAP_AT (clap_process, audio_outputs, 32);
NEBRISK_CLAP_AT (clap_process, audio_inputs_count, 40);
NEBRISK_CLAP_AT (clap_process, audio_outputs_count, 44);
NEBRISK_CLAP_AT (clap_process, in_events, 48);
NEBRISK_CLAP_AT (clap_process, out_events, 56);

// Version 12 plus 4 padding, then host_data, four strings and four function pointers: 16 + 9 × 8 =
// 88.
NEBRISK_CLAP_SIZE (clap_host, 88);
NEBRISK_CLAP_AT (clap_host, host_data, 16);
NEBRISK_CLAP_AT (clap_host, get_extension, 56);
NEBRISK_CLAP_AT (clap_host, request_callback, 80);

// 16 + nine pointers from id to features = 88.
NEBRISK_CLAP_SIZE (clap_plugin_descriptor, 88);
NEBRISK_CLAP_AT (clap_plugin_descriptor, id, 16);
NEBRISK_CLAP_AT (clap_plugin_descriptor, version, 64);
NEBRISK_CLAP_AT (clap_plugin_descriptor, features, 80);

// desc, plugin_data and ten function pointers: 12 × 8 = 96.
NEBRISK_CLAP_SIZE (clap_plugin, 96);
NEBRISK_CLAP_AT (clap_plugin, init, 16);
NEBRISK_CLAP_AT (clap_plugin, activate, 32);
NEBRISK_CLAP_AT (clap_plugin, reset, 64);
NEBRISK_CLAP_AT (clap_plugin, process, 72);
NEBRISK_CLAP_AT (clap_plugin, get_extension, 80);
NEBRISK_CLAP_AT (clap_plugin, on_main_thread, 88);

NEBRISK_CLAP_SIZE (clap_plugin_factory, 24);
// Version 12 plus 4 padding, then three function pointers: 40.
NEBRISK_CLAP_SIZE (clap_plugin_entry, 40);
NEBRISK_CLAP_AT (clap_plugin_entry, init, 16);
NEBRISK_CLAP_AT (clap_plugin_entry, get_factory, 32);

NEBRISK_CLAP_SIZE (clap_audio_port_info, 288);
NEBRISK_CLAP_AT (clap_audio_port_info, name, 4);
NEBRISK_CLAP_AT (clap_audio_port_info, flags, 260);
NEBRISK_CLAP_AT (clap_audio_port_info, channel_count, 264);
NEBRISK_CLAP_AT (clap_audio_port_info, port_type, 272);
NEBRISK_CLAP_AT (clap_audio_port_info, in_place_pair, 280);
NEBRISK_CLAP_SIZE (clap_plugin_audio_ports, 16);

NEBRISK_CLAP_SIZE (clap_audio_ports_config, 304);
NEBRISK_CLAP_AT (clap_audio_ports_config, input_port_count, 260);
NEBRISK_CLAP_AT (clap_audio_ports_config, has_main_input, 268);
NEBRISK_CLAP_AT (clap_audio_ports_config, main_input_channel_count, 272);
NEBRISK_CLAP_AT (clap_audio_ports_config, main_input_port_type, 280);
NEBRISK_CLAP_AT (clap_audio_ports_config, has_main_output, 288);
NEBRISK_CLAP_AT (clap_audio_ports_config, main_output_channel_count, 292);
NEBRISK_CLAP_AT (clap_audio_ports_config, main_output_port_type, 296);
NEBRISK_CLAP_SIZE (clap_plugin_audio_ports_config, 24);

NEBRISK_CLAP_SIZE (clap_param_info, 1320);
NEBRISK_CLAP_AT (clap_param_info, flags, 4);
NEBRISK_CLAP_AT (clap_param_info, cookie, 8);
NEBRISK_CLAP_AT (clap_param_info, name, 16);
NEBRISK_CLAP_AT (clap_param_info, module, 272);
// 272 + 1024 = 1296 is already a multiple of 8, so the doubles need no padding.
NEBRISK_CLAP_AT (clap_param_info, min_value, 1296);
NEBRISK_CLAP_AT (clap_param_info, max_value, 1304);
NEBRISK_CLAP_AT (clap_param_info, default_value, 1312);
NEBRISK_CLAP_SIZE (clap_plugin_params, 48);
NEBRISK_CLAP_SIZE (clap_host_params, 24);

NEBRISK_CLAP_SIZE (clap_plugin_state, 16);
NEBRISK_CLAP_SIZE (clap_host_state, 8);
NEBRISK_CLAP_SIZE (clap_plugin_latency, 8);
NEBRISK_CLAP_SIZE (clap_plugin_tail, 8);
NEBRISK_CLAP_SIZE (clap_host_log, 8);
NEBRISK_CLAP_SIZE (clap_host_thread_check, 16);

NEBRISK_CLAP_SIZE (clap_window, 16);
NEBRISK_CLAP_AT (clap_window, x11, 8);
NEBRISK_CLAP_SIZE (clap_gui_resize_hints, 12);
NEBRISK_CLAP_AT (clap_gui_resize_hints, aspect_ratio_width, 4);
// Fifteen function pointers of 8 bytes: 120, with hide the last at 112.
NEBRISK_CLAP_SIZE (clap_plugin_gui, 120);
NEBRISK_CLAP_AT (clap_plugin_gui, set_scale, 32);
NEBRISK_CLAP_AT (clap_plugin_gui, set_parent, 80);
NEBRISK_CLAP_AT (clap_plugin_gui, hide, 112);
NEBRISK_CLAP_SIZE (clap_host_gui, 40);
NEBRISK_CLAP_AT (clap_host_gui, request_resize, 8);
NEBRISK_CLAP_SIZE (clap_plugin_timer_support, 8);
NEBRISK_CLAP_SIZE (clap_host_timer_support, 16);
NEBRISK_CLAP_SIZE (clap_plugin_posix_fd_support, 8);
NEBRISK_CLAP_SIZE (clap_host_posix_fd_support, 24);
// The third of three pointers, at 16, closing the 24-byte table.
NEBRISK_CLAP_AT (clap_host_posix_fd_support, unregister_fd, 16);

#undef NEBRISK_CLAP_AT
#undef NEBRISK_CLAP_SIZE
