package com.brevinor.vyr.orvalume.sim;

import java.util.ArrayList;
import java.util.Iterator;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.function.BooleanSupplier;

/**
 * The cleanup's bound: each step that may wait for the client or a listener (the stop of the
 * replays, the release of the managers) runs on a cleanup thread kept between tests, and
 * the test waits for it at most its cleanup timeout. A step that outlives its bound costs its
 * test and no other: the test fails naming the thread it waits for, that thread is
 * interrupted once, the test's clients are fenced off so that they deliver nothing more,
 * and the step is abandoned, doing nothing more when it comes back. The next test gets a
 * cleanup thread of its own, and each later test's log names the thread while it is still
 * stuck. One per device.
 */
final class BoundedCleanup {
    // The top frames of a stuck thread that its failure's message shows: build tools trim
    // causes, and these are where the thread is.
    private static final int SHOWN_FRAMES = 5;

    private final ListenerCalls mCalls;
    private final Object mLock = new Object();
    // Guarded by mLock.
    private CleanupThread mIdle; // the thread kept between tests
    private final List<Stuck> mStuck = new ArrayList<>(); // of earlier tests, still stuck

    BoundedCleanup(ListenerCalls calls) {
        mCalls = calls;
    }

    /** A thread that outlived a test's cleanup bound, for the logs of later tests. */
    private static final class Stuck {
        final Thread mThread;
        final ListenerCalls.Call mCall; // the listener call it is in, or null
        final String mWhat;
        final BooleanSupplier mStill;

        Stuck(Thread thread, ListenerCalls.Call call, String what, BooleanSupplier still) {
            mThread = thread;
            mCall = call;
            mWhat = what;
            mStill = still;
        }
    }

    /**
     * One line for each thread that an earlier test's cleanup left stuck and that has still
     * not returned, for the log of the test that starts now; those that returned are forgotten.
     */
    List<String> stillStuck() {
        List<String> lines = new ArrayList<>();
        synchronized (mLock) {
            for (Iterator<Stuck> it = mStuck.iterator(); it.hasNext();) {
                Stuck stuck = it.next();
                if (!stuck.mStill.getAsBoolean()) {
                    it.remove();
                    continue;
                }
                lines.add("thread \"" + stuck.mThread.getName() + "\", stuck since " + stuck.mWhat
                        + (stuck.mCall != null ? " in a gesture listener called with "
                                + stuck.mCall.mEvent : "")
                        + ", has still not returned; its touch managers' clients are fenced off"
                        + " and deliver nothing more");
            }
        }
        return lines;
    }

    /**
     * Whether the step that the calling thread runs has been abandoned: its test has failed
     * for it and a later one may hold the device, which the rest of the step must not touch.
     */
    static boolean abandoned() {
        Thread thread = Thread.currentThread();
        return thread instanceof CleanupThread && ((CleanupThread) thread).mAbandoned;
    }

    /**
     * Runs step on the cleanup thread and waits for it until deadline (of System.nanoTime()):
     * null when it ended in time, else the failure that says which thread it waits for, once
     * fence has fenced off the clients of the test and that thread has been interrupted.
     *
     * @param what what the message calls the step: "the cleanup after T"
     * @param nanos the whole bound, for the message
     */
    AssertionError run(String what, Runnable step, long deadline, long nanos, Runnable fence) {
        CleanupThread worker = take();
        if (worker.run(step, deadline)) {
            giveBack(worker);
            return null;
        }
        worker.abandon();
        ListenerCalls.Call call = mCalls.runningCall();
        if (call == null) {
            call = mCalls.anyRunningCall();
        }
        // A call begun outside any test is not tracked (a program pays nothing for the kit
        // there), but the observer saw its thread.
        Thread listener = call != null ? call.mThread : mCalls.untrackedListener();
        Thread stuckThread = listener != null ? listener : worker;
        StackTraceElement[] stack = stuckThread.getStackTrace();
        String reason = what + " waited " + describe(nanos) + " for thread \""
                + stuckThread.getName() + "\""
                + (call != null ? ", where a gesture listener has not returned from " + call.mEvent
                        : listener != null ? ", where a gesture listener has not returned" : "")
                + ", at " + topFrames(stack);
        String fenced;
        try {
            fence.run();
            fenced = "its touch managers' clients are fenced off and deliver nothing more";
        } catch (RuntimeException | Error e) {
            fenced = "its touch managers' clients could not be fenced off (" + e + ")";
        }
        // Once: a listener that takes an interrupt as its cue to end may end now; one that
        // ignores it is left to itself.
        if (stuckThread != worker) {
            stuckThread.interrupt();
        }
        AssertionError failure = new AssertionError(reason + "; "
                + (stuckThread != worker ? "the kit interrupted that thread once, " : "")
                + fenced + ", and the next test gets a device of its own (the thread's stack is "
                + "the cause)", new StuckThread(stuckThread, stack));
        ListenerCalls.Call stuckCall = call;
        BooleanSupplier still = call != null ? () -> mCalls.isRunning(stuckCall)
                : listener != null ? () -> mCalls.untrackedListener() == listener
                : worker::isBusy;
        synchronized (mLock) {
            mStuck.add(new Stuck(stuckThread, call, what, still));
        }
        return failure;
    }

    private CleanupThread take() {
        synchronized (mLock) {
            CleanupThread worker = mIdle;
            mIdle = null;
            if (worker != null) {
                return worker;
            }
        }
        CleanupThread worker = new CleanupThread();
        worker.start();
        return worker;
    }

    private void giveBack(CleanupThread worker) {
        synchronized (mLock) {
            mIdle = worker;
        }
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

        StuckThread(Thread thread, StackTraceElement[] stack) {
            super("thread \"" + thread.getName() + "\" is here", null, false, true);
            setStackTrace(stack);
        }
    }

    /**
     * The thread that cleans up after the tests, one step at a time, kept between tests
     * (starting one per test would cost more than the rest of the cleanup). One whose step
     * outlives its bound is abandoned: it ends once the step comes back, and the next
     * cleanup starts another.
     */
    private static final class CleanupThread extends Thread {
        // How long the test watches for its step to end before it blocks.
        private static final long WATCH_NANOS = TimeUnit.MICROSECONDS.toNanos(50);

        private Runnable mStep; // guarded by this; null when idle
        private volatile boolean mDone;
        volatile boolean mAbandoned;

        CleanupThread() {
            super("zuntsim-cleanup");
            setDaemon(true); // a stuck one must not keep the VM from ending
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

        synchronized boolean isBusy() {
            return mStep != null;
        }

        // Its step has outlived its bound: the thread ends once the step comes back.
        synchronized void abandon() {
            mAbandoned = true;
            notifyAll();
        }

        @Override
        public void run() {
            while (true) {
                Runnable step;
                synchronized (this) {
                    while (mStep == null && !mAbandoned) {
                        try {
                            wait();
                        } catch (InterruptedException e) {
                            // a cleanup thread ends only with the VM or its abandoned step
                        }
                    }
                    if (mStep == null) {
                        return;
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
                    if (mAbandoned) {
                        return;
                    }
                }
            }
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
