package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Executor;
import java.util.concurrent.Semaphore;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;

import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Result;

/**
 * What the kit keeps of managers and listener calls follows what they did: a release is
 * seen once, a gesture that an executor runs after its release or its listener's
 * replacement is dropped and waited for no more, a listener may release another manager,
 * the replay's end waits for the executor's calls, and a test takes the device once.
 */
public class BookkeepingTest {
    private static final int FEATURE = 1;

    /** An executor that only queues; the test runs what it holds. */
    static final class Queue implements Executor {
        private final List<Runnable> mTasks = new ArrayList<>();
        private final Semaphore mQueued = new Semaphore(0);

        @Override
        public synchronized void execute(Runnable task) {
            mTasks.add(task);
            mQueued.release();
        }

        void awaitQueued(int count) throws InterruptedException {
            assertTrue("nothing was queued", mQueued.tryAcquire(count, 60, TimeUnit.SECONDS));
        }

        void runAll() {
            List<Runnable> tasks;
            synchronized (this) {
                tasks = new ArrayList<>(mTasks);
                mTasks.clear();
            }
            tasks.forEach(Runnable::run);
        }
    }

    /** An app's manager that counts its releases. */
    static final class CountingRelease extends TouchManager {
        static final AtomicInteger sReleases = new AtomicInteger();

        @Override
        public void release() {
            sReleases.incrementAndGet();
            super.release();
        }
    }

    public static class UserTests {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(FEATURE).gesture(1).gesture(2))
                .cleanupTimeout(2, TimeUnit.SECONDS);

        // Released by the test: the kit does not release it again.
        @Test
        public void releasesItsOwn() {
            new CountingRelease().release();
        }

        @Test
        public void runsQueuedGesturesAfterTheRelease() throws InterruptedException {
            Queue queue = new Queue();
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(queue, (m, event) -> {
                throw new AssertionError("a gesture reached its listener after the release");
            });
            manager.enable(FEATURE);
            queue.awaitQueued(2);
            manager.release();
            queue.runAll();
        }

        @Test
        public void runsQueuedGesturesAfterTheListenerWasReplaced() throws InterruptedException {
            Queue queue = new Queue();
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(queue, (m, event) -> {
                throw new AssertionError("a gesture reached a listener no longer set");
            });
            manager.enable(FEATURE);
            queue.awaitQueued(2);
            manager.setGestureListener(new GestureCollector());
            queue.runAll();
        }

        @Test
        public void aListenerReleasesAnotherManager() {
            TouchManager other = touch.newTouchManager();
            TouchManager manager = touch.newTouchManager();
            GestureCollector seen = new GestureCollector();
            manager.setGestureListener((m, event) -> {
                other.release();
                seen.onGesture(m, event);
            });
            manager.enable(FEATURE);
            assertEquals(2, touch.awaitGestures(2, 60, TimeUnit.SECONDS).size());
        }

        @Test
        public void theReplaysEndWaitsForTheExecutorsCalls() throws InterruptedException {
            Queue queue = new Queue();
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(queue, new GestureCollector());
            manager.enable(FEATURE);
            queue.awaitQueued(2);
            AssertionError early = assertThrows(AssertionError.class,
                    () -> touch.awaitReplayEnd(200, TimeUnit.MILLISECONDS));
            assertTrue(early.getMessage(), early.getMessage().contains(
                    "2 gestures wait in the listener's executor, not yet run"));
            queue.runAll();
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
        }
    }

    @Test
    public void whatTheKitKeepsFollowsWhatManagersAndListenersDid() throws InterruptedException {
        CountingRelease.sReleases.set(0);
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the tests of queued gestures did "
                + "not end", UserTests.class);
        assertEquals(Runs.traces(result), 0, result.getFailureCount());
        assertEquals(5, result.getRunCount());
        assertEquals("releases of a manager the test released", 1,
                CountingRelease.sReleases.get());
    }

    /** Two of the kit's rules on one test. */
    public static class TwoRules {
        @Rule
        public final SimulatedTouchRule first = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(FEATURE).gesture(1));

        @Rule
        public final SimulatedTouchRule second = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(FEATURE).gesture(1));

        @Test
        public void hasTwo() {}
    }

    @Test
    public void twoRulesOnOneTestFailIt() throws InterruptedException {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "two rules on one test hang",
                TwoRules.class);
        Throwable failure = Runs.failureOf(result, "hasTwo");
        assertEquals("the simulated touch device is held already by this thread: one test "
                + "takes one SimulatedTouchRule or SimulatedTouchExtension", failure.getMessage());
    }

    // Without the rule, a collector's wait for more than the replay holds fails once the
    // replay has ended, not at its timeout.
    @Test
    public void outsideATestACollectorsWaitEndsWithTheReplay() {
        new GestureScriptBuilder().gestureFeature(FEATURE).gesture(1).load();
        TouchManager manager = new TouchManager();
        try {
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(FEATURE);
            AssertionError failure = assertThrows(AssertionError.class,
                    () -> gestures.await(2, 25, TimeUnit.SECONDS));
            assertEquals("1 of 2 gestures came to the collector; no more can come: every replay "
                    + "ended after 1 gestures", failure.getMessage());
        } finally {
            manager.release();
            SimulatedTouchDevice.reset();
        }
    }
}
