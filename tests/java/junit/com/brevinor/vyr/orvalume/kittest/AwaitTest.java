package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.LinkedHashMap;
import java.util.Map;
import java.util.concurrent.TimeUnit;

import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Result;

/**
 * The waits fail as soon as no more gestures can come, and say how many came, of how many,
 * and why; their timeouts are read in their unit.
 */
public class AwaitTest {
    private static final int FEATURE = 1;

    static GestureScriptBuilder threeGestures() {
        return new GestureScriptBuilder().gestureFeature(FEATURE)
                .gesture(1).gesture(2).gesture(3);
    }

    /** Each test waits for what cannot come; each should fail within seconds. */
    public static class UserTests {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(threeGestures());

        @Test
        public void fiveOfThree() {
            touch.manager().enable(FEATURE);
            touch.awaitGestures(5, 60, TimeUnit.SECONDS);
        }

        // Gestures to nobody are not handled: the wait names them.
        @Test
        public void threeWithNoListener() {
            touch.newTouchManager().enable(FEATURE);
            touch.awaitGestures(3, 60, TimeUnit.SECONDS);
        }

        @Test
        public void fiveOfThreeToACollector() {
            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(FEATURE);
            gestures.await(5, 60, TimeUnit.SECONDS);
        }

        @Test
        public void stoppedReplay() {
            touch.newTouchManager();
            SimulatedTouchDevice.stopReplays();
            touch.awaitGestures(1, 60, TimeUnit.SECONDS);
        }

        @Test
        public void releasedManager() {
            touch.newTouchManager().release();
            touch.awaitGestures(1, 60, TimeUnit.SECONDS);
        }

        // Only the timeout can end this one: the feature might still be enabled.
        @Test
        public void featureNeverEnabled() {
            touch.newTouchManager();
            touch.awaitGestures(1, 300, TimeUnit.MILLISECONDS);
        }

        @Test
        public void noManager() {
            touch.awaitGestures(1, 300, TimeUnit.MILLISECONDS);
        }
    }

    /** Three passes hold nine gestures: a wait for ten fails, saying so. */
    public static class Repeated {
        @Rule
        public final SimulatedTouchRule touch =
                SimulatedTouchRule.fromScript(threeGestures()).repeated(3);

        @Test
        public void tenOfNine() {
            touch.manager().enable(FEATURE);
            touch.awaitGestures(9, 60, TimeUnit.SECONDS);
            touch.awaitGestures(10, 60, TimeUnit.SECONDS);
        }
    }

    @Test
    public void waitsForWhatCannotComeFailWithinSecondsSayingWhy() throws InterruptedException {
        assertTheWaitsReasons();
    }

    // Managers that code outside any test left set up, one holding for its feature and one
    // whose replay was stopped, are not the tests' replays: their reasons stay the same.
    @Test
    public void replaysLeftByCodeOutsideATestChangeNoReason() throws InterruptedException {
        SimulatedTouchDevice.loadScript(new GestureScriptBuilder().gestureFeature(FEATURE)
                .gesture(1).build());
        TouchManager stopped = new TouchManager();
        SimulatedTouchDevice.stopReplays();
        TouchManager holding = new TouchManager();
        try {
            assertTheWaitsReasons();
        } finally {
            holding.release();
            stopped.release();
        }
    }

    private static void assertTheWaitsReasons() throws InterruptedException {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the waits for what cannot come did not fail early",
                UserTests.class, Repeated.class);
        String holds = " (the script GestureScriptBuilder holds 3 gestures for each touch manager); ";
        Map<String, String> expected = new LinkedHashMap<>();
        expected.put("fiveOfThree", "3 of 5 gestures came" + holds
                + "no more can come: the replay ended after its last pass");
        expected.put("threeWithNoListener", "0 of 3 gestures came" + holds
                + "no more can come: the replay ended after its last pass; 3 gestures reached a "
                + "TouchManager with no listener (set the listener before enable)");
        expected.put("fiveOfThreeToACollector", "3 of 5 gestures came to the collector; "
                + "3 of 5 gestures handled by the test's listeners" + holds
                + "no more can come: the replay ended after its last pass");
        expected.put("stoppedReplay", "0 of 1 gesture came" + holds
                + "no more can come: the replay was stopped before its last gesture");
        expected.put("releasedManager", "0 of 1 gesture came" + holds
                + "no more can come: every touch manager of the test was released");
        expected.put("featureNeverEnabled", "0 of 1 gesture came within 300 milliseconds" + holds
                + "the replay waits for its gesture feature 1 to be enabled, which was never "
                + "enabled");
        expected.put("noManager", "0 of 1 gesture came within 300 milliseconds" + holds
                + "no replay began: the test made no touch manager");
        expected.put("tenOfNine", "9 of 10 gestures came (the script GestureScriptBuilder and its"
                + " 3 passes hold 9 gestures for each touch manager); no more can come: the "
                + "replay ended after its last pass");
        assertEquals(expected.size(), result.getFailureCount());
        for (Map.Entry<String, String> entry : expected.entrySet()) {
            Throwable failure = Runs.failureOf(result, entry.getKey());
            assertEquals(entry.getKey(), AssertionError.class, failure.getClass());
            assertEquals(entry.getKey(), entry.getValue(),
                    Runs.withoutPicture(failure.getMessage()));
        }
    }

    /** A gesture 0.3 s away, waited for in several units. */
    public static class Paused {
    @Rule
    public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
            new GestureScriptBuilder().gestureFeature(FEATURE).pause(300).gesture(7)).atSpeed(1);

    // A gesture 0.3 s away comes within a timeout of 30 seconds, of 30,000 milliseconds,
    // never of 30 milliseconds; a wait for the replay's end returns once it has.
    @Test
    public void timeoutsAreReadInTheirUnit() {
        TouchManager manager = touch.manager();
        manager.enable(FEATURE);
        AssertionError early = org.junit.Assert.assertThrows(AssertionError.class,
                () -> touch.awaitGestures(1, 30, TimeUnit.MILLISECONDS));
        assertTrue(early.getMessage(), early.getMessage().startsWith(
                "0 of 1 gesture came within 30 milliseconds"));
        touch.awaitGestures(1, 30, TimeUnit.SECONDS);
        touch.awaitReplayEnd(30_000, TimeUnit.MILLISECONDS);
        assertEquals(0, SimulatedTouchDevice.runningReplays());
    }
}

    /**
     * Two managers: the older one's replay delivers after a pause, while the wait waits; the
     * newer one's holds.
     */
    public static class TwoManagers {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(FEATURE).pause(200).gesture(7))
                .atSpeed(1);

        @Test
        public void theWaitSeesTheOlderManagersGestures() {
            TouchManager older = touch.manager();
            touch.newTouchManager(); // its feature is never enabled
            older.enable(FEATURE);
            touch.awaitGestures(1, 60, TimeUnit.SECONDS);
        }
    }

    @Test
    public void aWaitSeesTheGesturesOfEveryManager() throws InterruptedException {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the wait for an older manager's "
                + "gestures did not end", TwoManagers.class);
        assertEquals(Runs.traces(result), 0, result.getFailureCount());
    }

    /** A listener on an executor that holds its gesture until the test lets it go. */
    public static class OnAnExecutor {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(threeGestures());

        // A gesture handed to the executor counts once its listener call has returned.
        @Test
        public void aGestureCountsOnceItsListenerHasFinished() throws InterruptedException {
            java.util.concurrent.ExecutorService executor =
                    java.util.concurrent.Executors.newSingleThreadExecutor(
                            command -> new Thread(command, "app-listener"));
            java.util.concurrent.CountDownLatch letGo = new java.util.concurrent.CountDownLatch(1);
            java.util.concurrent.CountDownLatch called = new java.util.concurrent.CountDownLatch(1);
            GestureCollector finished = new GestureCollector();
            try {
                TouchManager manager = touch.newTouchManager();
                manager.setGestureListener(executor, (m, event) -> {
                    called.countDown();
                    CleanupBoundTest.awaitQuietly(letGo);
                    finished.onGesture(m, event);
                });
                manager.enable(FEATURE);
                called.await();
                AssertionError early = org.junit.Assert.assertThrows(AssertionError.class,
                        () -> touch.awaitGestures(1, 200, TimeUnit.MILLISECONDS));
                assertTrue(early.getMessage(), early.getMessage().startsWith(
                        "0 of 1 gesture came within 200 milliseconds"));
                assertTrue(early.getMessage(), early.getMessage().contains(
                        "; a gesture listener on thread \"app-listener\" has not returned from "
                                + "GestureEvent{id 1"));
                letGo.countDown();
                touch.awaitGestures(3, 60, TimeUnit.SECONDS);
                assertEquals(3, finished.count());
            } finally {
                letGo.countDown();
                executor.shutdown();
            }
        }
    }

    @Test
    public void aWaitCountsTheGesturesThatTheListenersHaveFinished() throws InterruptedException {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the wait for finished listeners did not end",
                OnAnExecutor.class);
        assertEquals(Runs.traces(result), 0, result.getFailureCount());
        assertEquals(1, result.getRunCount());
    }

    @Test
    public void timeoutsAreReadInTheirUnitAndTheReplaysEndIsWaitedFor() {
        Result result = Runs.run(Paused.class);
        assertEquals(Runs.traces(result), 0, result.getFailureCount());
        assertEquals(1, result.getRunCount());
    }
}
