package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Executor;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;

/**
 * A listener set on a manager in one of four ways ("none": without an executor, "direct":
 * {@code Runnable::run}, "pool": two threads, "serial": one thread), whose executor can be
 * held so that gestures queue in it, and which on each gesture does what the test asks:
 * "count" the call, "block" until the test lets it go, "release" its own manager, or
 * "release-with-other": start a release on another thread, wait until that release waits,
 * and then release the manager itself. What happened, in order, is kept in a log: "listener
 * returned", "own release returned", "other release returned".
 */
public final class ListenerRelease implements TouchManager.GestureListener {
    // Only a failing test waits this long for any one event, and then fails, well before
    // the process's limit.
    private static final long TIMEOUT_MILLIS = 10_000;

    private final TouchManager mManager;
    private final String mBehaviour;
    private final ExecutorService mThreads; // null for "none" and "direct"
    private final List<Runnable> mHeld = new ArrayList<>();
    private boolean mHolding; // guarded by mHeld
    private final List<String> mLog = new ArrayList<>(); // guarded by itself
    private final CountDownLatch mEntered = new CountDownLatch(1);
    private final CountDownLatch mProceed = new CountDownLatch(1);
    private final CountDownLatch mDone = new CountDownLatch(1);
    private volatile Thread mOtherRelease;
    private volatile Thread mSerialThread;
    private volatile Thread mListenerThread; // the first listener call's
    private volatile boolean mIdle;
    private volatile String mOwnOutcome;
    private int mCalls; // guarded by mLog

    /**
     * Sets a new listener on manager.
     *
     * @param kind "none", "direct", "pool" or "serial"
     * @param behaviour "count", "block", "release" or "release-with-other"
     */
    public ListenerRelease(TouchManager manager, String kind, String behaviour) {
        mManager = manager;
        mBehaviour = behaviour;
        switch (kind) {
            case "none":
                mThreads = null;
                manager.setGestureListener(this);
                break;
            case "direct":
                mThreads = null;
                manager.setGestureListener(Runnable::run, this);
                break;
            case "pool":
                mThreads = Executors.newFixedThreadPool(2);
                manager.setGestureListener(holding(mThreads), this);
                break;
            case "serial":
                mThreads = new ThreadPoolExecutor(1, 1, 0, TimeUnit.MILLISECONDS,
                        new LinkedBlockingQueue<>(), task -> {
                            mSerialThread = new Thread(task);
                            return mSerialThread;
                        });
                manager.setGestureListener(holding(mThreads), this);
                break;
            default:
                throw new IllegalArgumentException(kind);
        }
    }

    // Passes tasks on to threads, except while held: then they wait in mHeld, in order.
    private Executor holding(ExecutorService threads) {
        return task -> {
            synchronized (mHeld) {
                if (mHolding) {
                    mHeld.add(task);
                    return;
                }
            }
            threads.execute(task);
        };
    }

    /** From now on the executor keeps the gestures that it is given, unstarted. */
    public void hold() {
        synchronized (mHeld) {
            mHolding = true;
        }
    }

    /**
     * Hands the gestures held to the executor's threads, followed by a task that marks the
     * executor idle (see {@link #isIdle()}), and holds no more.
     *
     * @return the number of gestures that were held
     */
    public int letGo() {
        final List<Runnable> held;
        synchronized (mHeld) {
            mHolding = false;
            held = new ArrayList<>(mHeld);
            mHeld.clear();
        }
        if (mThreads != null) {
            held.forEach(mThreads::execute);
            mThreads.execute(() -> mIdle = true);
        }
        return held.size();
    }

    /** Whether the serial executor has run every task handed to it before the last letGo. */
    public boolean isIdle() {
        return mIdle;
    }

    /**
     * Lets the held gestures go and waits until the executor's threads have run every task
     * and ended.
     *
     * @return the number of gestures that were held, or -1 if the threads did not end
     */
    public int letGoAndAwaitIdle() throws InterruptedException {
        final int held = letGo();
        if (mThreads == null) {
            return held;
        }
        mThreads.shutdown();
        return mThreads.awaitTermination(TIMEOUT_MILLIS, TimeUnit.MILLISECONDS) ? held : -1;
    }

    /** The serial executor's one thread, started now if it was not; null for other kinds. */
    public Thread serialThread() {
        if (mThreads instanceof ThreadPoolExecutor) {
            ((ThreadPoolExecutor) mThreads).prestartCoreThread();
        }
        return mSerialThread;
    }

    @Override
    public void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        synchronized (mLog) {
            if (mCalls++ == 0) {
                mListenerThread = Thread.currentThread();
            }
        }
        try {
            switch (mBehaviour) {
                case "block":
                    mEntered.countDown();
                    mProceed.await(TIMEOUT_MILLIS, TimeUnit.MILLISECONDS);
                    break;
                case "release":
                    mManager.release();
                    mOwnOutcome = "returned";
                    log("own release returned");
                    break;
                case "release-with-other":
                    if (mOtherRelease != null) {
                        break;
                    }
                    startRelease();
                    if (!awaitReleaseWaits()) {
                        mOwnOutcome = "the other release never waited";
                        break;
                    }
                    mManager.release();
                    mOwnOutcome = "returned";
                    log("own release returned");
                    break;
                default:
                    break;
            }
        } catch (TouchException e) {
            mOwnOutcome = e.getMessage();
        } catch (InterruptedException e) {
            mOwnOutcome = e.toString();
            Thread.currentThread().interrupt();
        } finally {
            log("listener returned");
            mDone.countDown();
        }
    }

    private void log(String what) {
        synchronized (mLog) {
            mLog.add(what);
        }
    }

    /** The listener calls so far. */
    public int calls() {
        synchronized (mLog) {
            return mCalls;
        }
    }

    /** The log so far. */
    public String[] log() {
        synchronized (mLog) {
            return mLog.toArray(new String[0]);
        }
    }

    /** Waits until a "block" listener has begun; false after the timeout. */
    public boolean awaitEntered() throws InterruptedException {
        return mEntered.await(TIMEOUT_MILLIS, TimeUnit.MILLISECONDS);
    }

    /** Lets a "block" listener return. */
    public void proceed() {
        mProceed.countDown();
    }

    /** Waits until the first listener call has returned, at most timeoutMillis; whether it has. */
    public boolean awaitListenerDone(long timeoutMillis) throws InterruptedException {
        return mDone.await(timeoutMillis, TimeUnit.MILLISECONDS);
    }

    /** Where the first listener call stands, for a test that it failed to return in time. */
    public String listenerStands() {
        final Thread listener = mListenerThread;
        if (listener == null) {
            return "the listener was never called";
        }
        for (StackTraceElement frame : listener.getStackTrace()) {
            if (frame.getMethodName().equals("awaitListenerCalls")) {
                return "its own release waits for listener calls, its own call among them";
            }
            if (frame.getMethodName().equals("awaitCallsInFlight")) {
                return "its own release waits for calls";
            }
            if (frame.getClassName().endsWith("ReentrantLock")
                    && frame.getMethodName().equals("lock")) {
                return "its own release waits for the other release to let go of its lock";
            }
            if (frame.getMethodName().equals("native_release")) {
                return "its own release is inside native_release";
            }
        }
        return "it is not in a release: " + Arrays.toString(listener.getStackTrace());
    }

    /** How the listener's own release ended: "returned", a message, or null before it did. */
    public String ownOutcome() {
        return mOwnOutcome;
    }

    /** Starts the manager's release on a thread of its own, which logs its return. */
    public void startRelease() {
        final Thread release = new Thread(() -> {
            mManager.release();
            log("other release returned");
        });
        mOtherRelease = release;
        release.start();
    }

    /**
     * Whether the release of {@link #startRelease()} waits: for calls inside the client, in
     * native_release, or in the guard's waits for calls and for listener calls.
     */
    public boolean releaseWaits() {
        final Thread release = mOtherRelease;
        if (release == null) {
            return false;
        }
        for (StackTraceElement frame : release.getStackTrace()) {
            if (frame.getMethodName().equals("native_release")
                    || frame.getMethodName().equals("awaitCallsInFlight")
                    || frame.getMethodName().equals("awaitListenerCalls")) {
                return true;
            }
        }
        return false;
    }

    private boolean awaitReleaseWaits() throws InterruptedException {
        final long deadline = System.nanoTime() + TIMEOUT_MILLIS * 1_000_000L;
        while (System.nanoTime() < deadline && mOtherRelease.isAlive()) {
            if (releaseWaits()) {
                return true;
            }
            Thread.sleep(1);
        }
        return false;
    }

    /** Whether the release of {@link #startRelease()} has returned. */
    public boolean releaseEnded() {
        final Thread release = mOtherRelease;
        return release != null && !release.isAlive();
    }

    /**
     * Waits for the release of {@link #startRelease()} to end, once the test has let go of
     * whatever it waits for.
     *
     * @return "returned", or after the timeout where the release still stands
     */
    public String awaitReleaseOutcome() throws InterruptedException {
        final Thread release = mOtherRelease;
        if (release == null) {
            return "the release never started";
        }
        release.join(TIMEOUT_MILLIS);
        if (!release.isAlive()) {
            return "returned";
        }
        final String after = " " + TIMEOUT_MILLIS / 1000 + " s after the last one left";
        for (StackTraceElement frame : release.getStackTrace()) {
            switch (frame.getMethodName()) {
                case "awaitListenerCalls":
                    return "release still waits for listener calls" + after + ": nothing woke it";
                case "awaitCallsInFlight":
                    return "release still waits for calls" + after + ": nothing woke it";
                case "native_release":
                    return "release still inside native_release" + after;
                default:
                    break;
            }
        }
        return "release did not return within " + TIMEOUT_MILLIS / 1000 + " s";
    }

    /** Ends the executor's threads, if any, without waiting. */
    public void shutdown() {
        if (mThreads != null) {
            mThreads.shutdownNow();
        }
    }
}
