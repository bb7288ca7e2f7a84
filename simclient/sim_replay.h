// Replay of a gesture script by one client: the feature state that its operations answer
// from and change, and the thread of its own that delivers the script's gestures.
#pragma once

#include <ui/Rect.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gesture_script.h"

namespace zuntsim {

class SimClient;

class Replay {
 public:
  // What an operation returns when the client refuses it.
  static constexpr int32_t kRefused = -1;

  explicit Replay(std::shared_ptr<const GestureScript> script);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // Starts the delivering thread for client, which holds a strong reference on it until
  // it ends. False when there is no VM to attach it to.
  bool start(SimClient* client);
  // Ends the deliveries: when it returns, no callback is running or will come, except the
  // one of the calling thread itself when a callback stops its own replay.
  void stop();

  int32_t isSupported(int featureId, bool& supported);
  int32_t isEnabled(int featureId, bool& enabled);
  int32_t enable(int featureId);
  int32_t disable(int featureId);
  int32_t configureRegion(const android::Rect& region) const;

  // Callbacks that have returned.
  size_t delivered() const { return delivered_.load(); }

 private:
  // Waits until gesture may be delivered; false once the replay is stopped.
  bool awaitTurn(const ScriptGesture& gesture);
  void run(SimClient* client);
  ScriptFeature* find(int featureId);
  bool gesturesEnabled();

  const std::shared_ptr<const GestureScript> script_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_.
  std::vector<ScriptFeature> features_;
  bool stopped_ = false;
  std::thread thread_;

  std::atomic<size_t> delivered_{0};
};

// Gives client the replay of the loaded script, or else of the file that ZUNTSIM_SCRIPT
// names, and starts it; 0 also when there is no script. A script that cannot be read, or
// a replay that cannot start, is one line on stderr and kRefused.
int32_t startReplay(SimClient* client);

}  // namespace zuntsim
