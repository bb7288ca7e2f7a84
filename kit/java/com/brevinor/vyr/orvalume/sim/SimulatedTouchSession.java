package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.TimeUnit;
import java.util.function.Supplier;

/**
 * The core that the JUnit 4 rule and the JUnit 5 extension share: one test's hold on the
 * simulated touch device, from before the test to after it. Front ends call {@link #begin}
 * before the test and {@link #end} after it; the test calls the rest through them.
 *
 * <p>What a test gets from it:
 * <ul>
 * <li>Turns: tests in one VM take turns on the device, each holding it from {@link #begin}
 *     to {@link #end}, so tests run in parallel in one VM wait for each other.
 * <li>Listener failures: an exception thrown by a gesture listener of any touch manager,
 *     on the client's thread or on any executor, fails the test, with that exception as the
 *     cause. {@code TouchManager} reports each listener call to the kit where it runs.
 * <li>A bounded cleanup: the stop of the replays, the listener calls under way or waiting
 *     in executors, and the release of every touch manager left set up (subclasses and
 *     those the test's own code made included) wait at most the cleanup timeout; past it
 *     the test fails naming the stuck thread and where it is, and later tests fail at once
 *     while that thread stays stuck.
 * <li>No failure holds the device: whatever fails in a test's start or end, the turn is
 *     given back; natives that cannot load fail every later test at once with the first
 *     cause.
 * <li>A quiet log: the process's log lines are kept, not written, and shown with a failure.
 * </ul>
 *
 * <p>Its methods may be called from any thread of the test.
 */
public final class SimulatedTouchSession {
    /** The cleanup timeout unless set: how long a test's cleanup waits for the client. */
    public static final long DEFAULT_CLEANUP_TIMEOUT_SECONDS = 5;

    // The session that holds the device, for the collectors' messages.
    private static volatile SimulatedTouchSession sHolder;

    private final String mName; // what messages call the script
    private final ScriptSource mSource;
    private final Supplier<ScriptContents> mContents; // for a failed test's picture
    private final Waits mWaits = new Waits(this);
    private volatile double mSpeed = SimulatedTouchDevice.NO_PAUSES;
    private volatile int mPasses = 1;
    private volatile long mCleanupNanos = TimeUnit.SECONDS.toNanos(DEFAULT_CLEANUP_TIMEOUT_SECONDS);

    // Guarded by this.
    private SimulatedTouchDevice.Script mScript; // while a test holds the device
    private String mTest;
    private long mReplayMark;
    private boolean mBegun; // from a begin that succeeded to its end
    private String mPictureName;
    private Path mPicture; // the test's failure picture, once written
    private Exception mPictureProblem; // why it could not be, once tried

    private interface ScriptSource {
        SimulatedTouchDevice.Script load();
    }

    private SimulatedTouchSession(String name, ScriptSource source,
            Supplier<ScriptContents> contents) {
        mName = name;
        mSource = source;
        mContents = contents;
    }

    /**
     * A session whose test replays the script file at path.
     *
     * @param path the file, relative to the working directory or absolute
     * @return the session
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchSession ofFile(String path) {
        Objects.requireNonNull(path, "path");
        return new SimulatedTouchSession(path, () -> SimulatedTouchDevice.loadScript(path),
                () -> ScriptContents.read(path));
    }

    /**
     * A session whose test replays the script file at path.
     *
     * @param path the file
     * @return the session
     * @throws NullPointerException if path is null
     */
    public static SimulatedTouchSession ofFile(Path path) {
        return ofFile(Objects.requireNonNull(path, "path").toString());
    }

    /**
     * A session whose test replays a script held in memory.
     *
     * @param script the script
     * @return the session
     * @throws NullPointerException if script is null
     */
    public static SimulatedTouchSession ofScript(GestureScript script) {
        Objects.requireNonNull(script, "script");
        return new SimulatedTouchSession(script.getName(),
                () -> SimulatedTouchDevice.loadScript(script), () -> ScriptContents.read(script));
    }

    /**
     * A session whose test replays a script text, called name in messages.
     *
     * @param name the script's name
     * @param text the script
     * @return the session
     * @throws NullPointerException if name or text is null
     */
    public static SimulatedTouchSession ofText(String name, String text) {
        Objects.requireNonNull(name, "name");
        Objects.requireNonNull(text, "text");
        return new SimulatedTouchSession(name,
                () -> SimulatedTouchDevice.loadScriptText(name, text),
                () -> ScriptContents.readText(name, text));
    }

    /**
     * A session whose test replays a resource of the class path, found by the class loader
     * of the calling thread (else the kit's), read before each test and called by its name
     * in messages.
     *
     * @param name the resource's name; a leading {@code /} is dropped
     * @return the session
     * @throws NullPointerException if name is null
     */
    public static SimulatedTouchSession ofResource(String name) {
        ClassLoader loader = Thread.currentThread().getContextClassLoader();
        return ofResource(loader != null ? loader : SimulatedTouchSession.class.getClassLoader(),
                name);
    }

    /**
     * A session whose test replays a resource of the class path, read before each test
     * and called by its name in messages.
     *
     * @param loader the class loader that finds the resource
     * @param name the resource's name, as {@link ClassLoader#getResource} takes it (a
     *     leading {@code /} is dropped)
     * @return the session
     * @throws NullPointerException if loader or name is null
     */
    public static SimulatedTouchSession ofResource(ClassLoader loader, String name) {
        Objects.requireNonNull(loader, "loader");
        Objects.requireNonNull(name, "name");
        String path = name.startsWith("/") ? name.substring(1) : name;
        return new SimulatedTouchSession(path,
                () -> SimulatedTouchDevice.loadScriptText(path, resourceText(loader, path)),
                () -> ScriptContents.readText(path, resourceText(loader, path)));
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
     * Sets the replay speed of each test ({@link SimulatedTouchDevice#NO_PAUSES} unless set).
     *
     * @param speed the speed, above zero
     * @throws IllegalArgumentException if speed is NaN or not above zero
     */
    public void setSpeed(double speed) {
        if (!(speed > 0)) {
            throw new IllegalArgumentException("not a replay speed: " + speed);
        }
        mSpeed = speed;
    }

    /**
     * Sets how many times each replay plays the whole script (1 unless set).
     *
     * @param passes the passes, at least 1
     * @throws IllegalArgumentException if passes is below 1
     */
    public void setPasses(int passes) {
        if (passes < 1) {
            throw new IllegalArgumentException("a replay makes at least 1 pass: " + passes);
        }
        mPasses = passes;
    }

    /**
     * Sets how long the cleanup after a test waits for the client's thread
     * ({@value #DEFAULT_CLEANUP_TIMEOUT_SECONDS} seconds unless set).
     *
     * @param timeout the time, above zero
     * @param unit its unit
     * @throws IllegalArgumentException if timeout is not above zero
     * @throws NullPointerException if unit is null
     */
    public void setCleanupTimeout(long timeout, TimeUnit unit) {
        Objects.requireNonNull(unit, "unit");
        if (timeout <= 0) {
            throw new IllegalArgumentException("not a cleanup timeout: " + timeout);
        }
        mCleanupNanos = unit.toNanos(timeout);
    }

    /**
     * Takes the device for a test, once the tests before have given it back, and loads the
     * script with the speed and passes. On a failure it gives the device back.
     *
     * @param test what messages call the test
     * @throws IllegalArgumentException if the script cannot be read or is malformed
     * @throws IllegalStateException if this thread holds the device already (two rules or
     *     extensions on one test), a listener of an earlier test is still stuck, or the
     *     natives could not load for an earlier test (the first line says why)
     * @throws UnsatisfiedLinkError if the natives cannot load, for the first test that
     *     tries: the message names what the machine lacks
     * @throws AssertionError if the thread was interrupted while waiting for its turn
     */
    public void begin(String test) {
        begin(test, test);
    }

    /**
     * Takes the device for a test as {@link #begin(String)} does, with the name that a
     * failure picture of the test is named after.
     *
     * @param test what messages call the test
     * @param pictureName what the test's failure picture is named after, such as
     *     {@code com.example.PinchTest.counts}
     * @throws IllegalArgumentException if the script cannot be read or is malformed
     * @throws IllegalStateException as {@link #begin(String)}
     * @throws UnsatisfiedLinkError as {@link #begin(String)}
     * @throws AssertionError as {@link #begin(String)}
     */
    public void begin(String test, String pictureName) {
        Objects.requireNonNull(pictureName, "pictureName");
        Turns.requireNatives();
        Turns.take();
        boolean begun = false;
        try {
            BoundedCleanup.checkNotStuck(mCleanupNanos);
            if (SimulatedTouchDevice.runningReplays() != 0) {
                long nanos = mCleanupNanos;
                AssertionError stuck = BoundedCleanup.run(
                        "the stop of the replays left running before " + test,
                        SimulatedTouchDevice::stopReplays, System.nanoTime() + nanos, nanos);
                if (stuck != null) {
                    throw stuck;
                }
            }
            SimulatedTouchDevice.reset();
            SimulatedTouchDevice.setReplaySpeed(mSpeed);
            SimulatedTouchDevice.setReplayRepeat(mPasses);
            TestLog.start();
            SimulatedTouchDevice.Script script = mSource.load();
            synchronized (this) {
                mScript = script;
                mTest = test;
                mPictureName = pictureName;
                mPicture = null;
                mPictureProblem = null;
                mReplayMark = SimulatedTouchDevice.replaysStarted();
                mBegun = true;
            }
            ListenerCalls.get().beginTest();
            sHolder = this;
            begun = true;
        } finally {
            if (!begun) {
                giveBackAfterFailedStart();
            }
        }
    }

    // What a failed begin had set up; its own failure is the news, and the turn is given
    // back whatever happens here.
    private static void giveBackAfterFailedStart() {
        try {
            TestLog.stop();
            SimulatedTouchDevice.reset();
        } catch (RuntimeException | Error e) {
            // the begin's failure says more
        } finally {
            Turns.giveBack();
        }
    }

    /**
     * Cleans up after the test, whether it passed or not, and gives the device back: stops
     * every replay, waits for the listener calls under way and the gestures waiting in
     * executors, releases every touch manager left set up, through {@link #newTouchManager}
     * or by the test's own code (subclasses included), and resets the device. Failures of
     * the test's listeners, and the log when anything failed, are added to testFailure as
     * suppressed exceptions. All of it waits at most the cleanup timeout.
     *
     * Without a {@link #begin} that succeeded (JUnit 5 calls the after-callbacks of a test
     * whose before-callback failed) it does nothing.
     *
     * @param testFailure what the test threw, or null if it passed
     * @return a failure to throw for a test that passed (a listener's, or the cleanup's),
     *     else null
     */
    public Throwable end(Throwable testFailure) {
        String test;
        SimulatedTouchDevice.Script script;
        synchronized (this) {
            if (!mBegun) {
                return null;
            }
            mBegun = false;
            test = mTest;
            script = mScript;
        }
        List<Throwable> cleanup = Collections.synchronizedList(new ArrayList<>());
        List<AssertionError> failures = new ArrayList<>();
        AssertionError stuck = null;
        Throwable log = null;
        try {
            stuck = cleanUp("the cleanup after " + test, cleanup);
            failures.addAll(ListenerCalls.get().failures());
            if (stuck == null) {
                int running = SimulatedTouchDevice.runningReplays();
                if (running != 0) {
                    cleanup.add(new AssertionError(
                            running + " replay threads still run after the test"));
                }
                SimulatedTouchDevice.reset();
            }
            boolean failed = (testFailure != null && !isAssumption(testFailure))
                    || !failures.isEmpty() || stuck != null || !cleanup.isEmpty();
            // Read only for a failure: a passing test does not pay for it.
            log = failed ? TestLog.ofTheTest() : null;
            if (failed) {
                picture();
            }
        } catch (RuntimeException | Error e) {
            cleanup.add(e);
        } finally {
            giveBack();
        }
        Throwable failure = failureOf(testFailure, script, failures, stuck, cleanup, log);
        return failure == null ? null : namingPicture(failure);
    }

    /**
     * Writes the picture of the running test's gestures, if it has none yet, and returns
     * the failure with the picture's path in the second line of its message: the script's
     * gestures faint, those that reached the test's listeners so far drawn over them, in
     * order and numbered (see the kit's README for where pictures go). Front ends call it
     * with what a test threw, before {@link #end}; {@code end} pictures the failures that
     * it finds itself. A passing test has no picture.
     *
     * <p>The failure returned says all that failure said: one of the JDK's exceptions (a
     * plain {@code AssertionError}, {@code IllegalStateException} ...) or JUnit 5's
     * {@code AssertionFailedError} is made again of its own class, with the same cause,
     * stack trace, suppressed exceptions (and expected and actual values); any other is the
     * cause of an {@code AssertionError} (if it is one) or a {@code RuntimeException} with
     * its stack trace. An assumption that failed, and a failure outside a test, are
     * returned as they are; so is a failure whose picture could not be written, with the
     * reason added as a suppressed exception.
     *
     * @param failure what the test threw
     * @return the failure that names the picture
     */
    public Throwable withPicture(Throwable failure) {
        if (failure == null || isAssumption(failure)) {
            return failure;
        }
        synchronized (this) {
            if (!mBegun) {
                return failure;
            }
        }
        picture();
        return namingPicture(failure);
    }

    // The running test's picture, written the first time only.
    private void picture() {
        String name;
        synchronized (this) {
            if (mPicture != null || mPictureProblem != null) {
                return;
            }
            name = mPictureName;
        }
        Path picture = null;
        Exception problem = null;
        try {
            picture = FailurePicture.write(FailureFacts.builderNamed(name).script(mContents.get())
                    .received(receivedGestures()).log(SimulatedTouchDevice.capturedLog()).build());
        } catch (IOException | RuntimeException e) {
            problem = e;
        }
        synchronized (this) {
            mPicture = picture;
            mPictureProblem = problem;
        }
    }

    private synchronized Throwable namingPicture(Throwable failure) {
        if (mPicture != null) {
            return FailurePicture.naming(failure, mPicture);
        }
        if (mPictureProblem != null && failure != mPictureProblem) {
            failure.addSuppressed(new IOException("no picture of the gestures: "
                    + mPictureProblem, mPictureProblem));
        }
        return failure;
    }

    // Stops the replays, waits for the listeners and releases every manager left set up,
    // all within one cleanup timeout, on the cleanup thread: null, or the failure that names
    // the thread it waits for.
    private AssertionError cleanUp(String what, List<Throwable> cleanup) {
        long nanos = mCleanupNanos;
        long deadline = System.nanoTime() + nanos;
        ListenerCalls calls = ListenerCalls.get();
        if (calls.liveManagers().isEmpty() && SimulatedTouchDevice.runningReplays() == 0
                && calls.awaitIdle(deadline)) {
            return null;
        }
        // The wait for the listeners ends before the bound, so that gestures that an
        // executor never runs leave the release its time.
        long listenersDeadline = deadline - nanos / 10;
        return BoundedCleanup.run(what, () -> {
            // No gesture comes once the replays are stopped; those under way or waiting in
            // an executor are waited for, so that what their listeners throw fails this test.
            SimulatedTouchDevice.stopReplays();
            if (!calls.awaitIdle(listenersDeadline) && calls.runningCall() == null) {
                int queued = calls.queuedOfTheTest();
                cleanup.add(new AssertionError(what + " waited " + BoundedCleanup.describe(nanos)
                        + " for " + queued + (queued == 1 ? " gesture" : " gestures")
                        + " handed to a gesture listener's executor, which never ran them"));
            }
            releaseAll(calls.liveManagers(), cleanup);
            SimulatedTouchDevice.stopReplays();
        }, deadline, nanos);
    }

    // Whatever the cleanup met, the device is given back.
    private void giveBack() {
        try {
            TestLog.stop();
        } finally {
            ListenerCalls.get().endTest();
            synchronized (this) {
                mScript = null;
            }
            sHolder = null;
            Turns.giveBack();
        }
    }

    // What the test's end throws, or adds to what the test threw.
    private static Throwable failureOf(Throwable testFailure, SimulatedTouchDevice.Script script,
            List<AssertionError> failures, AssertionError stuck, List<Throwable> cleanup,
            Throwable log) {
        List<Throwable> all = new ArrayList<>(failures);
        if (stuck != null) {
            all.add(stuck);
        }
        all.addAll(cleanup);
        if (testFailure != null) {
            if (isAssumption(testFailure)) {
                return null;
            }
            for (Throwable failure : all) {
                if (failure != testFailure) {
                    testFailure.addSuppressed(failure);
                }
            }
            if (log != null) {
                testFailure.addSuppressed(log);
            }
            return null;
        }
        if (all.isEmpty()) {
            return null;
        }
        Throwable first = all.get(0);
        for (Throwable failure : all.subList(1, all.size())) {
            first.addSuppressed(failure);
        }
        if (log != null) {
            first.addSuppressed(log);
        }
        return first;
    }

    private static void releaseAll(List<TouchManager> managers, List<Throwable> failures) {
        for (TouchManager manager : managers) {
            try {
                manager.release();
            } catch (RuntimeException | Error e) {
                failures.add(e);
            }
        }
    }

    private static boolean isAssumption(Throwable failure) {
        String name = failure.getClass().getName();
        return name.equals("org.junit.AssumptionViolatedException")
                || name.equals("org.junit.internal.AssumptionViolatedException")
                || name.equals("org.opentest4j.TestAbortedException");
    }

    // A failure recorded so far, thrown into the test's wait; null when there is none.
    AssertionError pendingFailure() {
        return ListenerCalls.get().firstFailure();
    }

    /**
     * The gestures whose listener call began during the current test, in order, of every
     * touch manager and executor; a fresh list.
     */
    List<TouchManager.GestureEvent> receivedGestures() {
        return ListenerCalls.get().received();
    }

    /**
     * Returns what the test's script holds.
     *
     * @return the script loaded for the running test
     * @throws IllegalStateException outside a test
     */
    public synchronized SimulatedTouchDevice.Script script() {
        if (mScript == null) {
            throw new IllegalStateException("no test is running under the rule or extension");
        }
        return mScript;
    }

    /**
     * Makes a touch manager whose client replays the test's script; it is released after
     * the test (the test may release it itself first).
     *
     * @return the touch manager
     * @throws IllegalStateException outside a test
     * @throws com.brevinor.vyr.orvalume.TouchException if the touch manager cannot be made
     */
    public TouchManager newTouchManager() {
        script(); // only while a test runs
        return new TouchManager();
    }

    /**
     * Waits until the test's replays have delivered at least count gestures, counted over
     * every touch manager and pass, and the listeners have finished with them: a gesture
     * counts once its delivery has returned and, for a listener on an executor, once that
     * listener call has returned or thrown. Fails as soon as no more can come: every replay
     * of the test has ended (its last pass delivered, stopped, or its manager released) and
     * no listener call is left, or a listener has failed.
     *
     * @param count the gestures to wait for
     * @param timeout how long to wait at most
     * @param unit the unit of timeout
     * @throws AssertionError if fewer came, saying how many of how many and why no more
     *     come; also when a listener failed (its exception the cause) or the thread was
     *     interrupted (its interrupt status kept)
     * @throws IllegalStateException outside a test
     */
    public void awaitGestures(int count, long timeout, TimeUnit unit) {
        mWaits.awaitGestures(count, timeout, unit);
    }

    /**
     * Waits until every replay of the test has ended (its last pass delivered, or stopped)
     * and the listener calls of its gestures on executors have ended.
     *
     * @param timeout how long to wait at most
     * @param unit the unit of timeout
     * @throws AssertionError if a replay still runs at the timeout, saying where it is, or
     *     no replay began; also when a listener failed or the thread was interrupted
     * @throws IllegalStateException outside a test
     */
    public void awaitReplayEnd(long timeout, TimeUnit unit) {
        mWaits.awaitReplayEnd(timeout, unit);
    }

    synchronized long replaysOfTheTest() {
        return SimulatedTouchDevice.replaysStarted() - mReplayMark;
    }

    String name() {
        return mName;
    }

    int passes() {
        return mPasses;
    }

    double speed() {
        return mSpeed;
    }

    // "3 of 5 gestures delivered (the script ...)", for a collector's wait.
    String countedDelivered(long delivered, long count) {
        return mWaits.counted(delivered, count, null, "delivered");
    }

    String noMoreCome() {
        return mWaits.noMoreCome();
    }

    String whyNotYet() {
        return mWaits.whyNotYet();
    }

    /**
     * Returns the log lines of the test so far, the bridge's and the simulated client's, in
     * the order they were written. They are kept, not written to standard error.
     *
     * @return a fresh list
     * @throws IllegalStateException outside a test
     */
    public List<LogLine> logs() {
        script();
        return SimulatedTouchDevice.capturedLog();
    }

    /**
     * Returns the log lines of the test so far with one tag.
     *
     * @param tag the tag, {@code TouchManager-JNI} for the bridge's lines
     * @return a fresh list
     * @throws IllegalStateException outside a test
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

    /**
     * Returns the session whose test holds the device now, for a front end whose test calls
     * carry no context to find their own by.
     *
     * @return the session, or null while no test holds the device
     */
    public static SimulatedTouchSession holder() {
        return sHolder;
    }
}
