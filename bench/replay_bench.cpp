// A replay without pauses as a program sees it: a script's gestures replayed by the
// simulated client's own thread through a TouchManager into its listener, against the
// bridge's delivery of the same records by gestureCallback on the calling thread, into the
// same kind of listener. What the replay adds is its thread's turn taking, its bookkeeping
// and the hand-over of a batch between two threads.
#include <gesture_script.h>
#include <zuntsim/replay_observation.h>
#include <zuntsim/script_store.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"

namespace replay {
namespace {

using GestureData = orvaLume::ITouchManagerClient::GestureData;
using Clock = std::chrono::steady_clock;

constexpr char kListenerClass[] = "com/brevinor/vyr/orvalume/bench/AwaitingListener";
constexpr char kSetListener[] = "(Lcom/brevinor/vyr/orvalume/TouchManager$GestureListener;)V";
constexpr int kGestures = 100;       // in the script; a batch replays it as many times as it needs
constexpr int kPoints = 50;          // of each gesture's one track
constexpr jlong kTimeoutMs = 60000;  // a replay that takes longer has failed
constexpr int kGestureFeature = 1;

// kGestures gestures of one track of kPoints points, each after a pause of a second, which
// a replay without pauses leaves out.
std::string scriptText() {
  std::string text = "feature 1 supported gestures\n";
  for (int i = 0; i < kGestures; ++i) {
    text += "pause 1000\ngesture " + std::to_string(i) + " " + std::to_string(-i) + "\ntrack";
    for (int p = 0; p < kPoints; ++p) {
      text += " " + std::to_string(i + p) + "," + std::to_string(i - p);
    }
    text += "\n";
  }
  return text;
}

struct Fixture {
  JNIEnv* env = nullptr;
  std::string script;
  std::vector<GestureData> records;  // the script as the reader makes it, for the bridge's arm
  jclass managerClass = nullptr;
  jclass listenerClass = nullptr;
  jmethodID setListener = nullptr;
  jmethodID enable = nullptr;
  jmethodID awaitCount = nullptr;
  jobject bridgeManager = nullptr;  // without a replay, with a listener of its own
  jobject bridgeListener = nullptr;
  void* bridgeCookie = nullptr;
  size_t next = 0;  // the record that the bridge's arm delivers next
};
Fixture gFixture;

jlong awaitListener(JNIEnv* env, jobject listener, jlong count) {
  const jlong reached = env->CallLongMethod(listener, gFixture.awaitCount, count, kTimeoutMs);
  return bench::failed(env, "awaitCount") ? -1 : reached;
}

// One replay of the script, passes times over, from the enabling of its feature to its
// last gesture's arrival in the listener; the manager's setup, the start of its thread and
// the release are not timed. The seconds, or -1 after a printed failure.
double replayOnce(Fixture& f, jlong passes) {
  JNIEnv* env = f.env;
  const jlong total = passes * kGestures;
  if (zsim_replay_set_speed(HUGE_VAL) != 0 ||
      zsim_replay_set_repeat(static_cast<uint32_t>(passes)) != 0) {
    fprintf(stderr, "replay pace refused\n");
    return -1;
  }
  char error[256] = "";
  if (zsim_replay_load_text("bench", 5, f.script.data(), f.script.size(), error, sizeof error) !=
      0) {
    fprintf(stderr, "%s\n", error);
    return -1;
  }
  jobject manager = bench::newObject(env, bench::kManagerClass);
  zsim_replay_clear();  // for this manager only
  jobject listener = bench::newObject(env, kListenerClass);
  if (manager == nullptr || listener == nullptr) return -1;
  env->CallVoidMethod(manager, f.setListener, listener);
  double seconds = -1;
  if (!bench::failed(env, "setGestureListener")) {
    // Its thread is up once it holds the first gesture for the feature.
    zsim_replay_status status{};
    bool holding = zsim_replay_status_of(nullptr, &status);
    while (holding && status.phase == ZSIM_REPLAY_STARTING) {
      holding = zsim_replay_await_change(nullptr, status.changes, kTimeoutMs, &status);
    }
    const auto start = Clock::now();
    env->CallVoidMethod(manager, f.enable, kGestureFeature);
    const jlong received = bench::failed(env, "enable") ? -1 : awaitListener(env, listener, total);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!holding || status.phase != ZSIM_REPLAY_HOLDING || received != total) {
      fprintf(stderr, "replay: phase %d, %lld of %lld gestures\n", static_cast<int>(status.phase),
              static_cast<long long>(received), static_cast<long long>(total));
      seconds = -1;
    }
  }
  bench::release(env, manager);
  env->DeleteGlobalRef(listener);
  return seconds;
}

paired::Batch replayBatch(Fixture* f) {
  return [f](int64_t count) {
    // Whole passes of the script, at least count gestures; the time scaled to count.
    const jlong passes = (count + kGestures - 1) / kGestures;
    const double seconds = replayOnce(*f, passes);
    if (seconds < 0) return seconds;
    return seconds * static_cast<double>(count) / static_cast<double>(passes * kGestures);
  };
}

paired::Batch bridgeBatch(Fixture* f) {
  return [f](int64_t count) {
    const auto& gestures = f->records;
    const auto start = Clock::now();
    for (int64_t i = 0; i < count; ++i) {
      orvaLume::JNITouchManagerContext::gestureCallback(&gestures[f->next], f->bridgeCookie);
      f->next = (f->next + 1) % gestures.size();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
}

}  // namespace

void add(JNIEnv* env, paired::Report& report) {
  Fixture& f = gFixture;
  f.env = env;
  f.script = scriptText();
  zuntsim::GestureScript script;
  std::string error;
  if (!zuntsim::parseGestureScript("bench", f.script.data(), f.script.size(), script, error)) {
    return report.fail(error);
  }
  for (size_t i = 0; i < script.gestures.size(); ++i) f.records.push_back(script.record(i));
  f.managerClass = bench::globalClass(env, bench::kManagerClass);
  f.listenerClass = bench::globalClass(env, kListenerClass);
  if (f.managerClass == nullptr || f.listenerClass == nullptr) return report.fail("replay classes");
  f.setListener = env->GetMethodID(f.managerClass, "setGestureListener", kSetListener);
  f.enable = env->GetMethodID(f.managerClass, "enable", "(I)V");
  f.awaitCount = env->GetMethodID(f.listenerClass, "awaitCount", "(JJ)J");
  if (bench::failed(env, "replay method IDs")) return report.fail("replay method IDs");

  f.bridgeManager = bench::newObject(env, bench::kManagerClass);
  f.bridgeListener = bench::newObject(env, kListenerClass);
  if (f.bridgeManager == nullptr || f.bridgeListener == nullptr) {
    return report.fail("the bridge's manager for the replay row");
  }
  f.bridgeCookie = bench::contextOf(env, f.bridgeManager);
  env->CallVoidMethod(f.bridgeManager, f.setListener, f.bridgeListener);
  if (bench::failed(env, "setGestureListener")) return report.fail("the bridge's listener");

  // Both ways must bring every gesture to the listener, or the row would compare work that
  // one side does not do.
  if (bridgeBatch(&f)(kGestures) < 0 ||
      awaitListener(env, f.bridgeListener, kGestures) != kGestures || replayOnce(f, 2) < 0) {
    return report.fail("a replay or a delivery did not reach the listener");
  }

  const auto& measurement =
      report.add("replay/no_pauses", {{"replay", replayBatch(&f)}, {"bridge", bridgeBatch(&f)}});
  report.row(
      "replay without pauses, " + std::to_string(kGestures) + " gestures of " +
          std::to_string(kPoints) + " points, per gesture, over gestureCallback's delivery",
      measurement,
      [](const std::vector<double>& r) {
        return paired::Pair{r[0], r[1]};
      },
      2.0);
}

}  // namespace replay
