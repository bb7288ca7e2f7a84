// Replay of a gesture script by the simulated client, through the real bridge to a Java
// listener: order, pauses, the feature that holds deliveries back, release during a
// replay, the operations' answers from the script, and the script named in the
// environment.
#include <fcntl.h>
#include <unistd.h>
#include <zuntsim/drive.h>
#include <zuntsim/operations.h>
#include <zuntsim/replay_observation.h>
#include <zuntsim/script_store.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "replay_support.h"
#include "test_vm.h"

namespace {

using replay::describeEvents;
using replay::describeScript;
using testing_vm::LocalFrame;
using testing_vm::takeException;

constexpr char kManagerClass[] = "com/brevinor/vyr/orvalume/TouchManager";
constexpr char kProbeClass[] = "com/brevinor/vyr/orvalume/testing/ReplayProbe";
constexpr char kSetListener[] = "(Lcom/brevinor/vyr/orvalume/TouchManager$GestureListener;)V";
constexpr int kGestureFeature = 1;
// Only a failing test waits this long; a VM under qemu on a busy machine can be slow.
constexpr long kTimeoutMs = 60000;

using std::chrono::milliseconds;
using std::chrono::steady_clock;

const char* phaseName(zsim_replay_phase phase) {
  switch (phase) {
    case ZSIM_REPLAY_STARTING:
      return "starting";
    case ZSIM_REPLAY_HOLDING:
      return "holding";
    case ZSIM_REPLAY_PAUSING:
      return "pausing";
    case ZSIM_REPLAY_DELIVERING:
      return "delivering";
    case ZSIM_REPLAY_ENDED:
      return "ended";
  }
  return "?";
}

std::string describe(const zsim_replay_status& s) {
  return std::string(phaseName(s.phase)) + " pass " + std::to_string(s.pass) + " gesture " +
         std::to_string(s.gesture) + ", " + std::to_string(s.delivered) + " delivered" +
         (s.stop_requested ? ", stop requested" : "");
}

// The status of client's replay (null: the latest client's) once done holds, woken by each
// change; after kTimeoutMs the status then, for the test to fail on.
template <typename Done>
zsim_replay_status awaitReplay(Done done, const void* client = nullptr) {
  zsim_replay_status status{};
  EXPECT_TRUE(zsim_replay_status_of(client, &status)) << "no replay";
  const auto deadline = steady_clock::now() + milliseconds(kTimeoutMs);
  while (!done(status)) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0 ||
        !zsim_replay_await_change(client, status.changes, static_cast<uint32_t>(left.count()),
                                  &status)) {
      break;
    }
  }
  return status;
}

bool ended(const zsim_replay_status& s) { return s.phase == ZSIM_REPLAY_ENDED; }

// n gestures without pauses, each different: gesture i has i % 3 tracks of up to 4 points.
std::string gesturesScript(int n) {
  std::string text = "feature 1 supported gestures\nfeature 2 supported\n";
  for (int i = 1; i <= n; ++i) {
    text += "gesture " + std::to_string(i) + " " + std::to_string(1000 + i) + "\n";
    for (int t = 0; t < i % 3; ++t) {
      text += "track";
      for (int p = 0; p <= (i + t) % 4; ++p) {
        text += " " + std::to_string(i * 10 + p) + "," + std::to_string(-(t * 100 + p));
      }
      text += "\n";
    }
  }
  return text;
}

class ReplayTest : public testing_vm::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zsim_reset();
    frame_ = new LocalFrame(env_);
    managerClass_ = env_->FindClass(kManagerClass);
    probeClass_ = env_->FindClass(kProbeClass);
    ASSERT_NE(nullptr, managerClass_);
    ASSERT_NE(nullptr, probeClass_);
  }

  void TearDown() override {
    if (probe_ != nullptr) tellProbe("cue", "()V");  // a failed test may have left one held
    if (manager_ != nullptr) call("release", "()V");
    delete frame_;
    zsim_reset();
    VmTest::TearDown();
  }

  // Loads text as the script of the next client; the path it was written to.
  std::string load(const std::string& text) {
    const std::string path = dir_.write("replay.gestures", text);
    char error[256] = "";
    EXPECT_EQ(0, zsim_replay_load(path.c_str(), error, sizeof error)) << error;
    return path;
  }

  // A new TouchManager with a new ReplayProbe as its listener.
  void start() {
    manager_ = env_->NewObject(managerClass_, env_->GetMethodID(managerClass_, "<init>", "()V"));
    ASSERT_EQ("", takeException(env_));
    probe_ = env_->NewObject(probeClass_, env_->GetMethodID(probeClass_, "<init>", "()V"));
    call("setGestureListener", kSetListener, probe_);
    ASSERT_EQ("", takeException(env_));
  }

  // Calls a void method of the manager; the exception it raised, "" for none.
  template <typename... Args>
  std::string call(const char* name, const char* signature, Args... args) {
    env_->CallVoidMethod(manager_, env_->GetMethodID(managerClass_, name, signature), args...);
    return takeException(env_);
  }

  bool isEnabled(int feature) {
    const jboolean enabled = env_->CallBooleanMethod(
        manager_, env_->GetMethodID(managerClass_, "isEnabled", "(I)Z"), feature);
    EXPECT_EQ("", takeException(env_));
    return enabled;
  }

  template <typename... Args>
  void tellProbe(const char* name, const char* signature, Args... args) {
    env_->CallVoidMethod(probe_, env_->GetMethodID(probeClass_, name, signature), args...);
    ASSERT_EQ("", takeException(env_));
  }

  bool awaitCount(int n, long timeoutMs = kTimeoutMs) {
    const jboolean reached =
        env_->CallBooleanMethod(probe_, env_->GetMethodID(probeClass_, "awaitCount", "(IJ)Z"), n,
                                static_cast<jlong>(timeoutMs));
    EXPECT_EQ("", takeException(env_));
    return reached;
  }

  int probeInt(const char* name) {
    const jint value = env_->CallIntMethod(probe_, env_->GetMethodID(probeClass_, name, "()I"));
    EXPECT_EQ("", takeException(env_));
    return value;
  }

  bool probeBool(const char* name) {
    const jboolean value =
        env_->CallBooleanMethod(probe_, env_->GetMethodID(probeClass_, name, "()Z"));
    EXPECT_EQ("", takeException(env_));
    return value;
  }

  std::vector<std::string> received() {
    auto events = static_cast<jobjectArray>(env_->CallObjectMethod(
        probe_, env_->GetMethodID(probeClass_, "events",
                                  "()[Lcom/brevinor/vyr/orvalume/TouchManager$GestureEvent;")));
    EXPECT_EQ("", takeException(env_));
    return describeEvents(env_, events);
  }

  std::vector<std::string> threads() {
    auto names = static_cast<jobjectArray>(env_->CallObjectMethod(
        probe_, env_->GetMethodID(probeClass_, "threads", "()[Ljava/lang/String;")));
    EXPECT_EQ("", takeException(env_));
    return testing_vm::stringsOf(env_, names);
  }

  std::vector<jlong> arrivals() {
    auto array = static_cast<jlongArray>(
        env_->CallObjectMethod(probe_, env_->GetMethodID(probeClass_, "arrivals", "()[J")));
    EXPECT_EQ("", takeException(env_));
    std::vector<jlong> out(static_cast<size_t>(env_->GetArrayLength(array)));
    env_->GetLongArrayRegion(array, 0, static_cast<jsize>(out.size()), out.data());
    return out;
  }

  std::string awaitRelease() {
    jmethodID await = env_->GetMethodID(probeClass_, "awaitRelease", "(J)Ljava/lang/String;");
    auto outcome =
        static_cast<jstring>(env_->CallObjectMethod(probe_, await, static_cast<jlong>(kTimeoutMs)));
    EXPECT_EQ("", takeException(env_));
    return testing_vm::stringOf(env_, outcome, "");
  }

  // Polls done until it holds; false once the wait that only a failing test reaches is over.
  template <typename Done>
  static bool eventually(Done done) {
    const auto deadline = steady_clock::now() + milliseconds(kTimeoutMs);
    while (!done()) {
      if (steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
  }

  replay::ScratchDir dir_;
  LocalFrame* frame_ = nullptr;
  jclass managerClass_ = nullptr;
  jclass probeClass_ = nullptr;
  jobject manager_ = nullptr;
  jobject probe_ = nullptr;
};

TEST_F(ReplayTest, DeliversEveryGestureInOrderOnItsOwnThreadOnceEnabledAndAfterItsPause) {
  const std::string path = load(
      "feature 1 supported gestures\n"
      "gesture 5 -9\n"
      "track 1,2 3,4\n"
      "track -5,-6\n"
      "pause 250\n"
      "gesture 6 0\n"
      "track 7,8\n"
      "gesture 7 2147483647\n");
  start();
  const zsim_replay_status held =
      awaitReplay([](const auto& s) { return s.phase != ZSIM_REPLAY_STARTING; });
  EXPECT_EQ(ZSIM_REPLAY_HOLDING, held.phase) << describe(held);
  EXPECT_EQ(0u, held.gesture);
  EXPECT_EQ(0u, held.delivered);
  EXPECT_EQ(0, probeInt("count")) << "delivered before the feature was enabled";

  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  ASSERT_TRUE(awaitCount(3));
  EXPECT_EQ(describeScript(replay::readScript(path)), received());
  EXPECT_EQ(std::vector<std::string>(3, "zuntsim-replay"), threads());
  const std::vector<jlong> at = arrivals();
  EXPECT_GE(at[1] - at[0], 250 * 1000000LL) << "the pause was not waited";
}

TEST_F(ReplayTest, DisableInTheMiddleHoldsDeliveriesBackUntilEnable) {
  constexpr int kGestures = 10;
  const std::string path = load(gesturesScript(kGestures));
  start();
  tellProbe("disableAt", "(II)V", 3, kGestureFeature);
  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  const zsim_replay_status held = awaitReplay([](const auto& s) {
    return (s.phase == ZSIM_REPLAY_HOLDING && s.gesture == 3) || s.delivered > 3 || ended(s);
  });
  EXPECT_EQ(ZSIM_REPLAY_HOLDING, held.phase) << describe(held);
  EXPECT_EQ(3u, held.delivered);
  EXPECT_EQ(3, probeInt("count"));
  EXPECT_FALSE(isEnabled(kGestureFeature));

  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  ASSERT_TRUE(awaitCount(kGestures));
  EXPECT_EQ(describeScript(replay::readScript(path)), received());
}

// The listener holds the client's thread in the second callback while another thread
// releases the manager: release waits for that callback, and neither it nor a later one
// runs after release has returned.
TEST_F(ReplayTest, ReleaseDuringAReplayReturnsWithNoCallbackAfterIt) {
  load(gesturesScript(50));
  start();
  tellProbe("holdAt", "(I)V", 2);
  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  ASSERT_TRUE(awaitCount(2));
  tellProbe("startRelease", "(Lcom/brevinor/vyr/orvalume/TouchManager;)V", manager_);
  // The client's deinit has asked the replay to stop and waits for it to end, which the
  // held callback keeps it from.
  const zsim_replay_status stopping =
      awaitReplay([](const auto& s) { return s.stop_requested || ended(s); });
  ASSERT_TRUE(stopping.stop_requested) << describe(stopping);
  EXPECT_EQ(ZSIM_REPLAY_DELIVERING, stopping.phase) << describe(stopping);
  EXPECT_EQ(1u, stopping.gesture);
  EXPECT_FALSE(probeBool("releaseReturned")) << "release returned under a callback";

  tellProbe("cue", "()V");
  EXPECT_EQ("returned", awaitRelease());
  manager_ = nullptr;
  EXPECT_EQ(0, probeInt("lateCalls"));
  EXPECT_EQ(2, probeInt("count"));
  // The client's thread held it to its end: nothing is left to call back.
  EXPECT_EQ(0u, zsim_live_clients());
}

// The client's thread must not wait for itself; it ends once the callback returns, and
// the client goes with it.
TEST_F(ReplayTest, ReleaseFromTheListenerEndsTheReplay) {
  load(gesturesScript(50));
  start();
  tellProbe("releaseAt", "(I)V", 2);
  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  ASSERT_TRUE(awaitCount(2));
  // The client's thread holds the client to its end: once it is gone, nothing can come.
  ASSERT_TRUE(eventually([] { return zsim_live_clients() == 0; }));
  EXPECT_EQ(2, probeInt("count"));
  EXPECT_EQ("com.brevinor.vyr.orvalume.TouchException: context has been cleaned up",
            call("enable", "(I)V", kGestureFeature));
  manager_ = nullptr;
}

// ---- The listener on an executor ------------------------------------------------------

class ExecutorTest : public ReplayTest {
 protected:
  void TearDown() override {
    if (executor_ != nullptr) {
      env_->CallVoidMethod(executor_,
                           env_->GetMethodID(env_->GetObjectClass(executor_), "shutdown", "()V"));
      EXPECT_EQ("", takeException(env_));
    }
    ReplayTest::TearDown();
  }

  // start(), then the probe set again, on a new single-thread executor.
  void startOnExecutor() {
    start();
    jclass executors = env_->FindClass("java/util/concurrent/Executors");
    executor_ = env_->CallStaticObjectMethod(
        executors, env_->GetStaticMethodID(executors, "newSingleThreadExecutor",
                                           "()Ljava/util/concurrent/ExecutorService;"));
    ASSERT_EQ("", takeException(env_));
    ASSERT_EQ("", call("setGestureListener",
                       "(Ljava/util/concurrent/Executor;"
                       "Lcom/brevinor/vyr/orvalume/TouchManager$GestureListener;)V",
                       executor_, probe_));
  }

  bool awaitIdle() {
    const jboolean idle = env_->CallStaticBooleanMethod(
        probeClass_,
        env_->GetStaticMethodID(probeClass_, "awaitIdle",
                                "(Ljava/util/concurrent/ExecutorService;J)Z"),
        executor_, static_cast<jlong>(kTimeoutMs));
    EXPECT_EQ("", takeException(env_));
    return idle;
  }

  jobject executor_ = nullptr;
};

TEST_F(ExecutorTest, RunsTheListenerForEveryEventExactlyOnceAndInOrder) {
  constexpr int kGestures = 300;
  const std::string path = load(gesturesScript(kGestures));
  startOnExecutor();
  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  ASSERT_TRUE(awaitCount(kGestures));
  // Once the replay has ended, every event is with the executor; once it has run what it
  // was given, no more can come.
  const zsim_replay_status done = awaitReplay(ended);
  ASSERT_TRUE(ended(done)) << describe(done);
  ASSERT_TRUE(awaitIdle());
  EXPECT_EQ(describeScript(replay::readScript(path)), received());
  const std::vector<std::string> names = threads();
  ASSERT_EQ(static_cast<size_t>(kGestures), names.size());
  EXPECT_NE("zuntsim-replay", names[0]);
  EXPECT_EQ(std::vector<std::string>(kGestures, names[0]), names) << "one executor thread";
}

// The client's thread does not wait for the listener: while the executor's thread is
// held in the first event, the client delivers all the others.
TEST_F(ExecutorTest, ClientThreadGoesOnWhileTheListenerIsBusy) {
  constexpr int kGestures = 20;
  load(gesturesScript(kGestures));
  startOnExecutor();
  tellProbe("holdAt", "(I)V", 1);
  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  ASSERT_TRUE(awaitCount(1));
  const zsim_replay_status done = awaitReplay(ended);
  EXPECT_TRUE(ended(done)) << describe(done);
  EXPECT_EQ(static_cast<size_t>(kGestures), zsim_replay_delivered(nullptr));
  EXPECT_EQ(1, probeInt("count"));
  tellProbe("cue", "()V");
  ASSERT_TRUE(awaitCount(kGestures)) << probeInt("count") << " of " << kGestures;
}

TEST_F(ExecutorTest, RefusesANullExecutorOrListener) {
  start();
  const char* signature =
      "(Ljava/util/concurrent/Executor;Lcom/brevinor/vyr/orvalume/TouchManager$GestureListener;)V";
  jclass executors = env_->FindClass("java/util/concurrent/Executors");
  executor_ = env_->CallStaticObjectMethod(
      executors, env_->GetStaticMethodID(executors, "newSingleThreadExecutor",
                                         "()Ljava/util/concurrent/ExecutorService;"));
  ASSERT_EQ("", takeException(env_));
  EXPECT_EQ("java.lang.NullPointerException: executor",
            call("setGestureListener", signature, nullptr, probe_));
  EXPECT_EQ("java.lang.NullPointerException: listener",
            call("setGestureListener", signature, executor_, nullptr));
}

// ---- The operations, straight on a client ---------------------------------------------

void ignoreGesture(const orvaLume::ITouchManagerClient::GestureData*, void*) {}

struct Step {
  const char* what;
  zsim_op op;
  int32_t feature;
  android::Rect region;
  int32_t status;
  bool answer;  // of the queries
};

TEST_F(ReplayTest, OperationsAnswerFromTheScriptAndChangeItsState) {
  load(
      "screen 100 200\n"
      "feature 1 supported gestures\n"
      "feature 2 supported enabled\n"
      "feature 3\n");
  orvaLume::TouchManagerClient* client = nullptr;
  ASSERT_EQ(0, VYROrvaLumeTouchManagerClientCreateInstance(&client, &ignoreGesture, nullptr));
  android::sp<orvaLume::TouchManagerClient> holder = client;
  ASSERT_EQ(0, client->init());

  const android::Rect none{0, 0, 0, 0};
  const Step steps[] = {
      {"gesture feature supported", ZSIM_OP_IS_SUPPORTED, 1, none, 0, true},
      {"gesture feature starts disabled", ZSIM_OP_IS_ENABLED, 1, none, 0, false},
      {"feature 2 starts enabled", ZSIM_OP_IS_ENABLED, 2, none, 0, true},
      {"declared but unsupported", ZSIM_OP_IS_SUPPORTED, 3, none, 0, false},
      {"undeclared is unsupported", ZSIM_OP_IS_SUPPORTED, 9, none, 0, false},
      {"undeclared is disabled", ZSIM_OP_IS_ENABLED, 9, none, 0, false},
      {"enable an unsupported feature", ZSIM_OP_ENABLE, 3, none, -1, false},
      {"enable an undeclared feature", ZSIM_OP_ENABLE, 9, none, -1, false},
      {"disable an unsupported feature", ZSIM_OP_DISABLE, 3, none, -1, false},
      {"disable feature 2", ZSIM_OP_DISABLE, 2, none, 0, false},
      {"feature 2 now disabled", ZSIM_OP_IS_ENABLED, 2, none, 0, false},
      {"unsupported stays disabled", ZSIM_OP_IS_ENABLED, 3, none, 0, false},
      {"enable feature 2 again", ZSIM_OP_ENABLE, 2, none, 0, false},
      {"feature 2 enabled again", ZSIM_OP_IS_ENABLED, 2, none, 0, true},
      {"the whole screen", ZSIM_OP_CONFIGURE_VM_REGION, 0, {0, 0, 100, 200}, 0, false},
      {"a part of it", ZSIM_OP_CONFIGURE_VM_REGION, 0, {10, 20, 11, 21}, 0, false},
      {"empty", ZSIM_OP_CONFIGURE_VM_REGION, 0, {10, 20, 10, 30}, -1, false},
      {"inverted", ZSIM_OP_CONFIGURE_VM_REGION, 0, {10, 30, 20, 20}, -1, false},
      {"left of the screen", ZSIM_OP_CONFIGURE_VM_REGION, 0, {-1, 0, 50, 50}, -1, false},
      {"past its right edge", ZSIM_OP_CONFIGURE_VM_REGION, 0, {0, 0, 101, 200}, -1, false},
      {"past its bottom edge", ZSIM_OP_CONFIGURE_VM_REGION, 0, {0, 0, 100, 201}, -1, false},
  };
  // A scripted status or answer must not leak into the replay's.
  zsim_set_status(ZSIM_OP_IS_SUPPORTED, 7);
  zsim_set_answer(ZSIM_OP_IS_ENABLED, true);
  for (const Step& step : steps) {
    bool answer = !step.answer;
    int32_t status = 0;
    android::Rect region = step.region;
    switch (step.op) {
      case ZSIM_OP_IS_SUPPORTED:
        status = client->isSupported(step.feature, answer);
        break;
      case ZSIM_OP_IS_ENABLED:
        status = client->isEnabled(step.feature, answer);
        break;
      case ZSIM_OP_ENABLE:
        status = client->enable(step.feature);
        break;
      case ZSIM_OP_DISABLE:
        status = client->disable(step.feature);
        break;
      default:
        status = client->configure_vm_region(region, true);
        break;
    }
    EXPECT_EQ(step.status, status) << step.what;
    if (step.op == ZSIM_OP_IS_SUPPORTED || step.op == ZSIM_OP_IS_ENABLED) {
      EXPECT_EQ(step.answer, answer) << step.what;
    }
  }
  EXPECT_EQ(std::size(steps), zsim_call_count() - 2) << "every operation is still recorded";
  EXPECT_EQ(0, client->deinit());
}

// ---- The script named in the environment ------------------------------------------------

// The stderr of the calls that fn makes, read back from a file that stands in for it.
template <typename Fn>
std::string stderrOf(Fn fn) {
  char path[] = "/tmp/replay-stderr-XXXXXX";
  const int file = mkstemp(path);
  fflush(stderr);
  const int saved = dup(2);
  dup2(file, 2);
  fn();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  close(file);
  unlink(path);
  return text.str();
}

// An executor that refuses its gestures (one shut down) says which: the task that it was
// handed names the gesture, and the bridge prints the refusal with it, gesture by gesture.
TEST_F(ExecutorTest, AShutDownExecutorsRefusalNamesTheGesture) {
  load(gesturesScript(2));
  startOnExecutor();
  env_->CallVoidMethod(executor_,
                       env_->GetMethodID(env_->GetObjectClass(executor_), "shutdown", "()V"));
  ASSERT_EQ("", takeException(env_));
  const std::string printed = stderrOf([&] {
    EXPECT_EQ("", call("enable", "(I)V", kGestureFeature));
    const zsim_replay_status done = awaitReplay(ended);
    EXPECT_TRUE(ended(done)) << describe(done);
  });
  const std::string refusal = "java.util.concurrent.RejectedExecutionException: Task ";
  EXPECT_NE(std::string::npos,
            printed.find(refusal +
                         "gesture listener call of GestureEvent{id 1, aux 1001, 1 track: "
                         "[(10,0) (11,-1)]} rejected from java.util.concurrent.ThreadPoolExecutor"))
      << printed;
  EXPECT_NE(
      std::string::npos,
      printed.find(refusal + "gesture listener call of GestureEvent{id 2, aux 1002, 2 tracks: "
                             "[(20,0) (21,-1) (22,-2)], [(20,-100) (21,-101) (22,-102) (23,-103)]} "
                             "rejected from"))
      << printed;
  EXPECT_EQ(0, probeInt("count"));
}

TEST_F(ReplayTest, ScriptNamedInTheEnvironmentIsReplayedByEveryNewClient) {
  const std::string path = dir_.write("env.gestures", gesturesScript(4));
  setenv("ZUNTSIM_SCRIPT", path.c_str(), 1);
  start();
  unsetenv("ZUNTSIM_SCRIPT");
  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  ASSERT_TRUE(awaitCount(4));
  EXPECT_EQ(describeScript(replay::readScript(path)), received());
}

TEST_F(ReplayTest, BadScriptInTheEnvironmentFailsInitAfterOneLine) {
  const std::string missing = dir_.file("missing.gestures");
  const std::string bad = dir_.write("bad.gestures",
                                     "feature 1 supported gestures\ngesture 1\n"
                                     "track 1,2 3\n");
  const struct {
    std::string path;
    std::string line;
  } cases[] = {
      {bad, bad + ":3: point '3' has one value: a point is A,B\n"},
      {missing, missing + ": cannot read: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    setenv("ZUNTSIM_SCRIPT", c.path.c_str(), 1);
    std::string thrown;
    const std::string printed = stderrOf([&] {
      jobject manager =
          env_->NewObject(managerClass_, env_->GetMethodID(managerClass_, "<init>", "()V"));
      thrown = takeException(env_);
      env_->DeleteLocalRef(manager);
    });
    unsetenv("ZUNTSIM_SCRIPT");
    EXPECT_EQ("com.brevinor.vyr.orvalume.TouchException: TouchManagerClient->init failed", thrown);
    EXPECT_EQ(c.line, printed);
    EXPECT_EQ(0u, zsim_live_clients());
  }
}

// A script loaded through the control API is refused whole and keeps the one before.
TEST_F(ReplayTest, LoadRefusesABadScriptWithItsLineAndKeepsTheLoadedOne) {
  const std::string good = load(gesturesScript(2));
  const std::string bad = dir_.write("bad.gestures",
                                     "feature 1 supported gestures\n"
                                     "gesture 1\ntrack 1,1\ntrack\ntrack\n");
  char error[256] = "";
  EXPECT_EQ(-1, zsim_replay_load(bad.c_str(), error, sizeof error));
  EXPECT_EQ(bad + ":5: a gesture has at most 2 tracks", std::string(error));
  char small[8] = "";
  EXPECT_EQ(-1, zsim_replay_load(bad.c_str(), small, sizeof small));
  EXPECT_EQ(bad.substr(0, 7), std::string(small));

  start();
  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  ASSERT_TRUE(awaitCount(2));
  EXPECT_EQ(describeScript(replay::readScript(good)), received());
}

// ---- Where a replay is, its speed, its passes and its stop --------------------------------

// gesturesScript(n) with a pause of pauseMs before every gesture.
std::string pausedScript(int n, uint32_t pauseMs) {
  std::string text = gesturesScript(n);
  const std::string pause = "\npause " + std::to_string(pauseMs) + "\ngesture ";
  for (size_t at = text.find("\ngesture "); at != std::string::npos;
       at = text.find("\ngesture ", at + pause.size())) {
    text.replace(at, 9, pause);
  }
  return text;
}

// The script's gestures, passes times over.
std::vector<std::string> passesOf(const std::string& path, int passes) {
  const std::vector<std::string> one = describeScript(replay::readScript(path));
  std::vector<std::string> all;
  for (int i = 0; i < passes; ++i) all.insert(all.end(), one.begin(), one.end());
  return all;
}

// The pause is an hour: it ends when the test ends it, after the test has disabled the
// feature during it, so the replay must look at the feature again after its pause.
TEST_F(ReplayTest, DisableDuringAPauseHoldsTheGestureAfterItUntilEnable) {
  const std::string path = load(
      "feature 1 supported gestures\n"
      "gesture 1 10\ntrack 1,1\n"
      "pause 3600000\n"
      "gesture 2 20\ntrack 2,2\n"
      "gesture 3 30\n");
  start();
  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  zsim_replay_status status =
      awaitReplay([](const auto& s) { return s.phase == ZSIM_REPLAY_PAUSING || ended(s); });
  ASSERT_EQ(ZSIM_REPLAY_PAUSING, status.phase) << describe(status);
  ASSERT_EQ(1u, status.gesture);
  ASSERT_EQ("", call("disable", "(I)V", kGestureFeature));
  ASSERT_TRUE(zsim_replay_end_pause(nullptr));

  status = awaitReplay([](const auto& s) { return s.phase != ZSIM_REPLAY_PAUSING; });
  EXPECT_EQ(ZSIM_REPLAY_HOLDING, status.phase) << describe(status);
  EXPECT_EQ(1u, status.gesture);
  EXPECT_EQ(1u, status.delivered);
  EXPECT_EQ(1, probeInt("count"));
  EXPECT_FALSE(zsim_replay_end_pause(nullptr)) << "no pause is under way while holding";

  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  ASSERT_TRUE(awaitCount(3));
  EXPECT_EQ(describeScript(replay::readScript(path)), received());
}

// With no pauses to wait, the feature still holds every gesture: the listener disables it
// in the third callback, and the fourth gesture waits for enable.
TEST_F(ReplayTest, WithoutPausesTheFeatureStillHoldsEachGesture) {
  constexpr int kGestures = 10;
  ASSERT_EQ(0, zsim_replay_set_speed(HUGE_VAL));
  const std::string path = load(pausedScript(kGestures, 10000));
  start();
  tellProbe("disableAt", "(II)V", 3, kGestureFeature);
  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  const zsim_replay_status status = awaitReplay([](const auto& s) {
    return (s.phase == ZSIM_REPLAY_HOLDING && s.gesture == 3) || s.delivered > 3 || ended(s);
  });
  EXPECT_EQ(ZSIM_REPLAY_HOLDING, status.phase) << describe(status);
  EXPECT_EQ(3u, status.delivered);
  EXPECT_EQ(3, probeInt("count"));
  EXPECT_FALSE(isEnabled(kGestureFeature));

  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  ASSERT_TRUE(awaitCount(kGestures));
  EXPECT_EQ(describeScript(replay::readScript(path)), received());
}

// Each gesture comes no sooner than its pause divided by the speed after the one before; a
// busy machine only makes the gaps longer.
TEST_F(ReplayTest, AScaledReplayKeepsItsOrderAndScalesEveryPause) {
  const std::string text =
      "feature 1 supported gestures\n"
      "gesture 1 1\ntrack 1,1\n"
      "pause 300\ngesture 2 2\ntrack 2,2 3,3\n"
      "pause 150\ngesture 3 3\n";
  const uint32_t pausesMs[] = {300, 150};
  for (const double speed : {0.5, 2.0}) {
    SCOPED_TRACE("speed " + std::to_string(speed));
    ASSERT_EQ(0, zsim_replay_set_speed(speed));
    const std::string path = load(text);
    start();
    ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
    ASSERT_TRUE(awaitCount(3));
    EXPECT_EQ(describeScript(replay::readScript(path)), received());
    const std::vector<jlong> at = arrivals();
    for (size_t i = 0; i < std::size(pausesMs); ++i) {
      const auto leastNs = static_cast<jlong>(pausesMs[i] * 1e6 / speed);
      EXPECT_GE(at[i + 1] - at[i], leastNs) << "before gesture " << i + 2;
    }
    ASSERT_EQ("", call("release", "()V"));
    manager_ = nullptr;
  }
}

// 200 gestures, each after 10 s: 2000 s of pauses. That the replay finishes within the
// test's time-out is the proof that it did not wait them out.
TEST_F(ReplayTest, NoPausesOrAHighSpeedFinishLongBeforeThePausesWouldEnd) {
  constexpr int kGestures = 200;
  constexpr uint32_t kPauseMs = 10000;
  static_assert(kGestures * kPauseMs > 30 * kTimeoutMs, "the pauses must far outlast the wait");
  const struct {
    double speed;
    jlong leastGapNs;  // between two gestures
  } rows[] = {{HUGE_VAL, 0}, {1000, kPauseMs * 1000000LL / 1000}};
  for (const auto& row : rows) {
    SCOPED_TRACE("speed " + std::to_string(row.speed));
    ASSERT_EQ(0, zsim_replay_set_speed(row.speed));
    const std::string path = load(pausedScript(kGestures, kPauseMs));
    start();
    ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
    ASSERT_TRUE(awaitCount(kGestures)) << probeInt("count") << " of " << kGestures;
    EXPECT_EQ(describeScript(replay::readScript(path)), received());
    const std::vector<jlong> at = arrivals();
    for (size_t i = 1; i < at.size(); ++i) ASSERT_GE(at[i] - at[i - 1], row.leastGapNs) << i;
    ASSERT_EQ("", call("release", "()V"));
    manager_ = nullptr;
  }
}

// Every pass delivers the same records, ids included, and waits its pauses again.
TEST_F(ReplayTest, RepeatDeliversTheWholeScriptEveryPassInOrder) {
  constexpr int kPasses = 3;
  constexpr int kGestures = 4;
  constexpr int kFirstPauseMs = 100;
  ASSERT_EQ(0, zsim_replay_set_repeat(kPasses));
  std::string text = gesturesScript(kGestures);
  text.insert(text.find("gesture "), "pause " + std::to_string(kFirstPauseMs) + "\n");
  const std::string path = load(text);
  start();
  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  const zsim_replay_status status = awaitReplay(ended);
  EXPECT_EQ(ZSIM_REPLAY_ENDED, status.phase) << describe(status);
  EXPECT_EQ(static_cast<uint32_t>(kPasses - 1), status.pass);
  EXPECT_EQ(static_cast<size_t>(kGestures - 1), status.gesture);
  EXPECT_EQ(static_cast<uint64_t>(kPasses * kGestures), status.delivered);
  EXPECT_EQ(static_cast<size_t>(kPasses * kGestures), zsim_replay_delivered(nullptr));
  EXPECT_EQ(static_cast<uint64_t>(kPasses * kGestures), zsim_replay_gesture_count());
  EXPECT_EQ(0u, zsim_replay_running());

  EXPECT_EQ(passesOf(path, kPasses), received());
  const std::vector<jlong> at = arrivals();
  ASSERT_EQ(static_cast<size_t>(kPasses * kGestures), at.size());
  for (int pass = 1; pass < kPasses; ++pass) {
    const size_t first = static_cast<size_t>(pass * kGestures);
    EXPECT_GE(at[first] - at[first - 1], kFirstPauseMs * 1000000LL) << "pass " << pass;
  }
}

TEST_F(ReplayTest, SpeedAndPassesRefuseWhatIsNoPace) {
  for (const double speed : {0.0, -1.0, -HUGE_VAL, std::nan("")}) {
    EXPECT_EQ(-1, zsim_replay_set_speed(speed)) << speed;
  }
  EXPECT_EQ(-1, zsim_replay_set_repeat(0));
  EXPECT_EQ(0, zsim_replay_set_speed(1e-9));
  EXPECT_EQ(0, zsim_replay_set_repeat(UINT32_MAX));
}

// One replay held inside its first callback, another in an hour's pause: stop_all returns
// only once the held callback has returned, and then both have ended.
TEST_F(ReplayTest, StopAllEndsEveryReplayOnceTheCallbackUnderWayHasReturned) {
  load("feature 1 supported gestures\ngesture 1\npause 3600000\ngesture 2\n");
  start();
  const void* held = zsim_latest_client();
  tellProbe("holdAt", "(I)V", 1);
  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  ASSERT_TRUE(awaitCount(1));

  LocalFrame frame(env_);
  jobject other = env_->NewObject(managerClass_, env_->GetMethodID(managerClass_, "<init>", "()V"));
  ASSERT_EQ("", takeException(env_));
  const void* pausing = zsim_latest_client();
  env_->CallVoidMethod(other, env_->GetMethodID(managerClass_, "enable", "(I)V"), kGestureFeature);
  ASSERT_EQ("", takeException(env_));
  EXPECT_EQ(
      ZSIM_REPLAY_PAUSING,
      awaitReplay([](const auto& s) { return s.phase == ZSIM_REPLAY_PAUSING; }, pausing).phase);
  EXPECT_EQ(2u, zsim_replay_running());

  size_t deliveredWhenStopped = 0;
  std::thread stopper([&] {
    EXPECT_EQ(0, zsim_replay_stop_all());
    deliveredWhenStopped = zsim_replay_delivered(held);
  });
  EXPECT_TRUE(awaitReplay([](const auto& s) { return s.stop_requested; }, held).stop_requested);
  tellProbe("cue", "()V");
  stopper.join();
  EXPECT_EQ(1u, deliveredWhenStopped) << "stop_all returned while a callback ran";
  EXPECT_EQ(0u, zsim_replay_running());
  for (const void* client : {held, pausing}) {
    const zsim_replay_status status = awaitReplay(ended, client);
    EXPECT_EQ(ZSIM_REPLAY_ENDED, status.phase) << describe(status);
    EXPECT_EQ(1u, status.delivered);
  }
  EXPECT_EQ(2u, zsim_replay_gesture_count());
  // The managers live on and answer from their scripts.
  EXPECT_TRUE(isEnabled(kGestureFeature));
  env_->CallVoidMethod(other, env_->GetMethodID(managerClass_, "release", "()V"));
  EXPECT_EQ("", takeException(env_));
  EXPECT_EQ(1, probeInt("count"));
}

// A callback that never returns: its client is fenced off, and a later replay is counted,
// listed and stopped without it; once the callback returns, the fenced replay delivers
// nothing more.
TEST_F(ReplayTest, AFencedReplayIsLeftOutAndDeliversNothingMore) {
  load("feature 1 supported gestures\ngesture 1\ngesture 2\n");
  const uint64_t before = zsim_replay_started();
  start();
  const void* held = zsim_latest_client();
  tellProbe("holdAt", "(I)V", 1);
  ASSERT_EQ("", call("enable", "(I)V", kGestureFeature));
  ASSERT_TRUE(awaitCount(1));
  const uint64_t upto = zsim_replay_started();

  load("feature 1 supported gestures\npause 3600000\ngesture 3\n");
  LocalFrame frame(env_);
  jobject later = env_->NewObject(managerClass_, env_->GetMethodID(managerClass_, "<init>", "()V"));
  ASSERT_EQ("", takeException(env_));
  const void* pausing = zsim_latest_client();
  env_->CallVoidMethod(later, env_->GetMethodID(managerClass_, "enable", "(I)V"), kGestureFeature);
  ASSERT_EQ("", takeException(env_));
  awaitReplay([](const auto& s) { return s.phase == ZSIM_REPLAY_PAUSING; }, pausing);
  ASSERT_EQ(2u, zsim_replay_running());

  EXPECT_EQ(1u, zsim_replay_fence(before, upto));
  EXPECT_EQ(0u, zsim_replay_fence(before, upto)) << "fenced twice";
  EXPECT_EQ(1u, zsim_replay_running());
  zsim_replay_status statuses[4];
  ASSERT_EQ(1u, zsim_replay_statuses(statuses, 4));
  EXPECT_EQ(ZSIM_REPLAY_PAUSING, statuses[0].phase) << describe(statuses[0]);

  // The stop of the rest does not wait for the fenced callback.
  auto stopped = std::make_shared<std::promise<int>>();
  std::future<int> stop = stopped->get_future();
  std::thread([stopped] { stopped->set_value(zsim_replay_stop_all()); }).detach();
  // Within seconds, so that a stop that waits for the fenced callback fails, not hangs.
  const bool returned = stop.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "stop_all waited for the fenced replay";
  EXPECT_EQ(0u, zsim_replay_running());
  // Gestures on demand reach the later client alone.
  const std::string gesture = "gesture 4\n";
  zsim_perform_result performed{};
  EXPECT_EQ(ZSIM_DRIVE_OK,
            zsim_perform_text("now", 3, gesture.data(), gesture.size(), &performed, nullptr, 0));
  EXPECT_EQ(1u, performed.recipients);

  tellProbe("cue", "()V");
  const zsim_replay_status status = awaitReplay(ended, held);
  EXPECT_EQ(1u, status.delivered) << describe(status);
  EXPECT_EQ(1, probeInt("count")) << "the fenced client delivered again";
  if (returned) {
    EXPECT_EQ(0, stop.get());
  }
  env_->CallVoidMethod(later, env_->GetMethodID(managerClass_, "release", "()V"));
  EXPECT_EQ("", takeException(env_));
}

std::atomic<int> gStopFromCallback{0};
void stopAllFromTheCallback(const orvaLume::ITouchManagerClient::GestureData*, void*) {
  gStopFromCallback.store(zsim_replay_stop_all());
}

// On a replay's own thread stop_all would wait for itself: it refuses, and the replay goes on.
TEST_F(ReplayTest, StopAllRefusesAReplaysOwnThread) {
  load(gesturesScript(2));
  orvaLume::TouchManagerClient* client = nullptr;
  ASSERT_EQ(0,
            VYROrvaLumeTouchManagerClientCreateInstance(&client, &stopAllFromTheCallback, nullptr));
  android::sp<orvaLume::TouchManagerClient> holder = client;
  ASSERT_EQ(0, client->init());
  EXPECT_EQ(1u, zsim_replay_running());
  ASSERT_EQ(0, client->enable(kGestureFeature));
  const zsim_replay_status status = awaitReplay(ended, client);
  EXPECT_EQ(2u, status.delivered) << describe(status);
  EXPECT_FALSE(status.stop_requested);
  EXPECT_EQ(-1, gStopFromCallback.load());
  EXPECT_EQ(0, client->deinit());
}

// The kit's waits block on any client's change: an older client's replay ending while the
// latest one's holds is seen without a slice of time.
TEST_F(ReplayTest, AWaitForAnyReplaySeesAnOlderClientsReplayChange) {
  load("feature 1 supported gestures\ngesture 1\ngesture 2\n");
  std::vector<android::sp<orvaLume::TouchManagerClient>> clients;
  for (int i = 0; i < 2; ++i) {
    orvaLume::TouchManagerClient* client = nullptr;
    ASSERT_EQ(0, VYROrvaLumeTouchManagerClientCreateInstance(&client, &ignoreGesture, nullptr));
    clients.emplace_back(client);
    ASSERT_EQ(0, client->init());
  }
  auto holding = [](const zsim_replay_status& s) { return s.phase == ZSIM_REPLAY_HOLDING; };
  for (const auto& client : clients)
    ASSERT_EQ(ZSIM_REPLAY_HOLDING, awaitReplay(holding, client.get()).phase);

  uint64_t mark = zsim_replays_changes();
  ASSERT_EQ(0, clients[0]->enable(kGestureFeature));
  // Short of the tests' own limit, so that a wait that misses the older client fails first.
  constexpr uint32_t kChangeMs = 20000;
  zsim_replay_status older{};
  for (int changes = 0; changes < 100; ++changes) {
    ASSERT_TRUE(zsim_replay_status_of(clients[0].get(), &older));
    if (ended(older)) break;
    const uint64_t seen = zsim_replays_await_change(mark, kChangeMs);
    if (seen == mark) {
      ASSERT_TRUE(zsim_replay_status_of(clients[0].get(), &older));
    }
    ASSERT_NE(mark, seen) << "no change seen in " << kChangeMs
                          << " ms while the older client's replay became " << describe(older);
    mark = seen;
  }
  EXPECT_EQ(ZSIM_REPLAY_ENDED, older.phase) << describe(older);
  EXPECT_EQ(2u, older.delivered);
  zsim_replay_status latest{};
  ASSERT_TRUE(zsim_replay_status_of(clients[1].get(), &latest));
  EXPECT_EQ(ZSIM_REPLAY_HOLDING, latest.phase) << describe(latest);
  for (const auto& client : clients) EXPECT_EQ(0, client->deinit());
}

}  // namespace
