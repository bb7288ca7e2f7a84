package com.brevinor.vyr.orvalume;

import java.util.concurrent.atomic.AtomicLongArray;
import java.util.concurrent.locks.LockSupport;
import java.util.concurrent.locks.ReentrantLock;

/**
 * Keeps a release from destroying the native context under a native call, and from returning
 * while a listener call runs or before one can no longer start, cheaply enough beside the
 * call and without a word that every calling thread writes.
 *
 * <p>A call brackets its native with {@link #enter()} and {@link #exit(int)}, a listener call
 * its listener with {@link #enterListener()} and {@link #exitListener(int)}; the release runs
 * its native through {@link #release(Runnable, boolean)}.
 *
 * <p>enter adds one to its thread's counter, reads mReleasing and, while that is false,
 * returns so that the native runs; exit takes the one off again. release sets mReleasing,
 * waits until every counter reads zero, and only then runs the release. Every one of these
 * accesses is volatile (the counters' getAndIncrement, getAndDecrement and get, and the
 * field), so in the Java memory model they are synchronization actions: one total order,
 * consistent with each thread's program order. For any call, then, either its read of
 * mReleasing comes after release's write in that order and sees true, or its increment
 * comes before that write and so before release reads the counter; release cannot read zero
 * there until the call's decrement, which follows the native call and synchronizes-with that
 * read of zero, so the whole native call happens-before the release. Threads whose ids meet
 * on one counter share it: zero still means that every increment before the read has had
 * its decrement. Both orders matter: a call that read mReleasing before its increment could
 * read false, release could then read zero everywhere, and the call would reach the native
 * under the release.
 *
 * <p>The wait wakes instead of polling. release writes mWaiter, its own thread, before it
 * reads any counter, and parks only after it has read a counter that is not yet what it waits
 * for. Whoever takes a one off a counter (exit, exitListener, and an enter or enterListener
 * that turns away) reads mReleasing after its decrement and, if it is set, unparks mWaiter.
 * Take a decrement that release waits for, on a counter that release read before it: that
 * read saw the value before the decrement, so the decrement comes after the read in the
 * order, after the writes of mReleasing and mWaiter; the leaving thread reads true and the
 * waiter, and its unpark either comes before release parks (the park then returns at once)
 * or wakes it. A decrement that comes before release's read is seen by the read. So no
 * awaited decrement goes unnoticed; release reads the counter again after each return from
 * park, which may also be spurious or an unpark meant for an earlier counter. An unpark that
 * reaches the thread after release has returned (read before mWaiter was cleared) leaves it a
 * permit, which costs that thread's next park one early return, as parks allow.
 *
 * <p>A call that sees mReleasing takes its one off again. While the release is under way it
 * throws at once, without waiting: the caller may be the manager's listener, for whose return
 * the release waits inside the client. Once mReleased is set, after the release has returned
 * (so that the native's zeroed handle happens-before the read), enter returns
 * {@link #NOT_COUNTED} and the call goes on to its native, which finds no context and throws
 * as any call after release does. mReleaseLock keeps two releases apart.
 *
 * <p>Listener calls count on a second counter per thread, the long after the first, by the
 * same steps and so by the same argument, the wake included: a listener call either sees
 * mReleasing and is dropped, or its increment comes before that write, and release, which
 * reads those counters after its native has returned, waits until the whole listener call is
 * over. The native waits inside the client for the calls on the client's thread (without an
 * executor, or through a direct one); the wait after it is for those on an executor's
 * threads. A release from inside one of the manager's own listener calls leaves out that
 * call's one on its thread's counter: it reads one there, not zero. While another thread
 * holds mReleaseLock, such a release returns at once instead, since the holder waits for that
 * very listener call.
 */
final class CallGuard {
    /** What {@link #enter()} returns after release: the call holds no counter. */
    static final int NOT_COUNTED = -1;

    private static final int COUNTERS = nextPowerOfTwo(Runtime.getRuntime().availableProcessors());
    // Counters lie 16 longs (128 bytes, a cache-line pair) apart, from the second slot on: the
    // array's header, which every call reads for its bounds check, and whatever follows the
    // array keep to lines of their own.
    private static final int COUNTER_SPACING = 16;
    // A thread's listener calls count in the long after its calls' counter, on the same line.
    private static final int LISTENER_OFFSET = 1;
    private static final int SPINS_BEFORE_PARKING = 1000;

    private final AtomicLongArray mCallsInFlight =
            new AtomicLongArray((COUNTERS + 2) * COUNTER_SPACING);
    private final ReentrantLock mReleaseLock = new ReentrantLock();
    private volatile boolean mReleasing; // release has begun
    private volatile boolean mReleased; // the release has returned
    private volatile Thread mWaiter; // the releasing thread, while it may wait

    /**
     * Admits a call to its native.
     *
     * @return the index of the counter that the call took, for {@link #exit(int)}, or
     *     {@link #NOT_COUNTED} after release, when the native finds no context and throws
     * @throws TouchException if a release is under way
     */
    int enter() {
        final int counter = counterOfThisThread();
        mCallsInFlight.getAndIncrement(counter);
        if (!mReleasing) {
            return counter;
        }
        leave(counter);
        if (!mReleased) {
            throw new TouchException("context has been cleaned up");
        }
        return NOT_COUNTED;
    }

    /**
     * Ends a call that {@link #enter()} admitted, after its native has returned or thrown.
     *
     * @param counter what enter returned
     */
    void exit(int counter) {
        if (counter != NOT_COUNTED) {
            leave(counter);
        }
    }

    /**
     * Admits a listener call, unless release has begun.
     *
     * @return the index of the counter that the call took, for {@link #exitListener(int)},
     *     or {@link #NOT_COUNTED} once release has begun: the call must not start
     */
    int enterListener() {
        final int counter = counterOfThisThread() + LISTENER_OFFSET;
        mCallsInFlight.getAndIncrement(counter);
        if (!mReleasing) {
            return counter;
        }
        leave(counter);
        return NOT_COUNTED;
    }

    /**
     * Ends a listener call that {@link #enterListener()} admitted, after the listener has
     * returned or thrown.
     *
     * @param counter what enterListener returned
     */
    void exitListener(int counter) {
        leave(counter);
    }

    /**
     * Turns calls and listener calls away from now on, waits until the calls under way have
     * left, runs release, then waits until the listener calls under way have returned; one
     * release at a time.
     *
     * @param release the native release
     * @param insideOwnListener whether the caller is inside one of this manager's listener
     *     calls: that call is not waited for, and while another thread releases, this
     *     release returns at once
     */
    void release(Runnable release, boolean insideOwnListener) {
        if (!insideOwnListener) {
            mReleaseLock.lock();
        } else if (!mReleaseLock.tryLock()) {
            return;
        }
        try {
            mWaiter = Thread.currentThread();
            mReleasing = true;
            awaitCallsInFlight();
            release.run();
            awaitListenerCalls(insideOwnListener);
            mReleased = true;
        } finally {
            mWaiter = null;
            mReleaseLock.unlock();
        }
    }

    // Takes a one off counter, and wakes a release that may wait for it.
    private void leave(int counter) {
        mCallsInFlight.getAndDecrement(counter);
        if (mReleasing) {
            final Thread waiter = mWaiter;
            if (waiter != null) {
                LockSupport.unpark(waiter);
            }
        }
    }

    // The first counter of this thread's pair.
    private static int counterOfThisThread() {
        return (int) ((Thread.currentThread().getId() & (COUNTERS - 1)) + 1) * COUNTER_SPACING;
    }

    // Under mReleaseLock, after mReleasing was set.
    private void awaitCallsInFlight() {
        awaitCounters(0, NOT_COUNTED);
    }

    // Under mReleaseLock, after the native release has returned.
    private void awaitListenerCalls(boolean insideOwnListener) {
        awaitCounters(LISTENER_OFFSET,
                insideOwnListener ? counterOfThisThread() + LISTENER_OFFSET : NOT_COUNTED);
    }

    // Waits until each counter at offset in its pair reads zero, or one for own, whose one is
    // the caller's. A call may wait inside the client for long, a listener for as long as it
    // likes: after a short spin, the wait parks until a leaving call wakes it. An interrupt
    // does not end the wait (the release must not return early); it is kept for the caller.
    private void awaitCounters(int offset, int own) {
        boolean interrupted = false;
        for (int counter = COUNTER_SPACING + offset; counter <= COUNTERS * COUNTER_SPACING + offset;
                counter += COUNTER_SPACING) {
            final long left = counter == own ? 1 : 0;
            for (int spins = 0; mCallsInFlight.get(counter) != left; ++spins) {
                if (spins < SPINS_BEFORE_PARKING) {
                    Thread.onSpinWait();
                } else {
                    LockSupport.park(this);
                    interrupted |= Thread.interrupted();
                }
            }
        }
        if (interrupted) {
            Thread.currentThread().interrupt();
        }
    }

    // The smallest power of two at least n, and at most 64.
    private static int nextPowerOfTwo(int n) {
        final int capped = Math.max(1, Math.min(n, 64));
        return Integer.highestOneBit(capped * 2 - 1);
    }
}
