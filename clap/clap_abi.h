// Our own declarations of the CLAP 1.x binary interface: the plain C structs a plug-in and its
// host exchange (data fields and function pointers in the interface's order, natural
// alignment, no packing), the ID strings and the constants. Compile-time checks at the end
// hold every struct's size and offsets against the binary interface on Linux x86-64, Windows
// x64 and Windows x86; a build for each of the three targets runs them.
#pragma once

#include <cstddef>
#include <cstdint>

// Every function pointer of the interface is cdecl on Windows (caller pops on x86; a no-op on
// x64). Keeping it on each pointer type makes GCC reject a function of another convention at
// compile time instead of crashing at run time.
#if defined(_WIN32)
#define CLAP_ABI __cdecl
#else
#define CLAP_ABI
#endif

extern "C" {

// --- basic types and constants ----------------------------------------------------------------

typedef std::uint32_t clap_id;

// Twelve bytes with 4-byte alignment. In a struct that starts with it, the first pointer therefore
// lands at offset 16 on x64, after 4 bytes of padding, and at 12 on x86.
struct clap_version {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};
typedef clap_version clap_version_t;  // the member named clap_version needs the type under another name

// The interface version these declarations stand for, 1.2.10, to be placed in the version fields
// of the records below. As an inline constexpr it can sit in a header that several sources
// include.
inline constexpr clap_version CLAP_VERSION = {1, 2, 10};
// Marks "no such ID", for example a port without an in-place partner. No real parameter, port or
// configuration may use this value.
inline constexpr clap_id CLAP_INVALID_ID = 0xFFFFFFFFu;
// These two sizes are part of the binary layout, since the arrays sit inside the structs. In
// clap_audio_port_info the 4-byte id and 256-byte name put flags at 260; another size would shift
// the fields that follow.
inline constexpr std::size_t CLAP_NAME_SIZE = 256;
inline constexpr std::size_t CLAP_PATH_SIZE = 1024;

// Looks at the major number alone: 0.9 is refused, while 1.0, 1.2 and also 2.0 pass.
inline constexpr bool clap_version_is_compatible(clap_version v) { return v.major >= 1; }

// --- entry and plug-in factory ----------------------------------------------------------------

struct clap_plugin_entry {
    clap_version_t clap_version;
    // Runs once the library is loaded and must succeed before get_factory is used; deinit is its
    // counterpart before unloading.
    bool(CLAP_ABI* init)(const char* plugin_path);
    void(CLAP_ABI* deinit)();
    // The ID string decides the real type behind the untyped result: for CLAP_PLUGIN_FACTORY_ID
    // the caller casts it to clap_plugin_factory. An unknown ID yields null, so the result has to
    // be tested before use.
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
};
typedef clap_plugin_entry clap_plugin_entry_t;

// Describes a plug-in before any instance exists. It holds pointers, not copies, so the strings
// and the feature array must outlive the host's use of the record; static storage is the simple
// way.
struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;  // null-terminated
};

// Declared ahead because the factory's signatures name both types before their definitions.
// Pointers to incomplete types are enough there.
struct clap_host;
struct clap_plugin;

// Compare IDs by their characters, not by address: host and plug-in are separate binaries and each
// has its own copy of the string.
inline constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

// Indices run from 0 to the count minus 1. The functions receive the factory itself as first
// argument, the C form of an object with methods.
struct clap_plugin_factory {
    std::uint32_t(CLAP_ABI* get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor*(CLAP_ABI* get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                                     std::uint32_t index);
    // Picks the plug-in by the descriptor's id string, not by index, and gives null on failure.
    // The new instance is not ready yet: the host calls its init next, and the plug-in should
    // leave the host's callbacks alone until then.
    const clap_plugin*(CLAP_ABI* create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                                const char* plugin_id);
};

// --- the plug-in and the host -------------------------------------------------------------------

struct clap_process;

// One instance as a table of functions. The calls nest: init, activate, start_processing, any
// number of process calls, stop_processing, deactivate, destroy. Settings that need a stopped
// plug-in, such as a new port configuration, belong between deactivate and the next activate.
struct clap_plugin {
    const clap_plugin_descriptor* desc;
    // Belongs to the plug-in. The functions are plain C pointers with no object of their own, so
    // an implementation usually stores its instance here and casts it back in every callback.
    void* plugin_data;
    bool(CLAP_ABI* init)(const clap_plugin* plugin);
    void(CLAP_ABI* destroy)(const clap_plugin* plugin);
    // Fixes the sample rate and the range of block lengths until deactivate, so memory for
    // max_frames_count can be allocated here and not on the audio thread.
    bool(CLAP_ABI* activate)(const clap_plugin* plugin, double sample_rate, std::uint32_t min_frames_count,
                             std::uint32_t max_frames_count);
    void(CLAP_ABI* deactivate)(const clap_plugin* plugin);
    // Called on the audio thread, unlike activate and deactivate, which belong to the main thread.
    // Slow work such as allocation therefore has no place here.
    bool(CLAP_ABI* start_processing)(const clap_plugin* plugin);
    void(CLAP_ABI* stop_processing)(const clap_plugin* plugin);
    // Drops sounding history such as delay lines and tails while parameter values stay as they
    // are.
    void(CLAP_ABI* reset)(const clap_plugin* plugin);
    // Returns one of the clap_process_status values, passed as a fixed 32-bit integer so that the
    // return type does not depend on a compiler's enum size.
    std::int32_t(CLAP_ABI* process)(const clap_plugin* plugin, const clap_process* process);
    // Returns the function table that belongs to the given extension ID, or null if the plug-in
    // lacks that extension. The table is not handed over: the host only borrows it and must not
    // free it.
    const void*(CLAP_ABI* get_extension)(const clap_plugin* plugin, const char* id);
    // The host's answer to request_callback; the two together move work from another thread to the
    // main thread.
    void(CLAP_ABI* on_main_thread)(const clap_plugin* plugin);
};

// The host's side of the connection, passed to create_plugin and given back as first argument in
// calls to the host. It has to stay valid for as long as the plug-in instance does.
struct clap_host {
    clap_version_t clap_version;
    // Belongs to the host; a plug-in passes the clap_host pointer along and leaves this field
    // alone.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void*(CLAP_ABI* get_extension)(const clap_host* host, const char* extension_id);
    // The three requests return nothing and only ask: the host acts later, at a time of its
    // choosing. A plug-in must not count on the effect having happened when the call returns.
    void(CLAP_ABI* request_restart)(const clap_host* host);
    void(CLAP_ABI* request_process)(const clap_host* host);
    void(CLAP_ABI* request_callback)(const clap_host* host);
};

// --- events -------------------------------------------------------------------------------------

inline constexpr std::uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

// Bits to be combined in the header's flags field. The fixed 32-bit base type matches that field.
enum clap_event_flags : std::uint32_t {
    CLAP_EVENT_IS_LIVE = 1u << 0,
    CLAP_EVENT_DONT_RECORD = 1u << 1,
};

// Numbers, not bits; the 16-bit base type matches the header's type field. They have this meaning
// only when space_id is CLAP_CORE_EVENT_SPACE_ID, so a reader checks the space before the type.
enum clap_event_type : std::uint16_t {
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

// First member of every event struct below, so a pointer to it can be cast to the full event once
// space_id and type have been checked. It is 16 bytes on all three targets.
struct clap_event_header {
    // Lets a reader copy or step over an event whose type it does not know. For a
    // clap_event_param_value that is 56 on x64 and 48 on x86.
    std::uint32_t size;  // the whole event, header included
    // Events arrive ordered by this value. In a 512-frame block, time 128 means the change applies
    // from frame 128 on, so a plug-in can process 0 to 127 first with the old value.
    std::uint32_t time;  // sample offset within the block
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};

// Shared by note on, off, choke and end; the header's type tells them apart. A value of -1 in
// note_id, port_index, channel or key matches anything. The key ends at byte 26, and 6 bytes of
// padding bring velocity to 32.
struct clap_event_note {
    clap_event_header header;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double velocity;
};

// The expression's own ID comes before the note address, so note_id sits at 20 here and not at 16
// as in clap_event_note. Code that reads one layout cannot be reused for the other.
struct clap_event_note_expression {
    clap_event_header header;
    std::int32_t expression_id;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

// Sets a parameter to a new value. The pointer inside makes the layout differ by target: value
// lies at 48 on x64 and at 40 on x86, both multiples of 8 as a double needs there.
struct clap_event_param_value {
    clap_event_header header;
    clap_id param_id;
    // The pointer the plug-in gave out in clap_param_info, returned to spare it a lookup. It may
    // be null, so param_id must be enough on its own to find the parameter.
    void* cookie;
    // With -1 in this and the next three fields the event addresses the parameter as a whole;
    // other values narrow it to a note, port, channel or key.
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    // In the parameter's own range from min_value to max_value, not normalised to 0 to 1.
    double value;
};

struct clap_event_param_mod {
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double amount;
};

// Serves both the begin and the end event, which differ only in the header's type. They bracket a
// user's drag, so each begin needs its matching end.
struct clap_event_param_gesture {
    clap_event_header header;
    clap_id param_id;
};

// Fixed-point numbers with 31 fraction bits, which add and compare exactly where a running
// floating-point position would collect rounding.
typedef std::int64_t clap_beattime;
typedef std::int64_t clap_sectime;
// Multiply by this to encode and divide to decode: 2.5 beats are 5368709120. The shift starts from
// a 64-bit 1 because 2 to the power of 31 does not fit a 32-bit int.
inline constexpr std::int64_t CLAP_BEATTIME_FACTOR = 1ll << 31;
inline constexpr std::int64_t CLAP_SECTIME_FACTOR = 1ll << 31;

// The first four bits say which fields of clap_event_transport hold valid data, and the others
// describe the playback state. Test CLAP_TRANSPORT_HAS_TEMPO before reading tempo, for example.
enum clap_transport_flags : std::uint32_t {
    CLAP_TRANSPORT_HAS_TEMPO = 1u << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1u << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1u << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1u << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1u << 7,
};

// Holds no pointers, so all offsets agree on the three targets. The header and flags end at byte
// 20, and 4 bytes of padding bring the first 64-bit position to 24.
struct clap_event_transport {
    clap_event_header header;
    // Transport bits from clap_transport_flags, separate from header.flags, which holds the
    // general event bits.
    std::uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;
    // Tempo change per sample, in effect until the next transport event; 0 means a steady tempo.
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    std::int32_t bar_number;
    std::uint16_t tsig_num;
    std::uint16_t tsig_denom;
};

// The three data bytes end at 21, and the 4-byte alignment of the header rounds the struct up to
// 24. The header's size counts that padding if it is set with sizeof.
struct clap_event_midi {
    clap_event_header header;
    std::uint16_t port_index;
    std::uint8_t data[3];
};

// Refers to its bytes by pointer, so copying the struct does not copy the message. A receiver that
// needs the data after the call has to copy size bytes from buffer.
struct clap_event_midi_sysex {
    clap_event_header header;
    std::uint16_t port_index;
    const std::uint8_t* buffer;
    // Length of the message in buffer; header.size still gives the size of this struct.
    std::uint32_t size;
};

// Two bytes of padding after port_index align the four 32-bit words at offset 20.
struct clap_event_midi2 {
    clap_event_header header;
    std::uint16_t port_index;
    std::uint32_t data[4];
};

// A read-only list for one call: ask size once, then get each index below it. Function pointers
// instead of an array leave the storage form to the owner, and events of different lengths can
// share a list.
struct clap_input_events {
    void* ctx;
    std::uint32_t(CLAP_ABI* size)(const clap_input_events* list);
    // Points at the header only; cast to the longer struct after checking space and type. The
    // event stays the list's property.
    const clap_event_header*(CLAP_ABI* get)(const clap_input_events* list, std::uint32_t index);
};

struct clap_output_events {
    void* ctx;
    // Returns false when the event could not be taken, for instance for lack of memory. The list
    // takes a copy, so the event may be a local variable; push in order of time.
    bool(CLAP_ABI* try_push)(const clap_output_events* list, const clap_event_header* event);
};

// --- processing ---------------------------------------------------------------------------------

enum clap_process_status : std::int32_t {
    // After an error the host discards the output of that block.
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    // These three let a host stop calling process to save work: once the output is quiet, after
    // the length given by the tail extension, or at once until a new event or input arrives.
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

// One port's channels. Samples are reached as data32[channel][frame] or data64[channel][frame]; a
// block uses one of the two, so the chosen pointer has to be tested and the other may be null.
struct clap_audio_buffer {
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    // One bit per channel, set when all its samples in the block are equal: 3 marks both channels
    // of a stereo port. It is only a hint, so a buffer marked this way must still be filled.
    std::uint64_t constant_mask;
};

// All that one process call needs. The 64-bit steady_time gives the struct 8-byte alignment on x86
// as well.
struct clap_process {
    // A running sample count for comparing successive blocks, or -1 when the host has none.
    std::int64_t steady_time;
    std::uint32_t frames_count;
    // Null when the host has no transport to report, so test it before reading.
    const clap_event_transport* transport;
    const clap_audio_buffer* audio_inputs;
    // Not const, unlike the inputs, because the plug-in reports constant channels by writing
    // constant_mask here.
    clap_audio_buffer* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

// --- streams ------------------------------------------------------------------------------------

struct clap_istream {
    // For the owner of the stream; the reader passes the stream back and does not interpret this.
    // As one read may deliver less than asked, a reader loops, moving its buffer on by the
    // returned count, until it has all bytes or gets 0 or -1.
    void* ctx;
    // Bytes read (possibly fewer than asked), 0 at the end, -1 on error.
    std::int64_t(CLAP_ABI* read)(const clap_istream* stream, void* buffer, std::uint64_t size);
};

struct clap_ostream {
    // As with reading, a writer loops: if 100 bytes are given and 60 taken, the next call starts
    // at byte 60 with 40 left.
    void* ctx;
    // Bytes written (possibly fewer than given), -1 on error.
    std::int64_t(CLAP_ABI* write)(const clap_ostream* stream, const void* buffer, std::uint64_t size);
};

// --- extension IDs --------------------------------------------------------------------------------

inline constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
inline constexpr const char* CLAP_EXT_AUDIO_PORTS_CONFIG = "clap.audio-ports-config";
// One ID can name two tables: asked of the plug-in it gives clap_plugin_params, asked of the host
// it gives clap_host_params. The caller must cast to the table of the side it asked.
inline constexpr const char* CLAP_EXT_PARAMS = "clap.params";
inline constexpr const char* CLAP_EXT_STATE = "clap.state";
inline constexpr const char* CLAP_EXT_LATENCY = "clap.latency";
inline constexpr const char* CLAP_EXT_TAIL = "clap.tail";
inline constexpr const char* CLAP_EXT_RENDER = "clap.render";
inline constexpr const char* CLAP_EXT_GUI = "clap.gui";
inline constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";
inline constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";
// Thread check and log are services of the host alone, so the structs below exist only in a
// clap_host form.
inline constexpr const char* CLAP_EXT_THREAD_CHECK = "clap.thread-check";
inline constexpr const char* CLAP_EXT_LOG = "clap.log";
inline constexpr const char* CLAP_EXT_NOTE_PORTS = "clap.note-ports";
inline constexpr const char* CLAP_EXT_THREAD_POOL = "clap.thread-pool";

// --- audio ports ----------------------------------------------------------------------------------

inline constexpr const char* CLAP_PORT_MONO = "mono";
// Port types are strings, to be compared by content like the extension IDs.
inline constexpr const char* CLAP_PORT_STEREO = "stereo";

// Bits for the flags field of clap_audio_port_info. A host may hand over data64 only on a port
// that has the 64-bit support bit.
enum clap_audio_port_flags : std::uint32_t {
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

// Filled in by the plug-in in memory the caller provides. The name is copied into the struct and
// must fit 256 bytes with its terminator, whereas port_type is a pointer to a lasting string.
struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type;
    // ID of the port in the other direction that may share its buffer with this one, or
    // CLAP_INVALID_ID for none. With a pair, input and output can be the same memory, so a frame
    // must be read before it is overwritten.
    clap_id in_place_pair;
};

// Inputs and outputs are numbered separately, each from 0, so the same index names different ports
// depending on is_input.
struct clap_plugin_audio_ports {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin* plugin, std::uint32_t index, bool is_input, clap_audio_port_info* info);
};

// Says what changed about the ports. A new name can be announced at any time; the other changes
// need a deactivated plug-in, because buffers are arranged around them.
enum clap_audio_ports_rescan_flags : std::uint32_t {
    CLAP_AUDIO_PORTS_RESCAN_NAMES = 1u << 0,
    CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1u << 1,
    CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1u << 2,
    CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1u << 3,
    CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1u << 4,
    CLAP_AUDIO_PORTS_RESCAN_LIST = 1u << 5,
};

struct clap_host_audio_ports {
    bool(CLAP_ABI* is_rescan_flag_supported)(const clap_host* host, std::uint32_t flag);
    void(CLAP_ABI* rescan)(const clap_host* host, std::uint32_t flags);
};

// One ready-made port arrangement a user can choose. The channel count and type of a main port
// mean something only when its has_main flag is true.
struct clap_audio_ports_config {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    std::uint32_t input_port_count;
    std::uint32_t output_port_count;
    bool has_main_input;
    std::uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    std::uint32_t main_output_channel_count;
    const char* main_output_port_type;
};

struct clap_plugin_audio_ports_config {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin);
    bool(CLAP_ABI* get)(const clap_plugin* plugin, std::uint32_t index, clap_audio_ports_config* config);
    // Only while deactivated, since it replaces the whole set of ports. Afterwards the host has to
    // read the ports again.
    bool(CLAP_ABI* select)(const clap_plugin* plugin, clap_id config_id);
};

// --- note ports (an effect has none; declared for hosts that ask) ---------------------------------

enum clap_note_dialect : std::uint32_t {
    // Separate bits, so supported_dialects can hold several at once, while preferred_dialect names
    // a single one of them.
    CLAP_NOTE_DIALECT_CLAP = 1u << 0,
    CLAP_NOTE_DIALECT_MIDI = 1u << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1u << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1u << 3,
};

struct clap_note_port_info {
    clap_id id;
    std::uint32_t supported_dialects;
    std::uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
};

struct clap_plugin_note_ports {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin* plugin, std::uint32_t index, bool is_input, clap_note_port_info* info);
};

// --- parameters ---------------------------------------------------------------------------------

enum clap_param_info_flags : std::uint32_t {
    // The value moves in whole numbers though it still travels as a double.
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    // This bit and the next three narrow automation to single notes, keys, channels or ports, and
    // add to the plain automatable bit. The modulation bits further down follow the same pattern.
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1u << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1u << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1u << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1u << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    // Goes together with CLAP_PARAM_IS_STEPPED, as the named choices are whole numbers.
    CLAP_PARAM_IS_ENUM = 1u << 16,
};

// 1320 bytes on all targets in spite of the pointer. On x64 cookie, name and module end at 16 +
// 256 + 1024 = 1296; on x86 they end at 1292, and 4 bytes of padding bring min_value to 1296 too.
struct clap_param_info {
    // Saved projects and automation refer to this ID, so it must stay the same between releases,
    // while the index may change.
    clap_id id;
    std::uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    // A path that groups parameters, with a slash between the levels.
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
};

// Only get_info takes an index; the other functions take the ID it returned. A host therefore
// lists the parameters first and then works by ID.
struct clap_plugin_params {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin* plugin);
    bool(CLAP_ABI* get_info)(const clap_plugin* plugin, std::uint32_t param_index, clap_param_info* info);
    bool(CLAP_ABI* get_value)(const clap_plugin* plugin, clap_id param_id, double* value);
    // Writes into the caller's buffer; size counts the terminating zero, so at most size - 1
    // characters fit. The value need not be the current one.
    bool(CLAP_ABI* value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* display,
                                  std::uint32_t size);
    bool(CLAP_ABI* text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* display, double* value);
    // Carries parameter events both ways while process is not being called. It never runs at the
    // same time as process, so both can share the code that applies events.
    void(CLAP_ABI* flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

// VALUES fits a loaded preset, where only the numbers differ. ALL covers changes to the parameter
// list itself and needs a deactivated plug-in.
enum clap_param_rescan_flags : std::uint32_t {
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

enum clap_param_clear_flags : std::uint32_t {
    CLAP_PARAM_CLEAR_ALL = 1u << 0,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1u << 1,
    CLAP_PARAM_CLEAR_MODULATIONS = 1u << 2,
};

struct clap_host_params {
    void(CLAP_ABI* rescan)(const clap_host* host, std::uint32_t flags);
    void(CLAP_ABI* clear)(const clap_host* host, clap_id param_id, std::uint32_t flags);
    void(CLAP_ABI* request_flush)(const clap_host* host);  // not from the audio thread
};

// --- state --------------------------------------------------------------------------------------

struct clap_plugin_state {
    // Returns true only when the complete state went through, so both functions have to handle
    // short transfers and -1 from the stream.
    bool(CLAP_ABI* save)(const clap_plugin* plugin, const clap_ostream* stream);
    bool(CLAP_ABI* load)(const clap_plugin* plugin, const clap_istream* stream);
};

struct clap_host_state {
    // Tells the host that there is something new to save. Changes sent as parameter events do not
    // need it, as the host sees those itself.
    void(CLAP_ABI* mark_dirty)(const clap_host* host);
};

// --- latency, tail, render ----------------------------------------------------------------------

struct clap_plugin_latency {
    // In samples, so that the host can shift other tracks by the same amount.
    std::uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);
};

struct clap_host_latency {
    void(CLAP_ABI* changed)(const clap_host* host);  // only inside activate
};

struct clap_plugin_tail {
    std::uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);  // >= INT32_MAX: infinite
};

struct clap_host_tail {
    void(CLAP_ABI* changed)(const clap_host* host);  // audio thread
};

enum clap_plugin_render_mode : std::int32_t {
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};

struct clap_plugin_render {
    // True means the plug-in cannot run faster or slower than real time, as when it depends on
    // hardware, which rules out offline rendering.
    bool(CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin* plugin);
    bool(CLAP_ABI* set)(const clap_plugin* plugin, std::int32_t mode);
};

// --- GUI ----------------------------------------------------------------------------------------

inline constexpr const char* CLAP_WINDOW_API_WIN32 = "win32";
inline constexpr const char* CLAP_WINDOW_API_COCOA = "cocoa";
inline constexpr const char* CLAP_WINDOW_API_X11 = "x11";
inline constexpr const char* CLAP_WINDOW_API_WAYLAND = "wayland";

typedef void* clap_hwnd;
typedef void* clap_nsview;
// An X11 window is a number, not a pointer. An unsigned long has 8 bytes on Linux x86-64 and 4 on
// both Windows targets, so it never exceeds a pointer and does not enlarge the union below.
typedef unsigned long clap_xwnd;

// The api string says which union member is set. Compare it first: reading another member would
// take a window number for a pointer or the reverse.
struct clap_window {
    const char* api;
    union {
        clap_nsview cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
};

// Three one-byte flags and a byte of padding put the ratio at offset 4. The ratio matters only if
// preserve_aspect_ratio is true: 16 and 9 would keep a window at 16:9.
struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    std::uint32_t aspect_ratio_width;
    std::uint32_t aspect_ratio_height;
};

// Main-thread calls with a set order: choose an API, create, set the scale and size, attach, then
// show. An embedded window is attached with set_parent; a floating one uses set_transient and
// suggest_title. After destroy, create may start again.
struct clap_plugin_gui {
    bool(CLAP_ABI* is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
    bool(CLAP_ABI* get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
    bool(CLAP_ABI* create)(const clap_plugin* plugin, const char* api, bool is_floating);
    void(CLAP_ABI* destroy)(const clap_plugin* plugin);
    // For window systems that count physical pixels. Cocoa works in logical pixels, so the scale
    // is not applied there.
    bool(CLAP_ABI* set_scale)(const clap_plugin* plugin, double scale);
    bool(CLAP_ABI* get_size)(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_ABI* can_resize)(const clap_plugin* plugin);
    bool(CLAP_ABI* get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
    // Takes the size the host proposes and changes it in place to the nearest one the plug-in can
    // show. The host then passes the result to set_size.
    bool(CLAP_ABI* adjust_size)(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_ABI* set_size)(const clap_plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool(CLAP_ABI* set_parent)(const clap_plugin* plugin, const clap_window* window);
    bool(CLAP_ABI* set_transient)(const clap_plugin* plugin, const clap_window* window);
    void(CLAP_ABI* suggest_title)(const clap_plugin* plugin, const char* title);
    bool(CLAP_ABI* show)(const clap_plugin* plugin);
    bool(CLAP_ABI* hide)(const clap_plugin* plugin);
};

struct clap_host_gui {
    void(CLAP_ABI* resize_hints_changed)(const clap_host* host);
    // True means the request was accepted, not that the window already has the new size.
    bool(CLAP_ABI* request_resize)(const clap_host* host, std::uint32_t width, std::uint32_t height);
    bool(CLAP_ABI* request_show)(const clap_host* host);
    bool(CLAP_ABI* request_hide)(const clap_host* host);
    // If was_destroyed is true, the host still calls the plug-in's destroy, so that both sides
    // agree the window is gone.
    void(CLAP_ABI* closed)(const clap_host* host, bool was_destroyed);
};

// --- timers and file descriptors (host services on the main thread) ----------------------------

struct clap_plugin_timer_support {
    void(CLAP_ABI* on_timer)(const clap_plugin* plugin, clap_id timer_id);
};

struct clap_host_timer_support {
    // The host chooses the timer's ID and writes it to timer_id. Keep it: on_timer reports it and
    // unregister_timer needs it. The period is a wish in milliseconds, and the host may use a
    // longer one.
    bool(CLAP_ABI* register_timer)(const clap_host* host, std::uint32_t period_ms, clap_id* timer_id);
    bool(CLAP_ABI* unregister_timer)(const clap_host* host, clap_id timer_id);
};

// The same bits serve in both directions: on registering they state what to wait for, and in on_fd
// they state what happened.
enum clap_posix_fd_flags : std::uint32_t {
    CLAP_POSIX_FD_READ = 1u << 0,
    CLAP_POSIX_FD_WRITE = 1u << 1,
    CLAP_POSIX_FD_ERROR = 1u << 2,
};

struct clap_plugin_posix_fd_support {
    void(CLAP_ABI* on_fd)(const clap_plugin* plugin, int fd, std::uint32_t flags);
};

struct clap_host_posix_fd_support {
    bool(CLAP_ABI* register_fd)(const clap_host* host, int fd, std::uint32_t flags);
    // Replaces the whole set of awaited conditions, so bits that should stay must be passed again.
    bool(CLAP_ABI* modify_fd)(const clap_host* host, int fd, std::uint32_t flags);
    bool(CLAP_ABI* unregister_fd)(const clap_host* host, int fd);
};

// --- thread check, log, thread pool -----------------------------------------------------------

struct clap_host_thread_check {
    bool(CLAP_ABI* is_main_thread)(const clap_host* host);
    bool(CLAP_ABI* is_audio_thread)(const clap_host* host);
};

// Values 0 to 4 rise in severity. The last two are not further steps but say which side broke the
// interface's rules.
enum clap_log_severity : std::int32_t {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

struct clap_host_log {
    void(CLAP_ABI* log)(const clap_host* host, std::int32_t severity, const char* message);
};

struct clap_plugin_thread_pool {
    // Runs one task. Calls for different indices may overlap on several threads, so tasks must not
    // write to the same data without care.
    void(CLAP_ABI* exec)(const clap_plugin* plugin, std::uint32_t task_index);
};

struct clap_host_thread_pool {
    // Called from within process. It blocks until exec has run for each index from 0 to num_tasks
    // - 1, so 4 tasks give 0, 1, 2 and 3. If it returns false, no task has run and the plug-in
    // does the work itself.
    bool(CLAP_ABI* request_exec)(const clap_host* host, std::uint32_t num_tasks);
};

}  // extern "C"

// --- checks: sizes and offsets on Linux x86-64 / Windows x64 (x64) and Windows x86 (x86) ------

namespace clap_abi_check {

// Pointer size is enough to tell the layouts apart, because Linux x86-64 and Windows x64 agree on
// all the values below.
inline constexpr bool kPointers64 = sizeof(void*) == 8;
// Chooses the expected number for the current target, so that one assertion covers both layouts:
// pick(40, 24) is 40 with 8-byte pointers.
constexpr std::size_t pick(std::size_t x64, std::size_t x86) { return kPointers64 ? x64 : x86; }

static_assert(sizeof(clap_version) == 12 && alignof(clap_version) == 4);

// The version takes 12 bytes. On x64, 4 bytes of padding and three 8-byte pointers make 40; on
// x86, three 4-byte pointers make 24.
static_assert(sizeof(clap_plugin_entry) == pick(40, 24));
static_assert(offsetof(clap_plugin_entry, init) == pick(16, 12) && offsetof(clap_plugin_entry, deinit) == pick(24, 16) &&
              offsetof(clap_plugin_entry, get_factory) == pick(32, 20));
static_assert(sizeof(clap_plugin_factory) == pick(24, 12) && offsetof(clap_plugin_factory, create_plugin) == pick(16, 8));

// Nine pointers follow the version: 16 + 72 = 88 on x64 and 12 + 36 = 48 on x86.
static_assert(sizeof(clap_plugin_descriptor) == pick(88, 48));
static_assert(offsetof(clap_plugin_descriptor, id) == pick(16, 12) && offsetof(clap_plugin_descriptor, name) == pick(24, 16) &&
              offsetof(clap_plugin_descriptor, vendor) == pick(32, 20) && offsetof(clap_plugin_descriptor, url) == pick(40, 24) &&
              offsetof(clap_plugin_descriptor, manual_url) == pick(48, 28) &&
              offsetof(clap_plugin_descriptor, support_url) == pick(56, 32) &&
              offsetof(clap_plugin_descriptor, version) == pick(64, 36) &&
              offsetof(clap_plugin_descriptor, description) == pick(72, 40) &&
              offsetof(clap_plugin_descriptor, features) == pick(80, 44));

// Twelve pointers and nothing else, so the size is 12 * 8 or 12 * 4. Adding, removing or moving a
// member breaks one of these checks.
static_assert(sizeof(clap_plugin) == pick(96, 48));
static_assert(offsetof(clap_plugin, plugin_data) == pick(8, 4) && offsetof(clap_plugin, init) == pick(16, 8) &&
              offsetof(clap_plugin, destroy) == pick(24, 12) && offsetof(clap_plugin, activate) == pick(32, 16) &&
              offsetof(clap_plugin, deactivate) == pick(40, 20) && offsetof(clap_plugin, start_processing) == pick(48, 24) &&
              offsetof(clap_plugin, stop_processing) == pick(56, 28) && offsetof(clap_plugin, reset) == pick(64, 32) &&
              offsetof(clap_plugin, process) == pick(72, 36) && offsetof(clap_plugin, get_extension) == pick(80, 40) &&
              offsetof(clap_plugin, on_main_thread) == pick(88, 44));

static_assert(sizeof(clap_host) == pick(88, 48));
static_assert(offsetof(clap_host, host_data) == pick(16, 12) && offsetof(clap_host, name) == pick(24, 16) &&
              offsetof(clap_host, vendor) == pick(32, 20) && offsetof(clap_host, url) == pick(40, 24) &&
              offsetof(clap_host, version) == pick(48, 28) && offsetof(clap_host, get_extension) == pick(56, 32) &&
              offsetof(clap_host, request_restart) == pick(64, 36) && offsetof(clap_host, request_process) == pick(72, 40) &&
              offsetof(clap_host, request_callback) == pick(80, 44));

// The 8-byte alignment on x86 holds for Windows, where a 64-bit integer is aligned to 8 inside
// structs. A 32-bit Linux build aligns it to 4 and would fail here.
static_assert(sizeof(clap_process) == pick(64, 40) && alignof(clap_process) == 8);
static_assert(offsetof(clap_process, frames_count) == 8 && offsetof(clap_process, transport) == pick(16, 12) &&
              offsetof(clap_process, audio_inputs) == pick(24, 16) && offsetof(clap_process, audio_outputs) == pick(32, 20) &&
              offsetof(clap_process, audio_inputs_count) == pick(40, 24) &&
              offsetof(clap_process, audio_outputs_count) == pick(44, 28) &&
              offsetof(clap_process, in_events) == pick(48, 32) && offsetof(clap_process, out_events) == pick(56, 36));

static_assert(sizeof(clap_audio_buffer) == pick(32, 24) && alignof(clap_audio_buffer) == 8);
static_assert(offsetof(clap_audio_buffer, data64) == pick(8, 4) && offsetof(clap_audio_buffer, channel_count) == pick(16, 8) &&
              offsetof(clap_audio_buffer, latency) == pick(20, 12) && offsetof(clap_audio_buffer, constant_mask) == pick(24, 16));

static_assert(sizeof(clap_event_header) == 16 && alignof(clap_event_header) == 4);
static_assert(offsetof(clap_event_header, time) == 4 && offsetof(clap_event_header, space_id) == 8 &&
              offsetof(clap_event_header, type) == 10 && offsetof(clap_event_header, flags) == 12);
static_assert(sizeof(clap_event_param_value) == pick(56, 48) && alignof(clap_event_param_value) == 8);
static_assert(offsetof(clap_event_param_value, param_id) == 16 && offsetof(clap_event_param_value, cookie) == pick(24, 20) &&
              offsetof(clap_event_param_value, note_id) == pick(32, 24) &&
              offsetof(clap_event_param_value, port_index) == pick(36, 28) &&
              offsetof(clap_event_param_value, channel) == pick(38, 30) && offsetof(clap_event_param_value, key) == pick(40, 32) &&
              offsetof(clap_event_param_value, value) == pick(48, 40));
// The fields before amount repeat those of clap_event_param_value, so the size and the last offset
// are what is checked.
static_assert(sizeof(clap_event_param_mod) == pick(56, 48) && offsetof(clap_event_param_mod, amount) == pick(48, 40));
static_assert(sizeof(clap_event_param_gesture) == 20 && offsetof(clap_event_param_gesture, param_id) == 16);
static_assert(sizeof(clap_event_transport) == 104 && alignof(clap_event_transport) == 8);
static_assert(offsetof(clap_event_transport, flags) == 16 && offsetof(clap_event_transport, song_pos_beats) == 24 &&
              offsetof(clap_event_transport, song_pos_seconds) == 32 && offsetof(clap_event_transport, tempo) == 40 &&
              offsetof(clap_event_transport, tempo_inc) == 48 && offsetof(clap_event_transport, loop_start_beats) == 56 &&
              offsetof(clap_event_transport, loop_end_beats) == 64 &&
              offsetof(clap_event_transport, loop_start_seconds) == 72 &&
              offsetof(clap_event_transport, loop_end_seconds) == 80 && offsetof(clap_event_transport, bar_start) == 88 &&
              offsetof(clap_event_transport, bar_number) == 96 && offsetof(clap_event_transport, tsig_num) == 100 &&
              offsetof(clap_event_transport, tsig_denom) == 102);
static_assert(sizeof(clap_event_note) == 40 && offsetof(clap_event_note, note_id) == 16 &&
              offsetof(clap_event_note, port_index) == 20 && offsetof(clap_event_note, channel) == 22 &&
              offsetof(clap_event_note, key) == 24 && offsetof(clap_event_note, velocity) == 32);
static_assert(sizeof(clap_event_note_expression) == 40 && offsetof(clap_event_note_expression, note_id) == 20 &&
              offsetof(clap_event_note_expression, port_index) == 24 &&
              offsetof(clap_event_note_expression, channel) == 26 && offsetof(clap_event_note_expression, key) == 28 &&
              offsetof(clap_event_note_expression, value) == 32);
static_assert(sizeof(clap_event_midi) == 24 && offsetof(clap_event_midi, port_index) == 16 &&
              offsetof(clap_event_midi, data) == 18);
static_assert(sizeof(clap_event_midi_sysex) == pick(40, 28) && offsetof(clap_event_midi_sysex, buffer) == pick(24, 20) &&
              offsetof(clap_event_midi_sysex, size) == pick(32, 24));
static_assert(sizeof(clap_event_midi2) == 36 && offsetof(clap_event_midi2, data) == 20);
static_assert(sizeof(clap_input_events) == pick(24, 12) && offsetof(clap_input_events, get) == pick(16, 8));
static_assert(sizeof(clap_output_events) == pick(16, 8) && offsetof(clap_output_events, try_push) == pick(8, 4));

static_assert(sizeof(clap_istream) == pick(16, 8) && sizeof(clap_ostream) == pick(16, 8));

// The four-byte fields end at 268. On x86 the port_type pointer follows directly, while x64 pads
// to 272, and the tail is padded again to reach 288.
static_assert(sizeof(clap_audio_port_info) == pick(288, 276));
static_assert(offsetof(clap_audio_port_info, name) == 4 && offsetof(clap_audio_port_info, flags) == 260 &&
              offsetof(clap_audio_port_info, channel_count) == 264 &&
              offsetof(clap_audio_port_info, port_type) == pick(272, 268) &&
              offsetof(clap_audio_port_info, in_place_pair) == pick(280, 272));
static_assert(sizeof(clap_plugin_audio_ports) == pick(16, 8) && sizeof(clap_host_audio_ports) == pick(16, 8));
static_assert(sizeof(clap_audio_ports_config) == pick(304, 292));
static_assert(offsetof(clap_audio_ports_config, input_port_count) == 260 &&
              offsetof(clap_audio_ports_config, output_port_count) == 264 &&
              offsetof(clap_audio_ports_config, has_main_input) == 268 &&
              offsetof(clap_audio_ports_config, main_input_channel_count) == 272 &&
              offsetof(clap_audio_ports_config, main_input_port_type) == pick(280, 276) &&
              offsetof(clap_audio_ports_config, has_main_output) == pick(288, 280) &&
              offsetof(clap_audio_ports_config, main_output_channel_count) == pick(292, 284) &&
              offsetof(clap_audio_ports_config, main_output_port_type) == pick(296, 288));
static_assert(sizeof(clap_plugin_audio_ports_config) == pick(24, 12));
static_assert(sizeof(clap_note_port_info) == 268 && offsetof(clap_note_port_info, name) == 12);
static_assert(sizeof(clap_plugin_note_ports) == pick(16, 8));

static_assert(sizeof(clap_param_info) == 1320 && alignof(clap_param_info) == 8);
static_assert(offsetof(clap_param_info, flags) == 4 && offsetof(clap_param_info, cookie) == 8 &&
              offsetof(clap_param_info, name) == pick(16, 12) && offsetof(clap_param_info, module) == pick(272, 268) &&
              offsetof(clap_param_info, min_value) == 1296 && offsetof(clap_param_info, max_value) == 1304 &&
              offsetof(clap_param_info, default_value) == 1312);
// For a table made of function pointers only, the size fixes their number and the last offset
// fixes which one ends the table.
static_assert(sizeof(clap_plugin_params) == pick(48, 24) && offsetof(clap_plugin_params, flush) == pick(40, 20));
static_assert(sizeof(clap_host_params) == pick(24, 12) && offsetof(clap_host_params, request_flush) == pick(16, 8));

static_assert(sizeof(clap_plugin_state) == pick(16, 8) && sizeof(clap_host_state) == pick(8, 4));
static_assert(sizeof(clap_plugin_latency) == pick(8, 4) && sizeof(clap_host_latency) == pick(8, 4));
static_assert(sizeof(clap_plugin_tail) == pick(8, 4) && sizeof(clap_host_tail) == pick(8, 4));
static_assert(sizeof(clap_plugin_render) == pick(16, 8));

static_assert(sizeof(clap_window) == pick(16, 8) && offsetof(clap_window, x11) == pick(8, 4));
static_assert(sizeof(clap_gui_resize_hints) == 12 && alignof(clap_gui_resize_hints) == 4 &&
              offsetof(clap_gui_resize_hints, can_resize_vertically) == 1 &&
              offsetof(clap_gui_resize_hints, preserve_aspect_ratio) == 2 &&
              offsetof(clap_gui_resize_hints, aspect_ratio_width) == 4 &&
              offsetof(clap_gui_resize_hints, aspect_ratio_height) == 8);
// Fifteen function pointers: 120 or 60 bytes. set_parent is the eleventh, hence offset 10 * 8 = 80
// or 10 * 4 = 40.
static_assert(sizeof(clap_plugin_gui) == pick(120, 60) && offsetof(clap_plugin_gui, hide) == pick(112, 56) &&
              offsetof(clap_plugin_gui, set_parent) == pick(80, 40));
static_assert(sizeof(clap_host_gui) == pick(40, 20) && offsetof(clap_host_gui, closed) == pick(32, 16));

static_assert(sizeof(clap_plugin_timer_support) == pick(8, 4) && sizeof(clap_host_timer_support) == pick(16, 8));
static_assert(sizeof(clap_plugin_posix_fd_support) == pick(8, 4) && sizeof(clap_host_posix_fd_support) == pick(24, 12));
static_assert(sizeof(clap_host_thread_check) == pick(16, 8) && sizeof(clap_host_log) == pick(8, 4));
static_assert(sizeof(clap_plugin_thread_pool) == pick(8, 4) && sizeof(clap_host_thread_pool) == pick(8, 4));
// The offsets after the bool fields, and the bool results and arguments of the functions, rely on
// a one-byte bool.
static_assert(sizeof(bool) == 1);

}  // namespace clap_abi_check
