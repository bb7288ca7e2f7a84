package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

/**
 * A process of its own that exits while managers it never released receive busy replays, as
 * TouchManager allows: each listener calls its manager back, so that the replays' threads
 * are inside the simulated client, the bridge and the VM when the process exits. Its exit
 * status must be the one it exits with, given as the first argument.
 */
public final class ExitDuringReplays {
    private static final int MANAGERS = 3;
    private static final int GESTURE_FEATURE = 1;

    private ExitDuringReplays() {}

    public static void main(String[] args) throws InterruptedException {
        final int status = Integer.parseInt(args[0]);
        SimulatedTouchDevice.loadScriptText(
                "busy", "feature 1 supported gestures\ngesture 7 1\ntrack 1,1 2,2\n");
        SimulatedTouchDevice.setReplaySpeed(SimulatedTouchDevice.NO_PAUSES);
        SimulatedTouchDevice.setReplayRepeat(Integer.MAX_VALUE);
        final CountDownLatch everyOneCalled = new CountDownLatch(MANAGERS);
        for (int i = 0; i < MANAGERS; i++) {
            final CountDownLatch called = new CountDownLatch(1);
            TouchManager manager = new TouchManager();
            manager.setGestureListener((m, event) -> {
                m.isEnabled(GESTURE_FEATURE);
                if (called.getCount() > 0) {
                    called.countDown();
                    everyOneCalled.countDown();
                }
            });
            manager.enable(GESTURE_FEATURE);
        }
        if (!everyOneCalled.await(60, TimeUnit.SECONDS)) {
            System.err.println("the replays never reached every listener");
            System.exit(status == 1 ? 2 : 1);
        }
        System.exit(status);
    }
}
