package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;

import org.junit.FixMethodOrder;
import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.JUnitCore;
import org.junit.runner.Result;
import org.junit.runner.notification.Failure;
import org.junit.runners.MethodSorters;

/**
 * The rule as tests use it. The classes nested here are tests that the rule runs under,
 * some failing on purpose; each case here runs them with JUnitCore in this VM, one after the
 * other as a test run would, and checks what each of them saw.
 */
public class SimulatedTouchRuleTest {
    private static final String SAMPLES = System.getProperty("touchmgr.samples");
    private static final int FEATURE = 1;

    // A gesture, then one that waits ten minutes: the replay is still running when the test
    // that started it ends.
    static GestureScriptBuilder longReplay() {
        return new GestureScriptBuilder().gestureFeature(FEATURE).supportedFeature(2)
                .gesture(90).track(1, 1).pause(600_000).gesture(91);
    }

    /**
     * Its first two tests leave a replay waiting, then fail; the third looks for traces of
     * them; the last passes, leaving a replay waiting for a test without the rule to see.
     */
    @FixMethodOrder(MethodSorters.NAME_ASCENDING)
    public static class FailsMidReplay {
        static TouchManager sFromTheRule;
        static final List<TouchManager> sOfTheirOwn = new ArrayList<>();

        @Rule
        public final SimulatedTouchRule touch =
                SimulatedTouchRule.fromScript(longReplay()).atSpeed(1).lenient();

        @Test
        public void a_failsWhileItsReplayWaits() throws InterruptedException {
            sFromTheRule = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            sFromTheRule.setGestureListener(gestures);
            sFromTheRule.enable(FEATURE);
            gestures.await(1, 60, TimeUnit.SECONDS);
            fail("failed on purpose");
        }

        // A manager made without the rule: the rule releases it too, and stops its replay.
        @Test
        public void b_throwsWhileTheReplayOfItsOwnManagerWaits() {
            startAManagerOfItsOwn();
            throw new IllegalStateException("thrown on purpose");
        }

        private void startAManagerOfItsOwn() {
            TouchManager manager = new TouchManager();
            sOfTheirOwn.add(manager);
            manager.setGestureListener(new GestureCollector());
            manager.enable(FEATURE);
            touch.awaitGestures(1, 60, TimeUnit.SECONDS);
        }

        @Test
        public void d_passesWhileTheReplayOfItsOwnManagerWaits() {
            startAManagerOfItsOwn();
        }

        @Test
        public void c_seesNothingOfTheTestsBefore() throws InterruptedException {
            assertEquals("replay threads left running", 0, SimulatedTouchDevice.runningReplays());
            assertEquals(0, SimulatedTouchDevice.replayedGestureCount());
            TouchException e = assertThrows(TouchException.class,
                    () -> sFromTheRule.isSupported(FEATURE));
            assertEquals("context has been cleaned up", e.getMessage());

            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(FEATURE);
            // Counted once the listener has returned; the second gesture waits ten minutes.
            touch.awaitGestures(1, 60, TimeUnit.SECONDS);
            assertEquals(Arrays.asList("id 90 aux 0 [1,1]"), Gestures.lines(gestures));
            assertEquals(1, SimulatedTouchDevice.replayedGestureCount());
        }
    }

    @Test
    public void failingTestStillReleasesItsManagersAndStopsItsReplay() {
        Result result = JUnitCore.runClasses(FailsMidReplay.class);
        assertEquals("replay threads left running", 0, SimulatedTouchDevice.runningReplays());
        releaseTheirOwn();
        assertEquals(4, result.getRunCount());
        List<String> failures = new ArrayList<>();
        for (Failure failure : result.getFailures()) {
            failures.add(failure.getDescription().getMethodName() + ": "
                    + Runs.withoutPicture(String.valueOf(failure.getException())));
        }
        assertEquals(Arrays.asList(
                "a_failsWhileItsReplayWaits: java.lang.AssertionError: failed on purpose",
                "b_throwsWhileTheReplayOfItsOwnManagerWaits: java.lang.IllegalStateException: "
                        + "thrown on purpose"), failures);
    }

    // The managers that the rule did not make are the test's to release.
    private static void releaseTheirOwn() {
        for (TouchManager manager : FailsMidReplay.sOfTheirOwn) {
            manager.release();
        }
        FailsMidReplay.sOfTheirOwn.clear();
    }

    /** A sample file's script, waited for by the rule, with each gesture as received. */
    public static class TapFromAFile {
        static final List<List<String>> sSeen = new ArrayList<>();

        @Rule
        public final SimulatedTouchRule touch =
                SimulatedTouchRule.fromFile(SAMPLES + "/tap.gestures");

        @Test
        public void seesTheTap() throws InterruptedException {
            assertEquals(1, touch.script().getGestureCount());
            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(touch.script().getGestureFeature());
            touch.awaitGestures(1, 60, TimeUnit.SECONDS);
            sSeen.add(Gestures.lines(gestures));
        }
    }

    /** A built script of its own, played three times. */
    public static class BuiltAndRepeated {
        static List<String> sSeen;
        static long sCounted;

        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().screen(200, 100).gestureFeature(7)
                        .gesture(4, -4).track(10, 20, 30, 40).track()
                        .pause(100).gesture(5))
                .repeated(3);

        @Test
        public void seesItsGesturesThreeTimes() throws InterruptedException {
            assertEquals(200, touch.script().getScreenWidth());
            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(7);
            touch.awaitGestures(6, 60, TimeUnit.SECONDS);
            sSeen = Gestures.lines(gestures);
            sCounted = SimulatedTouchDevice.replayedGestureCount();
        }
    }

    @Test
    public void testsWithDifferentScriptsInOneVmEachSeeOnlyTheirOwn() {
        // After tests that left replays running, then after each other, both ways.
        TapFromAFile.sSeen.clear();
        BuiltAndRepeated.sSeen = null;
        Result result = JUnitCore.runClasses(FailsMidReplay.class, TapFromAFile.class,
                BuiltAndRepeated.class, TapFromAFile.class);
        releaseTheirOwn();
        assertEquals(Arrays.asList("a_failsWhileItsReplayWaits",
                "b_throwsWhileTheReplayOfItsOwnManagerWaits"), failedMethods(result));
        List<String> tap = Arrays.asList("id 1 aux 0 [540,960 541,961 541,962]");
        assertEquals(Arrays.asList(tap, tap), TapFromAFile.sSeen);
        assertEquals(Gestures.passes(3, "id 4 aux -4 [10,20 30,40] []", "id 5 aux 0"),
                BuiltAndRepeated.sSeen);
        assertEquals(6, BuiltAndRepeated.sCounted);
    }

    // The names of the failed tests; the trace of each that did not fail on purpose goes to
    // the log.
    private static List<String> failedMethods(Result result) {
        List<String> out = new ArrayList<>();
        for (Failure failure : result.getFailures()) {
            String method = failure.getDescription().getMethodName();
            out.add(method);
            if (!method.startsWith("a_") && !method.startsWith("b_")) {
                System.out.println("failed: " + failure + "\n" + failure.getTrace());
            }
        }
        return out;
    }

    /** Its rule's replay has no pauses (the default): a ten-minute pause is not waited. */
    public static class WithoutPauses {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(longReplay());

        @Test
        public void getsBothGesturesAtOnce() throws InterruptedException {
            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(FEATURE);
            touch.awaitGestures(2, 60, TimeUnit.SECONDS);
            assertEquals(Arrays.asList("id 90 aux 0 [1,1]", "id 91 aux 0"), Gestures.lines(gestures));
        }

        // The script has two gestures: once both have come, a third never does, and the
        // wait says so at once instead of waiting out its minute.
        @Test
        public void waitForMoreGesturesThanComeFailsWithTheCount() {
            TouchManager manager = touch.manager();
            manager.enable(FEATURE);
            touch.awaitGestures(2, 60, TimeUnit.SECONDS);
            long start = System.nanoTime();
            AssertionError e = assertThrows(AssertionError.class,
                    () -> touch.awaitGestures(3, 60, TimeUnit.SECONDS));
            assertEquals("2 of 3 gestures came (the script GestureScriptBuilder holds 2 gestures"
                    + " for each touch manager); no more can come: the replay ended after its"
                    + " last pass", e.getMessage());
            assertTrue("failed after the replay's end", System.nanoTime() - start < 30e9);
        }
    }

    @Test
    public void replayHasNoPausesByDefaultAndAWaitTimesOut() {
        Result result = JUnitCore.runClasses(WithoutPauses.class);
        assertEquals(Arrays.asList(), failedMethods(result));
        assertEquals(2, result.getRunCount());
    }

    /** Each test is refused before it runs: its script cannot be loaded. */
    public static class BadScripts {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(1).gesture(1).track().track().track());

        @Test
        public void neverRuns() {
            fail("ran with a bad script");
        }
    }

    public static class MissingFile {
        @Rule
        public final SimulatedTouchRule touch =
                SimulatedTouchRule.fromFile(SAMPLES + "/missing.gestures");

        @Test
        public void neverRuns() {
            fail("ran without a script");
        }
    }

    @Test
    public void scriptThatCannotBeLoadedFailsTheTestWithTheReadersLine() {
        Result result = JUnitCore.runClasses(BadScripts.class, MissingFile.class);
        assertEquals(2, result.getFailureCount());
        // The builder refuses the third track at its call, as the test class is made.
        assertEquals("java.lang.IllegalStateException: a third track: a gesture has at most 2 "
                + "tracks", result.getFailures().get(0).getException().toString());
        assertEquals("java.lang.IllegalArgumentException: " + SAMPLES + "/missing.gestures: "
                + "cannot read: No such file or directory",
                result.getFailures().get(1).getException().toString());
    }

    @Test
    public void refusesBadSettingsAndUseOutsideATest() {
        SimulatedTouchRule rule = SimulatedTouchRule.fromScript(longReplay());
        for (double speed : new double[] {0, -1, Double.NaN}) {
            assertThrows(IllegalArgumentException.class, () -> rule.atSpeed(speed));
        }
        assertThrows(IllegalArgumentException.class, () -> rule.repeated(0));
        assertThrows(IllegalStateException.class, rule::script);
        assertThrows(IllegalStateException.class, rule::newTouchManager);
        assertThrows(IllegalStateException.class,
                () -> rule.awaitGestures(1, 1, TimeUnit.SECONDS));
    }
}
