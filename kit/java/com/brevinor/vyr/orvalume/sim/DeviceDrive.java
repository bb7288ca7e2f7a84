package com.brevinor.vyr.orvalume.sim;

import java.nio.charset.StandardCharsets;
import java.util.Objects;

/**
 * The simulated client's side of a test that drives the device: a manual clock that the
 * pauses of replays wait on, moved only when the test says, and gestures delivered on demand.
 * Host only; every member may be called from any thread but one that delivers gestures (a
 * listener called on the simulated client's thread), where it would wait for itself.
 *
 * <p>With the manual clock on, a replay started afterwards delivers a gesture that a pause led
 * to only within an advance; gestures without a pause before them follow at once. Within an
 * advance the gestures go one at a time, each once the one before has returned, by due time,
 * then by their place in their own script, then by the order in which the replays began, so
 * that a test delivers in the same order on every run and machine. A pause is the script's
 * length on this clock whatever the replay speed. {@link SimulatedTouchDevice#reset} turns
 * the clock off and drops the gestures performed and not yet delivered.
 */
final class DeviceDrive {
    static {
        HostNatives.load(HostNatives.DEVICE);
    }

    // The simulated client's refusals (zsim_drive_status).
    private static final int OK = 0;
    private static final int NO_CLOCK = -1;
    private static final int ON_DELIVERY_THREAD = -2;
    private static final int NEGATIVE_TIME = -3;
    private static final int BAD_SCRIPT = -4;
    private static final int NO_CLIENT = -5;
    private static final int NO_SCRIPT = -6;
    private static final int NOT_ENABLED = -7;
    private static final int UNSETTLED = -9;

    private DeviceDrive() {}

    /** What an advance of the manual clock did; made by the natives. */
    static final class Advance {
        final int mStatus;
        /** Listener calls on the client's threads that returned during the advance. */
        final long mDelivered;
        /** The clock's time after it, in nanoseconds from when the clock was turned on. */
        final long mNowNanos;
        /** Deliveries waiting for a later time on the clock, of replays and performs. */
        final int mWaiting;
        /** Deliveries held by a disabled gesture feature. */
        final int mHeld;

        private Advance(int status, long delivered, long nowNanos, int waiting, int held) {
            mStatus = status;
            mDelivered = delivered;
            mNowNanos = nowNanos;
            mWaiting = waiting;
            mHeld = held;
        }
    }

    /** What a perform did; made by the natives. */
    static final class Performed {
        final int mStatus;
        /** Managers set up, between their client's init and its deinit. */
        final int mClients;
        /** Of those, the ones whose gesture feature was enabled: those that receive. */
        final int mRecipients;
        /** Listener calls on the client's threads that returned before the call did. */
        final long mDelivered;
        /** Deliveries left to the manual clock's advances. */
        final int mWaiting;
        /** Deliveries held by a disabled gesture feature. */
        final int mHeld;
        private final byte[] mError; // the script reader's message, UTF-8; null for none

        private Performed(int status, int clients, int recipients, long delivered, int waiting,
                int held, byte[] error) {
            mStatus = status;
            mClients = clients;
            mRecipients = recipients;
            mDelivered = delivered;
            mWaiting = waiting;
            mHeld = held;
            mError = error;
        }
    }

    /**
     * Turns the manual clock on for replays started afterwards (a clock at zero unless one is
     * on already), or off; a replay keeps the clock it started with. Call it before the test's
     * managers are made, as the replay speed.
     *
     * @param manual whether pauses wait on the manual clock
     */
    static void setManualClock(boolean manual) {
        nativeSetManualClock(manual);
    }

    /**
     * How long an advance or a perform waits for a listener call on the client's thread,
     * with no other returning meanwhile, before it gives up with {@link Unsettled}; the
     * device's reset sets it back to none.
     */
    static void setBound(long nanos) {
        long millis = (nanos + 999_999) / 1_000_000;
        nativeSetBound((int) Math.min(Integer.MAX_VALUE, Math.max(1, millis)));
    }

    /** An advance or a perform gave up on a listener call that did not return in time. */
    static final class Unsettled extends RuntimeException {
        private static final long serialVersionUID = 1L;

        Unsettled() {
            super(null, null, false, false);
        }
    }

    /**
     * Returns the manual clock's time.
     *
     * @return nanoseconds since the clock was turned on
     * @throws IllegalStateException if the manual clock is off
     */
    static long clockNanos() {
        long now = nativeClockNanos();
        if (now < 0) {
            throw refusal(NO_CLOCK, 0);
        }
        return now;
    }

    /**
     * Moves the manual clock on, delivering every gesture due by the new time, that time
     * included, in order; returns once their listener calls on the client's threads have
     * returned.
     *
     * @param nanos how far, zero or more
     * @return what the advance delivered and where the clock is
     * @throws IllegalArgumentException if nanos is negative
     * @throws IllegalStateException if the manual clock is off, or on a delivering thread
     */
    static Advance advanceBy(long nanos) {
        return checked(nativeAdvanceBy(nanos));
    }

    /**
     * Moves the manual clock to the next gesture due and delivers it, with the gestures that
     * follow it without a pause; with none due, the clock stays and nothing is delivered.
     *
     * @return what the advance delivered and where the clock is
     * @throws IllegalStateException if the manual clock is off, or on a delivering thread
     */
    static Advance advanceToNextGesture() {
        return checked(nativeAdvanceToNextGesture());
    }

    /**
     * Moves the manual clock on until no gesture waits for a later time, delivering them all
     * but those that a disabled feature holds.
     *
     * @return what the advance delivered and where the clock is
     * @throws IllegalStateException if the manual clock is off, or on a delivering thread
     */
    static Advance advanceToEnd() {
        return checked(nativeAdvanceToEnd());
    }

    /**
     * Delivers the gestures of a script's text now, on a thread of the simulated client's own
     * per manager, to every manager whose gesture feature is enabled, each gesture to each of
     * them in the order they were made before the next gesture; returns once those listener
     * calls have returned. The pauses are waited at the replay speed, or, with the manual
     * clock on, the gestures before the first pause are delivered now and the rest by later
     * advances. The text's features, if any, are ignored.
     *
     * @param name the script's name in messages
     * @param text the script's text, as {@link GestureScriptBuilder#text()} gives it
     * @return what was delivered
     * @throws IllegalArgumentException if the text is malformed; the message is the reader's
     *     one line, {@code NAME:LINE: what is wrong}
     * @throws IllegalStateException if no manager can receive, saying why (none set up, none
     *     replaying a script with a gesture feature, none with it enabled), or on a
     *     delivering thread
     * @throws NullPointerException if name or text is null
     */
    static Performed perform(String name, String text) {
        Performed performed = nativePerform(
                SimulatedTouchDevice.utf8(Objects.requireNonNull(name, "name")),
                SimulatedTouchDevice.utf8(Objects.requireNonNull(text, "text")));
        if (performed.mStatus == BAD_SCRIPT) {
            throw new IllegalArgumentException(
                    new String(performed.mError, StandardCharsets.UTF_8));
        }
        if (performed.mStatus == UNSETTLED) {
            throw new Unsettled();
        }
        if (performed.mStatus != OK) {
            throw refusal(performed.mStatus, performed.mClients);
        }
        return performed;
    }

    private static Advance checked(Advance advance) {
        if (advance.mStatus == UNSETTLED) {
            throw new Unsettled();
        }
        if (advance.mStatus == NEGATIVE_TIME) {
            throw new IllegalArgumentException("the manual clock moves forward only");
        }
        if (advance.mStatus != OK) {
            throw refusal(advance.mStatus, 0);
        }
        return advance;
    }

    private static IllegalStateException refusal(int status, int clients) {
        String managers = clients == 1 ? "1 manager is set up" : clients + " managers are set up";
        switch (status) {
            case NO_CLOCK:
                return new IllegalStateException(
                        "the manual clock is off: turn it on before the test's managers are made");
            case ON_DELIVERY_THREAD:
                return new IllegalStateException("called from a listener on the simulated "
                        + "client's thread, which would wait for itself");
            case NO_CLIENT:
                return new IllegalStateException(
                        "no manager can receive gestures: none is set up");
            case NO_SCRIPT:
                return new IllegalStateException("no manager can receive gestures: " + managers
                        + ", but none replays a script, so none has a gesture feature");
            case NOT_ENABLED:
                return new IllegalStateException("no manager can receive gestures: " + managers
                        + ", but none has enabled its gesture feature");
            default:
                return new IllegalStateException(
                        "the simulated client found no Java VM to deliver in");
        }
    }

    private static native void nativeSetManualClock(boolean manual);

    private static native void nativeSetBound(int millis);

    private static native long nativeClockNanos();

    private static native Advance nativeAdvanceBy(long nanos);

    private static native Advance nativeAdvanceToNextGesture();

    private static native Advance nativeAdvanceToEnd();

    private static native Performed nativePerform(byte[] name, byte[] text);
}
