// The simulated client class, and the process-wide state that its operations answer from
// and record into.
#pragma once

#include <TouchManagerClient.h>
#include <zuntsim/operations.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace zuntsim {

struct GestureScript;
class Replay;

class SimClient : public orvaLume::TouchManagerClient {
 public:
  SimClient(orvaLume::GestureCallbackFn callback, void* cookie);
  ~SimClient() override;

  // The replay of its script, or null when it plays none.
  Replay* replayOrNull() const { return replay.load(); }

  const orvaLume::GestureCallbackFn callback;
  void* const cookie;
  // Guarded by Sim::mutex; init sets initialized, and the delivery engine
  // (delivery_engine.h) keeps the rest. A client is delivered to from its init until its deinit:
  // from init on, its owner holds a strong reference, which a delivery may then share (a strong
  // reference taken before the owner's first one would destroy the client when dropped).
  bool initialized = false;
  bool stopped = false;
  bool stoppedInItsCallback = false;  // deinit came from one of its deliveries' callbacks
  int deliveriesInFlight = 0;
  int deinitsWaiting = 0;  // for tests, which wait to see a deinit waiting
  // Set once, by init, when the client replays a script; read without the lock, so that
  // counting mode stays free of it.
  std::atomic<Replay*> replay{nullptr};
  std::unique_ptr<Replay> ownedReplay;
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
};

// The process's one Sim. It is never destroyed: the threads of clients never released
// (a replay, a stream) may still use it while the process exits.
Sim& sim();

// The live client that handle names, or the latest one for null; null when there is none.
// Call with sim().mutex held, which keeps the client from going.
SimClient* liveClient(const void* handle);

}  // namespace zuntsim
