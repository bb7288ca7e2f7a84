/* A test drives the simulated client: a manual clock that the pauses of replays wait on,
 * moved only when the test says, and gestures delivered on demand to every client whose
 * gesture feature is enabled. */
#ifndef ZUNTSIM_DRIVE_H
#define ZUNTSIM_DRIVE_H

#include <zuntsim/api.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a call of this header refused, or 0. */
typedef enum {
  ZSIM_DRIVE_OK = 0,
  ZSIM_DRIVE_NO_CLOCK = -1,           /* the manual clock is off */
  ZSIM_DRIVE_ON_DELIVERY_THREAD = -2, /* called from a thread that delivers: it would wait for
                                         itself */
  ZSIM_DRIVE_NEGATIVE_TIME = -3,      /* an advance by less than nothing */
  ZSIM_DRIVE_BAD_SCRIPT = -4,         /* the gestures to perform are malformed */
  ZSIM_DRIVE_NO_CLIENT = -5,          /* no client between its init and its deinit */
  ZSIM_DRIVE_NO_SCRIPT = -6,          /* clients, but none plays a script: none has a gesture
                                         feature */
  ZSIM_DRIVE_NOT_ENABLED = -7,        /* clients with a gesture feature, none of them enabled */
  ZSIM_DRIVE_NO_VM = -8,              /* no Java VM to deliver in */
  ZSIM_DRIVE_UNSETTLED = -9           /* no callback returned within the bound
                                         (zsim_drive_set_bound): the call gave up on one that
                                         does not return; *out says what came before */
} zsim_drive_status;

/* Manual clock.
 * Replays started while it is on (it is a setting, as the speed is, that a replay fixes when
 * its client's init comes; zsim_replay_reset turns it off) wait out their pauses on one
 * virtual clock shared by all of them, whatever the speed: a pause of the script's P ms makes
 * its gesture due P ms after the clock's time when the pause began (after the gesture before
 * it, or after the hold of a disabled feature). Only an advance delivers a gesture that a
 * pause led to; gestures without a pause before them follow at once, as in any replay. A
 * gesture whose pause passed while its feature was disabled waits, once enabled, for the next
 * advance. Within an advance the gestures go one at a time, each once the one before has
 * returned, by due time, then by their place in their own replay (gestures performed, below,
 * go gesture by gesture to their clients), then by the order in which the replays started:
 * the same test delivers in the same order every run.
 * A clock begins at 0 ns when it is turned on. deinit and zsim_replay_stop_all end a replay
 * waiting on it at once. Turned off, or reset, the clock is gone: replays that wait on it
 * wait until stopped. */

/* How long an advance or a perform waits for a callback under way, with no other returning
 * meanwhile, before it returns ZSIM_DRIVE_UNSETTLED: a test whose listener never returns
 * fails instead of waiting for ever; the gestures not yet delivered then go on alone, after
 * that callback. 0 (the default, and after zsim_replay_reset): without end. */
ZUNTSIM_API void zsim_drive_set_bound(uint32_t ms);

/* Turns the manual clock on (a clock at 0 unless one is on already) or off. */
ZUNTSIM_API void zsim_clock_set_manual(bool manual);

/* The outcome of an advance. */
typedef struct {
  uint64_t delivered; /* callbacks that returned during the advance, of any participant */
  int64_t now_ns;     /* the clock's time after it */
  size_t waiting;     /* deliveries waiting for a later time, of replays and performs */
  size_t held;        /* deliveries held by a disabled gesture feature */
} zsim_advance;

/* The clock's time in ns; ZSIM_DRIVE_NO_CLOCK when it is off. */
ZUNTSIM_API int zsim_clock_now(int64_t* now_ns);

/* Moves the clock on by ns, delivering every gesture due by the new time, that time
 * included, in order; returns once they have all returned and every participant waits for
 * a later time, is held, or has ended. 0 and *out filled, or a zsim_drive_status. */
ZUNTSIM_API int zsim_clock_advance_by(int64_t ns, zsim_advance* out);

/* Moves the clock to the next gesture due, of any replay or perform, and delivers that one
 * (with those that follow it without a pause); none due: the time stays, nothing delivered. */
ZUNTSIM_API int zsim_clock_advance_to_next(zsim_advance* out);

/* Moves the clock on until no gesture waits for a later time: every pause of every replay
 * and perform passed, each gesture delivered, except those a disabled feature holds. */
ZUNTSIM_API int zsim_clock_advance_to_end(zsim_advance* out);

/* Gestures on demand.
 * Delivers the gestures of a script's text (the format of docs/gesture-script-format.md; its
 * features may be left out, and are ignored) to every client, between its init and its deinit,
 * whose replay's gesture feature is enabled now: on a thread of the client's own, kept from one
 * perform to the next until its deinit, holding a claim while it delivers as a replay does
 * (deinit waits for it, and ends it at once), each gesture to each client in order of creation
 * before the next gesture. Pauses: at the speed of replays started now, or, with the manual
 * clock on, on the clock: the gestures before the first pause are delivered now, the rest by
 * later advances. A disabled feature holds the client's gestures as a replay's. Returns once
 * every gesture that is not left to the clock, nor held, has returned. */

typedef struct {
  size_t clients;     /* between their init and their deinit */
  size_t recipients;  /* of those, with the gesture feature enabled */
  uint64_t delivered; /* callbacks that returned before the call did */
  size_t waiting;     /* deliveries left to the manual clock */
  size_t held;        /* deliveries held by a disabled feature */
} zsim_perform_result;

/* Performs text_length bytes of text, called name (name_length bytes) in messages. 0 with
 * *out filled; or a zsim_drive_status: ZSIM_DRIVE_BAD_SCRIPT with the reader's one line in
 * error (at most error_size bytes with its terminating zero), ZSIM_DRIVE_NO_CLIENT,
 * ZSIM_DRIVE_NO_SCRIPT or ZSIM_DRIVE_NOT_ENABLED (with *out's counts filled) when no client
 * can receive, ZSIM_DRIVE_ON_DELIVERY_THREAD, ZSIM_DRIVE_NO_VM, ZSIM_DRIVE_UNSETTLED (with
 * *out filled). */
ZUNTSIM_API int zsim_perform_text(const char* name, size_t name_length, const char* text,
                                  size_t text_length, zsim_perform_result* out, char* error,
                                  size_t error_size);

#ifdef __cplusplus
}
#endif

#endif /* ZUNTSIM_DRIVE_H */
