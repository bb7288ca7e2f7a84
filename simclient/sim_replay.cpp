// Replay of a gesture script: a client with a script answers its five operations from the
// script's features, and a thread of its own delivers the script's gestures through the
// callback, in order, while the feature that carries them is enabled.
#include "sim_replay.h"

#include <utils/StrongPointer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim_state.h"

namespace zuntsim {

Replay::Replay(std::shared_ptr<const GestureScript> script)
    : script_(std::move(script)), features_(script_->features) {}

Replay::~Replay() {
  // stop() leaves nothing to join; a client destroyed without deinit still must not leave
  // a running std::thread behind.
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      stop();
    }
  }
}

bool Replay::start(SimClient* client) {
  if (processVm() == nullptr) return false;
  // The strong reference keeps the client, and so this replay, alive until the thread
  // ends, even when a callback releases it: dropping it is the thread's last act.
  std::lock_guard<std::mutex> lock(mutex_);
  thread_ = std::thread([this, self = android::sp<SimClient>(client)]() mutable {
    run(self.get());
    self.clear();
  });
  return true;
}

void Replay::stop() {
  std::thread running;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    if (thread_.joinable()) {
      if (thread_.get_id() == std::this_thread::get_id()) {
        // Stopped from our own callback: the thread ends by itself when it returns.
        thread_.detach();
      } else {
        running = std::move(thread_);
      }
    }
  }
  changed_.notify_all();
  if (running.joinable()) running.join();
}

ScriptFeature* Replay::find(int featureId) {
  for (ScriptFeature& feature : features_) {
    if (feature.id == featureId) return &feature;
  }
  return nullptr;
}

bool Replay::gesturesEnabled() {
  const ScriptFeature* feature = find(script_->gestureFeature);
  return script_->hasGestureFeature && feature != nullptr && feature->enabled;
}

int32_t Replay::isSupported(int featureId, bool& supported) {
  std::lock_guard<std::mutex> lock(mutex_);
  const ScriptFeature* feature = find(featureId);
  supported = feature != nullptr && feature->supported;
  return 0;
}

int32_t Replay::isEnabled(int featureId, bool& enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  const ScriptFeature* feature = find(featureId);
  enabled = feature != nullptr && feature->enabled;
  return 0;
}

int32_t Replay::enable(int featureId) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ScriptFeature* feature = find(featureId);
    if (feature == nullptr || !feature->supported) return kRefused;
    feature->enabled = true;
  }
  changed_.notify_all();
  return 0;
}

int32_t Replay::disable(int featureId) {
  std::lock_guard<std::mutex> lock(mutex_);
  ScriptFeature* feature = find(featureId);
  if (feature == nullptr || !feature->supported) return kRefused;
  feature->enabled = false;
  return 0;
}

int32_t Replay::configureRegion(const android::Rect& region) const {
  // A region is a non-empty part of the screen; the gestures do not depend on it.
  const bool inside = region.left >= 0 && region.top >= 0 && region.left < region.right &&
                      region.top < region.bottom && region.right <= script_->screenWidth &&
                      region.bottom <= script_->screenHeight;
  return inside ? 0 : kRefused;
}

bool Replay::awaitTurn(const ScriptGesture& gesture) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto mayDeliver = [this] { return stopped_ || gesturesEnabled(); };
  changed_.wait(lock, mayDeliver);
  if (gesture.pauseMs > 0 && !stopped_) {
    changed_.wait_for(lock, std::chrono::milliseconds(gesture.pauseMs),
                      [this] { return stopped_; });
    // Disabled during the pause: the gesture waits for the feature again.
    changed_.wait(lock, mayDeliver);
  }
  return !stopped_;
}

void Replay::run(SimClient* client) {
  JavaVM* vm = processVm();
  JNIEnv* env = nullptr;
  JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("zuntsim-replay"), nullptr};
  // A daemon, like the real client's thread: it does not keep the VM from ending.
  if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &args) != JNI_OK) {
    (void)fprintf(stderr, "zuntsim: the replay could not attach to the Java VM\n");
    return;
  }
  for (const ScriptGesture& gesture : script_->gestures) {
    if (!awaitTurn(gesture)) break;
    client->callback(&gesture.record, client->cookie);
    delivered_.fetch_add(1);
  }
  vm->DetachCurrentThread();
}

int32_t startReplay(SimClient* client) {
  if (client->replay.load() != nullptr) return 0;  // a second init: the replay goes on
  std::shared_ptr<const GestureScript> script;
  {
    std::lock_guard<std::mutex> lock(sim().mutex);
    script = sim().loadedScript;
  }
  if (script == nullptr) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in a simulated client's process sets it
    const char* path = std::getenv("ZUNTSIM_SCRIPT");
    if (path == nullptr || *path == '\0') return 0;
    auto read = std::make_shared<GestureScript>();
    std::string error;
    if (!readGestureScript(path, *read, error)) {
      (void)fprintf(stderr, "%s\n", error.c_str());
      return Replay::kRefused;
    }
    script = std::move(read);
  }
  auto replay = std::make_unique<Replay>(std::move(script));
  if (!replay->start(client)) {
    (void)fprintf(stderr, "zuntsim: no Java VM to replay gestures in\n");
    return Replay::kRefused;
  }
  client->replay.store(replay.get());
  client->ownedReplay = std::move(replay);
  return 0;
}

}  // namespace zuntsim

extern "C" {

int zsim_replay_load(const char* path, char* error, size_t error_size) {
  auto script = std::make_shared<zuntsim::GestureScript>();
  std::string message;
  if (!zuntsim::readGestureScript(path, *script, message)) {
    if (error != nullptr && error_size > 0) {
      (void)snprintf(error, error_size, "%s", message.c_str());  // cut to fit, as documented
    }
    return -1;
  }
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  zuntsim::sim().loadedScript = std::move(script);
  return 0;
}

void zsim_replay_clear(void) {
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  zuntsim::sim().loadedScript.reset();
}

size_t zsim_replay_delivered(const void* client) {
  std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
  for (auto it = zuntsim::sim().live.rbegin(); it != zuntsim::sim().live.rend(); ++it) {
    if (client == nullptr || static_cast<const orvaLume::TouchManagerClient*>(*it) == client) {
      const zuntsim::Replay* replay = (*it)->replay.load();
      return replay != nullptr ? replay->delivered() : 0;
    }
  }
  return 0;
}

}  // extern "C"
