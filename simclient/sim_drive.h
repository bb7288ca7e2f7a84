// The test's drive of the simulated client: a manual clock that the pauses of replays wait
// on instead of real time, and gestures delivered on demand. Every delivery that waits on a
// clock is a participant of it: a thread of the delivery engine's that holds its claim and
// goes on only when an advance grants it its next gesture, one participant at a time, so that
// every run delivers in the same order.
//
// Lock order: replays().mutex, Replay's mutex, ReplayProgress's mutex, Replays::changesMutex;
// sim().mutex before Replay's mutex; the drive's one mutex comes last of all: nothing is
// taken while it is held, and no callback runs under it. Nor under the mutex of the threads
// kept for performs.
#pragma once

#include <cstdint>
#include <memory>

namespace zuntsim {

class Replay;
struct ManualClock;

// One delivering thread's place on a clock.
struct Participant;

// The clock that replays started now wait on, or null when their pauses take real time.
std::shared_ptr<ManualClock> manualClockForNewReplays();

// Puts a thread that will deliver for feature's client on clock, busy until it first waits:
// an advance waits for it. The thread leaves with leaveClock.
std::shared_ptr<Participant> joinClock(const std::shared_ptr<ManualClock>& clock, Replay* feature);
void leaveClock(const std::shared_ptr<Participant>& participant);

// Waits until an advance grants the participant its gesture, due pause after the clock's time
// now, and counts it as the seq-th gesture of its thread (gestures due at the same instant go
// by that count, then by the order of joining). False once the participant is stopped.
bool awaitGrant(Participant& participant, int64_t pauseNs, uint64_t seq);

// Waits while the gesture feature of the participant's replay is disabled (an advance does not
// wait for it then); false once it is stopped.
bool holdWhileDisabled(Participant& participant);

// Counts a delivery whose callback has returned, for the advance under way.
void countDelivery(Participant& participant);

// What a replay tells the clocks: its gesture feature has been enabled (the participants it
// holds may go on), or it is being stopped or destroyed (they end, and so do the threads kept
// for its client's performs: those idle before this returns, except the caller's own).
void gestureFeatureChanged(const Replay* replay);
void replayStopping(const Replay* replay);

// Whether the calling thread delivers for a clock: an advance from it would wait for itself.
bool onDriveThread();
void markDriveThread();

// The device's reset: drops the gestures performed and not yet delivered.
void resetDrive();

}  // namespace zuntsim
