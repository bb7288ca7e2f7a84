// The simulated client class, and the process-wide state that its operations answer from
// and record into.
#pragma once

#include <TouchManagerClient.h>
#include <zuntsim/operations.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zuntsim {

struct GestureScript;
class Replay;

// The script a new client takes, chosen by the factory: the loaded one, or else the file
// that ZUNTSIM_SCRIPT names, read then; error is the reader's when that file is refused.
struct ScriptChoice {
  std::shared_ptr<const GestureScript> script;
  std::string error;
};

class SimClient : public orvaLume::TouchManagerClient {
 public:
  SimClient(orvaLume::GestureCallbackFn callback, void* cookie, ScriptChoice choice);
  ~SimClient() override;

  // The replay of its script, or null when it plays none.
  Replay* replayOrNull() const { return replay.load(); }

  const orvaLume::GestureCallbackFn callback;
  void* const cookie;
  // What the client answers from, refusals included, and init replays; null without one.
  const std::shared_ptr<const GestureScript> script;
  const std::string scriptError;  // why the file that ZUNTSIM_SCRIPT names gave no script
  // Guarded by Sim::mutex; init sets initialized, and the delivery engine
  // (delivery_engine.h) keeps the rest. A client is delivered to from its init until its deinit:
  // from init on, its owner holds a strong reference, which a delivery may then share (a strong
  // reference taken before the owner's first one would destroy the client when dropped).
  bool initialized = false;
  bool stopped = false;
  bool stoppedInItsCallback = false;  // deinit came from one of its deliveries' callbacks
  bool fenced = false;                // by zsim_replay_fence: stopped, and no longer listed
  int deliveriesInFlight = 0;
  int deinitsWaiting = 0;  // for tests, which wait to see a deinit waiting
  // Set once, by init, when the client replays a script; read without the lock, so that
  // counting mode stays free of it.
  std::atomic<Replay*> replay{nullptr};
  std::unique_ptr<Replay> ownedReplay;
};

// The refusals of one operation asked for through the control API (zuntsim/refusals.h).
struct RequestedRefusals {
  bool next = false;
  int32_t nextStatus = 0;
  bool every = false;
  int32_t everyStatus = 0;
  std::map<int32_t, int32_t> features;  // the status of each feature refused
};

struct Sim {
  std::mutex mutex;
  std::condition_variable deliveryDone;  // a client's deliveriesInFlight went down
  // The script of the operations: atomics, so that counting mode reads them without the
  // lock.
  std::atomic<int32_t> status[ZSIM_OP_COUNT] = {};
  std::atomic<bool> answer[ZSIM_OP_COUNT] = {};
  std::atomic<bool> answerStored{true};
  std::atomic<bool> counting{false};
  bool factoryDeliversClient = true;
  std::vector<zsim_call> calls;
  std::vector<SimClient*> live;                       // in order of creation
  std::shared_ptr<const GestureScript> loadedScript;  // for the replay of later clients
  // Blocked operations hold their calls until unblocked; written under the mutex, read
  // without it first so that an operation that is not blocked takes no lock.
  std::atomic<bool> blocked[ZSIM_OP_COUNT] = {};
  size_t heldCalls[ZSIM_OP_COUNT] = {};  // guarded by mutex
  std::condition_variable unblocked;
  // Refusals asked for, guarded by mutex; refusing is set, under it, while there is any, and
  // read without it first so that a call that meets none takes no lock.
  RequestedRefusals requested[ZSIM_OP_COUNT];
  std::atomic<bool> refusing{false};
  std::vector<std::string> reasons;  // of the calls refused; guarded by mutex
  uint64_t reasonsDropped = 0;       // beyond those kept; guarded by mutex
};

// The process's one Sim. It is never destroyed: the threads of clients never released
// (a replay, a stream) may still use it while the process exits.
Sim& sim();

// The live client that handle names, or the latest one for null; null when there is none.
// Call with sim().mutex held, which keeps the client from going.
SimClient* liveClient(const void* handle);

}  // namespace zuntsim
