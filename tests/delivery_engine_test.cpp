// The simulated client's delivery engine, driven from C++ with clients owned as the bridge
// owns them: each feed (zsim_deliver, a stream, a replay) delivers only between a client's
// init and its deinit, deinit waits for the callbacks under way, and a callback may stop, and
// release, its own client. A fault in the engine tends to deadlock, so every step that could
// hang is bounded by a watchdog that ends the test with what it waited for.
#include <TouchManagerClient.h>
#include <zuntsim/delivery.h>
#include <zuntsim/operations.h>
#include <zuntsim/replay_observation.h>
#include <zuntsim/script_store.h>
#include <zuntsim/streams.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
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

// Far above what any step takes, even under an emulator on a busy machine, and far below
// CTest's limit.
constexpr auto kBound = std::chrono::seconds(10);
constexpr int kGestures = 3;
constexpr int kGestureFeature = 1;

// Polls a state of the client that no callback announces, until it holds or kBound passes.
template <typename Done>
bool eventually(Done done) {
  const auto deadline = steady_clock::now() + kBound;
  while (!done()) {
    if (steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The cookie of the test's client: what its callback saw, and what the callback does.
struct Probe {
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  int returned = 0;
  bool held = false;  // callbacks wait while it is set
  int hooksRun = 0;   // zsim_deliver's before_first and after_last
  std::function<void()> inFirstCallback;

  static void callback(const GestureData* /*gesture*/, void* cookie) {
    auto* probe = static_cast<Probe*>(cookie);
    std::function<void()> action;
    {
      std::unique_lock<std::mutex> lock(probe->mutex);
      if (++probe->calls == 1) action = probe->inFirstCallback;
      probe->changed.notify_all();
      probe->changed.wait(lock, [probe] { return !probe->held; });
    }
    if (action) action();
    std::lock_guard<std::mutex> lock(probe->mutex);
    ++probe->returned;
    probe->changed.notify_all();
  }
  static void hook(void* arg) {
    auto* probe = static_cast<Probe*>(arg);
    std::lock_guard<std::mutex> lock(probe->mutex);
    ++probe->hooksRun;
  }

  int callsNow() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  int returnedNow() {
    std::lock_guard<std::mutex> lock(mutex);
    return returned;
  }
  void awaitCalls(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return calls >= count; });
  }
  void hold(bool on) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      held = on;
    }
    changed.notify_all();
  }
};

enum class Feed { kDeliver, kStream, kReplay };

const char* nameOf(Feed feed) {
  switch (feed) {
    case Feed::kDeliver:
      return "Deliver";
    case Feed::kStream:
      return "Stream";
    case Feed::kReplay:
      return "Replay";
  }
  return "?";
}

void PrintTo(Feed feed, std::ostream* out) { *out << nameOf(feed); }

std::string replayScript() {
  std::string text = "feature 1 supported gestures\n";
  for (int i = 1; i <= kGestures; ++i) text += "gesture " + std::to_string(i) + " 0\n";
  return text;
}

class DeliveryEngineTest : public testing_vm::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zsim_reset();
    ASSERT_EQ(0, zsim_replay_set_speed(INFINITY));
  }

  void TearDown() override {
    probe_.hold(false);
    dog_.bound("the test's client did not end at the end of the test", [this] {
      if (feeding_.joinable()) feeding_.join();
      if (stream_ != nullptr) zsim_stream_join(stream_);
      if (owner_ != nullptr && !deinitDone_) owner_->deinit();
      owner_.clear();
    });
    zsim_reset();
    VmTest::TearDown();
  }

  // A client from the factory, owned as the bridge owns one: a strong reference taken
  // before its init and dropped after its deinit.
  void create(Feed feed) {
    if (feed == Feed::kReplay) {
      char error[256] = "";
      const std::string text = replayScript();
      ASSERT_EQ(0,
                zsim_replay_load_text("engine", 6, text.data(), text.size(), error, sizeof error))
          << error;
    }
    orvaLume::TouchManagerClient* created = nullptr;
    ASSERT_EQ(0, VYROrvaLumeTouchManagerClientCreateInstance(&created, &Probe::callback, &probe_));
    owner_ = created;
  }
  void init(Feed feed) {
    ASSERT_EQ(0, owner_->init());
    if (feed == Feed::kReplay) {
      ASSERT_EQ(0, owner_->enable(kGestureFeature));
    }
  }
  void deinit() {
    ASSERT_EQ(0, owner_->deinit());
    deinitDone_ = true;
  }

  // Starts kGestures deliveries to the client by feed (a replay starts at init).
  void start(Feed feed) {
    client_ = owner_.get();
    if (feed == Feed::kDeliver) {
      feeding_ = std::thread([this] { delivered_ = deliver(); });
    } else if (feed == Feed::kStream) {
      zsim_stream_config config{};
      config.client = client_;
      config.record = &record_;
      config.id = 4;
      config.count = kGestures;
      stream_ = zsim_stream_start(&config);
      ASSERT_NE(nullptr, stream_);
    }
  }

  // zsim_deliver of kGestures records to the client, with the probe's hooks; its result.
  int deliver() {
    std::vector<const void*> records(kGestures, &record_);
    zsim_delivery delivery{};
    delivery.client = client_;
    delivery.records = records.data();
    delivery.record_count = records.size();
    delivery.attach_to_vm = true;
    delivery.before_first = &Probe::hook;
    delivery.after_last = &Probe::hook;
    delivery.hook_arg = &probe_;
    return zsim_deliver(&delivery);
  }

  // Waits until feed has ended; the callbacks it made, counted by the feed where it counts
  // them (zsim_deliver only says whether it ran).
  int finish(Feed feed) {
    int made = -1;
    if (feed == Feed::kDeliver) {
      feeding_.join();
      made = delivered_ == 0 ? probe_.callsNow() : -1;
    } else if (feed == Feed::kStream) {
      made = static_cast<int>(zsim_stream_join(stream_));
      stream_ = nullptr;
    } else {
      EXPECT_TRUE(eventually([] { return zsim_replay_running() == 0; }));
      made = probe_.callsNow();
    }
    return made;
  }

  zsim_delivery_state state() {
    zsim_delivery_state out{};
    EXPECT_TRUE(zsim_delivery_state_of(client_, &out)) << "the client is gone";
    return out;
  }

  testing_vm::Watchdog dog_{kBound};
  Probe probe_;
  android::sp<orvaLume::TouchManagerClient> owner_;
  const void* client_ = nullptr;
  bool deinitDone_ = false;
  GestureData record_{};
  std::thread feeding_;
  int delivered_ = -1;
  zsim_stream* stream_ = nullptr;
};

std::string feedName(const ::testing::TestParamInfo<Feed>& info) { return nameOf(info.param); }

// ---- Deliveries outside init..deinit are refused -----------------------------------------

// When the client is asked for a delivery: before its init, after its deinit, or after a
// callback of its own stopped it (its owner still holding it).
enum class Outside { kBeforeInit, kAfterDeinit, kStoppedInItsCallback };

struct Refusal {
  const char* name;
  const char* phrase;  // for messages: "a delivery to a client <phrase>"
  Outside when;
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class RefusedDelivery : public DeliveryEngineTest,
                        public ::testing::WithParamInterface<std::tuple<Refusal, Feed>> {};

TEST_P(RefusedDelivery, CallsNoCallbackAndNoHook) {
  const Refusal& r = std::get<0>(GetParam());
  const Feed feed = std::get<1>(GetParam());
  create(Feed::kDeliver);
  if (r.when != Outside::kBeforeInit) init(Feed::kDeliver);
  if (r.when == Outside::kAfterDeinit) deinit();
  if (r.when == Outside::kStoppedInItsCallback) {
    probe_.inFirstCallback = [this] { EXPECT_EQ(0, owner_->deinit()); };
    client_ = owner_.get();
    dog_.bound("a deinit from the client's own callback did not return",
               [this] { EXPECT_EQ(0, deliver()); });
    ASSERT_EQ(1, probe_.callsNow()) << "the delivery went on after its callback's deinit";
    deinitDone_ = true;
  }
  const int callsBefore = probe_.callsNow();
  const int hooksBefore = probe_.hooksRun;
  const std::string failure = std::string("a delivery to a client ") + r.phrase +
                              " was neither refused nor ended (it hangs)";
  dog_.bound(failure, [&] {
    start(feed);
    if (feed == Feed::kDeliver) {
      feeding_.join();
      EXPECT_EQ(-1, delivered_) << "a delivery to a client " << r.phrase << " was not refused";
    } else {
      EXPECT_EQ(0, finish(feed)) << "a stream delivered to a client " << r.phrase;
    }
  });
  EXPECT_EQ(callsBefore, probe_.callsNow()) << "a callback ran for a client " << r.phrase;
  EXPECT_EQ(hooksBefore, probe_.hooksRun) << "the hooks ran for a refused delivery";
}

constexpr Refusal kRefusals[] = {
    {"BeforeItsInit", "before its init", Outside::kBeforeInit},
    {"AfterItsDeinit", "after its deinit", Outside::kAfterDeinit},
    {"StoppedFromItsOwnCallback", "stopped from its own callback", Outside::kStoppedInItsCallback},
};

INSTANTIATE_TEST_SUITE_P(EachCaseAndFeed, RefusedDelivery,
                         ::testing::Combine(::testing::ValuesIn(kRefusals),
                                            ::testing::Values(Feed::kDeliver, Feed::kStream)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  nameOf(std::get<1>(info.param));
                         });

// ---- deinit waits for the callback under way ---------------------------------------------

class Fence : public DeliveryEngineTest, public ::testing::WithParamInterface<Feed> {};

// A callback is held while another thread deinits the client: the delivery counts in flight
// while its callback runs, the deinit waits for it, and no callback comes once it returns.
TEST_P(Fence, DeinitReturnsOnlyOnceTheCallbackUnderWayHasReturned) {
  const Feed feed = GetParam();
  create(feed);
  probe_.hold(true);
  init(feed);
  start(feed);
  dog_.bound("the feed's first callback never came", [this] { probe_.awaitCalls(1); });
  client_ = owner_.get();
  EXPECT_EQ(1, state().deliveries_in_flight)
      << "no delivery was counted in flight while its callback ran";

  std::mutex mutex;
  bool returned = false;
  int callsAtReturn = -1;
  std::thread deinitThread([&] {
    EXPECT_EQ(0, owner_->deinit());
    std::lock_guard<std::mutex> lock(mutex);
    returned = true;
    callsAtReturn = probe_.callsNow();
  });
  deinitDone_ = true;
  auto hasReturned = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return returned;
  };
  EXPECT_TRUE(eventually([&] { return state().deinits_waiting == 1 || hasReturned(); }));
  EXPECT_FALSE(hasReturned()) << "deinit returned while a callback was under way";

  probe_.hold(false);
  dog_.bound("deinit did not return once the callback under way had returned", [&] {
    deinitThread.join();
    EXPECT_EQ(1, finish(feed)) << "the feed went on after deinit";
  });
  EXPECT_EQ(callsAtReturn, probe_.callsNow()) << "a callback came after deinit had returned";
  EXPECT_EQ(0, state().deliveries_in_flight);
}

INSTANTIATE_TEST_SUITE_P(EachFeed, Fence,
                         ::testing::Values(Feed::kDeliver, Feed::kStream, Feed::kReplay), feedName);

// ---- A callback that stops its own client ------------------------------------------------

class OwnStop : public DeliveryEngineTest,
                public ::testing::WithParamInterface<std::tuple<Feed, bool>> {};

// The first callback deinits its client and, as a listener's release does, may drop the
// owner's reference too: deinit returns there without waiting for itself, the feed makes no
// further callback, and the client goes once the feed has done with it.
TEST_P(OwnStop, EndsTheFeedAfterThatCallbackAndTheClientGoesWithIt) {
  const Feed feed = std::get<0>(GetParam());
  const bool released = std::get<1>(GetParam());
  create(feed);
  bool deinitReturned = false;
  probe_.inFirstCallback = [&] {
    dog_.bound("deinit called from its own callback waited for itself", [&] {
      EXPECT_EQ(0, owner_->deinit());
      deinitReturned = true;
    });
    if (released) owner_.clear();
  };
  deinitDone_ = true;
  init(feed);
  start(feed);
  dog_.bound(
      std::string("the feed did not end after its callback had ") +
          (released ? "released" : "stopped") +
          " its client (a last reference dropped under the client's lock deadlocks its destructor)",
      [&] {
        probe_.awaitCalls(1);
        EXPECT_EQ(1, finish(feed)) << "callbacks after the client was stopped";
        EXPECT_TRUE(eventually([&] { return probe_.returnedNow() == 1; }));
        const size_t live = released ? 0 : 1;
        EXPECT_TRUE(eventually([&] { return zsim_live_clients() == live; }))
            << zsim_live_clients() << " clients live, not " << live;
      });
  EXPECT_TRUE(deinitReturned);
  if (feed == Feed::kDeliver) {
    EXPECT_EQ(2, probe_.hooksRun) << "the delivery's hooks";
  }
}

INSTANTIATE_TEST_SUITE_P(EachFeed, OwnStop,
                         ::testing::Combine(::testing::Values(Feed::kDeliver, Feed::kStream,
                                                              Feed::kReplay),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(nameOf(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) ? "AndReleased" : "OwnerKeepsIt");
                         });

}  // namespace
