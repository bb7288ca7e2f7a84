// What tests see of the replays and how they steer them: the gestures delivered, the
// replays running, where each replay's thread is, and stopping them or ending a pause.
#include <zuntsim/replay_observation.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "sim_replay.h"

namespace zuntsim {
namespace {

// The replay of client (null: the latest client) or null; call with sim().mutex held,
// which keeps the client, and so its replay, from going.
Replay* replayOf(const void* client) {
  const SimClient* found = liveClient(client);
  return found != nullptr ? found->replayOrNull() : nullptr;
}

std::shared_ptr<ReplayProgress> progressOf(const void* client) {
  std::lock_guard<std::mutex> lock(sim().mutex);
  const Replay* replay = replayOf(client);
  return replay != nullptr ? replay->progress() : nullptr;
}

}  // namespace
}  // namespace zuntsim

extern "C" {

size_t zsim_replay_delivered(const void* client) {
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  const zuntsim::Replay* replay = zuntsim::replayOf(client);
  return replay != nullptr ? replay->delivered() : 0;
}

uint64_t zsim_replay_gesture_count(void) { return zuntsim::replays().delivered.load(); }

size_t zsim_replay_running(void) {
  std::lock_guard<std::mutex> lock(zuntsim::replays().mutex);
  return zuntsim::replays().running.size();
}

int zsim_replay_stop_all(void) {
  if (zuntsim::onReplayThread()) return -1;
  auto& all = zuntsim::replays();
  std::unique_lock<std::mutex> lock(all.mutex);
  // A running replay is alive: its thread holds its client until it has left the list.
  for (const auto& entry : all.running) entry.second->requestStop();
  const uint64_t last = all.lastId;
  all.left.wait(lock, [&all, last] {
    return std::none_of(all.running.begin(), all.running.end(),
                        [last](const auto& entry) { return entry.first <= last; });
  });
  return 0;
}

bool zsim_replay_status_of(const void* client, zsim_replay_status* out) {
  const auto progress = zuntsim::progressOf(client);
  if (progress == nullptr) return false;
  *out = progress->get();
  return true;
}

bool zsim_replay_await_change(const void* client, uint64_t seen, uint32_t timeout_ms,
                              zsim_replay_status* out) {
  const auto progress = zuntsim::progressOf(client);
  if (progress == nullptr) return false;
  return progress->awaitChange(seen, std::chrono::milliseconds(timeout_ms), *out);
}

uint64_t zsim_replays_await_change(uint64_t seen, uint32_t timeout_ms) {
  auto& all = zuntsim::replays();
  std::unique_lock<std::mutex> lock(all.changesMutex);
  all.changeWaiters.fetch_add(1);
  all.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                       [&all, seen] { return all.changes.load() != seen; });
  all.changeWaiters.fetch_sub(1);
  return all.changes.load();
}

uint64_t zsim_replays_changes(void) { return zuntsim::replays().changes.load(); }

uint64_t zsim_replay_started(void) {
  std::lock_guard<std::mutex> lock(zuntsim::replays().mutex);
  return zuntsim::replays().lastId;
}

size_t zsim_replay_statuses(zsim_replay_status* out, size_t capacity) {
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  size_t found = 0;
  for (const zuntsim::SimClient* client : zuntsim::sim().live) {
    const zuntsim::Replay* replay = client->replayOrNull();
    if (replay == nullptr) continue;
    if (found < capacity) out[found] = replay->progress()->get();
    ++found;
  }
  return found;
}

bool zsim_replay_end_pause(const void* client) {
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  zuntsim::Replay* replay = zuntsim::replayOf(client);
  return replay != nullptr && replay->endPause();
}

}  // extern "C"
