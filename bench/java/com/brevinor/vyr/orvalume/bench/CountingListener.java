package com.brevinor.vyr.orvalume.bench;

import com.brevinor.vyr.orvalume.TouchManager;

/** Counts events, for the check that both ways of delivering reach Java. */
public final class CountingListener implements TouchManager.GestureListener {
    private int mCount;

    /** A listener that has counted nothing yet. */
    public CountingListener() {}

    /**
     * Counts the event.
     *
     * @param manager ignored
     * @param event ignored
     */
    @Override
    public synchronized void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        mCount++;
    }

    /** @return the events received so far */
    public synchronized int count() {
        return mCount;
    }
}
