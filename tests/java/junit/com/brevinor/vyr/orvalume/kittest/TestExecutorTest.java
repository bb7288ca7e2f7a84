package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.concurrent.TimeUnit;

import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Result;

/**
 * The test's own executor only queues: its listener runs on the test's thread when the test
 * says, a listener's failure comes out of runQueued, and what it never ran fails the test.
 */
public class TestExecutorTest {
    static GestureScriptBuilder threeGestures() {
        return new GestureScriptBuilder().gestureFeature(1).gesture(1).gesture(2).gesture(3);
    }

    public static class UserTests {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(threeGestures());

        @Test
        public void runsWhatItHolds() {
            Thread test = Thread.currentThread();
            GestureCollector seen = new GestureCollector();
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(touch.executor(), (m, event) -> {
                assertSame("the listener ran on another thread", test, Thread.currentThread());
                seen.onGesture(m, event);
            });
            manager.enable(1);
            // The replay's end leaves the test's own executor to the test.
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
            assertEquals(0, seen.count());
            AssertionError held = assertThrows(AssertionError.class,
                    () -> touch.awaitGestures(3, 60, TimeUnit.SECONDS));
            assertTrue(held.getMessage(), held.getMessage().endsWith("no more can come: 3 "
                    + "gestures wait in the test's executor(), which runs them at runQueued()"));
            assertEquals(3, touch.runQueued());
            assertEquals(3, seen.count());
            assertEquals(3, touch.awaitGestures(3, 60, TimeUnit.SECONDS).size());
            assertEquals(0, touch.runQueued());
        }

        @Test
        public void aListenersFailureComesOutOfRunQueued() {
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(touch.executor(), (m, event) -> {
                throw new IllegalStateException("the listener's own, at " + event.getGestureId());
            });
            manager.enable(1);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
            touch.runQueued();
        }

        @Test
        public void neverRunsThem() {
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(touch.executor(), new GestureCollector());
            manager.enable(1);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
        }
    }

    @Test
    public void aTestRunsItsExecutorsWorkOnItsOwnThread() throws InterruptedException {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the test executor's tests did not end",
                UserTests.class);
        assertEquals(Runs.traces(result), 2, result.getFailureCount());
        Throwable failure = Runs.failureOf(result, "aListenersFailureComesOutOfRunQueued");
        assertTrue(failure.getMessage(), failure.getMessage().startsWith("a gesture listener of "
                + "TouchManager threw on thread \"user-run\" with GestureEvent{id 1"));
        assertEquals("java.lang.IllegalStateException: the listener's own, at 1",
                String.valueOf(failure.getCause()));
        assertEquals("3 gestures queued in the test's executor() never ran: call runQueued()",
                Runs.failureOf(result, "neverRunsThem").getMessage());
    }
}
