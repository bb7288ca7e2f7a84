package com.brevinor.vyr.orvalume.kittest.jupiter;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice.Operation;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchSession;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouch;

import java.time.Duration;
import java.util.Map;

import org.junit.jupiter.api.Test;
import org.junit.platform.launcher.listeners.TestExecutionSummary;

/**
 * Under the JUnit 5 extension the test drives the device through its session: a manual
 * clock named by the annotation, gestures performed on demand, the test's executor and a
 * device that refuses.
 */
class DriveJupiterTest {
    @SimulatedTouch(resource = "com/brevinor/vyr/orvalume/kittest/jupiter/paused.gestures",
            speed = 1, manualClock = true)
    static class UserTests {
        @Test
        void stepsAMinuteAtOnce(TouchManager manager, GestureCollector gestures,
                SimulatedTouchSession session) {
            long start = System.nanoTime();
            manager.enable(1);
            session.awaitGestures(1, Duration.ofSeconds(60));
            assertEquals(2, session.advanceToEnd().get(0).getGestureId());
            assertEquals(2, gestures.count());
            assertTrue(System.nanoTime() - start < 30_000_000_000L, "waited the pause out");
        }

        @Test
        void performsOnTheTestsExecutor(SimulatedTouchSession session) {
            TouchManager manager = session.newTouchManager();
            GestureCollector seen = new GestureCollector();
            manager.setGestureListener(session.executor(), seen);
            manager.enable(1);
            session.advanceBy(Duration.ZERO); // the script's first gesture, queued
            session.perform(new GestureScriptBuilder().gesture(9).tap(1, 1));
            assertEquals(2, session.runQueued()); // the script's first, then the tap
            assertEquals(9, seen.events().get(1).getGestureId());
        }

        @Test
        void refusesInit(SimulatedTouchSession session) {
            session.refuseNext(Operation.INIT, -3);
            TouchException refused = assertThrows(TouchException.class, session::newTouchManager);
            assertEquals("TouchManagerClient->init failed", refused.getMessage());
            session.newTouchManager(); // the next setup is a good one
        }
    }

    @Test
    void aTestDrivesTheDeviceThroughItsSession() {
        TestExecutionSummary summary = SimulatedTouchExtensionTest.run(Map.of(), UserTests.class);
        assertEquals(3, summary.getTestsSucceededCount(),
                SimulatedTouchExtensionTest.traces(summary));
    }
}
