package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertThrows;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.concurrent.TimeUnit;

import org.junit.FixMethodOrder;
import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Result;
import org.junit.runners.MethodSorters;

/**
 * Nothing of a test reaches the next one: a manager that its own code made and kept is
 * released (under a lenient rule), its replay stopped, and the device reset, also for code
 * that runs without the rule afterwards.
 */
public class IsolationTest {
    private static final int FEATURE = 1;

    /** An app's own kind of manager. */
    static class AppTouchManager extends TouchManager {}

    @FixMethodOrder(MethodSorters.NAME_ASCENDING)
    public static class UserTests {
        static TouchManager sKept;
        static TouchManager sKeptOfItsOwnKind;

        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(FEATURE).supportedFeature(2)
                        .gesture(1).pause(600_000).gesture(2)).atSpeed(1).repeated(2)
                .lenient();

        // Leaves its own managers set up, one of a subclass, a feature enabled and its replay
        // in a long pause.
        @Test
        public void a_keepsAManagerOfItsOwn() {
            sKeptOfItsOwnKind = new AppTouchManager();
            sKept = new TouchManager();
            sKept.setGestureListener((manager, event) -> { });
            sKept.enable(2);
            sKept.enable(FEATURE);
            touch.awaitGestures(1, 60, TimeUnit.SECONDS);
        }

        @Test
        public void b_seesNoneOfIt() {
            assertEquals(0, SimulatedTouchDevice.runningReplays());
            assertEquals(0, SimulatedTouchDevice.replayedGestureCount());
            for (TouchManager kept : new TouchManager[] {sKept, sKeptOfItsOwnKind}) {
                TouchException e = assertThrows(kept.getClass().getSimpleName() + " kept set up",
                        TouchException.class, () -> kept.isEnabled(2));
                assertEquals("context has been cleaned up", e.getMessage());
            }
            TouchManager manager = touch.newTouchManager();
            assertFalse(manager.isEnabled(2));
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(FEATURE);
            assertEquals(1, gestures.await(1, 60, TimeUnit.SECONDS).get(0).getGestureId());
            // Counted once the listener has returned; the next gesture is ten minutes away.
            touch.awaitGestures(1, 60, TimeUnit.SECONDS);
            assertEquals(1, SimulatedTouchDevice.replayedGestureCount());
        }
    }

    @Test
    public void nextTestAndCodeWithoutTheRuleSeeNothingOfATest() {
        Result result = Runs.run(UserTests.class);
        assertEquals(Runs.traces(result), 0, result.getFailureCount());
        assertEquals(2, result.getRunCount());
        // Without the rule: no script is loaded any more, and nothing was counted.
        TouchManager manager = new TouchManager();
        try {
            assertEquals("a script left loaded", 0, SimulatedTouchDevice.runningReplays());
            assertEquals(0, SimulatedTouchDevice.replayedGestureCount());
        } finally {
            manager.release();
        }
    }
}
