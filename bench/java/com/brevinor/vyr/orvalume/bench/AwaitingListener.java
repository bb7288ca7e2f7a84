package com.brevinor.vyr.orvalume.bench;

import com.brevinor.vyr.orvalume.TouchManager;

/**
 * Counts events, and lets the benchmark wait until a count is reached: the replay's arm
 * waits for its last gesture, and the bridge's arm pays for the same counting.
 */
public final class AwaitingListener implements TouchManager.GestureListener {
    private long mCount;
    private long mAwaited = Long.MAX_VALUE; // woken at this count only, not at every event

    /** A listener that has counted nothing yet. */
    public AwaitingListener() {}

    /**
     * Counts the event, and wakes the waiter once its count is reached.
     *
     * @param manager ignored
     * @param event ignored
     */
    @Override
    public synchronized void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        if (++mCount >= mAwaited) {
            notifyAll();
        }
    }

    /**
     * Waits until the count reaches count.
     *
     * @param count the events to wait for, since the listener was made
     * @param timeoutMillis how long at most
     * @return the count then
     * @throws InterruptedException if the wait was interrupted
     */
    public synchronized long awaitCount(long count, long timeoutMillis)
            throws InterruptedException {
        final long deadline = System.nanoTime() + timeoutMillis * 1_000_000L;
        mAwaited = count;
        while (mCount < count) {
            final long left = (deadline - System.nanoTime()) / 1_000_000L;
            if (left <= 0) {
                break;
            }
            wait(left);
        }
        mAwaited = Long.MAX_VALUE;
        return mCount;
    }

    /** @return the events received so far */
    public synchronized long count() {
        return mCount;
    }
}
