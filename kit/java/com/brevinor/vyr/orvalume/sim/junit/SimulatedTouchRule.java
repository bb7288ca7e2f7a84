package com.brevinor.vyr.orvalume.sim.junit;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;

import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.locks.LockSupport;

import org.junit.rules.ExternalResource;

/**
 * A JUnit 4 rule that gives each test a simulated touch device replaying a gesture script.
 * Before each test it loads the script (from a file or a {@link GestureScriptBuilder}) with
 * the rule's replay speed and passes; the test makes its touch managers with
 * {@link #newTouchManager()}, enables the script's gesture feature, and can wait for the
 * replay with {@link #awaitGestures}. After each test, also one that failed or threw, it
 * releases every touch manager it made, stops every replay and resets the device, so that
 * the next test in the same VM starts from nothing:
 *
 * <pre>
 * &#64;Rule
 * public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
 *         new GestureScriptBuilder().gestureFeature(1).gesture(3).track(10, 20, 30, 40));
 *
 * &#64;Test
 * public void seesTheGesture() {
 *     TouchManager manager = touch.newTouchManager();
 *     manager.setGestureListener(myListener);
 *     manager.enable(touch.script().getGestureFeature());
 *     touch.awaitGestures(1, 10, TimeUnit.SECONDS);
 *     ...
 * }
 * </pre>
 *
 * <p>By default the replay has no pauses ({@link SimulatedTouchDevice#NO_PAUSES}), so tests
 * do not wait out a script's timing; {@link #atSpeed} sets another. The simulated device is
 * one per VM: tests that use it must not run in parallel in one VM. Its methods may be
 * called from any thread of the test.
 */
public final class SimulatedTouchRule extends ExternalResource {
    private static final long POLL_NANOS = 1_000_000L;

    private final String mPath; // null when the script is text
    private final String mText;
    private double mSpeed = SimulatedTouchDevice.NO_PAUSES;
    private int mPasses = 1;
    private final List<TouchManager> mManagers = new ArrayList<>();
    private SimulatedTouchDevice.Script mScript; // while a test runs

    private SimulatedTouchRule(String path, String text) {
        mPath = path;
        mText = text;
    }

    /**
     * Makes a rule that loads the script file at path before each test.
     *
     * @param path the script file, relative to the working directory or absolute
     * @return the rule
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchRule fromFile(String path) {
        return new SimulatedTouchRule(Objects.requireNonNull(path, "path"), null);
    }

    /**
     * Makes a rule that loads the builder's script before each test: its text as it is now
     * (later calls on the builder do not change the rule's), named
     * {@link GestureScriptBuilder#DEFAULT_NAME} in messages.
     *
     * @param builder the script
     * @return the rule
     * @throws NullPointerException if builder is null
     */
    public static SimulatedTouchRule fromScript(GestureScriptBuilder builder) {
        return new SimulatedTouchRule(null, Objects.requireNonNull(builder, "builder").text());
    }

    /**
     * Sets the speed of the replays of each test (1 real time, 2 pauses halved,
     * {@link SimulatedTouchDevice#NO_PAUSES} none at all, the default).
     *
     * @param speed the speed, above zero
     * @return this rule
     * @throws IllegalArgumentException if speed is NaN or not above zero
     */
    public SimulatedTouchRule atSpeed(double speed) {
        if (!(speed > 0)) {
            throw new IllegalArgumentException("not a replay speed: " + speed);
        }
        mSpeed = speed;
        return this;
    }

    /**
     * Sets how many times each replay plays the whole script (1 by default).
     *
     * @param passes the passes, at least 1
     * @return this rule
     * @throws IllegalArgumentException if passes is below 1
     */
    public SimulatedTouchRule repeated(int passes) {
        if (passes < 1) {
            throw new IllegalArgumentException("a replay makes at least 1 pass: " + passes);
        }
        mPasses = passes;
        return this;
    }

    /**
     * Loads the script, with the speed and passes; called by JUnit before each test. A
     * replay that an earlier test left running is stopped first.
     *
     * @throws IllegalArgumentException if the script cannot be read or is malformed: one
     *     line, {@code NAME:LINE: what is wrong}
     */
    @Override
    protected void before() {
        SimulatedTouchDevice.stopReplays();
        SimulatedTouchDevice.reset();
        SimulatedTouchDevice.setReplaySpeed(mSpeed);
        SimulatedTouchDevice.setReplayRepeat(mPasses);
        SimulatedTouchDevice.Script script = mPath != null
                ? SimulatedTouchDevice.loadScript(mPath)
                : SimulatedTouchDevice.loadScriptText(GestureScriptBuilder.DEFAULT_NAME, mText);
        synchronized (this) {
            mScript = script;
        }
    }

    /**
     * Releases every touch manager that {@link #newTouchManager()} made, stops every
     * replay and resets the device; called by JUnit after each test, whether it passed,
     * failed or threw. Cleans up all of that even when a step fails, then throws the first
     * failure (the others added as suppressed).
     *
     * @throws AssertionError if a replay thread is still running afterwards
     */
    @Override
    protected void after() {
        List<TouchManager> managers;
        synchronized (this) {
            managers = new ArrayList<>(mManagers);
            mManagers.clear();
            mScript = null;
        }
        Throwable failure = null;
        for (TouchManager manager : managers) {
            try {
                manager.release();
            } catch (RuntimeException | Error e) {
                failure = added(failure, e);
            }
        }
        try {
            SimulatedTouchDevice.stopReplays();
            int running = SimulatedTouchDevice.runningReplays();
            if (running != 0) {
                failure = added(failure, new AssertionError(
                        running + " replay threads still run after the test"));
            }
        } catch (RuntimeException | Error e) {
            failure = added(failure, e);
        } finally {
            SimulatedTouchDevice.reset();
        }
        if (failure instanceof RuntimeException) {
            throw (RuntimeException) failure;
        }
        if (failure != null) {
            throw (Error) failure;
        }
    }

    private static Throwable added(Throwable first, Throwable next) {
        if (first == null) {
            return next;
        }
        first.addSuppressed(next);
        return first;
    }

    /**
     * Returns what the test's script holds.
     *
     * @return the script loaded for the running test
     * @throws IllegalStateException outside a test
     */
    public synchronized SimulatedTouchDevice.Script script() {
        if (mScript == null) {
            throw new IllegalStateException("no test is running under the rule");
        }
        return mScript;
    }

    /**
     * Makes a touch manager whose client replays the test's script; the rule releases it
     * after the test (the test may release it itself first).
     *
     * @return the touch manager
     * @throws IllegalStateException outside a test
     * @throws com.brevinor.vyr.orvalume.TouchException if the touch manager cannot be made
     */
    public TouchManager newTouchManager() {
        script(); // only while a test runs
        TouchManager manager = new TouchManager();
        synchronized (this) {
            mManagers.add(manager);
        }
        return manager;
    }

    /**
     * Waits until the test's replays have delivered at least count gestures, counted over
     * every touch manager and pass ({@link SimulatedTouchDevice#replayedGestureCount()}).
     * A gesture counts once its delivery has returned, so a listener set without an
     * executor has seen it by then; one with an executor may still be running.
     *
     * @param count the gestures to wait for
     * @param timeout how long to wait at most
     * @param unit the unit of timeout
     * @throws AssertionError if fewer came within the timeout, or the thread was
     *     interrupted while waiting (its interrupt status is kept)
     * @throws IllegalStateException outside a test
     */
    public void awaitGestures(int count, long timeout, TimeUnit unit) {
        script();
        long deadline = System.nanoTime() + unit.toNanos(timeout);
        long delivered;
        while ((delivered = SimulatedTouchDevice.replayedGestureCount()) < count) {
            if (System.nanoTime() - deadline >= 0) {
                throw new AssertionError(delivered + " of " + count + " gestures came within "
                        + timeout + " " + unit.toString().toLowerCase(java.util.Locale.ROOT));
            }
            LockSupport.parkNanos(POLL_NANOS);
            if (Thread.currentThread().isInterrupted()) {
                throw new AssertionError("interrupted while waiting for " + count
                        + " gestures; " + delivered + " came");
            }
        }
    }
}
