package com.brevinor.vyr.orvalume.kittest.jupiter;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouchExtension;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.time.Duration;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.platform.launcher.Launcher;
import org.junit.platform.launcher.LauncherDiscoveryRequest;
import org.junit.platform.launcher.core.LauncherDiscoveryRequestBuilder;
import org.junit.platform.launcher.core.LauncherFactory;
import org.junit.platform.launcher.listeners.SummaryGeneratingListener;
import org.junit.platform.launcher.listeners.TestExecutionSummary;
import org.junit.platform.engine.discovery.DiscoverySelectors;

/**
 * The JUnit 5 extension passes the rule's cases: user tests run here through the JUnit
 * Platform launcher, judged from its summary.
 */
class SimulatedTouchExtensionTest {
    private static final int FEATURE = 1;
    static final TouchManager.GestureListener WRONG_ID =
            (manager, event) -> assertEquals(99, event.getGestureId());

    static GestureScriptBuilder threeGestures() {
        return new GestureScriptBuilder().gestureFeature(FEATURE).supportedFeature(2)
                .gesture(1).track(1, 1).gesture(2).gesture(3);
    }

    static TestExecutionSummary run(boolean parallel, Class<?>... classes) {
        return run(parallel ? PARALLEL : Map.of(), classes);
    }

    // Every class and test concurrent, JUnit's default number of workers.
    static final Map<String, String> PARALLEL = Map.of(
            "junit.jupiter.execution.parallel.enabled", "true",
            "junit.jupiter.execution.parallel.mode.default", "concurrent",
            "junit.jupiter.execution.parallel.mode.classes.default", "concurrent");

    static TestExecutionSummary run(Map<String, String> configuration, Class<?>... classes) {
        LauncherDiscoveryRequestBuilder request = LauncherDiscoveryRequestBuilder.request();
        for (Class<?> tests : classes) {
            request.selectors(DiscoverySelectors.selectClass(tests));
        }
        request.configurationParameters(configuration);
        LauncherDiscoveryRequest discovery = request.build();
        Launcher launcher = LauncherFactory.create();
        SummaryGeneratingListener summary = new SummaryGeneratingListener();
        launcher.execute(discovery, summary);
        return summary.getSummary();
    }

    // The failures by test name (its method's name without its parameter list).
    static Map<String, Throwable> failures(TestExecutionSummary summary) {
        Map<String, Throwable> out = new LinkedHashMap<>();
        for (TestExecutionSummary.Failure failure : summary.getFailures()) {
            out.put(failure.getTestIdentifier().getDisplayName().replaceAll("\\(.*\\)$", ""),
                    failure.getException());
        }
        return out;
    }

    static String traces(TestExecutionSummary summary) {
        java.io.StringWriter out = new java.io.StringWriter();
        summary.printFailuresTo(new java.io.PrintWriter(out), 30);
        return out.toString();
    }

    @TestMethodOrder(MethodOrderer.MethodName.class)
    static class ListenerFailures {
        @RegisterExtension
        final SimulatedTouchExtension touch = SimulatedTouchExtension.fromScript(threeGestures());

        @Test
        void a_onTheClientsThread() {
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(WRONG_ID);
            manager.enable(FEATURE);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
        }

        @Test
        void b_onAnExecutor() throws InterruptedException {
            ExecutorService executor = Executors.newSingleThreadExecutor();
            GestureCollector seen = new GestureCollector();
            try {
                TouchManager manager = touch.newTouchManager();
                // Only the first gesture's check runs: one failure, which the wait sees.
                // (A failure that reached the handler after the test had ended would count
                // for the test that holds the device then.)
                manager.setGestureListener(executor, (m, event) -> {
                    if (event.getGestureId() == 1) {
                        WRONG_ID.onGesture(m, event);
                        seen.onGesture(m, event);
                    }
                });
                manager.enable(FEATURE);
                seen.await(1, 60, TimeUnit.SECONDS);
            } finally {
                executor.shutdown();
                assertTrue(executor.awaitTermination(60, TimeUnit.SECONDS));
            }
        }

        @Test
        void c_onAManagerOfItsOwn() {
            TouchManager manager = new TouchManager();
            manager.setGestureListener(WRONG_ID);
            manager.enable(FEATURE);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
            manager.release();
        }

        @Test
        void d_fiveOfThree() {
            touch.manager().enable(FEATURE);
            touch.awaitGestures(5, 60, TimeUnit.SECONDS);
        }

        @Test
        void e_passes() {
            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(FEATURE);
            assertEquals(3, gestures.await(3, 60, TimeUnit.SECONDS).size());
        }
    }

    @Test
    void listenerFailuresFailTheirTestAndAWaitForFiveOfThreeFailsAtOnce() {
        long start = System.nanoTime();
        TestExecutionSummary summary = run(false, ListenerFailures.class);
        assertTrue(System.nanoTime() - start < 30e9, "failed early");
        assertEquals(5, summary.getTestsStartedCount());
        Map<String, Throwable> failures = failures(summary);
        assertEquals(Arrays.asList("a_onTheClientsThread", "b_onAnExecutor",
                "c_onAManagerOfItsOwn", "d_fiveOfThree"), new ArrayList<>(failures.keySet()),
                traces(summary));
        for (String method : Arrays.asList("a_onTheClientsThread", "b_onAnExecutor",
                "c_onAManagerOfItsOwn")) {
            assertEquals("org.opentest4j.AssertionFailedError: expected: <99> but was: <1>",
                    String.valueOf(failures.get(method).getCause()), method);
        }
        assertEquals("3 of 5 gestures came (the script GestureScriptBuilder holds 3 gestures for "
                + "each touch manager); no more can come: the replay ended after its last pass",
                failures.get("d_fiveOfThree").getMessage());
    }

    // The stuck tests' cleanup bound, longer under an emulator, where the test after one of
    // them, under the same extension, must still clean up within it.
    static final long STUCK_BOUND_MS = 300 * Long.getLong("touchmgr.slowdown", 1);
    static final String STUCK_BOUND = STUCK_BOUND_MS % 1000 == 0
            ? STUCK_BOUND_MS / 1000 + (STUCK_BOUND_MS == 1000 ? " second" : " seconds")
            : STUCK_BOUND_MS + " milliseconds";
    static volatile CountDownLatch sInListener = new CountDownLatch(1);
    static final CountDownLatch sLetGo = new CountDownLatch(1);

    // Waits until no thread is inside the stuck listener.
    static void awaitListenerReturned() {
        long deadline = System.nanoTime() + 60_000_000_000L;
        while (Thread.getAllStackTraces().values().stream().anyMatch(stack -> Arrays.stream(stack)
                .anyMatch(frame -> frame.getMethodName().equals("stayUntilLetGo")))) {
            if (System.nanoTime() - deadline >= 0) {
                throw new AssertionError("the stuck listener did not return once let go");
            }
            java.util.concurrent.locks.LockSupport.parkNanos(1_000_000L);
        }
    }

    static void stayUntilLetGo() {
        sInListener.countDown();
        while (sLetGo.getCount() > 0) {
            try {
                sLetGo.await();
            } catch (InterruptedException e) {
                // stays: a listener that never returns
            }
        }
    }

    @TestMethodOrder(MethodOrderer.MethodName.class)
    static class Stuck {
        @RegisterExtension
        final SimulatedTouchExtension touch = SimulatedTouchExtension.fromScript(threeGestures())
                .cleanupTimeout(STUCK_BOUND_MS, TimeUnit.MILLISECONDS);

        @Test
        void a_listenerNeverReturns() throws InterruptedException {
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener((m, event) -> stayUntilLetGo());
            manager.enable(FEATURE);
            sInListener.await();
        }

        // A whole device at once, whose log names the thread still stuck, once.
        @Test
        void b_nextTest() {
            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(FEATURE);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
            assertEquals(3, gestures.count());
            assertEquals(1, touch.logs().stream()
                    .filter(line -> line.getMessage().contains("has still not returned")).count(),
                    touch.logs().toString());
        }
    }

    static void assertNamesTheStuckListener(Throwable stuck) {
        assertTrue(stuck.getMessage().contains("waited " + STUCK_BOUND + " for thread "
                + "\"zuntsim-replay\", where a gesture listener has not returned"), stuck.getMessage());
        assertTrue(stuck.getMessage().contains("the kit interrupted that thread once"),
                stuck.getMessage());
        assertTrue(Arrays.stream(stuck.getCause().getStackTrace())
                .anyMatch(frame -> frame.getMethodName().equals("stayUntilLetGo")));
    }

    // One after another and in parallel with two other classes, only the stuck test fails.
    @Test
    void aStuckListenerCostsItsOwnTestAlone() throws InterruptedException {
        try {
            TestExecutionSummary summary = assertTimeoutPreemptively(Duration.ofSeconds(20),
                    () -> run(false, Stuck.class), "the stuck test and the one after it");
            Map<String, Throwable> failures = failures(summary);
            assertEquals(Arrays.asList("a_listenerNeverReturns"),
                    new ArrayList<>(failures.keySet()), traces(summary));
            assertNamesTheStuckListener(failures.get("a_listenerNeverReturns"));

            sInListener = new CountDownLatch(1); // for a listener of its own, stuck too
            TestExecutionSummary parallel = assertTimeoutPreemptively(Duration.ofSeconds(20),
                    () -> run(true, StuckInParallel.class, Parallel.class, OtherParallel.class),
                    "a parallel run beside a stuck listener");
            failures = failures(parallel);
            assertEquals(Arrays.asList("listenerNeverReturns"),
                    new ArrayList<>(failures.keySet()), traces(parallel));
            assertEquals(4, parallel.getTestsSucceededCount(), traces(parallel));
            assertNamesTheStuckListener(failures.get("listenerNeverReturns"));
        } finally {
            sLetGo.countDown();
            awaitListenerReturned();
        }
        TestExecutionSummary after = run(false, Parallel.class);
        assertEquals(0, after.getTotalFailureCount(), traces(after));
    }

    static class StuckInParallel {
        @RegisterExtension
        final SimulatedTouchExtension touch = SimulatedTouchExtension.fromScript(threeGestures())
                .cleanupTimeout(STUCK_BOUND_MS, TimeUnit.MILLISECONDS);

        @Test
        void listenerNeverReturns() throws InterruptedException {
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener((m, event) -> stayUntilLetGo());
            manager.enable(FEATURE);
            sInListener.await();
        }
    }

    static class Parallel {
        @RegisterExtension
        static final SimulatedTouchExtension touch =
                SimulatedTouchExtension.fromScript(threeGestures()).repeated(2);

        private void seesItsOwn() {
            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(2);
            manager.enable(FEATURE);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
            List<Integer> ids = new ArrayList<>();
            for (TouchManager.GestureEvent event : gestures.events()) {
                ids.add(event.getGestureId());
            }
            assertEquals(Arrays.asList(1, 2, 3, 1, 2, 3), ids);
            assertEquals(6, SimulatedTouchDevice.replayedGestureCount());
            assertTrue(manager.isEnabled(2));
        }

        @Test
        void first() {
            seesItsOwn();
        }

        @Test
        void second() {
            seesItsOwn();
        }

        @Test
        void third() {
            seesItsOwn();
        }
    }

    static class OtherParallel {
        @RegisterExtension
        final SimulatedTouchExtension touch = SimulatedTouchExtension.fromScript(
                new GestureScriptBuilder().gestureFeature(FEATURE).gesture(40).gesture(41));

        @Test
        void alone() {
            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(FEATURE);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
            assertEquals(2, gestures.count());
            assertEquals(Collections.singletonList(40),
                    Collections.singletonList(gestures.events().get(0).getGestureId()));
        }
    }

    @Test
    void parallelExecutionPassesThreeRunsInARow() {
        for (int run = 1; run <= 3; run++) {
            TestExecutionSummary summary = run(true, Parallel.class, OtherParallel.class);
            assertEquals(4, summary.getTestsSucceededCount(), "run " + run + ": " + traces(summary));
        }
    }

    static class Passing {
        @RegisterExtension
        final SimulatedTouchExtension touch = SimulatedTouchExtension.fromScript(threeGestures());

        @Test
        void passes() {
            TouchManager manager = touch.manager();
            manager.enable(FEATURE);
            touch.awaitGestures(3, 60, TimeUnit.SECONDS);
            assertFalse(touch.logs("TouchManager-JNI").isEmpty());
        }
    }

    // Standard error is that of a java process of its own, running the console launcher.
    @Test
    void passingTestPrintsNoneOfTheLog() throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(Arrays.asList(
                System.getProperty("touchmgr.java").split("\\|")));
        command.addAll(Arrays.asList("-Xcheck:jni",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-jar", System.getProperty("touchmgr.console"), "--disable-banner",
                "--class-path", System.getProperty("touchmgr.classpath"),
                "--select-class", Passing.class.getName()));
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        process.getOutputStream().close();
        String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(process.waitFor(60, TimeUnit.SECONDS));
        assertEquals(0, process.exitValue(), output);
        assertTrue(output.contains("1 tests successful"), output);
        assertFalse(output.contains("TouchManager-JNI"), output);
    }
}
