/* Refusals: calls of an operation that the simulated device fails on request, with a status
 * of the caller's choosing, and the reason of every call that the device fails, whatever
 * made it fail.
 *
 * A refusal asked for here comes before everything else the device would answer: a status
 * set with zsim_set_status, a script's refusal, a replay's answer. The next call refused
 * goes first, then a refusal for the call's feature, then one for every call. A call that
 * the device fails, for any reason (one of these, a script's refuse line, a status set with
 * zsim_set_status, a feature the script does not declare or support, a region outside its
 * screen, a script that cannot be read, no VM to replay in, a factory set to deliver no
 * client) logs one line under the tag "zuntsim", at warning priority,
 *
 *     the simulated device refused enable(42): feature 42 is not in session.gestures
 *
 * and keeps its text, from "enable(42)" on, for zsim_refusals_get. In counting mode the seven
 * operations refuse as asked but log and keep nothing, as they record nothing. */
#ifndef ZUNTSIM_REFUSALS_H
#define ZUNTSIM_REFUSALS_H

#include <zuntsim/operations.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The tag of the device's own log lines. */
#define ZUNTSIM_LOG_TAG "zuntsim"

/* The next call of op fails with status (not 0), whatever feature it names. 0 on success;
 * -1 for a status of 0, for DEINIT (whose status no caller reads) or for what is not an
 * operation. */
ZUNTSIM_API int zsim_refuse_next(zsim_op op, int32_t status);

/* Every call of op fails with status (not 0) until zsim_accept(op) or zsim_reset; -1 as
 * above. */
ZUNTSIM_API int zsim_refuse_every(zsim_op op, int32_t status);

/* Every call of op for feature_id fails with status (not 0) until zsim_accept(op) or
 * zsim_reset; -1 as above, and for an operation whose calls name no feature (only
 * IS_SUPPORTED, IS_ENABLED, ENABLE and DISABLE do). */
ZUNTSIM_API int zsim_refuse_feature(zsim_op op, int32_t feature_id, int32_t status);

/* Ends every refusal of op asked for above; a script's refusals stay. -1 as above. */
ZUNTSIM_API int zsim_accept(zsim_op op);

/* The reasons kept since the last reset, oldest first: each "CALL: REASON", e.g.
 * "enable(42): feature 42 is not in session.gestures", in UTF-8. At most 10000 are kept;
 * those after them are only counted. */
typedef struct {
  size_t count;
  char** reasons; /* count strings, each ended by a zero byte; null for none */
  uint64_t dropped;
} zsim_refusal_list;

/* Fills *out with a copy of the reasons kept (free it with zsim_refusal_list_free); false,
 * with *out empty, when there is no memory for it. */
ZUNTSIM_API bool zsim_refusals_get(zsim_refusal_list* out);
ZUNTSIM_API void zsim_refusal_list_free(zsim_refusal_list* list);

/* Ends every refusal asked for and forgets the reasons kept; zsim_reset does too. */
ZUNTSIM_API void zsim_refusals_reset(void);

#ifdef __cplusplus
}
#endif

#endif /* ZUNTSIM_REFUSALS_H */
