package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureAssertions;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchSession;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.time.Duration;
import java.util.List;

import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Result;

/**
 * What a test does with its handle: its own manager and collector, waits that return what
 * they waited for, in either kind of timeout, a comparison with a script that names the first
 * difference; the device's settings stay the test's, and a handle kept past its test refuses.
 */
public class HandleTest {
    static GestureScriptBuilder twoGestures() {
        return new GestureScriptBuilder().screen(100, 100).gestureFeature(1)
                .gesture(4, 7).track(1, 2, 3, 4).gesture(5).track(5, 6).track(7, 8);
    }

    static volatile SimulatedTouchSession sKept;

    public static class UserTests {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(twoGestures());

        @Test
        public void waitsReturnWhatCame() {
            TouchManager manager = touch.manager();
            assertSame(manager, touch.manager());
            assertSame(touch.gestures(), touch.session().gestures());
            manager.enable(1);
            List<TouchManager.GestureEvent> handled = touch.awaitGestures(2, Duration.ofSeconds(60));
            GestureAssertions.assertGestures(twoGestures(), handled);
            assertEquals(handled.toString(), touch.gestures().await(2, Duration.ofSeconds(60))
                    .toString());
            touch.awaitReplayEnd(Duration.ofSeconds(60));
            sKept = touch.session();
        }

        // The rule sets the device for each test: a call that would change it mid-test is
        // refused, saying which setting of the rule to use.
        @Test
        public void theDevicesSettingsStayTheTests() {
            IllegalStateException speed = assertThrows(IllegalStateException.class,
                    () -> SimulatedTouchDevice.setReplaySpeed(1));
            assertTrue(speed.getMessage(), speed.getMessage().contains("(atSpeed)"));
            assertThrows(IllegalStateException.class, () -> SimulatedTouchDevice.setReplayRepeat(2));
            assertThrows(IllegalStateException.class, SimulatedTouchDevice::reset);
        }
    }

    @Test
    public void aTestDrivesTheDeviceThroughItsHandle() {
        Result result = Runs.run(UserTests.class);
        assertEquals(Runs.traces(result), 0, result.getFailureCount());
        assertEquals(2, result.getRunCount());
        IllegalStateException ended = assertThrows(IllegalStateException.class,
                () -> sKept.newTouchManager());
        assertTrue(ended.getMessage(), ended.getMessage().startsWith(
                "the test of this SimulatedTouchSession has ended (waitsReturnWhatCame("));
        assertThrows(IllegalStateException.class, () -> sKept.logs());
        // Outside a test the device is the program's again.
        SimulatedTouchDevice.setReplaySpeed(SimulatedTouchDevice.NO_PAUSES);
    }

    // The first difference from the script, in words, for each way gestures can differ.
    @Test
    public void aComparisonWithTheScriptNamesTheFirstDifference() {
        Object[][] cases = {
            {"gesture 1 of 2 (id 4): expected aux 7 but was 8",
                List.of(event(4, 8, new int[] {1, 3}, new int[] {2, 4}))},
            {"gesture 1 of 2 (id 4): expected id 4 but was 9; it came as GestureEvent{id 9, "
                    + "aux 7, 1 track: [(1,2) (3,4)]}",
                List.of(event(9, 7, new int[] {1, 3}, new int[] {2, 4}))},
            {"gesture 1 of 2 (id 4): track 0 point 1 expected (3,4) but was (3,5)",
                List.of(event(4, 7, new int[] {1, 3}, new int[] {2, 5}))},
            {"gesture 1 of 2 (id 4): track 0 expected 2 points but was 1",
                List.of(event(4, 7, new int[] {1}, new int[] {2}))},
            {"expected 2 gestures of the script GestureScriptBuilder but 1 came; the first "
                    + "missing: gesture 2 (id 5)",
                List.of(event(4, 7, new int[] {1, 3}, new int[] {2, 4}))},
        };
        for (Object[] each : cases) {
            @SuppressWarnings("unchecked")
            List<TouchManager.GestureEvent> actual = (List<TouchManager.GestureEvent>) each[1];
            AssertionError failure = assertThrows(AssertionError.class,
                    () -> GestureAssertions.assertGestures(twoGestures(), actual));
            assertEquals(each[0], failure.getMessage());
        }
    }

    static TouchManager.GestureEvent event(int id, long aux, int[] a, int[] b) {
        return new TouchManager.GestureEvent(id, aux, 1, new int[] {a.length}, new int[][] {a},
                new int[][] {b});
    }
}
