package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;

import java.util.concurrent.ForkJoinPool;
import java.util.concurrent.Semaphore;
import java.util.concurrent.TimeUnit;

/**
 * Taking turns on the device, which is one per process: one test holds it at a time, in
 * the order they asked. Before a test waits for its turn its natives must have loaded: when
 * they cannot, the first test fails with the loader's own error and every later one at
 * once with the same cause in the first line of its message, so that no test waits for a
 * turn that a failed one could keep. One per device.
 */
final class Turns {
    private final Semaphore mTurn = new Semaphore(1, true);
    // The thread whose test holds the device: a second hold on it would wait for itself.
    private volatile Thread mHolder;

    // Guarded by this.
    private boolean mLoaded;
    private Throwable mLoadFailure;

    Turns() {}

    /**
     * Loads the simulated device's natives and the bridge, once per VM.
     *
     * @throws IllegalStateException if an earlier test could not load them, with that cause
     * @throws Error what the natives' loader threw, the first time
     */
    synchronized void requireNatives() {
        if (mLoaded) {
            return;
        }
        if (mLoadFailure != null) {
            throw new IllegalStateException("the simulated touch device cannot be used in this VM: "
                    + firstLine(mLoadFailure), mLoadFailure);
        }
        try {
            for (Class<?> cls : new Class<?>[] {SimulatedTouchDevice.class, TouchManager.class}) {
                Class.forName(cls.getName(), true, cls.getClassLoader());
            }
            mLoaded = true;
        } catch (ClassNotFoundException e) {
            mLoadFailure = e;
            throw new IllegalStateException(e);
        } catch (RuntimeException | Error e) {
            mLoadFailure = e;
            throw e;
        }
    }

    // The message's first line, with the failure's class when that says more than a text.
    private static String firstLine(Throwable failure) {
        Throwable cause = failure;
        // A class that failed to initialise elsewhere: what it threw is the news.
        while (cause instanceof ExceptionInInitializerError && cause.getCause() != null) {
            cause = cause.getCause();
        }
        String text = cause.toString();
        int end = text.indexOf('\n');
        return end < 0 ? text : text.substring(0, end);
    }

    /**
     * Waits for the device; on a ForkJoin worker the pool may start another meanwhile.
     *
     * @throws IllegalStateException if this thread holds it already
     * @throws AssertionError if interrupted while waiting, its interrupt status kept
     */
    void take() {
        if (mHolder == Thread.currentThread()) {
            throw new IllegalStateException("the simulated touch device is held already by this "
                    + "thread: one test takes one SimulatedTouchRule or SimulatedTouchExtension");
        }
        try {
            ForkJoinPool.managedBlock(new ForkJoinPool.ManagedBlocker() {
                private boolean mTaken;

                @Override
                public boolean block() throws InterruptedException {
                    if (!mTaken) {
                        mTurn.acquire();
                        mTaken = true;
                    }
                    return true;
                }

                @Override
                public boolean isReleasable() {
                    // The untimed tryAcquire would barge past the tests that wait.
                    try {
                        return mTaken || (mTaken = mTurn.tryAcquire(0, TimeUnit.SECONDS));
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                        return false;
                    }
                }
            });
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError("interrupted while waiting for the simulated touch device");
        }
        mHolder = Thread.currentThread();
    }

    /** Gives the device back; called once per take that returned. */
    void giveBack() {
        mHolder = null;
        mTurn.release();
    }
}
