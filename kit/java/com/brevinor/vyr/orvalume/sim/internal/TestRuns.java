package com.brevinor.vyr.orvalume.sim.internal;

import com.brevinor.vyr.orvalume.sim.SimulatedTouchConfiguration;

import java.util.Objects;

/**
 * How an adapter opens the simulated touch device for one test: the kit's device serves the
 * door when {@link SimulatedTouchConfiguration} is initialised, which happens before any
 * configuration exists to open with.
 */
public final class TestRuns {
    /** Opens the device for one test. */
    public interface Opener {
        /**
         * Opens the device for one test, once the tests before it have given it back.
         *
         * @param configuration the script and settings
         * @param test the test
         * @return the test's run
         */
        TestRun open(SimulatedTouchConfiguration configuration, TestId test);
    }

    private static volatile Opener sOpener;

    private TestRuns() {}

    /**
     * Serves the door with the kit's device; the first opener stays.
     *
     * @param opener the device's opener
     */
    public static synchronized void serve(Opener opener) {
        if (sOpener == null) {
            sOpener = Objects.requireNonNull(opener, "opener");
        }
    }

    /**
     * Opens the device for one test, waiting for its turn, and loads the configuration's
     * script with its settings. On a failure the device is given back.
     *
     * @param configuration the script and settings
     * @param test the test
     * @return the test's run, which the adapter closes after the test
     * @throws IllegalArgumentException if the script cannot be read or is malformed
     * @throws IllegalStateException if this thread holds the device already (two rules or
     *     extensions on one test), or the
     *     natives could not load for an earlier test (the first line says why)
     * @throws UnsatisfiedLinkError if the natives cannot load, for the first test that
     *     tries: the message names what the machine lacks
     * @throws AssertionError if the thread was interrupted while waiting for its turn
     */
    public static TestRun open(SimulatedTouchConfiguration configuration, TestId test) {
        Objects.requireNonNull(configuration, "configuration"); // initialised: the door served
        return sOpener.open(configuration, Objects.requireNonNull(test, "test"));
    }
}
