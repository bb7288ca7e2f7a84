package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;

import java.util.concurrent.Callable;

/**
 * One TouchManager operation on a thread of its own, which a test can watch and await. The
 * unstarted ones are made first and started when the test says, so that the test can get
 * ready for that very thread (a breakpoint that holds it).
 */
public final class BackgroundCall {
    private final Thread mThread;
    private volatile String mOutcome; // null while the call runs
    private volatile boolean mThrownByNative; // the TouchException came from a native method

    private BackgroundCall(Callable<String> call, int idMask, int idBits) {
        Runnable body = () -> {
            String outcome;
            try {
                outcome = call.call();
            } catch (TouchException e) {
                outcome = e.getMessage();
                final StackTraceElement[] frames = e.getStackTrace();
                mThrownByNative = frames.length > 0 && frames[0].isNativeMethod();
            } catch (Throwable t) {
                outcome = t.toString();
            }
            mOutcome = outcome;
        };
        Thread thread = new Thread(body);
        // Ids are handed out in order; some of them to other threads of the VM meanwhile.
        while ((thread.getId() & idMask) != idBits) {
            thread = new Thread(body);
        }
        mThread = thread;
    }

    /** Starts {@code isSupported(1)}; its outcome is "returned " and the answer. */
    public static BackgroundCall isSupported(TouchManager manager) {
        return unstartedIsSupported(manager, 0, 0).start();
    }

    /** Starts {@code release()}; its outcome is "returned". */
    public static BackgroundCall release(TouchManager manager) {
        return unstartedRelease(manager).start();
    }

    /**
     * Makes {@code isSupported(1)} on a thread whose id, masked with {@code idMask}, is
     * {@code idBits}, not started yet; its outcome is "returned " and the answer.
     */
    public static BackgroundCall unstartedIsSupported(
            TouchManager manager, int idMask, int idBits) {
        return new BackgroundCall(() -> "returned " + manager.isSupported(1), idMask, idBits);
    }

    /** Makes {@code release()}, not started yet; its outcome is "returned". */
    public static BackgroundCall unstartedRelease(TouchManager manager) {
        return new BackgroundCall(() -> {
            manager.release();
            return "returned";
        }, 0, 0);
    }

    /**
     * Makes {@code release()} on a thread that interrupts itself first, not started yet; its
     * outcome is "returned, still interrupted" or "returned, its interrupt lost".
     */
    public static BackgroundCall unstartedInterruptedRelease(TouchManager manager) {
        return new BackgroundCall(() -> {
            Thread.currentThread().interrupt();
            manager.release();
            return Thread.currentThread().isInterrupted()
                    ? "returned, still interrupted"
                    : "returned, its interrupt lost";
        }, 0, 0);
    }

    public Thread thread() {
        return mThread;
    }

    public BackgroundCall start() {
        mThread.start();
        return this;
    }

    /**
     * Whether the thread is parked (waiting, with or without a timeout) inside the named
     * method of the named class.
     */
    public boolean isParkedIn(String className, String method) {
        final Thread.State state = mThread.getState();
        if (state != Thread.State.WAITING && state != Thread.State.TIMED_WAITING) {
            return false;
        }
        for (StackTraceElement frame : mThread.getStackTrace()) {
            if (frame.getClassName().equals(className) && frame.getMethodName().equals(method)) {
                return true;
            }
        }
        return false;
    }

    /**
     * Waits until the call's thread is parked or waits on a monitor (WAITING or
     * TIMED_WAITING); a thread blocked on entering a monitor or inside native code does not
     * count.
     *
     * @return false if that did not happen within the timeout, or the call ended first
     */
    public boolean awaitParked(long timeoutMillis) throws InterruptedException {
        final long deadline = System.nanoTime() + timeoutMillis * 1_000_000L;
        while (System.nanoTime() < deadline) {
            switch (mThread.getState()) {
                case WAITING:
                case TIMED_WAITING:
                    return true;
                case TERMINATED:
                    return false;
                default:
                    Thread.sleep(1);
            }
        }
        return false;
    }

    /**
     * Waits until the call's thread is inside the named method (anywhere on its stack).
     *
     * @return false if it did not get there within the timeout, or ended first
     */
    public boolean awaitInside(String method, long timeoutMillis) throws InterruptedException {
        final long deadline = System.nanoTime() + timeoutMillis * 1_000_000L;
        while (System.nanoTime() < deadline && mThread.isAlive()) {
            for (StackTraceElement frame : mThread.getStackTrace()) {
                if (frame.getMethodName().equals(method)) {
                    return true;
                }
            }
            Thread.sleep(1);
        }
        return false;
    }

    /** Whether the call threw a TouchException from inside its native method. */
    public boolean thrownByNative() {
        return mThrownByNative;
    }

    /** The outcome so far: null while the call runs. */
    public String outcome() {
        return mOutcome;
    }

    /**
     * Waits for the call to end.
     *
     * @return its outcome: "returned ..." or the message of the TouchException it threw, the
     *     description of any other throwable, or "still running" after the timeout
     */
    public String await(long timeoutMillis) throws InterruptedException {
        mThread.join(timeoutMillis);
        return mThread.isAlive() ? "still running" : mOutcome;
    }
}
