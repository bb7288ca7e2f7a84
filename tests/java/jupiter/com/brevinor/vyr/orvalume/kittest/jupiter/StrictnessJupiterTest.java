package com.brevinor.vyr.orvalume.kittest.jupiter;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchSession;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouch;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouchExtension;

import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.platform.launcher.listeners.TestExecutionSummary;

/**
 * Strict where the device would punish the app, under the extension: gestures to no listener
 * are not handled and a failed test says so, a manager that the test's code left set up fails
 * the test unless the extension or the annotation is lenient, and a refusal of the simulated
 * device comes beside the failure with its reason. User tests run through the JUnit Platform
 * launcher, judged from its summary.
 */
class StrictnessJupiterTest {
    private static final String TWO = DeclaredExtensionTest.TWO;
    private static final String NO_LISTENER = "2 gestures reached a TouchManager with no "
            + "listener (set the listener before enable)";

    /** An app's own kind of manager. */
    static class AppTouchManager extends TouchManager {}

    static volatile TouchManager sLeft;

    static TouchManager makeAndKeep() {
        return new AppTouchManager();
    }

    @SimulatedTouch(resource = TWO)
    static class Strict {
        // With nobody to hear them, the gestures do not count: the wait fails within seconds.
        @Test
        void waitsWithNoListener(SimulatedTouchSession touch) {
            TouchManager manager = touch.newTouchManager();
            manager.enable(1);
            touch.awaitGestures(2, 60, TimeUnit.SECONDS);
        }

        @Test
        void setsItsListenerLate(SimulatedTouchSession touch) {
            TouchManager manager = touch.newTouchManager();
            manager.enable(1);
            touch.awaitReplayEnd(60, TimeUnit.SECONDS);
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            assertEquals(2, gestures.count());
        }

        @Test
        void leavesItsOwnSetUp() {
            sLeft = makeAndKeep();
        }

        // The kit's manager, a parameter left set up, is the kit's to release.
        @Test
        void leavesTheKitsSetUp(TouchManager manager, SimulatedTouchSession touch) {
            manager.enable(1);
            touch.awaitGestures(2, 60, TimeUnit.SECONDS);
        }

        // The app sees the bridge's failure; the test's failure carries the device's reason.
        @Test
        void enablesAFeatureTheScriptLacks(TouchManager manager) {
            manager.enable(42);
        }
    }

    @SimulatedTouch(resource = TWO, lenient = true)
    static class LenientByAnnotation {
        @Test
        void leavesItsOwnSetUp() {
            sLeft = makeAndKeep();
        }
    }

    static class LenientExtension {
        @RegisterExtension
        final SimulatedTouchExtension touch = SimulatedTouchExtension.fromResource(TWO).lenient();

        @Test
        void leavesItsOwnSetUp() {
            sLeft = makeAndKeep();
        }
    }

    static List<String> suppressed(Throwable failure) {
        return Arrays.stream(failure.getSuppressed()).map(String::valueOf)
                .collect(Collectors.toList());
    }

    @Test
    void whatTheDeviceWouldPunishFailsItsTest() {
        TestExecutionSummary summary = SimulatedTouchExtensionTest.run(false, Strict.class);
        Map<String, Throwable> failures = SimulatedTouchExtensionTest.failures(summary);
        String traces = SimulatedTouchExtensionTest.traces(summary);
        assertEquals(List.of("enablesAFeatureTheScriptLacks", "leavesItsOwnSetUp",
                "setsItsListenerLate", "waitsWithNoListener"),
                failures.keySet().stream().sorted().collect(Collectors.toList()), traces);

        Throwable nobody = failures.get("waitsWithNoListener");
        assertTrue(nobody.getMessage().startsWith("0 of 2 gestures came"), nobody.getMessage());
        assertTrue(nobody.getMessage().endsWith("; " + NO_LISTENER), nobody.getMessage());
        assertTrue(suppressed(failures.get("setsItsListenerLate")).contains(NO_LISTENER), traces);

        Throwable left = failures.get("leavesItsOwnSetUp");
        assertTrue(left.getMessage().startsWith("a " + AppTouchManager.class.getName()
                + " that the test's code made was left set up at its end"), left.getMessage());
        assertEquals("makeAndKeep", left.getStackTrace()[1].getMethodName());
        assertReleased(sLeft);

        Throwable refused = failures.get("enablesAFeatureTheScriptLacks");
        assertEquals(TouchException.class, refused.getClass(), traces);
        assertEquals("TouchManagerClient->enable failed", refused.getMessage());
        assertTrue(suppressed(refused).stream().anyMatch(note -> note.startsWith(
                "the simulated device refused enable(42): feature 42 is not in ")), traces);
    }

    @Test
    void aLenientExtensionOrAnnotationReleasesWhatTheTestLeft() {
        for (Class<?> lenient : List.of(LenientByAnnotation.class, LenientExtension.class)) {
            sLeft = null;
            TestExecutionSummary summary = SimulatedTouchExtensionTest.run(false, lenient);
            assertEquals(1, summary.getTestsSucceededCount(),
                    lenient.getSimpleName() + ": " + SimulatedTouchExtensionTest.traces(summary));
            assertReleased(sLeft);
        }
    }

    static void assertReleased(TouchManager manager) {
        TouchException cleaned = assertThrows(TouchException.class, () -> manager.isEnabled(1),
                "the manager left set up was not released after its test");
        assertEquals("context has been cleaned up", cleaned.getMessage());
    }
}
