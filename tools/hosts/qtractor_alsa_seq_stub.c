/* A stand-in for the ALSA sequencer, preloaded into Qtractor on machines without sound
 * devices (no /dev/snd, no ALSA in the kernel), where its engine refuses to start because
 * snd_seq_open fails. Every sequencer and timer call Qtractor makes is answered on a fake
 * handle: "default" opens, "hw" does not; the sequencer has no other clients or ports and
 * delivers no events; its poll descriptor is the read end of a pipe nobody writes to.
 * The MIDI event coder (snd_midi_event_*) and the data tables stay the real library's.
 *
 * Build: cc -shared -fPIC -O2 -o qtractor_alsa_seq_stub.so qtractor_alsa_seq_stub.c
 * Use:   LD_PRELOAD=$PWD/qtractor_alsa_seq_stub.so qtractor ...
 * QTRACTOR_SEQ_STUB_LOG=FILE appends one line per call to FILE.
 */
#include <errno.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The library's opaque types, as pointers; each "info" record is a block of zeroes of the
 * size we report, so callers that allocate them on the stack get room enough. */
typedef struct stub_seq {
    /* The read end, pipe_fds[0], is what callers poll. The write end, pipe_fds[1], stays open for
       as long as the handle lives, because closing it would make poll report a hang-up and wake
       the caller at once. */
    int pipe_fds[2];
    /* Number the next created port gets. It starts at 0 and only counts up, so a deleted port's
       number is not handed out again on the same handle. */
    int next_port;
    int next_queue;
} snd_seq_t;
/* With void, a pointer to any record type fits the same parameter. C symbols carry no type
   information, so callers built against the real ALSA headers still link to these definitions. */
typedef void snd_record;

/* kClientId is returned both for the handle and from a client info record, so the two answers
   agree. */
enum { kRecordSize = 1024, kClientId = 128 };

/* Does nothing while the variable is unset or empty. The file is opened in append mode and closed
   again for each line, so what was logged before a crash is kept and later runs add to the same
   file. */
static void note(const char* format, ...)
{
    const char* path = getenv("QTRACTOR_SEQ_STUB_LOG");
    if (!path || !*path)
        return;
    FILE* log = fopen(path, "a");
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(log, format, args);
    va_end(args);
    fputc('\n', log);
    fclose(log);
}

/* --- opening and the client ----------------------------------------------------------- */

int snd_seq_open(snd_seq_t** handle, const char* name, int streams, int mode)
{
    /* Logged before the name is checked, so refused opens show up too. A null name is replaced
       because %s must not be given a null pointer. */
    note("snd_seq_open %s %d %d", name ? name : "(null)", streams, mode);
    /* Failures follow ALSA's convention of a negative errno value. The caller's handle is written
       only on success. */
    if (!handle || !name || strcmp(name, "default") != 0)
        return -ENOENT;
    /* The zeroed block starts both counters at 0, so the first port and the first queue are each
       number 0. */
    snd_seq_t* seq = calloc(1, sizeof *seq);
    if (!seq)
        return -ENOMEM;
    /* Without the pipe there would be nothing to poll, so the half-made handle is freed and the
       open fails. */
    if (pipe(seq->pipe_fds) != 0) {
        free(seq);
        return -errno;
    }
    *handle = seq;
    return 0;
}

/* Releases what snd_seq_open made: both pipe ends, then the block itself. A null handle is
   accepted and also returns 0. */
int snd_seq_close(snd_seq_t* seq)
{
    note("snd_seq_close");
    if (seq) {
        close(seq->pipe_fds[0]);
        close(seq->pipe_fds[1]);
        free(seq);
    }
    return 0;
}

int snd_seq_client_id(snd_seq_t* seq) { (void)seq; return kClientId; }
int snd_seq_set_client_name(snd_seq_t* seq, const char* name) { (void)seq; note("snd_seq_set_client_name %s", name); return 0; }

/* Callers size their pollfd array by this, so it has to match the single entry that
   snd_seq_poll_descriptors fills in. */
int snd_seq_poll_descriptors_count(snd_seq_t* seq, short events) { (void)seq; (void)events; return 1; }

int snd_seq_poll_descriptors(snd_seq_t* seq, struct pollfd* pfds, unsigned int space, short events)
{
    /* The return value is the number of entries written, so 0 says that the array was left
       untouched. */
    if (!seq || !pfds || space < 1)
        return 0;
    pfds[0].fd = seq->pipe_fds[0];
    /* A request that includes POLLIN is cut down to POLLIN alone: POLLIN | POLLOUT becomes POLLIN.
       Since the pipe never holds data, waiting on it for input lasts until the caller's timeout or
       another descriptor ends it. */
    pfds[0].events = events & POLLIN ? POLLIN : events;
    pfds[0].revents = 0;
    return 1;
}

/* --- ports, queues, events ---------------------------------------------------------------- */

int snd_seq_create_simple_port(snd_seq_t* seq, const char* name, unsigned int caps, unsigned int type)
{
    note("snd_seq_create_simple_port %s %u %u", name ? name : "", caps, type);
    /* The post-increment returns the old value, so successive calls give 0, 1, 2. Zero is thus a
       valid port, and only a negative result is an error. */
    return seq ? seq->next_port++ : -EINVAL;
}
/* Reports success without touching next_port. */
int snd_seq_delete_simple_port(snd_seq_t* seq, int port) { (void)seq; (void)port; return 0; }
/* Succeeds without writing to the record. That is enough here, because the getters below ignore
   the record's contents and answer with constants. */
int snd_seq_get_port_info(snd_seq_t* seq, int port, snd_record* info) { (void)seq; (void)port; (void)info; return 0; }
int snd_seq_set_port_info(snd_seq_t* seq, int port, snd_record* info) { (void)seq; (void)port; (void)info; return 0; }
/* Lookups of a particular client or port fail for every number, including the stub's own client ID
   and the ports it has handed out. */
int snd_seq_get_any_client_info(snd_seq_t* seq, int client, snd_record* info) { (void)seq; (void)client; (void)info; return -ENOENT; }
int snd_seq_get_any_port_info(snd_seq_t* seq, int client, int port, snd_record* info) { (void)seq; (void)client; (void)port; (void)info; return -ENOENT; }
/* Callers step through clients and ports until a negative result, so an error on the first call
   makes an empty list and ends their loop. */
int snd_seq_query_next_client(snd_seq_t* seq, snd_record* info) { (void)seq; (void)info; return -ENOENT; }
int snd_seq_query_next_port(snd_seq_t* seq, snd_record* info) { (void)seq; (void)info; return -ENOENT; }
int snd_seq_query_port_subscribers(snd_seq_t* seq, snd_record* info) { (void)seq; (void)info; return -ENOENT; }
/* Reports a connection as made but remembers nothing, so a later query for subscribers still finds
   none. */
int snd_seq_subscribe_port(snd_seq_t* seq, snd_record* sub) { (void)seq; (void)sub; note("snd_seq_subscribe_port"); return 0; }
int snd_seq_unsubscribe_port(snd_seq_t* seq, snd_record* sub) { (void)seq; (void)sub; return 0; }

/* Queue numbers work like port numbers: they start at 0, and freeing one does not make it
   available again. */
int snd_seq_alloc_queue(snd_seq_t* seq) { note("snd_seq_alloc_queue"); return seq ? seq->next_queue++ : -EINVAL; }
int snd_seq_free_queue(snd_seq_t* seq, int queue) { (void)seq; (void)queue; return 0; }
/* Starting, stopping or changing a queue is accepted, but no clock runs behind it. The tick time
   read from a status record therefore stays 0. */
int snd_seq_control_queue(snd_seq_t* seq, int queue, int type, int value, snd_record* ev)
{
    (void)seq; (void)queue; (void)type; (void)value; (void)ev;
    return 0;
}
int snd_seq_get_queue_status(snd_seq_t* seq, int queue, snd_record* status) { (void)seq; (void)queue; (void)status; return 0; }
int snd_seq_get_queue_tempo(snd_seq_t* seq, int queue, snd_record* tempo) { (void)seq; (void)queue; (void)tempo; return 0; }
int snd_seq_set_queue_tempo(snd_seq_t* seq, int queue, snd_record* tempo) { (void)seq; (void)queue; (void)tempo; return 0; }
int snd_seq_set_queue_timer(snd_seq_t* seq, int queue, snd_record* timer) { (void)seq; (void)queue; (void)timer; return 0; }
int snd_seq_remove_events(snd_seq_t* seq, snd_record* rm) { (void)seq; (void)rm; return 0; }

/* Output events are dropped at once and nothing is buffered, which is why draining can report 0,
   meaning nothing is left to send. */
int snd_seq_event_output(snd_seq_t* seq, snd_record* ev) { (void)seq; (void)ev; return 0; }
int snd_seq_event_output_direct(snd_seq_t* seq, snd_record* ev) { (void)seq; (void)ev; return 0; }
int snd_seq_drain_output(snd_seq_t* seq) { (void)seq; return 0; }
int snd_seq_drop_output(snd_seq_t* seq) { (void)seq; return 0; }
int snd_seq_drop_input(snd_seq_t* seq) { (void)seq; return 0; }
int snd_seq_event_input(snd_seq_t* seq, snd_record** ev)
{
    (void)seq;
    /* Clears the caller's pointer so that it cannot go on using an event from before. -EAGAIN is
       what a non-blocking read gives when no input is waiting. */
    if (ev)
        *ev = NULL;
    return -EAGAIN;
}
/* Zero agrees with snd_seq_event_input, so a caller that reads only while events are pending never
   enters its loop. */
int snd_seq_event_input_pending(snd_seq_t* seq, int fetch) { (void)seq; (void)fetch; return 0; }
/* There is nothing to release, since snd_seq_event_input never hands out an event. */
int snd_seq_free_event(snd_record* ev) { (void)ev; return 0; }

/* --- the records: room enough, getters give zero or "", setters keep nothing ----------- */

size_t snd_seq_client_info_sizeof(void) { return kRecordSize; }
/* Callers use these sizes to allocate and clear records. Nothing in the stub writes into a record,
   so the size only has to be enough for what the callers do with it themselves. */
size_t snd_seq_port_info_sizeof(void) { return kRecordSize; }
size_t snd_seq_port_subscribe_sizeof(void) { return kRecordSize; }
size_t snd_seq_query_subscribe_sizeof(void) { return kRecordSize; }
size_t snd_seq_queue_status_sizeof(void) { return kRecordSize; }
size_t snd_seq_queue_tempo_sizeof(void) { return kRecordSize; }
size_t snd_seq_queue_timer_sizeof(void) { return kRecordSize; }
size_t snd_seq_remove_events_sizeof(void) { return kRecordSize; }
size_t snd_timer_id_sizeof(void) { return kRecordSize; }
size_t snd_timer_info_sizeof(void) { return kRecordSize; }

int snd_seq_client_info_get_client(const snd_record* info) { (void)info; return kClientId; }
/* An empty string rather than null, so callers can measure or copy the name without a check. */
const char* snd_seq_client_info_get_name(snd_record* info) { (void)info; return ""; }
void snd_seq_client_info_set_client(snd_record* info, int client) { (void)info; (void)client; }

/* No capability bits are set, so a caller that filters ports by readable or writable finds
   neither. */
unsigned int snd_seq_port_info_get_capability(const snd_record* info) { (void)info; return 0; }
const char* snd_seq_port_info_get_name(const snd_record* info) { (void)info; return ""; }
int snd_seq_port_info_get_port(const snd_record* info) { (void)info; return 0; }
void snd_seq_port_info_set_client(snd_record* info, int client) { (void)info; (void)client; }
void snd_seq_port_info_set_port(snd_record* info, int port) { (void)info; (void)port; }
void snd_seq_port_info_set_timestamp_queue(snd_record* info, int queue) { (void)info; (void)queue; }
void snd_seq_port_info_set_timestamp_real(snd_record* info, int real) { (void)info; (void)real; }
void snd_seq_port_info_set_timestamping(snd_record* info, int enable) { (void)info; (void)enable; }

void snd_seq_port_subscribe_set_dest(snd_record* info, const void* addr) { (void)info; (void)addr; }
void snd_seq_port_subscribe_set_sender(snd_record* info, const void* addr) { (void)info; (void)addr; }

/* Two bytes match ALSA's address type, a client number followed by a port number. Static storage
   keeps the returned pointer valid after the getter has returned. */
static const unsigned char kNoAddress[2];
const void* snd_seq_query_subscribe_get_addr(const snd_record* info) { (void)info; return kNoAddress; }
int snd_seq_query_subscribe_get_index(const snd_record* info) { (void)info; return 0; }
void snd_seq_query_subscribe_set_index(snd_record* info, int index) { (void)info; (void)index; }
void snd_seq_query_subscribe_set_root(snd_record* info, const void* addr) { (void)info; (void)addr; }
void snd_seq_query_subscribe_set_type(snd_record* info, int type) { (void)info; (void)type; }

unsigned int snd_seq_queue_status_get_tick_time(const snd_record* info) { (void)info; return 0; }
/* The skew is read as a fraction of its base, so 0x10000 / 0x10000 = 1 means normal speed. Change
   the two together, and keep the base non-zero because callers may divide by it. */
unsigned int snd_seq_queue_tempo_get_skew(const snd_record* info) { (void)info; return 0x10000; }
unsigned int snd_seq_queue_tempo_get_skew_base(const snd_record* info) { (void)info; return 0x10000; }
void snd_seq_queue_tempo_set_ppq(snd_record* info, int ppq) { (void)info; (void)ppq; }
void snd_seq_queue_tempo_set_skew(snd_record* info, unsigned int skew) { (void)info; (void)skew; }
void snd_seq_queue_tempo_set_tempo(snd_record* info, unsigned int tempo) { (void)info; (void)tempo; }
void snd_seq_queue_timer_set_id(snd_record* info, const snd_record* id) { (void)info; (void)id; }
void snd_seq_queue_timer_set_type(snd_record* info, int type) { (void)info; (void)type; }

void snd_seq_remove_events_set_channel(snd_record* rm, int channel) { (void)rm; (void)channel; }
void snd_seq_remove_events_set_condition(snd_record* rm, unsigned int flags) { (void)rm; (void)flags; }
void snd_seq_remove_events_set_queue(snd_record* rm, int queue) { (void)rm; (void)queue; }
void snd_seq_remove_events_set_tag(snd_record* rm, int tag) { (void)rm; (void)tag; }
void snd_seq_remove_events_set_time(snd_record* rm, const void* time) { (void)rm; (void)time; }

/* --- timers: there are none ---------------------------------------------------------------- */

int snd_timer_query_open(void** handle, const char* name, int mode) { (void)handle; (void)name; (void)mode; return -ENODEV; }
int snd_timer_query_close(void* handle) { (void)handle; return 0; }
/* An error on the first step ends a caller's walk through the timers before any ID is read. */
int snd_timer_query_next_device(void* handle, snd_record* id) { (void)handle; (void)id; return -ENODEV; }
/* Leaves the caller's handle unwritten, so only the return value tells that no timer was opened. */
int snd_timer_open(void** handle, const char* name, int mode) { (void)handle; (void)name; (void)mode; return -ENODEV; }
int snd_timer_close(void* handle) { (void)handle; return 0; }
int snd_timer_info(void* handle, snd_record* info) { (void)handle; (void)info; return -ENODEV; }
const char* snd_timer_info_get_name(snd_record* info) { (void)info; return ""; }
long snd_timer_info_get_resolution(snd_record* info) { (void)info; return 0; }
int snd_timer_info_is_slave(snd_record* info) { (void)info; return 0; }
int snd_timer_id_get_card(snd_record* id) { (void)id; return -1; }
/* In ALSA's numbering, class -1 means no timer class, while the matching "none" for the slave
   class below is 0. That is why the two getters differ. */
int snd_timer_id_get_class(snd_record* id) { (void)id; return -1; }
int snd_timer_id_get_device(snd_record* id) { (void)id; return -1; }
int snd_timer_id_get_sclass(snd_record* id) { (void)id; return 0; }
int snd_timer_id_get_subdevice(snd_record* id) { (void)id; return -1; }
void snd_timer_id_set_card(snd_record* id, int card) { (void)id; (void)card; }
void snd_timer_id_set_class(snd_record* id, int dev_class) { (void)id; (void)dev_class; }
void snd_timer_id_set_device(snd_record* id, int device) { (void)id; (void)device; }
void snd_timer_id_set_subdevice(snd_record* id, int subdevice) { (void)id; (void)subdevice; }
