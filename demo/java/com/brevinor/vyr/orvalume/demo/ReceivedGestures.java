package com.brevinor.vyr.orvalume.demo;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.TouchManager.GestureEvent;

import java.io.PrintStream;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * The demo's listener: prints each gesture as it comes and keeps it, with the time it
 * came, for the summary and the picture. Runs on the demo's executor thread; the other
 * methods may be called from any thread.
 */
final class ReceivedGestures implements TouchManager.GestureListener {
    private final PrintStream mOut;
    private final long mExpected;
    private final List<GestureEvent> mEvents = new ArrayList<>();
    private long mFirstNanos;
    private long mLastNanos;

    ReceivedGestures(PrintStream out, long expected) {
        mOut = out;
        mExpected = expected;
    }

    @Override
    public void onGesture(TouchManager manager, GestureEvent event) {
        long now = System.nanoTime();
        int number;
        synchronized (this) {
            if (mEvents.isEmpty()) {
                mFirstNanos = now;
            }
            mLastNanos = now;
            mEvents.add(event);
            number = mEvents.size();
            notifyAll();
        }
        mOut.println(EventText.describe(event, number, mExpected));
    }

    /**
     * Waits until every expected gesture has come.
     *
     * @return false if they did not within timeoutMillis
     */
    synchronized boolean awaitAll(long timeoutMillis) throws InterruptedException {
        long deadline = System.nanoTime() + timeoutMillis * 1_000_000L;
        while (mEvents.size() < mExpected) {
            long leftMillis = (deadline - System.nanoTime()) / 1_000_000L;
            if (leftMillis <= 0) {
                return false;
            }
            wait(leftMillis);
        }
        return true;
    }

    synchronized List<GestureEvent> events() {
        return new ArrayList<>(mEvents);
    }

    /** "summary: 3 gestures, 4 tracks, 52 points, 0.812 s from the first to the last". */
    synchronized String summary() {
        long tracks = 0;
        long points = 0;
        for (GestureEvent event : mEvents) {
            tracks += event.getTrackCount();
            for (int length : event.getTrackLengths()) {
                points += length;
            }
        }
        double seconds = mEvents.isEmpty() ? 0 : (mLastNanos - mFirstNanos) / 1e9;
        return String.format(Locale.ROOT, "summary: %s, %s, %s, %.3f s from the first to the last",
                EventText.count(mEvents.size(), "gesture"), EventText.count(tracks, "track"),
                EventText.count(points, "point"), seconds);
    }
}
