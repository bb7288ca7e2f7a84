package com.brevinor.vyr.orvalume.sim;

/**
 * Turns the simulated client's change notification into changes that the kit's waits see:
 * while a wait is under way, a daemon thread blocks in the client until any client's replay
 * changes (a replay started, a gesture delivered, a pause begun, the replay ended) and tells
 * {@link ListenerCalls}, whose monitor the waits block on beside the listeners' own changes.
 * Started by the first wait; one per device.
 */
final class ReplayWatch {
    // How long the watch blocks in the client before it looks whether a wait is still under
    // way; no change is missed meanwhile, since the client counts them.
    static final int IDLE_MILLIS = 1000;

    private final ListenerCalls mCalls;
    private Thread mThread; // guarded by this

    ReplayWatch(ListenerCalls calls) {
        mCalls = calls;
    }

    /** Starts the watch unless it runs. */
    synchronized void serve() {
        if (mThread == null) {
            mThread = new Thread(this::watch, "zuntsim-watch");
            mThread.setDaemon(true);
            mThread.start();
        }
    }

    private void watch() {
        // No mark of the client's: the first wait tells its waiter to read again, since a
        // change may have come between its read and the watch's start.
        long seen = -1;
        while (true) {
            try {
                mCalls.awaitWaiters();
            } catch (InterruptedException e) {
                continue; // the watch ends only with the VM
            }
            long changes = SimulatedTouchDevice.awaitReplayChange(seen, IDLE_MILLIS);
            if (changes != seen) {
                seen = changes;
                mCalls.replayChanged();
            }
        }
    }
}
