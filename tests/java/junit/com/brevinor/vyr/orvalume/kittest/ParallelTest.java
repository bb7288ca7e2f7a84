package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

import org.junit.Rule;
import org.junit.Test;
import org.junit.experimental.ParallelComputer;
import org.junit.runner.Result;

/**
 * Tests in parallel in one VM (JUnit's ParallelComputer, classes and methods) take turns on
 * the device: each sees its own script, its own passes and its own count, run after run.
 */
public class ParallelTest {
    /** Three tests on one script; each class has a gesture id and a number of passes. */
    abstract static class UserTests {
        @Rule
        public final SimulatedTouchRule touch;
        private final int mId;
        private final int mPasses;

        UserTests(int id, int passes) {
            mId = id;
            mPasses = passes;
            touch = SimulatedTouchRule.fromScript(new GestureScriptBuilder().gestureFeature(1)
                    .supportedFeature(2).gesture(id).track(id, id).gesture(id + 1))
                    .repeated(passes);
        }

        private void seesItsOwn() {
            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(2);
            manager.enable(1);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
            List<Integer> ids = new ArrayList<>();
            for (TouchManager.GestureEvent event : gestures.events()) {
                ids.add(event.getGestureId());
            }
            List<Integer> expected = new ArrayList<>();
            for (int i = 0; i < mPasses; i++) {
                Collections.addAll(expected, mId, mId + 1);
            }
            assertEquals(expected, ids);
            assertEquals(2L * mPasses, SimulatedTouchDevice.replayedGestureCount());
            assertEquals(true, manager.isEnabled(2));
        }

        @Test
        public void first() {
            seesItsOwn();
        }

        @Test
        public void second() {
            seesItsOwn();
        }

        @Test
        public void third() {
            seesItsOwn();
        }
    }

    public static class Taps extends UserTests {
        public Taps() {
            super(10, 1);
        }
    }

    public static class Swipes extends UserTests {
        public Swipes() {
            super(20, 2);
        }
    }

    public static class Pinches extends UserTests {
        public Pinches() {
            super(30, 3);
        }
    }

    static volatile CountDownLatch sHolding;
    static volatile CountDownLatch sBystanderDone;

    /** A kit test that holds the device while another library's thread throws. */
    public static class HoldsTheDevice {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(1).gesture(1));

        @Test
        public void holds() throws InterruptedException {
            touch.manager().enable(1);
            touch.awaitGestures(1, 60, TimeUnit.SECONDS);
            sHolding.countDown();
            assertTrue(sBystanderDone.await(60, TimeUnit.SECONDS));
        }
    }

    /** A test of another library, without the kit: a thread of its own throws. */
    public static class Bystander {
        @Test
        public void itsThreadThrows() throws InterruptedException {
            assertTrue(sHolding.await(60, TimeUnit.SECONDS));
            // Uncaught: the VM's default handler, which the kit must leave alone, prints it.
            Thread thread = new Thread(() -> {
                throw new IllegalStateException("another library's thread fails");
            }, "bystander");
            thread.start();
            thread.join();
            sBystanderDone.countDown();
        }
    }

    @Test
    public void anotherLibrarysThreadThatThrowsFailsNoKitTest() {
        for (int run = 1; run <= 3; run++) {
            sHolding = new CountDownLatch(1);
            sBystanderDone = new CountDownLatch(1);
            Result result = Runs.run(new ParallelComputer(true, true),
                    HoldsTheDevice.class, Bystander.class, Taps.class);
            assertEquals("run " + run + ":\n" + Runs.traces(result), 0, result.getFailureCount());
            assertEquals(5, result.getRunCount());
        }
    }

    @Test
    public void parallelTestsInOneVmPassThreeRunsInARow() {
        for (int run = 1; run <= 3; run++) {
            Result result = Runs.run(new ParallelComputer(true, true),
                    Taps.class, Swipes.class, Pinches.class);
            assertEquals("run " + run + ":\n" + Runs.traces(result), 0, result.getFailureCount());
            assertEquals(9, result.getRunCount());
        }
    }
}
