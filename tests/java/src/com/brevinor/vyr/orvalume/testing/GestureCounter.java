package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchManager;

/**
 * A gesture listener for long runs: counts the events and keeps only the last one, so that
 * many thousand deliveries cost the heap nothing.
 */
public final class GestureCounter implements TouchManager.GestureListener {
    private int mCount;
    private TouchManager.GestureEvent mLast;

    @Override
    public synchronized void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        mCount++;
        mLast = event;
    }

    public synchronized int count() {
        return mCount;
    }

    /** The last event, rendered as {@link GestureRecorder#describe} does; null if none came. */
    public synchronized String lastEvent() {
        return mLast == null ? null : GestureRecorder.describe(mLast);
    }
}
