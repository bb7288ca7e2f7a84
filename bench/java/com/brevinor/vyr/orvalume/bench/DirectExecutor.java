package com.brevinor.vyr.orvalume.bench;

import java.util.concurrent.Executor;

/** An executor that runs each task at once on the calling thread, as {@code Runnable::run}. */
public final class DirectExecutor implements Executor {
    /** An executor. */
    public DirectExecutor() {}

    /**
     * Runs the task.
     *
     * @param task the task
     */
    @Override
    public void execute(Runnable task) {
        task.run();
    }
}
