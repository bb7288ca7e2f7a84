package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;

import java.util.ArrayList;
import java.util.List;

/**
 * A gesture listener that calls SimulatedTouchDevice.stopReplays() from every callback, on
 * the replay's own thread, and keeps what each call threw ("" for nothing).
 */
public final class StoppingListener implements TouchManager.GestureListener {
    private final List<String> mThrown = new ArrayList<>();

    @Override
    public void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        String thrown = "";
        try {
            SimulatedTouchDevice.stopReplays();
        } catch (RuntimeException e) {
            thrown = e.toString();
        }
        synchronized (this) {
            mThrown.add(thrown);
        }
    }

    public synchronized String[] thrown() {
        return mThrown.toArray(new String[0]);
    }
}
