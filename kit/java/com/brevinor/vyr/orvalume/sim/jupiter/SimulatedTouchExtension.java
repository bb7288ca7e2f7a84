package com.brevinor.vyr.orvalume.sim.jupiter;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScript;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.LogLine;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchSession;

import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.Optional;
import java.util.concurrent.TimeUnit;
import java.util.function.Supplier;

import org.junit.jupiter.api.extension.AfterEachCallback;
import org.junit.jupiter.api.extension.BeforeEachCallback;
import org.junit.jupiter.api.extension.ExtensionContext;
import org.junit.jupiter.api.extension.LifecycleMethodExecutionExceptionHandler;
import org.junit.jupiter.api.extension.ParameterContext;
import org.junit.jupiter.api.extension.ParameterResolutionException;
import org.junit.jupiter.api.extension.ParameterResolver;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.extension.TestExecutionExceptionHandler;
import org.junit.platform.commons.support.AnnotationSupport;

/**
 * A JUnit 5 extension that gives each test a simulated touch device replaying a gesture
 * script, with the same behaviour as the JUnit 4 rule {@code SimulatedTouchRule}. Either
 * annotate the class or test with {@link SimulatedTouch}, which names the script, registers
 * this extension and takes JUnit's resource lock on the device, and take what the test needs
 * as parameters:
 *
 * <pre>
 * &#64;SimulatedTouch(resource = "session.gestures")
 * class PinchTest {
 *     &#64;Test
 *     void seesTheGesture(TouchManager manager, GestureCollector gestures,
 *             SimulatedTouchDevice.Script script) {
 *         manager.enable(script.getGestureFeature());
 *         gestures.await(1, 10, TimeUnit.SECONDS);
 *     }
 * }
 * </pre>
 *
 * <p>or register it in a field, and make touch managers with {@link #newTouchManager()}:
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
 * {@link #cleanupTimeout} for a listener; the log is kept and shown with a failure, and a
 * failed test leaves a picture of its gestures, named in its failure's second line
 * ({@link SimulatedTouchSession#withPicture}). Natives
 * that cannot load fail the first test with the cause, and every later test in the VM at
 * once with that cause in the first line of its message.
 *
 * <p>What a test holds lives in JUnit's {@link ExtensionContext.Store} of that test; the
 * extension itself keeps only its settings. Under parallel execution
 * ({@code junit.jupiter.execution.parallel.enabled}) the tests take turns on the device: a
 * class or test under {@link SimulatedTouch}, or under {@code @ResourceLock(}{@link #DEVICE}
 * {@code )} beside a field, waits for its turn in JUnit's scheduler, which runs other tests
 * meanwhile; others wait for it inside this extension.
 */
public final class SimulatedTouchExtension
        implements BeforeEachCallback, AfterEachCallback, ParameterResolver,
        TestExecutionExceptionHandler, LifecycleMethodExecutionExceptionHandler {
    /**
     * The key of JUnit's resource lock on the simulated touch device, one per VM:
     * {@code @ResourceLock(SimulatedTouchExtension.DEVICE)}, which {@link SimulatedTouch}
     * takes.
     */
    public static final String DEVICE = "com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice";

    private static final ExtensionContext.Namespace NAMESPACE =
            ExtensionContext.Namespace.create(SimulatedTouchExtension.class);

    // The script, or null for one that JUnit made, whose script comes from @SimulatedTouch.
    private final Script mScript;
    private volatile double mSpeed = SimulatedTouchDevice.NO_PAUSES;
    private volatile int mPasses = 1;
    private volatile long mCleanupNanos =
            TimeUnit.SECONDS.toNanos(SimulatedTouchSession.DEFAULT_CLEANUP_TIMEOUT_SECONDS);

    // Where a test's script comes from: a new session for each test.
    private interface Script extends Supplier<SimulatedTouchSession> {}

    /**
     * Makes the extension that {@link SimulatedTouch} registers (or {@code @ExtendWith}): its
     * script and settings come from the {@link SimulatedTouch} annotations of the test and
     * its class, and a test without a script there fails. JUnit calls it.
     */
    public SimulatedTouchExtension() {
        mScript = null;
    }

    private SimulatedTouchExtension(Script script) {
        mScript = script;
    }

    /**
     * Makes an extension that loads the script file at path before each test.
     *
     * @param path the script file, relative to the working directory or absolute
     * @return the extension
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchExtension fromFile(String path) {
        Objects.requireNonNull(path, "path");
        return new SimulatedTouchExtension(() -> SimulatedTouchSession.ofFile(path));
    }

    /**
     * Makes an extension that loads the script file at path before each test.
     *
     * @param path the script file
     * @return the extension
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchExtension fromFile(Path path) {
        return fromFile(Objects.requireNonNull(path, "path").toString());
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
        Objects.requireNonNull(name, "name");
        ClassLoader context = Thread.currentThread().getContextClassLoader();
        ClassLoader loader = context != null ? context : SimulatedTouchExtension.class.getClassLoader();
        return new SimulatedTouchExtension(() -> SimulatedTouchSession.ofResource(loader, name));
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
        ClassLoader loader = Objects.requireNonNull(anchor, "anchor").getClassLoader();
        Objects.requireNonNull(name, "name");
        return new SimulatedTouchExtension(() -> SimulatedTouchSession.ofResource(loader, name));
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
        return fromScript(Objects.requireNonNull(builder, "builder").build());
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
        Objects.requireNonNull(script, "script");
        return new SimulatedTouchExtension(() -> SimulatedTouchSession.ofScript(script));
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
     * @return this extension
     * @throws IllegalArgumentException if passes is below 1
     */
    public SimulatedTouchExtension repeated(int passes) {
        if (passes < 1) {
            throw new IllegalArgumentException("a replay makes at least 1 pass: " + passes);
        }
        mPasses = passes;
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
        Objects.requireNonNull(unit, "unit");
        if (timeout <= 0) {
            throw new IllegalArgumentException("not a cleanup timeout: " + timeout);
        }
        mCleanupNanos = unit.toNanos(timeout);
        return this;
    }

    /**
     * Takes the device and loads the script; called by JUnit before each test. Where another
     * {@code SimulatedTouchExtension} runs the test (one in a field beside
     * {@link SimulatedTouch}), it leaves the test to that one.
     *
     * @param context the test's context
     * @throws IllegalArgumentException if the script cannot be read or is malformed, or none
     *     is named
     * @throws UnsatisfiedLinkError if the natives cannot load, the first time
     * @throws IllegalStateException if they could not for an earlier test in the VM: its
     *     failure is the cause, and its first line is in the message's first line
     */
    @Override
    public void beforeEach(ExtensionContext context) {
        if (mScript == null && registeredInAField(context)) {
            return;
        }
        SimulatedTouchSession session = settingsOf(context);
        String method = context.getRequiredTestMethod().getName();
        String display = context.getDisplayName();
        // A repeated or parameterized test's display name tells its runs apart.
        session.begin(display, context.getRequiredTestClass().getName() + "." + method
                + (display.equals(method + "()") ? "" : " " + display));
        context.getStore(NAMESPACE).put(Turn.class, new Turn(this, session));
    }

    /**
     * Names the picture of the test's gestures in the failure of a test that failed;
     * called by JUnit.
     *
     * @param context the test's context
     * @param throwable what the test threw
     * @throws Throwable the failure with its picture named in its message's second line
     */
    @Override
    public void handleTestExecutionException(ExtensionContext context, Throwable throwable)
            throws Throwable {
        throw withPicture(context, throwable);
    }

    /**
     * Names the picture of the test's gestures in the failure of its {@code @BeforeEach}
     * method; called by JUnit.
     *
     * @param context the test's context
     * @param throwable what the method threw
     * @throws Throwable the failure with its picture named in its message's second line
     */
    @Override
    public void handleBeforeEachMethodExecutionException(ExtensionContext context,
            Throwable throwable) throws Throwable {
        throw withPicture(context, throwable);
    }

    /**
     * Names the picture of the test's gestures in the failure of its {@code @AfterEach}
     * method; called by JUnit.
     *
     * @param context the test's context
     * @param throwable what the method threw
     * @throws Throwable the failure with its picture named in its message's second line
     */
    @Override
    public void handleAfterEachMethodExecutionException(ExtensionContext context,
            Throwable throwable) throws Throwable {
        throw withPicture(context, throwable);
    }

    // Only the extension that holds the test's turn draws: with a field's extension beside
    // the annotation's, the other one passes the failure on as it is.
    private Throwable withPicture(ExtensionContext context, Throwable throwable) {
        Turn turn = context.getStore(NAMESPACE).get(Turn.class, Turn.class);
        return turn != null && turn.mOwner == this ? turn.mSession.withPicture(throwable)
                : throwable;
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
        ExtensionContext.Store store = context.getStore(NAMESPACE);
        Turn turn = store.get(Turn.class, Turn.class);
        // The test's hold ends once, whichever extension on it comes first.
        if (turn == null) {
            return;
        }
        store.remove(Turn.class);
        turn.end(context.getExecutionException().orElse(null));
    }

    /**
     * Whether this extension gives the parameter: one of a test method, or of its
     * {@code @BeforeEach} or {@code @AfterEach} methods, of a type that
     * {@link #resolveParameter} names.
     *
     * @param parameter the parameter
     * @param context the context of the method that takes it
     * @return whether this extension resolves it
     */
    @Override
    public boolean supportsParameter(ParameterContext parameter, ExtensionContext context) {
        Class<?> type = parameter.getParameter().getType();
        if (type != TouchManager.class && type != GestureCollector.class
                && type != SimulatedTouchDevice.Script.class
                && type != SimulatedTouchSession.class) {
            return false;
        }
        Turn turn = context.getStore(NAMESPACE).get(Turn.class, Turn.class);
        if (turn != null) {
            return turn.mOwner == this;
        }
        // Outside a test's hold (a constructor, @BeforeAll): one extension answers, to say so.
        return mScript != null || !registeredInAField(context);
    }

    /**
     * Gives a test what it asks for, the same objects to its {@code @BeforeEach}, test and
     * {@code @AfterEach} methods: a {@link TouchManager} whose client replays the test's script
     * and whose listener is the test's {@link GestureCollector} (released after the test);
     * that {@link GestureCollector}; the {@link SimulatedTouchDevice.Script} loaded; and the
     * {@link SimulatedTouchSession}, the test's hold on the device, with its waits and logs.
     *
     * @param parameter the parameter
     * @param context the context of the method that takes it
     * @return the object
     * @throws ParameterResolutionException outside a test's hold on the device (a
     *     constructor, {@code @BeforeAll}), or when the touch manager cannot be made
     */
    @Override
    public Object resolveParameter(ParameterContext parameter, ExtensionContext context) {
        Class<?> type = parameter.getParameter().getType();
        Turn turn = context.getStore(NAMESPACE).get(Turn.class, Turn.class);
        if (turn == null) {
            throw new ParameterResolutionException("a " + type.getSimpleName() + " parameter "
                    + "is for a test under the simulated touch device and its @BeforeEach and "
                    + "@AfterEach methods, not for " + parameter.getDeclaringExecutable());
        }
        try {
            if (type == TouchManager.class) {
                return turn.manager();
            }
            if (type == GestureCollector.class) {
                return turn.mCollector;
            }
            if (type == SimulatedTouchDevice.Script.class) {
                return turn.mSession.script();
            }
            return turn.mSession;
        } catch (RuntimeException e) {
            throw new ParameterResolutionException("cannot make the " + type.getSimpleName()
                    + " of " + context.getDisplayName() + ": " + e, e);
        }
    }

    // A new session for the test, with this extension's settings, overridden by the
    // @SimulatedTouch of its outermost class first and its method last.
    private SimulatedTouchSession settingsOf(ExtensionContext context) {
        Script script = mScript;
        double speed = mSpeed;
        int passes = mPasses;
        long cleanupNanos = mCleanupNanos;
        for (SimulatedTouch scope : annotations(context)) {
            Class<?> anchor = context.getRequiredTestClass();
            if (!scope.resource().isEmpty()) {
                String name = scope.resource();
                ClassLoader loader = anchor.getClassLoader();
                script = () -> SimulatedTouchSession.ofResource(loader, name);
            } else if (!scope.file().isEmpty()) {
                String file = scope.file();
                script = () -> SimulatedTouchSession.ofFile(file);
            }
            speed = scope.speed() != 0 ? scope.speed() : speed;
            passes = scope.passes() != 0 ? scope.passes() : passes;
            cleanupNanos = scope.cleanupTimeoutMillis() != 0
                    ? TimeUnit.MILLISECONDS.toNanos(scope.cleanupTimeoutMillis()) : cleanupNanos;
        }
        if (script == null) {
            throw new IllegalArgumentException(context.getDisplayName() + " names no gesture "
                    + "script: give @SimulatedTouch a resource or a file, or register a "
                    + "SimulatedTouchExtension made with one in a field");
        }
        SimulatedTouchSession session = script.get();
        session.setSpeed(speed);
        session.setPasses(passes);
        session.setCleanupTimeout(cleanupNanos, TimeUnit.NANOSECONDS);
        return session;
    }

    // The @SimulatedTouch of the test's enclosing classes, its class and its method, outermost
    // first.
    private static List<SimulatedTouch> annotations(ExtensionContext context) {
        List<SimulatedTouch> found = new ArrayList<>();
        context.getTestMethod().flatMap(method -> AnnotationSupport.findAnnotation(
                method, SimulatedTouch.class)).ifPresent(found::add);
        for (Class<?> scope : scopes(context)) {
            AnnotationSupport.findAnnotation(scope, SimulatedTouch.class).ifPresent(
                    annotation -> found.add(0, annotation));
        }
        return found;
    }

    // The test class and, for a @Nested one, the classes around it, innermost first.
    private static List<Class<?>> scopes(ExtensionContext context) {
        List<Class<?>> scopes = new ArrayList<>();
        Optional<Class<?>> test = context.getTestClass();
        for (Class<?> scope = test.orElse(null); scope != null;
                scope = Modifier.isStatic(scope.getModifiers()) ? null : scope.getEnclosingClass()) {
            scopes.add(scope);
        }
        return scopes;
    }

    // Whether a field of the test's class, or of a class around a @Nested one, registers an
    // extension of this type: that one runs the test, and one that JUnit made steps aside.
    private static boolean registeredInAField(ExtensionContext context) {
        for (Class<?> scope : scopes(context)) {
            for (Class<?> type = scope; type != null && type != Object.class;
                    type = type.getSuperclass()) {
                for (Field field : type.getDeclaredFields()) {
                    if (field.isAnnotationPresent(RegisterExtension.class)
                            && SimulatedTouchExtension.class.isAssignableFrom(field.getType())) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    /** One test's hold on the device, in the test's store. */
    private static final class Turn implements ExtensionContext.Store.CloseableResource {
        final SimulatedTouchExtension mOwner;
        final SimulatedTouchSession mSession;
        final GestureCollector mCollector = new GestureCollector();
        private TouchManager mManager; // guarded by this
        private boolean mEnded; // guarded by this

        Turn(SimulatedTouchExtension owner, SimulatedTouchSession session) {
            mOwner = owner;
            mSession = session;
        }

        synchronized TouchManager manager() {
            if (mManager == null) {
                mManager = mSession.newTouchManager();
                mManager.setGestureListener(mCollector);
            }
            return mManager;
        }

        // Ends the hold once: throws a listener's or the cleanup's failure for a test that
        // passed; what went wrong is added to the test's own failure.
        void end(Throwable testFailure) {
            synchronized (this) {
                if (mEnded) {
                    return;
                }
                mEnded = true;
            }
            Throwable failure = mSession.end(testFailure);
            if (failure instanceof RuntimeException) {
                throw (RuntimeException) failure;
            }
            if (failure != null) {
                throw failure instanceof Error ? (Error) failure : new AssertionError(failure);
            }
        }

        // JUnit closes the test's store after its after-callbacks: a hold that no
        // after-callback ended still gives the device back.
        @Override
        public void close() {
            end(null);
        }
    }

    // The session whose test holds the device: the extension's methods act on the running
    // test's, whichever scope named its script.
    private static SimulatedTouchSession running() {
        SimulatedTouchSession session = SimulatedTouchSession.holder();
        if (session == null) {
            throw new IllegalStateException("no test is running under the rule or extension");
        }
        return session;
    }

    /**
     * Returns what the test's script holds.
     *
     * @return the script loaded for the running test
     * @throws IllegalStateException outside a test
     */
    public SimulatedTouchDevice.Script script() {
        return running().script();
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
        return running().newTouchManager();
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
        running().awaitGestures(count, timeout, unit);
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
        running().awaitReplayEnd(timeout, unit);
    }

    /**
     * Returns the log lines of the test so far (the bridge's and the simulated client's),
     * which the extension keeps instead of writing them.
     *
     * @return the lines in order; a fresh list
     * @throws IllegalStateException outside a test
     */
    public List<LogLine> logs() {
        return running().logs();
    }

    /**
     * Returns the log lines of the test so far with one tag.
     *
     * @param tag the tag, {@code TouchManager-JNI} for the bridge's lines
     * @return the lines in order; a fresh list
     * @throws IllegalStateException outside a test
     */
    public List<LogLine> logs(String tag) {
        return running().logs(tag);
    }
}
