// The guard that keeps TouchManager's release from destroying the context under a call,
// driven through its interleavings on purpose: a call held inside the simulated client on
// each counter in turn, and a caller or a release held by a JVMTI breakpoint at each
// instruction of the guard's way in or of its release while the other side runs.
#include <zuntsim/operations.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "breakpoints.h"
#include "test_vm.h"

namespace {

using testing_vm::LocalFrame;
using testing_vm::takeException;

constexpr char kManagerClass[] = "com/brevinor/vyr/orvalume/TouchManager";
constexpr char kGuardClass[] = "com/brevinor/vyr/orvalume/CallGuard";
constexpr char kCallClass[] = "com/brevinor/vyr/orvalume/testing/BackgroundCall";
constexpr char kCleanedUp[] = "context has been cleaned up";
// Only a failing test waits this long, for any one event: it fails well before CTest's limit,
// and its steps' waits together stay under half a minute.
constexpr jlong kTimeoutMillis = 10000;
constexpr std::chrono::milliseconds kTimeout{kTimeoutMillis};
const std::string kBound = std::to_string(kTimeoutMillis / 1000) + " s";

// The guard has a counter per processor, rounded up to a power of two: four, on any machine,
// so that one test covers several counters and every one of them.
[[maybe_unused]] const bool kVmOptions = testing_vm::addVmOptions({"-XX:ActiveProcessorCount=4"});

std::vector<zsim_op> simOps() {
  std::vector<zsim_op> ops;
  zsim_call call{};
  for (size_t i = 0; zsim_get_call(i, &call); ++i) ops.push_back(call.op);
  return ops;
}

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

const std::vector<zsim_op> kQueryThenDeinit = {ZSIM_OP_IS_SUPPORTED, ZSIM_OP_DEINIT};
const std::vector<zsim_op> kDeinitOnly = {ZSIM_OP_DEINIT};

// TouchManagers made with the public constructor, and BackgroundCalls of their operations and
// release, all in the test's local frame.
class ReleaseGuardTest : public testing_vm::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zsim_reset();
    frame_.emplace(env_, 256);
    managerClass_ = env_->FindClass(kManagerClass);
    guardClass_ = env_->FindClass(kGuardClass);
    callClass_ = env_->FindClass(kCallClass);
    ASSERT_TRUE(managerClass_ && guardClass_ && callClass_) << takeException(env_);
    const std::string manager = std::string("L") + kManagerClass + ";";
    const std::string call = std::string("L") + kCallClass + ";";
    isSupported_ = env_->GetStaticMethodID(callClass_, "unstartedIsSupported",
                                           ("(" + manager + "II)" + call).c_str());
    release_ = env_->GetStaticMethodID(callClass_, "unstartedRelease",
                                       ("(" + manager + ")" + call).c_str());
    interruptedRelease_ = env_->GetStaticMethodID(callClass_, "unstartedInterruptedRelease",
                                                  ("(" + manager + ")" + call).c_str());
    start_ = env_->GetMethodID(callClass_, "start", ("()" + call).c_str());
    thread_ = env_->GetMethodID(callClass_, "thread", "()Ljava/lang/Thread;");
    isParkedIn_ =
        env_->GetMethodID(callClass_, "isParkedIn", "(Ljava/lang/String;Ljava/lang/String;)Z");
    outcome_ = env_->GetMethodID(callClass_, "outcome", "()Ljava/lang/String;");
    await_ = env_->GetMethodID(callClass_, "await", "(J)Ljava/lang/String;");
    enter_ = env_->GetMethodID(guardClass_, "enter", "()I");
    guardRelease_ = env_->GetMethodID(guardClass_, "release", "(Ljava/lang/Runnable;Z)V");
    jfieldID counters = env_->GetStaticFieldID(guardClass_, "COUNTERS", "I");
    ASSERT_TRUE(isSupported_ && release_ && interruptedRelease_ && start_ && thread_ &&
                isParkedIn_ && outcome_ && await_ && enter_ && guardRelease_ && counters)
        << takeException(env_);
    counters_ = env_->GetStaticIntField(guardClass_, counters);
  }

  void TearDown() override {
    zsim_reset();  // lets go of anything a failed test left held
    frame_.reset();
    VmTest::TearDown();
  }

  // A set-up TouchManager; the client's record starts after its setup.
  jobject newManager() {
    jobject manager =
        env_->NewObject(managerClass_, env_->GetMethodID(managerClass_, "<init>", "()V"));
    EXPECT_EQ("", takeException(env_));
    zsim_reset();
    return manager;
  }

  // isSupported(1) on a thread of its own, not started; on the given counter, or on any.
  jobject newCall(jobject manager, jint counter = -1) {
    const jint mask = counter < 0 ? 0 : counters_ - 1;
    jobject call = env_->CallStaticObjectMethod(callClass_, isSupported_, manager, mask,
                                                counter < 0 ? 0 : counter);
    EXPECT_EQ("", takeException(env_));
    return call;
  }

  jobject newRelease(jobject manager, bool interrupted = false) {
    jobject call = env_->CallStaticObjectMethod(
        callClass_, interrupted ? interruptedRelease_ : release_, manager);
    EXPECT_EQ("", takeException(env_));
    return call;
  }

  void start(jobject call) {
    env_->DeleteLocalRef(env_->CallObjectMethod(call, start_));
    EXPECT_EQ("", takeException(env_));
  }

  jobject threadOf(jobject call) {
    jobject thread = env_->CallObjectMethod(call, thread_);
    EXPECT_EQ("", takeException(env_));
    return thread;
  }

  bool ended(jobject call) {
    jobject outcome = env_->CallObjectMethod(call, outcome_);
    EXPECT_EQ("", takeException(env_));
    env_->DeleteLocalRef(outcome);
    return outcome != nullptr;
  }

  // Whether the release on call's thread is parked in the guard's wait for calls in flight.
  bool waitingForCalls(jobject release) {
    LocalFrame frame(env_);
    const jboolean parked = env_->CallBooleanMethod(
        release, isParkedIn_, env_->NewStringUTF("com.brevinor.vyr.orvalume.CallGuard"),
        env_->NewStringUTF("awaitCallsInFlight"));
    EXPECT_EQ("", takeException(env_));
    return parked;
  }

  std::string outcomeOf(jobject call) {
    LocalFrame frame(env_);
    auto outcome = static_cast<jstring>(env_->CallObjectMethod(call, await_, kTimeoutMillis));
    EXPECT_EQ("", takeException(env_));
    return testing_vm::stringOf(env_, outcome);
  }

  // The outcome of a release that has nothing left to wait for; one still running after the
  // bound is named by where it stands.
  std::string releaseOutcome(jobject release) {
    const std::string outcome = outcomeOf(release);
    if (outcome != "still running") return outcome;
    if (waitingForCalls(release)) {
      return "release still parked in its wait for calls " + kBound +
             " after the last one left: nothing woke it";
    }
    return "release did not return within " + kBound + " after the last call left";
  }

  std::optional<LocalFrame> frame_;
  jclass managerClass_ = nullptr;
  jclass guardClass_ = nullptr;
  jclass callClass_ = nullptr;
  jmethodID isSupported_ = nullptr;
  jmethodID release_ = nullptr;
  jmethodID interruptedRelease_ = nullptr;
  jmethodID start_ = nullptr;
  jmethodID thread_ = nullptr;
  jmethodID isParkedIn_ = nullptr;
  jmethodID outcome_ = nullptr;
  jmethodID await_ = nullptr;
  jmethodID enter_ = nullptr;
  jmethodID guardRelease_ = nullptr;
  jint counters_ = 0;
};

// One call at a time inside the client, on each counter in turn: with several held at once,
// release would already wait at the first busy counter and never show one that it skips.
// deinit is held too, so that a release that went on stops there with the context intact.
TEST_F(ReleaseGuardTest, ReleaseWaitsForACallInsideTheClientOnEveryCounter) {
  ASSERT_GT(counters_, 1);
  for (jint counter = 0; counter < counters_; ++counter) {
    SCOPED_TRACE("counter " + std::to_string(counter));
    LocalFrame frame(env_);
    jobject manager = newManager();
    zsim_block(ZSIM_OP_IS_SUPPORTED);
    zsim_block(ZSIM_OP_DEINIT);
    jobject call = newCall(manager, counter);
    start(call);
    ASSERT_TRUE(eventually([] { return zsim_blocked_calls(ZSIM_OP_IS_SUPPORTED) == 1; }));

    jobject release = newRelease(manager);
    start(release);
    ASSERT_TRUE(eventually(
        [&] { return waitingForCalls(release) || zsim_blocked_calls(ZSIM_OP_DEINIT) == 1; }));
    EXPECT_EQ(std::vector<zsim_op>{ZSIM_OP_IS_SUPPORTED}, simOps())
        << "release went on while a call was inside the client";

    zsim_unblock(ZSIM_OP_IS_SUPPORTED);
    EXPECT_EQ("returned false", outcomeOf(call));
    zsim_unblock(ZSIM_OP_DEINIT);
    ASSERT_EQ("returned", releaseOutcome(release));
    EXPECT_EQ(kQueryThenDeinit, simOps());
  }
}

// An interrupt does not end a release's wait, nor turn it into a spin: the release parks
// until the call leaves, and returns with the interrupt kept for its caller. A release that
// spins on its interrupt is seen parked now and then, never at each of many looks in a row.
TEST_F(ReleaseGuardTest, AnInterruptedReleaseStaysParkedUntilTheCallLeavesAndKeepsItsInterrupt) {
  constexpr int kLooks = 200;
  jobject manager = newManager();
  zsim_block(ZSIM_OP_IS_SUPPORTED);
  zsim_block(ZSIM_OP_DEINIT);
  jobject call = newCall(manager);
  start(call);
  ASSERT_TRUE(eventually([] { return zsim_blocked_calls(ZSIM_OP_IS_SUPPORTED) == 1; }));

  jobject release = newRelease(manager, true);
  start(release);
  ASSERT_TRUE(eventually([&] {
    if (ended(release) || zsim_blocked_calls(ZSIM_OP_DEINIT) == 1) return true;
    for (int look = 0; look < kLooks; ++look) {
      if (!waitingForCalls(release)) return false;
    }
    return true;
  })) << "an interrupted release did not stay parked in its wait for calls";
  EXPECT_EQ(std::vector<zsim_op>{ZSIM_OP_IS_SUPPORTED}, simOps())
      << "an interrupted release went on while a call was inside the client";

  zsim_unblock(ZSIM_OP_IS_SUPPORTED);
  EXPECT_EQ("returned false", outcomeOf(call));
  zsim_unblock(ZSIM_OP_DEINIT);
  ASSERT_EQ("returned, still interrupted", releaseOutcome(release));
  EXPECT_EQ(kQueryThenDeinit, simOps());
}

// Where the release stands while the caller is held at a step of its way in.
enum class Release {
  kBeginsMeanwhile,  // starts once the caller is held, and waits or reaches deinit
  kEndsMeanwhile,    // is inside deinit when the caller starts, and returns while it is held
  kIsOver,           // returned before the caller started
};

struct Phase {
  const char* name;
  Release release;
};

constexpr Phase kPhases[] = {
    {"release begins while the caller is held", Release::kBeginsMeanwhile},
    {"release ends while the caller is held", Release::kEndsMeanwhile},
    {"release is over before the caller starts", Release::kIsOver},
};

// For every instruction of the guard's enter and each phase of a release, one caller held
// there. Whatever the interleaving, a call either reaches the client before deinit (while
// release waits for it) or never, and then throws "context has been cleaned up". Every
// instruction is a step that some phase holds a caller at.
TEST_F(ReleaseGuardTest, ACallerHeldAtAnyStepEitherReachesTheClientBeforeDeinitOrNever) {
  const std::vector<jlocation> steps = breakpoints::instructionsOf(enter_);
  ASSERT_FALSE(steps.empty());
  std::set<jlocation> held;
  for (const jlocation step : steps) {
    for (const Phase& phase : kPhases) {
      SCOPED_TRACE(std::string(phase.name) + ", at bytecode " + std::to_string(step));
      LocalFrame frame(env_);
      jobject manager = newManager();
      jobject release = newRelease(manager);
      if (phase.release == Release::kIsOver) {
        start(release);
        ASSERT_EQ("returned", releaseOutcome(release));
        zsim_reset();
      } else {
        zsim_block(ZSIM_OP_DEINIT);
        if (phase.release == Release::kEndsMeanwhile) {
          start(release);
          ASSERT_TRUE(eventually([] { return zsim_blocked_calls(ZSIM_OP_DEINIT) == 1; }));
        }
      }

      jobject call = newCall(manager);
      bool wasHeld = false;
      bool releaseWaited = false;
      {
        breakpoints::Hold hold(env_, enter_, step, threadOf(call));
        start(call);
        const auto wait = hold.awaitHeld([&] { return ended(call); }, kTimeout);
        ASSERT_NE(breakpoints::Hold::Wait::kTimedOut, wait);
        wasHeld = wait == breakpoints::Hold::Wait::kHeld;
        if (wasHeld) {
          held.insert(step);
          switch (phase.release) {
            case Release::kBeginsMeanwhile:
              start(release);
              ASSERT_TRUE(eventually([&] {
                return waitingForCalls(release) || zsim_blocked_calls(ZSIM_OP_DEINIT) == 1;
              }));
              releaseWaited = zsim_blocked_calls(ZSIM_OP_DEINIT) == 0;
              break;
            case Release::kEndsMeanwhile:
              zsim_unblock(ZSIM_OP_DEINIT);
              ASSERT_EQ("returned", releaseOutcome(release));
              break;
            case Release::kIsOver:
              break;
          }
        }
      }  // lets the caller go

      const std::string outcome = outcomeOf(call);
      if (phase.release == Release::kBeginsMeanwhile && !wasHeld) {
        // This step is not on the way of a call that meets no release: nothing to see.
        EXPECT_EQ("returned false", outcome);
        zsim_unblock(ZSIM_OP_DEINIT);
        start(release);
        ASSERT_EQ("returned", releaseOutcome(release));
        continue;
      }
      zsim_unblock(ZSIM_OP_DEINIT);
      ASSERT_EQ("returned", releaseOutcome(release));
      if (outcome == "returned false") {
        EXPECT_EQ(kQueryThenDeinit, simOps()) << "the call reached the client after deinit";
        EXPECT_TRUE(releaseWaited) << "the call reached the client while release did not wait";
      } else {
        EXPECT_EQ(kCleanedUp, outcome);
        EXPECT_EQ(phase.release == Release::kIsOver ? std::vector<zsim_op>{} : kDeinitOnly,
                  simOps())
            << "the call reached the client after deinit";
      }
    }
  }
  for (const jlocation step : steps) EXPECT_EQ(1u, held.count(step)) << "bytecode " << step;
}

// A call held at each instruction of its way out of the guard while a release begins: the
// release either finds the call gone or parks until it leaves, and once the call is let go it
// returns. A call that looked for a waiting release before it took its one off, and so saw
// none, would leave the release parked. Steps that only a call meeting a release passes are
// left out: no call is held on them.
TEST_F(ReleaseGuardTest, ACallHeldAtAnyStepOfItsWayOutLetsTheReleaseReturn) {
  jmethodID leave = env_->GetMethodID(guardClass_, "leave", "(I)V");
  ASSERT_NE(nullptr, leave) << takeException(env_);
  const std::vector<jlocation> steps = breakpoints::instructionsOf(leave);
  ASSERT_FALSE(steps.empty());
  size_t held = 0;
  for (const jlocation step : steps) {
    SCOPED_TRACE("at bytecode " + std::to_string(step));
    LocalFrame frame(env_);
    jobject manager = newManager();
    jobject release = newRelease(manager);
    jobject call = newCall(manager);
    bool wasHeld = false;
    {
      breakpoints::Hold hold(env_, leave, step, threadOf(call));
      start(call);
      const auto wait = hold.awaitHeld([&] { return ended(call); }, kTimeout);
      ASSERT_NE(breakpoints::Hold::Wait::kTimedOut, wait);
      wasHeld = wait == breakpoints::Hold::Wait::kHeld;
      if (wasHeld) {
        ++held;
        start(release);
        ASSERT_TRUE(eventually([&] { return waitingForCalls(release) || ended(release); }));
      }
    }  // lets the call go
    EXPECT_EQ("returned false", outcomeOf(call));
    if (!wasHeld) start(release);
    ASSERT_EQ("returned", releaseOutcome(release));
    EXPECT_EQ(kQueryThenDeinit, simOps());
  }
  EXPECT_GT(held, 1u) << "no call was held on its way out";
}

// The other side: a release held at each instruction of its own way through the guard while
// a call begins. deinit never comes while that call is inside the client. A step after
// deinit is reached with deinit let go; one that a release never passes is left out.
TEST_F(ReleaseGuardTest, AReleaseHeldAtAnyStepNeverReachesDeinitWhileACallIsInTheClient) {
  const std::vector<jlocation> steps = breakpoints::instructionsOf(guardRelease_);
  ASSERT_FALSE(steps.empty());
  for (const jlocation step : steps) {
    SCOPED_TRACE("at bytecode " + std::to_string(step));
    LocalFrame frame(env_);
    jobject manager = newManager();
    zsim_block(ZSIM_OP_IS_SUPPORTED);
    zsim_block(ZSIM_OP_DEINIT);
    jobject release = newRelease(manager);
    jobject call = newCall(manager);
    bool callInClient = false;
    {
      breakpoints::Hold hold(env_, guardRelease_, step, threadOf(release));
      start(release);
      auto wait = hold.awaitHeld(
          [&] { return ended(release) || zsim_blocked_calls(ZSIM_OP_DEINIT) == 1; }, kTimeout);
      if (wait == breakpoints::Hold::Wait::kGaveUp && !ended(release)) {
        zsim_unblock(ZSIM_OP_DEINIT);  // the step comes after deinit
        wait = hold.awaitHeld([&] { return ended(release); }, kTimeout);
      }
      ASSERT_NE(breakpoints::Hold::Wait::kTimedOut, wait);
      if (wait == breakpoints::Hold::Wait::kGaveUp) {
        ASSERT_EQ("returned", releaseOutcome(release));
        continue;  // not on a release's way
      }
      start(call);
      ASSERT_TRUE(
          eventually([&] { return zsim_blocked_calls(ZSIM_OP_IS_SUPPORTED) == 1 || ended(call); }));
      callInClient = zsim_blocked_calls(ZSIM_OP_IS_SUPPORTED) == 1;
    }  // lets the release go

    ASSERT_TRUE(eventually([&] {
      return waitingForCalls(release) || zsim_blocked_calls(ZSIM_OP_DEINIT) == 1 || ended(release);
    }));
    const std::vector<zsim_op> opsMeanwhile = simOps();
    if (callInClient) {
      EXPECT_EQ(std::vector<zsim_op>{ZSIM_OP_IS_SUPPORTED}, opsMeanwhile)
          << "release went on to deinit while a call was inside the client";
    }
    zsim_unblock(ZSIM_OP_IS_SUPPORTED);
    const std::string outcome = outcomeOf(call);
    zsim_unblock(ZSIM_OP_DEINIT);
    ASSERT_EQ("returned", releaseOutcome(release));
    if (outcome == "returned false") {
      EXPECT_EQ(kQueryThenDeinit, simOps());
    } else {
      EXPECT_EQ(kCleanedUp, outcome);
      EXPECT_EQ(kDeinitOnly, simOps()) << "the call reached the client after deinit";
    }
  }
}

}  // namespace
