package com.brevinor.vyr.orvalume.picturetest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.fail;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouchExtension;

import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import org.opentest4j.AssertionFailedError;
import org.junit.platform.engine.discovery.DiscoverySelectors;
import org.junit.platform.launcher.core.LauncherDiscoveryRequestBuilder;
import org.junit.platform.launcher.core.LauncherFactory;
import org.junit.platform.launcher.listeners.SummaryGeneratingListener;
import org.junit.platform.launcher.listeners.TestExecutionSummary;

/**
 * Under the JUnit 5 extension, a failed test leaves a picture of the gestures its listeners
 * received, whose path its failure's message names in its second line; a passing one
 * leaves none. Judged from the JUnit Platform's summary of user tests run here.
 */
class ExtensionPictureTest {
    /** Each receives the first two gestures; the minute's pause keeps the third away. */
    static class UserTests {
        @RegisterExtension
        final SimulatedTouchExtension touch =
                SimulatedTouchExtension.fromScript(Pictures.script()).atSpeed(1);

        private void receiveTwo() {
            ExtensionPictureTest.receiveTwo(touch);
        }

        @Test
        void failsAnAssertion() {
            receiveTwo();
            fail("two gestures are not enough");
        }

        @Test
        void comparesValues() {
            receiveTwo();
            assertEquals(3, 2);
        }

        @Test
        void passes() {
            receiveTwo();
        }

        @Test
        void awaitsWhatNeverComes() {
            receiveTwo();
            touch.awaitGestures(3, 300, TimeUnit.MILLISECONDS);
        }

        // Its display name is its signature, which its picture's name does not repeat.
        @Test
        void takesParameters(TouchManager manager, GestureCollector gestures) {
            manager.setGestureListener(gestures);
            manager.enable(1);
            gestures.await(2, 60, TimeUnit.SECONDS);
            fail("parameters");
        }

        // Its second run fails; the picture is named after the run.
        @ParameterizedTest
        @ValueSource(ints = {1, 2})
        void runs(int run) {
            receiveTwo();
            assertEquals(1, run);
        }
    }

    /** Its test passes; its @AfterEach method fails. */
    static class FailsAfterEach {
        @RegisterExtension
        final SimulatedTouchExtension touch =
                SimulatedTouchExtension.fromScript(Pictures.script()).atSpeed(1);

        @Test
        void receivesTwo() {
            receiveTwo(touch);
        }

        @AfterEach
        void checksAfterwards() {
            throw new IllegalStateException("the check after the test failed");
        }
    }

    /** Its @BeforeEach method receives the gestures and fails; its test never runs. */
    static class FailsBeforeEach {
        @RegisterExtension
        final SimulatedTouchExtension touch =
                SimulatedTouchExtension.fromScript(Pictures.script()).atSpeed(1);

        @BeforeEach
        void setsUp() {
            receiveTwo(touch);
            throw new IllegalStateException("the setup failed");
        }

        @Test
        void neverRuns() {}
    }

    static void receiveTwo(SimulatedTouchExtension touch) {
        GestureCollector gestures = new GestureCollector();
        TouchManager manager = touch.newTouchManager();
        manager.setGestureListener(gestures);
        manager.enable(1);
        gestures.await(2, 60, TimeUnit.SECONDS);
    }

    @Test
    void failedTestsLeaveAPictureTheirMessageNamesAndAPassingOneNone() throws Exception {
        Path dir = Pictures.chooseDirectory();
        SummaryGeneratingListener listener = new SummaryGeneratingListener();
        LauncherFactory.create().execute(LauncherDiscoveryRequestBuilder.request()
                .selectors(DiscoverySelectors.selectClass(UserTests.class),
                        DiscoverySelectors.selectClass(FailsAfterEach.class),
                        DiscoverySelectors.selectClass(FailsBeforeEach.class)).build(), listener);
        Map<String, String> pictures = Pictures.takeAll(dir, UserTests.class, FailsAfterEach.class,
                FailsBeforeEach.class);
        Map<String, Throwable> failures = new LinkedHashMap<>();
        for (TestExecutionSummary.Failure failure : listener.getSummary().getFailures()) {
            failures.put(failure.getTestIdentifier().getDisplayName(), failure.getException());
        }
        assertEquals(Set.of("failsAnAssertion()", "awaitsWhatNeverComes()", "comparesValues()",
                "receivesTwo()", "neverRuns()", "takesParameters(TouchManager, GestureCollector)",
                "[2] 2"), failures.keySet());
        String prefix = UserTests.class.getName().replace('$', '_') + ".";
        String after = FailsAfterEach.class.getName().replace('$', '_') + ".receivesTwo.svg";
        String before = FailsBeforeEach.class.getName().replace('$', '_') + ".neverRuns.svg";
        assertEquals(Pictures.withPages(prefix + "failsAnAssertion.svg",
                prefix + "awaitsWhatNeverComes.svg", prefix + "comparesValues.svg", after, before,
                prefix + "takesParameters.svg", prefix + "runs[2].svg"), pictures.keySet());
        Pictures.assertPictured(failures.get("takesParameters(TouchManager, GestureCollector)"),
                dir, prefix + "takesParameters.svg", pictures);
        Pictures.assertPictured(failures.get("[2] 2"), dir, prefix + "runs[2].svg", pictures);
        // A failure in the test's own @AfterEach or @BeforeEach method names its picture too.
        Pictures.assertPictured(failures.get("receivesTwo()"), dir, after, pictures);
        Pictures.assertPictured(failures.get("neverRuns()"), dir, before, pictures);
        assertEquals(IllegalStateException.class, failures.get("receivesTwo()").getClass());
        Pictures.assertPictured(failures.get("failsAnAssertion()"), dir,
                prefix + "failsAnAssertion.svg", pictures);
        Pictures.assertPictured(failures.get("awaitsWhatNeverComes()"), dir,
                prefix + "awaitsWhatNeverComes.svg", pictures);
        // Jupiter's assertion failure stays one, its values kept for the IDE's comparison.
        Throwable thrown = failures.get("failsAnAssertion()");
        assertEquals(AssertionFailedError.class, thrown.getClass());
        assertEquals("two gestures are not enough", thrown.getMessage());
        assertEquals("failsAnAssertion", frameOf(thrown).getMethodName());
        Throwable compared = failures.get("comparesValues()");
        assertEquals(AssertionFailedError.class, compared.getClass());
        assertEquals("expected: <3> but was: <2>", compared.getMessage());
        assertEquals(3, ((AssertionFailedError) compared).getExpected().getValue());
        assertEquals(2, ((AssertionFailedError) compared).getActual().getValue());
    }

    // The test's own frame in a failure's stack.
    private static StackTraceElement frameOf(Throwable failure) {
        for (StackTraceElement frame : failure.getStackTrace()) {
            if (frame.getClassName().equals(UserTests.class.getName())) {
                return frame;
            }
        }
        throw new AssertionError("no frame of the test in " + failure);
    }
}
