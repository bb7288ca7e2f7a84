// A test drives the simulated client: the manual clock that replays' pauses wait on, moved by
// the test, and gestures performed on demand. Clients are owned as the bridge owns them, and
// their callbacks log which client saw which gesture, so that the order of every delivery of
// every client is checked at once. Each step that a fault could hang is bounded by the watchdog.
#include <TouchManagerClient.h>
#include <zuntsim/delivery.h>
#include <zuntsim/drive.h>
#include <zuntsim/operations.h>
#include <zuntsim/replay_observation.h>
#include <zuntsim/script_store.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_vm.h"
#include "watchdog.h"

extern "C" int32_t VYROrvaLumeTouchManagerClientCreateInstance(
    orvaLume::TouchManagerClient** client, orvaLume::GestureCallbackFn callback, void* cookie);

namespace {

using GestureData = orvaLume::ITouchManagerClient::GestureData;
using std::chrono::steady_clock;

constexpr auto kBound = std::chrono::seconds(10);
constexpr int kGestureFeature = 1;
constexpr int64_t kMs = 1000000;

// What every client's callback saw, in order: "A3" is gesture 3 at client A.
struct Log {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> seen;
  std::thread::id testThread = std::this_thread::get_id();
  bool onTestThread = false;  // a callback ran on the test's thread
  bool held = false;          // callbacks wait while it is set
  std::function<void()> inCallback;
  // Set: each callback keeps a global reference to its Java thread in threads.
  jclass threadClass = nullptr;
  jmethodID currentThread = nullptr;
  std::vector<jobject> threads;

  std::vector<std::string> now() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
  }
  void hold(bool on) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      held = on;
    }
    changed.notify_all();
  }
  void awaitCount(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return seen.size() >= n; });
  }
};

struct Client {
  Log* log;
  std::string tag;
  android::sp<orvaLume::TouchManagerClient> owner;
  bool deinitDone = false;

  static void callback(const GestureData* gesture, void* cookie) {
    auto* self = static_cast<Client*>(cookie);
    Log& log = *self->log;
    if (log.threadClass != nullptr) {
      // On a thread the VM did not call in on: the local reference goes at once.
      JNIEnv* env = nullptr;
      testing_vm::vm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
      jobject local = env->CallStaticObjectMethod(log.threadClass, log.currentThread);
      const bool threw = env->ExceptionCheck() == JNI_TRUE;
      if (threw) env->ExceptionClear();
      jobject global = threw ? nullptr : env->NewGlobalRef(local);
      env->DeleteLocalRef(local);
      std::lock_guard<std::mutex> lock(log.mutex);
      log.threads.push_back(global);
    }
    std::function<void()> action;
    {
      std::unique_lock<std::mutex> lock(log.mutex);
      log.seen.push_back(self->tag + std::to_string(gesture->gestureId));
      if (std::this_thread::get_id() == log.testThread) log.onTestThread = true;
      action = log.inCallback;
      log.changed.notify_all();
      log.changed.wait(lock, [&log] { return !log.held; });
    }
    if (action) action();
  }
};

std::vector<std::string> order(std::initializer_list<const char*> names) {
  return std::vector<std::string>(names.begin(), names.end());
}

// Polls a state that no callback announces, until it holds or kBound passes.
template <typename Done>
bool eventually(Done done) {
  const auto deadline = steady_clock::now() + kBound;
  while (!done()) {
    if (steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class DriveTest : public testing_vm::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zsim_reset();
    ASSERT_EQ(0, zsim_replay_set_speed(INFINITY));
  }

  void TearDown() override {
    log_.hold(false);
    log_.inCallback = nullptr;
    for (jobject thread : log_.threads) env_->DeleteGlobalRef(thread);
    if (log_.threadClass != nullptr) env_->DeleteGlobalRef(log_.threadClass);
    dog_.bound("a client did not end at the end of the test", [this] {
      for (auto& client : clients_) {
        if (client->owner != nullptr && !client->deinitDone) client->owner->deinit();
        client->owner.clear();
      }
      EXPECT_TRUE(eventually([] { return zsim_replay_running() == 0; }));
    });
    zsim_reset();
    VmTest::TearDown();
  }

  void load(const std::string& text) {
    char error[256] = "";
    ASSERT_EQ(0, zsim_replay_load_text("drive", 5, text.data(), text.size(), error, sizeof error))
        << error;
  }

  // A client of the loaded script (if any), inited, its gesture feature enabled when asked.
  Client& client(const std::string& tag, bool enable = true) {
    clients_.push_back(std::make_unique<Client>());
    Client& c = *clients_.back();
    c.log = &log_;
    c.tag = tag;
    orvaLume::TouchManagerClient* created = nullptr;
    EXPECT_EQ(0, VYROrvaLumeTouchManagerClientCreateInstance(&created, &Client::callback, &c));
    c.owner = created;
    EXPECT_EQ(0, c.owner->init());
    if (enable) {
      EXPECT_EQ(0, c.owner->enable(kGestureFeature));
    }
    return c;
  }

  void deinit(Client& c) {
    EXPECT_EQ(0, c.owner->deinit());
    c.deinitDone = true;
  }

  zsim_advance advanceBy(int64_t ns) {
    zsim_advance out{};
    dog_.bound("an advance by " + std::to_string(ns) + " ns did not return",
               [&] { EXPECT_EQ(ZSIM_DRIVE_OK, zsim_clock_advance_by(ns, &out)); });
    return out;
  }
  zsim_advance advanceToNext() {
    zsim_advance out{};
    dog_.bound("an advance to the next gesture did not return",
               [&] { EXPECT_EQ(ZSIM_DRIVE_OK, zsim_clock_advance_to_next(&out)); });
    return out;
  }
  zsim_advance advanceToEnd() {
    zsim_advance out{};
    dog_.bound("an advance to the end did not return",
               [&] { EXPECT_EQ(ZSIM_DRIVE_OK, zsim_clock_advance_to_end(&out)); });
    return out;
  }

  int perform(const std::string& text, zsim_perform_result& out, std::string* error = nullptr) {
    char message[256] = "";
    int status = 0;
    dog_.bound("a perform did not return", [&] {
      status = zsim_perform_text("performed", 9, text.data(), text.size(), &out, message,
                                 sizeof message);
    });
    if (error != nullptr) *error = message;
    return status;
  }

  // From now on each callback keeps its Java thread in log_.threads.
  void keepThreads() {
    jclass local = env_->FindClass("java/lang/Thread");
    ASSERT_NE(nullptr, local);
    log_.currentThread = env_->GetStaticMethodID(local, "currentThread", "()Ljava/lang/Thread;");
    log_.threadClass = static_cast<jclass>(env_->NewGlobalRef(local));
    env_->DeleteLocalRef(local);
  }
  bool isAlive(jobject thread) {
    const jboolean alive =
        env_->CallBooleanMethod(thread, env_->GetMethodID(log_.threadClass, "isAlive", "()Z"));
    EXPECT_EQ("", testing_vm::takeException(env_));
    return alive == JNI_TRUE;
  }

  testing_vm::Watchdog dog_{kBound};
  Log log_;
  std::vector<std::unique_ptr<Client>> clients_;
};

// ---- The manual clock -----------------------------------------------------------------------

// A gesture due exactly at the new time is delivered, one a nanosecond later is not; the
// clock's time is where the test moved it; the next gesture, then none left.
TEST_F(DriveTest, ManualClockDeliversWhatIsDueByTheNewTimeThatTimeIncluded) {
  load("feature 1 supported gestures\ngesture 1\npause 100\ngesture 2\npause 100\ngesture 3\n");
  zsim_clock_set_manual(true);
  client("A");
  // The first gesture has no pause: it comes at once; the advance waits for it.
  zsim_advance out = advanceBy(0);
  EXPECT_EQ(order({"A1"}), log_.now());

  out = advanceBy(100 * kMs - 1);
  EXPECT_EQ(0U, out.delivered) << "a gesture came 1 ns before its pause had passed";
  EXPECT_EQ(100 * kMs - 1, out.now_ns);
  EXPECT_EQ(1U, out.waiting);
  EXPECT_EQ(order({"A1"}), log_.now());

  out = advanceBy(1);
  EXPECT_EQ(1U, out.delivered) << "the gesture due exactly at the new time did not come";
  EXPECT_EQ(order({"A1", "A2"}), log_.now());

  out = advanceToNext();
  EXPECT_EQ(1U, out.delivered);
  EXPECT_EQ(200 * kMs, out.now_ns) << "the next gesture is due a pause after the one before";
  EXPECT_EQ(0U, out.waiting);

  out = advanceToNext();
  EXPECT_EQ(0U, out.delivered);
  EXPECT_EQ(200 * kMs, out.now_ns) << "with nothing due the clock moved";
  int64_t now = -1;
  EXPECT_EQ(ZSIM_DRIVE_OK, zsim_clock_now(&now));
  EXPECT_EQ(200 * kMs, now);
  EXPECT_EQ(order({"A1", "A2", "A3"}), log_.now());
}

// Two replays with gestures at the same instants: one gesture at a time, by time, then by the
// order their clients began, on every run.
TEST_F(DriveTest, ReplaysAtTheSameInstantsGoInTheOrderTheyBegan) {
  load(
      "feature 1 supported gestures\npause 50\ngesture 1\npause 50\ngesture 2\npause 30\ngesture 3"
      "\n");
  zsim_clock_set_manual(true);
  client("A");
  client("B");
  client("C");
  const zsim_advance out = advanceToEnd();
  EXPECT_EQ(9U, out.delivered);
  EXPECT_EQ(130 * kMs, out.now_ns);
  EXPECT_EQ(order({"A1", "B1", "C1", "A2", "B2", "C2", "A3", "B3", "C3"}), log_.now());
}

// The clock is the same for replays of other scripts: an advance interleaves them by time.
TEST_F(DriveTest, AdvanceInterleavesReplaysOfDifferentScriptsByTime) {
  load("feature 1 supported gestures\npause 30\ngesture 1\npause 30\ngesture 2\n");
  zsim_clock_set_manual(true);
  client("A");
  load(
      "feature 1 supported gestures\npause 20\ngesture 5\npause 20\ngesture 6\npause 20\n"
      "gesture 7\n");
  client("B");
  const zsim_advance out = advanceBy(45 * kMs);
  EXPECT_EQ(3U, out.delivered);
  EXPECT_EQ(order({"B5", "A1", "B6"}), log_.now());
  advanceToEnd();
  EXPECT_EQ(order({"B5", "A1", "B6", "A2", "B7"}), log_.now());
}

// A replay that a listener lets go during an advance (it enables the replay's feature) takes
// its turn by time among the gestures still to come: the replay delivering does not run on
// through its own gestures past it.
TEST_F(DriveTest, AReplayEnabledByAListenerDuringAnAdvanceTakesItsTurnByTime) {
  load("feature 1 supported gestures\npause 10\ngesture 1\npause 10\ngesture 2\n");
  zsim_clock_set_manual(true);
  client("A");
  load("feature 1 supported gestures\npause 5\ngesture 9\n");
  Client& b = client("B", false);
  int enabled = 1;
  log_.inCallback = [this, &b, &enabled] {
    if (log_.now() == order({"A1"})) enabled = b.owner->enable(kGestureFeature);
  };
  const zsim_advance out = advanceToEnd();
  EXPECT_EQ(0, enabled);
  EXPECT_EQ(3U, out.delivered);
  EXPECT_EQ(20 * kMs, out.now_ns);
  EXPECT_EQ(order({"A1", "B9", "A2"}), log_.now())
      << "B's gesture, due at 15 ms, did not come between A's at 10 and 20 ms";
}

// A disabled feature holds its gesture under the clock: one held before its pause starts the
// pause when enabled; one disabled during its pause comes at the next advance after enable.
TEST_F(DriveTest, DisabledFeatureHoldsItsGesturesUntilEnabledAndTheNextAdvance) {
  load("feature 1 supported gestures\npause 10\ngesture 1\npause 10\ngesture 2\n");
  zsim_clock_set_manual(true);
  Client& a = client("A", false);
  zsim_advance out = advanceToEnd();
  EXPECT_EQ(0U, out.delivered) << "a gesture came while its feature was disabled";
  EXPECT_EQ(1U, out.held);
  EXPECT_EQ(0, out.now_ns);

  ASSERT_EQ(0, a.owner->enable(kGestureFeature));
  out = advanceBy(10 * kMs);
  EXPECT_EQ(1U, out.delivered) << "the pause after the hold did not start at the enable";
  EXPECT_EQ(order({"A1"}), log_.now());

  ASSERT_EQ(0, a.owner->disable(kGestureFeature));
  out = advanceBy(10 * kMs);
  EXPECT_EQ(0U, out.delivered) << "a gesture came while its feature was disabled";
  EXPECT_EQ(1U, out.held);
  ASSERT_EQ(0, a.owner->enable(kGestureFeature));
  EXPECT_EQ(order({"A1"}), log_.now());
  out = advanceBy(0);
  EXPECT_EQ(1U, out.delivered) << "the gesture held past its time did not come at the next advance";
  EXPECT_EQ(order({"A1", "A2"}), log_.now());
}

enum class Stop { kDeinit, kStopAll };

class StopOnTheClock : public DriveTest, public ::testing::WithParamInterface<Stop> {};

// A replay waiting for an hour on the clock ends at once when stopped, and delivers nothing.
TEST_P(StopOnTheClock, EndsAReplayWaitingOnTheClockAtOnce) {
  load("feature 1 supported gestures\npause 3600000\ngesture 1\n");
  zsim_clock_set_manual(true);
  Client& a = client("A");
  zsim_advance out = advanceBy(0);
  EXPECT_EQ(1U, out.waiting);
  dog_.bound("a stop did not end a replay waiting on the manual clock", [&] {
    if (GetParam() == Stop::kDeinit) {
      deinit(a);
    } else {
      EXPECT_EQ(0, zsim_replay_stop_all());
    }
  });
  out = advanceToEnd();
  EXPECT_EQ(0U, out.delivered);
  EXPECT_EQ(0U, out.waiting);
  EXPECT_TRUE(log_.now().empty());
}

INSTANTIATE_TEST_SUITE_P(EachStop, StopOnTheClock, ::testing::Values(Stop::kDeinit, Stop::kStopAll),
                         [](const auto& info) {
                           return info.param == Stop::kDeinit ? "Deinit" : "StopAll";
                         });

// 6 s of pauses stepped to the end take far less than the pauses would.
TEST_F(DriveTest, SixSecondsOfPausesAreSteppedInWellUnderASecond) {
  std::string text = "feature 1 supported gestures\ngesture 0\n";
  for (int i = 1; i <= 60; ++i) text += "pause 100\ngesture " + std::to_string(i) + "\n";
  load(text);
  zsim_clock_set_manual(true);
  client("A");
  const auto start = steady_clock::now();
  const zsim_advance out = advanceToEnd();
  const auto took = steady_clock::now() - start;
  EXPECT_EQ(6000 * kMs, out.now_ns);
  EXPECT_EQ(61U, log_.now().size());
  // A busy 2-core machine is slow, but nowhere near the 6 s that real pauses take.
  EXPECT_LT(took, std::chrono::seconds(2))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
      << " ms: the pauses were waited in real time";
}

// Advances refuse what they cannot do: the clock off, less than nothing, and a call from a
// delivering thread, which would wait for itself.
TEST_F(DriveTest, AdvancesRefuseWithoutAClockBackwardsAndOnADeliveringThread) {
  zsim_advance out{};
  EXPECT_EQ(ZSIM_DRIVE_NO_CLOCK, zsim_clock_advance_to_end(&out));
  int64_t now = 0;
  EXPECT_EQ(ZSIM_DRIVE_NO_CLOCK, zsim_clock_now(&now));
  zsim_clock_set_manual(true);
  EXPECT_EQ(ZSIM_DRIVE_NEGATIVE_TIME, zsim_clock_advance_by(-1, &out));

  load("feature 1 supported gestures\npause 10\ngesture 1\n");
  int inCallback = 0;
  log_.inCallback = [&inCallback] {
    zsim_advance ignored{};
    inCallback = zsim_clock_advance_by(0, &ignored);
  };
  client("A");
  advanceToEnd();
  EXPECT_EQ(ZSIM_DRIVE_ON_DELIVERY_THREAD, inCallback);
}

// ---- Gestures on demand ---------------------------------------------------------------------

// Every client with the feature enabled receives, gesture by gesture in order of creation, on a
// thread that is not the caller's; one without it enabled receives nothing.
TEST_F(DriveTest, PerformDeliversToEveryClientWithTheFeatureEnabledInOrder) {
  load("feature 1 supported gestures\n");
  client("A");
  client("B", false);
  client("C");
  zsim_perform_result out{};
  ASSERT_EQ(ZSIM_DRIVE_OK, perform("gesture 7\ngesture 8\npause 5\ngesture 9\n", out));
  EXPECT_EQ(3U, out.clients);
  EXPECT_EQ(2U, out.recipients);
  EXPECT_EQ(6U, out.delivered);
  EXPECT_EQ(order({"A7", "C7", "A8", "C8", "A9", "C9"}), log_.now());
  EXPECT_FALSE(log_.onTestThread) << "a gesture was delivered on the caller's thread";
}

struct Refusal {
  const char* name;
  const char* script;  // loaded before the client; null: none
  bool client;
  bool enable;
  int status;
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class PerformRefused : public DriveTest, public ::testing::WithParamInterface<Refusal> {};

// No client can receive: the reason, with the clients counted, and nothing delivered.
TEST_P(PerformRefused, SaysWhyNoClientCanReceive) {
  const Refusal& r = GetParam();
  if (r.script != nullptr) load(r.script);
  if (r.client) client("A", r.enable);
  zsim_perform_result out{};
  EXPECT_EQ(r.status, perform("gesture 1\n", out));
  EXPECT_EQ(r.client ? 1U : 0U, out.clients);
  EXPECT_EQ(0U, out.recipients);
  EXPECT_TRUE(log_.now().empty());
}

constexpr Refusal kRefusals[] = {
    {"NoClient", "feature 1 supported gestures\n", false, false, ZSIM_DRIVE_NO_CLIENT},
    {"ClientWithoutScript", nullptr, true, false, ZSIM_DRIVE_NO_SCRIPT},
    {"FeatureDisabled", "feature 1 supported gestures\n", true, false, ZSIM_DRIVE_NOT_ENABLED},
};

INSTANTIATE_TEST_SUITE_P(EachReason, PerformRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriveTest, PerformRefusesAMalformedScriptWithTheReadersLine) {
  load("feature 1 supported gestures\n");
  client("A");
  zsim_perform_result out{};
  std::string error;
  EXPECT_EQ(ZSIM_DRIVE_BAD_SCRIPT, perform("gesture 1\npause 5\n", out, &error));
  EXPECT_EQ("performed:2: pause at the end: a pause comes before a gesture", error);
  EXPECT_TRUE(log_.now().empty());
}

// deinit waits for a performed gesture's callback under way, and ends the perform there.
TEST_F(DriveTest, PerformIsFencedByDeinit) {
  load("feature 1 supported gestures\n");
  Client& a = client("A");
  zsim_delivery_state state{};
  // The client's own replay, of no gesture, has left: only the perform's delivery counts.
  EXPECT_TRUE(eventually([&] {
    return zsim_delivery_state_of(a.owner.get(), &state) && state.deliveries_in_flight == 0;
  })) << "the client's own replay never left";
  log_.hold(true);
  zsim_perform_result out{};
  int status = 1;
  std::thread performing(
      [&] { status = zsim_perform_text("p", 1, "gesture 1\ngesture 2\n", 20, &out, nullptr, 0); });
  dog_.bound("the performed gesture never came", [this] { log_.awaitCount(1); });
  ASSERT_TRUE(zsim_delivery_state_of(a.owner.get(), &state));
  EXPECT_EQ(1, state.deliveries_in_flight) << "the perform's delivery was not in flight";

  std::thread deiniting([&] { deinit(a); });
  EXPECT_TRUE(eventually([&] {
    return zsim_delivery_state_of(a.owner.get(), &state) && state.deinits_waiting == 1;
  })) << "deinit did not wait for the performed gesture's callback";
  log_.hold(false);
  dog_.bound("deinit or the perform did not end once the callback had returned", [&] {
    deiniting.join();
    performing.join();
  });
  EXPECT_EQ(ZSIM_DRIVE_OK, status);
  EXPECT_EQ(order({"A1"}), log_.now()) << "a gesture came after deinit";
}

enum class End { kDeinit, kReleaseWithoutDeinit };

class PerformThreadEnds : public DriveTest, public ::testing::WithParamInterface<End> {};

// The client's performs come on one thread of its own, kept between them, and gone once
// the client is: its deinit has returned, or it was released after its replay had ended.
TEST_P(PerformThreadEnds, WithTheClient) {
  load("feature 1 supported gestures\n");
  Client& a = client("A");
  keepThreads();
  zsim_perform_result out{};
  ASSERT_EQ(ZSIM_DRIVE_OK, perform("gesture 1\n", out));
  ASSERT_EQ(ZSIM_DRIVE_OK, perform("gesture 2\n", out));
  ASSERT_EQ(order({"A1", "A2"}), log_.now());
  ASSERT_NE(nullptr, log_.threads[0]) << "a callback did not find its thread";
  EXPECT_TRUE(env_->IsSameObject(log_.threads[0], log_.threads[1]))
      << "the client's second perform came on another thread than its first";
  if (GetParam() == End::kDeinit) {
    deinit(a);
  } else {
    zsim_delivery_state state{};
    ASSERT_TRUE(eventually([&] {
      return zsim_delivery_state_of(a.owner.get(), &state) && state.deliveries_in_flight == 0;
    })) << "the client's own replay never left";
    a.owner.clear();
  }
  EXPECT_FALSE(isAlive(log_.threads[0])) << "the client's thread for performs was still running";
}

INSTANTIATE_TEST_SUITE_P(EachEnd, PerformThreadEnds,
                         ::testing::Values(End::kDeinit, End::kReleaseWithoutDeinit),
                         [](const auto& info) {
                           return info.param == End::kDeinit ? "Deinit" : "ReleaseWithoutDeinit";
                         });

struct ListenerDeinit {
  const char* name;
  bool ownClient;  // deinited and released, as a listener's release does; else the other
  std::vector<std::string> seen;
};

void PrintTo(const ListenerDeinit& d, std::ostream* out) { *out << d.name; }

class PerformWithListenerDeinit : public DriveTest,
                                  public ::testing::WithParamInterface<ListenerDeinit> {};

// A listener that deinits a client during a perform, its own (and releases it, so that the
// client goes on the thread of its performs) or another: the perform goes on to the others
// and returns, and the client deinited receives nothing more.
TEST_P(PerformWithListenerDeinit, GoesOnWithoutTheClient) {
  const ListenerDeinit& d = GetParam();
  load("feature 1 supported gestures\n");
  Client& a = client("A");
  Client& b = client("B");
  Client& target = d.ownClient ? a : b;
  const bool release = d.ownClient;
  log_.inCallback = [this, &target, release] {
    if (log_.now() != order({"A1"})) return;
    deinit(target);
    if (release) target.owner.clear();
  };
  zsim_perform_result out{};
  ASSERT_EQ(ZSIM_DRIVE_OK, perform("gesture 1\ngesture 2\n", out));
  EXPECT_EQ(d.seen, log_.now());
}

const ListenerDeinit kListenerDeinits[] = {
    {"ItsOwnClientReleasingIt", true, {"A1", "B1", "B2"}},
    {"AnotherClient", false, {"A1", "A2"}},
};

INSTANTIATE_TEST_SUITE_P(EachClient, PerformWithListenerDeinit,
                         ::testing::ValuesIn(kListenerDeinits),
                         [](const auto& info) { return std::string(info.param.name); });

// A perform while the client's thread still has gestures left to the clock by one before:
// it does not wait behind them.
TEST_F(DriveTest, PerformWhileAnotherWaitsOnTheClockIsDeliveredAtOnce) {
  load("feature 1 supported gestures\n");
  zsim_clock_set_manual(true);
  client("A");
  zsim_perform_result out{};
  ASSERT_EQ(ZSIM_DRIVE_OK, perform("pause 100\ngesture 1\n", out));
  EXPECT_EQ(1U, out.waiting);
  ASSERT_EQ(ZSIM_DRIVE_OK, perform("gesture 2\n", out));
  EXPECT_EQ(1U, out.delivered) << "the perform waited behind the gestures left to the clock";
  EXPECT_EQ(order({"A2"}), log_.now());
  const zsim_advance advanced = advanceToEnd();
  EXPECT_EQ(1U, advanced.delivered);
  EXPECT_EQ(order({"A2", "A1"}), log_.now());
}

// With the manual clock on, the gestures before the first pause come now, the rest by the
// advances, interleaved by time with the replays.
TEST_F(DriveTest, PerformUnderTheManualClockLeavesThePausesToTheAdvances) {
  load("feature 1 supported gestures\npause 15\ngesture 5\n");
  zsim_clock_set_manual(true);
  client("A");
  client("B");
  zsim_perform_result out{};
  ASSERT_EQ(ZSIM_DRIVE_OK, perform("gesture 1\npause 10\ngesture 2\npause 10\ngesture 3\n", out));
  EXPECT_EQ(2U, out.delivered);
  EXPECT_EQ(2U, out.waiting);
  EXPECT_EQ(order({"A1", "B1"}), log_.now());
  const zsim_advance advanced = advanceToEnd();
  EXPECT_EQ(6U, advanced.delivered);
  EXPECT_EQ(order({"A1", "B1", "A2", "B2", "A5", "B5", "A3", "B3"}), log_.now());
}

// Gestures performed and left to the clock: deinit ends them at once, and a reset drops
// them along with the clock.
TEST_F(DriveTest, PerformedGesturesOnTheClockEndWithDeinitAndReset) {
  load("feature 1 supported gestures\n");
  zsim_clock_set_manual(true);
  Client& a = client("A");
  Client& b = client("B");
  zsim_perform_result out{};
  ASSERT_EQ(ZSIM_DRIVE_OK, perform("pause 3600000\ngesture 1\n", out));
  EXPECT_EQ(2U, out.waiting);
  dog_.bound("deinit waited for a performed gesture on the clock", [&] { deinit(a); });

  zsim_replay_reset();
  int64_t now = 0;
  EXPECT_EQ(ZSIM_DRIVE_NO_CLOCK, zsim_clock_now(&now)) << "the reset left the clock on";
  zsim_delivery_state state{};
  EXPECT_TRUE(eventually([&] {
    return zsim_delivery_state_of(b.owner.get(), &state) && state.deliveries_in_flight == 0;
  })) << "the reset left the performed gesture pending";
  EXPECT_TRUE(log_.now().empty());
}

// With a bound set, an advance or a perform whose callback never returns gives up after it,
// saying so, and leaves the rest to later advances; a long run of quick callbacks is not
// taken for one that never returns.
TEST_F(DriveTest, ACallbackThatNeverReturnsEndsTheCallAtTheBound) {
  load("feature 1 supported gestures\ngesture 1\npause 10\ngesture 2\n");
  zsim_clock_set_manual(true);
  zsim_drive_set_bound(200);
  Client& a = client("A");
  log_.hold(true);
  zsim_perform_result performed{};
  EXPECT_EQ(ZSIM_DRIVE_UNSETTLED, perform("gesture 7\n", performed));
  EXPECT_EQ(0U, performed.delivered);
  EXPECT_EQ(order({"A1"}), log_.now());
  zsim_advance advanced{};
  dog_.bound("an advance held up by a callback did not give up",
             [&] { EXPECT_EQ(ZSIM_DRIVE_UNSETTLED, zsim_clock_advance_to_end(&advanced)); });
  EXPECT_EQ(0U, advanced.delivered);
  // On the manual clock what is left waits for the next advance.
  log_.hold(false);
  EXPECT_TRUE(eventually([&a] { return zsim_replay_delivered(a.owner.get()) == 1; }))
      << "the held callback did not return once let go";
  EXPECT_EQ(2U, advanceToEnd().delivered);
  EXPECT_EQ(order({"A1", "A7", "A2"}), log_.now());

  // 40 callbacks of 10 ms each outlast the bound together, not one by one.
  log_.inCallback = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
  std::string many;
  for (int i = 0; i < 40; ++i) many += "gesture 9\n";
  EXPECT_EQ(ZSIM_DRIVE_OK, perform(many, performed));
  EXPECT_EQ(40U, performed.delivered);
}

}  // namespace
