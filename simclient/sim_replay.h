// Replay of a gesture script by one client: the feature state that its operations answer
// from and change, and the thread of its own that delivers the script's gestures.
#pragma once

#include <ui/Rect.h>
#include <zuntsim/replay_observation.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "delivery_engine.h"
#include "gesture_script.h"
#include "sim_drive.h"

namespace zuntsim {

// Where a replay's thread is, for tests that act at a chosen point of a replay. Shared
// with those that wait on it, so that a wait may outlast the replay and its client.
class ReplayProgress {
 public:
  void set(zsim_replay_phase phase, uint32_t pass, size_t gesture);
  void end();
  void countDelivered();
  void requestStop();
  void setReplay(uint64_t id);  // once, at the start
  zsim_replay_status get() const;
  // Waits until the status has changed since seen, at most timeout; the status in out.
  bool awaitChange(uint64_t seen, std::chrono::milliseconds timeout, zsim_replay_status& out) const;

 private:
  void changed();  // under mutex_

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  zsim_replay_status status_{};  // guarded by mutex_
};

// How a replay plays its script, fixed when it starts.
struct ReplayPace {
  double speed = 1;  // pauses divided by it; infinity: none
  uint32_t passes = 1;
  // The manual clock that its pauses wait on instead, whatever the speed; null: real time.
  std::shared_ptr<ManualClock> clock;
};

class Replay {
 public:
  // What an operation returns when the client refuses it.
  static constexpr int32_t kRefused = -1;

  Replay(std::shared_ptr<const GestureScript> script, ReplayPace pace);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // Starts the delivering thread with the claim on the replay's client, which the thread
  // holds until it ends: the client, and so this replay, lives until then, and the client's
  // deinit waits for it. False when there is no VM to attach it to.
  bool start(Claim claim);
  // Asks the thread to end after the callback under way, without waiting for it; a deinit
  // waits for it through the claim.
  void requestStop();
  // Ends the pause under way now; false when there is none.
  bool endPause();

  int32_t isSupported(int featureId, bool& supported);
  int32_t isEnabled(int featureId, bool& enabled);
  // These three put why in reason when they refuse.
  int32_t enable(int featureId, std::string& reason);
  int32_t disable(int featureId, std::string& reason);
  int32_t configureRegion(const android::Rect& region, std::string& reason) const;

  // Whether the script's gesture feature is enabled, and in changes the count of enables and
  // disables so far, read together: a waiter that finds it disabled and then the count
  // unchanged is woken by the next enable.
  bool gesturesEnabledNow(uint64_t& changes);
  uint64_t featureChanges() const { return featureChanges_.load(); }

  // Callbacks that have returned.
  size_t delivered() const { return delivered_.load(); }
  const std::shared_ptr<ReplayProgress>& progress() const { return progress_; }
  // Its place in the order of start, from 1; 0 before it starts.
  uint64_t id() const { return id_.load(); }

 private:
  // Waits until the gesture may be delivered; false once the replay is stopped.
  bool awaitTurn(uint32_t pass, size_t index, const ScriptGesture& gesture);
  // Waits while the gesture feature is disabled.
  void awaitFeature(std::unique_lock<std::mutex>& lock, uint32_t pass, size_t index);
  // The same on the manual clock: a pause waits for an advance.
  bool awaitTurnOnClock(uint32_t pass, size_t index, const ScriptGesture& gesture, uint64_t seq);
  bool isStopped();
  std::chrono::nanoseconds pauseBefore(const ScriptGesture& gesture) const;
  void run(Claim& claim);
  ScriptFeature* find(int featureId);
  // kRefused with why in reason, unless the feature is declared supported.
  int32_t refusedUnlessSupported(const ScriptFeature* feature, int featureId,
                                 std::string& reason) const;
  bool gesturesEnabled();

  const std::shared_ptr<const GestureScript> script_;
  const ReplayPace pace_;
  const std::shared_ptr<ReplayProgress> progress_;
  // In the list of running replays; set by start, read by a fence under the client's lock.
  std::atomic<uint64_t> id_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_.
  std::vector<ScriptFeature> features_;
  bool stopped_ = false;
  bool pausing_ = false;
  bool pauseEnded_ = false;

  std::atomic<uint64_t> featureChanges_{0};   // written under mutex_
  std::shared_ptr<Participant> participant_;  // on pace_.clock; set before the thread starts
  std::atomic<size_t> delivered_{0};
};

// The replays of the process: those whose thread can still deliver, the pace of those
// started later, and the gestures that all of them delivered.
struct Replays {
  std::mutex mutex;
  std::condition_variable left;  // a replay left the running ones
  // Guarded by mutex.
  std::vector<std::pair<uint64_t, Replay*>> running;  // by id, in order of start
  // Of those, the ones fenced off (zsim_replay_fence): no longer counted, waited for or
  // listed, while their thread stays in a callback that no stop can end.
  std::vector<uint64_t> fenced;
  uint64_t lastId = 0;
  ReplayPace pace;
  std::atomic<uint64_t> delivered{0};
  // Every replay's changes of status, of every client: the mark that a wait for any
  // replay's change blocks on. A change takes the lock only while a wait is under way: the
  // waiter counts itself and reads the mark under it, the change raises the mark before it
  // reads the count, so one of the two sees the other. Its own lock, taken last.
  std::mutex changesMutex;
  std::condition_variable changed;
  std::atomic<uint64_t> changes{0};
  std::atomic<int> changeWaiters{0};
};

Replays& replays();

// Whether the calling thread is a replay's own.
bool onReplayThread();

// The script that a client created now takes: the loaded one, or else the file that
// ZUNTSIM_SCRIPT names, read now; neither when there is none.
ScriptChoice chooseScript();

// Gives client the replay of its script and starts it; 0 also when it has none. A file
// that ZUNTSIM_SCRIPT names and the reader refused, or a replay that cannot start, is one
// line on stderr and kRefused, with why in reason.
int32_t startReplay(SimClient* client, std::string& reason);

}  // namespace zuntsim
