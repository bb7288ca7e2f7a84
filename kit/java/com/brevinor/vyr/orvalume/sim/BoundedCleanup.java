package com.brevinor.vyr.orvalume.sim;

import java.util.concurrent.TimeUnit;
import java.util.function.BooleanSupplier;

/**
 * The cleanup's bound: each step that may wait for the client or a listener (the stop of the
 * replays, the release of the managers) runs on a cleanup thread kept between tests, and
 * the test waits for it at most its cleanup timeout. A step that outlives its bound is left
 * to finish; until it does, the device is unusable: the first test after it waits up to its
 * own bound for it, the tests after that fail at once. One per device.
 */
final class BoundedCleanup {
    // The top frames of a stuck thread that its failure's message shows: build tools trim
    // causes, and these are where the thread is.
    private static final int SHOWN_FRAMES = 5;

    private final ListenerCalls mCalls;
    private final Object mStuckLock = new Object();
    // A cleanup that outlived its bound, and what it was about; guarded by mStuckLock.
    private CleanupThread mStuckCleanup;
    private String mStuckReason;
    private boolean mStuckWaitedFor;
    private CleanupThread mIdle; // the thread kept between tests; guarded by mStuckLock

    BoundedCleanup(ListenerCalls calls) {
        mCalls = calls;
    }

    /**
     * Fails while a cleanup of an earlier test is still stuck. The first test after it waits
     * for it up to nanos; the tests after that fail at once.
     *
     * @throws IllegalStateException naming the stuck thread and where it is
     */
    void checkNotStuck(long nanos) {
        CleanupThread stuck;
        boolean waited;
        synchronized (mStuckLock) {
            stuck = mStuckCleanup;
            waited = mStuckWaitedFor;
            mStuckWaitedFor = true;
        }
        if (stuck == null) {
            return;
        }
        if (!stuck.awaitIdle(waited ? 0 : nanos)) {
            String reason;
            synchronized (mStuckLock) {
                reason = mStuckReason;
            }
            if (reason != null) {
                throw new IllegalStateException("the simulated touch device is unusable: "
                        + reason + "; that thread has still not returned");
            }
        }
        recovered(stuck);
    }

    /**
     * Runs step on the cleanup thread and waits for it until deadline (of System.nanoTime()):
     * null when it ended in time, else the failure that says which thread it waits for.
     *
     * @param what what the message calls the step: "the cleanup after T"
     * @param nanos the whole bound, for the message
     */
    AssertionError run(String what, Runnable step, long deadline, long nanos) {
        CleanupThread worker = take();
        if (worker.run(step, deadline)) {
            giveBack(worker);
            return null;
        }
        ListenerCalls.Call call = mCalls.anyRunningCall();
        // A call begun outside any test is not tracked (a program pays nothing for the kit
        // there), but the observer saw its thread.
        Thread listener = call != null ? call.mThread : mCalls.untrackedListener();
        Thread stuckThread = listener != null ? listener : worker;
        String reason = what + " waited " + describe(nanos) + " for thread \""
                + stuckThread.getName() + "\""
                + (call != null ? ", where a gesture listener has not returned from " + call.mEvent
                        : listener != null ? ", where a gesture listener has not returned" : "")
                + ", at " + topFrames(stuckThread.getStackTrace());
        AssertionError failure = new AssertionError(reason
                + "; the device stays unusable until it returns (its stack is the cause)",
                new StuckThread(stuckThread));
        synchronized (mStuckLock) {
            mStuckCleanup = worker;
            mStuckReason = reason;
            mStuckWaitedFor = false;
        }
        return failure;
    }

    private CleanupThread take() {
        synchronized (mStuckLock) {
            CleanupThread worker = mIdle;
            mIdle = null;
            if (worker != null) {
                return worker;
            }
        }
        CleanupThread worker = new CleanupThread(this);
        worker.start();
        return worker;
    }

    private void giveBack(CleanupThread worker) {
        synchronized (mStuckLock) {
            mIdle = worker;
        }
    }

    // A stuck step came back at last: the device is whole again, and that thread idle.
    void recovered(CleanupThread worker) {
        synchronized (mStuckLock) {
            if (mStuckCleanup != worker) {
                return;
            }
            mStuckCleanup = null;
            mStuckReason = null;
        }
        giveBack(worker);
    }

    // Where a thread is, in one line: from the library call it waits in (a lock, a sleep)
    // on to the frames of the code that made it.
    static String topFrames(StackTraceElement[] stack) {
        int from = 0;
        while (from < stack.length && isPlatforms(stack[from])) {
            from++;
        }
        from = from == stack.length ? 0 : Math.max(0, from - 1);
        StringBuilder text = new StringBuilder();
        int to = Math.min(stack.length, from + SHOWN_FRAMES);
        for (int i = from; i < to; ++i) {
            StackTraceElement frame = stack[i];
            text.append(i == from ? "" : " < ").append(frame.getClassName()).append('.')
                    .append(frame.getMethodName()).append('(')
                    .append(frame.getFileName() != null ? frame.getFileName() : "?");
            if (frame.getLineNumber() >= 0) {
                text.append(':').append(frame.getLineNumber());
            }
            text.append(')');
        }
        if (to < stack.length) {
            text.append(" < ...");
        }
        return stack.length == 0 ? "no frame known" : text.toString();
    }

    private static boolean isPlatforms(StackTraceElement frame) {
        String name = frame.getClassName();
        return name.startsWith("java.") || name.startsWith("jdk.") || name.startsWith("sun.");
    }

    static String describe(long nanos) {
        if (nanos % 1_000_000_000L == 0) {
            return Waits.describe(nanos / 1_000_000_000L, TimeUnit.SECONDS);
        }
        return Waits.describe(TimeUnit.NANOSECONDS.toMillis(nanos), TimeUnit.MILLISECONDS);
    }

    /** The stack of a thread that did not return in time, as the cause of the failure. */
    private static final class StuckThread extends Throwable {
        private static final long serialVersionUID = 1L;

        StuckThread(Thread thread) {
            super("thread \"" + thread.getName() + "\" is here", null, false, true);
            setStackTrace(thread.getStackTrace());
        }
    }

    /**
     * The thread that cleans up after the tests, one step at a time, kept between tests
     * (starting one per test would cost more than the rest of the cleanup). One that does
     * not finish its step in time is left to it, and the next cleanup starts another.
     */
    private static final class CleanupThread extends Thread {
        // How long the test watches for its step to end before it blocks.
        private static final long WATCH_NANOS = TimeUnit.MICROSECONDS.toNanos(50);

        private final BoundedCleanup mOwner;
        private Runnable mStep; // guarded by this; null when idle
        private volatile boolean mDone;

        CleanupThread(BoundedCleanup owner) {
            super("zuntsim-cleanup");
            setDaemon(true); // a stuck one must not keep the VM from ending
            mOwner = owner;
        }

        // Runs step here and waits for it until deadline; whether it ended in time.
        boolean run(Runnable step, long deadline) {
            synchronized (this) {
                mStep = step;
                mDone = false;
                notifyAll();
            }
            // A step mostly ends within microseconds: watching for it a little, yielding the
            // core, spares the test a wake-up, which costs more than the step on a busy
            // machine.
            long watchEnd = Math.min(deadline, System.nanoTime() + WATCH_NANOS);
            while (!mDone && System.nanoTime() - watchEnd < 0) {
                Thread.yield();
            }
            synchronized (this) {
                return awaitOnThis(() -> mDone, deadline);
            }
        }

        @Override
        public void run() {
            while (true) {
                Runnable step;
                synchronized (this) {
                    while (mStep == null) {
                        try {
                            wait();
                        } catch (InterruptedException e) {
                            // a cleanup thread ends only with the VM
                        }
                    }
                    step = mStep;
                }
                try {
                    step.run();
                } catch (RuntimeException | Error e) {
                    // each step keeps its own failures
                }
                synchronized (this) {
                    mStep = null;
                    mDone = true;
                    notifyAll();
                }
                mOwner.recovered(this);
            }
        }

        // Waits at most nanos for the step under way to end; whether it has.
        synchronized boolean awaitIdle(long nanos) {
            return awaitOnThis(() -> mStep == null, System.nanoTime() + nanos);
        }

        // Under this object's lock: waits until deadline for done, through interrupts (kept
        // for the caller); whether it came.
        private boolean awaitOnThis(BooleanSupplier done, long deadline) {
            boolean interrupted = false;
            while (!done.getAsBoolean()) {
                long left = deadline - System.nanoTime();
                if (left <= 0) {
                    break;
                }
                try {
                    TimeUnit.NANOSECONDS.timedWait(this, left);
                } catch (InterruptedException e) {
                    interrupted = true;
                }
            }
            if (interrupted) {
                Thread.currentThread().interrupt();
            }
            return done.getAsBoolean();
        }
    }
}
