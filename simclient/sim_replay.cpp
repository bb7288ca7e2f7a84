// Replay of a gesture script: a client with a script answers its five operations from the
// script's features, and a thread of its own delivers the script's gestures through the
// callback, in order, while the feature that carries them is enabled.
#include "sim_replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zuntsim {
namespace {

thread_local bool tReplayThread = false;

void leaveRunning(uint64_t id) {
  {
    std::lock_guard<std::mutex> lock(replays().mutex);
    auto& running = replays().running;
    running.erase(std::remove_if(running.begin(), running.end(),
                                 [id](const auto& entry) { return entry.first == id; }),
                  running.end());
  }
  replays().left.notify_all();
}

}  // namespace

Replays& replays() {
  static auto* instance = new Replays;  // outlives every replay thread
  return *instance;
}

bool onReplayThread() { return tReplayThread; }

void ReplayProgress::changed() {
  ++status_.changes;
  changed_.notify_all();
  auto& all = replays();
  all.changes.fetch_add(1);
  if (all.changeWaiters.load() == 0) return;
  // Past the lock, a waiter that counted itself is in its wait, or reads the mark raised.
  { std::lock_guard<std::mutex> lock(all.changesMutex); }
  all.changed.notify_all();
}

void ReplayProgress::set(zsim_replay_phase phase, uint32_t pass, size_t gesture) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status_.phase == phase && status_.pass == pass && status_.gesture == gesture) return;
  status_.phase = phase;
  status_.pass = pass;
  status_.gesture = gesture;
  changed();
}

void ReplayProgress::end() {
  std::lock_guard<std::mutex> lock(mutex_);
  status_.phase = ZSIM_REPLAY_ENDED;
  changed();
}

void ReplayProgress::countDelivered() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++status_.delivered;
  changed();
}

void ReplayProgress::requestStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status_.stop_requested) return;
  status_.stop_requested = true;
  changed();
}

void ReplayProgress::setReplay(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_.replay = id;
}

zsim_replay_status ReplayProgress::get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

bool ReplayProgress::awaitChange(uint64_t seen, std::chrono::milliseconds timeout,
                                 zsim_replay_status& out) const {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool changed =
      changed_.wait_for(lock, timeout, [this, seen] { return status_.changes != seen; });
  out = status_;
  return changed;
}

Replay::Replay(std::shared_ptr<const GestureScript> script, ReplayPace pace)
    : script_(std::move(script)),
      pace_(std::move(pace)),
      progress_(std::make_shared<ReplayProgress>()),
      features_(script_->features) {}

// A client may go without a deinit once its replay has ended: the threads kept for its
// performs end with it.
Replay::~Replay() { replayStopping(this); }

bool Replay::start(Claim claim) {
  JavaVM* vm = processVm();
  if (vm == nullptr) return false;
  {
    // Running from now on, so that a count or a stop of the replays includes this one.
    std::lock_guard<std::mutex> lock(replays().mutex);
    id_ = ++replays().lastId;
    replays().running.emplace_back(id_.load(), this);
    progress_->setReplay(id_.load());
  }
  // On the clock before the thread starts: an advance from now on waits for its first turn.
  if (pace_.clock != nullptr) participant_ = joinClock(pace_.clock, this);
  // Out of the VM before a stop of all replays may return, and ended once nothing follows;
  // the claim, dropped last, may destroy this replay.
  startDeliveryThread(
      "zuntsim-replay", vm, std::move(claim), [this](Claim& claimed) { run(claimed); },
      [id = id_.load(), progress = progress_, participant = participant_] {
        if (participant != nullptr) leaveClock(participant);
        leaveRunning(id);
        progress->end();
      })
      .detach();
  return true;
}

void Replay::requestStop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    progress_->requestStop();
  }
  changed_.notify_all();
  // Its clock's waits, and those of gestures performed to its client, end too.
  replayStopping(this);
}

bool Replay::endPause() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pausing_) return false;
    pauseEnded_ = true;
  }
  changed_.notify_all();
  return true;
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

int32_t Replay::refusedUnlessSupported(const ScriptFeature* feature, int featureId,
                                       std::string& reason) const {
  if (feature != nullptr && feature->supported) return 0;
  reason = "feature " + std::to_string(featureId) +
           (feature == nullptr ? " is not in " : " is not supported in ") +
           printable(script_->name);
  return kRefused;
}

int32_t Replay::enable(int featureId, std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ScriptFeature* feature = find(featureId);
    if (refusedUnlessSupported(feature, featureId, reason) != 0) return kRefused;
    feature->enabled = true;
    featureChanges_.fetch_add(1);
  }
  changed_.notify_all();
  gestureFeatureChanged(this);
  return 0;
}

int32_t Replay::disable(int featureId, std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  ScriptFeature* feature = find(featureId);
  if (refusedUnlessSupported(feature, featureId, reason) != 0) return kRefused;
  feature->enabled = false;
  featureChanges_.fetch_add(1);
  return 0;
}

bool Replay::gesturesEnabledNow(uint64_t& changes) {
  std::lock_guard<std::mutex> lock(mutex_);
  changes = featureChanges_.load();
  return gesturesEnabled();
}

bool Replay::isStopped() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

int32_t Replay::configureRegion(const android::Rect& region, std::string& reason) const {
  // A region is a non-empty part of the screen; the gestures do not depend on it.
  if (region.left >= region.right || region.top >= region.bottom) {
    reason = "the region is empty";
    return kRefused;
  }
  if (region.left < 0 || region.top < 0 || region.right > script_->screenWidth ||
      region.bottom > script_->screenHeight) {
    reason = "the region is not inside the screen of " + printable(script_->name) + ", " +
             std::to_string(script_->screenWidth) + " by " + std::to_string(script_->screenHeight);
    return kRefused;
  }
  return 0;
}

std::chrono::nanoseconds Replay::pauseBefore(const ScriptGesture& gesture) const {
  if (gesture.pauseMs == 0 || std::isinf(pace_.speed)) return std::chrono::nanoseconds(0);
  // About three years: a pause longer than that is forever to any test, and the deadline
  // stays far inside the clock's range.
  constexpr double kLongestNs = 1e17;
  const double ns = std::min(static_cast<double>(gesture.pauseMs) * 1e6 / pace_.speed, kLongestNs);
  return std::chrono::nanoseconds(static_cast<int64_t>(ns));
}

void Replay::awaitFeature(std::unique_lock<std::mutex>& lock, uint32_t pass, size_t index) {
  if (stopped_ || gesturesEnabled()) return;
  progress_->set(ZSIM_REPLAY_HOLDING, pass, index);
  changed_.wait(lock, [this] { return stopped_ || gesturesEnabled(); });
}

bool Replay::awaitTurn(uint32_t pass, size_t index, const ScriptGesture& gesture) {
  std::unique_lock<std::mutex> lock(mutex_);
  awaitFeature(lock, pass, index);
  const std::chrono::nanoseconds pause = pauseBefore(gesture);
  if (pause.count() > 0 && !stopped_) {
    progress_->set(ZSIM_REPLAY_PAUSING, pass, index);
    pausing_ = true;
    pauseEnded_ = false;
    changed_.wait_until(lock, std::chrono::steady_clock::now() + pause,
                        [this] { return stopped_ || pauseEnded_; });
    pausing_ = false;
    // Disabled during the pause: the gesture waits for the feature again.
    awaitFeature(lock, pass, index);
  }
  return !stopped_;
}

bool Replay::awaitTurnOnClock(uint32_t pass, size_t index, const ScriptGesture& gesture,
                              uint64_t seq) {
  Participant& participant = *participant_;
  uint64_t changes = 0;
  if (!gesturesEnabledNow(changes)) {
    progress_->set(ZSIM_REPLAY_HOLDING, pass, index);
    if (!holdWhileDisabled(participant)) return false;
  }
  // No pause: the gesture follows the one before at once, as in any replay.
  if (gesture.pauseMs == 0) return !isStopped();
  progress_->set(ZSIM_REPLAY_PAUSING, pass, index);
  if (!awaitGrant(participant, static_cast<int64_t>(gesture.pauseMs) * 1000000, seq)) {
    return false;
  }
  // Disabled during the pause: held, then due at once, for the next advance.
  while (!gesturesEnabledNow(changes)) {
    progress_->set(ZSIM_REPLAY_HOLDING, pass, index);
    if (!holdWhileDisabled(participant) || !awaitGrant(participant, 0, seq)) return false;
  }
  return !isStopped();
}

void Replay::run(Claim& claim) {
  tReplayThread = true;
  const std::vector<ScriptGesture>& gestures = script_->gestures;
  orvaLume::ITouchManagerClient::GestureData record;  // made before the gesture's turn
  for (uint32_t pass = 0; pass < pace_.passes; ++pass) {
    for (size_t i = 0; i < gestures.size(); ++i) {
      script_->recordOf(i, record);
      const uint64_t seq = uint64_t{pass} * gestures.size() + i;
      if (participant_ != nullptr ? !awaitTurnOnClock(pass, i, gestures[i], seq)
                                  : !awaitTurn(pass, i, gestures[i])) {
        return;
      }
      progress_->set(ZSIM_REPLAY_DELIVERING, pass, i);
      if (!claim.deliver(&record)) return;
      if (participant_ != nullptr) countDelivery(*participant_);
      delivered_.fetch_add(1);
      replays().delivered.fetch_add(1);
      progress_->countDelivered();
    }
  }
}

ScriptChoice chooseScript() {
  ScriptChoice choice;
  {
    std::lock_guard<std::mutex> lock(sim().mutex);
    choice.script = sim().loadedScript;
  }
  if (choice.script != nullptr) return choice;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in a simulated client's process sets it
  const char* path = std::getenv("ZUNTSIM_SCRIPT");
  if (path == nullptr || *path == '\0') return choice;
  auto read = std::make_shared<GestureScript>();
  if (readGestureScript(path, *read, choice.error)) choice.script = std::move(read);
  return choice;
}

int32_t startReplay(SimClient* client, std::string& reason) {
  if (client->replayOrNull() != nullptr) return 0;  // a second init: the replay goes on
  if (!client->scriptError.empty()) {
    (void)fprintf(stderr, "%s\n", client->scriptError.c_str());
    reason = "ZUNTSIM_SCRIPT names a script that the reader refuses: " + client->scriptError;
    return Replay::kRefused;
  }
  if (client->script == nullptr) return 0;
  ReplayPace pace;
  {
    std::lock_guard<std::mutex> lock(replays().mutex);
    pace = replays().pace;
  }
  Claim claim;
  {
    std::lock_guard<std::mutex> lock(sim().mutex);
    claim = Claim::ofLocked(client);
  }
  if (!claim) return 0;  // stopped already: nothing to deliver
  // The client has its replay before the thread starts, so that a deinit from the first
  // callback finds it.
  client->ownedReplay = std::make_unique<Replay>(client->script, pace);
  client->replay.store(client->ownedReplay.get());
  if (!client->ownedReplay->start(std::move(claim))) {
    client->replay.store(nullptr);
    client->ownedReplay.reset();
    (void)fprintf(stderr, "zuntsim: no Java VM to replay gestures in\n");
    reason = "there is no Java VM to replay its script in";
    return Replay::kRefused;
  }
  return 0;
}

}  // namespace zuntsim
