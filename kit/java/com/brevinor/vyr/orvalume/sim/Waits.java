package com.brevinor.vyr.orvalume.sim;

import java.util.Locale;
import java.util.Objects;
import java.util.concurrent.TimeUnit;

/**
 * The waits of a test and what they say when they fail. A wait counts work done: a gesture
 * counts once its delivery has returned and, when its listener runs on an executor, once
 * that listener call has ended. It fails at once when a listener has failed or no more
 * can come, and at its timeout with where the replays are.
 */
final class Waits {
    private final SimulatedTouchSession mSession;
    private final ListenerCalls mCalls = ListenerCalls.get();

    Waits(SimulatedTouchSession session) {
        mSession = session;
    }

    /** The test's gestures whose delivery and listener call have ended. */
    long doneGestures() {
        // Read in this order: a gesture handed over after the count is in neither.
        long delivered = SimulatedTouchDevice.replayedGestureCount();
        return Math.max(0, delivered - mCalls.unfinishedHandOvers());
    }

    void awaitGestures(int count, long timeout, TimeUnit unit) {
        Objects.requireNonNull(unit, "unit");
        mSession.script();
        long deadline = System.nanoTime() + unit.toNanos(timeout);
        while (true) {
            long version = mCalls.version();
            long done = doneGestures();
            if (done >= count) {
                return;
            }
            AssertionError failure = mCalls.firstFailure();
            if (failure != null) {
                throw failure;
            }
            String over = noMoreCome();
            if (over != null) {
                // Read again: the last gestures may have come since the count above, and
                // every one has been counted by the time its replay has ended.
                done = doneGestures();
                if (done >= count) {
                    return;
                }
                throw new AssertionError(counted(done, count, null) + "; " + over);
            }
            if (System.nanoTime() - deadline >= 0) {
                throw new AssertionError(counted(done, count, describe(timeout, unit)) + "; "
                        + whyNotYet());
            }
            awaitChange(version, deadline);
        }
    }

    void awaitReplayEnd(long timeout, TimeUnit unit) {
        Objects.requireNonNull(unit, "unit");
        mSession.script();
        long deadline = System.nanoTime() + unit.toNanos(timeout);
        while (true) {
            long version = mCalls.version();
            AssertionError failure = mCalls.firstFailure();
            if (failure != null) {
                throw failure;
            }
            if (mSession.replaysOfTheTest() > 0 && SimulatedTouchDevice.runningReplays() == 0
                    && mCalls.unfinishedHandOvers() == 0) {
                return;
            }
            if (System.nanoTime() - deadline >= 0) {
                throw new AssertionError("the replay did not end within "
                        + describe(timeout, unit) + ": " + doneGestures()
                        + " gestures came; " + whyNotYet());
            }
            awaitChange(version, deadline);
        }
    }

    // Blocks until a listener, a manager or the client's replay changes something.
    private void awaitChange(long version, long deadline) {
        try {
            mCalls.awaitChange(version, deadline - System.nanoTime());
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError("interrupted while waiting for the replay");
        }
    }

    // "2 of 5 gestures came within 1 second (the script holds 3 gestures a touch manager)"
    String counted(long delivered, long count, String within) {
        return counted(delivered, count, within, "came");
    }

    // The same with another verb than "came": "3 of 5 gestures delivered (...)".
    String counted(long delivered, long count, String within, String verb) {
        SimulatedTouchDevice.Script script = mSession.script();
        int passes = mSession.passes();
        long holds = (long) script.getGestureCount() * passes;
        return delivered + " of " + count + (count == 1 ? " gesture" : " gestures") + " " + verb
                + (within == null ? "" : " within " + within)
                + " (the script " + mSession.name()
                + (passes == 1 ? " holds " : " and its " + passes + " passes hold ")
                + holds + (holds == 1 ? " gesture" : " gestures") + " for each touch manager)";
    }

    // Why no more gestures can come, or null while some may.
    String noMoreCome() {
        if (mSession.replaysOfTheTest() == 0 || SimulatedTouchDevice.runningReplays() > 0
                || mCalls.unfinishedHandOvers() > 0 || mCalls.firstFailure() != null) {
            return null;
        }
        boolean stopped = false;
        int live = 0;
        long holds = (long) mSession.script().getGestureCount() * mSession.passes();
        for (ReplayStatus status : SimulatedTouchDevice.replayStatuses()) {
            live++;
            stopped |= status.mStopRequested && status.mDelivered < holds;
        }
        if (stopped) {
            return "no more can come: the replay was stopped before its last gesture";
        }
        if (live == 0) {
            return "no more can come: every touch manager of the test was released";
        }
        return "no more can come: the replay ended after its last pass";
    }

    // Where the replays and the listeners are while more may come.
    String whyNotYet() {
        if (mSession.replaysOfTheTest() == 0) {
            return "no replay began: the test made no touch manager";
        }
        ListenerCalls.Call call = mCalls.runningCall();
        if (call != null) {
            return "a gesture listener on thread \"" + call.mThread.getName()
                    + "\" has not returned from " + call.mEvent + ", at "
                    + BoundedCleanup.topFrames(call.mThread.getStackTrace());
        }
        int queued = mCalls.queuedOfTheTest();
        if (queued > 0) {
            return queued + (queued == 1 ? " gesture waits" : " gestures wait")
                    + " in the listener's executor, not yet run";
        }
        for (ReplayStatus status : SimulatedTouchDevice.replayStatuses()) {
            switch (status.mPhase) {
                case ReplayStatus.STARTING:
                    return "the replay has not reached its first gesture";
                case ReplayStatus.HOLDING: {
                    SimulatedTouchDevice.Script script = mSession.script();
                    String feature = script.hasGestureFeature()
                            ? "gesture feature " + script.getGestureFeature() : "gesture feature";
                    return "the replay waits for its " + feature + " to be enabled, "
                            + (status.mDelivered == 0 ? "which was never enabled"
                                    : "which was disabled after " + status.mDelivered
                                            + " gestures");
                }
                case ReplayStatus.PAUSING:
                    return "the replay waits out the pause before gesture " + (status.mGesture + 1)
                            + " of pass " + (status.mPass + 1) + " (replay speed "
                            + mSession.speed() + ")";
                case ReplayStatus.DELIVERING:
                    return "a gesture listener has not returned from gesture "
                            + (status.mGesture + 1) + " of pass " + (status.mPass + 1);
                default:
                    break;
            }
        }
        String over = noMoreCome();
        return over != null ? over : "the gestures are still on their way";
    }

    static String describe(long timeout, TimeUnit unit) {
        String name = unit.toString().toLowerCase(Locale.ROOT);
        return timeout + " " + (timeout == 1 ? name.substring(0, name.length() - 1) : name);
    }
}
