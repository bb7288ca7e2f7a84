package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.LogLine;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;

import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Result;

/**
 * Quiet by default: a passing test under the rule prints none of the bridge's log, a failing
 * one shows it with its failure, and a test reads it; a program without the rule keeps its
 * output. The runs that are about standard error are java processes of their own.
 */
public class LogTest {
    private static final int FEATURE = 1;
    private static final String CONSTRUCTOR = "E TouchManager-JNI: JNITouchManager constructor";

    static GestureScriptBuilder oneGesture() {
        return new GestureScriptBuilder().gestureFeature(FEATURE).gesture(3).track(1, 2);
    }

    static void oneGestureThrough(TouchManager manager) {
        GestureCollector gestures = new GestureCollector();
        manager.setGestureListener(gestures);
        manager.enable(FEATURE);
        gestures.await(1, 60, TimeUnit.SECONDS);
    }

    public static class Passing {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(oneGesture());

        @Test
        public void passes() {
            oneGestureThrough(touch.newTouchManager());
        }
    }

    public static class Failing {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(oneGesture());

        @Test
        public void failsAfterAGesture() {
            oneGestureThrough(touch.newTouchManager());
            fail("failed on purpose");
        }
    }

    /** A program without the rule, as the demo is one. */
    public static final class WithoutTheRule {
        private WithoutTheRule() {}

        public static void main(String[] args) {
            SimulatedTouchDevice.loadScriptText("program", oneGesture().text());
            TouchManager manager = new TouchManager();
            oneGestureThrough(manager);
            manager.release();
        }
    }

    // The output, standard error included, of a java process like this one running main
    // with args.
    private static String runJava(String main) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(Arrays.asList(
                System.getProperty("touchmgr.java").split("\\|")));
        command.addAll(Arrays.asList("-Xcheck:jni", "-cp", System.getProperty("java.class.path"),
                "-Djava.library.path=" + System.getProperty("java.library.path"), main));
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        process.getOutputStream().close();
        String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(process.waitFor(60, TimeUnit.SECONDS));
        return output;
    }

    @Test
    public void passingTestPrintsNoneOfTheLogAndFailingOneShowsItWithItsFailure()
            throws IOException, InterruptedException {
        String program = runJava(WithoutTheRule.class.getName());
        assertTrue("the output is read, the log as ever: " + program,
                program.contains("TouchManager-JNI E ") && program.contains(" JNITouchManager constructor"));

        String passing = runJunit(Passing.class);
        assertTrue(passing, passing.contains("OK (1 test)"));
        assertFalse(passing, passing.contains("TouchManager-JNI"));

        String failing = runJunit(Failing.class);
        int failure = failing.indexOf("java.lang.AssertionError: failed on purpose");
        assertTrue(failing, failure >= 0);
        String shown = failing.substring(failure);
        assertTrue(failing, shown.contains("the log of the test, "));
        assertTrue(failing, shown.contains(CONSTRUCTOR));
        assertTrue(failing, shown.contains("E TouchManager-JNI: gestureCallback: NewObject succeeded"));
        assertFalse("nothing before the failure: " + failing,
                failing.substring(0, failure).contains("TouchManager-JNI"));
    }

    private static String runJunit(Class<?> tests) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(Arrays.asList(
                System.getProperty("touchmgr.java").split("\\|")));
        command.addAll(Arrays.asList("-Xcheck:jni", "-cp", System.getProperty("java.class.path"),
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "org.junit.runner.JUnitCore", tests.getName()));
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        process.getOutputStream().close();
        String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(process.waitFor(60, TimeUnit.SECONDS));
        return output;
    }

    /** Reads the log of its own test. */
    public static class Reads {
    @Rule
    public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(oneGesture());

    // Read as with a shadow log: the bridge's lines of this test, in order, with their
    // priorities; the device's log priority does not hide them from the test.
    @Test
    public void testReadsTheLogOfItsOwnTest() {
        SimulatedTouchDevice.setLogPriority(SimulatedTouchDevice.LOG_SILENT);
        oneGestureThrough(touch.newTouchManager());
        List<LogLine> bridge = touch.logs("TouchManager-JNI");
        assertTrue(bridge.toString(), bridge.contains(new LogLine(SimulatedTouchDevice.LOG_ERROR,
                "TouchManager-JNI", "JNITouchManager constructor")));
        int constructor = bridge.indexOf(new LogLine(SimulatedTouchDevice.LOG_ERROR,
                "TouchManager-JNI", "JNITouchManager constructor"));
        int delivered = bridge.indexOf(new LogLine(SimulatedTouchDevice.LOG_ERROR,
                "TouchManager-JNI", "gestureCallback: NewObject succeeded"));
        assertTrue(bridge.toString(), constructor >= 0 && constructor < delivered);
        assertEquals(touch.logs().size(), bridge.size() + touch.logs().stream()
                .filter(line -> !line.getTag().equals("TouchManager-JNI")).count());
        assertEquals(CONSTRUCTOR, bridge.get(constructor).toString());
    }
}

    @Test
    public void testReadsTheLogOfItsOwnTestLikeAShadowLog() {
        Result result = Runs.run(Reads.class);
        assertEquals(Runs.traces(result), 0, result.getFailureCount());
        assertEquals(1, result.getRunCount());
    }
}
