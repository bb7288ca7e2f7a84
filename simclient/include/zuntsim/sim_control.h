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
 * nothing blocked, no script loaded for replay. Live clients are kept. */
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
 * no such client, it has been stopped with deinit, or no VM could be attached to. */
ZUNTSIM_API int zsim_deliver(const zsim_delivery* delivery);

/* ---- Replay of a gesture script (format: demo/samples/README.md) --------------------
 * A client whose init finds a script replays it: a thread of its own, attached to the VM
 * as a daemon, delivers the gestures through the callback in order, each after its pause,
 * while the script's gesture feature is enabled (disable holds the next gesture back,
 * enable lets it go); deinit stops the thread and returns once no callback can come. The
 * operations are recorded as ever but answer from the script instead of the statuses and
 * answers set above: isSupported and isEnabled give a declared feature's state (false for
 * one not declared); enable and disable refuse (-1) a feature not declared supported;
 * configure_vm_region refuses an empty region or one outside the script's screen.
 * init takes the script loaded here, or else reads the file that the environment
 * variable ZUNTSIM_SCRIPT names; a file that cannot be read or is malformed makes init
 * fail after one line on stderr. Without a script, nothing changes. */

/* Reads the script at path for every client whose init comes later. 0 on success; -1
 * with one line, "FILE:LINE: what is wrong" or "FILE: cannot read: reason", in error (at
 * most error_size bytes with its terminating zero), the script loaded before kept. */
ZUNTSIM_API int zsim_replay_load(const char* path, char* error, size_t error_size);

/* Forgets the loaded script (zsim_reset does too); clients that replay it go on. */
ZUNTSIM_API void zsim_replay_clear(void);

/* Gestures delivered so far by the replay of client (null: the latest client), counted
 * when their callback returns; 0 for a client without a replay. */
ZUNTSIM_API size_t zsim_replay_delivered(const void* client);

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
 * returned; a callback must not deinit the client it is called for. */
typedef struct {
  /* The client to deliver to, until count copies are delivered or it is stopped with
   * deinit. Null: at each copy, the most recently created client that is not stopped, idle
   * while there is none, until the stream is stopped. */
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
