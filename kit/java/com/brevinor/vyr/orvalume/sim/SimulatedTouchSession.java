package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Objects;
import java.util.concurrent.Semaphore;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.locks.LockSupport;

/**
 * The core that the JUnit 4 rule and the JUnit 5 extension share: one test's hold on the
 * simulated touch device, from before the test to after it. Front ends call {@link #begin}
 * before the test and {@link #end} after it; the test calls the rest through them.
 *
 * <p>What a test gets from it:
 * <ul>
 * <li>Turns: tests in one VM take turns on the device, each holding it from {@link #begin}
 *     to {@link #end}, so tests run in parallel in one VM wait for each other.
 * <li>Listener failures: an exception thrown by a gesture listener on the client's thread
 *     (which the bridge reports and clears), or uncaught on any other thread (an executor's),
 *     fails the test, with that exception as the cause.
 * <li>A bounded cleanup: the release of the test's touch managers, those its own code made
 *     included, and the stop of its replays wait at most the cleanup timeout; past it the
 *     test fails with the stack of the stuck thread, and later tests fail at once while that
 *     thread stays stuck.
 * <li>A quiet log: the process's log lines are kept, not written, and shown with a failure.
 * </ul>
 *
 * <p>Its methods may be called from any thread of the test.
 */
public final class SimulatedTouchSession {
    /** The cleanup timeout unless set: how long a test's cleanup waits for the client. */
    public static final long DEFAULT_CLEANUP_TIMEOUT_SECONDS = 5;

    // The log lines shown with a failure, the latest ones.
    private static final int SHOWN_LOG_LINES = 200;
    private static final long LONGEST_POLL_NANOS = 1_000_000L;

    // The device is one per process: one test holds it at a time, in the order they asked.
    private static final Semaphore sTurn = new Semaphore(1, true);
    // The thread whose test holds the device: a second hold on it would wait for itself.
    private static volatile Thread sTurnThread;
    private static final Object sStuckLock = new Object();
    // A cleanup that outlived its bound, and what it was about; guarded by sStuckLock.
    private static CleanupThread sStuckCleanup;
    private static String sStuckReason;
    private static boolean sStuckWaitedFor;
    // The session that holds the device, for the collectors' messages.
    private static volatile SimulatedTouchSession sHolder;

    private final String mName; // what messages call the script
    private final ScriptSource mSource;
    private volatile double mSpeed = SimulatedTouchDevice.NO_PAUSES;
    private volatile int mPasses = 1;
    private volatile long mCleanupNanos = TimeUnit.SECONDS.toNanos(DEFAULT_CLEANUP_TIMEOUT_SECONDS);

    // Guarded by this.
    private final List<TouchManager> mManagers = new ArrayList<>();
    private final List<AssertionError> mFailures = new ArrayList<>();
    private SimulatedTouchDevice.Script mScript; // while a test holds the device
    private String mTest;
    private long mReplayMark;
    private FailureHandler mHandler;
    private boolean mBegun; // from a begin that succeeded to its end

    private interface ScriptSource {
        SimulatedTouchDevice.Script load();
    }

    private SimulatedTouchSession(String name, ScriptSource source) {
        mName = name;
        mSource = source;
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
        return new SimulatedTouchSession(path, () -> SimulatedTouchDevice.loadScript(path));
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
                () -> SimulatedTouchDevice.loadScript(script));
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
                () -> SimulatedTouchDevice.loadScriptText(name, text));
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
        return new SimulatedTouchSession(path, () -> {
            try (InputStream in = loader.getResourceAsStream(path)) {
                if (in == null) {
                    throw new IllegalArgumentException(
                            path + ": no such resource on the class path");
                }
                return SimulatedTouchDevice.loadScriptText(path,
                        new String(in.readAllBytes(), StandardCharsets.UTF_8));
            } catch (IOException e) {
                throw new IllegalArgumentException(path + ": cannot read: " + e.getMessage(), e);
            }
        });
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
     *     extensions on one test), or a listener of an earlier test is still stuck
     * @throws AssertionError if the thread was interrupted while waiting for its turn
     */
    public void begin(String test) {
        if (sTurnThread == Thread.currentThread()) {
            throw new IllegalStateException("the simulated touch device is held already by this "
                    + "thread: one test takes one SimulatedTouchRule or SimulatedTouchExtension");
        }
        try {
            sTurn.acquire();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError("interrupted while waiting for the simulated touch device");
        }
        sTurnThread = Thread.currentThread();
        boolean begun = false;
        try {
            checkNotStuck();
            AssertionError stuck = SimulatedTouchDevice.runningReplays() == 0 ? null
                    : bounded("the stop of the replays left running before " + test,
                            SimulatedTouchDevice::stopReplays);
            if (stuck != null) {
                throw stuck;
            }
            SimulatedTouchDevice.reset();
            SimulatedTouchDevice.setReplaySpeed(mSpeed);
            SimulatedTouchDevice.setReplayRepeat(mPasses);
            SimulatedTouchDevice.startLogCapture();
            SimulatedTouchDevice.Script script = mSource.load();
            FailureHandler handler = new FailureHandler(this);
            synchronized (this) {
                mScript = script;
                mTest = test;
                mReplayMark = SimulatedTouchDevice.replaysStarted();
                mManagers.clear();
                mFailures.clear();
                mHandler = handler;
                mBegun = true;
            }
            Thread.setDefaultUncaughtExceptionHandler(handler);
            sHolder = this;
            begun = true;
        } finally {
            if (!begun) {
                SimulatedTouchDevice.stopLogCapture();
                SimulatedTouchDevice.reset();
                sTurnThread = null;
                sTurn.release();
            }
        }
    }

    // Fails while a cleanup of an earlier test is still stuck. The first test after it
    // waits for it up to its own cleanup timeout; the tests after that fail at once.
    private void checkNotStuck() {
        CleanupThread stuck;
        boolean waited;
        synchronized (sStuckLock) {
            stuck = sStuckCleanup;
            waited = sStuckWaitedFor;
            sStuckWaitedFor = true;
        }
        if (stuck == null) {
            return;
        }
        if (!stuck.awaitIdle(waited ? 0 : mCleanupNanos)) {
            String reason;
            synchronized (sStuckLock) {
                reason = sStuckReason;
            }
            throw new IllegalStateException("the simulated touch device is unusable: " + reason
                    + "; that thread has still not returned");
        }
        CleanupThread.recovered(stuck);
    }

    /**
     * Cleans up after the test, whether it passed or not, and gives the device back: releases
     * every touch manager that the test made, through {@link #newTouchManager} or by itself,
     * stops every replay and resets the device. Failures of the test's listeners, and the
     * log when anything failed, are added to testFailure as suppressed exceptions.
     *
     * Without a {@link #begin} that succeeded (JUnit 5 calls the after-callbacks of a test
     * whose before-callback failed) it does nothing.
     *
     * @param testFailure what the test threw, or null if it passed
     * @return a failure to throw for a test that passed (a listener's, or the cleanup's),
     *     else null
     */
    public Throwable end(Throwable testFailure) {
        List<TouchManager> managers;
        FailureHandler handler;
        String test;
        synchronized (this) {
            if (!mBegun) {
                return null;
            }
            mBegun = false;
            managers = new ArrayList<>(mManagers);
            mManagers.clear();
            handler = mHandler;
            mHandler = null;
            test = mTest;
        }
        List<Throwable> cleanup = Collections.synchronizedList(new ArrayList<>());
        AssertionError stuck = bounded("the cleanup after " + test, () -> {
            releaseAll(managers, cleanup);
            if (SimulatedTouchDevice.liveClients() > 0) {
                List<TouchManager> left = new ArrayList<>();
                for (Object manager : SimulatedTouchDevice.liveTouchManagers(TouchManager.class)) {
                    left.add((TouchManager) manager);
                }
                releaseAll(left, cleanup);
            }
            SimulatedTouchDevice.stopReplays();
        });
        collectListenerFailures();
        if (stuck == null) {
            int running = SimulatedTouchDevice.runningReplays();
            if (running != 0) {
                cleanup.add(new AssertionError(running + " replay threads still run after the test"));
            }
            SimulatedTouchDevice.reset();
        }
        List<AssertionError> failures;
        synchronized (this) {
            failures = new ArrayList<>(mFailures);
            mFailures.clear();
            mScript = null;
        }
        boolean failed = (testFailure != null && !isAssumption(testFailure))
                || !failures.isEmpty() || stuck != null || !cleanup.isEmpty();
        // Read only for a failure: a passing test does not pay for it.
        List<LogLine> log = failed ? SimulatedTouchDevice.capturedLog() : null;
        long dropped = failed ? SimulatedTouchDevice.droppedLogLines() : 0;
        SimulatedTouchDevice.stopLogCapture();
        if (handler != null && Thread.getDefaultUncaughtExceptionHandler() == handler) {
            Thread.setDefaultUncaughtExceptionHandler(handler.mPrevious);
        }
        sHolder = null;
        sTurnThread = null;
        sTurn.release();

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
            testFailure.addSuppressed(logOf(log, dropped));
            return null;
        }
        if (all.isEmpty()) {
            return null;
        }
        Throwable first = all.get(0);
        for (Throwable failure : all.subList(1, all.size())) {
            first.addSuppressed(failure);
        }
        first.addSuppressed(logOf(log, dropped));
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

    // Runs step on the cleanup thread and waits for it at most the cleanup timeout: null
    // when it ended in time, else the failure that says which thread it waits for.
    private AssertionError bounded(String what, Runnable step) {
        CleanupThread worker = CleanupThread.take();
        long nanos = mCleanupNanos;
        if (worker.run(step, nanos)) {
            CleanupThread.giveBack(worker);
            return null;
        }
        Thread stuckThread = stuckThread(worker);
        String reason = what + " waited " + describe(nanos) + " for thread \""
                + stuckThread.getName() + "\"" + (stuckThread == worker ? ""
                        : ", where a gesture listener has not returned");
        AssertionError failure = new AssertionError(reason
                + "; the device stays unusable until it returns (its stack is the cause)",
                new StuckThread(stuckThread));
        synchronized (sStuckLock) {
            sStuckCleanup = worker;
            sStuckReason = reason;
            sStuckWaitedFor = false;
        }
        return failure;
    }

    /**
     * The thread that cleans up after the tests, one step at a time, kept between tests
     * (starting one per test would cost more than the rest of the cleanup). One that does
     * not finish its step in time is left to it, and the next cleanup starts another.
     */
    private static final class CleanupThread extends Thread {
        private static CleanupThread sIdle; // guarded by CleanupThread.class

        private Runnable mStep; // guarded by this; null when idle
        private boolean mDone;

        private CleanupThread() {
            super("zuntsim-cleanup");
            setDaemon(true); // a stuck one must not keep the VM from ending
        }

        static synchronized CleanupThread take() {
            CleanupThread worker = sIdle;
            sIdle = null;
            if (worker == null) {
                worker = new CleanupThread();
                worker.start();
            }
            return worker;
        }

        static synchronized void giveBack(CleanupThread worker) {
            sIdle = worker;
        }

        // Runs step here and waits for it at most nanos; whether it ended in time.
        synchronized boolean run(Runnable step, long nanos) {
            mStep = step;
            mDone = false;
            notifyAll();
            return awaitOnThis(() -> mDone, nanos);
        }

        @Override
        public void run() {
            while (true) {
                Runnable step;
                synchronized (this) {
                    while (mStep == null) {
                        try {
                            wait();
                        } catch (InterruptedException e) {
                            // a cleanup thread ends only with the VM
                        }
                    }
                    step = mStep;
                }
                try {
                    step.run();
                } catch (RuntimeException | Error e) {
                    // each step keeps its own failures
                }
                synchronized (this) {
                    mStep = null;
                    mDone = true;
                    notifyAll();
                }
                recovered(this);
            }
        }

        // A stuck step came back at last: the device is whole again, and this thread idle.
        private static void recovered(CleanupThread worker) {
            synchronized (sStuckLock) {
                if (sStuckCleanup != worker) {
                    return;
                }
                sStuckCleanup = null;
                sStuckReason = null;
            }
            giveBack(worker);
        }

        // Waits at most nanos for the step under way to end; whether it has.
        synchronized boolean awaitIdle(long nanos) {
            return awaitOnThis(() -> mStep == null, nanos);
        }

        // Under this object's lock: waits at most nanos for done, through interrupts (kept
        // for the caller); whether it came.
        private boolean awaitOnThis(java.util.function.BooleanSupplier done, long nanos) {
            long deadline = System.nanoTime() + nanos;
            boolean interrupted = false;
            while (!done.getAsBoolean()) {
                long left = deadline - System.nanoTime();
                if (left <= 0) {
                    break;
                }
                try {
                    TimeUnit.NANOSECONDS.timedWait(this, left);
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
            if (interrupted) {
                Thread.currentThread().interrupt();
            }
            return done.getAsBoolean();
        }
    }

    // The thread that a stuck cleanup waits for: one inside a gesture listener's delivery,
    // or else the cleanup itself.
    private static Thread stuckThread(Thread worker) {
        for (Map.Entry<Thread, StackTraceElement[]> entry : Thread.getAllStackTraces().entrySet()) {
            for (StackTraceElement frame : entry.getValue()) {
                if (frame.getClassName().equals(TouchManager.class.getName())
                        && frame.getMethodName().equals("gestureCallback")) {
                    return entry.getKey();
                }
            }
        }
        return worker;
    }

    /** The stack of a thread that did not return in time, as the cause of the failure. */
    private static final class StuckThread extends Throwable {
        private static final long serialVersionUID = 1L;

        StuckThread(Thread thread) {
            super("thread \"" + thread.getName() + "\" is here", null, false, true);
            setStackTrace(thread.getStackTrace());
        }
    }

    /** The log of a failed test, shown with its failure. */
    private static final class CapturedLog extends Throwable {
        private static final long serialVersionUID = 1L;

        CapturedLog(String text) {
            super(text, null, false, false);
        }

        @Override
        public String toString() {
            return getMessage();
        }
    }

    private static Throwable logOf(List<LogLine> log, long dropped) {
        StringBuilder text = new StringBuilder("the log of the test, ")
                .append(log.size() + dropped).append(log.size() + dropped == 1 ? " line" : " lines");
        int from = Math.max(0, log.size() - SHOWN_LOG_LINES);
        if (from > 0 || dropped > 0) {
            text.append(" (the last ").append(log.size() - from).append(" of those kept)");
        }
        text.append(log.isEmpty() ? "" : ":");
        for (LogLine line : log.subList(from, log.size())) {
            text.append("\n    ").append(line);
        }
        return new CapturedLog(text.toString());
    }

    private static boolean isAssumption(Throwable failure) {
        String name = failure.getClass().getName();
        return name.equals("org.junit.AssumptionViolatedException")
                || name.equals("org.junit.internal.AssumptionViolatedException")
                || name.equals("org.opentest4j.TestAbortedException");
    }

    // Moves the failures that the bridge reported into this session's.
    private void collectListenerFailures() {
        Object[] taken = SimulatedTouchDevice.takeListenerFailures();
        for (int i = 0; i + 1 < taken.length; i += 2) {
            Throwable exception = (Throwable) taken[i];
            String report = (String) taken[i + 1];
            addFailure(new AssertionError(exception != null
                    ? "a gesture listener threw on the client's thread: " + exception
                    : "the bridge reported a gesture listener's failure: " + report, exception));
        }
    }

    private synchronized void addFailure(AssertionError failure) {
        mFailures.add(failure);
    }

    /** Takes every uncaught exception while the test holds the device, then chains. */
    private static final class FailureHandler implements Thread.UncaughtExceptionHandler {
        private final SimulatedTouchSession mSession;
        final Thread.UncaughtExceptionHandler mPrevious;

        FailureHandler(SimulatedTouchSession session) {
            mSession = session;
            mPrevious = Thread.getDefaultUncaughtExceptionHandler();
        }

        @Override
        public void uncaughtException(Thread thread, Throwable e) {
            mSession.addFailure(new AssertionError("thread \"" + thread.getName()
                    + "\" threw during the test (a gesture listener on an executor?): " + e, e));
            if (mPrevious != null) {
                mPrevious.uncaughtException(thread, e);
            }
        }
    }

    // A failure recorded so far, thrown into the test's wait; null when there is none.
    AssertionError pendingFailure() {
        collectListenerFailures();
        synchronized (this) {
            return mFailures.isEmpty() ? null : mFailures.get(0);
        }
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
        TouchManager manager = new TouchManager();
        synchronized (this) {
            mManagers.add(manager);
        }
        return manager;
    }

    /**
     * Waits until the test's replays have delivered at least count gestures, counted over
     * every touch manager and pass. Fails as soon as no more can come: every replay of the
     * test has ended (its last pass delivered, stopped, or its manager released), or a
     * listener has failed.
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
        Objects.requireNonNull(unit, "unit");
        script();
        long nanos = unit.toNanos(timeout);
        long deadline = System.nanoTime() + nanos;
        long poll = 10_000L;
        while (true) {
            long delivered = SimulatedTouchDevice.replayedGestureCount();
            if (delivered >= count) {
                return;
            }
            AssertionError failure = pendingFailure();
            if (failure != null) {
                throw failure;
            }
            String over = noMoreCome();
            if (over != null) {
                // Read again: the last gestures may have come since the count above, and
                // every one has been counted by the time its replay has ended.
                delivered = SimulatedTouchDevice.replayedGestureCount();
                if (delivered >= count) {
                    return;
                }
                throw new AssertionError(counted(delivered, count, null) + "; " + over);
            }
            if (System.nanoTime() - deadline >= 0) {
                throw new AssertionError(counted(delivered, count, describe(timeout, unit))
                        + "; " + whyNotYet());
            }
            poll = park(poll);
        }
    }

    /**
     * Waits until every replay of the test has ended: its last pass delivered, or stopped.
     *
     * @param timeout how long to wait at most
     * @param unit the unit of timeout
     * @throws AssertionError if a replay still runs at the timeout, saying where it is, or
     *     no replay began; also when a listener failed or the thread was interrupted
     * @throws IllegalStateException outside a test
     */
    public void awaitReplayEnd(long timeout, TimeUnit unit) {
        Objects.requireNonNull(unit, "unit");
        script();
        long deadline = System.nanoTime() + unit.toNanos(timeout);
        long poll = 10_000L;
        while (true) {
            AssertionError failure = pendingFailure();
            if (failure != null) {
                throw failure;
            }
            if (replaysOfTheTest() > 0 && SimulatedTouchDevice.runningReplays() == 0) {
                return;
            }
            if (System.nanoTime() - deadline >= 0) {
                throw new AssertionError("the replay did not end within "
                        + describe(timeout, unit) + ": "
                        + SimulatedTouchDevice.replayedGestureCount() + " gestures came; "
                        + whyNotYet());
            }
            poll = park(poll);
        }
    }

    private static long park(long poll) {
        LockSupport.parkNanos(poll);
        if (Thread.currentThread().isInterrupted()) {
            throw new AssertionError("interrupted while waiting for the replay");
        }
        return Math.min(poll * 2, LONGEST_POLL_NANOS);
    }

    synchronized long replaysOfTheTest() {
        return SimulatedTouchDevice.replaysStarted() - mReplayMark;
    }

    // "2 of 5 gestures came within 1 second (the script holds 3 gestures a touch manager)"
    String counted(long delivered, long count, String within) {
        SimulatedTouchDevice.Script script = script();
        int passes = mPasses;
        long holds = (long) script.getGestureCount() * passes;
        return delivered + " of " + count + (count == 1 ? " gesture" : " gestures") + " came"
                + (within == null ? "" : " within " + within)
                + " (the script " + mName
                + (passes == 1 ? " holds " : " and its " + passes + " passes hold ")
                + holds + (holds == 1 ? " gesture" : " gestures") + " for each touch manager)";
    }

    // Why no more gestures can come, or null while some may.
    String noMoreCome() {
        if (replaysOfTheTest() == 0 || SimulatedTouchDevice.runningReplays() > 0) {
            return null;
        }
        if (pendingFailure() != null) {
            return null;
        }
        boolean stopped = false;
        int live = 0;
        long[] statuses = SimulatedTouchDevice.replayStatuses();
        for (int i = 0; i + 4 < statuses.length; i += 5) {
            live++;
            stopped |= statuses[i + 4] != 0 && statuses[i + 3] < (long) script().getGestureCount() * mPasses;
        }
        if (stopped) {
            return "no more can come: the replay was stopped before its last gesture";
        }
        if (live == 0) {
            return "no more can come: every touch manager of the test was released";
        }
        return "no more can come: the replay ended after its last pass";
    }

    // Where the replays are while more may come.
    String whyNotYet() {
        if (replaysOfTheTest() == 0) {
            return "no replay began: the test made no touch manager";
        }
        long[] statuses = SimulatedTouchDevice.replayStatuses();
        for (int i = 0; i + 4 < statuses.length; i += 5) {
            int phase = (int) statuses[i];
            long pass = statuses[i + 1];
            long gesture = statuses[i + 2];
            long delivered = statuses[i + 3];
            switch (phase) {
                case 0:
                    return "the replay has not reached its first gesture";
                case 1: {
                    SimulatedTouchDevice.Script script = script();
                    String feature = script.hasGestureFeature()
                            ? "gesture feature " + script.getGestureFeature() : "gesture feature";
                    return "the replay waits for its " + feature + " to be enabled, "
                            + (delivered == 0 ? "which was never enabled"
                                    : "which was disabled after " + delivered + " gestures");
                }
                case 2:
                    return "the replay waits out the pause before gesture " + (gesture + 1)
                            + " of pass " + (pass + 1) + " (replay speed " + mSpeed + ")";
                case 3:
                    return "a gesture listener has not returned from gesture " + (gesture + 1)
                            + " of pass " + (pass + 1);
                default:
                    break;
            }
        }
        String over = noMoreCome();
        return over != null ? over : "the gestures are still on their way";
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

    // The session holding the device now, or null.
    static SimulatedTouchSession holder() {
        return sHolder;
    }

    static String describe(long timeout, TimeUnit unit) {
        String name = unit.toString().toLowerCase(Locale.ROOT);
        return timeout + " " + (timeout == 1 ? name.substring(0, name.length() - 1) : name);
    }

    private static String describe(long nanos) {
        if (nanos % 1_000_000_000L == 0) {
            return describe(nanos / 1_000_000_000L, TimeUnit.SECONDS);
        }
        return describe(TimeUnit.NANOSECONDS.toMillis(nanos), TimeUnit.MILLISECONDS);
    }
}
