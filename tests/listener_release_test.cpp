// TouchManager's release against its listener, on every kind of executor: without one, a
// direct one, a pool and a serial one. When release returns no listener call runs and none
// will start; a listener that releases its own manager returns at once and the other
// release ends after it. Each interleaving is driven on purpose: executors held, listeners
// held on latches, a release held inside the client or in its wait for listener calls.
#include <TouchManagerClient.h>
#include <zuntsim/delivery.h>
#include <zuntsim/operations.h>
#include <zuntsim/streams.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "breakpoints.h"
#include "test_vm.h"
#include "watchdog.h"

namespace {

using testing_vm::LocalFrame;
using testing_vm::takeException;
using GestureData = orvaLume::ITouchManagerClient::GestureData;

constexpr char kManagerClass[] = "com/brevinor/vyr/orvalume/TouchManager";
constexpr char kProbeClass[] = "com/brevinor/vyr/orvalume/testing/ListenerRelease";
constexpr char kCallClass[] = "com/brevinor/vyr/orvalume/testing/BackgroundCall";
// Only a failing test waits this long, for any one event: it fails well before CTest's limit,
// and its steps' waits together stay under half a minute.
constexpr jlong kTimeoutMillis = 10000;
constexpr std::chrono::milliseconds kTimeout{kTimeoutMillis};

// Polls until done() holds or the timeout passes; done()'s last answer.
template <typename Done>
bool eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

const std::vector<std::string> kNone = {};

// A set-up TouchManager with a ListenerRelease of the test's kind; gestures delivered to its
// client from the simulated client's own thread.
class ListenerReleaseTest : public testing_vm::VmTest,
                            public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zsim_reset();
    frame_.emplace(env_, 128);
    managerClass_ = env_->FindClass(kManagerClass);
    probeClass_ = env_->FindClass(kProbeClass);
    ASSERT_TRUE(managerClass_ && probeClass_) << takeException(env_);
    newManager();
    record_.gestureId = 1;
  }

  // A set-up manager, in the current local frame, with no listener yet.
  void newManager() {
    manager_ = env_->NewObject(managerClass_, env_->GetMethodID(managerClass_, "<init>", "()V"));
    ASSERT_EQ("", takeException(env_));
    client_ = zsim_latest_client();
    ASSERT_NE(nullptr, client_);
  }

  void TearDown() override {
    zsim_reset();  // lets go of anything a failed test left held
    if (HasFailure()) {
      // A release may be stuck with the manager's release lock, and a delivery in the listener
      // call that it waits for: a release here would wait for ever. The process ends with them.
      for (std::thread& delivery : deliveries_) delivery.detach();
      frame_.reset();
      VmTest::TearDown();
      return;
    }
    // A test whose body passed may still leave its manager unable to release (a listener
    // call counted in but never out): the watchdog ends the process, saying so.
    dog_.bound("the deliveries did not end after a test that passed", [this] {
      for (std::thread& delivery : deliveries_) delivery.join();
    });
    if (probe_ != nullptr) call("shutdown", "()V");
    if (manager_ != nullptr) release();
    EXPECT_EQ(0u, zsim_live_clients());
    frame_.reset();
    VmTest::TearDown();
  }

  bool executorHasThreads() const {
    return std::string(GetParam()) == "pool" || std::string(GetParam()) == "serial";
  }

  void setListener(const char* behaviour) {
    probe_ = env_->NewObject(
        probeClass_,
        env_->GetMethodID(probeClass_, "<init>",
                          "(Lcom/brevinor/vyr/orvalume/TouchManager;Ljava/lang/String;"
                          "Ljava/lang/String;)V"),
        manager_, env_->NewStringUTF(GetParam()), env_->NewStringUTF(behaviour));
    ASSERT_EQ("", takeException(env_));
  }

  // The probe's method of that name and signature, called with args; its result as a jvalue.
  template <typename... Args>
  jvalue call(const char* name, const char* signature, Args... args) {
    jmethodID id = env_->GetMethodID(probeClass_, name, signature);
    jvalue result{};
    const std::string sig(signature);
    const char kind = sig[sig.find(')') + 1];
    if (kind == 'V') {
      env_->CallVoidMethod(probe_, id, args...);
    } else if (kind == 'Z') {
      result.z = env_->CallBooleanMethod(probe_, id, args...);
    } else if (kind == 'I') {
      result.i = env_->CallIntMethod(probe_, id, args...);
    } else {
      result.l = env_->CallObjectMethod(probe_, id, args...);
    }
    EXPECT_EQ("", takeException(env_)) << name;
    return result;
  }
  bool is(const char* name) { return call(name, "()Z").z; }
  std::vector<std::string> log() {
    LocalFrame frame(env_);
    return testing_vm::stringsOf(env_,
                                 static_cast<jobjectArray>(call("log", "()[Ljava/lang/String;").l));
  }
  // The other release, once the test has let go of what it waits for: "returned", or where it
  // still stands after the bound.
  std::string releaseOutcome() {
    LocalFrame frame(env_);
    return testing_vm::stringOf(
        env_, static_cast<jstring>(call("awaitReleaseOutcome", "()Ljava/lang/String;").l));
  }
  std::string ownOutcome() {
    LocalFrame frame(env_);
    return testing_vm::stringOf(env_,
                                static_cast<jstring>(call("ownOutcome", "()Ljava/lang/String;").l));
  }

  // isSupported(1) on a thread of its own, awaited: its outcome, marked if the native threw it.
  std::string queryOutcome() {
    LocalFrame frame(env_);
    jclass callClass = env_->FindClass(kCallClass);
    const std::string signature = std::string("(L") + kManagerClass + ";)L" + kCallClass + ";";
    jmethodID start = env_->GetStaticMethodID(callClass, "isSupported", signature.c_str());
    jmethodID await = env_->GetMethodID(callClass, "await", "(J)Ljava/lang/String;");
    jmethodID byNative = env_->GetMethodID(callClass, "thrownByNative", "()Z");
    EXPECT_EQ("", takeException(env_));
    jobject query = env_->CallStaticObjectMethod(callClass, start, manager_);
    EXPECT_EQ("", takeException(env_));
    auto outcome = static_cast<jstring>(env_->CallObjectMethod(query, await, kTimeoutMillis));
    EXPECT_EQ("", takeException(env_));
    const bool thrownByNative = env_->CallBooleanMethod(query, byNative);
    EXPECT_EQ("", takeException(env_));
    return testing_vm::stringOf(env_, outcome) + (thrownByNative ? ", thrown by its native" : "");
  }

  // count copies of the test's record, delivered now; 0 on success.
  int deliver(size_t count) {
    std::vector<const void*> records(count, &record_);
    zsim_delivery delivery{};
    delivery.client = client_;
    delivery.records = records.data();
    delivery.record_count = count;
    delivery.attach_to_vm = true;
    return zsim_deliver(&delivery);
  }

  // The same, on a thread of the test's own, for a listener that keeps the delivery waiting.
  void deliverInTheBackground(size_t count) {
    deliveries_.emplace_back([this, count] { EXPECT_EQ(0, deliver(count)); });
  }

  // Waits for the first listener call to return, past the listener's own bounded waits: a
  // listener and a release that wait for each other fail the test, named by where the
  // listener stands.
  bool awaitListener() {
    if (call("awaitListenerDone", "(J)Z", kTimeoutMillis * 2).z) return true;
    LocalFrame frame(env_);
    ADD_FAILURE() << "the listener did not return within " << kTimeoutMillis * 2 / 1000 << " s: "
                  << testing_vm::stringOf(
                         env_,
                         static_cast<jstring>(call("listenerStands", "()Ljava/lang/String;").l));
    return false;
  }

  // Releases the manager on this thread, within the watchdog's bound.
  void release() {
    dog_.bound(
        "release did not return: it waits for a listener call that has ended, or for one "
        "that never will",
        [this] {
          env_->CallVoidMethod(manager_, env_->GetMethodID(managerClass_, "release", "()V"));
        });
    ASSERT_EQ("", takeException(env_));
  }

  // Past every wait of a test's own, which end a failing test on their own.
  testing_vm::Watchdog dog_{std::chrono::seconds(2 * kTimeoutMillis / 1000 + 5)};
  std::optional<LocalFrame> frame_;
  jclass managerClass_ = nullptr;
  jclass probeClass_ = nullptr;
  jobject manager_ = nullptr;
  jobject probe_ = nullptr;
  const void* client_ = nullptr;
  GestureData record_{};
  std::vector<std::thread> deliveries_;
};

std::string nameOf(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

constexpr const char* kKinds[] = {"none", "direct", "pool", "serial"};
constexpr const char* kExecutorsWithThreads[] = {"pool", "serial"};

// ---- A listener that releases its own manager ----------------------------------------------

using OwnRelease = ListenerReleaseTest;

// Another thread's release waits for the listener (inside the client, or for listener
// calls); the listener's own release must not wait for that release in turn, and the other
// release ends only once the listener has returned.
TEST_P(OwnRelease, WhileAnotherThreadReleasesReturnsAtOnceAndTheOtherEndsAfterTheListener) {
  setListener("release-with-other");
  deliverInTheBackground(1);
  ASSERT_TRUE(awaitListener());
  EXPECT_EQ("returned", ownOutcome());
  ASSERT_EQ("returned", releaseOutcome());
  EXPECT_EQ((std::vector<std::string>{"own release returned", "listener returned",
                                      "other release returned"}),
            log());
  EXPECT_EQ(0u, zsim_live_clients());
}

// Alone, it releases the manager without waiting for the listener call it is made from; on
// the client's thread, the delivery's next gesture never reaches the listener. (A pool could
// start that one beside the first.)
TEST_P(OwnRelease, AloneReleasesWithoutWaitingForItsOwnCall) {
  setListener("release");
  deliverInTheBackground(std::string(GetParam()) == "pool" ? 1 : 2);
  ASSERT_TRUE(awaitListener());
  for (std::thread& delivery : deliveries_) delivery.join();
  deliveries_.clear();
  EXPECT_GE(call("letGoAndAwaitIdle", "()I").i, 0);
  EXPECT_EQ("returned", ownOutcome());
  EXPECT_EQ(1, call("calls", "()I").i);
  EXPECT_EQ((std::vector<std::string>{"own release returned", "listener returned"}), log());
  EXPECT_EQ(0u, zsim_live_clients());
}

INSTANTIATE_TEST_SUITE_P(EachExecutor, OwnRelease, ::testing::ValuesIn(kKinds), nameOf);

using OwnReleaseDuringAStream = ListenerReleaseTest;

// A stream of the simulated client delivers on the client's thread: a listener there (without
// an executor or through a direct one) releases the manager, and with it the client, in the
// stream's first callback. The stream keeps the client alive until it has done with it, and
// its next copy finds the client stopped.
TEST_P(OwnReleaseDuringAStream, EndsTheStreamAfterThatGesture) {
  setListener("release");
  zsim_stream_config config{};
  config.client = client_;
  config.record = &record_;
  config.id = 9;
  config.count = 3;
  zsim_stream* stream = zsim_stream_start(&config);
  ASSERT_NE(nullptr, stream);
  ASSERT_TRUE(awaitListener());
  EXPECT_EQ(1u, zsim_stream_join(stream));
  EXPECT_EQ("returned", ownOutcome());
  EXPECT_EQ(1, call("calls", "()I").i);
  EXPECT_EQ(0u, zsim_live_clients());
}

constexpr const char* kOnTheClientsThread[] = {"none", "direct"};
INSTANTIATE_TEST_SUITE_P(OnTheClientsThread, OwnReleaseDuringAStream,
                         ::testing::ValuesIn(kOnTheClientsThread), nameOf);

// ---- Gestures that have not reached the listener when release begins ---------------------

using QueuedGestures = ListenerReleaseTest;

// Five gestures wait in the executor, unstarted, while release runs and returns: once the
// executor runs them, none reaches the listener.
TEST_P(QueuedGestures, WaitingInTheExecutorWhenReleaseReturnsAreDropped) {
  setListener("count");
  call("hold", "()V");
  ASSERT_EQ(0, deliver(5));
  release();
  EXPECT_EQ(5, call("letGoAndAwaitIdle", "()I").i);
  EXPECT_EQ(0, call("calls", "()I").i) << "listener calls after release had returned";
}

// The same when the listener is cleared or replaced instead: the gestures that wait in the
// old listener's executor never reach it, and the new listener gets the gestures after.
TEST_P(QueuedGestures, WaitingInTheExecutorWhenTheListenerIsClearedOrReplacedAreDropped) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "cleared");
    LocalFrame frame(env_);
    if (replaced) newManager();
    setListener("count");
    jobject old = probe_;
    call("hold", "()V");
    ASSERT_EQ(0, deliver(3));
    if (replaced) {
      setListener("count");
    } else {
      env_->CallVoidMethod(manager_,
                           env_->GetMethodID(managerClass_, "setGestureListener",
                                             "(Lcom/brevinor/vyr/orvalume/TouchManager$"
                                             "GestureListener;)V"),
                           nullptr);
      ASSERT_EQ("", takeException(env_));
    }
    ASSERT_EQ(0, deliver(1));
    jobject current = probe_;
    probe_ = old;
    EXPECT_EQ(3, call("letGoAndAwaitIdle", "()I").i);
    EXPECT_EQ(0, call("calls", "()I").i) << "calls of a listener no longer set";
    if (replaced) {
      probe_ = current;
      EXPECT_EQ(0, call("letGoAndAwaitIdle", "()I").i);
      EXPECT_EQ(1, call("calls", "()I").i) << "the new listener missed the gesture after";
    }
    release();
    manager_ = nullptr;  // both in this iteration's frame, or released
    probe_ = nullptr;
  }
}

INSTANTIATE_TEST_SUITE_P(EachExecutorWithThreads, QueuedGestures,
                         ::testing::ValuesIn(kExecutorsWithThreads), nameOf);

using GesturesDuringRelease = ListenerReleaseTest;

// A release held in its wait for a call inside the client has begun but not yet stopped the
// client, which goes on delivering: none of those gestures reaches the listener, however it
// was set.
TEST_P(GesturesDuringRelease, ThatComeOnceReleaseHasBegunNeverReachTheListener) {
  setListener("count");
  LocalFrame frame(env_);
  jclass callClass = env_->FindClass(kCallClass);
  const std::string manager = std::string("(L") + kManagerClass + ";)L" + kCallClass + ";";
  zsim_block(ZSIM_OP_IS_SUPPORTED);
  jobject query = env_->CallStaticObjectMethod(
      callClass, env_->GetStaticMethodID(callClass, "isSupported", manager.c_str()), manager_);
  ASSERT_EQ("", takeException(env_));
  ASSERT_TRUE(eventually([] { return zsim_blocked_calls(ZSIM_OP_IS_SUPPORTED) == 1; }));
  call("startRelease", "()V");
  ASSERT_TRUE(eventually([&] { return is("releaseWaits") || is("releaseEnded"); }));
  ASSERT_FALSE(is("releaseEnded")) << "release went on while a call was inside the client";

  ASSERT_EQ(0, deliver(5)) << "the client was stopped before release waited for the call";
  zsim_unblock(ZSIM_OP_IS_SUPPORTED);
  ASSERT_EQ("returned", releaseOutcome());
  EXPECT_EQ(0, call("letGoAndAwaitIdle", "()I").i);
  EXPECT_EQ(0, call("calls", "()I").i) << "listener calls after release had begun";
  jmethodID await = env_->GetMethodID(callClass, "await", "(J)Ljava/lang/String;");
  auto outcome = static_cast<jstring>(env_->CallObjectMethod(query, await, kTimeoutMillis));
  ASSERT_EQ("", takeException(env_));
  EXPECT_EQ("returned false", testing_vm::stringOf(env_, outcome));
}

INSTANTIATE_TEST_SUITE_P(EachExecutor, GesturesDuringRelease, ::testing::ValuesIn(kKinds), nameOf);

// ---- A listener call under way when release begins ---------------------------------------

using RunningCall = ListenerReleaseTest;

// The listener is held inside its call; a release on another thread begins and must wait for
// it: it ends only after the listener has returned. A call made meanwhile is turned away by
// the guard, never by its native: the release is inside the client or past it, with the
// context about to go or gone.
TEST_P(RunningCall, IsWaitedForByARelease) {
  setListener("block");
  deliverInTheBackground(1);
  ASSERT_TRUE(is("awaitEntered"));
  call("startRelease", "()V");
  ASSERT_TRUE(eventually([&] { return is("releaseWaits") || is("releaseEnded"); }));
  EXPECT_FALSE(is("releaseEnded")) << "release returned while a listener call ran";
  EXPECT_EQ(kNone, log());
  EXPECT_EQ("context has been cleaned up", queryOutcome())
      << "a call while release waited for a listener call";

  call("proceed", "()V");
  ASSERT_EQ("returned", releaseOutcome());
  EXPECT_EQ((std::vector<std::string>{"listener returned", "other release returned"}), log());
}

INSTANTIATE_TEST_SUITE_P(EachExecutor, RunningCall, ::testing::ValuesIn(kKinds), nameOf);

// ---- A listener task held at each step of its way in -------------------------------------

using HeldListenerTask = ListenerReleaseTest;

// Where the release stands while the executor's task is held at a step of its way in.
enum class Release {
  kBeginsMeanwhile,  // starts once the task is held, and waits for it or returns
  kIsUnderWay,       // is held inside deinit when the task starts
};

// For every instruction of the guard's enterListener, the serial executor's thread held there
// while a release begins or is under way. Whatever the interleaving, the listener either runs
// before that release returns or never, and never once release was under way before the task
// began. Every instruction is a step that some phase holds the task at.
TEST_P(HeldListenerTask, AtAnyStepRunsBeforeReleaseReturnsOrNever) {
  LocalFrame outer(env_);
  jclass guardClass = env_->FindClass("com/brevinor/vyr/orvalume/CallGuard");
  ASSERT_NE(nullptr, guardClass) << takeException(env_);
  jmethodID enterListener = env_->GetMethodID(guardClass, "enterListener", "()I");
  ASSERT_NE(nullptr, enterListener) << takeException(env_);
  const std::vector<jlocation> steps = breakpoints::instructionsOf(enterListener);
  ASSERT_FALSE(steps.empty());
  const std::vector<std::string> dropped = {"other release returned"};
  const std::vector<std::string> ranFirst = {"listener returned", "other release returned"};
  std::set<jlocation> held;
  bool first = true;
  for (const jlocation step : steps) {
    for (const Release phase : {Release::kBeginsMeanwhile, Release::kIsUnderWay}) {
      const bool meanwhile = phase == Release::kBeginsMeanwhile;
      SCOPED_TRACE(std::string(meanwhile ? "release begins meanwhile" : "release is under way") +
                   ", at bytecode " + std::to_string(step));
      LocalFrame frame(env_);
      if (!first) newManager();
      first = false;
      setListener("count");
      jobject thread = call("serialThread", "()Ljava/lang/Thread;").l;
      ASSERT_NE(nullptr, thread);
      bool wasHeld = false;
      if (meanwhile) {
        breakpoints::Hold hold(env_, enterListener, step, thread);
        ASSERT_EQ(0, deliver(1));
        const auto wait = hold.awaitHeld([&] { return !log().empty(); }, kTimeout);
        ASSERT_NE(breakpoints::Hold::Wait::kTimedOut, wait);
        wasHeld = wait == breakpoints::Hold::Wait::kHeld;
        if (wasHeld) {
          call("startRelease", "()V");
          ASSERT_TRUE(eventually([&] { return is("releaseWaits") || is("releaseEnded"); }));
        }
      } else {
        call("hold", "()V");
        ASSERT_EQ(0, deliver(1));
        zsim_block(ZSIM_OP_DEINIT);
        call("startRelease", "()V");
        ASSERT_TRUE(eventually([] { return zsim_blocked_calls(ZSIM_OP_DEINIT) == 1; }));
        breakpoints::Hold hold(env_, enterListener, step, thread);
        ASSERT_EQ(1, call("letGo", "()I").i);
        const auto wait = hold.awaitHeld([&] { return is("isIdle"); }, kTimeout);
        ASSERT_NE(breakpoints::Hold::Wait::kTimedOut, wait);
        wasHeld = wait == breakpoints::Hold::Wait::kHeld;
      }  // lets the task go
      if (wasHeld) held.insert(step);

      if (meanwhile && !wasHeld) {
        // Not on the way of a task that meets no release: the listener ran, as ever.
        EXPECT_EQ(std::vector<std::string>{"listener returned"}, log());
        call("startRelease", "()V");
      }
      zsim_unblock(ZSIM_OP_DEINIT);
      ASSERT_EQ("returned", releaseOutcome());
      EXPECT_EQ(0, call("letGoAndAwaitIdle", "()I").i);
      if (meanwhile && !wasHeld) {
        EXPECT_EQ(ranFirst, log());
      } else if (meanwhile) {
        const std::vector<std::string> seen = log();
        EXPECT_TRUE(seen == dropped || seen == ranFirst)
            << "listener calls after release had returned: " << ::testing::PrintToString(seen);
      } else {
        EXPECT_EQ(dropped, log()) << "a listener call that began while release was under way";
      }
      manager_ = nullptr;
      probe_ = nullptr;
      zsim_reset();
    }
  }
  for (const jlocation step : steps) EXPECT_EQ(1u, held.count(step)) << "bytecode " << step;
}

constexpr const char* kSerial[] = {"serial"};
INSTANTIATE_TEST_SUITE_P(OnASerialExecutor, HeldListenerTask, ::testing::ValuesIn(kSerial), nameOf);

}  // namespace
