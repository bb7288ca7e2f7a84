package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.Arrays;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

import org.junit.FixMethodOrder;
import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Result;
import org.junit.runners.MethodSorters;

/**
 * A listener that never returns fails its test after the cleanup's bound, with the stuck
 * thread's stack; the run goes on, the next test fails at once saying why, and once the
 * listener returns the device is whole again.
 */
public class CleanupBoundTest {
    private static final int FEATURE = 1;
    static final CountDownLatch sInListener = new CountDownLatch(1);
    static final CountDownLatch sLetGo = new CountDownLatch(1);

    static GestureScriptBuilder script() {
        return new GestureScriptBuilder().gestureFeature(FEATURE).gesture(5).track(1, 2);
    }

    @FixMethodOrder(MethodSorters.NAME_ASCENDING)
    public static class UserTests {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script())
                .cleanupTimeout(300, TimeUnit.MILLISECONDS);

        // Passes by itself: the listener is still inside when the test ends.
        @Test(timeout = 60_000)
        public void a_listenerNeverReturns() throws InterruptedException {
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener((m, event) -> stayUntilLetGo());
            manager.enable(FEATURE);
            sInListener.await();
        }

        @Test
        public void b_nextTestOfTheVm() {
            fail("ran while the device was stuck");
        }
    }

    // Waits until the cleanup thread is idle again, its stuck step over: the thread that
    // the next test's cleanup takes.
    static void awaitIdleCleanup() {
        long deadline = System.nanoTime() + 60_000_000_000L;
        while (true) {
            boolean busy = false;
            for (java.util.Map.Entry<Thread, StackTraceElement[]> entry
                    : Thread.getAllStackTraces().entrySet()) {
                if (entry.getKey().getName().equals("zuntsim-cleanup")) {
                    busy |= java.util.Arrays.stream(entry.getValue()).anyMatch(
                            frame -> frame.getMethodName().equals("release"));
                }
            }
            if (!busy) {
                return;
            }
            if (System.nanoTime() - deadline >= 0) {
                throw new AssertionError("the stuck cleanup did not end after its listener returned");
            }
            java.util.concurrent.locks.LockSupport.parkNanos(1_000_000L);
        }
    }

    static void stayUntilLetGo() {
        sInListener.countDown();
        boolean interrupted = false;
        while (sLetGo.getCount() > 0) {
            try {
                sLetGo.await();
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
    }

    /** A test after the stuck listener has returned. */
    public static class AfterItReturned {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script());

        @Test
        public void getsAFreshDevice() {
            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(FEATURE);
            assertEquals(5, gestures.await(1, 60, TimeUnit.SECONDS).get(0).getGestureId());
        }
    }

    @Test
    public void stuckListenerFailsItsTestWithItsStackAndTheRunGoesOn() throws InterruptedException {
        long start = System.nanoTime();
        Result result = Runs.run(UserTests.class);
        assertTrue("the run took its bound, not a minute", System.nanoTime() - start < 30e9);
        assertEquals(2, result.getRunCount());
        Throwable stuck = Runs.failureOf(result, "a_listenerNeverReturns");
        assertTrue(stuck.getMessage(), stuck.getMessage().startsWith("the cleanup after "
                + "a_listenerNeverReturns(com.brevinor.vyr.orvalume.kittest.CleanupBoundTest"
                + "$UserTests) waited 300 milliseconds for thread \"zuntsim-replay\", where a "
                + "gesture listener has not returned"));
        assertTrue("the stack of the listener: " + Arrays.toString(stuck.getCause().getStackTrace()),
                Arrays.stream(stuck.getCause().getStackTrace()).anyMatch(
                        frame -> frame.getMethodName().equals("stayUntilLetGo")));
        Throwable next = Runs.failureOf(result, "b_nextTestOfTheVm");
        assertEquals(IllegalStateException.class, next.getClass());
        assertTrue(next.getMessage(), next.getMessage().startsWith(
                "the simulated touch device is unusable: the cleanup after a_listenerNeverReturns"));

        sLetGo.countDown();
        awaitIdleCleanup();
        Result after = Runs.run(AfterItReturned.class);
        assertEquals(Runs.traces(after), 0, after.getFailureCount());
    }
}
