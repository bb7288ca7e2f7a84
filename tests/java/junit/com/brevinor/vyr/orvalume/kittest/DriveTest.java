package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotSame;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice.Operation;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.time.Duration;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Result;

/**
 * The test drives the device: it performs gestures when the app is ready, moves a manual
 * clock, and makes the device refuse; each returns once the listeners have finished.
 */
public class DriveTest {
    private static final int FEATURE = 1;

    static List<Integer> ids(List<TouchManager.GestureEvent> events) {
        List<Integer> ids = new ArrayList<>();
        for (TouchManager.GestureEvent event : events) {
            ids.add(event.getGestureId());
        }
        return ids;
    }

    public static class Performs {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().screen(1080, 1920).gestureFeature(FEATURE));

        @Test
        public void onTheClientsThread() {
            Thread test = Thread.currentThread();
            List<Thread> threads = new ArrayList<>();
            TouchManager manager = touch.newTouchManager();
            GestureCollector seen = new GestureCollector();
            manager.setGestureListener((m, event) -> {
                threads.add(Thread.currentThread());
                seen.onGesture(m, event);
            });
            manager.enable(FEATURE);
            List<TouchManager.GestureEvent> came = touch.perform(new GestureScriptBuilder()
                    .gesture(7).tap(540, 960).gesture(8).swipe(100, 100, 500, 100, 5));
            assertEquals(List.of(7, 8), ids(came));
            assertEquals(2, seen.count()); // finished by the time perform returned
            assertNotSame(test, threads.get(0));
            assertEquals(5, came.get(1).getTrackLengths()[0]);
        }

        @Test
        public void onTheTestsExecutor() {
            TouchManager manager = touch.newTouchManager();
            GestureCollector seen = new GestureCollector();
            manager.setGestureListener(touch.executor(), seen);
            manager.enable(FEATURE);
            assertEquals(List.of(), touch.perform(new GestureScriptBuilder().gesture(3)));
            assertEquals(1, touch.runQueued());
            assertEquals(1, seen.count());
        }

        static volatile Throwable sOutOfPerform;

        @Test
        public void aListenersFailureComesOut() {
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener((m, event) -> {
                throw new IllegalStateException("the listener's own");
            });
            manager.enable(FEATURE);
            sOutOfPerform = assertThrows(AssertionError.class,
                    () -> touch.perform(new GestureScriptBuilder().gesture(3)));
        }

        // Nobody to receive: perform fails at once, saying why.
        @Test
        public void refusesWithNobodyToReceive() {
            IllegalStateException none = assertThrows(IllegalStateException.class,
                    () -> touch.perform(new GestureScriptBuilder().gesture(3)));
            // Managers that earlier code of the VM let be collected unreleased stay set up,
            // as on the device: with none of them enabled (or replaying), none can receive
            // either. Those fenced off after a stuck listener are not counted.
            assertTrue(none.getMessage(), none.getMessage().equals(
                    "no manager can receive gestures: none is set up")
                    || none.getMessage().endsWith("but none has enabled its gesture feature")
                    || none.getMessage().endsWith(
                            "but none replays a script, so none has a gesture feature"));
            TouchManager manager = touch.newTouchManager();
            IllegalStateException disabled = assertThrows(IllegalStateException.class,
                    () -> touch.perform(new GestureScriptBuilder().gesture(3)));
            assertTrue(disabled.getMessage(), disabled.getMessage().endsWith(
                    "but none has enabled its gesture feature"));
            manager.enable(FEATURE);
            IllegalStateException unheard = assertThrows(IllegalStateException.class,
                    () -> touch.perform(new GestureScriptBuilder().gesture(3)));
            assertEquals("no manager can receive gestures: 1 gesture reached a TouchManager "
                    + "with no listener (set the listener before enable)", unheard.getMessage());
        }
    }

    @Test
    public void aTestPerformsGesturesWhenItChooses() throws Exception {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the performing tests did not end",
                Performs.class);
        assertEquals(Runs.traces(result), 1, result.getFailureCount());
        Throwable failure = Runs.failureOf(result, "aListenersFailureComesOut");
        assertEquals("the listener's failure did not come out of perform", failure,
                Performs.sOutOfPerform);
        assertTrue(failure.getMessage(), failure.getMessage().startsWith(
                "a gesture listener of TouchManager threw on thread \""));
        assertEquals("java.lang.IllegalStateException: the listener's own",
                String.valueOf(failure.getCause()));
        // Its picture marks the gesture whose listener threw.
        String picture = new String(java.nio.file.Files.readAllBytes(
                KeptAsThrownTest.pictureNamedBeside("aListenersFailureComesOut", failure)),
                java.nio.charset.StandardCharsets.UTF_8);
        assertTrue(picture, picture.contains("#1 id 3 threw IllegalStateException"));
    }

    public static class Clocked {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(FEATURE).gesture(1)
                        .pause(2000).gesture(2).pause(2000).gesture(3).pause(2000).gesture(4))
                .atSpeed(1).manualClock();

        @Test
        public void stepsThroughSixSecondsOfPauses() {
            long start = System.nanoTime();
            touch.manager().enable(FEATURE);
            assertEquals(List.of(1), ids(touch.awaitGestures(1, Duration.ofSeconds(60))));
            assertEquals(List.of(), touch.advanceBy(Duration.ofMillis(1999)));
            // Due at the new time itself: delivered.
            assertEquals(List.of(2), ids(touch.advanceBy(Duration.ofMillis(1))));
            assertEquals(List.of(3), ids(touch.advanceToNextGesture()));
            assertEquals(List.of(4), ids(touch.advanceToEnd()));
            assertTrue("the pauses were waited out in real time",
                    System.nanoTime() - start < 5_000_000_000L);
        }

        // A disabled gesture feature holds its gestures as in real time.
        @Test
        public void aDisabledFeatureHoldsItsGestures() {
            TouchManager manager = touch.manager();
            manager.enable(FEATURE);
            touch.awaitGestures(1, Duration.ofSeconds(60));
            manager.disable(FEATURE);
            assertEquals(List.of(), touch.advanceToNextGesture());
            manager.enable(FEATURE);
            assertEquals(List.of(2, 3, 4), ids(touch.advanceToEnd()));
        }
    }

    @Test
    public void aManualClockMovesOnlyWhenTheTestSays() throws InterruptedException {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the clocked tests did not end",
                Clocked.class);
        assertEquals(Runs.traces(result), 0, result.getFailureCount());
        assertEquals(2, result.getRunCount());
    }

    /** Each operation refused once, by the test: the app sees the bridge's failure. */
    public static class Refuses {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(FEATURE).gesture(1));

        static String refusedOnce(SimulatedTouchRule touch, Operation operation) {
            TouchManager manager = operation == Operation.CREATE || operation == Operation.INIT
                    ? null : touch.newTouchManager();
            touch.refuseNext(operation, -5);
            TouchException refused = assertThrows(TouchException.class, () -> {
                switch (operation) {
                    case CREATE:
                    case INIT:
                        touch.newTouchManager();
                        break;
                    case IS_SUPPORTED:
                        manager.isSupported(FEATURE);
                        break;
                    case IS_ENABLED:
                        manager.isEnabled(FEATURE);
                        break;
                    case ENABLE:
                        manager.enable(FEATURE);
                        break;
                    case DISABLE:
                        manager.disable(FEATURE);
                        break;
                    default:
                        manager.configureVmRegion(new android.graphics.Rect(0, 0, 10, 10), true);
                }
            });
            return refused.getMessage();
        }

        @Test
        public void eachOperationOnce() {
            List<String> seen = new ArrayList<>();
            for (Operation operation : Operation.values()) {
                seen.add(operation + ": " + refusedOnce(touch, operation));
            }
            assertEquals(Arrays.asList(
                    "CREATE: Could not create TouchManagerClient instance",
                    "INIT: TouchManagerClient->init failed",
                    "IS_SUPPORTED: TouchManagerClient->isSupported failed",
                    "IS_ENABLED: TouchManagerClient->isEnabled failed",
                    "ENABLE: TouchManagerClient->enable failed",
                    "DISABLE: TouchManagerClient->disable failed",
                    "CONFIGURE_VM_REGION: TouchManagerClient->configure_vm_region failed"), seen);
            // Once: the next call goes through, and a refused init leaves nothing behind.
            TouchManager manager = touch.manager();
            manager.enable(FEATURE);
            assertEquals(1, touch.awaitGestures(1, Duration.ofSeconds(60)).size());
        }

        @Test
        public void failsWithTheReasonBeside() {
            TouchManager manager = touch.newTouchManager();
            touch.refuse(Operation.ENABLE, FEATURE, -7);
            assertThrows(TouchException.class, () -> manager.enable(FEATURE));
            touch.accept(Operation.ENABLE);
            manager.enable(FEATURE);
            throw new AssertionError("the test's own failure");
        }
    }

    @Test
    public void theDeviceRefusesWhatTheTestSaysAndTheFailureSaysWhy() {
        Result result = Runs.run(Refuses.class);
        assertEquals(Runs.traces(result), 1, result.getFailureCount());
        Throwable failure = Runs.failureOf(result, "failsWithTheReasonBeside");
        assertEquals("the test's own failure", failure.getMessage());
        List<String> notes = new ArrayList<>();
        for (Throwable suppressed : failure.getSuppressed()) {
            if (suppressed.toString().startsWith("the simulated device refused ")) {
                notes.add(suppressed.toString());
            }
        }
        assertEquals(Runs.traces(result), 1, notes.size());
        assertTrue(notes.get(0), notes.get(0).startsWith("the simulated device refused enable(1)"));
    }
}
