package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.function.BooleanSupplier;

/**
 * A gesture listener for replay tests: keeps every event with its thread and arrival time,
 * and on cue disables a feature, releases its manager or holds the delivering thread from
 * inside a callback until cued. Once a release that it started has returned, it counts
 * every callback that is still running or comes after.
 */
public final class ReplayProbe implements TouchManager.GestureListener {
    // Gives up a wait that only a broken test reaches, so that it ends.
    private static final long GIVE_UP_MILLIS = 120_000L;

    private final List<TouchManager.GestureEvent> mEvents = new ArrayList<>();
    private final List<String> mThreads = new ArrayList<>();
    private final List<Long> mArrivals = new ArrayList<>();
    private int mDisableAt = -1;
    private int mDisableFeature;
    private int mReleaseAt = -1;
    private int mHoldAt = -1;
    private boolean mCued;
    private boolean mReleased;
    private int mLateCalls;
    private String mReleaseOutcome; // of startRelease: null while it runs

    /** On the n-th event (from 1), disables featureId from inside the callback. */
    public synchronized void disableAt(int n, int featureId) {
        mDisableAt = n;
        mDisableFeature = featureId;
    }

    /** On the n-th event, releases the manager from inside the callback. */
    public synchronized void releaseAt(int n) {
        mReleaseAt = n;
    }

    /**
     * On the n-th event, keeps the callback running after recording it until {@link #cue}
     * is called (or two minutes have passed, so that a broken test ends).
     */
    public synchronized void holdAt(int n) {
        mHoldAt = n;
        mCued = false;
    }

    /** Lets the held callback go on. */
    public synchronized void cue() {
        mCued = true;
        notifyAll();
    }

    /**
     * Releases manager on a thread of its own, which marks the release as returned the
     * moment it returns: from then on every callback is a late one, and none can slip in
     * before the mark.
     */
    public void startRelease(TouchManager manager) {
        Thread thread = new Thread(() -> {
            String outcome = "returned";
            try {
                manager.release();
            } catch (TouchException e) {
                outcome = e.getMessage();
            } catch (RuntimeException e) {
                outcome = e.toString();
            }
            synchronized (this) {
                mReleaseOutcome = outcome;
                mReleased = true;
                notifyAll();
            }
        }, "replay-probe-release");
        thread.setDaemon(true);
        thread.start();
    }

    /**
     * Waits for the release begun by {@link #startRelease} to end.
     *
     * @return "returned", the message of the TouchException it threw, the description of
     *     any other exception, or "still running" after the timeout
     */
    public synchronized String awaitRelease(long timeoutMillis) throws InterruptedException {
        return awaitUntil(() -> mReleaseOutcome != null, timeoutMillis)
                ? mReleaseOutcome
                : "still running";
    }

    /** Whether the release begun by {@link #startRelease} has returned. */
    public synchronized boolean releaseReturned() {
        return mReleaseOutcome != null;
    }

    @Override
    public void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        int n;
        synchronized (this) {
            if (mReleased) {
                mLateCalls++;
            }
            mEvents.add(event);
            mThreads.add(Thread.currentThread().getName());
            mArrivals.add(System.nanoTime());
            n = mEvents.size();
            notifyAll();
        }
        if (n == mDisableAt) {
            manager.disable(mDisableFeature);
        }
        if (n == mReleaseAt) {
            manager.release();
        }
        if (n == mHoldAt) {
            try {
                awaitUntil(() -> mCued, GIVE_UP_MILLIS);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
            synchronized (this) {
                if (mReleased) {
                    mLateCalls++; // still running after release returned
                }
            }
        }
    }

    /** Waits until at least n events have come; false if they did not within timeoutMillis. */
    public synchronized boolean awaitCount(int n, long timeoutMillis) throws InterruptedException {
        return awaitUntil(() -> mEvents.size() >= n, timeoutMillis);
    }

    // Under this object's monitor, which every change of state notifies.
    private synchronized boolean awaitUntil(BooleanSupplier done, long timeoutMillis)
            throws InterruptedException {
        long deadline = System.nanoTime() + timeoutMillis * 1_000_000L;
        while (!done.getAsBoolean()) {
            long left = (deadline - System.nanoTime()) / 1_000_000L;
            if (left <= 0) {
                return false;
            }
            wait(left);
        }
        return true;
    }

    public synchronized int count() {
        return mEvents.size();
    }

    public synchronized int lateCalls() {
        return mLateCalls;
    }

    public synchronized TouchManager.GestureEvent[] events() {
        return mEvents.toArray(new TouchManager.GestureEvent[0]);
    }

    public synchronized String[] threads() {
        return mThreads.toArray(new String[0]);
    }

    /** System.nanoTime() at each event's arrival. */
    public synchronized long[] arrivals() {
        long[] out = new long[mArrivals.size()];
        for (int i = 0; i < out.length; i++) {
            out[i] = mArrivals.get(i);
        }
        return out;
    }

    /**
     * Waits until every task given to executor before this call has run: it runs one task
     * after another, in order.
     *
     * @return false if that did not happen within the timeout
     */
    public static boolean awaitIdle(ExecutorService executor, long timeoutMillis)
            throws Exception {
        try {
            executor.submit(() -> { }).get(timeoutMillis, TimeUnit.MILLISECONDS);
            return true;
        } catch (TimeoutException e) {
            return false;
        }
    }
}
