package com.brevinor.vyr.orvalume.testing;

import android.graphics.Rect;
import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.LongAdder;

/**
 * Setup and release cycles under load: each cycle sets up a TouchManager, waits until a
 * gesture of its client has reached it, and releases it, while other threads keep calling
 * the operations of whichever manager is the latest. Counts what must not happen: a gesture
 * after release returned, an operation begun after release returned that did not raise
 * "context has been cleaned up", any other failure.
 */
public final class Churn {
    /** Indexes into {@link #figures()}. */
    public static final int CYCLES = 0;
    public static final int GESTURES = 1;
    public static final int LATE_GESTURES = 2;
    public static final int CYCLES_WITHOUT_GESTURE = 3;
    public static final int CALLS = 4;
    public static final int CALLS_AFTER_RELEASE = 5;
    public static final int CHECKS_AFTER_RELEASE = 6;
    public static final int UNEXPECTED = 7;

    private static final String CLEANED_UP = "context has been cleaned up";

    private final LongAdder[] mFigures = new LongAdder[8];
    private volatile String mFirstUnexpected;
    private volatile Cycle mCurrent;
    private volatile boolean mDone;
    private final boolean mSupported;
    private final boolean mEnabled;

    /** One manager's life; the flag is set as soon as its release has returned. */
    private final class Cycle implements TouchManager.GestureListener {
        final TouchManager manager;
        final CountDownLatch firstGesture = new CountDownLatch(1);
        volatile boolean released;

        Cycle(TouchManager manager) {
            this.manager = manager;
        }

        @Override
        public void onGesture(TouchManager source, TouchManager.GestureEvent event) {
            if (released) {
                count(LATE_GESTURES);
                unexpected("a gesture after release returned");
            }
            if (source != manager) {
                unexpected("a gesture of another manager");
            }
            count(GESTURES);
            firstGesture.countDown();
        }
    }

    private Churn(boolean supported, boolean enabled) {
        for (int i = 0; i < mFigures.length; i++) {
            mFigures[i] = new LongAdder();
        }
        mSupported = supported;
        mEnabled = enabled;
    }

    /**
     * Runs {@code cycles} cycles with {@code callers} threads calling meanwhile. The client
     * must keep delivering gestures to its latest client; the queries must answer
     * {@code supported} and {@code enabled}. A cycle whose gesture does not come within
     * {@code gestureTimeoutMillis} is released without it, and counted.
     */
    public static Churn run(int cycles, int callers, boolean supported, boolean enabled,
            long gestureTimeoutMillis) throws InterruptedException {
        Churn churn = new Churn(supported, enabled);
        Thread[] threads = new Thread[callers];
        for (int t = 0; t < callers; t++) {
            threads[t] = new Thread(churn::call, "churn-caller-" + t);
            threads[t].start();
        }
        try {
            for (int i = 0; i < cycles; i++) {
                churn.cycle(gestureTimeoutMillis);
            }
        } finally {
            churn.mDone = true;
            for (Thread thread : threads) {
                thread.join();
            }
        }
        return churn;
    }

    private void cycle(long gestureTimeoutMillis) throws InterruptedException {
        TouchManager manager;
        try {
            manager = new TouchManager();
        } catch (RuntimeException e) {
            unexpected("setup threw " + e);
            return;
        }
        Cycle cycle = new Cycle(manager);
        manager.setGestureListener(cycle);
        mCurrent = cycle;
        if (!cycle.firstGesture.await(gestureTimeoutMillis, TimeUnit.MILLISECONDS)) {
            count(CYCLES_WITHOUT_GESTURE);
            unexpected("no gesture within " + gestureTimeoutMillis + " ms");
        }
        manager.release();
        cycle.released = true;
        for (int op = 0; op < 5; op++) {
            if (callOnce(cycle, op)) {
                count(CHECKS_AFTER_RELEASE);
            }
        }
        count(CYCLES);
    }

    private void call() {
        for (int i = 0; !mDone; i++) {
            Cycle cycle = mCurrent;
            if (cycle != null) {
                count(CALLS);
                if (callOnce(cycle, i % 5)) {
                    count(CALLS_AFTER_RELEASE);
                }
            }
            // Leaves the cycle its share of a machine of few cores.
            Thread.yield();
        }
    }

    // One operation; begun after release returned it must raise, before it must answer as
    // scripted (or raise, if release came first after all). True if it was begun after
    // release returned and raised as it must.
    private boolean callOnce(Cycle cycle, int op) {
        boolean afterRelease = cycle.released;
        try {
            boolean right = true;
            switch (op) {
                case 0:
                    right = cycle.manager.isSupported(op) == mSupported;
                    break;
                case 1:
                    right = cycle.manager.isEnabled(op) == mEnabled;
                    break;
                case 2:
                    cycle.manager.enable(op);
                    break;
                case 3:
                    cycle.manager.disable(op);
                    break;
                default:
                    cycle.manager.configureVmRegion(new Rect(1, 2, 3, 4), true);
                    break;
            }
            if (afterRelease) {
                unexpected("operation " + op + " after release returned");
            } else if (!right) {
                unexpected("operation " + op + " answered wrongly");
            }
        } catch (TouchException e) {
            if (CLEANED_UP.equals(e.getMessage())) {
                return afterRelease;
            }
            unexpected("operation " + op + " threw " + e);
        } catch (RuntimeException e) {
            unexpected("operation " + op + " threw " + e);
        }
        return false;
    }

    private void count(int figure) {
        mFigures[figure].increment();
    }

    private void unexpected(String what) {
        count(UNEXPECTED);
        if (mFirstUnexpected == null) {
            mFirstUnexpected = what;
        }
    }

    /**
     * The counts, indexed by CYCLES, GESTURES, LATE_GESTURES, CYCLES_WITHOUT_GESTURE, CALLS
     * (by the calling threads), CALLS_AFTER_RELEASE (of those, begun after release returned
     * and raised), CHECKS_AFTER_RELEASE (the five operations that each cycle calls once its
     * release has returned, that raised) and UNEXPECTED.
     */
    public long[] figures() {
        long[] figures = new long[mFigures.length];
        for (int i = 0; i < figures.length; i++) {
            figures[i] = mFigures[i].sum();
        }
        return figures;
    }

    /** The first thing that must not happen that did, or null. */
    public String firstUnexpected() {
        return mFirstUnexpected;
    }
}
