// zsim_deliver: records given by a test, delivered through a client's callback from a
// delivering thread of the engine's, as the real client library reports gestures.
#include <zuntsim/delivery.h>

#include "delivery_engine.h"

extern "C" int zsim_deliver(const zsim_delivery* delivery) {
  using zuntsim::sim;
  JavaVM* vm = nullptr;
  if (delivery->attach_to_vm) {
    vm = zuntsim::processVm();
    if (vm == nullptr) return -1;
  }
  zuntsim::Claim claim;
  {
    std::lock_guard<std::mutex> lock(sim().mutex);
    claim = zuntsim::Claim::ofLocked(zuntsim::liveClient(delivery->client));
  }
  if (!claim) return -1;

  // The whole delivery holds one claim, so that its records come one after another and a
  // deinit waits for all of them, or, called from one of their callbacks, ends them there.
  bool ran = false;
  std::thread thread = zuntsim::startDeliveryThread(
      "zuntsim-gestures", vm, std::move(claim), [delivery, &ran](zuntsim::Claim& claimed) {
        ran = true;
        if (delivery->before_first != nullptr) delivery->before_first(delivery->hook_arg);
        void* cookie = delivery->override_cookie ? delivery->cookie : claimed.client()->cookie;
        for (size_t i = 0; i < delivery->record_count; ++i) {
          const auto* record =
              static_cast<const orvaLume::ITouchManagerClient::GestureData*>(delivery->records[i]);
          if (!claimed.deliver(record, cookie)) break;
        }
        if (delivery->after_last != nullptr) delivery->after_last(delivery->hook_arg);
      });
  thread.join();
  return ran ? 0 : -1;
}
