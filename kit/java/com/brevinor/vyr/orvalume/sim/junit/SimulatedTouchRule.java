package com.brevinor.vyr.orvalume.sim.junit;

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

import org.junit.rules.TestRule;
import org.junit.runner.Description;
import org.junit.runners.model.Statement;

/**
 * A JUnit 4 rule that gives each test a simulated touch device replaying a gesture script.
 * Before each test it loads the script (from a file, a class path resource or a
 * {@link GestureScript}) with the rule's replay speed and passes; the test makes its touch
 * managers with {@link #newTouchManager()}, enables the script's gesture feature, and can
 * wait for the replay with {@link #awaitGestures} or {@link #awaitReplayEnd}. After each
 * test, also one that failed or threw, it releases every touch manager the test made (with
 * {@link #newTouchManager()} or {@code new TouchManager()}), stops every replay and resets
 * the device, so that the next test in the same VM starts from nothing:
 *
 * <pre>
 * &#64;Rule
 * public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
 *         new GestureScriptBuilder().gestureFeature(1).gesture(3).track(10, 20, 30, 40));
 *
 * &#64;Test
 * public void seesTheGesture() {
 *     TouchManager manager = touch.newTouchManager();
 *     GestureCollector gestures = new GestureCollector();
 *     manager.setGestureListener(gestures);
 *     manager.enable(touch.script().getGestureFeature());
 *     gestures.await(1, 10, TimeUnit.SECONDS);
 *     ...
 * }
 * </pre>
 *
 * <p>A gesture listener that throws, on the client's thread or on any executor, fails the
 * test with its exception as the cause, whether or not the test waited for it. The cleanup
 * waits at most {@link #cleanupTimeout} (5 seconds by default) for the listeners and the
 * client's thread: a listener that never returns fails its test naming its thread and
 * where it is, and the tests after it fail at once. Tests
 * in one VM take turns on the device (each holds it from before to after), so they may run
 * in parallel. The process's log is kept, not written: {@link #logs()} reads it, and a
 * failed test shows it with its failure. A failed test leaves a picture of its gestures,
 * named in its failure's second line ({@link SimulatedTouchSession#withPicture}).
 *
 * <p>By default the replay has no pauses ({@link SimulatedTouchDevice#NO_PAUSES}), so tests
 * do not wait out a script's timing; {@link #atSpeed} sets another. Its methods may be
 * called from any thread of the test.
 */
public final class SimulatedTouchRule implements TestRule {
    private final SimulatedTouchSession mSession;

    private SimulatedTouchRule(SimulatedTouchSession session) {
        mSession = session;
    }

    /**
     * Makes a rule that loads the script file at path before each test.
     *
     * @param path the script file, relative to the working directory or absolute
     * @return the rule
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchRule fromFile(String path) {
        return new SimulatedTouchRule(SimulatedTouchSession.ofFile(path));
    }

    /**
     * Makes a rule that loads the script file at path before each test.
     *
     * @param path the script file
     * @return the rule
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchRule fromFile(Path path) {
        return new SimulatedTouchRule(SimulatedTouchSession.ofFile(path));
    }

    /**
     * Makes a rule that loads a script of the class path before each test, such as one in
     * a project's {@code src/test/resources}; messages call it by its name.
     *
     * @param name the resource, as the class loader of this thread (else the kit's) finds
     *     it: {@code "session.gestures"}, {@code "com/example/pinch.gestures"}; a leading
     *     {@code /} is dropped
     * @return the rule
     * @throws NullPointerException if name is null
     */
    public static SimulatedTouchRule fromResource(String name) {
        return new SimulatedTouchRule(SimulatedTouchSession.ofResource(name));
    }

    /**
     * Makes a rule that loads a script of the class path before each test, found by the
     * class loader of anchor; messages call it by its name.
     *
     * @param anchor the class whose loader finds the resource
     * @param name the resource's full name ({@code "com/example/pinch.gestures"})
     * @return the rule
     * @throws NullPointerException if anchor or name is null
     */
    public static SimulatedTouchRule fromResource(Class<?> anchor, String name) {
        return new SimulatedTouchRule(SimulatedTouchSession.ofResource(
                Objects.requireNonNull(anchor, "anchor").getClassLoader(), name));
    }

    /**
     * Makes a rule that loads the builder's script before each test: its text as it is now
     * (later calls on the builder do not change the rule's), named
     * {@link GestureScriptBuilder#DEFAULT_NAME} in messages.
     *
     * @param builder the script
     * @return the rule
     * @throws IllegalStateException if the builder's script is not complete, as
     *     {@link GestureScriptBuilder#build()} checks it (a pause after the last gesture,
     *     gestures without a gesture feature)
     * @throws NullPointerException if builder is null
     */
    public static SimulatedTouchRule fromScript(GestureScriptBuilder builder) {
        return new SimulatedTouchRule(
                SimulatedTouchSession.ofScript(Objects.requireNonNull(builder, "builder").build()));
    }

    /**
     * Makes a rule that loads a script before each test, such as the one that
     * {@link GestureScriptBuilder#build()} makes.
     *
     * @param script the script
     * @return the rule
     * @throws NullPointerException if script is null
     */
    public static SimulatedTouchRule fromScript(GestureScript script) {
        return new SimulatedTouchRule(SimulatedTouchSession.ofScript(script));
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
        mSession.setSpeed(speed);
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
        mSession.setPasses(passes);
        return this;
    }

    /**
     * Sets how long the cleanup after each test waits for the listener calls under way or
     * waiting in executors and for the client's thread (5 seconds by default). Past it the
     * test fails naming the stuck thread and where it is, with its stack as the cause; the
     * first later test waits up to its own bound for it, and the tests after that fail at
     * once until it returns.
     *
     * @param timeout the time, above zero
     * @param unit its unit
     * @return this rule
     * @throws IllegalArgumentException if timeout is not above zero
     * @throws NullPointerException if unit is null
     */
    public SimulatedTouchRule cleanupTimeout(long timeout, TimeUnit unit) {
        mSession.setCleanupTimeout(timeout, unit);
        return this;
    }

    /**
     * Runs the test with the device; called by JUnit. Before the test it waits for the
     * device's turn and loads the script, with the speed and passes; after it, whether the
     * test passed, failed or threw, it waits for the listeners, releases every touch manager
     * left set up, stops every replay, resets the device and gives it back. A listener's
     * failure, and the cleanup's, fail a test that passed; the log of a failed test is added
     * to its failure.
     *
     * @param base the test
     * @param description the test's description
     * @return the test wrapped
     */
    @Override
    public Statement apply(Statement base, Description description) {
        return new Statement() {
            @Override
            public void evaluate() throws Throwable {
                mSession.begin(description.getDisplayName(),
                        description.getClassName() + "." + description.getMethodName());
                Throwable failure = null;
                try {
                    base.evaluate();
                } catch (Throwable t) {
                    failure = PicturedComparisonFailure.of(t, mSession.withPicture(t));
                }
                Throwable more = mSession.end(failure);
                if (failure != null) {
                    throw failure;
                }
                if (more != null) {
                    throw more;
                }
            }
        };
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
     * Makes a touch manager whose client replays the test's script; the rule releases it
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
     * every touch manager and pass, and their listeners have finished with them: a gesture
     * counts once its delivery has returned and, for a listener set with an executor, once
     * that listener call has returned or thrown. Fails as soon as no more can come (every
     * replay ended, stopped or released, and no listener call left in an executor), and as
     * soon as a listener has failed.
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
     * Waits until every replay of the test has ended, its last pass delivered or stopped,
     * and the listener calls of its gestures on executors have ended.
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
     * which the rule keeps instead of writing them.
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
