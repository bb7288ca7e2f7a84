package com.brevinor.vyr.orvalume.sim.jupiter;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureScript;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.LogLine;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchSession;

import java.nio.file.Path;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.extension.AfterEachCallback;
import org.junit.jupiter.api.extension.BeforeEachCallback;
import org.junit.jupiter.api.extension.ExtensionContext;

/**
 * A JUnit 5 extension that gives each test a simulated touch device replaying a gesture
 * script, with the same behaviour as the JUnit 4 rule {@code SimulatedTouchRule}: register
 * it in a field, and the test makes its touch managers with {@link #newTouchManager()}:
 *
 * <pre>
 * &#64;RegisterExtension
 * final SimulatedTouchExtension touch = SimulatedTouchExtension.fromScript(
 *         new GestureScriptBuilder().gestureFeature(1).gesture(3).track(10, 20, 30, 40));
 *
 * &#64;Test
 * void seesTheGesture() {
 *     TouchManager manager = touch.newTouchManager();
 *     GestureCollector gestures = new GestureCollector();
 *     manager.setGestureListener(gestures);
 *     manager.enable(touch.script().getGestureFeature());
 *     gestures.await(1, 10, TimeUnit.SECONDS);
 * }
 * </pre>
 *
 * <p>Before each test (and its {@code @BeforeEach} methods) it takes the device, waiting for
 * its turn while another test holds it, and loads the script; after each test (and its
 * {@code @AfterEach} methods), whether it passed or not, it releases every touch manager the
 * test made, stops every replay, resets the device and gives it back. A listener that
 * throws fails the test with its exception as the cause; the cleanup waits at most
 * {@link #cleanupTimeout} for the client's thread; the log is kept and shown with a failure.
 * Tests may run in parallel ({@code junit.jupiter.execution.parallel.enabled}): they take
 * turns on the device.
 */
public final class SimulatedTouchExtension implements BeforeEachCallback, AfterEachCallback {
    private final SimulatedTouchSession mSession;

    private SimulatedTouchExtension(SimulatedTouchSession session) {
        mSession = session;
    }

    /**
     * Makes an extension that loads the script file at path before each test.
     *
     * @param path the script file, relative to the working directory or absolute
     * @return the extension
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchExtension fromFile(String path) {
        return new SimulatedTouchExtension(SimulatedTouchSession.ofFile(path));
    }

    /**
     * Makes an extension that loads the script file at path before each test.
     *
     * @param path the script file
     * @return the extension
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchExtension fromFile(Path path) {
        return new SimulatedTouchExtension(SimulatedTouchSession.ofFile(path));
    }

    /**
     * Makes an extension that loads a script of the class path before each test, such as one in
     * a project's {@code src/test/resources}; messages call it by its name.
     *
     * @param name the resource, as the class loader of this thread (else the kit's) finds
     *     it: {@code "session.gestures"}, {@code "com/example/pinch.gestures"}; a leading
     *     {@code /} is dropped
     * @return the extension
     * @throws NullPointerException if name is null
     */
    public static SimulatedTouchExtension fromResource(String name) {
        return new SimulatedTouchExtension(SimulatedTouchSession.ofResource(name));
    }

    /**
     * Makes an extension that loads a script of the class path before each test, found by the
     * class loader of anchor; messages call it by its name.
     *
     * @param anchor the class whose loader finds the resource
     * @param name the resource's full name ({@code "com/example/pinch.gestures"})
     * @return the extension
     * @throws NullPointerException if anchor or name is null
     */
    public static SimulatedTouchExtension fromResource(Class<?> anchor, String name) {
        return new SimulatedTouchExtension(SimulatedTouchSession.ofResource(
                Objects.requireNonNull(anchor, "anchor").getClassLoader(), name));
    }

    /**
     * Makes an extension that loads the builder's script before each test: its text as it is now
     * (later calls on the builder do not change the extension's), named
     * {@link GestureScriptBuilder#DEFAULT_NAME} in messages.
     *
     * @param builder the script
     * @return the extension
     * @throws IllegalStateException if the builder's script is not complete, as
     *     {@link GestureScriptBuilder#build()} checks it (a pause after the last gesture,
     *     gestures without a gesture feature)
     * @throws NullPointerException if builder is null
     */
    public static SimulatedTouchExtension fromScript(GestureScriptBuilder builder) {
        return new SimulatedTouchExtension(
                SimulatedTouchSession.ofScript(Objects.requireNonNull(builder, "builder").build()));
    }

    /**
     * Makes an extension that loads a script before each test, such as the one that
     * {@link GestureScriptBuilder#build()} makes.
     *
     * @param script the script
     * @return the extension
     * @throws NullPointerException if script is null
     */
    public static SimulatedTouchExtension fromScript(GestureScript script) {
        return new SimulatedTouchExtension(SimulatedTouchSession.ofScript(script));
    }

    /**
     * Sets the speed of the replays of each test (1 real time, 2 pauses halved,
     * {@link SimulatedTouchDevice#NO_PAUSES} none at all, the default).
     *
     * @param speed the speed, above zero
     * @return this extension
     * @throws IllegalArgumentException if speed is NaN or not above zero
     */
    public SimulatedTouchExtension atSpeed(double speed) {
        mSession.setSpeed(speed);
        return this;
    }

    /**
     * Sets how many times each replay plays the whole script (1 by default).
     *
     * @param passes the passes, at least 1
     * @return this extension
     * @throws IllegalArgumentException if passes is below 1
     */
    public SimulatedTouchExtension repeated(int passes) {
        mSession.setPasses(passes);
        return this;
    }

    /**
     * Sets how long the cleanup after each test waits for the client's thread, where a
     * listener may still run (5 seconds by default). Past it the test fails with the stack
     * of that thread, and later tests in the VM fail at once until it returns.
     *
     * @param timeout the time, above zero
     * @param unit its unit
     * @return this extension
     * @throws IllegalArgumentException if timeout is not above zero
     * @throws NullPointerException if unit is null
     */
    public SimulatedTouchExtension cleanupTimeout(long timeout, TimeUnit unit) {
        mSession.setCleanupTimeout(timeout, unit);
        return this;
    }

    /**
     * Takes the device and loads the script; called by JUnit before each test.
     *
     * @param context the test's context
     */
    @Override
    public void beforeEach(ExtensionContext context) {
        mSession.begin(context.getDisplayName());
    }

    /**
     * Cleans up and gives the device back; called by JUnit after each test. A listener's
     * failure, or the cleanup's, fails a test that passed; the log of a failed test is added
     * to its failure.
     *
     * @param context the test's context
     */
    @Override
    public void afterEach(ExtensionContext context) {
        Throwable failure = mSession.end(context.getExecutionException().orElse(null));
        if (failure instanceof RuntimeException) {
            throw (RuntimeException) failure;
        }
        if (failure != null) {
            throw failure instanceof Error ? (Error) failure : new AssertionError(failure);
        }
    }

    /**
     * Returns what the test's script holds.
     *
     * @return the script loaded for the running test
     * @throws IllegalStateException outside a test
     */
    public SimulatedTouchDevice.Script script() {
        return mSession.script();
    }

    /**
     * Makes a touch manager whose client replays the test's script; the extension releases it
     * after the test (the test may release it itself first).
     *
     * @return the touch manager
     * @throws IllegalStateException outside a test
     * @throws com.brevinor.vyr.orvalume.TouchException if the touch manager cannot be made
     */
    public TouchManager newTouchManager() {
        return mSession.newTouchManager();
    }

    /**
     * Waits until the test's replays have delivered at least count gestures, counted over
     * every touch manager and pass ({@link SimulatedTouchDevice#replayedGestureCount()}).
     * A gesture counts once its delivery has returned, so a listener set without an
     * executor has seen it by then; one with an executor may still be running. Fails as
     * soon as no more can come (every replay ended, stopped or released), and as soon as a
     * listener has failed.
     *
     * @param count the gestures to wait for
     * @param timeout how long to wait at most
     * @param unit the unit of timeout
     * @throws AssertionError if fewer came: how many, of how many the script and its passes
     *     hold, and why no more come; or the thread was interrupted while waiting (its
     *     interrupt status is kept)
     * @throws IllegalStateException outside a test
     */
    public void awaitGestures(int count, long timeout, TimeUnit unit) {
        mSession.awaitGestures(count, timeout, unit);
    }

    /**
     * Waits until every replay of the test has ended, its last pass delivered or stopped.
     *
     * @param timeout how long to wait at most
     * @param unit the unit of timeout
     * @throws AssertionError if a replay still runs at the timeout, saying where it is
     * @throws IllegalStateException outside a test
     */
    public void awaitReplayEnd(long timeout, TimeUnit unit) {
        mSession.awaitReplayEnd(timeout, unit);
    }

    /**
     * Returns the log lines of the test so far (the bridge's and the simulated client's),
     * which the extension keeps instead of writing them.
     *
     * @return the lines in order; a fresh list
     * @throws IllegalStateException outside a test
     */
    public List<LogLine> logs() {
        return mSession.logs();
    }

    /**
     * Returns the log lines of the test so far with one tag.
     *
     * @param tag the tag, {@code TouchManager-JNI} for the bridge's lines
     * @return the lines in order; a fresh list
     * @throws IllegalStateException outside a test
     */
    public List<LogLine> logs(String tag) {
        return mSession.logs(tag);
    }
}
