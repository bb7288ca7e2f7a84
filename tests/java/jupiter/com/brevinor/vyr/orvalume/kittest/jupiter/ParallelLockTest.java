package com.brevinor.vyr.orvalume.kittest.jupiter;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchSession;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouch;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouchExtension;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.api.parallel.ResourceLock;
import org.junit.platform.launcher.listeners.TestExecutionSummary;

/**
 * Under JUnit 5's parallel execution, tests under {@code @SimulatedTouch} (or its resource
 * lock beside a field) take turns through JUnit's scheduler: while one holds the device, no
 * other worker waits inside the extension for it, and tests without the device run beside
 * them. Each user test checks that at the end of its replay; three runs in a row.
 */
class ParallelLockTest {
    // Threads other than this one that are inside the extension's before-callback, where a
    // test without JUnit's lock would wait for the device; with their top frames.
    static List<String> waitingInTheExtension() {
        List<String> waiting = new ArrayList<>();
        for (Map.Entry<Thread, StackTraceElement[]> entry
                : Thread.getAllStackTraces().entrySet()) {
            if (entry.getKey() == Thread.currentThread()) {
                continue;
            }
            for (StackTraceElement frame : entry.getValue()) {
                if (frame.getClassName().equals(SimulatedTouchExtension.class.getName())
                        && frame.getMethodName().equals("beforeEach")) {
                    waiting.add(entry.getKey().getName() + " in " + kitFrames(entry.getValue()));
                    break;
                }
            }
        }
        return waiting;
    }

    // The kit's frames of a stack, where it waits.
    static List<String> kitFrames(StackTraceElement[] stack) {
        List<String> frames = new ArrayList<>();
        for (StackTraceElement frame : stack) {
            if (frame.getClassName().startsWith("com.brevinor.vyr.orvalume.sim.")) {
                frames.add(frame.getClassName() + "." + frame.getMethodName());
            }
        }
        return frames;
    }

    static void replaysAlone(TouchManager manager, GestureCollector gestures,
            SimulatedTouchSession session, int count) {
        manager.enable(1);
        session.awaitReplayEnd(60, TimeUnit.SECONDS);
        assertEquals(count, gestures.count());
        assertEquals(List.of(), waitingInTheExtension(), "workers wait for the device");
    }

    @SimulatedTouch(resource = DeclaredExtensionTest.THREE, passes = 2)
    static class LockedClass {
        @Test
        void one(TouchManager manager, GestureCollector gestures, SimulatedTouchSession session) {
            replaysAlone(manager, gestures, session, 6);
        }

        @Test
        void two(TouchManager manager, GestureCollector gestures, SimulatedTouchSession session) {
            replaysAlone(manager, gestures, session, 6);
        }

        @Test
        void three(TouchManager manager, GestureCollector gestures,
                SimulatedTouchSession session) {
            replaysAlone(manager, gestures, session, 6);
        }
    }

    static class LockedMethods {
        @Test
        @SimulatedTouch(resource = DeclaredExtensionTest.TWO)
        void four(TouchManager manager, GestureCollector gestures, SimulatedTouchSession session) {
            replaysAlone(manager, gestures, session, 2);
        }

        @Test
        @SimulatedTouch(resource = DeclaredExtensionTest.TWO, passes = 3)
        void five(TouchManager manager, GestureCollector gestures, SimulatedTouchSession session) {
            replaysAlone(manager, gestures, session, 6);
        }

        @Test
        @SimulatedTouch(resource = DeclaredExtensionTest.THREE)
        void six(TouchManager manager, GestureCollector gestures, SimulatedTouchSession session) {
            replaysAlone(manager, gestures, session, 3);
        }
    }

    @ResourceLock(SimulatedTouchExtension.DEVICE)
    static class LockedField {
        @RegisterExtension
        final SimulatedTouchExtension touch =
                SimulatedTouchExtension.fromScript(SimulatedTouchExtensionTest.threeGestures());

        @Test
        void seven(TouchManager manager, GestureCollector gestures,
                SimulatedTouchSession session) {
            replaysAlone(manager, gestures, session, 3);
        }

        @Test
        void eight(TouchManager manager, GestureCollector gestures,
                SimulatedTouchSession session) {
            replaysAlone(manager, gestures, session, 3);
        }
    }

    // A device test and a test without the device meet: JUnit runs the one beside the other.
    static volatile CountDownLatch sMeeting;

    static void meet(String who) throws InterruptedException {
        sMeeting.countDown();
        assertTrue(sMeeting.await(20, TimeUnit.SECONDS),
                who + " ran alone: the other test did not run beside it within 20 seconds");
    }

    @SimulatedTouch(resource = DeclaredExtensionTest.TWO)
    static class LockedMeets {
        @Test
        void nine(TouchManager manager, GestureCollector gestures, SimulatedTouchSession session)
                throws InterruptedException {
            meet("the device's test");
            replaysAlone(manager, gestures, session, 2);
        }
    }

    static class Beside {
        @Test
        void withoutTheDevice() throws InterruptedException {
            meet("the test without the device");
        }
    }

    @Test
    void lockedTestsTakeTurnsWithNoWorkerWaitingInTheExtensionThreeRunsInARow() {
        // More workers than a 2-core machine's default: without the lock, some would wait.
        Map<String, String> configuration = new HashMap<>(SimulatedTouchExtensionTest.PARALLEL);
        configuration.put("junit.jupiter.execution.parallel.config.strategy", "fixed");
        configuration.put("junit.jupiter.execution.parallel.config.fixed.parallelism", "4");
        for (int run = 1; run <= 3; run++) {
            sMeeting = new CountDownLatch(2);
            TestExecutionSummary summary = SimulatedTouchExtensionTest.run(configuration,
                    LockedClass.class, LockedMethods.class, LockedField.class,
                    LockedMeets.class, Beside.class);
            assertEquals(10, summary.getTestsSucceededCount(),
                    "run " + run + ": " + SimulatedTouchExtensionTest.traces(summary));
        }
    }
}
