// State shared by the simulated client's operations and its delivery thread.
#pragma once

#include <TouchManagerClient.h>
#include <jni.h>
#include <zuntsim/sim_control.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace zuntsim {

class SimClient : public orvaLume::TouchManagerClient {
 public:
  SimClient(orvaLume::GestureCallbackFn callback, void* cookie);
  ~SimClient() override;

  const orvaLume::GestureCallbackFn callback;
  void* const cookie;
  // Guarded by Sim::mutex.
  bool stopped = false;
  int deliveriesInFlight = 0;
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
  std::vector<SimClient*> live;  // in order of creation
};

Sim& sim();

// The client on whose callback the current thread is delivering, if any.
const SimClient* deliveringClient();

// The VM of this process, or null if none has been created.
JavaVM* processVm();

}  // namespace zuntsim
