package com.example.pinches;

import static org.junit.Assert.assertEquals;

import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;

import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;

/** What counts as a pinch: one script a case, each gesture after a long idle pause. */
@RunWith(Parameterized.class)
public class PinchCounterTest {
    private static final int GESTURES = 1;
    // The rule replays without pauses: a test that waited them out would time out.
    private static final int TEN_MINUTES = 600_000;

    /** @return name, script, spreads and squeezes expected */
    @Parameters(name = "{0}")
    public static List<Object[]> cases() {
        return Arrays.asList(
                row("spread", 1, 0, gesture().track(500, 900, 450, 850)
                        .track(600, 1000, 650, 1050)),
                row("squeeze", 0, 1, gesture().track(450, 850, 500, 900)
                        .track(650, 1050, 600, 1000)),
                row("two fingers that keep their distance", 0, 0,
                        gesture().track(500, 900, 500, 700).track(600, 1000, 600, 800)),
                // The threshold, a quarter, each way: just reached counts, just short does not.
                row("less than a quarter wider", 0, 0,
                        gesture().track(500, 900, 495, 895).track(560, 960, 565, 965)),
                row("less than a quarter narrower", 0, 0,
                        gesture().track(495, 895, 500, 900).track(565, 965, 560, 960)),
                row("a quarter wider", 1, 0,
                        gesture().track(100, 100, 100, 100).track(180, 100, 200, 100)),
                row("a quarter narrower", 0, 1,
                        gesture().track(100, 100, 100, 100).track(200, 100, 180, 100)),
                row("one finger", 0, 0, gesture().track(100, 100, 900, 1500)),
                row("a spread, a swipe, a squeeze", 1, 1,
                        gesture().track(500, 900, 450, 850).track(600, 1000, 650, 1050)
                                .pause(TEN_MINUTES).gesture(2).track(100, 1200, 900, 1200)
                                .pause(TEN_MINUTES).gesture(3).track(450, 850, 500, 900)
                                .track(650, 1050, 600, 1000)));
    }

    private static GestureScriptBuilder gesture() {
        return new GestureScriptBuilder().gestureFeature(GESTURES).pause(TEN_MINUTES).gesture(3);
    }

    private static Object[] row(String name, int spreads, int squeezes,
            GestureScriptBuilder script) {
        return new Object[] {name, script, spreads, squeezes};
    }

    @Rule
    public final SimulatedTouchRule touch;
    private final int mSpreads;
    private final int mSqueezes;

    public PinchCounterTest(String name, GestureScriptBuilder script, int spreads,
            int squeezes) {
        touch = SimulatedTouchRule.fromScript(script);
        mSpreads = spreads;
        mSqueezes = squeezes;
    }

    @Test
    public void countsThePinches() {
        PinchCounter counter = new PinchCounter();
        counter.start(touch.newTouchManager(), GESTURES);

        touch.awaitGestures(touch.script().getGestureCount(), 60, TimeUnit.SECONDS);
        assertEquals("spreads", mSpreads, counter.spreads());
        assertEquals("squeezes", mSqueezes, counter.squeezes());
    }
}
