package com.brevinor.vyr.orvalume.kittest;

import com.brevinor.vyr.orvalume.TouchManager;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * A listener for the kit's tests: keeps each gesture as one line, "id 3 aux 17 [1,2 3,4]
 * [5,6]", and waits for a number of them.
 */
public final class Gestures implements TouchManager.GestureListener {
    private final List<String> mLines = new ArrayList<>();

    @Override
    public synchronized void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        mLines.add(describe(event));
        notifyAll();
    }

    /** The gesture as one line. */
    public static String describe(TouchManager.GestureEvent event) {
        StringBuilder out = new StringBuilder("id ").append(event.getGestureId())
                .append(" aux ").append(event.getAuxValue());
        for (int t = 0; t < event.getTrackCount(); t++) {
            int[] a = event.getSeriesA(t);
            int[] b = event.getSeriesB(t);
            out.append(" [");
            for (int i = 0; i < a.length; i++) {
                out.append(i == 0 ? "" : " ").append(a[i]).append(',').append(b[i]);
            }
            out.append(']');
        }
        return out.toString();
    }

    /** The lines of the gestures received so far. */
    public synchronized List<String> lines() {
        return new ArrayList<>(mLines);
    }

    /** Waits until at least n gestures have come; fails after 60 s. */
    public synchronized List<String> await(int n) throws InterruptedException {
        long deadline = System.nanoTime() + 60_000_000_000L;
        while (mLines.size() < n) {
            long left = (deadline - System.nanoTime()) / 1_000_000L;
            if (left <= 0) {
                throw new AssertionError(mLines.size() + " of " + n + " gestures came: " + mLines);
            }
            wait(left);
        }
        return lines();
    }

    /** The collector's gestures, each as one line. */
    public static List<String> lines(com.brevinor.vyr.orvalume.sim.GestureCollector collector) {
        List<String> out = new ArrayList<>();
        for (TouchManager.GestureEvent event : collector.events()) {
            out.add(describe(event));
        }
        return out;
    }

    /** lines repeated the given number of times, one pass after the other. */
    public static List<String> passes(int passes, String... lines) {
        List<String> out = new ArrayList<>();
        for (int i = 0; i < passes; i++) {
            out.addAll(Arrays.asList(lines));
        }
        return out;
    }
}
