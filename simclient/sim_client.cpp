// The simulated client: its factory, its seven operations, and the scripting and
// recording half of the control API.
#include <zuntsim/refusals.h>
#include <zuntsim/script_store.h>

#include <algorithm>
#include <utility>

#include "delivery_engine.h"
#include "sim_refusals.h"
#include "sim_replay.h"

namespace zuntsim {

Sim& sim() {
  static Sim* instance = new Sim;  // outlives every thread, as Replays and the counts do
  return *instance;
}

SimClient* liveClient(const void* handle) {
  for (auto it = sim().live.rbegin(); it != sim().live.rend(); ++it) {
    if (handle == nullptr || static_cast<const orvaLume::TouchManagerClient*>(*it) == handle) {
      return *it;
    }
  }
  return nullptr;
}

SimClient::SimClient(orvaLume::GestureCallbackFn cb, void* ck, ScriptChoice choice)
    : callback(cb),
      cookie(ck),
      script(std::move(choice.script)),
      scriptError(std::move(choice.error)) {
  std::lock_guard<std::mutex> lock(sim().mutex);
  sim().live.push_back(this);
}

SimClient::~SimClient() {
  std::lock_guard<std::mutex> lock(sim().mutex);
  auto& live = sim().live;
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

namespace {

SimClient* self(orvaLume::TouchManagerClient* client) { return static_cast<SimClient*>(client); }

// Counting mode's counts. Each thread counts in a block of its own, on cache lines of its
// own, so that threads calling at once do not contend; a thread's counts are folded into
// the retired totals when it ends, so that short-lived threads leave nothing behind.
struct alignas(64) ThreadCounts {
  std::atomic<uint64_t> calls[ZSIM_OP_COUNT] = {};
};

struct CountRegistry {
  std::mutex mutex;
  std::vector<ThreadCounts*> live;
  uint64_t retired[ZSIM_OP_COUNT] = {};
};

CountRegistry& counts() {
  static CountRegistry* registry = new CountRegistry;  // outlives every thread's block
  return *registry;
}

class CountsOfThisThread {
 public:
  CountsOfThisThread() {
    std::lock_guard<std::mutex> lock(counts().mutex);
    counts().live.push_back(&block_);
  }
  ~CountsOfThisThread() {
    std::lock_guard<std::mutex> lock(counts().mutex);
    auto& live = counts().live;
    live.erase(std::remove(live.begin(), live.end(), &block_), live.end());
    for (int op = 0; op < ZSIM_OP_COUNT; ++op) {
      counts().retired[op] += block_.calls[op].load(std::memory_order_relaxed);
    }
  }
  void count(zsim_op op) {
    // Only this thread writes the block: a relaxed load and store, no locked instruction.
    auto& calls = block_.calls[op];
    calls.store(calls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

 private:
  ThreadCounts block_;
};

// Keeps the calling thread here while op is blocked.
void holdWhileBlocked(zsim_op op) {
  if (!sim().blocked[op].load()) return;
  std::unique_lock<std::mutex> lock(sim().mutex);
  ++sim().heldCalls[op];
  sim().unblocked.wait(lock, [op] { return !sim().blocked[op].load(); });
  --sim().heldCalls[op];
}

// Records one call, or counts it in counting mode, and gives the status scripted for it.
int32_t record(zsim_call call) {
  if (sim().counting.load(std::memory_order_relaxed)) {
    thread_local CountsOfThisThread mine;
    mine.count(call.op);
  } else {
    std::lock_guard<std::mutex> lock(sim().mutex);
    sim().calls.push_back(call);
  }
  holdWhileBlocked(call.op);
  return sim().status[call.op].load(std::memory_order_relaxed);
}

void setBlocked(zsim_op op, bool blocked) {
  {
    std::lock_guard<std::mutex> lock(sim().mutex);
    sim().blocked[op].store(blocked);
  }
  sim().unblocked.notify_all();
}

// The status of a call that a refusal, asked for or its client's script's, fails, reported;
// 0 when none does.
int32_t refused(const SimClient* client, const zsim_call& call) {
  const std::optional<Refusal> refusal = refusalOf(client->script.get(), call.op, call.feature_id);
  if (!refusal) return 0;
  report(call, refusal->reason);
  return refusal->status;
}

// Stores the scripted answer in flag, unless the client is scripted not to answer.
void answer(zsim_op op, bool& flag) {
  if (sim().answerStored.load(std::memory_order_relaxed)) {
    flag = sim().answer[op].load(std::memory_order_relaxed);
  }
}

}  // namespace
}  // namespace zuntsim

namespace orvaLume {

using zuntsim::record;

TouchManagerClient::TouchManagerClient() = default;
TouchManagerClient::~TouchManagerClient() = default;

int32_t TouchManagerClient::init() {
  {
    std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
    zuntsim::self(this)->initialized = true;
  }
  const zsim_call call{ZSIM_OP_INIT, this, nullptr, 0, 0, 0, 0, 0, false};
  const int32_t status = record(call);
  if (const int32_t refusal = zuntsim::refused(zuntsim::self(this), call)) return refusal;
  if (status != 0) return zuntsim::reportedStatus(call, status);
  std::string reason;
  return zuntsim::reported(call, zuntsim::startReplay(zuntsim::self(this), reason), reason);
}

int32_t TouchManagerClient::deinit() {
  // Like a real client, no callback may follow deinit.
  zuntsim::stopDeliveries(zuntsim::self(this));
  const zsim_call call{ZSIM_OP_DEINIT, this, nullptr, 0, 0, 0, 0, 0, false};
  return zuntsim::reportedStatus(call, record(call));
}

// With a replay, the five operations are recorded as ever, but answer from its features. A
// refusal, asked for or the script's, comes before either answer.

int32_t TouchManagerClient::isSupported(int featureId, bool& supported) {
  const zsim_call call{ZSIM_OP_IS_SUPPORTED, this, nullptr, featureId, 0, 0, 0, 0, false};
  const int32_t status = record(call);
  if (const int32_t refusal = zuntsim::refused(zuntsim::self(this), call)) return refusal;
  if (zuntsim::Replay* replay = zuntsim::self(this)->replayOrNull()) {
    return replay->isSupported(featureId, supported);
  }
  zuntsim::answer(ZSIM_OP_IS_SUPPORTED, supported);
  return zuntsim::reportedStatus(call, status);
}

int32_t TouchManagerClient::isEnabled(int featureId, bool& enabled) {
  const zsim_call call{ZSIM_OP_IS_ENABLED, this, nullptr, featureId, 0, 0, 0, 0, false};
  const int32_t status = record(call);
  if (const int32_t refusal = zuntsim::refused(zuntsim::self(this), call)) return refusal;
  if (zuntsim::Replay* replay = zuntsim::self(this)->replayOrNull()) {
    return replay->isEnabled(featureId, enabled);
  }
  zuntsim::answer(ZSIM_OP_IS_ENABLED, enabled);
  return zuntsim::reportedStatus(call, status);
}

int32_t TouchManagerClient::enable(int featureId) {
  const zsim_call call{ZSIM_OP_ENABLE, this, nullptr, featureId, 0, 0, 0, 0, false};
  const int32_t status = record(call);
  if (const int32_t refusal = zuntsim::refused(zuntsim::self(this), call)) return refusal;
  if (zuntsim::Replay* replay = zuntsim::self(this)->replayOrNull()) {
    std::string reason;
    return zuntsim::reported(call, replay->enable(featureId, reason), reason);
  }
  return zuntsim::reportedStatus(call, status);
}

int32_t TouchManagerClient::disable(int featureId) {
  const zsim_call call{ZSIM_OP_DISABLE, this, nullptr, featureId, 0, 0, 0, 0, false};
  const int32_t status = record(call);
  if (const int32_t refusal = zuntsim::refused(zuntsim::self(this), call)) return refusal;
  if (zuntsim::Replay* replay = zuntsim::self(this)->replayOrNull()) {
    std::string reason;
    return zuntsim::reported(call, replay->disable(featureId, reason), reason);
  }
  return zuntsim::reportedStatus(call, status);
}

int32_t TouchManagerClient::configure_vm_region(android::Rect& region, bool flag) {
  const zsim_call call{ZSIM_OP_CONFIGURE_VM_REGION,
                       this,
                       nullptr,
                       0,
                       region.left,
                       region.top,
                       region.right,
                       region.bottom,
                       flag};
  const int32_t status = record(call);
  if (const int32_t refusal = zuntsim::refused(zuntsim::self(this), call)) return refusal;
  if (zuntsim::Replay* replay = zuntsim::self(this)->replayOrNull()) {
    std::string reason;
    return zuntsim::reported(call, replay->configureRegion(region, reason), reason);
  }
  return zuntsim::reportedStatus(call, status);
}

}  // namespace orvaLume

// A build without the factory stands for a client library of another kind.
#ifndef ZUNTSIM_WITHOUT_FACTORY
extern "C" int32_t VYROrvaLumeTouchManagerClientCreateInstance(
    orvaLume::TouchManagerClient** client, orvaLume::GestureCallbackFn callback, void* cookie) {
  // The script comes first: its refusals are the factory's too.
  zuntsim::ScriptChoice choice = zuntsim::chooseScript();
  const zsim_call asked{ZSIM_OP_CREATE_INSTANCE, nullptr, cookie, 0, 0, 0, 0, 0, false};
  const std::optional<zuntsim::Refusal> refusal =
      zuntsim::refusalOf(choice.script.get(), ZSIM_OP_CREATE_INSTANCE, 0);
  int32_t status;
  bool delivers;
  {
    std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
    status = zuntsim::sim().status[ZSIM_OP_CREATE_INSTANCE].load();
    delivers = zuntsim::sim().factoryDeliversClient;
  }
  std::string reason;
  if (refusal) {
    status = refusal->status;
    reason = refusal->reason;
  } else if (status != 0) {
    reason = "status " + std::to_string(status) + " is set for every call";
  } else if (!delivers) {
    reason = "the factory is set to deliver no client";
  }
  // A failing factory makes nothing. A new client carries no strong reference: the
  // caller takes the first one.
  orvaLume::TouchManagerClient* created =
      (status == 0 && delivers) ? new zuntsim::SimClient(callback, cookie, std::move(choice))
                                : nullptr;
  *client = created;
  {
    // Recorded even in counting mode: tests find the cookie of each client here.
    std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
    zuntsim::sim().calls.push_back(
        {ZSIM_OP_CREATE_INSTANCE, created, cookie, 0, 0, 0, 0, 0, false});
  }
  if (!reason.empty()) zuntsim::report(asked, reason);
  return status;
}
#endif

extern "C" {

void zsim_reset(void) {
  {
    std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
    auto& s = zuntsim::sim();
    for (auto& status : s.status) status.store(0);
    for (auto& answer : s.answer) answer.store(false);
    s.answerStored.store(true);
    s.counting.store(false);
    s.factoryDeliversClient = true;
    s.calls.clear();
    s.loadedScript.reset();
    for (auto& blocked : s.blocked) blocked.store(false);
  }
  zuntsim::sim().unblocked.notify_all();
  zsim_refusals_reset();
  zsim_replay_reset();
  std::lock_guard<std::mutex> lock(zuntsim::counts().mutex);
  for (zuntsim::ThreadCounts* block : zuntsim::counts().live) {
    for (auto& calls : block->calls) calls.store(0);
  }
  std::fill(std::begin(zuntsim::counts().retired), std::end(zuntsim::counts().retired), 0);
}

void zsim_set_status(zsim_op op, int32_t status) { zuntsim::sim().status[op].store(status); }

void zsim_set_answer(zsim_op op, bool answer) { zuntsim::sim().answer[op].store(answer); }

void zsim_set_answer_stored(bool stored) { zuntsim::sim().answerStored.store(stored); }

void zsim_set_counting(bool counting) { zuntsim::sim().counting.store(counting); }

uint64_t zsim_op_count(zsim_op op) {
  std::lock_guard<std::mutex> lock(zuntsim::counts().mutex);
  uint64_t total = zuntsim::counts().retired[op];
  for (const zuntsim::ThreadCounts* block : zuntsim::counts().live) {
    total += block->calls[op].load(std::memory_order_relaxed);
  }
  return total;
}

void zsim_set_factory_delivers_client(bool delivers) {
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  zuntsim::sim().factoryDeliversClient = delivers;
}

void zsim_block(zsim_op op) { zuntsim::setBlocked(op, true); }

void zsim_unblock(zsim_op op) { zuntsim::setBlocked(op, false); }

size_t zsim_blocked_calls(zsim_op op) {
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  return zuntsim::sim().heldCalls[op];
}

size_t zsim_call_count(void) {
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  return zuntsim::sim().calls.size();
}

bool zsim_get_call(size_t index, zsim_call* out) {
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  if (index >= zuntsim::sim().calls.size()) return false;
  *out = zuntsim::sim().calls[index];
  return true;
}

size_t zsim_live_clients(void) {
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  return zuntsim::sim().live.size();
}

const void* zsim_latest_client(void) {
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  auto& live = zuntsim::sim().live;
  return live.empty() ? nullptr : static_cast<orvaLume::TouchManagerClient*>(live.back());
}

}  // extern "C"
