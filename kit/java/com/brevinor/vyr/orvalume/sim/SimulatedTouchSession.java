package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;

import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.TimeUnit;

/**
 * One test's handle on the simulated touch device, which the JUnit 4 rule
 * ({@code touch.session()}) and the JUnit 5 extension (a parameter) give the test: its
 * script, its touch managers, its waits and its log. The adapter opens the device before the
 * test and closes it after; once the test has ended, every method throws
 * {@link IllegalStateException}.
 *
 * <p>What the test gets beside it:
 * <ul>
 * <li>Turns: tests in one VM take turns on the device, each holding it from before to
 *     after, so tests run in parallel in one VM wait for each other.
 * <li>Listener failures: an exception thrown by a gesture listener of any touch manager,
 *     on the client's thread or on any executor, fails the test, with that exception as the
 *     cause. {@code TouchManager} reports each listener call to the kit where it runs.
 * <li>A bounded cleanup: the stop of the replays, the listener calls under way or waiting
 *     in executors, and the release of every touch manager left set up (subclasses and
 *     those the test's own code made included) wait at most the cleanup timeout; past it
 *     the test fails naming the stuck thread and where it is, and no later test is held up
 *     by that thread.
 * <li>Faithful managers: the kit holds no strong reference to a manager the app made. One
 *     that the app drops is collected as on the device, its gestures reach no listener, and
 *     a test in which one was collected without {@code release()} fails, naming where it was
 *     made.
 * <li>A quiet log: the process's log lines are kept, not written, and shown with a failure.
 * </ul>
 *
 * <p>Its methods may be called from any thread of the test.
 */
public final class SimulatedTouchSession {
    /** The cleanup timeout unless set: how long a test's cleanup waits for the client. */
    public static final long DEFAULT_CLEANUP_TIMEOUT_SECONDS = 5;

    private final DeviceRun mRun;

    SimulatedTouchSession(DeviceRun run) {
        mRun = run;
    }

    /**
     * Returns what the test's script holds.
     *
     * @return the script loaded for the test
     * @throws IllegalStateException once the test has ended
     */
    public SimulatedTouchDevice.Script script() {
        return mRun.script();
    }

    /**
     * Makes a touch manager whose client replays the test's script; the kit releases it after
     * the test (the test may release it itself first).
     *
     * @return the touch manager
     * @throws IllegalStateException once the test has ended
     * @throws com.brevinor.vyr.orvalume.TouchException if the touch manager cannot be made
     */
    public TouchManager newTouchManager() {
        return mRun.newTouchManager();
    }

    /**
     * Returns the test's own touch manager, made at the first call, whose listener is
     * {@link #gestures()}; the kit releases it after the test. The JUnit 5 extension gives
     * the same one as a {@code TouchManager} parameter.
     *
     * @return the touch manager
     * @throws IllegalStateException once the test has ended
     * @throws com.brevinor.vyr.orvalume.TouchException if the touch manager cannot be made
     */
    public TouchManager manager() {
        return mRun.manager();
    }

    /**
     * Returns the test's own collector, the listener of {@link #manager()}. The JUnit 5
     * extension gives the same one as a {@code GestureCollector} parameter.
     *
     * @return the collector
     * @throws IllegalStateException once the test has ended
     */
    public GestureCollector gestures() {
        return mRun.gestures();
    }

    /**
     * Delivers the builder's gestures now, on the simulated client's own thread as on the
     * device, to every manager whose gesture feature is enabled, and returns once every
     * listener has finished with them (or queued them in the test's {@link #executor()}).
     * The builder's features are ignored; its pauses are kept as the replay keeps them: left
     * out at the default speed, scaled by {@code atSpeed}; under the
     * {@linkplain SimulatedTouchConfiguration#manualClock() manual clock} the gestures before
     * the first pause come now and the rest when the clock reaches them.
     *
     * @param gestures the gestures, as a builder makes them ({@code tap}, {@code swipe},
     *     {@code pinch}, {@code track} ...)
     * @return the gestures that reached listeners, in the order their calls ended
     * @throws AssertionError if a listener threw: the kit's failure of the test, with the
     *     listener's exception as its cause; or once a listener has not returned for the
     *     cleanup timeout, naming its thread and where it is
     * @throws IllegalStateException at once if no manager can receive them, saying which:
     *     none is set up, none has its gesture feature enabled, or none has a listener; also
     *     once the test has ended
     * @throws IllegalArgumentException if the builder's text is not a script
     */
    public List<TouchManager.GestureEvent> perform(GestureScriptBuilder gestures) {
        Objects.requireNonNull(gestures, "gestures");
        return mRun.perform(gestures);
    }

    /**
     * Moves the manual clock on by a time and delivers, in order, every gesture due by the
     * new time (at it included), as {@link #perform} returns them.
     *
     * @param time how far, not negative
     * @return the gestures that reached listeners
     * @throws AssertionError if a listener threw, as {@link #perform}
     * @throws IllegalStateException if the test's clock is not manual, or once it has ended
     * @throws IllegalArgumentException if time is negative
     */
    public List<TouchManager.GestureEvent> advanceBy(Duration time) {
        long nanos = Objects.requireNonNull(time, "time").isNegative() ? -1 : Waits.nanos(time);
        return mRun.advance(() -> DeviceDrive.advanceBy(nanos).mDelivered);
    }

    /**
     * Moves the manual clock on to the next gesture due, of any replay or performed script,
     * and delivers it, as {@link #perform} returns it.
     *
     * @return the gestures that reached listeners
     * @throws AssertionError if a listener threw, as {@link #perform}
     * @throws IllegalStateException if the test's clock is not manual, or once it has ended
     */
    public List<TouchManager.GestureEvent> advanceToNextGesture() {
        return mRun.advance(() -> DeviceDrive.advanceToNextGesture().mDelivered);
    }

    /**
     * Moves the manual clock past every pause and delivers the rest, as {@link #perform}
     * returns them.
     *
     * @return the gestures that reached listeners
     * @throws AssertionError if a listener threw, as {@link #perform}
     * @throws IllegalStateException if the test's clock is not manual, or once it has ended
     */
    public List<TouchManager.GestureEvent> advanceToEnd() {
        return mRun.advance(() -> DeviceDrive.advanceToEnd().mDelivered);
    }

    /**
     * Makes the device refuse the next call of an operation with a status: the app sees
     * exactly what the bridge does on the device when the client fails so (its
     * {@code TouchException}, its log line, the state it leaves), and a failure of the test
     * carries the device's reason beside it.
     *
     * @param operation what the device refuses
     * @param status the client's status, not 0
     * @throws IllegalArgumentException if status is 0
     * @throws IllegalStateException once the test has ended
     */
    public void refuseNext(SimulatedTouchDevice.Operation operation, int status) {
        mRun.checkOpen();
        SimulatedTouchDevice.refuseNext(operation, status);
    }

    /**
     * Makes the device refuse every call of an operation with a status until
     * {@link #accept}, as {@link #refuseNext} says.
     *
     * @param operation what the device refuses
     * @param status the client's status, not 0
     * @throws IllegalArgumentException if status is 0
     * @throws IllegalStateException once the test has ended
     */
    public void refuse(SimulatedTouchDevice.Operation operation, int status) {
        mRun.checkOpen();
        SimulatedTouchDevice.refuse(operation, status);
    }

    /**
     * Makes the device refuse every call of an operation for one feature until
     * {@link #accept}, as {@link #refuseNext} says.
     *
     * @param operation what the device refuses: one that takes a feature
     * @param featureId the feature
     * @param status the client's status, not 0
     * @throws IllegalArgumentException if status is 0, or the operation takes no feature
     * @throws IllegalStateException once the test has ended
     */
    public void refuse(SimulatedTouchDevice.Operation operation, int featureId, int status) {
        mRun.checkOpen();
        SimulatedTouchDevice.refuse(operation, featureId, status);
    }

    /**
     * Ends the refusals of an operation that the test asked for; a script's stay.
     *
     * @param operation the operation
     * @throws IllegalStateException once the test has ended
     */
    public void accept(SimulatedTouchDevice.Operation operation) {
        mRun.checkOpen();
        SimulatedTouchDevice.accept(operation);
    }

    /**
     * Returns the test's own executor, which only queues: a listener set with it
     * ({@code manager.setGestureListener(session.executor(), listener)}) runs when the test
     * calls {@link #runQueued()}, on the test's thread, with no thread and no timing of its
     * own. What it still holds at the test's end fails the test, as gestures never run.
     *
     * @return the executor, the same one for the whole test
     * @throws IllegalStateException once the test has ended
     */
    public java.util.concurrent.Executor executor() {
        return mRun.executor();
    }

    /**
     * Runs what the test's {@link #executor()} holds, and what those runs hand it, on this
     * thread, in order.
     *
     * @return how many it ran
     * @throws AssertionError if a listener threw: the kit's failure of the test, naming the
     *     listener's manager, its thread and its gesture, with the listener's exception as
     *     its cause; what is left stays queued
     * @throws IllegalStateException once the test has ended
     */
    public int runQueued() {
        return mRun.runQueued();
    }

    /**
     * Waits until the listeners of the test's managers have finished with at least count
     * gestures, counted over every touch manager and pass: a gesture counts once its
     * listener call has returned or thrown, on the client's thread or on an executor. A
     * gesture that reached a manager with no listener does not count. Fails as soon as no
     * more can come (every replay of the test ended, its last pass delivered, stopped, or its
     * manager released, and no listener call left), or a listener has failed.
     *
     * @param count the gestures to wait for
     * @param timeout how long to wait at most
     * @param unit the unit of timeout
     * @return the test's gestures whose listener calls have ended, in the order they ended
     * @throws AssertionError if fewer came, saying how many of how many and why no more
     *     come; also when a listener failed (its exception the cause) or the thread was
     *     interrupted (its interrupt status kept)
     * @throws IllegalStateException once the test has ended
     * @throws NullPointerException if unit is null
     */
    public List<TouchManager.GestureEvent> awaitGestures(int count, long timeout, TimeUnit unit) {
        Objects.requireNonNull(unit, "unit");
        return mRun.waits().awaitGestures(count, unit.toNanos(timeout),
                Waits.describe(timeout, unit));
    }

    /**
     * Waits as {@link #awaitGestures(int, long, TimeUnit)} does.
     *
     * @param count the gestures to wait for
     * @param timeout how long to wait at most
     * @return the test's gestures whose listener calls have ended, in the order they ended
     * @throws AssertionError as {@link #awaitGestures(int, long, TimeUnit)}
     * @throws IllegalStateException once the test has ended
     * @throws NullPointerException if timeout is null
     */
    public List<TouchManager.GestureEvent> awaitGestures(int count, Duration timeout) {
        return mRun.waits().awaitGestures(count, Waits.nanos(timeout), Waits.describe(timeout));
    }

    /**
     * Waits until every replay of the test has ended (its last pass delivered, or stopped)
     * and the listener calls of its gestures on executors have ended.
     *
     * @param timeout how long to wait at most
     * @param unit the unit of timeout
     * @throws AssertionError if a replay still runs at the timeout, saying where it is, or
     *     no replay began; also when a listener failed or the thread was interrupted
     * @throws IllegalStateException once the test has ended
     * @throws NullPointerException if unit is null
     */
    public void awaitReplayEnd(long timeout, TimeUnit unit) {
        Objects.requireNonNull(unit, "unit");
        mRun.waits().awaitReplayEnd(unit.toNanos(timeout), Waits.describe(timeout, unit));
    }

    /**
     * Waits as {@link #awaitReplayEnd(long, TimeUnit)} does.
     *
     * @param timeout how long to wait at most
     * @throws AssertionError as {@link #awaitReplayEnd(long, TimeUnit)}
     * @throws IllegalStateException once the test has ended
     * @throws NullPointerException if timeout is null
     */
    public void awaitReplayEnd(Duration timeout) {
        mRun.waits().awaitReplayEnd(Waits.nanos(timeout), Waits.describe(timeout));
    }

    /**
     * Returns the log lines of the test so far, the bridge's and the simulated client's, in
     * the order they were written. They are kept, not written to standard error.
     *
     * @return a fresh list
     * @throws IllegalStateException once the test has ended
     */
    public List<LogLine> logs() {
        mRun.checkOpen();
        return SimulatedTouchDevice.capturedLog();
    }

    /**
     * Returns the log lines of the test so far with one tag.
     *
     * @param tag the tag, {@code TouchManager-JNI} for the bridge's lines
     * @return a fresh list
     * @throws IllegalStateException once the test has ended
     * @throws NullPointerException if tag is null
     */
    public List<LogLine> logs(String tag) {
        Objects.requireNonNull(tag, "tag");
        List<LogLine> out = new ArrayList<>();
        for (LogLine line : logs()) {
            if (line.getTag().equals(tag)) {
                out.add(line);
            }
        }
        return out;
    }
}
