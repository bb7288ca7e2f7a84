package com.brevinor.vyr.orvalume.sim.junit;

import com.brevinor.vyr.orvalume.sim.GestureScript;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchAdapter;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchConfiguration;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchSession;
import com.brevinor.vyr.orvalume.sim.internal.TestId;
import com.brevinor.vyr.orvalume.sim.internal.TestRun;
import com.brevinor.vyr.orvalume.sim.internal.TestRuns;

import java.nio.file.Path;
import java.util.Objects;

import org.junit.internal.AssumptionViolatedException;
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
 * <p>The test's own manager and collector are {@link #manager()} and {@link #gestures()};
 * {@link #session()} is the test's {@link SimulatedTouchSession}, whose methods the rule also
 * has.
 *
 * <p>A gesture listener that throws, on the client's thread or on any executor, fails the
 * test with its exception as the cause, whether or not the test waited for it. The cleanup
 * waits at most {@link #cleanupTimeout} (5 seconds by default) for the listeners and the
 * client's thread: a listener that never returns fails its test naming its thread and
 * where it is, and that test alone: the thread is interrupted once, the test's touch
 * managers are fenced off so that they deliver nothing more, and later tests get a whole
 * device at once, their log naming the thread while it is stuck. Tests
 * in one VM take turns on the device (each holds it from before to after), so they may run
 * in parallel. The process's log is kept, not written: {@link #logs()} reads it, and a
 * failed test shows it with its failure. A failed test leaves a picture of its gestures,
 * named in a suppressed exception beside its failure; the failure itself is reported as the
 * test threw it.
 *
 * <p>By default the replay has no pauses ({@link SimulatedTouchDevice#NO_PAUSES}), so tests
 * do not wait out a script's timing; {@link #atSpeed} sets another. Its methods may be
 * called from any thread of the test.
 */
public final class SimulatedTouchRule extends SimulatedTouchAdapter<SimulatedTouchRule>
        implements TestRule {
    private SimulatedTouchRule(SimulatedTouchConfiguration configuration) {
        super(configuration);
    }

    /**
     * Makes a rule that opens the device with a configuration before each test.
     *
     * @param configuration the script and settings
     * @return the rule
     * @throws NullPointerException if configuration is null
     */
    public static SimulatedTouchRule of(SimulatedTouchConfiguration configuration) {
        return new SimulatedTouchRule(Objects.requireNonNull(configuration, "configuration"));
    }

    /**
     * Makes a rule that loads the script file at path before each test.
     *
     * @param path the script file, relative to the working directory or absolute
     * @return the rule
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchRule fromFile(String path) {
        return of(SimulatedTouchConfiguration.ofFile(path));
    }

    /**
     * Makes a rule that loads the script file at path before each test.
     *
     * @param path the script file
     * @return the rule
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchRule fromFile(Path path) {
        return of(SimulatedTouchConfiguration.ofFile(path));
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
        return of(SimulatedTouchConfiguration.ofResource(name));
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
        return of(SimulatedTouchConfiguration.ofResource(anchor, name));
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
        return of(SimulatedTouchConfiguration.ofScript(builder));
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
        return of(SimulatedTouchConfiguration.ofScript(script));
    }

    @Override
    protected SimulatedTouchRule self() {
        return this;
    }

    /**
     * Runs the test with the device; called by JUnit. Before the test it waits for the
     * device's turn and loads the script, with the speed and passes; after it, whether the
     * test passed, failed or threw, it waits for the listeners, releases every touch manager
     * left set up, stops every replay, resets the device and gives it back. A listener's
     * failure, and the cleanup's, fail a test that passed; what the test threw is rethrown
     * as it was, with the listeners' and the cleanup's failures, the log and the picture
     * beside it as suppressed exceptions.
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
                String method = description.getMethodName();
                TestRun run = TestRuns.open(configuration(), new TestId(
                        description.getClassName(), method != null ? method : "test",
                        description.getDisplayName(), null));
                running(run);
                Throwable failure = null;
                try {
                    base.evaluate();
                } catch (Throwable t) {
                    failure = t;
                }
                TestRun.Outcome outcome;
                try {
                    outcome = run.close(failure,
                            failure instanceof AssumptionViolatedException);
                } finally {
                    ended(run);
                }
                if (failure != null) {
                    throw failure;
                }
                if (outcome.failure() != null) {
                    throw outcome.failure();
                }
            }
        };
    }
}
