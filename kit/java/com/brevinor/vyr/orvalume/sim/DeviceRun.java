package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.internal.TestId;
import com.brevinor.vyr.orvalume.sim.internal.TestRun;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * One test's hold on the device, from its adapter's open to its close: the script loaded,
 * the test's handle, the managers the kit made for it, and its end: the bounded cleanup and
 * what failed, the log and the picture, which the adapter turns into its framework's idiom.
 */
final class DeviceRun implements TestRun {
    private final Device mDevice;
    private final SimulatedTouchConfiguration mConfiguration;
    private final TestId mTest;
    private final SimulatedTouchDevice.Script mScript;
    private final long mReplayMark;
    private final SimulatedTouchSession mSession;
    private final Waits mWaits;

    // Guarded by this.
    private boolean mClosed;
    private final List<TouchManager> mKitManagers = new ArrayList<>(); // the kit's to release
    private TouchManager mManager; // the test's own, made when first asked for
    private GestureCollector mCollector;
    private QueueExecutor mExecutor;

    DeviceRun(Device device, SimulatedTouchConfiguration configuration, TestId test,
            SimulatedTouchDevice.Script script, long replayMark) {
        mDevice = device;
        mConfiguration = configuration;
        mTest = test;
        mScript = script;
        mReplayMark = replayMark;
        mWaits = new Waits(this, device.mCalls);
        mSession = new SimulatedTouchSession(this);
    }

    @Override
    public SimulatedTouchSession session() {
        return mSession;
    }

    /** Fails once the run is closed: a handle kept past its test acts on no later one. */
    synchronized void checkOpen() {
        if (mClosed) {
            throw new IllegalStateException("the test of this SimulatedTouchSession has ended ("
                    + mTest.displayName() + ")");
        }
    }

    SimulatedTouchDevice.Script script() {
        checkOpen();
        return mScript;
    }

    SimulatedTouchConfiguration configuration() {
        return mConfiguration;
    }

    Waits waits() {
        return mWaits;
    }

    ListenerCalls calls() {
        return mDevice.mCalls;
    }

    long replaysOfTheTest() {
        return SimulatedTouchDevice.replaysStarted() - mReplayMark;
    }

    /**
     * Where the test's own replays are: those of managers that earlier tests or code outside
     * a test left set up are not the test's news.
     */
    List<ReplayStatus> replayStatuses() {
        List<ReplayStatus> own = new ArrayList<>();
        for (ReplayStatus status : SimulatedTouchDevice.replayStatuses()) {
            if (status.mReplay > mReplayMark) {
                own.add(status);
            }
        }
        return own;
    }

    TouchManager newTouchManager() {
        checkOpen();
        TouchManager manager = new TouchManager();
        synchronized (this) {
            mKitManagers.add(manager);
        }
        return manager;
    }

    synchronized TouchManager manager() {
        checkOpen();
        if (mManager == null) {
            TouchManager manager = newTouchManager();
            manager.setGestureListener(gestures());
            mManager = manager;
        }
        return mManager;
    }

    synchronized GestureCollector gestures() {
        checkOpen();
        if (mCollector == null) {
            mCollector = new GestureCollector();
        }
        return mCollector;
    }

    synchronized QueueExecutor executor() {
        checkOpen();
        if (mExecutor == null) {
            mExecutor = new QueueExecutor(mDevice.mCalls);
        }
        return mExecutor;
    }

    int runQueued() {
        return executor().runQueued();
    }

    /**
     * Delivers a script's gestures now, on the client's thread, and returns those that reached
     * listeners once the listeners have finished with them (or queued them in the test's
     * executor).
     */
    List<TouchManager.GestureEvent> perform(GestureScriptBuilder gestures) {
        checkOpen();
        String text = gestures.text();
        return driven(() -> DeviceDrive.perform(GestureScriptBuilder.DEFAULT_NAME, text).mDelivered);
    }

    /** One of the manual clock's steps: the gestures it delivered, as {@link #perform}. */
    List<TouchManager.GestureEvent> advance(java.util.function.LongSupplier step) {
        checkOpen();
        if (!mConfiguration.hasManualClock()) {
            throw new IllegalStateException("the test's clock is not manual: make the rule or "
                    + "extension with manualClock()");
        }
        return driven(step);
    }

    // Runs a step that delivers on the client's thread and returns when the deliveries have
    // returned; then waits, within the cleanup's bound, for the listener calls of those
    // gestures handed to executors other than the test's own. What a listener threw meanwhile
    // comes out as the cause of the step's failure.
    private List<TouchManager.GestureEvent> driven(java.util.function.LongSupplier step) {
        ListenerCalls calls = mDevice.mCalls;
        int handledBefore = calls.handledCount();
        int failuresBefore = calls.failures().size();
        long unheardBefore = calls.unheardOfTheTest();
        long delivered;
        try {
            delivered = step.getAsLong();
        } catch (DeviceDrive.Unsettled e) {
            List<AssertionError> failures = calls.failures();
            if (failures.size() > failuresBefore) {
                throw failures.get(failuresBefore);
            }
            throw listenersLate();
        }
        long deadline = System.nanoTime() + mConfiguration.cleanupNanos();
        while (calls.unfinishedHandOvers() - queuedInTheTestsExecutor() > 0
                && System.nanoTime() - deadline < 0) {
            long version = calls.version();
            if (calls.unfinishedHandOvers() - queuedInTheTestsExecutor() <= 0) {
                break;
            }
            try {
                calls.awaitChange(version, deadline - System.nanoTime());
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                throw new AssertionError("interrupted while the gestures were delivered");
            }
        }
        List<AssertionError> failures = calls.failures();
        if (failures.size() > failuresBefore) {
            throw failures.get(failuresBefore);
        }
        if (calls.unfinishedHandOvers() - queuedInTheTestsExecutor() > 0) {
            throw listenersLate();
        }
        long unheard = calls.unheardOfTheTest() - unheardBefore;
        if (delivered > 0 && unheard == delivered) {
            throw new IllegalStateException("no manager can receive gestures: "
                    + Waits.unheardLine(unheard));
        }
        List<TouchManager.GestureEvent> handled = calls.handled();
        return new ArrayList<>(handled.subList(Math.min(handledBefore, handled.size()),
                handled.size()));
    }

    private AssertionError listenersLate() {
        return new AssertionError("the gestures' listeners did not finish within the cleanup "
                + "timeout of " + BoundedCleanup.describe(mConfiguration.cleanupNanos()) + ": "
                + mWaits.running());
    }

    synchronized int queuedInTheTestsExecutor() {
        return mExecutor == null ? 0 : mExecutor.size();
    }

    @Override
    public Outcome close(Throwable testFailure, boolean skipped) {
        synchronized (this) {
            if (mClosed) {
                return Ending.NOTHING;
            }
            mClosed = true;
        }
        ListenerCalls calls = mDevice.mCalls;
        List<Throwable> cleanup = Collections.synchronizedList(new ArrayList<>());
        List<AssertionError> failures = new ArrayList<>();
        AssertionError stuck = null;
        Throwable log = null;
        FailureNote note = null;
        try {
            List<ListenerCalls.Made> leftByTheApp = new ArrayList<>();
            stuck = cleanUp("the cleanup after " + mTest.displayName(), cleanup, leftByTheApp);
            failures.addAll(calls.failures());
            for (ListenerCalls.Made made : leftByTheApp) {
                if (mConfiguration.isLenient()) {
                    System.err.println("the simulated touch device released a "
                            + made.mClassName + " that " + mTest.displayName()
                            + " left set up, made at " + BoundedCleanup.topFrames(made.where()));
                } else {
                    failures.add(leftSetUp(made));
                }
            }
            for (ListenerCalls.Made made : calls.collectedUnreleased()) {
                failures.add(collectedWithoutRelease(made));
            }
            // Read before the device's reset forgets them.
            String[] refused = SimulatedTouchDevice.refusals();
            long delivered = SimulatedTouchDevice.replayedGestureCount();
            if (stuck == null) {
                int running = SimulatedTouchDevice.runningReplays();
                if (running != 0) {
                    cleanup.add(new AssertionError(
                            running + " replay threads still run after the test"));
                }
                SimulatedTouchDevice.resetForTest(SimulatedTouchDevice.NO_PAUSES, 1);
            }
            boolean failed = (testFailure != null && !skipped) || !failures.isEmpty()
                    || stuck != null || !cleanup.isEmpty();
            // Read only for a failure: a passing test does not pay for it.
            if (failed) {
                for (String reason : refused) {
                    cleanup.add(new Note("the simulated device refused " + reason));
                }
                long unheard = calls.unheardOfTheTest();
                if (unheard > 0) {
                    cleanup.add(new Note(Waits.unheardLine(unheard)));
                }
                log = TestLog.ofTheTest();
                note = new FailureNote(facts(calls, stuck != null, delivered), mConfiguration);
            }
        } catch (RuntimeException | Error e) {
            cleanup.add(e);
        } finally {
            mDevice.giveBack(this);
        }
        return Ending.of(testFailure, skipped, failures, stuck, cleanup, log, note);
    }

    // What the failure's picture and page show but for the failure, read before the
    // device is given back.
    private FailureFacts.Builder facts(ListenerCalls calls, boolean stuck, long delivered) {
        List<TouchManager.GestureEvent> received = calls.received();
        FailureFacts.Builder facts = FailureFacts.builder(mTest.className(), mTest.methodName())
                .variant(mTest.variant()).received(received)
                .log(SimulatedTouchDevice.capturedLog())
                .counts(delivered, calls.handledCount(),
                        calls.queuedOfTheTest(), calls.unheardOfTheTest());
        ListenerCalls.Call running = stuck ? calls.runningCall() : null;
        int threw = indexOf(received, calls.threwOn());
        if (threw >= 0) {
            facts.threw(threw, calls.threw());
        } else if (running != null && indexOf(received, running.mEvent) >= 0) {
            facts.stuck(indexOf(received, running.mEvent));
        }
        return facts;
    }

    private static int indexOf(List<TouchManager.GestureEvent> received,
            TouchManager.GestureEvent event) {
        for (int i = 0; event != null && i < received.size(); i++) {
            if (received.get(i) == event) {
                return i;
            }
        }
        return -1;
    }

    // Stops the replays, waits for the listeners and releases every manager left set up,
    // all within one cleanup bound, on the cleanup's thread: null, or the failure that names
    // the thread it waits for.
    private AssertionError cleanUp(String what, List<Throwable> cleanup,
            List<ListenerCalls.Made> leftByTheApp) {
        long nanos = mConfiguration.cleanupNanos();
        long deadline = System.nanoTime() + nanos;
        ListenerCalls calls = mDevice.mCalls;
        List<TouchManager> managers = leftSetUp(leftByTheApp);
        if (managers.isEmpty() && SimulatedTouchDevice.runningReplays() == 0
                && calls.awaitIdle(deadline)) {
            return null;
        }
        // The wait for the listeners ends before the bound, so that gestures that an
        // executor never runs leave the release its time.
        long listenersDeadline = deadline - nanos / 10;
        QueueExecutor executor;
        synchronized (this) {
            executor = mExecutor;
        }
        return mDevice.mCleanup.run(what, () -> {
            // No gesture comes once the replays are stopped; those under way or waiting in
            // an executor are waited for, so that what their listeners throw fails this test.
            // Past the bound the step is abandoned: a later test may hold the device by the
            // time a wait here comes back, and nothing after it must touch that test.
            SimulatedTouchDevice.stopReplays();
            if (BoundedCleanup.abandoned()) {
                return;
            }
            // The test's own executor runs nothing unless the test says so: what it still
            // holds was never run, and runs now only to be dropped by the releases.
            java.util.List<Runnable> neverRun = executor != null ? executor.close()
                    : java.util.Collections.emptyList();
            if (!neverRun.isEmpty()) {
                cleanup.add(new AssertionError(neverRun.size()
                        + (neverRun.size() == 1 ? " gesture" : " gestures")
                        + " queued in the test's executor() never ran: call runQueued()"));
                releaseAll(managers, cleanup);
                neverRun.forEach(Runnable::run);
            }
            if (!calls.awaitIdle(listenersDeadline) && calls.runningCall() == null) {
                int queued = calls.queuedOfTheTest();
                cleanup.add(new AssertionError(what + " waited " + BoundedCleanup.describe(nanos)
                        + " for " + queued + (queued == 1 ? " gesture" : " gestures")
                        + " handed to a gesture listener's executor, which never ran them"));
            }
            releaseAll(managers, cleanup);
            if (!BoundedCleanup.abandoned()) {
                SimulatedTouchDevice.stopReplays();
            }
        }, deadline, nanos, () -> SimulatedTouchDevice.fenceReplays(mReplayMark,
                SimulatedTouchDevice.replaysStarted()));
    }

    private static void releaseAll(List<TouchManager> managers, List<Throwable> cleanup) {
        for (TouchManager manager : managers) {
            if (BoundedCleanup.abandoned()) {
                return;
            }
            try {
                manager.release();
            } catch (RuntimeException | Error e) {
                cleanup.add(e);
            }
        }
    }

    // The managers set up during the test and not released: the kit's, and the app's that
    // are still reachable, which go into leftByTheApp too.
    private List<TouchManager> leftSetUp(List<ListenerCalls.Made> leftByTheApp) {
        List<TouchManager> managers;
        synchronized (this) {
            managers = new ArrayList<>(mKitManagers);
            mKitManagers.clear();
            mManager = null;
        }
        for (ListenerCalls.Made made : mDevice.mCalls.liveManagers()) {
            TouchManager manager = made.get();
            if (manager != null && !containsSame(managers, manager)) {
                managers.add(manager);
                leftByTheApp.add(made);
            }
        }
        return managers;
    }

    private static boolean containsSame(List<TouchManager> managers, TouchManager manager) {
        for (TouchManager each : managers) {
            if (each == manager) {
                return true;
            }
        }
        return false;
    }

    // On the device such a manager's client and its thread run on until the process ends
    // (and, collected, its gestures reach nobody).
    private static AssertionError collectedWithoutRelease(ListenerCalls.Made made) {
        return madeFailure(made, " made during the test was collected without release(): on "
                + "the device its client and its thread run on until the process ends and its "
                + "gestures are lost; release it (or use try-with-resources).");
    }

    private static AssertionError leftSetUp(ListenerCalls.Made made) {
        return madeFailure(made, " that the test's code made was left set up at its end: on the "
                + "device its client and its thread run on until the process ends; release it "
                + "(or use try-with-resources), make it with newTouchManager(), or make the rule "
                + "or extension lenient().");
    }

    // The failure about a manager, whose stack is where the manager was made.
    private static AssertionError madeFailure(ListenerCalls.Made made, String what) {
        StackTraceElement[] where = made.where();
        AssertionError failure = new AssertionError("a " + made.mClassName + what
                + " It was made at " + BoundedCleanup.topFrames(where) + " (the failure's stack)");
        failure.setStackTrace(where);
        return failure;
    }

    /** A line beside a failure that says what else the kit saw. */
    static final class Note extends Throwable {
        private static final long serialVersionUID = 1L;

        Note(String text) {
            super(text, null, false, false);
        }

        @Override
        public String toString() {
            return getMessage();
        }
    }

    /** What a test's end gives back. */
    private static final class Ending implements Outcome {
        static final Ending NOTHING = new Ending(null, null);

        private final Throwable mFailure;
        private final FailureNote mNote;

        private Ending(Throwable failure, FailureNote note) {
            mFailure = failure;
            mNote = note;
        }

        // What the test's end throws, or adds to what the test threw: never a change of
        // the test's own throwable but its suppressed exceptions.
        static Ending of(Throwable testFailure, boolean skipped, List<AssertionError> failures,
                AssertionError stuck, List<Throwable> cleanup, Throwable log, FailureNote note) {
            List<Throwable> all = new ArrayList<>(failures);
            if (stuck != null) {
                all.add(stuck);
            }
            all.addAll(cleanup);
            if (testFailure != null && skipped) {
                return NOTHING;
            }
            Throwable first = testFailure;
            if (first == null) {
                if (all.isEmpty()) {
                    return NOTHING;
                }
                first = all.remove(0);
            }
            for (Throwable failure : all) {
                if (failure != first) {
                    first.addSuppressed(failure);
                }
            }
            if (log != null) {
                first.addSuppressed(log);
            }
            if (note != null) {
                note.describe(first);
                first.addSuppressed(note);
            }
            return new Ending(testFailure == null ? first : null, note);
        }

        @Override
        public Throwable failure() {
            return mFailure;
        }

        @Override
        public Path picture() {
            return mNote == null ? null : mNote.write();
        }
    }
}
