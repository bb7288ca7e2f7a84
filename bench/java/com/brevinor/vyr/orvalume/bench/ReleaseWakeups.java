package com.brevinor.vyr.orvalume.bench;

import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.util.concurrent.locks.LockSupport;

/**
 * How soon a release that waits for a call wakes once the call has left, against the plain
 * hand-off it is built on: one thread unparks another that parked. Each arm times, for every
 * operation, from the moment before the waking thread acts to the moment the woken one goes
 * on; getting both threads ready (the release parked inside the guard, the other thread
 * parked) is not timed. The guard is TouchManager's own, driven through its package's calls
 * with a release that does nothing, so that only the wait and its wake-up are measured.
 */
public final class ReleaseWakeups {
    private static final MethodHandle NEW_GUARD;
    private static final MethodHandle ENTER;
    private static final MethodHandle EXIT;
    private static final MethodHandle RELEASE;
    private static final Runnable NO_RELEASE = () -> {};

    static {
        try {
            final Class<?> guard = Class.forName("com.brevinor.vyr.orvalume.CallGuard");
            final MethodHandles.Lookup lookup =
                    MethodHandles.privateLookupIn(guard, MethodHandles.lookup());
            NEW_GUARD = lookup.findConstructor(guard, MethodType.methodType(void.class))
                    .asType(MethodType.methodType(Object.class));
            ENTER = lookup.findVirtual(guard, "enter", MethodType.methodType(int.class))
                    .asType(MethodType.methodType(int.class, Object.class));
            EXIT = lookup.findVirtual(guard, "exit", MethodType.methodType(void.class, int.class))
                    .asType(MethodType.methodType(void.class, Object.class, int.class));
            RELEASE = lookup.findVirtual(guard, "release",
                    MethodType.methodType(void.class, Runnable.class, boolean.class))
                    .asType(MethodType.methodType(
                            void.class, Object.class, Runnable.class, boolean.class));
        } catch (ReflectiveOperationException e) {
            throw new ExceptionInInitializerError(e);
        }
    }

    private ReleaseWakeups() {}

    /** The other thread's side of one operation: what it parks on, and when it went on. */
    private static final class Turn {
        final Object blocker;
        final int counter;
        volatile boolean go; // the hand-off's flag
        volatile long wokeAt; // 0 until the woken thread went on

        Turn(Object blocker, int counter) {
            this.blocker = blocker;
            this.counter = counter;
        }
    }

    private interface Side {
        void run(Turn turn) throws Throwable;
    }

    /**
     * A call leaves a guard on which a release waits, count times.
     *
     * @param count how many operations
     * @return the nanoseconds from the calls' exits to the releases' returns, summed
     * @throws Throwable whatever the guard threw
     */
    public static long releaseWakeups(int count) throws Throwable {
        return timed(count, true, turn -> {
            RELEASE.invokeExact(turn.blocker, NO_RELEASE, false);
            turn.wokeAt = System.nanoTime();
        });
    }

    /**
     * One thread unparks another that parked, count times.
     *
     * @param count how many operations
     * @return the nanoseconds from the unparks to the parked threads' going on, summed
     * @throws Throwable never, but the same shape as {@link #releaseWakeups}
     */
    public static long unparkHandoffs(int count) throws Throwable {
        return timed(count, false, turn -> {
            while (!turn.go) {
                LockSupport.park(turn.blocker);
            }
            turn.wokeAt = System.nanoTime();
        });
    }

    // For each operation: a new guard with a call inside (or a new blocker), the other thread
    // started on its side and waited for until it is parked there, then the timed wake-up:
    // the call's exit (or the flag and the unpark) until the other thread went on.
    private static long timed(int count, boolean guarded, Side side) throws Throwable {
        final Turn[] turns = new Turn[1];
        final Throwable[] failure = new Throwable[1];
        final Object ready = new Object();
        final Thread other = new Thread(() -> {
            for (int i = 0; i < count; ++i) {
                Turn turn;
                synchronized (ready) {
                    while ((turn = turns[0]) == null || turn.wokeAt != 0) {
                        try {
                            ready.wait();
                        } catch (InterruptedException e) {
                            return;
                        }
                    }
                }
                try {
                    side.run(turn);
                } catch (Throwable t) {
                    failure[0] = t;
                    turn.wokeAt = System.nanoTime();
                    return;
                }
            }
        }, "release-wakeup-bench");
        // Made before any is timed, so that no collection falls inside a timed wake-up.
        final Turn[] made = new Turn[count];
        for (int i = 0; i < count; ++i) {
            final Object blocker = guarded ? (Object) NEW_GUARD.invokeExact() : new Object();
            made[i] = new Turn(blocker, guarded ? (int) ENTER.invokeExact(blocker) : 0);
        }
        other.start();
        long total = 0;
        for (int i = 0; i < count && failure[0] == null; ++i) {
            final Turn turn = made[i];
            final Object blocker = turn.blocker;
            synchronized (ready) {
                turns[0] = turn;
                ready.notifyAll();
            }
            while (turn.wokeAt == 0 && (LockSupport.getBlocker(other) != blocker
                    || other.getState() != Thread.State.WAITING)) {
                Thread.onSpinWait();
            }
            if (turn.wokeAt != 0) {
                break; // the other side failed before it parked
            }
            final long start = System.nanoTime();
            if (guarded) {
                EXIT.invokeExact(blocker, turn.counter);
            } else {
                turn.go = true;
                LockSupport.unpark(other);
            }
            long woke;
            while ((woke = turn.wokeAt) == 0) {
                Thread.yield(); // the woken thread may need this very core
            }
            total += woke - start;
        }
        other.join();
        if (failure[0] != null) {
            throw failure[0];
        }
        return total;
    }
}
