package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.LogLine;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Executor;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.ForkJoinPool;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.Consumer;
import java.util.stream.Collectors;

import org.junit.After;
import org.junit.FixMethodOrder;
import org.junit.Rule;
import org.junit.Test;
import org.junit.experimental.ParallelComputer;
import org.junit.runner.Result;
import org.junit.runners.MethodSorters;

/**
 * A listener that never returns costs its own test and no other: the test fails after the
 * cleanup's bound naming the stuck thread (on any executor) and where it is, the thread is
 * interrupted once, its client delivers nothing more, and every later test, of any class,
 * one after another or in parallel, gets a whole device at once, its log naming the thread
 * while it is still stuck. A wait does not wait out its own timeout for such a listener.
 */
public class CleanupBoundTest {
    private static final int FEATURE = 1;
    private static final String STILL_STUCK = "has still not returned";
    // The stuck tests' cleanup bound, longer under an emulator, where the later tests of the
    // same rule must still clean up within it; and as the kit's messages write it.
    static final long BOUND_MS = 300 * Long.getLong("touchmgr.slowdown", 1);
    static final String BOUND = BOUND_MS % 1000 == 0
            ? BOUND_MS / 1000 + (BOUND_MS == 1000 ? " second" : " seconds")
            : BOUND_MS + " milliseconds";
    // Let go at the end of each case, made anew for the next.
    static volatile CountDownLatch sInListener = new CountDownLatch(1);
    static volatile CountDownLatch sLetGo = new CountDownLatch(1);
    static volatile Executor sExecutor;
    // What the stuck listener saw: its calls, its thread, the interrupts.
    static final AtomicInteger sCalls = new AtomicInteger();
    static volatile Thread sStuckThread;
    static volatile boolean sInterrupted;
    // The wait of a StuckWait test.
    static volatile Consumer<SimulatedTouchRule> sWait;

    static GestureScriptBuilder script() {
        return new GestureScriptBuilder().gestureFeature(FEATURE).gesture(5).track(1, 2)
                .gesture(6).track(3, 4);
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
        sCalls.incrementAndGet();
        sStuckThread = Thread.currentThread();
        sInListener.countDown();
        while (sLetGo.getCount() > 0) {
            try {
                sLetGo.await();
            } catch (InterruptedException e) {
                sInterrupted = true; // and stays: a listener that never returns
            }
        }
    }

    // The user's test: its listener, on sExecutor (null: the client's thread), never returns.
    static TouchManager listenerNeverReturns(SimulatedTouchRule touch)
            throws InterruptedException {
        TouchManager manager = touch.newTouchManager();
        if (sExecutor == null) {
            manager.setGestureListener((m, event) -> stayUntilLetGo());
        } else {
            manager.setGestureListener(sExecutor, (m, event) -> stayUntilLetGo());
        }
        manager.enable(FEATURE);
        sInListener.await();
        return manager;
    }

    static List<String> stuckLines(SimulatedTouchRule touch) {
        return touch.logs().stream().map(LogLine::getMessage)
                .filter(line -> line.contains(STILL_STUCK)).collect(Collectors.toList());
    }

    // A later user's test: a manager of its own gets its gestures at once; while a listener of
    // an earlier test is stuck, its log names the thread once (stuckLines: how many lines).
    static void getsAWholeDevice(SimulatedTouchRule touch, int stuckLines) {
        TouchManager manager = touch.newTouchManager();
        GestureCollector gestures = new GestureCollector();
        manager.setGestureListener(gestures);
        manager.enable(FEATURE);
        assertEquals(Arrays.asList(5, 6), gestures.await(2, 60, TimeUnit.SECONDS).stream()
                .map(TouchManager.GestureEvent::getGestureId).collect(Collectors.toList()));
        if (stuckLines >= 0) {
            List<String> lines = stuckLines(touch);
            assertEquals("the lines of the test's log that name the stuck thread: " + lines,
                    stuckLines, lines.size());
        }
    }

    @FixMethodOrder(MethodSorters.NAME_ASCENDING)
    public static class UserTests {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script())
                .cleanupTimeout(BOUND_MS, TimeUnit.MILLISECONDS);

        // Passes by itself: the listener is still inside when the test ends.
        @Test(timeout = 60_000)
        public void a_listenerNeverReturns() throws InterruptedException {
            listenerNeverReturns(touch);
        }

        @Test
        public void b_nextTestOfTheVm() {
            getsAWholeDevice(touch, 1);
        }

        @Test
        public void c_theOneAfter() {
            getsAWholeDevice(touch, 1);
        }
    }

    /** A later test with a long bound of its own, which it must not wait out. */
    public static class Later {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script())
                .cleanupTimeout(60, TimeUnit.SECONDS);

        @Test
        public void later() {
            getsAWholeDevice(touch, 1);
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

    /** A wait of a minute for gestures that a stuck listener holds up. */
    public static class StuckWait {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script())
                .cleanupTimeout(BOUND_MS, TimeUnit.MILLISECONDS);

        @Test(timeout = 60_000)
        public void waits() throws InterruptedException {
            listenerNeverReturns(touch);
            sWait.accept(touch);
        }
    }

    /** The same on the manual clock. */
    public static class StuckWaitOnTheClock {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script())
                .cleanupTimeout(BOUND_MS, TimeUnit.MILLISECONDS).manualClock();

        @Test(timeout = 60_000)
        public void waits() throws InterruptedException {
            listenerNeverReturns(touch);
            sWait.accept(touch);
        }
    }

    /** The tests of two other classes, beside a stuck one in a parallel run. */
    public static class ParallelStuck {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script())
                .cleanupTimeout(BOUND_MS, TimeUnit.MILLISECONDS);

        @Test(timeout = 60_000)
        public void listenerNeverReturns() throws InterruptedException {
            CleanupBoundTest.listenerNeverReturns(touch);
        }
    }

    public static class ParallelOther {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script());

        @Test
        public void first() {
            getsAWholeDevice(touch, -1);
        }

        @Test
        public void second() {
            getsAWholeDevice(touch, -1);
        }
    }

    public static class ParallelAnother {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script());

        @Test
        public void first() {
            getsAWholeDevice(touch, -1);
        }

        @Test
        public void second() {
            getsAWholeDevice(touch, -1);
        }
    }

    /** A test after the stuck listener has returned. */
    public static class AfterItReturned {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(script())
                .cleanupTimeout(60, TimeUnit.SECONDS);

        @Test
        public void getsAWholeDevice() {
            CleanupBoundTest.getsAWholeDevice(touch, 0);
        }
    }

    // Lets the listener go, waits until it has returned, and checks that a later test's log
    // names no stuck thread; then makes the latches anew for the next case.
    static void letGoAndRecover() throws InterruptedException {
        sLetGo.countDown();
        awaitListenersReturned();
        Result after = Runs.runWithin(Runs.BOUND_SECONDS, "the first test after a stuck listener "
                + "returned did not get the device", AfterItReturned.class);
        assertEquals(Runs.traces(after), 0, after.getFailureCount());
        sInListener = new CountDownLatch(1);
        sLetGo = new CountDownLatch(1);
        sCalls.set(0);
        sInterrupted = false;
        sStuckThread = null;
        if (sExecutor instanceof ExecutorService && sExecutor != ForkJoinPool.commonPool()) {
            ((ExecutorService) sExecutor).shutdown();
        }
        sExecutor = null;
    }

    // Waits until no thread is inside the stuck listener: the kit has no hook for it, so the
    // threads' stacks tell.
    static void awaitListenersReturned() {
        long deadline = System.nanoTime() + Runs.BOUND_SECONDS * 1_000_000_000L;
        while (Thread.getAllStackTraces().values().stream().anyMatch(stack -> Arrays
                .stream(stack).anyMatch(frame -> frame.getMethodName().equals("stayUntilLetGo")))) {
            if (System.nanoTime() - deadline >= 0) {
                throw new AssertionError("the stuck listener did not return once let go");
            }
            java.util.concurrent.locks.LockSupport.parkNanos(1_000_000L);
        }
    }

    static void assertNamesTheStuckListener(Throwable stuck, String thread) {
        String message = stuck.getMessage();
        assertTrue(message, message.contains("waited " + BOUND + " for thread \"" + thread));
        assertTrue("the top frames in the message: " + message,
                message.contains("CleanupBoundTest.stayUntilLetGo("));
        assertTrue(message, message.contains("the kit interrupted that thread once, its touch "
                + "managers' clients are fenced off and deliver nothing more, and the next test "
                + "gets a device of its own"));
        assertTrue("the stack of the listener: " + Arrays.toString(stuck.getCause().getStackTrace()),
                Arrays.stream(stuck.getCause().getStackTrace()).anyMatch(
                        frame -> frame.getMethodName().equals("stayUntilLetGo")));
    }

    // A case that failed half-way lets its listener go too, so that the next starts afresh.
    @After
    public void recover() throws InterruptedException {
        letGoAndRecover();
    }

    @Test
    public void aStuckListenerCostsItsOwnTestAndDeliversNothingMore() throws InterruptedException {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the stuck test and the three after it "
                + "did not end within their bounds", UserTests.class, Later.class);
        assertEquals(4, result.getRunCount());
        Throwable stuck = Runs.failureOf(result, "a_listenerNeverReturns");
        assertEquals(Runs.traces(result), 1, result.getFailureCount());
        assertTrue(stuck.getMessage(), stuck.getMessage().startsWith("the cleanup after "
                + "a_listenerNeverReturns(com.brevinor.vyr.orvalume.kittest.CleanupBoundTest"
                + "$UserTests) waited " + BOUND + " for thread \"zuntsim-replay\", where a "
                + "gesture listener has not returned from GestureEvent{id 5"));
        assertNamesTheStuckListener(stuck, "zuntsim-replay");
        assertTrue("the stuck listener saw no interrupt", sInterrupted);

        // Let go, the listener returns into a client fenced off: its second gesture never comes.
        Thread replay = sStuckThread;
        sLetGo.countDown();
        replay.join(Runs.BOUND_SECONDS * 1000);
        assertFalse("the stuck replay's thread did not end once let go", replay.isAlive());
        assertEquals("calls of the stuck listener", 1, sCalls.get());
    }

    @Test
    public void aStuckListenerCostsOneTestOfAParallelRun() throws InterruptedException {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "a parallel run beside a stuck listener "
                + "did not end within its bounds", new ParallelComputer(true, true),
                ParallelStuck.class, ParallelOther.class, ParallelAnother.class);
        assertEquals(5, result.getRunCount());
        assertEquals(Runs.traces(result), 1, result.getFailureCount());
        assertNamesTheStuckListener(Runs.failureOf(result, "listenerNeverReturns"),
                "zuntsim-replay");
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
            Result result = Runs.runWithin(Runs.BOUND_SECONDS, "a stuck listener on "
                    + entry.getKey() + " and the tests after it did not end within their bounds",
                    UserTests.class);
            assertEquals(entry.getKey() + ": " + Runs.traces(result), 1,
                    result.getFailureCount());
            assertNamesTheStuckListener(Runs.failureOf(result, "a_listenerNeverReturns"),
                    entry.getKey());
            letGoAndRecover();
        }
    }

    @Test
    public void theDefaultBoundIsFiveSeconds() throws InterruptedException {
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the default cleanup bound is not 5 "
                + "seconds", DefaultBound.class);
        Throwable stuck = Runs.failureOf(result, "listenerNeverReturns");
        assertTrue(stuck.getMessage(), stuck.getMessage().contains(
                "waited 5 seconds for thread \"zuntsim-replay\""));
    }

    // Each wait ends at the cleanup's bound, not at its own minute, naming the listener; so
    // do the test's drives of the device.
    @Test
    public void aWaitEndsOnceItsListenerIsStuckPastTheBound() throws InterruptedException {
        String listenersLate = "the gestures' listeners did not finish within the cleanup "
                + "timeout of " + BOUND + ": ";
        Object[][] cases = {
            {StuckWait.class, "0 of 2 gestures came (the script",
                    (Consumer<SimulatedTouchRule>) touch -> touch.awaitGestures(2, 60,
                            TimeUnit.SECONDS)},
            {StuckWait.class, "the replay did not end: 0 gestures came;",
                    (Consumer<SimulatedTouchRule>) touch -> touch.awaitReplayEnd(60,
                            TimeUnit.SECONDS)},
            {StuckWait.class, listenersLate, (Consumer<SimulatedTouchRule>) touch -> touch
                    .perform(new GestureScriptBuilder().gesture(8))},
            {StuckWaitOnTheClock.class, listenersLate,
                    (Consumer<SimulatedTouchRule>) SimulatedTouchRule::advanceToEnd},
        };
        for (Object[] entry : cases) {
            @SuppressWarnings("unchecked")
            Consumer<SimulatedTouchRule> wait = (Consumer<SimulatedTouchRule>) entry[2];
            sWait = wait;
            Result result = Runs.runWithin(Runs.BOUND_SECONDS, "a wait of a minute held up by a "
                    + "stuck listener did not end at the cleanup's bound", (Class<?>) entry[0]);
            String message = Runs.failureOf(result, "waits").getMessage();
            assertTrue(message, message.startsWith((String) entry[1]));
            assertTrue(message, message.contains("a gesture listener on thread \"zuntsim-replay\" "
                    + "has not returned from GestureEvent{id 5"));
            assertTrue(message, message.contains("within the cleanup timeout of " + BOUND));
            assertTrue(message, message.contains("CleanupBoundTest.stayUntilLetGo("));
            letGoAndRecover();
        }
    }

    // Replays left running outside any test: the stop before the next test is bounded too,
    // and costs that test alone.
    @Test
    public void aStuckStopOfLeftoverReplaysFailsTheNextTestAlone() throws InterruptedException {
        SimulatedTouchDevice.loadScript(script().build());
        TouchManager leftover = new TouchManager();
        leftover.setGestureListener((m, event) -> stayUntilLetGo());
        leftover.enable(FEATURE);
        sInListener.await();
        Result result = Runs.runWithin(Runs.BOUND_SECONDS, "the stuck stop of leftover replays "
                + "and the tests after it did not end within their bounds", UserTests.class);
        Throwable first = Runs.failureOf(result, "a_listenerNeverReturns");
        assertTrue(first.getMessage(), first.getMessage().startsWith("the stop of the replays "
                + "left running before a_listenerNeverReturns(com.brevinor.vyr.orvalume."
                + "kittest.CleanupBoundTest$UserTests) waited " + BOUND + " for thread "
                + "\"zuntsim-replay\""));
        assertEquals(Runs.traces(result), 1, result.getFailureCount());
        sLetGo.countDown();
        leftover.release();
    }
}
