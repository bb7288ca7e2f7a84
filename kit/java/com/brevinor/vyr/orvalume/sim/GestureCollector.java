package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;

import java.time.Duration;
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

    /** Makes a collector with no events; it loads nothing. */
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
        Device.get().mCalls.collected();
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
     * Under the kit's rule or extension it is the test's own wait, counting this collector's
     * events: it fails as soon as no more can come (every replay of the test ended, and the
     * listener calls of their gestures on executors too) or a listener of the test has
     * failed. Outside a test it fails at the timeout, or once every replay begun since the
     * wait began has ended with fewer events come.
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
        await(count, unit.toNanos(timeout), Waits.describe(timeout, unit));
        return events();
    }

    /**
     * Waits as {@link #await(int, long, TimeUnit)} does.
     *
     * @param count the events to wait for
     * @param timeout how long to wait at most
     * @return the events, in order; a fresh list
     * @throws AssertionError as {@link #await(int, long, TimeUnit)}
     * @throws NullPointerException if timeout is null
     */
    public List<TouchManager.GestureEvent> await(int count, Duration timeout) {
        await(count, Waits.nanos(timeout), Waits.describe(timeout));
        return events();
    }

    private void await(int count, long nanos, String within) {
        Device device = Device.get();
        DeviceRun run = device.current();
        if (run != null) {
            run.waits().awaitCollected(this::count, count, nanos, within);
        } else {
            Waits.awaitOutsideATest(device.mCalls, this::count, count, nanos, within);
        }
    }
}
