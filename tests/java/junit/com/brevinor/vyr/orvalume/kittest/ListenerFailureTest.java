package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;

import org.junit.FixMethodOrder;
import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Result;
import org.junit.runners.MethodSorters;

/**
 * A listener that asserts something false fails its test, with that assertion as the cause:
 * on the client's thread, on an executor, and for a manager the test made itself. Judged
 * from JUnit's own report of user tests run here.
 */
public class ListenerFailureTest {
    private static final int FEATURE = 1;

    // A listener as a user writes it: it checks the gesture's id.
    static final TouchManager.GestureListener WRONG_ID =
            (manager, event) -> assertEquals(99, event.getGestureId());

    /** Each test but the last has a listener that fails; none of them checks anything. */
    @FixMethodOrder(MethodSorters.NAME_ASCENDING)
    public static class UserTests {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(FEATURE).gesture(3).track(1, 2));

        @Test
        public void a_onTheClientsThread() {
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(WRONG_ID);
            manager.enable(FEATURE);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
        }

        // The user's test waits for what its listener does; the listener fails first, on
        // the executor's thread, and the wait ends with that failure.
        @Test
        public void b_onAnExecutor() throws InterruptedException {
            ExecutorService executor = Executors.newSingleThreadExecutor();
            GestureCollector seen = new GestureCollector();
            try {
                TouchManager manager = touch.newTouchManager();
                manager.setGestureListener(executor, (m, event) -> {
                    WRONG_ID.onGesture(m, event);
                    seen.onGesture(m, event);
                });
                manager.enable(FEATURE);
                seen.await(1, 60, TimeUnit.SECONDS);
            } finally {
                executor.shutdown();
                assertTrue(executor.awaitTermination(60, TimeUnit.SECONDS));
            }
        }

        @Test
        public void c_onAManagerOfItsOwn() {
            TouchManager manager = new TouchManager();
            manager.setGestureListener(WRONG_ID);
            manager.enable(FEATURE);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
            manager.release();
        }

        // The test waits for the gesture as a user would; the listener's failure ends the
        // wait at once rather than after the timeout.
        @Test
        public void d_whileTheTestWaits() {
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(WRONG_ID);
            manager.enable(FEATURE);
            touch.awaitGestures(2, 60, TimeUnit.SECONDS);
        }

        @Test
        public void e_afterThemAPassingTestPasses() {
            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(FEATURE);
            assertEquals(3, gestures.await(1, 60, TimeUnit.SECONDS).get(0).getGestureId());
        }
    }

    /** One listener that fails on the client's thread. */
    public static class OnTheClientsThread {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(FEATURE).gesture(3));

        @Test
        public void fails() {
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(WRONG_ID);
            manager.enable(FEATURE);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
        }
    }

    // As on the device, the bridge describes the listener's exception on standard error;
    // the kit learns of it from TouchManager and leaves it pending for the bridge.
    @Test
    public void theBridgeDescribesTheListenersExceptionAsOnTheDevice() {
        java.io.PrintStream err = System.err;
        java.io.ByteArrayOutputStream written = new java.io.ByteArrayOutputStream();
        Result result;
        System.setErr(new java.io.PrintStream(written, true));
        try {
            result = Runs.run(OnTheClientsThread.class);
        } finally {
            System.setErr(err);
        }
        String text = written.toString();
        assertEquals(Runs.traces(result), 1, result.getFailureCount());
        assertEquals("java.lang.AssertionError: expected:<99> but was:<3>",
                Runs.failureOf(result, "fails").getCause().toString());
        assertTrue("standard error: " + text, text.contains(
                "java.lang.AssertionError: expected:<99> but was:<3>\n\tat "));
    }

    @Test
    public void listenersThatFailFailTheirTestWithTheirAssertionAsCause()
            throws InterruptedException {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the tests whose listeners failed did not end early",
                UserTests.class);
        assertEquals(5, result.getRunCount());
        List<String> methods = Arrays.asList("a_onTheClientsThread", "b_onAnExecutor",
                "c_onAManagerOfItsOwn", "d_whileTheTestWaits");
        assertEquals(Runs.traces(result), 4, result.getFailureCount());
        for (String method : methods) {
            Throwable failure = Runs.failureOf(result, method);
            Throwable cause = failure.getCause();
            assertNotNull(method + ": " + failure, cause);
            assertEquals(method, "java.lang.AssertionError: expected:<99> but was:<3>",
                    cause.toString());
            assertTrue(method + ": " + failure, failure.getMessage().startsWith(
                    "a gesture listener of TouchManager threw on thread \""
                            + (method.equals("b_onAnExecutor") ? "pool-" : "zuntsim-replay")));
        }
        assertFalse(Runs.failures(result).toString().contains("e_after"));
    }
}
