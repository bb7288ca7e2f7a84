package com.brevinor.vyr.orvalume.sim.internal;

import com.brevinor.vyr.orvalume.sim.SimulatedTouchSession;

/** One test's hold on the simulated touch device, from the adapter's open to its close. */
public interface TestRun {
    /**
     * Returns the test's handle, the user's API.
     *
     * @return the handle; it refuses every call once the run is closed
     */
    SimulatedTouchSession session();

    /**
     * Ends the test, whether it passed or not, and gives the device back: stops every
     * replay, waits for the listener calls under way and the gestures waiting in executors,
     * releases the managers left set up, all within the cleanup bound. Once only: a second
     * close returns an outcome with nothing in it.
     *
     * @param testFailure what the test threw, or null if it passed; what went wrong beside it
     *     (the listeners' failures, the cleanup's, the log, the picture) is added to it as
     *     suppressed exceptions, and it is otherwise left as it is
     * @param skipped whether testFailure is the framework's assumption failure: the test was
     *     skipped, and nothing is added to it
     * @return what the adapter reports
     */
    Outcome close(Throwable testFailure, boolean skipped);

    /** What a test's end gives back to its adapter. */
    interface Outcome {
        /**
         * Returns what fails a test that passed: a listener's failure, or the cleanup's,
         * with the rest beside it as suppressed exceptions.
         *
         * @return the failure to throw, or null
         */
        Throwable failure();

        /**
         * Writes the picture of a failed test's gestures, and its page, unless written.
         *
         * @return the picture's path, or null if the test passed or it could not be written
         */
        java.nio.file.Path picture();
    }
}
