package com.brevinor.vyr.orvalume.sim;

import java.util.ArrayDeque;
import java.util.Objects;
import java.util.concurrent.Executor;

/**
 * The test's own executor: it only queues, and the test runs what it holds on its own
 * thread, so that a listener on an executor is tested with no thread and no timing.
 */
final class QueueExecutor implements Executor {
    private final ListenerCalls mCalls;
    private final ArrayDeque<Runnable> mTasks = new ArrayDeque<>(); // guarded by this
    private boolean mClosed; // guarded by this

    QueueExecutor(ListenerCalls calls) {
        mCalls = calls;
    }

    @Override
    public void execute(Runnable task) {
        Objects.requireNonNull(task, "task");
        synchronized (this) {
            if (!mClosed) {
                mTasks.add(task);
                return;
            }
        }
        throw new java.util.concurrent.RejectedExecutionException(task
                + " handed to the executor of a test that has ended");
    }

    synchronized int size() {
        return mTasks.size();
    }

    /**
     * Runs what is queued, and what those runs queue, on this thread: how many ran. A
     * listener's failure ends it, as the test's failure that the kit recorded for it.
     */
    int runQueued() {
        int ran = 0;
        while (true) {
            Runnable task;
            synchronized (this) {
                task = mTasks.poll();
            }
            if (task == null) {
                return ran;
            }
            int failuresBefore = mCalls.failures().size();
            ran++;
            try {
                task.run();
            } catch (RuntimeException | Error e) {
                java.util.List<AssertionError> failures = mCalls.failures();
                // The kit's record names the listener, its gesture and its thread.
                if (failures.size() > failuresBefore) {
                    throw failures.get(failuresBefore);
                }
                throw e;
            }
        }
    }

    /** At the test's end: refuses what comes later and hands back what was never run. */
    synchronized java.util.List<Runnable> close() {
        mClosed = true;
        java.util.List<Runnable> left = new java.util.ArrayList<>(mTasks);
        mTasks.clear();
        return left;
    }
}
