// State shared by the simulated client's operations and its delivery thread.
#pragma once

#include <TouchManagerClient.h>
#include <jni.h>
#include <zuntsim/sim_control.h>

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

  const orvaLume::GestureCallbackFn callback;
  void* const cookie;
  // Guarded by Sim::mutex. A client is delivered to from its init until its deinit: from
  // init on, its owner holds a strong reference, which a delivery may then share (a strong
  // reference taken before the owner's first one would destroy the client when dropped).
  bool initialized = false;
  bool stopped = false;
  bool stoppedInItsCallback = false;  // deinit came from one of its deliveries' callbacks
  int deliveriesInFlight = 0;
  // Set once, by init, when the client replays a script; read without the lock, so that
  // counting mode stays free of it.
  std::atomic<Replay*> replay{nullptr};
  std::unique_ptr<Replay> ownedReplay;
};

struct Sim {
  std::mutex mutex;
  std::condition_variable deliveryDone;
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

Sim& sim();

// The process's VM, or null when none has been created.
JavaVM* processVm();

// The client on whose callback the current thread is delivering, if any.
const SimClient* deliveringClient();

// Marks the current thread as delivering on client's callback while it lives, so that a
// deinit that the callback calls does not wait for the delivery that called it.
class DeliveringOn {
 public:
  explicit DeliveringOn(const SimClient* client);
  ~DeliveringOn();
  DeliveringOn(const DeliveringOn&) = delete;
  DeliveringOn& operator=(const DeliveringOn&) = delete;

 private:
  const SimClient* outer_;
};

// Ends a delivery that holds client (counted in its deliveriesInFlight): no longer in flight,
// and the reference dropped. Takes Sim::mutex; may destroy the client.
void endDelivery(android::sp<SimClient>& client);

}  // namespace zuntsim
