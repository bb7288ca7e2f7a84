package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Executor;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.ForkJoinPool;
import java.util.concurrent.TimeUnit;
import java.util.function.Supplier;

import org.junit.After;
import org.junit.Assume;
import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Description;
import org.junit.runner.Result;
import org.junit.runner.RunWith;
import org.junit.runner.notification.Failure;
import org.junit.runners.Parameterized;

/**
 * A listener that throws on any executor fails its test with that exception as the cause,
 * whether the test waited for it, shut its executor down first, or ended while the listener
 * still ran; five runs of each. Judged from JUnit's own report.
 */
public class ExecutorFailureTest {
    private static final int FEATURE = 1;
    static final String THROWN = "java.lang.AssertionError: the listener's own failure";

    /** The executors a user's listener runs on. */
    enum Kind {
        DIRECT(() -> Runnable::run, false),
        SINGLE_THREAD(Executors::newSingleThreadExecutor, true),
        POOL(() -> Executors.newFixedThreadPool(3), true),
        FORK_JOIN(ForkJoinPool::commonPool, false),
        // An app's own: a thread for each gesture, which nobody waits for.
        THREAD_EACH(() -> command -> new Thread(command, "app-listener").start(), false);

        final Supplier<Executor> mMake;
        final boolean mCanShutDown;

        Kind(Supplier<Executor> make, boolean canShutDown) {
            mMake = make;
            mCanShutDown = canShutDown;
        }
    }

    /** Every test's listener throws; none of the tests checks anything itself. */
    @RunWith(Parameterized.class)
    public static class UserTests {
        @Parameterized.Parameters(name = "{0}")
        public static List<Object[]> kinds() {
            List<Object[]> out = new ArrayList<>();
            for (Kind kind : Kind.values()) {
                out.add(new Object[] {kind});
            }
            return out;
        }

        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(FEATURE).gesture(3).track(1, 2)
                        .gesture(4).track(3, 4));

        private final Kind mKind;
        private final Executor mExecutor;
        private final CountDownLatch mCalled = new CountDownLatch(1);

        public UserTests(Kind kind) {
            mKind = kind;
            mExecutor = kind.mMake.get();
        }

        // Shut down after the run: one shut down while the replay still delivers refuses
        // the next gesture, which fails the test too, with the executor's exception.
        @After
        public void keepForShutdown() {
            if (mExecutor instanceof ExecutorService && mKind != Kind.FORK_JOIN) {
                sToShutDown.add((ExecutorService) mExecutor);
            }
        }

        private TouchManager listening(TouchManager.GestureListener listener) {
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(mExecutor, listener);
            manager.enable(FEATURE);
            return manager;
        }

        static void fail() {
            throw new AssertionError("the listener's own failure");
        }

        // The user's wait ends with the listener's failure.
        @Test
        public void endsAfterAwaitGestures() {
            listening((m, event) -> fail());
            touch.awaitGestures(1, 60, TimeUnit.SECONDS);
        }

        // The listener still works when the test's end begins, then fails.
        @Test
        public void endsWhileTheListenerWorks() throws InterruptedException {
            Thread test = Thread.currentThread();
            listening((m, event) -> {
                mCalled.countDown();
                awaitEndOf(test);
                fail();
            });
            mCalled.await();
        }

        // The second gesture is handed over while the first call still works. Without an
        // executor's queue the second gesture may or may not come before the replay stops.
        @Test
        public void endsWithAGestureQueued() throws InterruptedException {
            Assume.assumeTrue(mKind != Kind.DIRECT);
            // The app's wrapper of its executor sees both gestures handed over.
            CountDownLatch handedOver = new CountDownLatch(2);
            Thread test = Thread.currentThread();
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(command -> {
                mExecutor.execute(command);
                handedOver.countDown();
            }, (m, event) -> {
                if (event.getGestureId() == 3) {
                    mCalled.countDown();
                    awaitEndOf(test);
                } else {
                    fail();
                }
            });
            manager.enable(FEATURE);
            mCalled.await();
            handedOver.await();
        }

        // The pool's worker reaches its handler after awaitTermination has returned.
        @Test
        public void endsAfterShutdownAndAwaitTermination() throws InterruptedException {
            listening((m, event) -> fail());
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
            if (mKind.mCanShutDown) {
                ExecutorService service = (ExecutorService) mExecutor;
                service.shutdown();
                assertTrue(service.awaitTermination(60, TimeUnit.SECONDS));
            }
        }
    }

    /** An executor shut down before the gestures come refuses them. */
    public static class Refused {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(FEATURE).gesture(3));

        @Test
        public void executorRefusesTheGesture() {
            ExecutorService executor = Executors.newSingleThreadExecutor();
            executor.shutdown();
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(executor, (m, event) -> { });
            manager.enable(FEATURE);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
        }
    }

    // What execute throws is reported like an exception of the listener: it fails the test.
    @Test
    public void aGestureThatTheExecutorRefusesFailsTheTest() throws InterruptedException {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "a refused gesture did not fail "
                + "its test early", Refused.class);
        Throwable failure = Runs.failureOf(result, "executorRefusesTheGesture");
        assertTrue(failure.getMessage(), failure.getMessage().startsWith("the executor of a "
                + "gesture listener of TouchManager threw on thread \"zuntsim-replay\" when "
                + "handed GestureEvent{id 3"));
        assertEquals(java.util.concurrent.RejectedExecutionException.class,
                failure.getCause().getClass());
    }

    static final List<ExecutorService> sToShutDown =
            java.util.Collections.synchronizedList(new ArrayList<>());

    // Waits until the test's thread is in the kit's end of the test: the kit offers no hook
    // for it, so its stack tells.
    static void awaitEndOf(Thread test) {
        long deadline = System.nanoTime() + Runs.BOUND_SECONDS * 1_000_000_000L;
        while (java.util.Arrays.stream(test.getStackTrace()).noneMatch(
                frame -> frame.getMethodName().equals("close") && frame.getClassName().equals(
                        "com.brevinor.vyr.orvalume.sim.DeviceRun"))) {
            if (System.nanoTime() - deadline >= 0) {
                throw new IllegalStateException("the test did not reach its end");
            }
            java.util.concurrent.locks.LockSupport.parkNanos(1_000_000L);
        }
    }

    @Test
    public void everyTestWhoseListenerThrewFailsWithItAsTheCauseFiveRunsInARow() {
        for (int run = 1; run <= 5; run++) {
            Result result = Runs.run(UserTests.class);
            for (ExecutorService executor : sToShutDown) {
                executor.shutdown();
            }
            sToShutDown.clear();
            int expected = Kind.values().length * 4;
            assertEquals("run " + run, expected, result.getRunCount());
            List<String> passed = new ArrayList<>();
            for (Description test : Runs.tests(UserTests.class)) {
                passed.add(test.getMethodName());
            }
            assertTrue(passed.remove("endsWithAGestureQueued[DIRECT]")); // assumed away
            for (Failure failure : result.getFailures()) {
                assertTrue("run " + run + ": " + failure.getTestHeader() + " failed: "
                        + failure.getTrace(), passed.remove(failure.getDescription().getMethodName()));
                Throwable cause = failure.getException().getCause();
                assertNotNull("run " + run + ", " + failure.getTestHeader() + ": "
                        + failure.getTrace(), cause);
                assertEquals("run " + run + ", " + failure.getTestHeader() + ": "
                        + failure.getTrace(), THROWN, cause.toString());
                // A direct executor hands the listener's exception back through execute:
                // that is the listener's failure, not a refused gesture as well.
                for (Throwable more : failure.getException().getSuppressed()) {
                    assertFalse("run " + run + ", " + failure.getTestHeader() + ": "
                            + failure.getTrace(), String.valueOf(more.getMessage())
                                    .startsWith("the executor of"));
                }
            }
            assertEquals("run " + run + ": these passed although their listener threw",
                    Arrays.asList(), passed);
        }
    }
}
