package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.internal.TestRun;

import java.time.Duration;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.function.UnaryOperator;

/**
 * What the JUnit 4 rule and the JUnit 5 extension share: their configuration's settings
 * and, for the test that runs, its {@link SimulatedTouchSession}, whose methods these are.
 * Each adapter adds only its framework's lifecycle.
 *
 * @param <A> the adapter, which the settings return
 */
public abstract class SimulatedTouchAdapter<A extends SimulatedTouchAdapter<A>> {
    private volatile SimulatedTouchConfiguration mConfiguration;
    private volatile TestRun mRun; // the run of the test that this adapter opened, or null

    /**
     * Makes an adapter with a configuration.
     *
     * @param configuration the script and settings, or null for an adapter whose tests name
     *     their own (JUnit 5's {@code @SimulatedTouch})
     */
    protected SimulatedTouchAdapter(SimulatedTouchConfiguration configuration) {
        mConfiguration = configuration;
    }

    /** @return this adapter, as its own type */
    protected abstract A self();

    /**
     * Returns the session of the test that runs under this adapter.
     *
     * @return the test's handle on the device
     * @throws IllegalStateException outside a test
     */
    public final SimulatedTouchSession session() {
        TestRun run = mRun;
        if (run == null) {
            throw noTest();
        }
        return run.session();
    }

    /**
     * Tells the adapter the run of the test it opened, or, with null, that the test ended.
     *
     * @param run the test's run, or null
     */
    protected final void running(TestRun run) {
        mRun = run;
    }

    /**
     * Ends the adapter's hold on a run once it is closed: a later test's stays.
     *
     * @param run the run that was closed
     */
    protected final void ended(TestRun run) {
        if (mRun == run) {
            mRun = null;
        }
    }

    /** @return the configuration of this adapter's tests, or null if they name their own */
    protected final SimulatedTouchConfiguration configuration() {
        return mConfiguration;
    }

    private A configure(UnaryOperator<SimulatedTouchConfiguration> change) {
        SimulatedTouchConfiguration configuration = mConfiguration;
        if (configuration == null) {
            throw new IllegalStateException("this adapter's tests name their script and "
                    + "settings in @SimulatedTouch");
        }
        mConfiguration = change.apply(configuration);
        return self();
    }

    /**
     * Sets the speed of the replays of each test (1 real time, 2 pauses halved,
     * {@link SimulatedTouchDevice#NO_PAUSES} none at all, the default).
     *
     * @param speed the speed, above zero
     * @return this adapter
     * @throws IllegalArgumentException if speed is NaN or not above zero
     */
    public final A atSpeed(double speed) {
        return configure(configuration -> configuration.atSpeed(speed));
    }

    /**
     * Sets how many times each replay plays the whole script (1 by default).
     *
     * @param passes the passes, at least 1
     * @return this adapter
     * @throws IllegalArgumentException if passes is below 1
     */
    public final A repeated(int passes) {
        return configure(configuration -> configuration.repeated(passes));
    }

    /**
     * Sets how long the cleanup after each test waits for the listener calls under way or
     * waiting in executors and for the client's thread (5 seconds by default). Past it the
     * test fails naming the stuck thread and where it is, with its stack as the cause; that
     * thread is interrupted once and the test's touch managers are fenced off, so that later
     * tests get a whole device at once. A wait of the test fails once a listener it waits on
     * has been in its call for this long.
     *
     * @param timeout the time, above zero
     * @param unit its unit
     * @return this adapter
     * @throws IllegalArgumentException if timeout is not above zero
     * @throws NullPointerException if unit is null
     */
    public final A cleanupTimeout(long timeout, TimeUnit unit) {
        return configure(configuration -> configuration.cleanupTimeout(timeout, unit));
    }

    /**
     * Sets the cleanup's bound, as {@link #cleanupTimeout(long, TimeUnit)}.
     *
     * @param timeout the time, above zero
     * @return this adapter
     * @throws IllegalArgumentException if timeout is not above zero
     * @throws NullPointerException if timeout is null
     */
    public final A cleanupTimeout(Duration timeout) {
        return configure(configuration -> configuration.cleanupTimeout(timeout));
    }

    /**
     * Makes the tests lenient about touch managers that their own code left set up, as
     * {@link SimulatedTouchConfiguration#lenient()} says.
     *
     * @return this adapter
     */
    public final A lenient() {
        return configure(SimulatedTouchConfiguration::lenient);
    }

    /**
     * The running test's {@link SimulatedTouchSession#script()}.
     *
     * @return the script loaded for the running test
     * @throws IllegalStateException outside a test
     */
    public final SimulatedTouchDevice.Script script() {
        return session().script();
    }

    /**
     * The running test's {@link SimulatedTouchSession#newTouchManager()}.
     *
     * @return the touch manager
     * @throws IllegalStateException outside a test
     * @throws com.brevinor.vyr.orvalume.TouchException if the touch manager cannot be made
     */
    public final TouchManager newTouchManager() {
        return session().newTouchManager();
    }

    /**
     * The running test's {@link SimulatedTouchSession#manager()}.
     *
     * @return the test's own touch manager
     * @throws IllegalStateException outside a test
     * @throws com.brevinor.vyr.orvalume.TouchException if the touch manager cannot be made
     */
    public final TouchManager manager() {
        return session().manager();
    }

    /**
     * The running test's {@link SimulatedTouchSession#gestures()}.
     *
     * @return the test's own collector
     * @throws IllegalStateException outside a test
     */
    public final GestureCollector gestures() {
        return session().gestures();
    }

    /**
     * Gives the tests a clock that they move, as
     * {@link SimulatedTouchConfiguration#manualClock()} says.
     *
     * @return this adapter
     */
    public final A manualClock() {
        return configure(SimulatedTouchConfiguration::manualClock);
    }

    /**
     * The running test's {@link SimulatedTouchSession#perform(GestureScriptBuilder)}.
     *
     * @param gestures the gestures
     * @return the gestures that reached listeners
     * @throws IllegalStateException outside a test, or if no manager can receive them
     */
    public final List<TouchManager.GestureEvent> perform(GestureScriptBuilder gestures) {
        return session().perform(gestures);
    }

    /**
     * The running test's {@link SimulatedTouchSession#advanceBy(Duration)}.
     *
     * @param time how far
     * @return the gestures that reached listeners
     * @throws IllegalStateException outside a test, or if its clock is not manual
     */
    public final List<TouchManager.GestureEvent> advanceBy(Duration time) {
        return session().advanceBy(time);
    }

    /**
     * The running test's {@link SimulatedTouchSession#advanceToNextGesture()}.
     *
     * @return the gestures that reached listeners
     * @throws IllegalStateException outside a test, or if its clock is not manual
     */
    public final List<TouchManager.GestureEvent> advanceToNextGesture() {
        return session().advanceToNextGesture();
    }

    /**
     * The running test's {@link SimulatedTouchSession#advanceToEnd()}.
     *
     * @return the gestures that reached listeners
     * @throws IllegalStateException outside a test, or if its clock is not manual
     */
    public final List<TouchManager.GestureEvent> advanceToEnd() {
        return session().advanceToEnd();
    }

    /**
     * The running test's {@link SimulatedTouchSession#refuseNext}.
     *
     * @param operation what the device refuses
     * @param status the client's status, not 0
     * @throws IllegalStateException outside a test
     */
    public final void refuseNext(SimulatedTouchDevice.Operation operation, int status) {
        session().refuseNext(operation, status);
    }

    /**
     * The running test's {@link SimulatedTouchSession#refuse(SimulatedTouchDevice.Operation,
     * int)}.
     *
     * @param operation what the device refuses
     * @param status the client's status, not 0
     * @throws IllegalStateException outside a test
     */
    public final void refuse(SimulatedTouchDevice.Operation operation, int status) {
        session().refuse(operation, status);
    }

    /**
     * The running test's {@link SimulatedTouchSession#refuse(SimulatedTouchDevice.Operation,
     * int, int)}.
     *
     * @param operation what the device refuses
     * @param featureId the feature
     * @param status the client's status, not 0
     * @throws IllegalStateException outside a test
     */
    public final void refuse(SimulatedTouchDevice.Operation operation, int featureId,
            int status) {
        session().refuse(operation, featureId, status);
    }

    /**
     * The running test's {@link SimulatedTouchSession#accept}.
     *
     * @param operation the operation
     * @throws IllegalStateException outside a test
     */
    public final void accept(SimulatedTouchDevice.Operation operation) {
        session().accept(operation);
    }

    /**
     * The running test's {@link SimulatedTouchSession#executor()}.
     *
     * @return the test's own executor, which only queues
     * @throws IllegalStateException outside a test
     */
    public final java.util.concurrent.Executor executor() {
        return session().executor();
    }

    /**
     * The running test's {@link SimulatedTouchSession#runQueued()}.
     *
     * @return how many queued calls it ran
     * @throws AssertionError if a listener threw, as the kit's failure of the test
     * @throws IllegalStateException outside a test
     */
    public final int runQueued() {
        return session().runQueued();
    }

    /**
     * The running test's {@link SimulatedTouchSession#awaitGestures(int, long, TimeUnit)}.
     *
     * @param count the gestures to wait for
     * @param timeout how long to wait at most
     * @param unit the unit of timeout
     * @return the test's gestures whose listener calls have ended
     * @throws AssertionError if fewer came, saying how many of how many and why no more come
     * @throws IllegalStateException outside a test
     */
    public final List<TouchManager.GestureEvent> awaitGestures(int count, long timeout,
            TimeUnit unit) {
        return session().awaitGestures(count, timeout, unit);
    }

    /**
     * The running test's {@link SimulatedTouchSession#awaitGestures(int, Duration)}.
     *
     * @param count the gestures to wait for
     * @param timeout how long to wait at most
     * @return the test's gestures whose listener calls have ended
     * @throws AssertionError if fewer came, saying how many of how many and why no more come
     * @throws IllegalStateException outside a test
     */
    public final List<TouchManager.GestureEvent> awaitGestures(int count, Duration timeout) {
        return session().awaitGestures(count, timeout);
    }

    /**
     * The running test's {@link SimulatedTouchSession#awaitReplayEnd(long, TimeUnit)}.
     *
     * @param timeout how long to wait at most
     * @param unit the unit of timeout
     * @throws AssertionError if a replay still runs at the timeout, saying where it is
     * @throws IllegalStateException outside a test
     */
    public final void awaitReplayEnd(long timeout, TimeUnit unit) {
        session().awaitReplayEnd(timeout, unit);
    }

    /**
     * The running test's {@link SimulatedTouchSession#awaitReplayEnd(Duration)}.
     *
     * @param timeout how long to wait at most
     * @throws AssertionError if a replay still runs at the timeout, saying where it is
     * @throws IllegalStateException outside a test
     */
    public final void awaitReplayEnd(Duration timeout) {
        session().awaitReplayEnd(timeout);
    }

    /**
     * The running test's {@link SimulatedTouchSession#logs()}.
     *
     * @return the lines in order; a fresh list
     * @throws IllegalStateException outside a test
     */
    public final List<LogLine> logs() {
        return session().logs();
    }

    /**
     * The running test's {@link SimulatedTouchSession#logs(String)}.
     *
     * @param tag the tag, {@code TouchManager-JNI} for the bridge's lines
     * @return the lines in order; a fresh list
     * @throws IllegalStateException outside a test
     */
    public final List<LogLine> logs(String tag) {
        return session().logs(tag);
    }

    /**
     * The failure of a call outside a test.
     *
     * @return the exception to throw
     */
    protected static IllegalStateException noTest() {
        return new IllegalStateException("no test is running under the rule or extension");
    }
}
