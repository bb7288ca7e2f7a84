package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.sim.internal.TestRuns;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.time.Duration;
import java.util.Objects;
import java.util.concurrent.TimeUnit;

/**
 * What a test under the simulated touch device replays and how: the script's source (a
 * file, a class path resource, a built script or a text) and the settings (the replay
 * speed, the passes, the cleanup's bound). The JUnit 4 rule and the JUnit 5 extension each
 * hold one and open the device with it for every test; each setting is checked here, once,
 * with one wording.
 *
 * <p>Immutable: each setting returns a new configuration, so one may be shared between
 * test classes and threads.
 */
public final class SimulatedTouchConfiguration {
    /** The cleanup's bound unless set: how long a test's cleanup waits for the client. */
    public static final Duration DEFAULT_CLEANUP_TIMEOUT = Duration.ofSeconds(5);

    static {
        // The adapters open tests through the internal door; the kit's own device answers it.
        TestRuns.serve(Device::open);
    }

    private final String mName; // what messages call the script
    private final ScriptSource mSource;
    private final double mSpeed;
    private final int mPasses;
    private final long mCleanupNanos;
    private final boolean mLenient;
    private final boolean mManualClock;

    /** How a test's script is loaded, and read again for a failure's picture. */
    interface ScriptSource {
        SimulatedTouchDevice.Script load();

        ScriptContents contents();
    }

    private SimulatedTouchConfiguration(String name, ScriptSource source, double speed,
            int passes, long cleanupNanos, boolean lenient, boolean manualClock) {
        mName = name;
        mManualClock = manualClock;
        mSource = source;
        mSpeed = speed;
        mPasses = passes;
        mCleanupNanos = cleanupNanos;
        mLenient = lenient;
    }

    private static SimulatedTouchConfiguration of(String name, ScriptSource source) {
        return new SimulatedTouchConfiguration(name, source, SimulatedTouchDevice.NO_PAUSES, 1,
                DEFAULT_CLEANUP_TIMEOUT.toNanos(), false, false);
    }

    /**
     * A configuration whose tests replay the script file at path.
     *
     * @param path the file, relative to the working directory or absolute
     * @return the configuration
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchConfiguration ofFile(String path) {
        Objects.requireNonNull(path, "path");
        return of(path, new ScriptSource() {
            @Override
            public SimulatedTouchDevice.Script load() {
                return SimulatedTouchDevice.loadScript(path);
            }

            @Override
            public ScriptContents contents() {
                return ScriptContents.read(path);
            }
        });
    }

    /**
     * A configuration whose tests replay the script file at path.
     *
     * @param path the file
     * @return the configuration
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchConfiguration ofFile(Path path) {
        return ofFile(Objects.requireNonNull(path, "path").toString());
    }

    /**
     * A configuration whose tests replay a resource of the class path, found by the class
     * loader of the calling thread (else the kit's), read before each test and called by its
     * name in messages.
     *
     * @param name the resource's name ({@code "session.gestures"},
     *     {@code "com/example/pinch.gestures"}); a leading {@code /} is dropped
     * @return the configuration
     * @throws NullPointerException if name is null
     */
    public static SimulatedTouchConfiguration ofResource(String name) {
        ClassLoader loader = Thread.currentThread().getContextClassLoader();
        return ofResource(
                loader != null ? loader : SimulatedTouchConfiguration.class.getClassLoader(), name);
    }

    /**
     * A configuration whose tests replay a resource of the class path, found by the class
     * loader of anchor.
     *
     * @param anchor the class whose loader finds the resource
     * @param name the resource's full name ({@code "com/example/pinch.gestures"}); a leading
     *     {@code /} is dropped
     * @return the configuration
     * @throws NullPointerException if anchor or name is null
     */
    public static SimulatedTouchConfiguration ofResource(Class<?> anchor, String name) {
        return ofResource(Objects.requireNonNull(anchor, "anchor").getClassLoader(), name);
    }

    /**
     * A configuration whose tests replay a resource of the class path, read before each test
     * and called by its name in messages.
     *
     * @param loader the class loader that finds the resource
     * @param name the resource's name, as {@link ClassLoader#getResource} takes it (a
     *     leading {@code /} is dropped)
     * @return the configuration
     * @throws NullPointerException if loader or name is null
     */
    public static SimulatedTouchConfiguration ofResource(ClassLoader loader, String name) {
        Objects.requireNonNull(loader, "loader");
        Objects.requireNonNull(name, "name");
        String path = name.startsWith("/") ? name.substring(1) : name;
        return of(path, new ScriptSource() {
            @Override
            public SimulatedTouchDevice.Script load() {
                return SimulatedTouchDevice.loadScriptText(path, resourceText(loader, path));
            }

            @Override
            public ScriptContents contents() {
                return ScriptContents.readText(path, resourceText(loader, path));
            }
        });
    }

    /**
     * A configuration whose tests replay a script held in memory.
     *
     * @param script the script
     * @return the configuration
     * @throws NullPointerException if script is null
     */
    public static SimulatedTouchConfiguration ofScript(GestureScript script) {
        Objects.requireNonNull(script, "script");
        return of(script.getName(), new ScriptSource() {
            @Override
            public SimulatedTouchDevice.Script load() {
                return SimulatedTouchDevice.loadScript(script);
            }

            @Override
            public ScriptContents contents() {
                return ScriptContents.read(script);
            }
        });
    }

    /**
     * A configuration whose tests replay the builder's script: its text as it is now (later
     * calls on the builder do not change it), named {@link GestureScriptBuilder#DEFAULT_NAME}
     * in messages.
     *
     * @param builder the script
     * @return the configuration
     * @throws IllegalStateException if the builder's script is not complete, as
     *     {@link GestureScriptBuilder#build()} checks it
     * @throws NullPointerException if builder is null
     */
    public static SimulatedTouchConfiguration ofScript(GestureScriptBuilder builder) {
        return ofScript(Objects.requireNonNull(builder, "builder").build());
    }

    /**
     * A configuration whose tests replay a script text, called name in messages.
     *
     * @param name the script's name
     * @param text the script
     * @return the configuration
     * @throws NullPointerException if name or text is null
     */
    public static SimulatedTouchConfiguration ofText(String name, String text) {
        Objects.requireNonNull(name, "name");
        Objects.requireNonNull(text, "text");
        return of(name, new ScriptSource() {
            @Override
            public SimulatedTouchDevice.Script load() {
                return SimulatedTouchDevice.loadScriptText(name, text);
            }

            @Override
            public ScriptContents contents() {
                return ScriptContents.readText(name, text);
            }
        });
    }

    private static String resourceText(ClassLoader loader, String path) {
        try (InputStream in = loader.getResourceAsStream(path)) {
            if (in == null) {
                throw new IllegalArgumentException(path + ": no such resource on the class path");
            }
            return new String(in.readAllBytes(), StandardCharsets.UTF_8);
        } catch (IOException e) {
            throw new IllegalArgumentException(path + ": cannot read: " + e.getMessage(), e);
        }
    }

    /**
     * The same configuration with another replay speed: 1 real time, 2 pauses halved,
     * {@link SimulatedTouchDevice#NO_PAUSES} none at all (the default).
     *
     * @param speed the speed, above zero
     * @return the new configuration
     * @throws IllegalArgumentException if speed is NaN or not above zero
     */
    public SimulatedTouchConfiguration atSpeed(double speed) {
        if (!(speed > 0)) {
            throw new IllegalArgumentException("not a replay speed: " + speed);
        }
        return new SimulatedTouchConfiguration(mName, mSource, speed, mPasses, mCleanupNanos,
                mLenient, mManualClock);
    }

    /**
     * The same configuration with another number of passes: how many times each replay
     * plays the whole script (1 by default).
     *
     * @param passes the passes, at least 1
     * @return the new configuration
     * @throws IllegalArgumentException if passes is below 1
     */
    public SimulatedTouchConfiguration repeated(int passes) {
        if (passes < 1) {
            throw new IllegalArgumentException("a replay makes at least 1 pass: " + passes);
        }
        return new SimulatedTouchConfiguration(mName, mSource, mSpeed, passes, mCleanupNanos,
                mLenient, mManualClock);
    }

    /**
     * The same configuration with another cleanup bound: how long the cleanup after each
     * test waits for the listener calls under way or waiting in executors and for the
     * client's thread ({@link #DEFAULT_CLEANUP_TIMEOUT} unless set). Past it the test fails
     * naming the stuck thread and where it is, and that test alone: later tests get a whole
     * device at once. A wait of the test fails once a listener it waits on has been in its
     * call for this long.
     *
     * @param timeout the time, above zero
     * @return the new configuration
     * @throws IllegalArgumentException if timeout is not above zero
     * @throws NullPointerException if timeout is null
     */
    public SimulatedTouchConfiguration cleanupTimeout(Duration timeout) {
        Objects.requireNonNull(timeout, "timeout");
        if (timeout.isNegative() || timeout.isZero()) {
            throw new IllegalArgumentException("not a cleanup timeout: " + timeout);
        }
        long nanos;
        try {
            nanos = timeout.toNanos();
        } catch (ArithmeticException e) {
            nanos = Long.MAX_VALUE;
        }
        return new SimulatedTouchConfiguration(mName, mSource, mSpeed, mPasses, nanos, mLenient,
                mManualClock);
    }

    /**
     * The same configuration with another cleanup bound, as {@link #cleanupTimeout(Duration)}.
     *
     * @param timeout the time, above zero
     * @param unit its unit
     * @return the new configuration
     * @throws IllegalArgumentException if timeout is not above zero
     * @throws NullPointerException if unit is null
     */
    public SimulatedTouchConfiguration cleanupTimeout(long timeout, TimeUnit unit) {
        Objects.requireNonNull(unit, "unit");
        if (timeout <= 0) {
            throw new IllegalArgumentException("not a cleanup timeout: " + timeout);
        }
        return cleanupTimeout(Duration.of(timeout, unit.toChronoUnit()));
    }

    /**
     * The same settings with the script of another configuration.
     *
     * @param other the configuration whose script the new one replays
     * @return the new configuration
     * @throws NullPointerException if other is null
     */
    public SimulatedTouchConfiguration withScriptOf(SimulatedTouchConfiguration other) {
        Objects.requireNonNull(other, "other");
        return new SimulatedTouchConfiguration(other.mName, other.mSource, mSpeed, mPasses,
                mCleanupNanos, mLenient, mManualClock);
    }

    /**
     * The same configuration, lenient: a touch manager that the test's own code made (with
     * {@code new}, subclasses included) and left set up at the test's end is released with
     * one line on standard error, instead of failing the test. By default the test fails,
     * naming where the manager was made, since on the device its client and its thread run
     * on until the process ends. Managers that the kit made for the test
     * ({@code newTouchManager()}, {@code manager()}, the extension's parameter) are the
     * kit's to release either way.
     *
     * @return the new configuration
     */
    public SimulatedTouchConfiguration lenient() {
        return new SimulatedTouchConfiguration(mName, mSource, mSpeed, mPasses, mCleanupNanos,
                true, mManualClock);
    }

    /**
     * The same configuration with a clock that the test moves: the script's pauses, and a
     * performed script's, pass only when the test says ({@code advanceBy},
     * {@code advanceToNextGesture}, {@code advanceToEnd}), in the same order on every run and
     * machine, however long they are. A gesture feature that is disabled holds its gestures
     * as it does in real time.
     *
     * @return the new configuration
     */
    public SimulatedTouchConfiguration manualClock() {
        return new SimulatedTouchConfiguration(mName, mSource, mSpeed, mPasses, mCleanupNanos,
                mLenient, true);
    }

    /** @return what messages call the script */
    String name() {
        return mName;
    }

    ScriptSource source() {
        return mSource;
    }

    double speed() {
        return mSpeed;
    }

    int passes() {
        return mPasses;
    }

    long cleanupNanos() {
        return mCleanupNanos;
    }

    boolean isLenient() {
        return mLenient;
    }

    boolean hasManualClock() {
        return mManualClock;
    }

    /**
     * Describes the configuration for a message.
     *
     * @return the script's name and the settings
     */
    @Override
    public String toString() {
        return "SimulatedTouchConfiguration{script " + mName + ", speed " + mSpeed + ", passes "
                + mPasses + ", cleanup " + Duration.ofNanos(mCleanupNanos)
                + (mLenient ? ", lenient" : "") + (mManualClock ? ", manual clock" : "") + "}";
    }
}
