package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchManager;

import java.util.ArrayList;
import java.util.List;

/** A gesture listener that keeps each event's {@code toString()}, in order. */
public final class EventTexts implements TouchManager.GestureListener {
    private final List<String> mTexts = new ArrayList<>();

    @Override
    public synchronized void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        mTexts.add(event.toString());
    }

    public synchronized String[] texts() {
        return mTexts.toArray(new String[0]);
    }
}
