package com.brevinor.vyr.orvalume.testing;

import android.graphics.Rect;
import com.brevinor.vyr.orvalume.TouchManager;

/**
 * Threads that call the five operations of one TouchManager in turn, a given number of times
 * each, and check every answer against what the client was scripted to give.
 */
public final class ControlLoad {
    /** Indexes into {@link #figures()}. */
    public static final int CALLS = 0;
    public static final int WRONG_ANSWERS = 1;
    public static final int EXCEPTIONS = 2;

    private final Thread[] mThreads;
    // One row per thread, written by that thread only and read after it has ended.
    private final long[][] mFigures;
    private final String[] mFirstFailures;

    private ControlLoad(int threads) {
        mThreads = new Thread[threads];
        mFigures = new long[threads][3];
        mFirstFailures = new String[threads];
    }

    /**
     * Starts {@code threads} threads, each making {@code callsPerThread} calls: isSupported,
     * isEnabled, enable, disable and configureVmRegion in turn, with the call's number as the
     * feature id. The queries must answer {@code supported} and {@code enabled}; no call may
     * throw.
     */
    public static ControlLoad start(TouchManager manager, int threads, int callsPerThread,
            boolean supported, boolean enabled) {
        ControlLoad load = new ControlLoad(threads);
        for (int t = 0; t < threads; t++) {
            final int index = t;
            load.mThreads[t] = new Thread(() -> load.call(index, manager, callsPerThread,
                    supported, enabled), "control-load-" + t);
            load.mThreads[t].start();
        }
        return load;
    }

    private void call(int index, TouchManager manager, int calls, boolean supported,
            boolean enabled) {
        long[] figures = mFigures[index];
        Rect region = new Rect(10, 20, 30, 40);
        for (int i = 0; i < calls; i++) {
            try {
                boolean right = true;
                switch (i % 5) {
                    case 0:
                        right = manager.isSupported(i) == supported;
                        break;
                    case 1:
                        right = manager.isEnabled(i) == enabled;
                        break;
                    case 2:
                        manager.enable(i);
                        break;
                    case 3:
                        manager.disable(i);
                        break;
                    default:
                        manager.configureVmRegion(region, (i & 1) == 0);
                        break;
                }
                if (!right) {
                    figures[WRONG_ANSWERS]++;
                    noteFailure(index, "call " + i + " answered wrongly");
                }
            } catch (RuntimeException e) {
                figures[EXCEPTIONS]++;
                noteFailure(index, "call " + i + " threw " + e);
            }
            figures[CALLS]++;
        }
    }

    private void noteFailure(int index, String failure) {
        if (mFirstFailures[index] == null) {
            mFirstFailures[index] = failure;
        }
    }

    /** Waits for every thread to end. */
    public void await() throws InterruptedException {
        for (Thread thread : mThreads) {
            thread.join();
        }
    }

    /** Totals over all threads, indexed by CALLS, WRONG_ANSWERS, EXCEPTIONS; after await. */
    public long[] figures() {
        long[] totals = new long[3];
        for (long[] row : mFigures) {
            for (int i = 0; i < totals.length; i++) {
                totals[i] += row[i];
            }
        }
        return totals;
    }

    /** The first failure of the first thread that had one, or null; after await. */
    public String firstFailure() {
        for (String failure : mFirstFailures) {
            if (failure != null) {
                return failure;
            }
        }
        return null;
    }
}
