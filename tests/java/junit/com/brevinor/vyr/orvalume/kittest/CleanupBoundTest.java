package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Executor;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.ForkJoinPool;
import java.util.concurrent.TimeUnit;

import org.junit.FixMethodOrder;
import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Result;
import org.junit.runners.MethodSorters;

/**
 * A listener that never returns fails its test after the cleanup's bound, naming the stuck
 * thread (on any executor) and where it is; the run goes on, the first later test waits up
 * to its own bound for the thread, the tests after it fail at once saying why, and once the
 * listener returns the device is whole again.
 */
public class CleanupBoundTest {
    private static final int FEATURE = 1;
    // Let go at the end of each case, made anew for the next.
    static volatile CountDownLatch sInListener = new CountDownLatch(1);
    static volatile CountDownLatch sLetGo = new CountDownLatch(1);
    static volatile Executor sExecutor;

    static GestureScriptBuilder script() {
        return new GestureScriptBuilder().gestureFeature(FEATURE).gesture(5).track(1, 2);
    }

    static void awaitQuietly(CountDownLatch latch) {
        boolean interrupted = false;
        while (latch.getCount() > 0) {
            try {
                latch.await();
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
    }

    static void stayUntilLetGo() {
        sInListener.countDown();
        awaitQuietly(sLetGo);
    }

    // The user's test: its listener, on sExecutor (null: the client's thread), never returns.
    static void listenerNeverReturns(SimulatedTouchRule touch) throws InterruptedException {
        TouchManager manager = touch.newTouchManager();
        if (sExecutor == null) {
            manager.setGestureListener((m, event) -> stayUntilLetGo());
        } else {
            manager.setGestureListener(sExecutor, (m, event) -> stayUntilLetGo());
        }
        manager.enable(FEATURE);
        sInListener.await();
    }

    @FixMethodOrder(MethodSorters.NAME_ASCENDING)
    public static class UserTests {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script())
                .cleanupTimeout(300, TimeUnit.MILLISECONDS);

        // Passes by itself: the listener is still inside when the test ends.
        @Test(timeout = 60_000)
        public void a_listenerNeverReturns() throws InterruptedException {
            listenerNeverReturns(touch);
        }

        @Test
        public void b_nextTestOfTheVm() {
            fail("ran while the device was stuck");
        }

        @Test
        public void c_theOneAfter() {
            fail("ran while the device was stuck");
        }
    }

    /** The stuck test alone. */
    public static class Stuck {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script())
                .cleanupTimeout(300, TimeUnit.MILLISECONDS);

        @Test(timeout = 60_000)
        public void listenerNeverReturns() throws InterruptedException {
            CleanupBoundTest.listenerNeverReturns(touch);
        }
    }

    /** The stuck test under the default bound. */
    public static class DefaultBound {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script());

        @Test(timeout = 60_000)
        public void listenerNeverReturns() throws InterruptedException {
            CleanupBoundTest.listenerNeverReturns(touch);
        }
    }

    /** A later test with a long bound of its own, which it must not wait out. */
    public static class Later {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script())
                .cleanupTimeout(60, TimeUnit.SECONDS);

        @Test
        public void later() {
            fail("ran while the device was stuck");
        }
    }

    /** A test after the stuck listener has returned, or while it may still return. */
    public static class AfterItReturned {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script())
                .cleanupTimeout(60, TimeUnit.SECONDS);

        @Test
        public void getsAFreshDevice() {
            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(FEATURE);
            assertEquals(5, gestures.await(1, 60, TimeUnit.SECONDS).get(0).getGestureId());
        }
    }

    // Lets the listener go, waits until the stuck cleanup is over and a test gets the device
    // again; then makes the latches anew for the next case.
    static void letGoAndRecover() throws InterruptedException {
        sLetGo.countDown();
        awaitIdleCleanup();
        Result after = Runs.runWithin(Runs.BOUND_SECONDS, "the first test after a stuck listener returned "
                + "did not get the device back", AfterItReturned.class);
        assertEquals(Runs.traces(after), 0, after.getFailureCount());
        sInListener = new CountDownLatch(1);
        sLetGo = new CountDownLatch(1);
        if (sExecutor instanceof ExecutorService && sExecutor != ForkJoinPool.commonPool()) {
            ((ExecutorService) sExecutor).shutdown();
        }
        sExecutor = null;
    }

    // Waits until no listener stays and no cleanup thread is inside a step: the kit has no
    // hook for it, so the threads' stacks tell.
    static void awaitIdleCleanup() {
        long deadline = System.nanoTime() + Runs.BOUND_SECONDS * 1_000_000_000L;
        while (true) {
            boolean busy = false;
            for (Map.Entry<Thread, StackTraceElement[]> entry
                    : Thread.getAllStackTraces().entrySet()) {
                boolean cleanup = entry.getKey().getName().equals("zuntsim-cleanup");
                busy |= Arrays.stream(entry.getValue()).anyMatch(
                        frame -> frame.getMethodName().equals("stayUntilLetGo")
                                || (cleanup && (frame.getMethodName().equals("release")
                                        || frame.getMethodName().equals("stopReplays"))));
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

    @Test
    public void stuckListenerFailsItsTestWithItsStackAndTheRunGoesOn() throws InterruptedException {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the stuck test and the two after it did not fail "
                + "within their bounds", UserTests.class, Later.class);
        assertEquals(4, result.getRunCount());
        Throwable stuck = Runs.failureOf(result, "a_listenerNeverReturns");
        assertTrue(stuck.getMessage(), stuck.getMessage().startsWith("the cleanup after "
                + "a_listenerNeverReturns(com.brevinor.vyr.orvalume.kittest.CleanupBoundTest"
                + "$UserTests) waited 300 milliseconds for thread \"zuntsim-replay\", where a "
                + "gesture listener has not returned from GestureEvent{id 5"));
        assertTrue("the top frames in the message: " + stuck.getMessage(),
                stuck.getMessage().contains("CleanupBoundTest.stayUntilLetGo("));
        assertTrue("the stack of the listener: " + Arrays.toString(stuck.getCause().getStackTrace()),
                Arrays.stream(stuck.getCause().getStackTrace()).anyMatch(
                        frame -> frame.getMethodName().equals("stayUntilLetGo")));
        for (String later : new String[] {"b_nextTestOfTheVm", "c_theOneAfter", "later"}) {
            Throwable next = Runs.failureOf(result, later);
            assertEquals(later, IllegalStateException.class, next.getClass());
            assertTrue(later + ": " + next.getMessage(), next.getMessage().startsWith(
                    "the simulated touch device is unusable: the cleanup after "
                            + "a_listenerNeverReturns"));
        }
        letGoAndRecover();
    }

    @Test
    public void theStuckThreadIsTheListenersOnEveryExecutor() throws InterruptedException {
        Map<String, Executor> executors = new LinkedHashMap<>();
        executors.put("app-worker", Executors.newSingleThreadExecutor(
                command -> new Thread(command, "app-worker")));
        executors.put("pool-", Executors.newFixedThreadPool(2));
        executors.put("ForkJoinPool.commonPool-worker-", ForkJoinPool.commonPool());
        executors.put("zuntsim-replay", null);
        for (Map.Entry<String, Executor> entry : executors.entrySet()) {
            sExecutor = entry.getValue();
            Result result = Runs.runWithin(Runs.BOUND_SECONDS, "a stuck listener on " + entry.getKey()
                    + " did not fail its test within its bound", UserTests.class);
            Throwable stuck = Runs.failureOf(result, "a_listenerNeverReturns");
            String expected = "waited 300 milliseconds for thread \"" + entry.getKey();
            assertTrue(entry.getKey() + ": " + stuck.getMessage(),
                    stuck.getMessage().contains(expected));
            assertTrue(entry.getKey() + ": " + stuck.getMessage(),
                    stuck.getMessage().contains("CleanupBoundTest.stayUntilLetGo("));
            letGoAndRecover();
        }
    }

    @Test
    public void theDefaultBoundIsFiveSeconds() throws InterruptedException {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the default cleanup bound is not 5 seconds",
                DefaultBound.class);
        Throwable stuck = Runs.failureOf(result, "listenerNeverReturns");
        assertTrue(stuck.getMessage(), stuck.getMessage().contains(
                "waited 5 seconds for thread \"zuntsim-replay\""));
        letGoAndRecover();
    }

    // The first test after a stuck one gets the device when the listener returns within
    // its bound.
    @Test
    public void theFirstTestAfterWaitsForTheStuckThread() throws Exception {
        Result stuck = Runs.runWithin(Runs.BOUND_SECONDS, "the stuck test did not fail within its bound",
                Stuck.class);
        assertEquals(1, stuck.getFailureCount());
        Thread runner = Thread.currentThread();
        Thread letGo = new Thread(() -> {
            // Once this thread's next test waits for the stuck cleanup, the listener returns
            // (at the latest after the bound, so that nothing waits for ever).
            long deadline = System.nanoTime() + Runs.BOUND_SECONDS * 1_000_000_000L;
            while (Arrays.stream(runner.getStackTrace()).noneMatch(
                    frame -> frame.getMethodName().equals("awaitIdle")
                            && frame.getClassName().endsWith("BoundedCleanup$CleanupThread"))
                    && System.nanoTime() - deadline < 0) {
                java.util.concurrent.locks.LockSupport.parkNanos(1_000_000L);
            }
            sLetGo.countDown();
        });
        letGo.setDaemon(true);
        letGo.start();
        Result after = Runs.run(AfterItReturned.class);
        assertEquals("the first test after a stuck one did not wait for it: "
                + Runs.traces(after), 0, after.getFailureCount());
        letGo.join();
        letGoAndRecover();
    }

    // Replays left running outside any test: the stop before the next test is bounded too.
    @Test
    public void aStuckStopOfLeftoverReplaysFailsTheNextTest() throws InterruptedException {
        SimulatedTouchDevice.loadScript(script().build());
        TouchManager leftover = new TouchManager();
        leftover.setGestureListener((m, event) -> stayUntilLetGo());
        leftover.enable(FEATURE);
        sInListener.await();
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the stuck stop of leftover replays did not fail the "
                + "next test within its bound", UserTests.class);
        Throwable first = Runs.failureOf(result, "a_listenerNeverReturns");
        assertTrue(first.getMessage(), first.getMessage().startsWith("the stop of the replays "
                + "left running before a_listenerNeverReturns(com.brevinor.vyr.orvalume."
                + "kittest.CleanupBoundTest$UserTests) waited 300 milliseconds for thread "
                + "\"zuntsim-replay\""));
        letGoAndRecover();
        leftover.release();
    }
}
