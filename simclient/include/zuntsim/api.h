/* What every header of the simulated libzuntclient.so's control API shares. Tests and the
 * demo script the client through that API, one header per concern: operations.h (statuses,
 * answers, the factory, the record of calls, blocking), delivery.h (records delivered on
 * request), streams.h (numbered gestures for long runs), script_store.h (the script that
 * clients replay), replay_observation.h (what tests see of the replays) and refusals.h
 * (calls failed on request, and why each failed call failed). */
#ifndef ZUNTSIM_API_H
#define ZUNTSIM_API_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define ZUNTSIM_API __attribute__((visibility("default")))

#endif /* ZUNTSIM_API_H */
