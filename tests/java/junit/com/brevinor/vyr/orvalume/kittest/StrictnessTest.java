package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.Arrays;
import java.util.concurrent.TimeUnit;

import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Result;

/**
 * Strict where the device would punish the app: a manager that the test's code left set up
 * fails the test, naming where it was made, unless the rule is lenient; the kit's own
 * managers are the kit's to release; a failed test in which gestures reached a manager with
 * no listener says so.
 */
public class StrictnessTest {
    static GestureScriptBuilder twoGestures() {
        return new GestureScriptBuilder().gestureFeature(1).gesture(1).gesture(2);
    }

    /** An app's own kind of manager. */
    static class AppTouchManager extends TouchManager {}

    static volatile TouchManager sLeft;

    static TouchManager makeAndKeep() {
        return new AppTouchManager();
    }

    public static class Strict {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(twoGestures());

        @Test
        public void leavesItsOwnSetUp() {
            sLeft = makeAndKeep();
        }

        // The kit's managers, left set up, are the kit's to release.
        @Test
        public void leavesTheKitsSetUp() {
            touch.newTouchManager();
            touch.manager().enable(1);
            touch.awaitGestures(2, 60, TimeUnit.SECONDS);
        }

        // A listener set after enable misses the gestures, and the test's failure says why.
        @Test
        public void setsItsListenerLate() {
            TouchManager manager = touch.newTouchManager();
            manager.enable(1);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
            manager.setGestureListener(touch.gestures());
            assertEquals(2, touch.gestures().count());
        }
    }

    public static class Lenient {
        @Rule
        public final SimulatedTouchRule touch =
                SimulatedTouchRule.fromScript(twoGestures()).lenient();

        @Test
        public void leavesItsOwnSetUp() {
            sLeft = makeAndKeep();
        }
    }

    @Test
    public void aManagerLeftSetUpFailsItsTestUnlessLenient() {
        Result strict = Runs.run(Strict.class);
        assertEquals(Runs.traces(strict), 2, strict.getFailureCount());
        Throwable left = Runs.failureOf(strict, "leavesItsOwnSetUp");
        assertTrue(left.getMessage(), left.getMessage().startsWith("a "
                + AppTouchManager.class.getName() + " that the test's code made was left set up "
                + "at its end: on the device its client and its thread run on until the process "
                + "ends"));
        assertEquals(AppTouchManager.class.getName(), left.getStackTrace()[0].getClassName());
        assertEquals("makeAndKeep", left.getStackTrace()[1].getMethodName());
        assertReleased(sLeft);

        Throwable late = Runs.failureOf(strict, "setsItsListenerLate");
        assertTrue(Arrays.toString(late.getSuppressed()), Arrays.stream(late.getSuppressed())
                .anyMatch(note -> note.toString().equals("2 gestures reached a TouchManager with "
                        + "no listener (set the listener before enable)")));

        Result lenient = Runs.run(Lenient.class);
        assertEquals(Runs.traces(lenient), 0, lenient.getFailureCount());
        assertReleased(sLeft);
    }

    static void assertReleased(TouchManager manager) {
        try {
            manager.isEnabled(1);
        } catch (TouchException e) {
            assertEquals("context has been cleaned up", e.getMessage());
            return;
        }
        throw new AssertionError("the manager left set up was not released after its test");
    }
}
