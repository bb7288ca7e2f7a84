/* Streams: numbered copies of one record, delivered through clients' callbacks for as long
 * as a load or churn run needs them. */
#ifndef ZUNTSIM_STREAMS_H
#define ZUNTSIM_STREAMS_H

#include <zuntsim/api.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Streams: numbered gestures for long runs.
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

#endif /* ZUNTSIM_STREAMS_H */
