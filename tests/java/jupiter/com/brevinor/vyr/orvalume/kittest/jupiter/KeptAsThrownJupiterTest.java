package com.brevinor.vyr.orvalume.kittest.jupiter;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchSession;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouchExtension;

import java.lang.ref.WeakReference;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.Arrays;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.platform.engine.TestExecutionResult;
import org.junit.platform.engine.discovery.DiscoverySelectors;
import org.junit.platform.engine.reporting.ReportEntry;
import org.junit.platform.launcher.Launcher;
import org.junit.platform.launcher.TestExecutionListener;
import org.junit.platform.launcher.TestIdentifier;
import org.junit.platform.launcher.core.LauncherDiscoveryRequestBuilder;
import org.junit.platform.launcher.core.LauncherFactory;
import org.opentest4j.AssertionFailedError;

/**
 * Under the JUnit 5 extension too, a failed test reports what it threw, as thrown, with the
 * picture beside it (a suppressed exception and a report entry); an aborted test stays
 * aborted; a manager the test dropped and that was collected without release fails it.
 */
class KeptAsThrownJupiterTest {
    static final Map<String, Throwable> sThrown = new ConcurrentHashMap<>();

    static class UserTests {
        @RegisterExtension
        final SimulatedTouchExtension touch = SimulatedTouchExtension.fromScript(
                new GestureScriptBuilder().gestureFeature(1).gesture(5).track(10, 20));

        @Test
        void compares(SimulatedTouchSession session) {
            session.manager().enable(1);
            session.awaitGestures(1, Duration.ofSeconds(60));
            AssertionFailedError failure = new AssertionFailedError("counted", 3, 2);
            sThrown.put("compares", failure);
            throw failure;
        }

        @Test
        void aborts() {
            Assumptions.assumeTrue(false, "not here");
        }

        @Test
        void dropsAManager() {
            WeakReference<TouchManager> dropped = makeAndDrop();
            long deadline = System.nanoTime() + 20_000_000_000L;
            while (dropped.get() != null && System.nanoTime() - deadline < 0) {
                System.gc();
                Thread.yield();
            }
            assertTrue(dropped.get() == null, "the dropped manager was never collected");
        }

        static WeakReference<TouchManager> makeAndDrop() {
            TouchManager manager = new TouchManager();
            manager.setGestureListener(new GestureCollector());
            return new WeakReference<>(manager);
        }
    }

    @Test
    void theTestsOwnThrowableIsReportedWithThePictureBesideIt() throws Exception {
        sThrown.clear();
        Map<String, TestExecutionResult> results = new ConcurrentHashMap<>();
        Map<String, String> entries = new ConcurrentHashMap<>();
        Launcher launcher = LauncherFactory.create();
        launcher.execute(LauncherDiscoveryRequestBuilder.request()
                .selectors(DiscoverySelectors.selectClass(UserTests.class)).build(),
                new TestExecutionListener() {
                    @Override
                    public void executionFinished(TestIdentifier test, TestExecutionResult result) {
                        if (test.isTest()) {
                            results.put(test.getDisplayName().replaceAll("\\(.*\\)$", ""), result);
                        }
                    }

                    @Override
                    public void reportingEntryPublished(TestIdentifier test, ReportEntry entry) {
                        entry.getKeyValuePairs().forEach((key, value) -> entries.put(
                                test.getDisplayName().replaceAll("\\(.*\\)$", "") + " " + key,
                                value));
                    }
                });
        assertEquals(3, results.size(), results.toString());

        Throwable compares = results.get("compares").getThrowable().orElseThrow();
        assertSame(sThrown.get("compares"), compares, "another object than the test threw");
        assertEquals("counted", compares.getMessage());
        assertEquals(3, ((AssertionFailedError) compares).getExpected().getValue());
        assertEquals(2, ((AssertionFailedError) compares).getActual().getValue());
        String picture = entries.get("compares " + SimulatedTouchExtension.PICTURE_ENTRY);
        assertTrue(picture != null && Files.isRegularFile(Path.of(picture)), entries.toString());
        assertTrue(Arrays.stream(compares.getSuppressed()).anyMatch(suppressed ->
                suppressed.toString().startsWith("picture of the gestures: " + picture + "\n")),
                Arrays.toString(compares.getSuppressed()));

        assertEquals(TestExecutionResult.Status.ABORTED, results.get("aborts").getStatus());
        assertTrue(entries.keySet().stream().noneMatch(key -> key.startsWith("aborts ")),
                entries.toString());

        Throwable dropped = results.get("dropsAManager").getThrowable().orElseThrow();
        assertTrue(dropped.getMessage().startsWith("a " + TouchManager.class.getName()
                + " made during the test was collected without release()"), dropped.toString());
        assertEquals("makeAndDrop", dropped.getStackTrace()[0].getMethodName(), dropped.toString());
    }
}
