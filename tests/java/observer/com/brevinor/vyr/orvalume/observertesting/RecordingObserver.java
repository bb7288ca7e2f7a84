package com.brevinor.vyr.orvalume.observertesting;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.TouchManagerObserver;

import java.util.ArrayList;
import java.util.List;

/**
 * Found by ServiceLoader in the observer tests' jar: keeps what every manager tells it, one
 * line each, in order ("queued 1", "dropped 1 by RejectedExecutionException", ...).
 */
public final class RecordingObserver implements TouchManagerObserver {
    private static final List<String> sLines = new ArrayList<>();

    public RecordingObserver() {}

    static void add(String line) {
        synchronized (sLines) {
            sLines.add(line);
        }
    }

    /** The lines so far, which are then forgotten. */
    static List<String> take() {
        synchronized (sLines) {
            List<String> lines = new ArrayList<>(sLines);
            sLines.clear();
            return lines;
        }
    }

    @Override
    public void managerSetUp(TouchManager manager) {
        add("set up");
    }

    @Override
    public void managerReleased(TouchManager manager) {
        add("released");
    }

    @Override
    public void gestureQueued(TouchManager manager, TouchManager.GestureEvent event) {
        add("queued " + event.getGestureId());
    }

    @Override
    public void gestureDropped(TouchManager manager, TouchManager.GestureEvent event,
            Throwable executorFailure) {
        add("dropped " + event.getGestureId()
                + (executorFailure == null ? "" : " by " + executorFailure.getClass().getSimpleName()));
    }

    @Override
    public void listenerCalled(TouchManager manager, TouchManager.GestureEvent event) {
        add("called " + event.getGestureId());
    }

    @Override
    public void listenerReturned(TouchManager manager, TouchManager.GestureEvent event) {
        add("returned " + event.getGestureId());
    }

    @Override
    public void listenerThrew(TouchManager manager, TouchManager.GestureEvent event,
            Throwable exception) {
        add("threw " + event.getGestureId() + " " + exception.getMessage());
    }
}
