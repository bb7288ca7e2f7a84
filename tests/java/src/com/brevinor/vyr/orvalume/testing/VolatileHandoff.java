package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchManager;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Two threads that take turns through a volatile field alone: the second spins until the
 * first has finished its step, and never parks. Java orders the two steps; ThreadSanitizer,
 * which sees the VM's parking (its locks) but not a volatile field, does not.
 *
 * <p>Each method hands over twice, on new threads each time: the first time, the steps load
 * and link the classes and call sites on their way, through VM locks that TSan sees and
 * that could order them; the second time they find it done.
 */
public final class VolatileHandoff {
    private static final int ROUNDS = 2;

    private volatile boolean mFirstDone;
    private volatile TouchManager mManager; // set up by the first step of setUpThenCall
    private final String[] mOutcomes = new String[2];

    private VolatileHandoff() {}

    /**
     * Calls {@code isEnabled(1)} on a new thread, then again on another once the first call
     * has returned.
     *
     * @return each thread's outcome, in turn: "returned", or what it threw
     */
    public static String[] isEnabledInTurn(TouchManager manager) throws InterruptedException {
        List<String> outcomes = new ArrayList<>();
        for (int round = 0; round < ROUNDS; ++round) {
            outcomes.addAll(new VolatileHandoff().inTurn(
                    () -> manager.isEnabled(1), () -> manager.isEnabled(1)));
        }
        return outcomes.toArray(new String[0]);
    }

    /**
     * Sets up a TouchManager on a new thread, calls its {@code isSupported(1)} on another once
     * the setup has returned, then releases it on this thread.
     *
     * @return each thread's outcome, in turn: "returned", or what it threw
     */
    public static String[] setUpThenCall() throws InterruptedException {
        List<String> outcomes = new ArrayList<>();
        for (int round = 0; round < ROUNDS; ++round) {
            VolatileHandoff handoff = new VolatileHandoff();
            outcomes.addAll(handoff.inTurn(() -> handoff.mManager = new TouchManager(),
                    () -> handoff.mManager.isSupported(1)));
            if (handoff.mManager != null) {
                handoff.mManager.release();
            }
        }
        return outcomes.toArray(new String[0]);
    }

    /**
     * Sets up a TouchManager on this thread, calls its {@code isSupported(1)} on a new thread,
     * then releases it on another once the call has returned.
     *
     * @return each thread's outcome, in turn: "returned", or what it threw
     */
    public static String[] callThenRelease() throws InterruptedException {
        List<String> outcomes = new ArrayList<>();
        for (int round = 0; round < ROUNDS; ++round) {
            TouchManager manager = new TouchManager();
            outcomes.addAll(new VolatileHandoff().inTurn(() -> manager.isSupported(1),
                    manager::release));
        }
        return outcomes.toArray(new String[0]);
    }

    private List<String> inTurn(Runnable first, Runnable second) throws InterruptedException {
        Thread secondThread = new Thread(() -> {
            while (!mFirstDone) {
                Thread.onSpinWait();
            }
            mOutcomes[1] = outcomeOf(second);
        });
        Thread firstThread = new Thread(() -> {
            mOutcomes[0] = outcomeOf(first);
            mFirstDone = true;
        });
        secondThread.start();
        firstThread.start();
        firstThread.join();
        secondThread.join();
        return Arrays.asList(mOutcomes);
    }

    private static String outcomeOf(Runnable step) {
        try {
            step.run();
            return "returned";
        } catch (Throwable t) {
            return t.toString();
        }
    }
}
