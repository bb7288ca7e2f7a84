/* Control API of the simulated libzuntclient.so. Tests and the demo script the client
 * through it: statuses and answers of each operation, the factory's behaviour, a record of
 * every call, and gestures delivered through the callback from a thread of its own. */
#ifndef ZUNTSIM_SIM_CONTROL_H
#define ZUNTSIM_SIM_CONTROL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define ZUNTSIM_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  ZSIM_OP_CREATE_INSTANCE,
  ZSIM_OP_INIT,
  ZSIM_OP_DEINIT,
  ZSIM_OP_IS_SUPPORTED,
  ZSIM_OP_IS_ENABLED,
  ZSIM_OP_ENABLE,
  ZSIM_OP_DISABLE,
  ZSIM_OP_CONFIGURE_VM_REGION,
  ZSIM_OP_COUNT
} zsim_op;

/* One call as the client received it. Fields that an operation does not take are zero. */
typedef struct {
  zsim_op op;
  const void* client; /* the client called; for CREATE_INSTANCE the one delivered, or null */
  void* cookie;       /* CREATE_INSTANCE: the cookie given to the factory */
  int32_t feature_id;
  int32_t left, top, right, bottom;
  bool flag;
} zsim_call;

/* Back to the defaults: every status zero, every answer false and stored, the factory
 * delivers a client, no recorded calls, recording rather than counting, counts zero,
 * nothing blocked, no script loaded for replay, replay speed and passes 1 and the count of
 * replayed gestures zero. Live clients and their replays are kept. */
ZUNTSIM_API void zsim_reset(void);

/* The status that op returns from now on (for CREATE_INSTANCE: the factory's). */
ZUNTSIM_API void zsim_set_status(zsim_op op, int32_t status);

/* What IS_SUPPORTED or IS_ENABLED stores in the answer flag, whatever its status. */
ZUNTSIM_API void zsim_set_answer(zsim_op op, bool answer);

/* Whether the queries store an answer at all (default true); false leaves the caller's
 * flag as it was, like a client that reports success without answering. */
ZUNTSIM_API void zsim_set_answer_stored(bool stored);

/* Whether the factory stores a client when it returns its status (default true). */
ZUNTSIM_API void zsim_set_factory_delivers_client(bool delivers);

/* Counting mode (default off): the seven operations only count their calls, per operation,
 * and answer with the scripted status and answer, taking no lock and recording nothing, so
 * that millions of calls cost the client no memory and no contention. The factory still
 * records its call. Switch only while no operation runs. */
ZUNTSIM_API void zsim_set_counting(bool counting);

/* Calls of op counted since the last reset, by every thread, in counting mode. */
ZUNTSIM_API uint64_t zsim_op_count(zsim_op op);

ZUNTSIM_API size_t zsim_call_count(void);
/* Copies call number index (from 0) into *out; false past the end. */
ZUNTSIM_API bool zsim_get_call(size_t index, zsim_call* out);

/* Clients that exist now: created by the factory and not yet destroyed. */
ZUNTSIM_API size_t zsim_live_clients(void);

/* The most recently created client that still exists, or null. */
ZUNTSIM_API const void* zsim_latest_client(void);

typedef struct {
  const void* client;         /* whose callback and cookie; null: the latest client */
  const void* const* records; /* record_count records, each passed on as it is */
  size_t record_count;
  bool override_cookie; /* pass cookie instead of the client's own */
  void* cookie;
  bool attach_to_vm; /* false: deliver from a thread the VM does not know */
  /* Run on the delivering thread before the first and after the last record, while it is
   * attached (when attach_to_vm). */
  void (*before_first)(void* arg);
  void (*after_last)(void* arg);
  void* hook_arg;
} zsim_delivery;

/* Delivers the records from a new thread and waits for it. 0 on success; -1 when there is
 * no such client, its init has not come yet, it has been stopped with deinit, or no VM could
 * be attached to. The client lives until the delivery ends, even when a callback has it
 * released. */
ZUNTSIM_API int zsim_deliver(const zsim_delivery* delivery);

/* ---- Replay of a gesture script (format: docs/gesture-script-format.md) --------------------
 * A client whose init finds a script replays it: a thread of its own, attached to the VM
 * as a daemon, delivers the gestures through the callback in order, each after its pause,
 * while the script's gesture feature is enabled (disable holds the next gesture back,
 * enable lets it go; the feature is checked again after each pause); deinit stops the
 * thread and returns once no callback can come. The operations are recorded as ever but
 * answer from the script instead of the statuses and answers set above: isSupported and
 * isEnabled give a declared feature's state (false for one not declared); enable and
 * disable refuse (-1) a feature not declared supported; configure_vm_region refuses an
 * empty region or one outside the script's screen.
 * init takes the script loaded here, or else reads the file that the environment
 * variable ZUNTSIM_SCRIPT names; a file that cannot be read or is malformed makes init
 * fail after one line on stderr. Without a script, nothing changes.
 * A replay plays the script at the speed and for the passes set when its client's init
 * came; every pass delivers the same records, ids included. */

/* Reads the script at path for every client whose init comes later. 0 on success; -1
 * with one line, "FILE:LINE: what is wrong" or "FILE: cannot read: reason", in error (at
 * most error_size bytes with its terminating zero), the script loaded before kept. Bytes
 * of the input that a terminal would act on are quoted escaped (\x01), a backslash as
 * \\. A script loaded sets the count of replayed gestures back to zero. */
ZUNTSIM_API int zsim_replay_load(const char* path, char* error, size_t error_size);

/* The same for a script held in memory: text_length bytes of text (NUL bytes included),
 * called name (name_length bytes) in messages. */
ZUNTSIM_API int zsim_replay_load_text(const char* name, size_t name_length, const char* text,
                                      size_t text_length, char* error, size_t error_size);

/* A declared feature of a script: its id and its state at the start. */
typedef struct {
  int32_t id;
  bool supported;
  bool enabled;
} zsim_script_feature;

/* What a loaded script holds, as the reader found it. */
typedef struct {
  size_t gesture_count;
  size_t point_count; /* of all tracks of all gestures */
  uint64_t total_pause_ms;
  bool has_gesture_feature;
  int32_t gesture_feature; /* whose enabling starts the replay; 0 without one */
  int32_t screen_width;
  int32_t screen_height;
  size_t feature_count;
  zsim_script_feature* features; /* feature_count, in the script's order; or null for none */
} zsim_script_summary;

/* zsim_replay_load for a path of path_length bytes, which fills *summary (when not null)
 * with what the script holds; free it with zsim_script_summary_free. A path that holds a
 * NUL byte names no file: it is refused, "PATH: cannot read: Invalid argument", with the
 * whole path quoted (the NUL as \x00). On -1 *summary is left empty, needing no free. */
ZUNTSIM_API int zsim_replay_load_summary(const char* path, size_t path_length,
                                         zsim_script_summary* summary, char* error,
                                         size_t error_size);

/* zsim_replay_load_text, filling *summary as zsim_replay_load_summary does. */
ZUNTSIM_API int zsim_replay_load_text_summary(const char* name, size_t name_length,
                                              const char* text, size_t text_length,
                                              zsim_script_summary* summary, char* error,
                                              size_t error_size);

/* Frees what a load put in *summary and leaves it empty; an empty one is left as it is. */
ZUNTSIM_API void zsim_script_summary_free(zsim_script_summary* summary);

/* Forgets the loaded script (zsim_reset does too); clients that replay it go on. */
ZUNTSIM_API void zsim_replay_clear(void);

/* Forgets the loaded script, and sets the speed and the passes back to 1 and the count of
 * replayed gestures to zero; clients that replay go on. */
ZUNTSIM_API void zsim_replay_reset(void);

/* How fast replays started from now on wait out their pauses: 1 as written (the
 * default), 2 each pause halved, 0.5 doubled, INFINITY no pauses at all (the feature
 * still holds each gesture while disabled). 0 on success; -1 for NaN, zero or less. */
ZUNTSIM_API int zsim_replay_set_speed(double speed);

/* How many times replays started from now on play the whole script (default 1); -1 for 0. */
ZUNTSIM_API int zsim_replay_set_repeat(uint32_t passes);

/* Gestures delivered so far by the replay of client (null: the latest client), counted
 * when their callback returns, every pass; 0 for a client without a replay. */
ZUNTSIM_API size_t zsim_replay_delivered(const void* client);

/* Gestures delivered by every replay, counted when their callback returns, since the last
 * script was loaded or the replay reset. */
ZUNTSIM_API uint64_t zsim_replay_gesture_count(void);

/* Replays whose thread can still deliver: started and not yet ended, whether by its last
 * gesture, by deinit or by zsim_replay_stop_all. */
ZUNTSIM_API size_t zsim_replay_running(void);

/* Ends every replay running now and waits until each one's thread has left the VM: when
 * it returns 0, no callback of those replays runs or will come; their clients live on and
 * answer from their scripts. -1, doing nothing, on a replay's own thread, which would wait
 * for itself. */
ZUNTSIM_API int zsim_replay_stop_all(void);

/* Where a replay's thread is. Each gesture of each pass goes through the feature's hold
 * (while it is disabled), its pause (when it has one at the speed set), the feature's hold
 * again (when disabled during the pause), then the callback. */
typedef enum {
  ZSIM_REPLAY_STARTING,   /* not yet at the first gesture */
  ZSIM_REPLAY_HOLDING,    /* waiting for the gesture feature to be enabled */
  ZSIM_REPLAY_PAUSING,    /* waiting out the pause before the gesture */
  ZSIM_REPLAY_DELIVERING, /* the gesture's callback runs */
  ZSIM_REPLAY_ENDED       /* every pass delivered, or stopped: no callback comes */
} zsim_replay_phase;

typedef struct {
  zsim_replay_phase phase;
  uint32_t pass;       /* from 0 */
  size_t gesture;      /* the script's gesture (from 0) that the phase is about */
  uint64_t delivered;  /* callbacks returned, every pass */
  bool stop_requested; /* by deinit or zsim_replay_stop_all */
  uint64_t changes;    /* how often the fields above have changed: a waiter's mark */
} zsim_replay_status;

/* The status of client's replay (null: the latest client); false when it has none. */
ZUNTSIM_API bool zsim_replay_status_of(const void* client, zsim_replay_status* out);

/* Waits until the status of client's replay has changed since the one whose changes was
 * seen, at most timeout_ms, and stores the status then in *out. True if it had changed;
 * false on time-out or for a client without a replay. A wait begun may outlast the
 * client: the status is then the one its replay ended with. */
ZUNTSIM_API bool zsim_replay_await_change(const void* client, uint64_t seen, uint32_t timeout_ms,
                                          zsim_replay_status* out);

/* Replays started since the process began, whether running or ended: a mark from which a
 * test counts the replays of its own. */
ZUNTSIM_API uint64_t zsim_replay_started(void);

/* The status of the replay of every client that exists now, in order of creation: at most
 * capacity of them are stored in out, and the number of such replays is returned. */
ZUNTSIM_API size_t zsim_replay_statuses(zsim_replay_status* out, size_t capacity);

/* Ends the pause that client's replay waits out now, as if its time were up, so that a
 * test acts during a pause without depending on its length. False when none is under way. */
ZUNTSIM_API bool zsim_replay_end_pause(const void* client);

/* From now on, calls of op stay inside the client, after they are recorded or counted,
 * until zsim_unblock(op) or zsim_reset: for tests of what runs beside a call under way. */
ZUNTSIM_API void zsim_block(zsim_op op);
ZUNTSIM_API void zsim_unblock(zsim_op op);
/* Calls of op held inside the client now. */
ZUNTSIM_API size_t zsim_blocked_calls(zsim_op op);

/* ---- Streams: numbered gestures for long runs ------------------------------------------
 * A stream is a thread of the simulated client's own, attached to the VM, that delivers
 * copies of one record: each copy's gestureId is the stream's id and its auxValue the copy's
 * sequence number (0, 1, ...), so that a receiver can tell lost, repeated and reordered
 * gestures apart. Like every delivery, it makes no callback once the client's deinit has
 * returned. A callback may deinit the client it is called for (its owner may release it):
 * the stream's next copy then finds the client stopped. */
typedef struct {
  /* The client to deliver to, until count copies are delivered or it is stopped with
   * deinit (or, named before its init, at once). Null: at each copy, the most recently
   * created client between its init and its deinit, idle while there is none, until the
   * stream is stopped. */
  const void* client;
  const void* record; /* copied at the start; gestureId and auxValue are replaced */
  int32_t id;
  uint64_t count; /* with a client named: the copies to deliver */
} zsim_stream_config;

typedef struct zsim_stream zsim_stream;

/* Starts a stream; null when no VM could be attached to. */
ZUNTSIM_API zsim_stream* zsim_stream_start(const zsim_stream_config* config);

/* Asks the stream to end after the copy under way, without waiting for it. */
ZUNTSIM_API void zsim_stream_stop(zsim_stream* stream);

/* Waits until the stream has ended, frees it, and returns the copies it delivered. */
ZUNTSIM_API uint64_t zsim_stream_join(zsim_stream* stream);

#ifdef __cplusplus
}
#endif

#endif /* ZUNTSIM_SIM_CONTROL_H */
