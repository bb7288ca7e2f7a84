/* The simulated client's operations as tests script them: the status and answer of each,
 * the factory's behaviour, a record (or a count) of every call, the clients that exist, and
 * calls held inside the client on request. */
#ifndef ZUNTSIM_OPERATIONS_H
#define ZUNTSIM_OPERATIONS_H

#include <zuntsim/api.h>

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
 * nothing blocked, no refusal asked for and no reason kept (refusals.h), no script loaded
 * for replay, replay speed and passes 1 and the count of replayed gestures zero. Live
 * clients and their replays are kept. */
ZUNTSIM_API void zsim_reset(void);

/* The status that op returns from now on (for CREATE_INSTANCE: the factory's), a failure
 * with its reason like every other (refusals.h). */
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

/* From now on, calls of op stay inside the client, after they are recorded or counted,
 * until zsim_unblock(op) or zsim_reset: for tests of what runs beside a call under way. */
ZUNTSIM_API void zsim_block(zsim_op op);
ZUNTSIM_API void zsim_unblock(zsim_op op);
/* Calls of op held inside the client now. */
ZUNTSIM_API size_t zsim_blocked_calls(zsim_op op);

#ifdef __cplusplus
}
#endif

#endif /* ZUNTSIM_OPERATIONS_H */
