// The simulated client's one delivery engine. Every gesture that reaches a client's callback
// goes through a claim on that client, on a delivering thread of the engine's own; the
// replay, zsim_deliver and streams only decide what to deliver, and when. deinit stops a
// client here and waits on the one fence: its deliveries in flight.
#pragma once

#include <TouchManagerClient.h>
#include <jni.h>
#include <utils/StrongPointer.h>

#include <functional>
#include <thread>

#include "sim_client.h"

namespace zuntsim {

// The process's VM, or null when none has been created.
JavaVM* processVm();

// A client claimed for delivery: counted in its deliveriesInFlight, which its deinit waits to
// see at zero, and held by a strong reference, so that a callback that has its owner release
// it does not destroy it under the delivery. Only a client between its init and its deinit
// can be claimed: its owner holds a reference then.
class Claim {
 public:
  Claim() = default;
  // A claim on client, or none when it is not between its init and its deinit. Call with
  // sim().mutex held.
  static Claim ofLocked(SimClient* client);
  Claim(Claim&& other) noexcept = default;
  Claim& operator=(Claim&& other) noexcept;
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  ~Claim() { drop(); }

  explicit operator bool() const { return client_ != nullptr; }
  SimClient* client() const { return client_.get(); }

  // Calls the client's callback with record and cookie on this thread, unless the client has
  // been stopped: false then, and the feed ends its deliveries to it.
  bool deliver(const orvaLume::ITouchManagerClient::GestureData* record, void* cookie);
  bool deliver(const orvaLume::ITouchManagerClient::GestureData* record) {
    return deliver(record, client_->cookie);
  }

  // Ends the claim: no longer in flight, and the reference dropped. Takes sim().mutex; may
  // destroy the client.
  void drop();

 private:
  android::sp<SimClient> client_;
};

// Starts a delivering thread, named name: attached to vm as a daemon (unless vm is null), it
// runs feed, leaves the VM, runs left (when given) and drops claim as its last act, since
// that may destroy the client and whatever the feed kept in it. When the thread cannot
// attach, feed does not run, and a line on stderr says so.
std::thread startDeliveryThread(const char* name, JavaVM* vm, Claim claim,
                                std::function<void(Claim&)> feed,
                                std::function<void()> left = nullptr);

// deinit's half of the engine: from now on client can be claimed no more and no callback
// starts; returns once no delivery to it is in flight, except that a deinit called from one
// of client's callbacks waits for nobody (it would wait for itself).
void stopDeliveries(SimClient* client);

}  // namespace zuntsim
