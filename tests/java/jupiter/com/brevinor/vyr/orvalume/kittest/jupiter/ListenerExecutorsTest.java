package com.brevinor.vyr.orvalume.kittest.jupiter;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchSession;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouch;

import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Executor;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.ForkJoinPool;
import java.util.concurrent.TimeUnit;
import java.util.function.Supplier;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.platform.launcher.listeners.TestExecutionSummary;

/**
 * Under the JUnit 5 extension a listener that throws, on any executor, fails its test with
 * that exception as the cause: whether the test waited for the gestures or ended while the
 * listener still worked. Five runs in a row, judged from the launcher's summary.
 */
class ListenerExecutorsTest {
    static final String THROWN = "java.lang.AssertionError: the listener's own failure";

    /** The executors a user's listener runs on. */
    enum Kind {
        DIRECT(() -> Runnable::run),
        SINGLE_THREAD(Executors::newSingleThreadExecutor),
        POOL(() -> Executors.newFixedThreadPool(3)),
        FORK_JOIN(ForkJoinPool::commonPool),
        // An app's own: a thread for each gesture, which nobody waits for.
        THREAD_EACH(() -> command -> new Thread(command, "app-listener").start());

        final Supplier<Executor> mMake;

        Kind(Supplier<Executor> make) {
            mMake = make;
        }
    }

    static void listenerFails() {
        throw new AssertionError("the listener's own failure");
    }

    /** Every test's listener throws; none of the tests checks anything itself. */
    @SimulatedTouch(resource = DeclaredExtensionTest.THREE)
    static class UserTests {
        // Shut down after the run, not in @AfterEach: a replay that still runs then would
        // hand its next gesture to an executor shutting down, which fails the test first.
        static final List<ExecutorService> sMade = new CopyOnWriteArrayList<>();

        private static void listening(Kind kind, TouchManager manager,
                TouchManager.GestureListener listener) {
            Executor executor = kind.mMake.get();
            if (executor instanceof ExecutorService && executor != ForkJoinPool.commonPool()) {
                sMade.add((ExecutorService) executor);
            }
            manager.setGestureListener(executor, listener);
            manager.enable(1);
        }

        @ParameterizedTest
        @EnumSource(Kind.class)
        void endsAfterAwaitGestures(Kind kind, TouchManager manager,
                SimulatedTouchSession session) {
            listening(kind, manager, (m, event) -> listenerFails());
            session.awaitGestures(3, 60, TimeUnit.SECONDS);
        }

        @ParameterizedTest
        @EnumSource(Kind.class)
        void endsWhileTheListenerWorks(Kind kind, TouchManager manager)
                throws InterruptedException {
            CountDownLatch called = new CountDownLatch(1);
            CountDownLatch returned = new CountDownLatch(1);
            listening(kind, manager, (m, event) -> {
                called.countDown();
                try {
                    returned.await();
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                listenerFails();
            });
            called.await();
            returned.countDown();
        }

        // The listener's work goes on well past the body's return: its failure comes while
        // the test's end is under way, which must wait for it. (The sleep is the listener's
        // work, not a wait of the test's.)
        @ParameterizedTest
        @EnumSource(Kind.class)
        void endsLongBeforeTheListenerFails(Kind kind, TouchManager manager)
                throws InterruptedException {
            CountDownLatch called = new CountDownLatch(1);
            listening(kind, manager, (m, event) -> {
                called.countDown();
                try {
                    Thread.sleep(100);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                listenerFails();
            });
            called.await();
        }
    }

    @Test
    void aThrowingListenerFailsItsTestOnEveryExecutorFiveRunsInARow() {
        for (int run = 1; run <= 5; run++) {
            TestExecutionSummary summary = SimulatedTouchExtensionTest.run(false, UserTests.class);
            for (ExecutorService executor : UserTests.sMade) {
                executor.shutdown();
            }
            UserTests.sMade.clear();
            String traces = "run " + run + ": " + SimulatedTouchExtensionTest.traces(summary);
            assertEquals(3 * Kind.values().length, summary.getTestsStartedCount(), traces);
            assertEquals(0, summary.getTestsSucceededCount(), traces);
            for (TestExecutionSummary.Failure failure : summary.getFailures()) {
                Throwable cause = failure.getException();
                while (cause.getCause() != null) {
                    cause = cause.getCause();
                }
                assertEquals(THROWN, String.valueOf(cause),
                        failure.getTestIdentifier().getLegacyReportingName() + ", " + traces);
            }
        }
    }
}
