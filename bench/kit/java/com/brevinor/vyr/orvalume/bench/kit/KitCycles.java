package com.brevinor.vyr.orvalume.bench.kit;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.concurrent.TimeUnit;

import org.junit.Rule;
import org.junit.Test;
import org.junit.runner.Description;
import org.junit.runner.notification.Failure;
import org.junit.runner.notification.RunListener;
import org.junit.runner.notification.RunNotifier;
import org.junit.runners.BlockJUnit4ClassRunner;
import org.junit.runners.model.InitializationError;
import org.junit.runners.model.Statement;

/**
 * A test's cost with the kit: the rule's cycle (load a built script, make a manager, enable,
 * one gesture with no pauses, clean up) against the same steps by hand through
 * SimulatedTouchDevice and TouchManager, and whole JUnit tests, one with the rule and an
 * empty one. Each method runs count cycles and returns the seconds they took, or -1 after
 * printing why.
 */
public final class KitCycles {
    private static final int FEATURE = 1;
    private static final GestureScriptBuilder SCRIPT = new GestureScriptBuilder()
            .gestureFeature(FEATURE).gesture(3).track(500, 900, 450, 850);
    private static final String TEXT = SCRIPT.text();

    private KitCycles() {}

    private static void oneGesture(TouchManager manager) {
        GestureCollector gestures = new GestureCollector();
        manager.setGestureListener(gestures);
        manager.enable(FEATURE);
        gestures.await(1, 60, TimeUnit.SECONDS);
    }

    private static final SimulatedTouchRule RULE = SimulatedTouchRule.fromScript(SCRIPT);
    private static final Statement BODY = new Statement() {
        @Override
        public void evaluate() {
            oneGesture(RULE.newTouchManager());
        }
    };
    private static final Statement RULED =
            RULE.apply(BODY, Description.createTestDescription(KitCycles.class, "cycle"));

    /** The rule's cycles; seconds, or -1. */
    public static double rule(long count) {
        long start = System.nanoTime();
        try {
            for (long i = 0; i < count; i++) {
                RULED.evaluate();
            }
        } catch (Throwable t) {
            t.printStackTrace();
            return -1;
        }
        return (System.nanoTime() - start) / 1e9;
    }

    /**
     * The same steps by hand, the log silenced (as the rule keeps it off standard error);
     * seconds, or -1.
     */
    public static double byHand(long count) {
        SimulatedTouchDevice.setLogPriority(SimulatedTouchDevice.LOG_SILENT);
        long start = System.nanoTime();
        try {
            for (long i = 0; i < count; i++) {
                SimulatedTouchDevice.setReplaySpeed(SimulatedTouchDevice.NO_PAUSES);
                SimulatedTouchDevice.loadScriptText(GestureScriptBuilder.DEFAULT_NAME, TEXT);
                TouchManager manager = new TouchManager();
                try {
                    oneGesture(manager);
                } finally {
                    manager.release();
                    SimulatedTouchDevice.reset();
                }
            }
        } catch (Throwable t) {
            t.printStackTrace();
            return -1;
        } finally {
            SimulatedTouchDevice.setLogPriority(SimulatedTouchDevice.LOG_INFO);
        }
        return (System.nanoTime() - start) / 1e9;
    }

    /** A JUnit test with the rule, its body the cycle's. */
    public static class WithTheRule {
        /** The rule. */
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(SCRIPT);

        /** One gesture. */
        @Test
        public void oneGesture() {
            KitCycles.oneGesture(touch.newTouchManager());
        }
    }

    /** An empty JUnit test. */
    public static class Empty {
        /** Nothing. */
        @Test
        public void nothing() {}
    }

    private static final class Runs {
        final BlockJUnit4ClassRunner mRunner;
        final RunNotifier mNotifier = new RunNotifier();
        volatile Failure mFailure;

        Runs(Class<?> tests) {
            try {
                mRunner = new BlockJUnit4ClassRunner(tests);
            } catch (InitializationError e) {
                throw new IllegalStateException(e);
            }
            mNotifier.addListener(new RunListener() {
                @Override
                public void testFailure(Failure failure) {
                    mFailure = failure;
                }
            });
        }

        double run(long count) {
            long start = System.nanoTime();
            for (long i = 0; i < count && mFailure == null; i++) {
                mRunner.run(mNotifier);
            }
            if (mFailure != null) {
                System.err.println(mFailure.getTrace());
                return -1;
            }
            return (System.nanoTime() - start) / 1e9;
        }
    }

    private static final Runs RULE_TESTS = new Runs(WithTheRule.class);
    private static final Runs EMPTY_TESTS = new Runs(Empty.class);

    /** Whole JUnit tests with the rule; seconds, or -1. */
    public static double junitWithTheRule(long count) {
        return RULE_TESTS.run(count);
    }

    /** Whole empty JUnit tests; seconds, or -1. */
    public static double junitEmpty(long count) {
        return EMPTY_TESTS.run(count);
    }
}
