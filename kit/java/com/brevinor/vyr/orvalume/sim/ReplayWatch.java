package com.brevinor.vyr.orvalume.sim;

/**
 * Turns the simulated client's change notification into changes that the kit's waits see:
 * while a wait is under way, a daemon thread blocks in the client until any client's replay
 * changes (a replay started, a gesture delivered, a pause begun, the replay ended) and tells
 * {@link ListenerCalls}, whose monitor the waits block on beside the listeners' own changes.
 */
final class ReplayWatch extends Thread {
    // How long the watch blocks in the client before it looks whether a wait is still under
    // way; no change is missed meanwhile, since the client counts them.
    static final int IDLE_MILLIS = 1000;

    private static ReplayWatch sWatch; // guarded by ReplayWatch.class

    private ReplayWatch() {
        super("zuntsim-watch");
        setDaemon(true);
    }

    /** Starts the watch unless it runs. */
    static synchronized void serve() {
        if (sWatch == null) {
            sWatch = new ReplayWatch();
            sWatch.start();
        }
    }

    @Override
    public void run() {
        ListenerCalls calls = ListenerCalls.get();
        // No mark of the client's: the first wait tells its waiter to read again, since a
        // change may have come between its read and the watch's start.
        long seen = -1;
        while (true) {
            try {
                calls.awaitWaiters();
            } catch (InterruptedException e) {
                continue; // the watch ends only with the VM
            }
            long changes = SimulatedTouchDevice.awaitReplayChange(seen, IDLE_MILLIS);
            if (changes != seen) {
                seen = changes;
                calls.replayChanged();
            }
        }
    }
}
