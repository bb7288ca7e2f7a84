/* What tests see of the replays of gesture scripts and how they steer them: the gestures
 * delivered, the replays running, where each replay's thread is, stopping them and ending a
 * pause. */
#ifndef ZUNTSIM_REPLAY_OBSERVATION_H
#define ZUNTSIM_REPLAY_OBSERVATION_H

#include <zuntsim/api.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Gestures delivered so far by the replay of client (null: the latest client), counted
 * when their callback returns, every pass; 0 for a client without a replay. */
ZUNTSIM_API size_t zsim_replay_delivered(const void* client);

/* Gestures delivered by every replay, counted when their callback returns, since the last
 * script was loaded or the replay reset. */
ZUNTSIM_API uint64_t zsim_replay_gesture_count(void);

/* Replays whose thread can still deliver: started and not yet ended, whether by its last
 * gesture, by deinit or by zsim_replay_stop_all, and not fenced off. */
ZUNTSIM_API size_t zsim_replay_running(void);

/* Ends every replay running now and waits until each one's thread has left the VM: when
 * it returns 0, no callback of those replays runs or will come; their clients live on and
 * answer from their scripts. -1, doing nothing, on a replay's own thread, which would wait
 * for itself. */
ZUNTSIM_API int zsim_replay_stop_all(void);

/* Fences off the clients whose replay started after the mark after and no later than the
 * mark upto (marks of zsim_replay_started), for a test whose callback never returns: each
 * is stopped as deinit stops it, without waiting, so that no delivery of its begins again,
 * and is left out from then on of zsim_replay_running, zsim_replay_stop_all and
 * zsim_replay_statuses. A callback under way ends when it will; the client lives until its
 * deinit, which waits for that callback. Returns how many clients it fenced off. */
ZUNTSIM_API size_t zsim_replay_fence(uint64_t after, uint64_t upto);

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
  uint64_t replay;     /* its place in the order of start, as zsim_replay_started counts;
                          0 before it starts */
} zsim_replay_status;

/* The status of client's replay (null: the latest client); false when it has none. */
ZUNTSIM_API bool zsim_replay_status_of(const void* client, zsim_replay_status* out);

/* Waits until the status of client's replay has changed since the one whose changes was
 * seen, at most timeout_ms, and stores the status then in *out. True if it had changed;
 * false on time-out or for a client without a replay. A wait begun may outlast the
 * client: the status is then the one its replay ended with. */
ZUNTSIM_API bool zsim_replay_await_change(const void* client, uint64_t seen, uint32_t timeout_ms,
                                          zsim_replay_status* out);

/* Waits until the status of any client's replay has changed since the mark seen (of this
 * function or of zsim_replays_changes), at most timeout_ms, and returns the mark then: a
 * wait for whichever replay changes. */
ZUNTSIM_API uint64_t zsim_replays_await_change(uint64_t seen, uint32_t timeout_ms);

/* The mark of every replay's changes so far, for zsim_replays_await_change. */
ZUNTSIM_API uint64_t zsim_replays_changes(void);

/* Replays started since the process began, whether running or ended: a mark from which a
 * test counts the replays of its own. */
ZUNTSIM_API uint64_t zsim_replay_started(void);

/* The status of the replay of every client that exists now and is not fenced off, in order
 * of creation: at most capacity of them are stored in out, and the number of such replays is
 * returned. */
ZUNTSIM_API size_t zsim_replay_statuses(zsim_replay_status* out, size_t capacity);

/* Ends the pause that client's replay waits out now, as if its time were up, so that a
 * test acts during a pause without depending on its length. False when none is under way. */
ZUNTSIM_API bool zsim_replay_end_pause(const void* client);

#ifdef __cplusplus
}
#endif

#endif /* ZUNTSIM_REPLAY_OBSERVATION_H */
