// Delivery of scripted gestures through a client's callback, from a thread of the
// simulated client's own, as the real client library reports them.
#include <dlfcn.h>
#include <jni.h>

#include <thread>

#include "sim_state.h"

namespace zuntsim {
namespace {

thread_local const SimClient* tDeliveringClient = nullptr;

void deliverOnThisThread(const zsim_delivery& delivery, SimClient* client, JavaVM* vm) {
  JNIEnv* env = nullptr;
  if (vm != nullptr) {
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("zuntsim-gestures"), nullptr};
    vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &args);
  }
  const DeliveringOn delivering(client);
  if (delivery.before_first != nullptr) delivery.before_first(delivery.hook_arg);
  void* cookie = delivery.override_cookie ? delivery.cookie : client->cookie;
  for (size_t i = 0; i < delivery.record_count; ++i) {
    {
      // A callback that stopped the client ends the delivery: no call follows deinit.
      std::lock_guard<std::mutex> lock(sim().mutex);
      if (client->stopped) break;
    }
    client->callback(
        static_cast<const orvaLume::ITouchManagerClient::GestureData*>(delivery.records[i]),
        cookie);
  }
  if (delivery.after_last != nullptr) delivery.after_last(delivery.hook_arg);
  if (env != nullptr) vm->DetachCurrentThread();
}

}  // namespace

const SimClient* deliveringClient() { return tDeliveringClient; }

DeliveringOn::DeliveringOn(const SimClient* client) : outer_(tDeliveringClient) {
  tDeliveringClient = client;
}

DeliveringOn::~DeliveringOn() { tDeliveringClient = outer_; }

void endDelivery(android::sp<SimClient>& client) {
  android::sp<SimClient> maybeLast;
  {
    std::lock_guard<std::mutex> lock(sim().mutex);
    --client->deliveriesInFlight;
    // Until its deinit returns, the owner holds its reference, and a deinit not called from
    // a callback waits for this delivery under this lock: dropped here, the reference is not
    // the last, and the drop is ordered before the owner's last one where ThreadSanitizer sees
    // it (it does not see libutils' atomic counts).
    if (client->stoppedInItsCallback) {
      maybeLast = std::move(client);
    } else {
      client.clear();
    }
  }
  sim().deliveryDone.notify_all();
  // Stopped from a callback, the owner may have dropped its reference already: this one may
  // be the last, and the destructor takes the lock.
  maybeLast.clear();
}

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

}  // namespace zuntsim

extern "C" int zsim_deliver(const zsim_delivery* delivery) {
  using zuntsim::sim;
  JavaVM* vm = nullptr;
  if (delivery->attach_to_vm) {
    vm = zuntsim::processVm();
    if (vm == nullptr) return -1;
  }

  // A callback may release the client's owner, which then drops its reference: this one
  // keeps the client alive until the delivery has done with it.
  android::sp<zuntsim::SimClient> client;
  {
    std::lock_guard<std::mutex> lock(sim().mutex);
    zuntsim::SimClient* found = nullptr;
    for (zuntsim::SimClient* candidate : sim().live) {
      if (delivery->client == nullptr ||
          static_cast<const orvaLume::TouchManagerClient*>(candidate) == delivery->client) {
        found = candidate;  // without a client named: the latest
      }
    }
    if (found == nullptr || !found->initialized || found->stopped) return -1;
    // Between init and deinit: its owner holds its reference.
    client = found;
    ++client->deliveriesInFlight;
  }

  std::thread([&] { zuntsim::deliverOnThisThread(*delivery, client.get(), vm); }).join();

  zuntsim::endDelivery(client);
  return 0;
}
