package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;

import java.util.concurrent.Callable;

/**
 * One TouchManager operation on a thread of its own, made first and started when the test
 * says, so that the test can get ready for that very thread (a breakpoint that holds it);
 * then watched and awaited.
 */
public final class ThreadedCall {
    private final Thread mThread;
    private volatile String mOutcome; // null until the call has ended

    private ThreadedCall(Callable<String> call, int idMask, int idBits) {
        Runnable body = () -> {
            String outcome;
            try {
                outcome = call.call();
            } catch (TouchException e) {
                outcome = e.getMessage();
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

    /**
     * Makes {@code isSupported(1)} on a thread whose id, masked with {@code idMask}, is
     * {@code idBits}; its outcome is "returned " and the answer.
     */
    public static ThreadedCall isSupported(TouchManager manager, int idMask, int idBits) {
        return new ThreadedCall(() -> "returned " + manager.isSupported(1), idMask, idBits);
    }

    /** Makes {@code release()}; its outcome is "returned". */
    public static ThreadedCall release(TouchManager manager) {
        return new ThreadedCall(() -> {
            manager.release();
            return "returned";
        }, 0, 0);
    }

    public Thread thread() {
        return mThread;
    }

    public ThreadedCall start() {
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
