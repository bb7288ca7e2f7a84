package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScript;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.lang.reflect.Constructor;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Result;

/**
 * Scripts from where tests keep them: the class path (the samples folder is on this test's
 * class path), a Path, and a script held in memory.
 */
public class ScriptSourcesTest {
    private static final String SAMPLES = System.getProperty("touchmgr.samples");
    private static final String TAP = "id 1 at 540,960";
    static final List<String> sSeen = new ArrayList<>();

    // A script as the builder's build() makes it.
    static GestureScript script(String name, String text) {
        try {
            Constructor<GestureScript> make =
                    GestureScript.class.getDeclaredConstructor(String.class, String.class);
            make.setAccessible(true);
            return make.newInstance(name, text);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    abstract static class SeesATap {
        abstract SimulatedTouchRule touch();

        @Test
        public void seesTheTap() {
            TouchManager manager = touch().newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(touch().script().getGestureFeature());
            TouchManager.GestureEvent tap = gestures.await(1, 60, TimeUnit.SECONDS).get(0);
            synchronized (sSeen) {
                sSeen.add(getClass().getSimpleName() + ": id " + tap.getGestureId() + " at "
                        + tap.getSeriesA(0)[0] + "," + tap.getSeriesB(0)[0]);
            }
        }
    }

    public static class FromResource extends SeesATap {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromResource("/tap.gestures");

        @Override
        SimulatedTouchRule touch() {
            return touch;
        }
    }

    public static class FromResourceOfAClass extends SeesATap {
        @Rule
        public final SimulatedTouchRule touch =
                SimulatedTouchRule.fromResource(ScriptSourcesTest.class, "tap.gestures");

        @Override
        SimulatedTouchRule touch() {
            return touch;
        }
    }

    public static class FromPath extends SeesATap {
        @Rule
        public final SimulatedTouchRule touch =
                SimulatedTouchRule.fromFile(Paths.get(SAMPLES, "tap.gestures"));

        @Override
        SimulatedTouchRule touch() {
            return touch;
        }
    }

    public static class FromAScript extends SeesATap {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                script("tap", "feature 1 supported gestures\ngesture 1 0\ntrack 540,960\n"));

        @Override
        SimulatedTouchRule touch() {
            return touch;
        }
    }

    public static class MissingResource {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromResource("none.gestures");

        @Test
        public void neverRuns() {
            throw new AssertionError("ran without a script");
        }
    }

    @Test
    public void rulesReplayScriptsOfTheClassPathAPathAndMemory() {
        sSeen.clear();
        Result result = Runs.run(FromResource.class, FromResourceOfAClass.class, FromPath.class,
                FromAScript.class, MissingResource.class);
        assertEquals(List.of("FromResource: " + TAP, "FromResourceOfAClass: " + TAP,
                "FromPath: " + TAP, "FromAScript: " + TAP), sSeen);
        assertEquals(List.of("neverRuns: java.lang.IllegalArgumentException: none.gestures: "
                + "no such resource on the class path"), Runs.failures(result));
    }

    // A pause after the last gesture is what the builder can tell only at its end.
    public static class BuiltWithAPauseAtTheEnd {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(1).gesture(1).track(1, 2).pause(5));

        @Test
        public void neverRuns() {
            throw new AssertionError("ran with an incomplete script");
        }
    }

    @Test
    public void noMessageNamesALineOfTheBuildersText() {
        // The rule refuses it as the test class is made, at the user's line.
        assertEquals(List.of("neverRuns: java.lang.IllegalStateException: a pause at the end: "
                + "a pause comes before a gesture"),
                Runs.failures(Runs.run(BuiltWithAPauseAtTheEnd.class)));
        // A built script that the device refuses anyway: its reason, without the line.
        IllegalArgumentException refused = assertThrows(IllegalArgumentException.class,
                () -> SimulatedTouchDevice.loadScript(script("built", "gesture 1 0\n")));
        assertTrue(refused.getMessage(), refused.getMessage().startsWith(
                "built: the simulated device refused the built script: "));
        assertFalse(refused.getMessage(), refused.getMessage().matches("built:\\d.*"));
    }

    @Test
    public void deviceLoadsAScriptHeldInMemory() {
        SimulatedTouchDevice.Script loaded = SimulatedTouchDevice.loadScript(
                script("two", "feature 4 supported gestures\ngesture 1 0\ngesture 2 0\n"));
        try {
            assertEquals(2, loaded.getGestureCount());
            assertEquals(4, loaded.getGestureFeature());
        } finally {
            SimulatedTouchDevice.reset();
        }
    }
}
