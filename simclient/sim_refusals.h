// Why the simulated device fails a call: the refusals asked for through the control API,
// those of the client's script, and the one report of every failed call, logged and kept
// for zsim_refusals_get.
#pragma once

#include <zuntsim/operations.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zuntsim {

struct GestureScript;

// A call that the device fails: the status it answers and why.
struct Refusal {
  int32_t status;
  std::string reason;
};

// The refusal asked for that a call of op for featureId meets (a next call's is used up by
// it), then the refusal of script (null for none): what comes before any other answer.
std::optional<Refusal> refusalOf(const GestureScript* script, zsim_op op, int32_t featureId);

// Logs the failure of call, "the simulated device refused enable(42): REASON", and keeps
// its reason; in counting mode only the factory's, as only its calls are recorded then.
void report(const zsim_call& call, const std::string& reason);

// status, reported with reason unless it is 0.
int32_t reported(const zsim_call& call, int32_t status, const std::string& reason);

// A status set with zsim_set_status, reported unless it is 0.
int32_t reportedStatus(const zsim_call& call, int32_t status);

}  // namespace zuntsim
