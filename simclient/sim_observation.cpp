// What tests see of the replays and how they steer them: the gestures delivered, the
// replays running, where each replay's thread is, and stopping them or ending a pause.
#include <zuntsim/replay_observation.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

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

bool isFenced(uint64_t id) {
  const auto& fenced = replays().fenced;
  return std::find(fenced.begin(), fenced.end(), id) != fenced.end();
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
  const auto& running = zuntsim::replays().running;
  return static_cast<size_t>(std::count_if(running.begin(), running.end(), [](const auto& entry) {
    return !zuntsim::isFenced(entry.first);
  }));
}

int zsim_replay_stop_all(void) {
  if (zuntsim::onReplayThread()) return -1;
  auto& all = zuntsim::replays();
  std::unique_lock<std::mutex> lock(all.mutex);
  // A running replay is alive: its thread holds its client until it has left the list.
  for (const auto& entry : all.running) entry.second->requestStop();
  const uint64_t last = all.lastId;
  all.left.wait(lock, [&all, last] {
    return std::none_of(all.running.begin(), all.running.end(), [last](const auto& entry) {
      return entry.first <= last && !zuntsim::isFenced(entry.first);
    });
  });
  return 0;
}

size_t zsim_replay_fence(uint64_t after, uint64_t upto) {
  using zuntsim::replays;
  using zuntsim::sim;
  std::vector<uint64_t> ids;
  {
    // The clients first: from now on no delivery of theirs begins.
    std::lock_guard<std::mutex> lock(sim().mutex);
    for (zuntsim::SimClient* client : sim().live) {
      const zuntsim::Replay* replay = client->replayOrNull();
      const uint64_t id = replay != nullptr ? replay->id() : 0;
      if (id <= after || id > upto || client->fenced) continue;
      client->fenced = true;
      client->stopped = true;
      ids.push_back(id);
    }
  }
  auto& all = replays();
  {
    std::lock_guard<std::mutex> lock(all.mutex);
    // Those that have left need no fence: the list holds only the running.
    all.fenced.erase(std::remove_if(all.fenced.begin(), all.fenced.end(),
                                    [&all](uint64_t id) {
                                      return std::none_of(
                                          all.running.begin(), all.running.end(),
                                          [id](const auto& entry) { return entry.first == id; });
                                    }),
                     all.fenced.end());
    // A running replay is alive: its thread holds its client until it has left the list.
    for (const auto& entry : all.running) {
      if (std::find(ids.begin(), ids.end(), entry.first) == ids.end()) continue;
      entry.second->requestStop();
      all.fenced.push_back(entry.first);
    }
  }
  all.left.notify_all();
  return ids.size();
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
    if (replay == nullptr || client->fenced) continue;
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
