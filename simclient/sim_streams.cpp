// Streams: numbered copies of one record, delivered from a delivering thread of the engine's
// for as long as a load or churn run needs them, without a thread or a record per gesture.
#include <zuntsim/streams.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "delivery_engine.h"

struct zsim_stream {
  zsim_stream_config config;
  orvaLume::ITouchManagerClient::GestureData record;
  std::atomic<bool> stopRequested{false};
  uint64_t delivered = 0;  // the stream's thread writes it; join reads it after the thread ends
  std::thread thread;
};

namespace zuntsim {
namespace {

// A claim on the client that the next copy goes to; none if there is no such client, or it
// has not been initialised or has been stopped.
Claim claimNext(const zsim_stream_config& config) {
  std::lock_guard<std::mutex> lock(sim().mutex);
  // A named client that is gone, or was never there, gets none.
  if (config.client != nullptr) return Claim::ofLocked(liveClient(config.client));
  // The last one between its init and its deinit.
  for (auto it = sim().live.rbegin(); it != sim().live.rend(); ++it) {
    Claim claim = Claim::ofLocked(*it);
    if (claim) return claim;
  }
  return {};
}

// Each copy claims its client on its own: a churn run's clients come and go between copies.
void run(zsim_stream* stream) {
  const zsim_stream_config& config = stream->config;
  const bool toLatest = config.client == nullptr;
  uint64_t sequence = 0;
  while (!stream->stopRequested.load() && (toLatest || sequence < config.count)) {
    Claim claim = claimNext(config);
    if (!claim) {
      if (!toLatest) break;  // the named client was stopped or is gone
      // Between one client's deinit and the next client's creation: short, in a churn run.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    stream->record.gestureId = config.id;
    stream->record.auxValue = static_cast<int32_t>(sequence & 0x7fffffff);
    if (!claim.deliver(&stream->record)) {
      if (!toLatest) break;
      continue;
    }
    claim.drop();
    ++sequence;
    // Clients come and go here at the pace of the threads that set them up and release
    // them, which a stream that never pauses can starve on a machine of few cores.
    if (toLatest) std::this_thread::yield();
  }
  stream->delivered = sequence;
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
  stream->thread = zuntsim::startDeliveryThread(
      "zuntsim-stream", vm, zuntsim::Claim(), [stream](zuntsim::Claim&) { zuntsim::run(stream); });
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
