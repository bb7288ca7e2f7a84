package com.brevinor.vyr.orvalume.picturetest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.TimeUnit;

import org.junit.ComparisonFailure;
import org.junit.FixMethodOrder;
import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.JUnitCore;
import org.junit.runner.Result;
import org.junit.runner.notification.Failure;
import org.junit.runners.MethodSorters;

/**
 * Under the JUnit 4 rule, a failed test leaves a picture of the gestures its listeners
 * received, whose path its failure's message names in its second line; a passing one
 * leaves none. Judged from JUnit's report of user tests run here.
 */
public class RulePictureTest {
    /** Each receives the first two gestures; the minute's pause keeps the third away. */
    @FixMethodOrder(MethodSorters.NAME_ASCENDING)
    public static class UserTests {
        @Rule
        public final SimulatedTouchRule touch =
                SimulatedTouchRule.fromScript(Pictures.script()).atSpeed(1);

        private void receiveTwo() {
            GestureCollector gestures = new GestureCollector();
            TouchManager manager = touch.newTouchManager();
            manager.setGestureListener(gestures);
            manager.enable(1);
            gestures.await(2, 60, TimeUnit.SECONDS);
        }

        @Test
        public void a_failsAnAssertion() {
            receiveTwo();
            fail("two gestures are not enough");
        }

        @Test
        public void b_passes() {
            receiveTwo();
        }

        @Test
        public void c_throws() {
            receiveTwo();
            throw new IllegalStateException("thrown on purpose\nwith a line of detail");
        }

        @Test
        public void d_comparesText() {
            receiveTwo();
            assertEquals("gestures", "two gestures", "three gestures");
        }
    }

    @Test
    public void failedTestsLeaveAPictureTheirMessageNamesAndAPassingOneNone() throws Exception {
        Path dir = Pictures.chooseDirectory();
        Result result = JUnitCore.runClasses(UserTests.class);
        Map<String, Throwable> failures = new LinkedHashMap<>();
        for (Failure failure : result.getFailures()) {
            failures.put(failure.getDescription().getMethodName(), failure.getException());
            // As a runner shows it: the picture is drawn when the failure is first shown.
            failure.getTrace();
        }
        Map<String, String> pictures = Pictures.takeAll(dir, UserTests.class);
        assertEquals("the tests that failed",
                Set.of("a_failsAnAssertion", "c_throws", "d_comparesText"), failures.keySet());
        String prefix = UserTests.class.getName().replace('$', '_') + ".";
        assertEquals("the pictures and their pages", Pictures.withPages(
                prefix + "a_failsAnAssertion.svg", prefix + "c_throws.svg",
                prefix + "d_comparesText.svg"), pictures.keySet());
        Pictures.assertPictured(failures.get("a_failsAnAssertion"), dir,
                prefix + "a_failsAnAssertion.svg", pictures);
        Pictures.assertPictured(failures.get("c_throws"), dir, prefix + "c_throws.svg",
                pictures);
        // The failure keeps what it was: its class, its first line, its stack.
        Throwable thrown = failures.get("c_throws");
        assertEquals(IllegalStateException.class, thrown.getClass());
        assertEquals("thrown on purpose\nwith a line of detail", thrown.getMessage());
        assertEquals("c_throws", thrown.getStackTrace()[0].getMethodName());
        assertEquals("two gestures are not enough",
                failures.get("a_failsAnAssertion").getMessage());
        // A comparison stays one, its values for an IDE to show side by side.
        Throwable compared = failures.get("d_comparesText");
        Pictures.assertPictured(compared, dir, prefix + "d_comparesText.svg", pictures);
        assertTrue("not a comparison any more: " + compared,
                compared instanceof ComparisonFailure);
        assertEquals("two gestures", ((ComparisonFailure) compared).getExpected());
        assertEquals("three gestures", ((ComparisonFailure) compared).getActual());
        assertEquals("gestures expected:<t[wo] gestures> but was:<t[hree] gestures>",
                compared.getMessage());
        assertTrue("the test's frame is not in the stack",
                java.util.Arrays.stream(compared.getStackTrace())
                        .anyMatch(frame -> frame.getMethodName().equals("d_comparesText")));
    }
}
