package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.TouchManagerObserver;

/**
 * How the kit sees every {@code TouchManager} of the process: the host's
 * {@code TouchManager} finds it through {@link java.util.ServiceLoader} in the kit's jar
 * (the device's looks nothing up). It tells the device's record which managers are set up
 * and released, which gestures reach no listener, and which listener calls run, returned
 * or threw. Tests do not call it.
 */
public final class SimulatedTouchObserver implements TouchManagerObserver {
    private final ListenerCalls mCalls = Device.get().mCalls;

    /** Made by {@link java.util.ServiceLoader}. */
    public SimulatedTouchObserver() {}

    /** {@inheritDoc} */
    @Override
    public void managerSetUp(TouchManager manager) {
        mCalls.setUp(manager);
    }

    /** {@inheritDoc} */
    @Override
    public void managerReleased(TouchManager manager) {
        mCalls.released(manager);
    }

    /** {@inheritDoc} */
    @Override
    public void gestureUnheard(TouchManager manager, TouchManager.GestureEvent event) {
        mCalls.unheard();
    }

    /** {@inheritDoc} */
    @Override
    public void gestureQueued(TouchManager manager, TouchManager.GestureEvent event) {
        mCalls.queued(event);
    }

    /** {@inheritDoc} */
    @Override
    public void gestureDropped(TouchManager manager, TouchManager.GestureEvent event,
            Throwable executorFailure) {
        mCalls.dropped(manager, event, executorFailure);
    }

    /** {@inheritDoc} */
    @Override
    public void listenerCalled(TouchManager manager, TouchManager.GestureEvent event) {
        mCalls.called(manager, event);
    }

    /** {@inheritDoc} */
    @Override
    public void listenerReturned(TouchManager manager, TouchManager.GestureEvent event) {
        mCalls.ended(event, null);
    }

    /** {@inheritDoc} */
    @Override
    public void listenerThrew(TouchManager manager, TouchManager.GestureEvent event,
            Throwable exception) {
        mCalls.ended(event, exception);
    }
}
