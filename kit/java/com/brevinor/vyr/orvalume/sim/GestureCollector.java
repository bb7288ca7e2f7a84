package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;

import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.TimeUnit;

/**
 * A gesture listener that keeps every event it receives, in the order received, and lets a
 * test wait for them. Thread-safe: it may listen on the client's thread, on an executor, and
 * for several touch managers at once.
 *
 * <pre>
 * GestureCollector gestures = new GestureCollector();
 * manager.setGestureListener(gestures);
 * manager.enable(feature);
 * List&lt;TouchManager.GestureEvent&gt; events = gestures.await(3, 10, TimeUnit.SECONDS);
 * </pre>
 */
public final class GestureCollector implements TouchManager.GestureListener {
    private final List<TouchManager.GestureEvent> mEvents = new ArrayList<>(); // guarded by this
    private final long mReplayMark = SimulatedTouchDevice.replaysStarted();

    /** Makes a collector with no events. */
    public GestureCollector() {}

    /**
     * Keeps the event; called by the touch manager.
     *
     * @param manager the touch manager that received it
     * @param event the gesture
     */
    @Override
    public void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        synchronized (this) {
            mEvents.add(event);
        }
        // Outside the collector's lock: the waits block on the kit's change notification.
        ListenerCalls.get().collected();
    }

    /** @return the events received so far, in order; a fresh list */
    public synchronized List<TouchManager.GestureEvent> events() {
        return new ArrayList<>(mEvents);
    }

    /** @return how many events have come */
    public synchronized int count() {
        return mEvents.size();
    }

    /**
     * Waits until at least count events have come, and returns those received by then.
     * Fails as soon as no more can come: every replay begun since the collector was made has
     * ended, and so have the listener calls of their gestures on executors, with fewer than
     * count events come; and, under the kit's rule or extension, as soon as a listener of the
     * test has failed.
     *
     * @param count the events to wait for
     * @param timeout how long to wait at most
     * @param unit the unit of timeout
     * @return the events, in order; a fresh list
     * @throws AssertionError if fewer came, saying how many of how many and why no more
     *     come; also when the thread was interrupted (its interrupt status kept)
     * @throws NullPointerException if unit is null
     */
    public List<TouchManager.GestureEvent> await(int count, long timeout, TimeUnit unit) {
        Objects.requireNonNull(unit, "unit");
        long deadline = System.nanoTime() + unit.toNanos(timeout);
        ListenerCalls calls = ListenerCalls.get();
        while (true) {
            // Read before the checks: a change after them ends the block below at once.
            long version = calls.version();
            int came;
            synchronized (this) {
                came = mEvents.size();
                if (came >= count) {
                    return new ArrayList<>(mEvents);
                }
            }
            SimulatedTouchSession session = SimulatedTouchSession.holder();
            if (session != null) {
                AssertionError failure = session.pendingFailure();
                if (failure != null) {
                    throw failure;
                }
            }
            // Under the rule or extension, the replays of the test count; else those begun
            // since the collector was made.
            boolean begun = session != null ? session.replaysOfTheTest() > 0
                    : SimulatedTouchDevice.replaysStarted() > mReplayMark;
            // Nothing more comes once every replay has ended and no listener call of their
            // gestures is left in an executor, however many were delivered elsewhere.
            boolean over = begun && SimulatedTouchDevice.runningReplays() == 0
                    && ListenerCalls.get().unfinishedHandOvers() == 0;
            boolean late = System.nanoTime() - deadline >= 0;
            synchronized (this) {
                // Events that came since the count above, before the replays ended.
                came = mEvents.size();
                if (came >= count) {
                    return new ArrayList<>(mEvents);
                }
            }
            if (over || late) {
                String within = late ? Waits.describe(timeout, unit) : null;
                String counted = came + " of " + count + (count == 1 ? " gesture" : " gestures")
                        + " came to the collector" + (within == null ? "" : " within " + within);
                if (session != null) {
                    String why = over ? session.noMoreCome() : session.whyNotYet();
                    throw new AssertionError(counted + "; " + session.countedDelivered(
                            SimulatedTouchDevice.replayedGestureCount(), count) + "; "
                            + (why != null ? why : "no more can come: every replay ended"));
                }
                throw new AssertionError(counted + "; " + (over
                        ? "no more can come: every replay ended after "
                                + SimulatedTouchDevice.replayedGestureCount() + " gestures"
                        : SimulatedTouchDevice.runningReplays() + " replays still run"));
            }
            try {
                // A gesture collected, a listener call, a manager or a replay's change.
                calls.awaitChange(version, deadline - System.nanoTime());
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                throw new AssertionError("interrupted while waiting for " + count
                        + " gestures; " + came + " came");
            }
        }
    }
}
