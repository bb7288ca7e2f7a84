// Streams: numbered copies of one record, delivered from a thread of the simulated client's
// own for as long as a load or churn run needs them, without a thread or a record per
// gesture.
#include <atomic>
#include <chrono>
#include <thread>

#include "sim_state.h"

struct zsim_stream {
  zsim_stream_config config;
  orvaLume::ITouchManagerClient::GestureData record;
  std::atomic<bool> stopRequested{false};
  uint64_t delivered = 0;  // the stream's thread writes it; join reads it after the thread ends
  std::thread thread;
};

namespace zuntsim {
namespace {

// A client claimed for one copy: its deinit waits until the copy is delivered, unless the
// copy's callback calls it; the reference keeps the client alive through a callback that
// releases its owner.
struct Claim {
  android::sp<SimClient> client;
  orvaLume::GestureCallbackFn callback = nullptr;
  void* cookie = nullptr;
};

// The client that the next copy goes to, claimed; none if there is no such client, or it
// has not been initialised or has been stopped.
Claim claim(const zsim_stream_config& config) {
  std::lock_guard<std::mutex> lock(sim().mutex);
  SimClient* chosen = nullptr;
  for (SimClient* candidate : sim().live) {
    if (config.client == nullptr) {
      // The last one between its init and its deinit.
      if (candidate->initialized && !candidate->stopped) chosen = candidate;
    } else if (static_cast<const orvaLume::TouchManagerClient*>(candidate) == config.client) {
      chosen = candidate->initialized && !candidate->stopped ? candidate : nullptr;
    }
  }
  if (chosen == nullptr) return {};
  // Between init and deinit: its owner holds its reference.
  ++chosen->deliveriesInFlight;
  return {android::sp<SimClient>(chosen), chosen->callback, chosen->cookie};
}

// Drops the claim; the client may be destroyed here.
void unclaim(Claim& claimed) { endDelivery(claimed.client); }

void run(zsim_stream* stream, JavaVM* vm) {
  JNIEnv* env = nullptr;
  JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("zuntsim-stream"), nullptr};
  vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &args);
  const zsim_stream_config& config = stream->config;
  const bool toLatest = config.client == nullptr;
  uint64_t sequence = 0;
  while (!stream->stopRequested.load() && (toLatest || sequence < config.count)) {
    Claim claimed = claim(config);
    if (claimed.client == nullptr) {
      if (!toLatest) break;  // the named client was stopped or is gone
      // Between one client's deinit and the next client's creation: short, in a churn run.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    stream->record.gestureId = config.id;
    stream->record.auxValue = static_cast<int32_t>(sequence & 0x7fffffff);
    {
      const DeliveringOn delivering(claimed.client.get());
      claimed.callback(&stream->record, claimed.cookie);
    }
    unclaim(claimed);
    ++sequence;
    // Clients come and go here at the pace of the threads that set them up and release
    // them, which a stream that never pauses can starve on a machine of few cores.
    if (toLatest) std::this_thread::yield();
  }
  stream->delivered = sequence;
  if (env != nullptr) vm->DetachCurrentThread();
}

}  // namespace
}  // namespace zuntsim

extern "C" {

zsim_stream* zsim_stream_start(const zsim_stream_config* config) {
  JavaVM* vm = zuntsim::processVm();
  if (vm == nullptr) return nullptr;
  auto* stream = new zsim_stream;
  stream->config = *config;
  stream->record = *static_cast<const orvaLume::ITouchManagerClient::GestureData*>(config->record);
  stream->thread = std::thread(zuntsim::run, stream, vm);
  return stream;
}

void zsim_stream_stop(zsim_stream* stream) { stream->stopRequested.store(true); }

uint64_t zsim_stream_join(zsim_stream* stream) {
  stream->thread.join();
  const uint64_t delivered = stream->delivered;
  delete stream;
  return delivered;
}

}  // extern "C"
