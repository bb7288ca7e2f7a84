package com.brevinor.vyr.orvalume.sim;

/**
 * Turns the simulated client's change notification into changes that the kit's waits see:
 * while a wait is under way, a daemon thread blocks in the client until the latest client's
 * replay changes (a gesture delivered, a pause begun, the replay ended) and tells
 * {@link ListenerCalls}, whose monitor the waits block on beside the listeners' own changes.
 * A replay of another client than the latest is seen at the latest after a slice.
 */
final class ReplayWatch extends Thread {
    // The longest block in the client: how late a change of another client's replay than
    // the latest may be seen.
    static final int SLICE_MILLIS = 20;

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
        long seen = -2;
        while (true) {
            try {
                calls.awaitWaiters();
            } catch (InterruptedException e) {
                continue; // the watch ends only with the VM
            }
            long changes = SimulatedTouchDevice.awaitReplayChange(seen, SLICE_MILLIS);
            if (changes < 0) {
                // No client replays: a new manager's setup is a change of its own.
                seen = changes;
                try {
                    calls.awaitChange(calls.version(), SLICE_MILLIS * 1_000_000L);
                } catch (InterruptedException e) {
                    // as above
                }
                continue;
            }
            // A change of the latest client, or a slice without one, in which another client
            // may have changed: the waits read again either way.
            seen = changes;
            calls.replayChanged();
        }
    }
}
