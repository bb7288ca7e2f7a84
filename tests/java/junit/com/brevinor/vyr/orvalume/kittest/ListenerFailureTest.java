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

    @Test
    public void listenersThatFailFailTheirTestWithTheirAssertionAsCause() {
        Result result = Runs.run(UserTests.class);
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
                    method.equals("b_onAnExecutor") ? "thread \"pool-"
                            : "a gesture listener threw on the client's thread"));
        }
        assertFalse(Runs.failures(result).toString().contains("e_after"));
    }
}
