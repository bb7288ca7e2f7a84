package com.example.pinches;

import com.brevinor.vyr.orvalume.TouchManager;

import java.util.concurrent.atomic.AtomicInteger;

/**
 * Counts the pinches among the gestures of a {@link TouchManager}: two fingers that move
 * apart (a spread, to zoom in) or towards each other (a squeeze, to zoom out). A gesture of
 * one finger, or of two that keep their distance, is not a pinch.
 */
public final class PinchCounter implements TouchManager.GestureListener {
    /** How much the distance between the fingers must change for a pinch: a quarter. */
    static final double MIN_CHANGE = 1.25;

    private final AtomicInteger mSpreads = new AtomicInteger();
    private final AtomicInteger mSqueezes = new AtomicInteger();

    /**
     * Listens to manager's gestures and turns on the feature that carries them.
     *
     * @param manager the touch manager
     * @param gestureFeature the feature whose gestures to count
     */
    public void start(TouchManager manager, int gestureFeature) {
        manager.setGestureListener(this);
        manager.enable(gestureFeature);
    }

    /** @return the pinches that moved the fingers apart */
    public int spreads() {
        return mSpreads.get();
    }

    /** @return the pinches that moved the fingers together */
    public int squeezes() {
        return mSqueezes.get();
    }

    // Called on the touch manager's thread.
    @Override
    public void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        if (event.getTrackCount() != 2) {
            return;
        }
        int[] x0 = event.getSeriesA(0);
        int[] y0 = event.getSeriesB(0);
        int[] x1 = event.getSeriesA(1);
        int[] y1 = event.getSeriesB(1);
        if (x0.length == 0 || x1.length == 0) {
            return;
        }
        double before = Math.hypot((double) x1[0] - x0[0], (double) y1[0] - y0[0]);
        double after = Math.hypot((double) x1[x1.length - 1] - x0[x0.length - 1],
                (double) y1[y1.length - 1] - y0[y0.length - 1]);
        if (after >= before * MIN_CHANGE) {
            mSpreads.incrementAndGet();
        } else if (before >= after * MIN_CHANGE) {
            mSqueezes.incrementAndGet();
        }
    }
}
