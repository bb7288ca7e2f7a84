package com.brevinor.vyr.orvalume.sim.jupiter;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScript;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchAdapter;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchConfiguration;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchSession;
import com.brevinor.vyr.orvalume.sim.internal.TestId;
import com.brevinor.vyr.orvalume.sim.internal.TestRun;
import com.brevinor.vyr.orvalume.sim.internal.TestRuns;

import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;
import java.util.Optional;

import org.junit.jupiter.api.extension.AfterEachCallback;
import org.junit.jupiter.api.extension.BeforeEachCallback;
import org.junit.jupiter.api.extension.ExtensionContext;
import org.junit.jupiter.api.extension.ParameterContext;
import org.junit.jupiter.api.extension.ParameterResolutionException;
import org.junit.jupiter.api.extension.ParameterResolver;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.platform.commons.support.AnnotationSupport;
import org.opentest4j.TestAbortedException;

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
 * failed test leaves a picture of its gestures, named beside its failure (a suppressed
 * exception and a report entry, {@value #PICTURE_ENTRY}); the failure itself is reported as
 * the test threw it. Natives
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
        extends SimulatedTouchAdapter<SimulatedTouchExtension>
        implements BeforeEachCallback, AfterEachCallback, ParameterResolver {
    /**
     * The key of JUnit's resource lock on the simulated touch device, one per VM:
     * {@code @ResourceLock(SimulatedTouchExtension.DEVICE)}, which {@link SimulatedTouch}
     * takes.
     */
    public static final String DEVICE = "com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice";

    /** The key of the report entry that names a failed test's picture. */
    public static final String PICTURE_ENTRY = "touch-picture";

    private static final ExtensionContext.Namespace NAMESPACE =
            ExtensionContext.Namespace.create(SimulatedTouchExtension.class);

    /**
     * Makes the extension that {@link SimulatedTouch} registers (or {@code @ExtendWith}): its
     * script and settings come from the {@link SimulatedTouch} annotations of the test and
     * its class, and a test without a script there fails. JUnit calls it.
     */
    public SimulatedTouchExtension() {
        super(null);
    }

    private SimulatedTouchExtension(SimulatedTouchConfiguration configuration) {
        super(configuration);
    }

    /**
     * Makes an extension that opens the device with a configuration before each test.
     *
     * @param configuration the script and settings
     * @return the extension
     * @throws NullPointerException if configuration is null
     */
    public static SimulatedTouchExtension of(SimulatedTouchConfiguration configuration) {
        return new SimulatedTouchExtension(Objects.requireNonNull(configuration, "configuration"));
    }

    /**
     * Makes an extension that loads the script file at path before each test.
     *
     * @param path the script file, relative to the working directory or absolute
     * @return the extension
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchExtension fromFile(String path) {
        return of(SimulatedTouchConfiguration.ofFile(path));
    }

    /**
     * Makes an extension that loads the script file at path before each test.
     *
     * @param path the script file
     * @return the extension
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchExtension fromFile(Path path) {
        return of(SimulatedTouchConfiguration.ofFile(path));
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
        return of(SimulatedTouchConfiguration.ofResource(name));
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
        return of(SimulatedTouchConfiguration.ofResource(anchor, name));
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
        return of(SimulatedTouchConfiguration.ofScript(builder));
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
        return of(SimulatedTouchConfiguration.ofScript(script));
    }

    @Override
    protected SimulatedTouchExtension self() {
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
        if (configuration() == null && registeredInAField(context)) {
            return;
        }
        SimulatedTouchConfiguration configuration = configurationOf(context);
        String method = context.getRequiredTestMethod().getName();
        TestRun run = TestRuns.open(configuration, new TestId(
                context.getRequiredTestClass().getName(), method, context.getDisplayName(),
                invocation(context)));
        running(run);
        context.getStore(NAMESPACE).put(Turn.class, new Turn(this, run));
    }

    // A repeated or parameterised test's run: its invocation's number, else null.
    private static String invocation(ExtensionContext context) {
        String id = context.getUniqueId();
        int at = id.lastIndexOf("-invocation:#");
        if (at < 0) {
            return null;
        }
        int end = id.indexOf(']', at);
        return end < 0 ? null : id.substring(at + "-invocation:#".length(), end);
    }

    /**
     * Cleans up and gives the device back; called by JUnit after each test. A listener's
     * failure, or the cleanup's, fails a test that passed; what went wrong beside a failed
     * test's own failure is added to it as suppressed exceptions, and its picture is named
     * in a report entry.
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
        turn.end(context, context.getExecutionException().orElse(null));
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
        return configuration() != null || !registeredInAField(context);
    }

    /**
     * Gives a test what it asks for, the same objects to its {@code @BeforeEach}, test and
     * {@code @AfterEach} methods: a {@link TouchManager} whose client replays the test's script
     * and whose listener is the test's {@link GestureCollector} (released after the test);
     * that {@link GestureCollector}; the {@link SimulatedTouchDevice.Script} loaded; and the
     * {@link SimulatedTouchSession}, the test's handle on the device, with its waits and logs.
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
        SimulatedTouchSession session = turn.mRun.session();
        try {
            if (type == TouchManager.class) {
                return session.manager();
            }
            if (type == GestureCollector.class) {
                return session.gestures();
            }
            if (type == SimulatedTouchDevice.Script.class) {
                return session.script();
            }
            return session;
        } catch (RuntimeException e) {
            throw new ParameterResolutionException("cannot make the " + type.getSimpleName()
                    + " of " + context.getDisplayName() + ": " + e, e);
        }
    }

    // The test's configuration: this extension's, overridden by the @SimulatedTouch of its
    // outermost class first and its method last.
    private SimulatedTouchConfiguration configurationOf(ExtensionContext context) {
        SimulatedTouchConfiguration configuration = configuration();
        for (SimulatedTouch scope : annotations(context)) {
            SimulatedTouchConfiguration named = null;
            if (!scope.resource().isEmpty()) {
                named = SimulatedTouchConfiguration.ofResource(
                        context.getRequiredTestClass().getClassLoader(), scope.resource());
            } else if (!scope.file().isEmpty()) {
                named = SimulatedTouchConfiguration.ofFile(scope.file());
            }
            if (named != null) {
                // A new script keeps the settings said so far.
                configuration = configuration == null ? named
                        : configuration.withScriptOf(named);
            }
            if (configuration == null) {
                continue; // settings before any script: none names one yet
            }
            if (scope.speed() != 0) {
                configuration = configuration.atSpeed(scope.speed());
            }
            if (scope.passes() != 0) {
                configuration = configuration.repeated(scope.passes());
            }
            if (scope.lenient()) {
                configuration = configuration.lenient();
            }
            if (scope.manualClock()) {
                configuration = configuration.manualClock();
            }
            if (scope.cleanupTimeoutMillis() != 0) {
                configuration = configuration.cleanupTimeout(
                        Duration.ofMillis(scope.cleanupTimeoutMillis()));
            }
        }
        if (configuration == null) {
            throw new IllegalArgumentException(context.getDisplayName() + " names no gesture "
                    + "script: give @SimulatedTouch a resource or a file, or register a "
                    + "SimulatedTouchExtension made with one in a field");
        }
        return configuration;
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
        final TestRun mRun;

        Turn(SimulatedTouchExtension owner, TestRun run) {
            mOwner = owner;
            mRun = run;
        }

        // Ends the hold once: throws a listener's or the cleanup's failure for a test that
        // passed; what went wrong is added to the test's own failure, which stays as thrown.
        void end(ExtensionContext context, Throwable testFailure) {
            TestRun.Outcome outcome;
            try {
                outcome = mRun.close(testFailure, testFailure instanceof TestAbortedException);
            } finally {
                mOwner.ended(mRun);
            }
            if (context != null) {
                Path picture = outcome.picture();
                if (picture != null) {
                    context.publishReportEntry(PICTURE_ENTRY, picture.toString());
                }
            }
            Throwable failure = outcome.failure();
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
            end(null, null);
        }
    }
}
