/* Records delivered on request through a client's callback, from a thread of the simulated
 * client's own, as the real client library reports gestures. */
#ifndef ZUNTSIM_DELIVERY_H
#define ZUNTSIM_DELIVERY_H

#include <zuntsim/api.h>

#ifdef __cplusplus
extern "C" {
#endif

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

/* Delivers the records from a new thread and waits for it. 0 on success; -1, with no hook
 * and no callback run, when there is no such client, its init has not come yet, it has been
 * stopped with deinit (from one of its own callbacks too), or no VM could be attached to.
 * The client lives until the delivery ends, even when a callback has it released. */
ZUNTSIM_API int zsim_deliver(const zsim_delivery* delivery);

/* What the client's deliveries stand at, for tests of deinit's wait for them. Every delivery
 * of every kind (zsim_deliver, a stream's copy, a replay's whole run) counts while it may
 * call the client's callback; a deinit, unless called from one of the client's callbacks,
 * waits until none does. */
typedef struct {
  bool initialized;         /* its init has come */
  bool stopped;             /* its deinit has begun: no delivery starts */
  int deliveries_in_flight; /* deliveries that may still call its callback */
  int deinits_waiting;      /* deinits waiting for them */
} zsim_delivery_state;

/* The state of client's deliveries (null: the latest client); false for no such client. */
ZUNTSIM_API bool zsim_delivery_state_of(const void* client, zsim_delivery_state* out);

#ifdef __cplusplus
}
#endif

#endif /* ZUNTSIM_DELIVERY_H */
