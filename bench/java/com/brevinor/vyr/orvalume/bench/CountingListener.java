package com.brevinor.vyr.orvalume.bench;

import com.brevinor.vyr.orvalume.TouchManager;

/** Counts events, for the check that both ways of delivering reach Java. */
public final class CountingListener implements TouchManager.GestureListener {
    private int mCount;

    /** Counts the event. */
    @Override
    public synchronized void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        mCount++;
    }

    /** @return the events received so far */
    public synchronized int count() {
        return mCount;
    }
}
