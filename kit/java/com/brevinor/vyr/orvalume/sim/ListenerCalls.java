package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;

import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/**
 * What the kit knows of the process's touch managers, from the observer that
 * {@code TouchManager} calls where things happen: the managers set up during the test and
 * not released (subclasses included), the gestures waiting in executors, the listener calls
 * under way and, for the test that holds the device, the gestures its listeners received
 * and finished, those that reached a manager with no listener, and what the listeners
 * threw. Waits block on this object's monitor, which every change notifies.
 *
 * <p>It holds no strong reference to a manager that the app made: one that the app drops is
 * collected as on the device, and the test in which that happened without a release is told
 * so. Outside a test it keeps nothing.
 *
 * <p>A call or a queued gesture belongs to the test that held the device when it began or
 * was queued: one that ends after its test has ended is charged to no later test.
 */
final class ListenerCalls {
    /** A listener call under way. */
    static final class Call {
        final Thread mThread;
        final TouchManager.GestureEvent mEvent;
        final String mManager; // the manager's class, for messages
        final long mTest;
        final boolean mQueued; // it came through an executor
        final long mSince = System.nanoTime(); // when it began, for a wait's bound

        Call(Thread thread, TouchManager manager, TouchManager.GestureEvent event, long test,
                boolean queued) {
            mThread = thread;
            mManager = describe(manager);
            mEvent = event;
            mTest = test;
            mQueued = queued;
        }
    }

    /** A manager set up during a test: weakly held, with where it was made. */
    static final class Made extends WeakReference<TouchManager> {
        final String mClassName;
        // Filled in where the constructor ran; its frames are made only for a failure.
        private final Throwable mMadeHere;

        Made(TouchManager manager, Throwable madeHere) {
            super(manager);
            mClassName = manager.getClass().getName();
            mMadeHere = madeHere;
        }

        /** Where the manager was made, the app's frames first. */
        StackTraceElement[] where() {
            return Device.madeWhere(mMadeHere.getStackTrace());
        }
    }

    private final ReplayWatch mWatch;

    // Guarded by this.
    private final List<Made> mMade = new ArrayList<>();
    private final Map<TouchManager.GestureEvent, Long> mQueued = new IdentityHashMap<>();
    private final List<Call> mRunning = new ArrayList<>();
    private final List<TouchManager.GestureEvent> mReceived = new ArrayList<>();
    private final List<TouchManager.GestureEvent> mHandled = new ArrayList<>();
    private final List<AssertionError> mFailures = new ArrayList<>();
    private TouchManager.GestureEvent mThrewOn; // the first gesture whose listener threw
    private String mThrew; // what it threw, its class's simple name
    private long mUnheard; // the test's gestures that reached a manager with no listener
    private long mHandledDirect; // the test's handled gestures called on the client's thread
    private long mTest; // the test that holds the device, or 0
    private long mLastTest;
    // Outside a test, with no call or queued gesture of one left, a program that merely has
    // the kit on its class path pays two volatile reads per gesture and takes no lock.
    private volatile boolean mWatching; // mTest != 0
    private volatile int mTracked; // mQueued.size() + mRunning.size()
    // The thread of the latest listener call begun outside any test and not yet ended: the
    // one a cleanup held up by such a call waits for.
    private volatile Thread mUntracked;
    private long mVersion; // counts the changes that a wait may be waiting for
    private int mWaiters; // waits under way, which the replay's watch serves

    ListenerCalls() {
        mWatch = new ReplayWatch(this);
    }

    /** A test takes the device: what it receives and throws is kept from now on. */
    synchronized void beginTest() {
        mTest = ++mLastTest;
        mWatching = true;
        clearTheTest();
        changed();
    }

    private void clearTheTest() {
        mReceived.clear();
        mHandled.clear();
        mFailures.clear();
        mMade.clear();
        mUnheard = 0;
        mHandledDirect = 0;
        mThrewOn = null;
        mThrew = null;
    }

    /** The test has given the device back. */
    synchronized void endTest() {
        mTest = 0;
        mWatching = false;
        clearTheTest();
        changed();
    }

    /** A manager has set up its client, called in its constructor. */
    void setUp(TouchManager manager) {
        if (!mWatching) {
            return;
        }
        Throwable where = new Throwable();
        synchronized (this) {
            if (mTest != 0) {
                mMade.add(new Made(manager, where));
            }
            changed(); // a new replay for the watch
        }
    }

    void released(TouchManager manager) {
        if (!mWatching) {
            return;
        }
        synchronized (this) {
            for (int i = 0; i < mMade.size(); ++i) {
                if (mMade.get(i).get() == manager) {
                    mMade.remove(i);
                    break;
                }
            }
            changed();
        }
    }

    /** The test's gesture reached a manager that had no listener. */
    void unheard() {
        if (!mWatching) {
            return;
        }
        synchronized (this) {
            if (mTest != 0) {
                mUnheard++;
            }
            changed();
        }
    }

    /** The test's gestures that reached a manager with no listener. */
    synchronized long unheardOfTheTest() {
        return mUnheard;
    }

    // Under this object's lock.
    private void changed() {
        mVersion++;
        notifyAll();
    }

    /** A gesture reached a {@link GestureCollector}, whose waits block here. */
    synchronized void collected() {
        changed();
    }

    /** A change of the client's replay, which the watch saw. */
    synchronized void replayChanged() {
        changed();
    }

    /** The mark of the changes so far, for {@link #awaitChange}. */
    synchronized long version() {
        return mVersion;
    }

    /**
     * The managers set up during the test and not released, subclasses included, that are
     * still reachable, with where each was made; a fresh list.
     */
    synchronized List<Made> liveManagers() {
        List<Made> live = new ArrayList<>();
        for (Made made : mMade) {
            if (made.get() != null) {
                live.add(made);
            }
        }
        return live;
    }

    /**
     * The managers set up during the test that were collected without a release, which
     * are forgotten; a fresh list.
     */
    synchronized List<Made> collectedUnreleased() {
        List<Made> collected = new ArrayList<>();
        for (int i = mMade.size() - 1; i >= 0; --i) {
            if (mMade.get(i).get() == null) {
                collected.add(0, mMade.remove(i));
            }
        }
        return collected;
    }

    private boolean ignored() {
        return !mWatching && mTracked == 0;
    }

    private void tracked() {
        mTracked = mQueued.size() + mRunning.size();
    }

    void queued(TouchManager.GestureEvent event) {
        if (ignored()) {
            return;
        }
        synchronized (this) {
            mQueued.put(event, mTest);
            tracked();
        }
    }

    void dropped(TouchManager manager, TouchManager.GestureEvent event,
            Throwable executorFailure) {
        if (mTracked == 0) {
            return;
        }
        synchronized (this) {
            droppedLocked(manager, event, executorFailure);
        }
    }

    private void droppedLocked(TouchManager manager, TouchManager.GestureEvent event,
            Throwable executorFailure) {
        Long test = mQueued.remove(event);
        tracked();
        if (executorFailure != null && test != null && test == mTest && mTest != 0) {
            mFailures.add(new AssertionError("the executor of a gesture listener of "
                    + describe(manager) + " threw on thread \"" + Thread.currentThread().getName()
                    + "\" when handed " + event + ": " + executorFailure, executorFailure));
        }
        changed();
    }

    void called(TouchManager manager, TouchManager.GestureEvent event) {
        if (ignored()) {
            mUntracked = Thread.currentThread();
            return;
        }
        synchronized (this) {
            calledLocked(manager, event);
        }
    }

    private void calledLocked(TouchManager manager, TouchManager.GestureEvent event) {
        Long queuedFor = mQueued.remove(event);
        mRunning.add(new Call(Thread.currentThread(), manager, event,
                queuedFor != null ? queuedFor : mTest, queuedFor != null));
        tracked();
        if (mTest != 0) {
            mReceived.add(event);
        }
        // No change that a wait waits for: a gesture counts, and a failure comes, when its
        // call ends. Waking the waits here would cost each gesture a wake-up of the test.
    }

    void ended(TouchManager.GestureEvent event, Throwable exception) {
        if (mTracked == 0) {
            if (mUntracked == Thread.currentThread()) {
                mUntracked = null;
            }
            return;
        }
        synchronized (this) {
            endedLocked(event, exception);
        }
    }

    private void endedLocked(TouchManager.GestureEvent event, Throwable exception) {
        Thread thread = Thread.currentThread();
        // The latest call of this thread for the event: a listener may deliver to another
        // manager's listener inside its own call.
        for (int i = mRunning.size() - 1; i >= 0; --i) {
            Call call = mRunning.get(i);
            if (call.mThread == thread && call.mEvent == event) {
                mRunning.remove(i);
                tracked();
                if (call.mTest == mTest && mTest != 0) {
                    mHandled.add(event);
                    mHandledDirect += call.mQueued ? 0 : 1;
                    if (exception != null) {
                        if (mThrewOn == null) {
                            mThrewOn = event;
                            mThrew = exception.getClass().getSimpleName();
                        }
                        mFailures.add(new AssertionError("a gesture listener of "
                                + call.mManager + " threw on thread \"" + thread.getName()
                                + "\" with " + event + ": " + exception, exception));
                    }
                }
                break;
            }
        }
        changed();
    }

    private static String describe(TouchManager manager) {
        return manager.getClass().getSimpleName().isEmpty() ? manager.getClass().getName()
                : manager.getClass().getSimpleName();
    }

    /** The gestures whose listener call began during the test, in order; a fresh list. */
    synchronized List<TouchManager.GestureEvent> received() {
        return new ArrayList<>(mReceived);
    }

    /**
     * The test's gestures whose listener call has ended (returned or thrown), in the order
     * the calls ended; a fresh list.
     */
    synchronized List<TouchManager.GestureEvent> handled() {
        return new ArrayList<>(mHandled);
    }

    synchronized int handledCount() {
        return mHandled.size();
    }

    /** The handled gestures whose listener ran inside its delivery, on the client's thread. */
    synchronized long handledDirectCount() {
        return mHandledDirect;
    }

    /** What the test's listeners threw so far, in order; a fresh list. */
    synchronized List<AssertionError> failures() {
        return new ArrayList<>(mFailures);
    }

    /** The first gesture of the test whose listener threw, or null. */
    synchronized TouchManager.GestureEvent threwOn() {
        return mThrewOn;
    }

    /** What the listener of {@link #threwOn()} threw: its class's simple name. */
    synchronized String threw() {
        return mThrew;
    }

    synchronized AssertionError firstFailure() {
        return mFailures.isEmpty() ? null : mFailures.get(0);
    }

    /**
     * The test's gestures handed to an executor whose listener call has not ended: queued,
     * or running.
     */
    synchronized int unfinishedHandOvers() {
        int count = queuedOfTheTest();
        for (Call call : mRunning) {
            count += call.mQueued && call.mTest == mTest ? 1 : 0;
        }
        return count;
    }

    /** The test's gestures waiting in an executor, not yet started. */
    synchronized int queuedOfTheTest() {
        int count = 0;
        for (Long test : mQueued.values()) {
            count += test == mTest ? 1 : 0;
        }
        return count;
    }

    /** A listener call of the test under way, the oldest, or null. */
    synchronized Call runningCall() {
        for (Call call : mRunning) {
            if (call.mTest == mTest) {
                return call;
            }
        }
        return null;
    }

    /** Whether that call is still under way. */
    synchronized boolean isRunning(Call call) {
        for (Call each : mRunning) {
            if (each == call) {
                return true;
            }
        }
        return false;
    }

    /** Any listener call under way, the oldest, or null. */
    synchronized Call anyRunningCall() {
        return mRunning.isEmpty() ? null : mRunning.get(0);
    }

    /** The thread of a listener call begun outside any test and not yet ended, or null. */
    Thread untrackedListener() {
        return mUntracked;
    }

    /**
     * Waits until no listener call of the test runs and none of its gestures waits in an
     * executor, or until the deadline (of System.nanoTime()); whether it came. An interrupt
     * is kept for the caller.
     */
    synchronized boolean awaitIdle(long deadline) {
        boolean interrupted = false;
        try {
            while (runningCall() != null || queuedOfTheTest() > 0) {
                long left = deadline - System.nanoTime();
                if (left <= 0) {
                    return false;
                }
                try {
                    TimeUnit.NANOSECONDS.timedWait(this, left);
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
            return true;
        } finally {
            if (interrupted) {
                Thread.currentThread().interrupt();
            }
        }
    }

    /**
     * Waits, at most nanos, until something has changed since version was read: a listener
     * call, a queued gesture, a gesture collected, a manager, or (through the replay's
     * watch) any client's replay.
     *
     * @throws InterruptedException if the thread is interrupted
     */
    void awaitChange(long version, long nanos) throws InterruptedException {
        mWatch.serve();
        synchronized (this) {
            mWaiters++;
            notifyAll(); // wakes the watch, not the other waits: they wait for a change
            try {
                long deadline = System.nanoTime() + nanos;
                while (mVersion == version) {
                    long left = deadline - System.nanoTime();
                    if (left <= 0) {
                        return;
                    }
                    TimeUnit.NANOSECONDS.timedWait(this, left);
                }
            } finally {
                mWaiters--;
            }
        }
    }

    /** Waits until a wait is under way; called by the replay's watch. */
    synchronized void awaitWaiters() throws InterruptedException {
        while (mWaiters == 0) {
            wait();
        }
    }
}
