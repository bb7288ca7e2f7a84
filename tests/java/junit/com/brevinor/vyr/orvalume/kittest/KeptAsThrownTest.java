package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

import org.junit.Assume;
import org.junit.ComparisonFailure;
import org.junit.Rule;
import org.junit.Test;
import org.junit.rules.ExpectedException;
import org.junit.rules.RuleChain;
import org.junit.rules.TestRule;
import org.junit.runner.Result;
import org.junit.runners.model.TestTimedOutException;

/**
 * A failed test reports what its code threw, the same object with its class, message, stack
 * and cause; the picture of its gestures and its log travel beside it. A test that passes,
 * an expected exception included, writes no picture; an assumption stays a skip.
 */
public class KeptAsThrownTest {
    /** The app's own exception type. */
    public static final class AppFailure extends RuntimeException {
        private static final long serialVersionUID = 1L;

        AppFailure(String message, Throwable cause) {
            super(message, cause);
        }
    }

    // What each user test threw, by its method's name.
    static final Map<String, Throwable> sThrown = new ConcurrentHashMap<>();

    static <T extends Throwable> T thrown(String test, T throwable) {
        sThrown.put(test, throwable);
        return throwable;
    }

    static GestureScriptBuilder oneGesture() {
        return new GestureScriptBuilder().gestureFeature(1).gesture(5).track(10, 20);
    }

    public static class UserTests {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(oneGesture());

        @Test
        public void appFailure() {
            touch.manager().enable(1);
            touch.awaitGestures(1, 60, TimeUnit.SECONDS);
            throw thrown("appFailure", new AppFailure("the app's own",
                    new IllegalStateException("its cause")));
        }

        @Test
        public void comparison() {
            try {
                assertEquals("three", "two");
            } catch (ComparisonFailure e) {
                throw thrown("comparison", e);
            }
        }

        @Test
        public void touchException() {
            TouchManager manager = touch.newTouchManager();
            manager.release();
            try {
                manager.isEnabled(1);
            } catch (TouchException e) {
                throw thrown("touchException", e);
            }
        }

        // JUnit's timeout, inside the rule: the test blocks until JUnit interrupts it.
        @Test(timeout = 200)
        public void timedOut() throws InterruptedException {
            new CountDownLatch(1).await();
        }

        @Test
        public void assumption() {
            Assume.assumeTrue("not here", false);
        }
    }

    @Test
    public void theTestsOwnThrowableIsReportedWithThePictureBeside() {
        sThrown.clear();
        Result result = Runs.run(UserTests.class);
        assertEquals(Runs.traces(result), 4, result.getFailureCount());
        assertEquals(Runs.traces(result), 1, result.getAssumptionFailureCount());
        Map<String, Class<?>> classes = new LinkedHashMap<>();
        classes.put("appFailure", AppFailure.class);
        classes.put("comparison", ComparisonFailure.class);
        classes.put("touchException", TouchException.class);
        classes.put("timedOut", TestTimedOutException.class);
        for (Map.Entry<String, Class<?>> entry : classes.entrySet()) {
            String test = entry.getKey();
            Throwable failure = Runs.failureOf(result, test);
            assertSame(test + ": " + failure, entry.getValue(), failure.getClass());
            if (sThrown.containsKey(test)) {
                assertSame(test + ": another object than the test threw", sThrown.get(test),
                        failure);
            }
            Path picture = pictureNamedBeside(test, failure);
            assertTrue(test + ": " + picture, Files.isRegularFile(picture));
        }
        Throwable app = Runs.failureOf(result, "appFailure");
        assertEquals("the app's own", app.getMessage());
        assertEquals("java.lang.IllegalStateException: its cause", String.valueOf(app.getCause()));
        assertEquals("appFailure", app.getStackTrace()[0].getMethodName());
        ComparisonFailure comparison = (ComparisonFailure) Runs.failureOf(result, "comparison");
        assertEquals("three", comparison.getExpected());
        assertEquals("two", comparison.getActual());
        assertEquals("context has been cleaned up",
                Runs.failureOf(result, "touchException").getMessage());
    }

    // The suppressed exception beside the failure that names its picture: its path.
    static Path pictureNamedBeside(String test, Throwable failure) {
        String prefix = "picture of the gestures: ";
        for (Throwable suppressed : failure.getSuppressed()) {
            String line = suppressed.toString();
            if (line.startsWith(prefix)) {
                String path = line.substring(prefix.length());
                int end = path.indexOf('\n');
                return Path.of(end < 0 ? path : path.substring(0, end));
            }
        }
        throw new AssertionError(test + ": no picture named beside " + failure + "; suppressed: "
                + Arrays.toString(failure.getSuppressed()));
    }

    /** The expected exception outside the kit's rule, and inside it. */
    public static class ExpectedOutside {
        final ExpectedException mExpected = ExpectedException.none();

        @Rule
        public final TestRule chain = RuleChain.outerRule(mExpected)
                .around(SimulatedTouchRule.fromScript(oneGesture()));

        @Test
        public void expectsItsOwnFailure() {
            mExpected.expect(AppFailure.class);
            mExpected.expectMessage("expected by the test");
            throw new AppFailure("expected by the test", null);
        }
    }

    public static class ExpectedInside {
        final ExpectedException mExpected = ExpectedException.none();

        @Rule
        public final TestRule chain = RuleChain.outerRule(
                SimulatedTouchRule.fromScript(oneGesture())).around(mExpected);

        @Test
        public void expectsItsOwnFailureInside() {
            mExpected.expect(AppFailure.class);
            throw new AppFailure("expected by the test", null);
        }
    }

    @Test
    public void aTestThatPassesWithItsExpectedExceptionWritesNoPicture() throws Exception {
        // A folder of its own for the pictures, so that nothing else's are counted.
        String property = "com.brevinor.vyr.orvalume.sim.pictures.dir";
        String before = System.getProperty(property);
        File folder = Files.createTempDirectory("touchmgr-no-pictures-").toFile();
        System.setProperty(property, folder.toString());
        try {
            Result result = Runs.run(ExpectedOutside.class, ExpectedInside.class);
            assertEquals(Runs.traces(result), 0, result.getFailureCount());
            assertEquals(2, result.getRunCount());
            String[] pictures = folder.list();
            assertTrue("a passing test left " + Arrays.toString(pictures),
                    pictures == null || pictures.length == 0);
        } finally {
            if (before == null) {
                System.clearProperty(property);
            } else {
                System.setProperty(property, before);
            }
            folder.delete();
        }
    }

    /** An assumption that fails skips its test whatever the kit met. */
    public static class Skipped {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(oneGesture());

        @Test
        public void skipped() {
            touch.manager().enable(1);
            Assume.assumeTrue(false);
        }
    }

    @Test
    public void anAssumptionStaysASkip() {
        Result result = Runs.run(Skipped.class);
        assertEquals(Runs.traces(result), 0, result.getFailureCount());
        assertEquals(1, result.getAssumptionFailureCount());
    }
}
