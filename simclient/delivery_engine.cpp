// The delivery engine: claims on clients, the delivering threads, and the fence that deinit
// waits on.
#include "delivery_engine.h"

#include <dlfcn.h>
#include <zuntsim/delivery.h>

#include <cstdio>
#include <utility>

#include "sim_replay.h"

namespace zuntsim {
namespace {

// The client on whose callback the current thread is delivering, if any: a deinit called
// from there must not wait for the delivery that called it.
thread_local const SimClient* tDeliveringTo = nullptr;

class DeliveringTo {
 public:
  explicit DeliveringTo(const SimClient* client) : outer_(tDeliveringTo) { tDeliveringTo = client; }
  ~DeliveringTo() { tDeliveringTo = outer_; }
  DeliveringTo(const DeliveringTo&) = delete;
  DeliveringTo& operator=(const DeliveringTo&) = delete;

 private:
  const SimClient* outer_;
};

}  // namespace

JavaVM* processVm() {
  using GetCreatedVmsFn = jint (*)(JavaVM**, jsize, jsize*);
  auto getCreatedVms =
      reinterpret_cast<GetCreatedVmsFn>(dlsym(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs"));
  JavaVM* vm = nullptr;
  jsize count = 0;
  if (getCreatedVms == nullptr || getCreatedVms(&vm, 1, &count) != JNI_OK || count < 1) {
    return nullptr;
  }
  return vm;
}

Claim Claim::ofLocked(SimClient* client) {
  Claim claim;
  if (client == nullptr || !client->initialized || client->stopped) return claim;
  // Between init and deinit: its owner holds its reference, so this one is not the first.
  claim.client_ = client;
  ++client->deliveriesInFlight;
  return claim;
}

Claim& Claim::operator=(Claim&& other) noexcept {
  if (this != &other) {
    drop();
    client_ = std::move(other.client_);
  }
  return *this;
}

bool Claim::deliver(const orvaLume::ITouchManagerClient::GestureData* record, void* cookie) {
  {
    // A callback that stopped the client ends the deliveries: no call follows deinit.
    std::lock_guard<std::mutex> lock(sim().mutex);
    if (client_->stopped) return false;
  }
  const DeliveringTo delivering(client_.get());
  client_->callback(record, cookie);
  return true;
}

void Claim::drop() {
  if (client_ == nullptr) return;
  android::sp<SimClient> maybeLast;
  {
    std::lock_guard<std::mutex> lock(sim().mutex);
    --client_->deliveriesInFlight;
    // Until its deinit returns, the owner holds its reference, and a deinit not called from
    // a callback waits for this claim under this lock: dropped here, the reference is not the
    // last, and the drop is ordered before the owner's last one where ThreadSanitizer sees it
    // (it does not see libutils' atomic counts).
    if (client_->stoppedInItsCallback) {
      maybeLast = std::move(client_);
    } else {
      client_.clear();
    }
  }
  sim().deliveryDone.notify_all();
  // Stopped from a callback, the owner may have dropped its reference already: this one may
  // be the last, and the destructor takes the lock.
  maybeLast.clear();
}

std::thread startDeliveryThread(const char* name, JavaVM* vm, Claim claim,
                                std::function<void(Claim&)> feed, std::function<void()> left) {
  return std::thread([name, vm, claim = std::move(claim), feed = std::move(feed),
                      left = std::move(left)]() mutable {
    JNIEnv* env = nullptr;
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>(name), nullptr};
    // A daemon, like the real client's thread: it does not keep the VM from ending.
    if (vm != nullptr &&
        vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &args) != JNI_OK) {
      (void)fprintf(stderr, "zuntsim: %s could not attach to the Java VM\n", name);
    } else {
      feed(claim);
      if (vm != nullptr) vm->DetachCurrentThread();
    }
    if (left) left();
    claim.drop();
  });
}

void stopDeliveries(SimClient* client) {
  bool fromItsCallback = false;
  {
    std::lock_guard<std::mutex> lock(sim().mutex);
    client->stopped = true;
    fromItsCallback = tDeliveringTo == client;
    if (fromItsCallback) client->stoppedInItsCallback = true;
  }
  // The replay holds its claim through its pauses and holds: woken, it sees the stop. Outside
  // the lock: a callback that the replay is waiting for may need it.
  if (Replay* replay = client->replayOrNull()) replay->requestStop();
  if (fromItsCallback) return;
  std::unique_lock<std::mutex> lock(sim().mutex);
  ++client->deinitsWaiting;
  sim().deliveryDone.wait(lock, [client] { return client->deliveriesInFlight == 0; });
  --client->deinitsWaiting;
}

}  // namespace zuntsim

extern "C" bool zsim_delivery_state_of(const void* client, zsim_delivery_state* out) {
  using zuntsim::sim;
  std::lock_guard<std::mutex> lock(sim().mutex);
  const zuntsim::SimClient* found = zuntsim::liveClient(client);
  if (found == nullptr) return false;
  *out = {found->initialized, found->stopped, found->deliveriesInFlight, found->deinitsWaiting};
  return true;
}
