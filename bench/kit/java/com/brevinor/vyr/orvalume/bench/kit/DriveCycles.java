package com.brevinor.vyr.orvalume.bench.kit;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.time.Duration;
import java.util.concurrent.SynchronousQueue;

import org.junit.runner.Description;
import org.junit.runners.model.Statement;

/**
 * What driving the device costs: a performed gesture against a replay's delivery of the same
 * gesture and a two-way hand-off between two threads, and a script of 100 gestures with 10 s
 * of pauses stepped to its end on the manual clock against the same script replayed without
 * pauses. Each method runs count of its unit under the rule and returns the seconds they took,
 * or -1 after printing why.
 */
public final class DriveCycles {
    private static final int FEATURE = 1;
    private static final GestureScriptBuilder ONE = new GestureScriptBuilder()
            .gesture(3).track(500, 900, 450, 850);
    private static final int HUNDRED = 100;

    private DriveCycles() {}

    // The script: the gesture feature alone, or count gestures, each after pauseMillis.
    private static GestureScriptBuilder script(int count, int pauseMillis) {
        GestureScriptBuilder script = new GestureScriptBuilder().gestureFeature(FEATURE);
        for (int i = 0; i < count; i++) {
            if (pauseMillis > 0) {
                script.pause(pauseMillis);
            }
            script.gesture(3).track(500, 900, 450, 850);
        }
        return script;
    }

    /** The body of one test under rule, which it times into seconds[0]. */
    private interface Body {
        void run(SimulatedTouchRule touch) throws Throwable;
    }

    private static double underTheRule(SimulatedTouchRule rule, Body body) {
        double[] seconds = {-1};
        Statement test = new Statement() {
            @Override
            public void evaluate() throws Throwable {
                long start = System.nanoTime();
                body.run(rule);
                seconds[0] = (System.nanoTime() - start) / 1e9;
            }
        };
        try {
            rule.apply(test, Description.createTestDescription(DriveCycles.class, "cycle"))
                    .evaluate();
        } catch (Throwable t) {
            t.printStackTrace();
            return -1;
        }
        return seconds[0];
    }

    private static final SimulatedTouchRule PERFORMING = SimulatedTouchRule.fromScript(
            script(0, 0));

    /** count gestures performed, each returning with its listener done; seconds, or -1. */
    public static double perform(long count) {
        return underTheRule(PERFORMING, touch -> {
            TouchManager manager = touch.manager();
            manager.enable(FEATURE);
            for (long i = 0; i < count; i++) {
                touch.perform(ONE);
            }
        });
    }

    /**
     * The floor: a replay's delivery of count gestures without pauses, its listener done,
     * and count two-way hand-offs between this thread and another; seconds, or -1.
     */
    public static double replayAndHandOff(long count) {
        SimulatedTouchRule rule = SimulatedTouchRule.fromScript(script((int) count, 0));
        double replay = underTheRule(rule, touch -> {
            GestureCollector gestures = touch.gestures();
            touch.manager().enable(FEATURE);
            gestures.await((int) count, Duration.ofSeconds(60));
        });
        SynchronousQueue<Long> there = new SynchronousQueue<>();
        SynchronousQueue<Long> back = new SynchronousQueue<>();
        Thread other = new Thread(() -> {
            try {
                for (long i = 0; i < count; i++) {
                    back.put(there.take());
                }
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }, "hand-off");
        other.start();
        long start = System.nanoTime();
        try {
            for (long i = 0; i < count; i++) {
                there.put(i);
                back.take();
            }
            other.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return -1;
        }
        return replay < 0 ? -1 : replay + (System.nanoTime() - start) / 1e9;
    }

    private static final SimulatedTouchRule CLOCKED = SimulatedTouchRule.fromScript(
            script(HUNDRED, 10_000 / HUNDRED)).atSpeed(1).manualClock();
    private static final SimulatedTouchRule UNPAUSED = SimulatedTouchRule.fromScript(
            script(HUNDRED, 10_000 / HUNDRED));

    /** count scripts of 100 gestures and 10 s of pauses stepped to their end; seconds, or -1. */
    public static double clocked(long count) {
        double seconds = 0;
        for (long i = 0; i < count; i++) {
            double one = underTheRule(CLOCKED, touch -> {
                touch.manager().enable(FEATURE);
                touch.advanceToEnd();
                if (touch.gestures().count() != HUNDRED) {
                    throw new AssertionError(touch.gestures().count() + " gestures came");
                }
            });
            if (one < 0) {
                return -1;
            }
            seconds += one;
        }
        return seconds;
    }

    /** count of the same scripts replayed without pauses; seconds, or -1. */
    public static double unpaused(long count) {
        double seconds = 0;
        for (long i = 0; i < count; i++) {
            double one = underTheRule(UNPAUSED, touch -> {
                touch.manager().enable(FEATURE);
                touch.gestures().await(HUNDRED, Duration.ofSeconds(60));
            });
            if (one < 0) {
                return -1;
            }
            seconds += one;
        }
        return seconds;
    }
}
