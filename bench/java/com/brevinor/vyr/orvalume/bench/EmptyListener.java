package com.brevinor.vyr.orvalume.bench;

import com.brevinor.vyr.orvalume.TouchManager;

/** A listener that does nothing, so that a delivery's cost is the bridge's and the VM's. */
public final class EmptyListener implements TouchManager.GestureListener {
    /** A listener. */
    public EmptyListener() {}

    /**
     * Does nothing.
     *
     * @param manager ignored
     * @param event ignored
     */
    @Override
    public void onGesture(TouchManager manager, TouchManager.GestureEvent event) {}
}
