package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;

import java.time.Duration;
import java.util.List;
import java.util.Locale;
import java.util.Objects;
import java.util.concurrent.TimeUnit;
import java.util.function.IntSupplier;

/**
 * The waits of a test and what they say when they fail: the handle's and a collector's are
 * one wait, counting different things. A wait counts work done: a gesture counts once its
 * listener call has ended, on the client's thread or on an executor. It fails at once when a
 * listener has failed or no more can come, and at its timeout with where the replays are.
 */
final class Waits {
    // How long a wait that has its gestures watches for their deliveries before it blocks.
    private static final long WATCH_NANOS = TimeUnit.MICROSECONDS.toNanos(50);

    private final DeviceRun mRun;
    private final ListenerCalls mCalls;

    Waits(DeviceRun run, ListenerCalls calls) {
        mRun = run;
        mCalls = calls;
    }

    /** What a wait counts, and how its failure names it. */
    private interface Goal {
        int reached();

        String counted(long reached, long count, String within);
    }

    List<TouchManager.GestureEvent> awaitGestures(int count, long nanos, String within) {
        mRun.checkOpen();
        long deadline = System.nanoTime() + nanos;
        await(new Goal() {
            @Override
            public int reached() {
                return mCalls.handledCount();
            }

            @Override
            public String counted(long reached, long count, String within) {
                return Waits.this.counted(reached, count, within, "came");
            }
        }, count, nanos, within);
        awaitDeliveriesReturned(deadline);
        return mCalls.handled();
    }

    // A listener on the client's thread has returned a moment before its delivery returns
    // to the device, which counts it then: the device's count is let catch up, within the
    // wait's time, so that what the test reads of the device next agrees with the wait.
    private void awaitDeliveriesReturned(long deadline) {
        // The delivery returns within microseconds of its listener: watching for it a little,
        // yielding the core, spares the test a wake-up through the replay's watch.
        long watchEnd = Math.min(deadline, System.nanoTime() + WATCH_NANOS);
        while (SimulatedTouchDevice.replayedGestureCount() < mCalls.handledDirectCount()
                && System.nanoTime() - watchEnd < 0) {
            Thread.yield();
        }
        while (true) {
            long version = mCalls.version();
            if (SimulatedTouchDevice.replayedGestureCount() >= mCalls.handledDirectCount()
                    || System.nanoTime() - deadline >= 0) {
                return;
            }
            awaitChange(version, deadline);
        }
    }

    /** A collector's wait under the test: the collector's count, with the test's reasons. */
    void awaitCollected(IntSupplier collected, int count, long nanos, String within) {
        mRun.checkOpen();
        await(new Goal() {
            @Override
            public int reached() {
                return collected.getAsInt();
            }

            @Override
            public String counted(long reached, long count, String within) {
                return reached + " of " + count + (count == 1 ? " gesture" : " gestures")
                        + " came to the collector" + (within == null ? "" : " within " + within)
                        + "; " + Waits.this.counted(mCalls.handledCount(), count, null,
                                "handled by the test's listeners");
            }
        }, count, nanos, within);
    }

    private void await(Goal goal, int count, long nanos, String within) {
        long deadline = System.nanoTime() + nanos;
        while (true) {
            long version = mCalls.version();
            long done = goal.reached();
            if (done >= count) {
                return;
            }
            AssertionError failure = mCalls.firstFailure();
            if (failure != null) {
                throw failure;
            }
            String stuck = stuckListener();
            if (stuck != null) {
                throw new AssertionError(goal.counted(done, count, null) + "; " + stuck + unheard());
            }
            String over = noMoreCome();
            if (over != null) {
                // Read again: the last gestures may have come since the count above, and
                // every one has been counted by the time its replay has ended.
                done = goal.reached();
                if (done >= count) {
                    return;
                }
                throw new AssertionError(goal.counted(done, count, null) + "; " + over
                        + unheard());
            }
            if (System.nanoTime() - deadline >= 0) {
                throw new AssertionError(goal.counted(done, count, within) + "; " + whyNotYet()
                        + unheard());
            }
            awaitChange(version, wakeFor(deadline));
        }
    }

    // A listener call of the test under way for longer than the cleanup's bound, which a
    // wait need not wait out: the test fails for it at its end anyway. Null when none is.
    String stuckListener() {
        ListenerCalls.Call call = mCalls.runningCall();
        long bound = mRun.configuration().cleanupNanos();
        if (call == null || System.nanoTime() - call.mSince < bound) {
            return null;
        }
        return notReturned(call, " within the cleanup timeout of "
                + BoundedCleanup.describe(bound));
    }

    // Where the oldest listener call of the test is, however long it has run, else why no
    // gesture has come yet.
    String running() {
        ListenerCalls.Call call = mCalls.runningCall();
        return call != null ? notReturned(call, "") : whyNotYet();
    }

    // "a gesture listener on thread "T" has not returned from E[ since], at FRAMES"
    private static String notReturned(ListenerCalls.Call call, String since) {
        return "a gesture listener on thread \"" + call.mThread.getName()
                + "\" has not returned from " + call.mEvent + since + ", at "
                + BoundedCleanup.topFrames(call.mThread.getStackTrace());
    }

    // The deadline of one block of a wait: its own, or sooner, when the oldest listener call
    // of the test passes the cleanup's bound.
    long wakeFor(long deadline) {
        ListenerCalls.Call call = mCalls.runningCall();
        if (call == null) {
            return deadline;
        }
        long stuckAt = call.mSince + mRun.configuration().cleanupNanos();
        return stuckAt - deadline < 0 ? stuckAt : deadline;
    }

    void awaitReplayEnd(long nanos, String within) {
        mRun.checkOpen();
        long deadline = System.nanoTime() + nanos;
        while (true) {
            long version = mCalls.version();
            AssertionError failure = mCalls.firstFailure();
            if (failure != null) {
                throw failure;
            }
            if (mRun.replaysOfTheTest() > 0 && SimulatedTouchDevice.runningReplays() == 0
                    && handOversElsewhere() == 0) {
                return;
            }
            String stuck = stuckListener();
            if (stuck != null) {
                throw new AssertionError("the replay did not end: " + mCalls.handledCount()
                        + " gestures came; " + stuck);
            }
            if (System.nanoTime() - deadline >= 0) {
                throw new AssertionError("the replay did not end within " + within + ": "
                        + mCalls.handledCount() + " gestures came; " + whyNotYet());
            }
            awaitChange(version, wakeFor(deadline));
        }
    }

    // Blocks until a listener, a manager or the client's replay changes something.
    private void awaitChange(long version, long deadline) {
        awaitChange(mCalls, version, deadline);
    }

    private static void awaitChange(ListenerCalls calls, long version, long deadline) {
        try {
            calls.awaitChange(version, deadline - System.nanoTime());
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError("interrupted while waiting for the replay");
        }
    }

    /**
     * A collector's wait outside any test: for its count, until the timeout or, once every
     * replay has ended with no listener call left on an executor, at once.
     */
    static void awaitOutsideATest(ListenerCalls calls, IntSupplier collected, int count,
            long nanos, String within) {
        long deadline = System.nanoTime() + nanos;
        while (true) {
            long version = calls.version();
            int came = collected.getAsInt();
            if (came >= count) {
                return;
            }
            // A manager whose feature is not enabled yet keeps its replay running.
            boolean over = SimulatedTouchDevice.replaysStarted() > 0
                    && SimulatedTouchDevice.runningReplays() == 0
                    && calls.unfinishedHandOvers() == 0;
            boolean late = System.nanoTime() - deadline >= 0;
            came = collected.getAsInt(); // what came before the replays ended counts
            if (came >= count) {
                return;
            }
            if (over || late) {
                throw new AssertionError(came + " of " + count
                        + (count == 1 ? " gesture" : " gestures") + " came to the collector"
                        + (late ? " within " + within : "") + "; " + (over
                                ? "no more can come: every replay ended after "
                                        + SimulatedTouchDevice.replayedGestureCount() + " gestures"
                                : SimulatedTouchDevice.runningReplays() + " replays still run"));
            }
            awaitChange(calls, version, deadline);
        }
    }

    // "2 of 5 gestures came within 1 second (the script holds 3 gestures a touch manager)"
    private String counted(long delivered, long count, String within, String verb) {
        SimulatedTouchDevice.Script script = mRun.script();
        int passes = mRun.configuration().passes();
        long holds = (long) script.getGestureCount() * passes;
        return delivered + " of " + count + (count == 1 ? " gesture" : " gestures") + " " + verb
                + (within == null ? "" : " within " + within)
                + " (the script " + mRun.configuration().name()
                + (passes == 1 ? " holds " : " and its " + passes + " passes hold ")
                + holds + (holds == 1 ? " gesture" : " gestures") + " for each touch manager)";
    }

    // The gestures that went to nobody, which a failed wait names: the most common reason.
    private String unheard() {
        long unheard = mCalls.unheardOfTheTest();
        return unheard == 0 ? "" : "; " + unheardLine(unheard);
    }

    static String unheardLine(long unheard) {
        return unheard + (unheard == 1 ? " gesture" : " gestures")
                + " reached a TouchManager with no listener (set the listener before enable)";
    }

    // The test's gestures handed to an executor and not finished, but for those that wait
    // in the test's own executor, which only the test runs.
    private int handOversElsewhere() {
        return mCalls.unfinishedHandOvers() - mRun.queuedInTheTestsExecutor();
    }

    // Why no more gestures can come, or null while some may.
    String noMoreCome() {
        if (mRun.replaysOfTheTest() == 0 || SimulatedTouchDevice.runningReplays() > 0
                || handOversElsewhere() > 0 || mCalls.runningCall() != null
                || mCalls.firstFailure() != null) {
            return null;
        }
        int own = mRun.queuedInTheTestsExecutor();
        if (own > 0) {
            return "no more can come: " + own + (own == 1 ? " gesture waits" : " gestures wait")
                    + " in the test's executor(), which runs them at runQueued()";
        }
        boolean stopped = false;
        int live = 0;
        long holds = (long) mRun.script().getGestureCount() * mRun.configuration().passes();
        for (ReplayStatus status : mRun.replayStatuses()) {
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
        if (mRun.replaysOfTheTest() == 0) {
            return "no replay began: the test made no touch manager";
        }
        ListenerCalls.Call call = mCalls.runningCall();
        if (call != null) {
            return notReturned(call, "");
        }
        int queued = mCalls.queuedOfTheTest();
        if (queued > 0) {
            return queued + (queued == 1 ? " gesture waits" : " gestures wait")
                    + " in the listener's executor, not yet run";
        }
        for (ReplayStatus status : mRun.replayStatuses()) {
            switch (status.mPhase) {
                case ReplayStatus.STARTING:
                    return "the replay has not reached its first gesture";
                case ReplayStatus.HOLDING: {
                    SimulatedTouchDevice.Script script = mRun.script();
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
                            + mRun.configuration().speed() + ")";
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

    static String describe(Duration timeout) {
        return BoundedCleanup.describe(nanos(timeout));
    }

    static long nanos(Duration timeout) {
        Objects.requireNonNull(timeout, "timeout");
        try {
            return Math.max(0, timeout.toNanos());
        } catch (ArithmeticException e) {
            return timeout.isNegative() ? 0 : Long.MAX_VALUE;
        }
    }
}
