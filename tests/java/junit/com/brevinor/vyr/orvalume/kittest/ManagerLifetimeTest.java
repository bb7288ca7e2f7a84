package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.lang.ref.WeakReference;

import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Result;

/**
 * The kit keeps no manager that the app made alive: one that the app drops is collected as
 * on the device, in a test and outside one, and a test in which one was collected without
 * release fails, naming where it was made.
 */
public class ManagerLifetimeTest {
    /** Collects until the reference is cleared; fails if it never is. */
    static void collect(WeakReference<?> reference, String what) {
        long deadline = System.nanoTime() + Runs.BOUND_SECONDS * 1_000_000_000L;
        while (reference.get() != null) {
            if (System.nanoTime() - deadline >= 0) {
                throw new AssertionError(what + " was never collected: something holds it");
            }
            System.gc();
            // Each round gives the collector's reference handler its turn.
            Thread.yield();
        }
    }

    /** An app's own kind of manager. */
    static class AppTouchManager extends TouchManager {}

    // The app makes a manager, gives it a listener and drops it.
    static WeakReference<TouchManager> makeAndDrop() {
        TouchManager manager = new AppTouchManager();
        manager.setGestureListener(new GestureCollector());
        return new WeakReference<>(manager);
    }

    public static class UserTests {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(1).gesture(1));

        @Test
        public void dropsAManager() {
            collect(makeAndDrop(), "a manager the test dropped");
        }

        // The kit's own manager is the kit's to keep and release.
        @Test
        public void keepsTheKitsManager() {
            WeakReference<TouchManager> kits = new WeakReference<>(touch.newTouchManager());
            System.gc();
            assertTrue(kits.get() != null);
        }
    }

    @Test
    public void aManagerCollectedWithoutReleaseFailsItsTestNamingWhereItWasMade() {
        Result result = Runs.run(UserTests.class);
        assertEquals(Runs.traces(result), 1, result.getFailureCount());
        Throwable failure = Runs.failureOf(result, "dropsAManager");
        String message = failure.getMessage();
        assertTrue(message, message.startsWith("a " + AppTouchManager.class.getName()
                + " made during the test was collected without release(): on the device its "
                + "client and its thread run on until the process ends and its gestures are "
                + "lost"));
        // Where it was made, the app's frames first: the subclass's constructor, then new.
        StackTraceElement[] where = failure.getStackTrace();
        assertEquals(message, AppTouchManager.class.getName(), where[0].getClassName());
        assertEquals(message, "makeAndDrop", where[1].getMethodName());
        assertTrue(message, message.contains("It was made at " + AppTouchManager.class.getName()
                + ".<init>("));
    }

    @Test
    public void outsideATestTheKitKeepsNothing() {
        collect(makeAndDrop(), "a manager made outside any test");
    }
}
