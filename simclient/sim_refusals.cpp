// The refusals of the simulated device and their reasons, with their C API. What a refusal
// asked for holds lives in Sim, under its mutex, like the rest of the operations' script.
#include "sim_refusals.h"

#include <android/log.h>
#include <zuntsim/refusals.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "gesture_script.h"
#include "sim_client.h"

namespace zuntsim {
namespace {

// A soak test that refuses every call keeps this many reasons, and counts the rest.
constexpr size_t kMaxReasons = 10000;

// The range check comes first, so the name lookup gets only values inside the enum, and an op that
// passes can index sim().requested. A C caller may pass an integer outside the enum.
bool refusable(zsim_op op) {
  return op >= 0 && op < ZSIM_OP_COUNT && refusableOperationName(op) != nullptr;
}

// Whether any refusal is asked for, so that calls find none without the lock. Call with
// sim().mutex held.
void noteRefusing() {
  // Recomputed over the whole table instead of cleared by the caller, because dropping one refusal
  // may leave others in force, for the same op or another.
  bool any = false;
  for (const RequestedRefusals& r : sim().requested) {
    any = any || r.next || r.every || !r.features.empty();
  }
  sim().refusing.store(any);
}

std::optional<Refusal> requested(zsim_op op, int32_t featureId) {
  // The usual case ends here without the mutex. The flag is only a hint to look further: another
  // call may use up the last refusal before this one gets the lock, and the lookups below then
  // find nothing.
  if (!sim().refusing.load()) return std::nullopt;
  std::lock_guard<std::mutex> lock(sim().mutex);
  RequestedRefusals& r = sim().requested[op];
  // The narrowest request wins: next, then feature, then every. With every = -5, feature 42 = -7
  // and next = -1 set for enable, enable(42) gets -1, a second enable(42) gets -7, and enable(43)
  // gets -5. A next refusal is used up by whichever feature calls first.
  if (r.next) {
    r.next = false;
    noteRefusing();
    return Refusal{r.nextStatus,
                   "the test refused the next call with status " + std::to_string(r.nextStatus)};
  }
  if (operationTakesFeature(op)) {
    const auto it = r.features.find(featureId);
    if (it != r.features.end()) {
      return Refusal{it->second, "the test refuses every call for feature " +
                                     std::to_string(featureId) + " with status " +
                                     std::to_string(it->second) + " until it accepts them"};
    }
  }
  if (r.every) {
    return Refusal{r.everyStatus, "the test refuses every call with status " +
                                      std::to_string(r.everyStatus) + " until it accepts them"};
  }
  return std::nullopt;
}

std::string rectOf(const zsim_call& call) {
  return "Rect(" + std::to_string(call.left) + ", " + std::to_string(call.top) + " - " +
         std::to_string(call.right) + ", " + std::to_string(call.bottom) + ")";
}

// The call as the client received it: "enable(42)".
std::string describe(const zsim_call& call) {
  const std::string feature = "(" + std::to_string(call.feature_id) + ")";
  switch (call.op) {
    case ZSIM_OP_CREATE_INSTANCE:
      return "create()";
    case ZSIM_OP_INIT:
      return "init()";
    case ZSIM_OP_DEINIT:
      return "deinit()";
    case ZSIM_OP_IS_SUPPORTED:
      return "isSupported" + feature;
    case ZSIM_OP_IS_ENABLED:
      return "isEnabled" + feature;
    case ZSIM_OP_ENABLE:
      return "enable" + feature;
    case ZSIM_OP_DISABLE:
      return "disable" + feature;
    case ZSIM_OP_CONFIGURE_VM_REGION:
      return "configure_vm_region(" + rectOf(call) + (call.flag ? ", true)" : ", false)");
    case ZSIM_OP_COUNT:
      break;
  }
  return "?";
}

}  // namespace

// A request from the control API hides the script's refusal, and a pending next one is used up
// even where the script would have refused the call as well.
std::optional<Refusal> refusalOf(const GestureScript* script, zsim_op op, int32_t featureId) {
  if (std::optional<Refusal> asked = requested(op, featureId)) return asked;
  if (script == nullptr) return std::nullopt;
  const ScriptRefusal* refusal = script->refusalOf(op, featureId);
  if (refusal == nullptr) return std::nullopt;
  return Refusal{refusal->status, printable(script->name) + ":" + std::to_string(refusal->line) +
                                      " says " + GestureScript::statementOf(*refusal)};
}

// Takes sim().mutex, which is not recursive, so a caller must not hold it.
void report(const zsim_call& call, const std::string& reason) {
  if (call.op != ZSIM_OP_CREATE_INSTANCE && sim().counting.load(std::memory_order_relaxed)) {
    return;
  }
  const std::string text = describe(call) + ": " + reason;
  {
    std::lock_guard<std::mutex> lock(sim().mutex);
    // The oldest reasons are the ones kept: after 10003 failures the list holds the first 10000
    // and the dropped count is 3. A dropped reason still reaches the log below.
    if (sim().reasons.size() < kMaxReasons) {
      sim().reasons.push_back(text);
    } else {
      ++sim().reasonsDropped;
    }
  }
  __android_log_print(ANDROID_LOG_WARN, ZUNTSIM_LOG_TAG, "the simulated device refused %s",
                      text.c_str());
}

// Hands status back unchanged, so a caller can return the result directly. Any nonzero status
// counts as a failure, positive ones too.
int32_t reported(const zsim_call& call, int32_t status, const std::string& reason) {
  if (status != 0) report(call, reason);
  return status;
}

int32_t reportedStatus(const zsim_call& call, int32_t status) {
  if (status != 0) report(call, "status " + std::to_string(status) + " is set for every call");
  return status;
}

}  // namespace zuntsim

extern "C" {

// Status 0 is turned away because it means success and would never be reported. Requests do not
// queue: a second one before the next call replaces the first, so -1 followed by -2 refuses a
// single call, with -2.
int zsim_refuse_next(zsim_op op, int32_t status) {
  if (!zuntsim::refusable(op) || status == 0) return -1;
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  zuntsim::RequestedRefusals& r = zuntsim::sim().requested[op];
  r.next = true;
  r.nextStatus = status;
  zuntsim::noteRefusing();
  return 0;
}

int zsim_refuse_every(zsim_op op, int32_t status) {
  if (!zuntsim::refusable(op) || status == 0) return -1;
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  zuntsim::RequestedRefusals& r = zuntsim::sim().requested[op];
  r.every = true;
  r.everyStatus = status;
  zuntsim::noteRefusing();
  return 0;
}

int zsim_refuse_feature(zsim_op op, int32_t feature_id, int32_t status) {
  if (!zuntsim::refusable(op) || !zuntsim::operationTakesFeature(op) || status == 0) return -1;
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  // One status per feature: asking again for the same feature overwrites it and leaves the other
  // features alone.
  zuntsim::sim().requested[op].features[feature_id] = status;
  zuntsim::noteRefusing();
  return 0;
}

int zsim_accept(zsim_op op) {
  if (!zuntsim::refusable(op)) return -1;
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  // Drops all three kinds of request for this op at once, a next one still pending included.
  // Reasons already recorded stay.
  zuntsim::sim().requested[op] = zuntsim::RequestedRefusals();
  zuntsim::noteRefusing();
  return 0;
}

// Copies the reasons without clearing them, so a second call returns them again. On failure out
// stays an empty list.
bool zsim_refusals_get(zsim_refusal_list* out) {
  *out = zsim_refusal_list{};
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  const std::vector<std::string>& reasons = zuntsim::sim().reasons;
  zsim_refusal_list list{};
  list.dropped = zuntsim::sim().reasonsDropped;
  if (!reasons.empty()) {
    // malloc, for a caller that frees it with zsim_refusal_list_free in any language.
    list.reasons = static_cast<char**>(std::calloc(reasons.size(), sizeof(char*)));
    if (list.reasons == nullptr) return false;
    // Set before the strings are copied, so that the cleanup below reaches them. If the third of
    // five allocations fails, entries 0 and 1 are freed and the rest are still null from calloc,
    // which free ignores.
    list.count = reasons.size();
    for (size_t i = 0; i < reasons.size(); ++i) {
      list.reasons[i] = static_cast<char*>(std::malloc(reasons[i].size() + 1));
      if (list.reasons[i] == nullptr) {
        // Can run with the mutex held, since it takes no lock itself.
        zsim_refusal_list_free(&list);
        return false;
      }
      std::memcpy(list.reasons[i], reasons[i].c_str(), reasons[i].size() + 1);
    }
  }
  *out = list;
  return true;
}

// Leaves the list empty, so freeing it a second time does nothing.
void zsim_refusal_list_free(zsim_refusal_list* list) {
  if (list == nullptr) return;
  for (size_t i = 0; i < list->count && list->reasons != nullptr; ++i) std::free(list->reasons[i]);
  std::free(static_cast<void*>(list->reasons));
  *list = zsim_refusal_list{};
}

// Requests and reasons go under a single lock, so no reader of the reasons sees the reset half
// done.
void zsim_refusals_reset(void) {
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  for (zuntsim::RequestedRefusals& r : zuntsim::sim().requested) r = zuntsim::RequestedRefusals();
  zuntsim::noteRefusing();
  zuntsim::sim().reasons.clear();
  zuntsim::sim().reasonsDropped = 0;
}

}  // extern "C"
