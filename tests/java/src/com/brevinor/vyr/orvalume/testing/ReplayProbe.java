package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchManager;

import java.util.ArrayList;
import java.util.List;
import java.util.function.BooleanSupplier;

/**
 * A gesture listener for replay tests: keeps every event with its thread and arrival time,
 * and on cue disables a feature, releases its manager or holds the delivering thread from
 * inside a callback until cued. Once told that release has returned, it counts every
 * callback that is still running or comes after.
 */
public final class ReplayProbe implements TouchManager.GestureListener {
    private final List<TouchManager.GestureEvent> mEvents = new ArrayList<>();
    private final List<String> mThreads = new ArrayList<>();
    private final List<Long> mArrivals = new ArrayList<>();
    private int mDisableAt = -1;
    private int mDisableFeature;
    private int mReleaseAt = -1;
    private int mHoldAt = -1;
    private long mHoldMillis;
    private boolean mCued;
    private boolean mReleased;
    private int mLateCalls;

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
     * is called, and then for millis more. The wait on the cue, not a time, makes the test
     * hold on a slow machine too; it gives up after two minutes so that a broken test ends.
     */
    public synchronized void holdAt(int n, long millis) {
        mHoldAt = n;
        mHoldMillis = millis;
        mCued = false;
    }

    /** Lets the held callback go on. */
    public synchronized void cue() {
        mCued = true;
        notifyAll();
    }

    /** Release has returned: from now on every callback is a late one. */
    public synchronized void markReleased() {
        mReleased = true;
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
                awaitUntil(() -> mCued, 120_000L);
                Thread.sleep(mHoldMillis);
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
}
