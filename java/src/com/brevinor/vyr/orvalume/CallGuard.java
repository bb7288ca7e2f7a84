package com.brevinor.vyr.orvalume;

import java.util.concurrent.atomic.AtomicLongArray;
import java.util.concurrent.locks.LockSupport;
import java.util.concurrent.locks.ReentrantLock;

/**
 * Keeps a release from destroying the native context under a native call, cheaply enough
 * beside the call and without a word that every calling thread writes.
 *
 * <p>A call brackets its native with {@link #enter()} and {@link #exit(int)}; the release
 * runs its native through {@link #release(Runnable, boolean)}.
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
 * <p>A call that sees mReleasing takes its one off again. While the release is under way it
 * throws at once, without waiting: the caller may be the manager's listener, for whose return
 * the release waits inside the client. Once mReleased is set, after the release has returned
 * (so that the native's zeroed handle happens-before the read), enter returns
 * {@link #NOT_COUNTED} and the call goes on to its native, which finds no context and throws
 * as any call after release does. mReleaseLock keeps two releases apart.
 */
final class CallGuard {
    /** What {@link #enter()} returns after release: the call holds no counter. */
    static final int NOT_COUNTED = -1;

    private static final int COUNTERS = nextPowerOfTwo(Runtime.getRuntime().availableProcessors());
    // Counters lie 16 longs (128 bytes, a cache-line pair) apart, from the second slot on: the
    // array's header, which every call reads for its bounds check, and whatever follows the
    // array keep to lines of their own.
    private static final int COUNTER_SPACING = 16;
    private static final int SPINS_BEFORE_PARKING = 1000;
    private static final long PARK_NANOS = 100_000;

    private final AtomicLongArray mCallsInFlight =
            new AtomicLongArray((COUNTERS + 2) * COUNTER_SPACING);
    private final ReentrantLock mReleaseLock = new ReentrantLock();
    private volatile boolean mReleasing; // release has begun
    private volatile boolean mReleased; // the release has returned

    /**
     * Admits a call to its native.
     *
     * @return the index of the counter that the call took, for {@link #exit(int)}, or
     *     {@link #NOT_COUNTED} after release, when the native finds no context and throws
     * @throws TouchException if a release is under way
     */
    int enter() {
        final int counter =
                (int) ((Thread.currentThread().getId() & (COUNTERS - 1)) + 1) * COUNTER_SPACING;
        mCallsInFlight.getAndIncrement(counter);
        if (!mReleasing) {
            return counter;
        }
        mCallsInFlight.getAndDecrement(counter);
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
            mCallsInFlight.getAndDecrement(counter);
        }
    }

    /**
     * Turns calls away from now on, waits until the calls under way have left, then runs
     * release, one release at a time.
     *
     * @param release the native release
     * @param waitForAnother whether to wait while another thread releases; false returns
     *     at once in that case
     */
    void release(Runnable release, boolean waitForAnother) {
        if (waitForAnother) {
            mReleaseLock.lock();
        } else if (!mReleaseLock.tryLock()) {
            return;
        }
        try {
            mReleasing = true;
            awaitCallsInFlight();
            release.run();
            mReleased = true;
        } finally {
            mReleaseLock.unlock();
        }
    }

    // Under mReleaseLock, after mReleasing was set. A call may wait inside the client for
    // long: after a short spin, the wait parks.
    private void awaitCallsInFlight() {
        for (int counter = COUNTER_SPACING; counter <= COUNTERS * COUNTER_SPACING;
                counter += COUNTER_SPACING) {
            for (int spins = 0; mCallsInFlight.get(counter) != 0; ++spins) {
                if (spins < SPINS_BEFORE_PARKING) {
                    Thread.onSpinWait();
                } else {
                    LockSupport.parkNanos(PARK_NANOS);
                }
            }
        }
    }

    // The smallest power of two at least n, and at most 64.
    private static int nextPowerOfTwo(int n) {
        final int capped = Math.max(1, Math.min(n, 64));
        return Integer.highestOneBit(capped * 2 - 1);
    }
}
