// The drive: clocks and their participants, the advances that move them, and gestures
// performed on demand, with their C API (zuntsim/drive.h).
#include "sim_drive.h"

#include <zuntsim/drive.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "delivery_engine.h"
#include "gesture_script.h"
#include "sim_replay.h"

namespace zuntsim {

enum class Until { kTime, kNext, kEnd };

// Guarded by the drive's mutex.
struct ManualClock {
  // The test's clock, moved by its advances; else a perform's own, which its call moves in
  // real time at speed, and which leaves its participants to go on alone once the call returns.
  bool shared = true;
  double speed = std::numeric_limits<double>::infinity();
  std::chrono::steady_clock::time_point realStart;
  bool freeRunning = false;

  int64_t now = 0;
  bool advancing = false;  // one advance at a time
  uint64_t deliveries = 0;
  uint64_t lastId = 0;

  // The advance under way. Its steps are taken by whichever thread settles the clock last,
  // most often the participant that has just delivered: a replay goes on through all its
  // gestures due without handing each back to the advancing thread and waiting for it.
  enum class Phase { kStepping, kTimed, kDone };
  struct Advance {
    Phase phase = Phase::kDone;
    Until until = Until::kEnd;
    int64_t target = 0;
    const std::vector<std::shared_ptr<Participant>>* only = nullptr;  // null: all
    bool grantedOne = false;
    std::shared_ptr<Participant> timedFor;  // kTimed: its gesture is due later in real time
  } advance;
};

// Guarded by the drive's mutex.
struct Participant {
  enum class State { kBusy, kWaiting, kHeld };

  std::shared_ptr<ManualClock> clock;
  Replay* feature;  // lives while the participant does: its thread holds the client
  uint64_t id = 0;  // order of joining the clock
  bool performed = false;
  State state = State::kBusy;
  int64_t due = 0;
  uint64_t seq = 0;
  bool granted = false;
  bool stopped = false;
};

namespace {

thread_local bool tDriveThread = false;

struct Drive {
  std::mutex mutex;
  std::condition_variable changed;  // any participant or clock changed; every waiter rechecks
  std::vector<std::shared_ptr<Participant>> participants;  // of every clock, in order of joining
  // How long an advance waits for a delivery under way before it gives up; 0: without end.
  std::chrono::milliseconds bound{0};
};

Drive& drive() {
  static auto* instance = new Drive;  // outlives every delivering thread
  return *instance;
}

int64_t later(int64_t now, int64_t ns) {
  return ns > std::numeric_limits<int64_t>::max() - now ? std::numeric_limits<int64_t>::max()
                                                        : now + ns;
}

// A pause as the clock counts it, the script's own length: the speed paces only real time.
int64_t pauseNs(const ScriptGesture& gesture) { return int64_t{gesture.pauseMs} * 1000000; }

// When a perform's own clock reaches ns, at its speed; far in the future for a long pause.
std::chrono::steady_clock::time_point realTimeOf(const ManualClock& clock, int64_t ns) {
  if (std::isinf(clock.speed)) return clock.realStart;
  constexpr double kLongestNs = 1e17;  // as a replay's pause: forever to any test
  const double scaled = std::min(static_cast<double>(ns) / clock.speed, kLongestNs);
  return clock.realStart + std::chrono::nanoseconds(static_cast<int64_t>(scaled));
}

// Held, not only named: a participant that has left must not be taken for a new one at its
// address.
using Participants = std::vector<std::shared_ptr<Participant>>;

bool among(const Participants* only, const Participant* p) {
  return only == nullptr ||
         std::any_of(only->begin(), only->end(), [p](const auto& mine) { return mine.get() == p; });
}

// Under the drive's mutex from here on.

bool settled(const ManualClock* clock) {
  const auto& all = drive().participants;
  return std::none_of(all.begin(), all.end(), [clock](const auto& p) {
    return p->clock.get() == clock && p->state == Participant::State::kBusy;
  });
}

// The participant of clock whose gesture comes first, among only's when given.
const std::shared_ptr<Participant>* nextDue(const ManualClock* clock, const Participants* only) {
  const std::shared_ptr<Participant>* first = nullptr;
  for (const auto& p : drive().participants) {
    if (p->clock.get() != clock || p->state != Participant::State::kWaiting || p->stopped) continue;
    if (!among(only, p.get())) continue;
    if (first == nullptr ||
        std::tie(p->due, p->seq, p->id) < std::tie((*first)->due, (*first)->seq, (*first)->id)) {
      first = &p;
    }
  }
  return first;
}

void countStates(const ManualClock* clock, const Participants* only, size_t& waiting,
                 size_t& held) {
  waiting = 0;
  held = 0;
  for (const auto& p : drive().participants) {
    if (p->clock.get() != clock) continue;
    if (!among(only, p.get())) continue;
    if (p->state == Participant::State::kWaiting && !p->stopped) ++waiting;
    if (p->state == Participant::State::kHeld && !p->stopped) ++held;
  }
}

// The advance under way on clock takes its next step, once every participant has settled:
// it grants the next gesture due (until kTime: by its target; kNext: the first only), or ends.
// Called by each thread that settles a participant, and by the advancing thread; self, the
// caller's own participant or null, needs no waking when granted.
void step(ManualClock& clock, const Participant* self) {
  ManualClock::Advance& a = clock.advance;
  if (!clock.advancing || a.phase != ManualClock::Phase::kStepping || !settled(&clock)) return;
  const std::shared_ptr<Participant>* next =
      a.until == Until::kNext && a.grantedOne ? nullptr : nextDue(&clock, a.only);
  Participant* p = next != nullptr ? next->get() : nullptr;
  if (p == nullptr || (a.until == Until::kTime && p->due > a.target)) {
    if (a.until == Until::kTime && a.target > clock.now) clock.now = a.target;
    a.phase = ManualClock::Phase::kDone;
    drive().changed.notify_all();
    return;
  }
  if (p->due > clock.now) {
    // A perform's own clock at a finite speed: the advancing thread waits the real time.
    if (!clock.shared && std::chrono::steady_clock::now() < realTimeOf(clock, p->due)) {
      a.phase = ManualClock::Phase::kTimed;
      a.timedFor = *next;
      drive().changed.notify_all();
      return;
    }
    clock.now = p->due;
  }
  p->granted = true;
  p->state = Participant::State::kBusy;
  a.grantedOne = true;
  if (p != self) drive().changed.notify_all();
}

// Grants the gestures of clock due by target (until kTime; INT64_MIN: its time now), the
// next one (kNext) or all (kEnd), one at a time, each once every participant has settled;
// the deliveries made meanwhile.
uint64_t advance(std::unique_lock<std::mutex>& lock, ManualClock& clock, Until until,
                 int64_t target, const Participants* only, bool* unsettled = nullptr) {
  Drive& d = drive();
  d.changed.wait(lock, [&clock] { return !clock.advancing; });
  clock.advancing = true;
  const uint64_t start = clock.deliveries;
  if (until == Until::kTime && target == std::numeric_limits<int64_t>::min()) target = clock.now;
  ManualClock::Advance& a = clock.advance;
  a = ManualClock::Advance{ManualClock::Phase::kStepping, until, target, only, false, nullptr};
  const auto stepped = [&a] { return a.phase != ManualClock::Phase::kStepping; };
  for (;;) {
    step(clock, nullptr);
    if (d.bound.count() == 0) {
      d.changed.wait(lock, stepped);
    } else {
      // Given up only when no delivery returned for a whole bound: a callback that never
      // returns (the test is told), not a long run of quick ones. The rest goes on alone.
      uint64_t seen = clock.deliveries;
      while (!d.changed.wait_for(lock, d.bound, stepped) && clock.deliveries != seen) {
        seen = clock.deliveries;
      }
      if (!stepped()) {
        if (unsettled != nullptr) *unsettled = true;
        a.phase = ManualClock::Phase::kDone;
        break;
      }
    }
    if (a.phase == ManualClock::Phase::kDone) break;
    const std::shared_ptr<Participant> p = std::move(a.timedFor);
    a.timedFor = nullptr;
    // A stop ends the wait: the client's deinit waits for no pause.
    d.changed.wait_until(lock, realTimeOf(clock, p->due), [&p] { return p->stopped; });
    a.phase = ManualClock::Phase::kStepping;
  }
  a.only = nullptr;
  clock.advancing = false;
  d.changed.notify_all();
  return clock.deliveries - start;
}

// The test's clock, or null when it is off.
std::shared_ptr<ManualClock> testClock() {
  std::lock_guard<std::mutex> lock(replays().mutex);
  return replays().pace.clock;
}

int advanceTestClock(Until until, int64_t target, zsim_advance* out) {
  if (onReplayThread() || onDriveThread()) return ZSIM_DRIVE_ON_DELIVERY_THREAD;
  const std::shared_ptr<ManualClock> clock = testClock();
  if (clock == nullptr) return ZSIM_DRIVE_NO_CLOCK;
  std::unique_lock<std::mutex> lock(drive().mutex);
  if (until == Until::kTime) target = later(clock->now, target);
  zsim_advance result{};
  bool unsettled = false;
  result.delivered = advance(lock, *clock, until, target, nullptr, &unsettled);
  result.now_ns = clock->now;
  countStates(clock.get(), nullptr, result.waiting, result.held);
  if (out != nullptr) *out = result;
  return unsettled ? ZSIM_DRIVE_UNSETTLED : ZSIM_DRIVE_OK;
}

// The script reader, for gestures that may come without the feature that a replayed script
// needs: when the text alone is refused, it is read again after a feature of its own; the
// reader's first message stands when that is refused too.
bool parseGestures(std::string_view name, std::string_view text, GestureScript& script,
                   std::string& error) {
  if (parseGestureScript(name, text.data(), text.size(), script, error)) return true;
  const std::string withFeature = "feature -2147483648 supported gestures\n" + std::string(text);
  GestureScript retried;
  std::string ignored;
  if (!parseGestureScript(name, withFeature.data(), withFeature.size(), retried, ignored)) {
    return false;
  }
  script = std::move(retried);
  return true;
}

// The gesture's turn on the participant's clock, and the hold of its feature after it: a
// gesture disabled past its time waits, once enabled, for the clock's next grant.
bool turnOf(Participant& p, int64_t pause, uint64_t seq) {
  if (!awaitGrant(p, pause, seq)) return false;
  for (;;) {
    uint64_t changes = 0;
    if (p.feature->gesturesEnabledNow(changes)) return true;
    if (!holdWhileDisabled(p) || !awaitGrant(p, 0, seq)) return false;
  }
}

struct Recipient {
  Claim claim;
  Replay* replay;
};

// A perform's gestures for one client, handed to one of that client's performers.
struct PerformJob {
  Claim claim;
  std::shared_ptr<const GestureScript> script;
  std::shared_ptr<Participant> participant;
};

// A delivering thread of one client's for its performs, attached to the VM once and kept
// between them: starting a thread and attaching it costs more than a perform of a gesture.
// Idle, it holds no claim, so that a deinit does not wait for it until it has work; its
// client's replay retires it when stopping, and it ends once idle, out of the VM before
// its last claim is dropped.
struct Performer {
  const Replay* replay = nullptr;
  // Guarded by Performers::mutex.
  std::condition_variable wake;
  std::unique_ptr<PerformJob> job;  // handed to it and not yet taken
  bool busy = false;                // a job handed to it has not ended
  bool retired = false;
  bool ended = false;  // out of the VM, and no longer listed
};

// Lock order: taken with no other of the simulated client's locks held.
struct Performers {
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<std::shared_ptr<Performer>> all;
};

Performers& performers() {
  static auto* instance = new Performers;  // outlives every performer
  return *instance;
}

thread_local const Performer* tPerformer = nullptr;

// Delivers the job's gestures on the calling thread, in turn on the participant's clock.
void deliverJob(PerformJob& job) {
  Participant& p = *job.participant;
  orvaLume::ITouchManagerClient::GestureData record;
  for (size_t i = 0; i < job.script->gestures.size(); ++i) {
    job.script->recordOf(i, record);
    if (!turnOf(p, pauseNs(job.script->gestures[i]), i)) return;
    if (!job.claim.deliver(&record)) return;
    countDelivery(p);
  }
}

bool clientStopped(const Claim& claim) {
  std::lock_guard<std::mutex> lock(sim().mutex);
  return claim.client()->stopped;
}

// The performer's loop: each job handed to it, until it is retired while idle or its
// client stops. Its last claim, if any, goes to last, which the engine drops once the
// thread is out of the VM: a deinit waiting for it waits for that too.
void performJobs(const std::shared_ptr<Performer>& performer, Claim& last) {
  markDriveThread();
  tPerformer = performer.get();
  Performers& all = performers();
  std::unique_lock<std::mutex> lock(all.mutex);
  for (;;) {
    performer->wake.wait(lock,
                         [&performer] { return performer->job != nullptr || performer->retired; });
    if (performer->job == nullptr) return;
    std::unique_ptr<PerformJob> job = std::move(performer->job);
    lock.unlock();
    deliverJob(*job);
    const bool stopped = clientStopped(job->claim);
    lock.lock();
    // Idle before the perform can return (once its participant has left): the client's next
    // perform finds this thread.
    performer->busy = false;
    const bool ending = stopped || performer->retired;
    performer->retired = ending;
    lock.unlock();
    leaveClock(job->participant);
    if (ending) {
      last = std::move(job->claim);
      return;
    }
    job.reset();  // drops the claim
    lock.lock();
  }
}

// Hands job to an idle performer of replay's client, or else to a new one.
void handToPerformer(JavaVM* vm, const Replay* replay, std::unique_ptr<PerformJob> job) {
  Performers& all = performers();
  std::shared_ptr<Performer> performer;
  {
    std::lock_guard<std::mutex> lock(all.mutex);
    for (const auto& candidate : all.all) {
      if (candidate->replay == replay && !candidate->busy && !candidate->retired) {
        performer = candidate;
        break;
      }
    }
    if (performer != nullptr) {
      performer->job = std::move(job);
      performer->busy = true;
    }
  }
  if (performer != nullptr) {
    performer->wake.notify_one();
    return;
  }
  // None idle (none yet, or each still has gestures left to the clock or held): a new one,
  // so that a perform never waits behind another's pauses.
  performer = std::make_shared<Performer>();
  performer->replay = replay;
  performer->job = std::move(job);
  performer->busy = true;
  {
    std::lock_guard<std::mutex> lock(all.mutex);
    all.all.push_back(performer);
  }
  startDeliveryThread(
      "zuntsim-perform", vm, Claim(), [performer](Claim& last) { performJobs(performer, last); },
      [performer] {
        Performers& all = performers();
        std::unique_ptr<PerformJob> untaken;  // when the thread could not attach
        {
          std::lock_guard<std::mutex> lock(all.mutex);
          performer->ended = true;
          untaken = std::move(performer->job);
          all.all.erase(std::remove(all.all.begin(), all.all.end(), performer), all.all.end());
        }
        all.ended.notify_all();
        if (untaken != nullptr) leaveClock(untaken->participant);
      })
      .detach();
}

// Retires the performers of replay's client, and waits for those idle to end, except the
// caller's own, which ends on its return to its loop.
void retirePerformers(const Replay* replay) {
  Performers& all = performers();
  std::unique_lock<std::mutex> lock(all.mutex);
  std::vector<std::shared_ptr<Performer>> idle;
  for (const auto& performer : all.all) {
    if (performer->replay != replay) continue;
    performer->retired = true;
    performer->wake.notify_one();
    if (!performer->busy && performer.get() != tPerformer) idle.push_back(performer);
  }
  all.ended.wait(lock, [&idle] {
    return std::all_of(idle.begin(), idle.end(), [](const auto& p) { return p->ended; });
  });
}

}  // namespace

std::shared_ptr<Participant> joinClock(const std::shared_ptr<ManualClock>& clock, Replay* feature) {
  auto p = std::make_shared<Participant>();
  p->clock = clock;
  p->feature = feature;
  std::lock_guard<std::mutex> lock(drive().mutex);
  p->id = ++clock->lastId;
  drive().participants.push_back(p);
  return p;
}

void leaveClock(const std::shared_ptr<Participant>& participant) {
  std::lock_guard<std::mutex> lock(drive().mutex);
  auto& all = drive().participants;
  all.erase(std::remove(all.begin(), all.end(), participant), all.end());
  step(*participant->clock, nullptr);
}

bool awaitGrant(Participant& p, int64_t pause, uint64_t seq) {
  Drive& d = drive();
  std::unique_lock<std::mutex> lock(d.mutex);
  ManualClock& clock = *p.clock;
  if (!clock.freeRunning) {
    p.due = later(clock.now, pause);
    p.seq = seq;
    p.granted = false;
    p.state = Participant::State::kWaiting;
    step(clock, &p);
    d.changed.wait(lock, [&p, &clock] { return p.granted || p.stopped || clock.freeRunning; });
    p.state = Participant::State::kBusy;
    if (p.granted || p.stopped) {
      p.granted = false;
      return !p.stopped;
    }
  }
  // A perform's own clock after its call returned: the participant waits its pause alone.
  const auto when = std::isinf(clock.speed)
                        ? std::chrono::steady_clock::now()
                        : std::chrono::steady_clock::now() +
                              std::chrono::nanoseconds(static_cast<int64_t>(
                                  std::min(static_cast<double>(pause) / clock.speed, 1e17)));
  d.changed.wait_until(lock, when, [&p] { return p.stopped; });
  return !p.stopped;
}

bool holdWhileDisabled(Participant& p) {
  Drive& d = drive();
  for (;;) {
    uint64_t changes = 0;
    const bool enabled = p.feature->gesturesEnabledNow(changes);
    std::unique_lock<std::mutex> lock(d.mutex);
    if (p.stopped) return false;
    if (enabled) return true;
    // Enabled since it was read: read it again. Else an enable from now on finds it held.
    if (p.feature->featureChanges() != changes) continue;
    p.state = Participant::State::kHeld;
    step(*p.clock, nullptr);
    d.changed.wait(lock, [&p] { return p.state != Participant::State::kHeld || p.stopped; });
    p.state = Participant::State::kBusy;
  }
}

void countDelivery(Participant& participant) {
  std::lock_guard<std::mutex> lock(drive().mutex);
  ++participant.clock->deliveries;
}

void gestureFeatureChanged(const Replay* replay) {
  Drive& d = drive();
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    // Busy from now on, so that no advance goes past them before they are on their way.
    for (const auto& p : d.participants) {
      if (p->feature == replay && p->state == Participant::State::kHeld) {
        p->state = Participant::State::kBusy;
      }
    }
  }
  d.changed.notify_all();
}

void replayStopping(const Replay* replay) {
  Drive& d = drive();
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    for (const auto& p : d.participants) {
      if (p->feature == replay) p->stopped = true;
    }
  }
  d.changed.notify_all();
  retirePerformers(replay);
}

bool onDriveThread() { return tDriveThread; }
void markDriveThread() { tDriveThread = true; }

void resetDrive() {
  Drive& d = drive();
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    d.bound = std::chrono::milliseconds(0);
    for (const auto& p : d.participants) {
      if (p->performed) p->stopped = true;
    }
  }
  d.changed.notify_all();
}

}  // namespace zuntsim

extern "C" {

void zsim_drive_set_bound(uint32_t ms) {
  std::lock_guard<std::mutex> lock(zuntsim::drive().mutex);
  zuntsim::drive().bound = std::chrono::milliseconds(ms);
}

void zsim_clock_set_manual(bool manual) {
  std::lock_guard<std::mutex> lock(zuntsim::replays().mutex);
  auto& clock = zuntsim::replays().pace.clock;
  if (!manual) {
    clock.reset();
  } else if (clock == nullptr) {
    clock = std::make_shared<zuntsim::ManualClock>();
  }
}

int zsim_clock_now(int64_t* now_ns) {
  const std::shared_ptr<zuntsim::ManualClock> clock = zuntsim::testClock();
  if (clock == nullptr) return ZSIM_DRIVE_NO_CLOCK;
  std::lock_guard<std::mutex> lock(zuntsim::drive().mutex);
  *now_ns = clock->now;
  return ZSIM_DRIVE_OK;
}

int zsim_clock_advance_by(int64_t ns, zsim_advance* out) {
  if (ns < 0) return ZSIM_DRIVE_NEGATIVE_TIME;
  return zuntsim::advanceTestClock(zuntsim::Until::kTime, ns, out);
}

int zsim_clock_advance_to_next(zsim_advance* out) {
  return zuntsim::advanceTestClock(zuntsim::Until::kNext, 0, out);
}

int zsim_clock_advance_to_end(zsim_advance* out) {
  return zuntsim::advanceTestClock(zuntsim::Until::kEnd, 0, out);
}

int zsim_perform_text(const char* name, size_t name_length, const char* text, size_t text_length,
                      zsim_perform_result* out, char* error, size_t error_size) {
  using zuntsim::Participant;
  zsim_perform_result result{};
  if (out != nullptr) *out = result;
  if (zuntsim::onReplayThread() || zuntsim::onDriveThread()) return ZSIM_DRIVE_ON_DELIVERY_THREAD;
  auto script = std::make_shared<zuntsim::GestureScript>();
  std::string message;
  if (!zuntsim::parseGestures(std::string_view(name, name_length),
                              std::string_view(text, text_length), *script, message)) {
    if (error != nullptr && error_size > 0) {
      (void)snprintf(error, error_size, "%s", message.c_str());  // cut to fit, as documented
    }
    return ZSIM_DRIVE_BAD_SCRIPT;
  }

  std::vector<zuntsim::Recipient> recipients;
  size_t withScript = 0;
  {
    std::lock_guard<std::mutex> lock(zuntsim::sim().mutex);
    for (zuntsim::SimClient* client : zuntsim::sim().live) {
      if (!client->initialized || client->stopped) continue;
      ++result.clients;
      zuntsim::Replay* replay = client->replayOrNull();
      if (replay == nullptr) continue;
      ++withScript;
      uint64_t changes = 0;
      if (!replay->gesturesEnabledNow(changes)) continue;
      recipients.push_back({zuntsim::Claim::ofLocked(client), replay});
    }
  }
  result.recipients = recipients.size();
  if (out != nullptr) *out = result;
  if (recipients.empty()) {
    return result.clients == 0 ? ZSIM_DRIVE_NO_CLIENT
           : withScript == 0   ? ZSIM_DRIVE_NO_SCRIPT
                               : ZSIM_DRIVE_NOT_ENABLED;
  }
  JavaVM* vm = zuntsim::processVm();
  if (vm == nullptr) return ZSIM_DRIVE_NO_VM;

  std::shared_ptr<zuntsim::ManualClock> clock;
  {
    std::lock_guard<std::mutex> lock(zuntsim::replays().mutex);
    clock = zuntsim::replays().pace.clock;
    if (clock == nullptr) {
      clock = std::make_shared<zuntsim::ManualClock>();
      clock->shared = false;
      clock->speed = zuntsim::replays().pace.speed;
      clock->realStart = std::chrono::steady_clock::now();
    }
  }

  zuntsim::Participants own;
  for (zuntsim::Recipient& recipient : recipients) {
    std::shared_ptr<Participant> p = zuntsim::joinClock(clock, recipient.replay);
    // A deinit since the claim was taken may have stopped the participants before this one
    // joined: it ends as they did.
    const bool stopped = zuntsim::clientStopped(recipient.claim);
    {
      std::lock_guard<std::mutex> lock(zuntsim::drive().mutex);
      p->performed = true;
      if (stopped) p->stopped = true;
    }
    own.push_back(p);
    // Each client a thread of its own, as a replay: a listener of one that releases another
    // then waits only for that one's thread.
    zuntsim::handToPerformer(vm, recipient.replay,
                             std::make_unique<zuntsim::PerformJob>(zuntsim::PerformJob{
                                 std::move(recipient.claim), script, std::move(p)}));
  }

  std::unique_lock<std::mutex> lock(zuntsim::drive().mutex);
  bool unsettled = false;
  if (clock->shared) {
    // Those before the first pause now; the rest on the clock.
    result.delivered = zuntsim::advance(lock, *clock, zuntsim::Until::kTime,
                                        std::numeric_limits<int64_t>::min(), &own, &unsettled);
  } else {
    result.delivered = zuntsim::advance(lock, *clock, zuntsim::Until::kEnd, 0, &own, &unsettled);
    // Gestures still held go on alone once enabled.
    clock->freeRunning = true;
    zuntsim::drive().changed.notify_all();
  }
  // Own participants that have left are no longer listed: only the live ones are counted.
  zuntsim::countStates(clock.get(), &own, result.waiting, result.held);
  if (out != nullptr) *out = result;
  return unsettled ? ZSIM_DRIVE_UNSETTLED : ZSIM_DRIVE_OK;
}

}  // extern "C"
