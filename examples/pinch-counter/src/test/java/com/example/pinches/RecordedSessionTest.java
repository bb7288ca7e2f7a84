package com.example.pinches;

import static org.junit.Assert.assertEquals;

import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.concurrent.TimeUnit;

import org.junit.Rule;
import org.junit.Test;

/** A recorded session replayed through the bridge, without its 13 seconds of pauses. */
public class RecordedSessionTest {
    @Rule
    public final SimulatedTouchRule touch =
            SimulatedTouchRule.fromFile("src/test/resources/session.gestures");

    @Test
    public void countsTheSpreadsAndTheSqueezeOfTheSession() {
        PinchCounter counter = new PinchCounter();
        counter.start(touch.newTouchManager(), touch.script().getGestureFeature());

        touch.awaitGestures(touch.script().getGestureCount(), 60, TimeUnit.SECONDS);
        assertEquals("spreads", 2, counter.spreads());
        assertEquals("squeezes", 1, counter.squeezes());
    }
}
