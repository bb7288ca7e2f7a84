package com.brevinor.vyr.orvalume.sim;

import java.nio.charset.StandardCharsets;
import java.util.Objects;

/**
 * The simulated touch device of a development machine, for programs that use
 * {@code TouchManager} off the device: which gesture script its client replays, how fast
 * and how often, and how much of the platform log the process writes to its standard
 * error. Host only: the device has none of it.
 *
 * <p>Each {@code TouchManager} created after a script is loaded replays it on a thread of
 * the simulated client's own, at the speed and for the passes set when it was created.
 * Every member may be called from any thread; {@link #stopReplays} not from a replay's.
 *
 * <p>Load this class before {@code TouchManager}, so that the log priority is set before
 * the bridge writes its first line.
 */
public final class SimulatedTouchDevice {
    static {
        // From java.library.path when it holds the library, as before; else from the kit's
        // natives jar.
        HostNatives.load(HostNatives.DEVICE);
    }

    /** Log priority: everything. */
    public static final int LOG_VERBOSE = 2;
    /** Log priority: debug lines and above. */
    public static final int LOG_DEBUG = 3;
    /** Log priority: information and above, the host log's default. */
    public static final int LOG_INFO = 4;
    /** Log priority: warnings and above. */
    public static final int LOG_WARN = 5;
    /** Log priority: errors and above. */
    public static final int LOG_ERROR = 6;
    /** Log priority: nothing at all. */
    public static final int LOG_SILENT = 8;

    /** Replay speed: no pauses at all; a disabled feature still holds each gesture back. */
    public static final double NO_PAUSES = Double.POSITIVE_INFINITY;

    private SimulatedTouchDevice() {}

    /**
     * Reads a gesture script, which the client of every {@code TouchManager} created
     * afterwards replays. A bad script is refused whole and the one loaded before stays.
     *
     * @param path the script file
     * @return what the script holds
     * @throws IllegalArgumentException if the file cannot be read or is malformed; the
     *     message is one line, {@code FILE:LINE: what is wrong} or
     *     {@code FILE: cannot read: reason}
     * @throws NullPointerException if path is null
     */
    public static Script loadScript(String path) {
        return nativeLoadScript(utf8(Objects.requireNonNull(path, "path")));
    }

    /**
     * Reads a gesture script from text, with the same reader as {@link #loadScript}: the
     * client of every {@code TouchManager} created afterwards replays it. A bad script is
     * refused whole and the one loaded before stays. Loading sets
     * {@link #replayedGestureCount} back to zero.
     *
     * @param name what messages call the script, in place of a file name
     * @param text the script, in the format of a script file
     * @return what the script holds
     * @throws IllegalArgumentException if the script is malformed; the message is one line,
     *     {@code NAME:LINE: what is wrong}, with control characters of the name and the text
     *     written escaped ({@code \x01}, a backslash as two)
     * @throws NullPointerException if name or text is null
     */
    public static Script loadScriptText(String name, String text) {
        Objects.requireNonNull(name, "name");
        Objects.requireNonNull(text, "text");
        return nativeLoadScriptText(utf8(name), utf8(text));
    }

    /**
     * Loads a script that {@link GestureScriptBuilder#build()} made, as
     * {@link #loadScriptText} loads its text under its name.
     *
     * @param script the script
     * @return what the script holds
     * @throws IllegalArgumentException if the device refuses the script; the message names
     *     the script and the reason, not a line of its text
     * @throws NullPointerException if script is null
     */
    public static Script loadScript(GestureScript script) {
        // The builder checked every line: a refusal names none of its generated text.
        return Objects.requireNonNull(script, "script").load();
    }

    /**
     * Sets how fast the replays of {@code TouchManager}s created afterwards wait out the
     * pauses of their script: 1 as written (the default), 2 each pause halved, 0.5 each
     * doubled, {@link #NO_PAUSES} none at all. Whatever the speed, a gesture waits while
     * its feature is disabled.
     *
     * @param speed the factor that divides every pause
     * @throws IllegalArgumentException if speed is NaN, zero or negative
     * @throws IllegalStateException while a test holds the device under the rule or the
     *     extension, whose {@code atSpeed} sets it for the test
     */
    public static void setReplaySpeed(double speed) {
        refuseDuringATest("setReplaySpeed", "atSpeed");
        if (!(speed > 0)) {
            throw new IllegalArgumentException("not a replay speed: " + speed);
        }
        nativeSetReplaySpeed(speed);
    }

    /**
     * Sets how many times the replays of {@code TouchManager}s created afterwards play the
     * whole script (default 1), each pass with its pauses and the same gestures, ids
     * included.
     *
     * @param passes the number of passes
     * @throws IllegalArgumentException if passes is less than 1
     * @throws IllegalStateException while a test holds the device under the rule or the
     *     extension, whose {@code repeated} sets it for the test
     */
    public static void setReplayRepeat(int passes) {
        refuseDuringATest("setReplayRepeat", "repeated");
        if (passes < 1) {
            throw new IllegalArgumentException("not a number of passes: " + passes);
        }
        nativeSetReplayRepeat(passes);
    }

    /**
     * @return the gestures that every replay has delivered since a script was last loaded
     *     or the device {@link #reset}, every pass counted; a gesture counts once its
     *     delivery to the {@code TouchManager} has returned, which is after a listener
     *     called on the client's thread has returned
     */
    public static long replayedGestureCount() {
        return nativeReplayedGestureCount();
    }

    /**
     * @return the replays running now: begun with their {@code TouchManager} and not yet
     *     ended by their last gesture, the manager's release or {@link #stopReplays}; those
     *     of a test whose listener never returned, fenced off at its end, are not counted
     */
    public static int runningReplays() {
        return nativeRunningReplays();
    }

    /**
     * Ends every replay running now and waits for each: when it returns, no gesture of
     * theirs is being delivered or will be (a replay fenced off after a listener that never
     * returned is not waited for: it delivers nothing more). Their {@code TouchManager}s stay usable and
     * answer from their scripts; release them as ever.
     *
     * @throws IllegalStateException if called on a replay's own thread (from a listener
     *     that it calls), which would wait for itself
     */
    public static void stopReplays() {
        if (!nativeStopReplays()) {
            throw new IllegalStateException(
                    "stopReplays on a replay's own thread would wait for itself");
        }
    }

    /**
     * Forgets the loaded script (replays running go on), and sets the replay speed and the
     * passes back to 1 and {@link #replayedGestureCount} to zero.
     *
     * @throws IllegalStateException while a test holds the device under the rule or the
     *     extension, which resets it after the test
     */
    public static void reset() {
        refuseDuringATest("reset", null);
        nativeReset();
    }

    // The test's own settings stay the test's: the rule and the extension set them.
    private static void refuseDuringATest(String call, String instead) {
        if (Device.get().held()) {
            throw new IllegalStateException("SimulatedTouchDevice." + call + " while a test holds "
                    + "the simulated touch device: the rule or the extension "
                    + (instead == null ? "resets the device after each test"
                            : "sets it for each test (" + instead + ")"));
        }
    }

    // A test's start: the device as new, with the test's speed and passes.
    static void resetForTest(double speed, int passes) {
        nativeReset();
        nativeSetReplaySpeed(speed);
        nativeSetReplayRepeat(passes);
    }

    static byte[] utf8(String text) {
        return text.getBytes(StandardCharsets.UTF_8);
    }

    /**
     * Sets the lowest priority that the process's log writes; the host log writes to
     * standard error.
     *
     * @param priority one of the {@code LOG_} constants
     * @throws IllegalArgumentException if priority is not one of them
     */
    public static void setLogPriority(int priority) {
        if (priority < LOG_VERBOSE || priority > LOG_SILENT) {
            throw new IllegalArgumentException("not a log priority: " + priority);
        }
        nativeSetLogPriority(priority);
    }

    /** What a loaded gesture script holds. */
    public static final class Script {
        private final int mGestureCount;
        private final long mTotalPauseMillis;
        private final boolean mHasGestureFeature;
        private final int mGestureFeature;
        private final int mScreenWidth;
        private final int mScreenHeight;
        private final int[] mFeatureIds;

        // Made by the native side.
        private Script(int gestureCount, long totalPauseMillis, boolean hasGestureFeature,
                int gestureFeature, int screenWidth, int screenHeight, int[] featureIds) {
            mGestureCount = gestureCount;
            mTotalPauseMillis = totalPauseMillis;
            mHasGestureFeature = hasGestureFeature;
            mGestureFeature = gestureFeature;
            mScreenWidth = screenWidth;
            mScreenHeight = screenHeight;
            mFeatureIds = featureIds;
        }

        /** @return the number of gestures that the replay delivers */
        public int getGestureCount() {
            return mGestureCount;
        }

        /** @return the pauses before all gestures together, in milliseconds */
        public long getTotalPauseMillis() {
            return mTotalPauseMillis;
        }

        /** @return whether a feature carries the gestures (always, when there are any) */
        public boolean hasGestureFeature() {
            return mHasGestureFeature;
        }

        /**
         * @return the feature whose enabling starts the replay and whose disabling holds
         *     it back
         * @throws IllegalStateException if no feature carries the gestures
         */
        public int getGestureFeature() {
            if (!mHasGestureFeature) {
                throw new IllegalStateException("no feature carries the gestures");
            }
            return mGestureFeature;
        }

        /** @return the width of the screen, which a configured region must lie in */
        public int getScreenWidth() {
            return mScreenWidth;
        }

        /** @return the height of the screen */
        public int getScreenHeight() {
            return mScreenHeight;
        }

        /** @return the ids of the declared features, in the script's order; a fresh copy */
        public int[] getFeatureIds() {
            return mFeatureIds.clone();
        }
    }

    // What the kit's test core reads and steers, for the test that holds the device.

    static void startLogCapture() {
        nativeStartLogCapture();
    }

    static void stopLogCapture() {
        nativeStopLogCapture();
    }

    static java.util.List<LogLine> capturedLog() {
        LogLine[] lines = nativeCapturedLog();
        return lines == null ? new java.util.ArrayList<>()
                : new java.util.ArrayList<>(java.util.Arrays.asList(lines));
    }

    static long droppedLogLines() {
        return nativeDroppedLogLines();
    }

    /**
     * Fences off the clients of the replays started after the mark after and no later than
     * upto (marks of {@link #replaysStarted()}): stopped without a wait for the listener call
     * under way, they deliver nothing more and are no longer counted or listed.
     */
    static int fenceReplays(long after, long upto) {
        return nativeFenceReplays(after, upto);
    }

    /** A warning of the kit's in the process's log, under the simulated client's tag. */
    static void warn(String text) {
        nativeWarn(utf8(text));
    }

    private static native int nativeFenceReplays(long after, long upto);

    private static native void nativeWarn(byte[] text);

    static long replaysStarted() {
        return nativeReplaysStarted();
    }

    static ReplayStatus[] replayStatuses() {
        ReplayStatus[] statuses = nativeReplayStatuses();
        return statuses == null ? new ReplayStatus[0] : statuses;
    }

    // The mark of every client's replays' changes once it differs from seen, or seen after
    // timeoutMillis.
    static long awaitReplayChange(long seen, int timeoutMillis) {
        return nativeAwaitReplayChange(seen, timeoutMillis);
    }

    private static native long nativeAwaitReplayChange(long seen, int timeoutMillis);

    private static native void nativeStartLogCapture();

    private static native void nativeStopLogCapture();

    private static native LogLine[] nativeCapturedLog();

    private static native long nativeDroppedLogLines();

    private static native long nativeReplaysStarted();

    private static native ReplayStatus[] nativeReplayStatuses();

    private static native Script nativeLoadScript(byte[] path);

    private static native Script nativeLoadScriptText(byte[] name, byte[] text);

    private static native void nativeSetReplaySpeed(double speed);

    private static native void nativeSetReplayRepeat(int passes);

    private static native long nativeReplayedGestureCount();

    private static native int nativeRunningReplays();

    private static native boolean nativeStopReplays();

    private static native void nativeReset();

    private static native void nativeSetLogPriority(int priority);

    /**
     * An operation of the simulated touch client that the device can be made to refuse,
     * as the client library on the device fails a call: with a status other than 0, which
     * the bridge turns into the {@code TouchException} (and, for a setup, the log line) that
     * it gives on the device for that failure. A script refuses the same operations with its
     * {@code refuse} lines, named there in lower case ({@code is_supported}).
     */
    public enum Operation {
        /**
         * The client library's factory, which {@code new TouchManager()} calls first; refused,
         * the constructor throws {@code TouchException: Could not create TouchManagerClient
         * instance} and no client is made.
         */
        CREATE,
        /**
         * The new client's start, which {@code new TouchManager()} calls after the factory;
         * refused, the constructor throws {@code TouchException: TouchManagerClient->init
         * failed}, releases the client, and no replay starts.
         */
        INIT,
        /** {@code TouchManager.isSupported(featureId)}. */
        IS_SUPPORTED,
        /** {@code TouchManager.isEnabled(featureId)}. */
        IS_ENABLED,
        /** {@code TouchManager.enable(featureId)}; refused, the feature stays as it was. */
        ENABLE,
        /** {@code TouchManager.disable(featureId)}; refused, the feature stays as it was. */
        DISABLE,
        /** {@code TouchManager.configureVmRegion(region, flag)}. */
        CONFIGURE_VM_REGION;

        /**
         * Returns whether the operation's calls name a feature, so that a refusal may be for
         * the calls of one feature only.
         *
         * @return true for {@link #IS_SUPPORTED}, {@link #IS_ENABLED}, {@link #ENABLE} and
         *     {@link #DISABLE}
         */
        public boolean takesFeature() {
            return this == IS_SUPPORTED || this == IS_ENABLED || this == ENABLE
                    || this == DISABLE;
        }
    }

    // Refusals, for the test that holds the device: calls of an operation fail with the
    // status given, before the script or the device would answer them. The next call's
    // refusal comes first, then one for the call's feature, then one for every call; a
    // script's refusals come after all of them. reset() ends every refusal asked for here and
    // forgets the reasons kept.

    // The next call of operation, whatever its feature, fails with status.
    static void refuseNext(Operation operation, int status) {
        checkRefusal(operation, status);
        if (!nativeRefuseNext(operation.ordinal(), status)) {
            throw new IllegalArgumentException("the simulated device cannot refuse " + operation);
        }
    }

    // Every call of operation fails with status until accept(operation) or reset().
    static void refuse(Operation operation, int status) {
        checkRefusal(operation, status);
        if (!nativeRefuseEvery(operation.ordinal(), status)) {
            throw new IllegalArgumentException("the simulated device cannot refuse " + operation);
        }
    }

    // Every call of operation for featureId fails with status until accept(operation) or
    // reset(); only for an operation that takesFeature().
    static void refuse(Operation operation, int featureId, int status) {
        checkRefusal(operation, status);
        if (!operation.takesFeature()) {
            throw new IllegalArgumentException(operation + " takes no feature: refuse it for "
                    + "every call");
        }
        if (!nativeRefuseFeature(operation.ordinal(), featureId, status)) {
            throw new IllegalArgumentException("the simulated device cannot refuse " + operation);
        }
    }

    // Ends the refusals of operation asked for above, for every feature; the script's stay.
    static void accept(Operation operation) {
        Objects.requireNonNull(operation, "operation");
        nativeAccept(operation.ordinal());
    }

    // Why the device refused each call it refused since the last reset(), oldest first, as
    // the client itself tells it (not read from its log): "CALL: REASON", e.g.
    // "enable(42): feature 42 is not in session.gestures", the text of the device's log line
    // after "the simulated device refused ". The first 10,000 of them.
    static String[] refusals() {
        byte[][] reasons = nativeRefusals();
        String[] out = new String[reasons.length];
        for (int i = 0; i < reasons.length; i++) {
            out[i] = new String(reasons[i], StandardCharsets.UTF_8);
        }
        return out;
    }

    private static void checkRefusal(Operation operation, int status) {
        Objects.requireNonNull(operation, "operation");
        if (status == 0) {
            throw new IllegalArgumentException(
                    "a refusal's status cannot be 0, which is success");
        }
    }

    private static native boolean nativeRefuseNext(int operation, int status);

    private static native boolean nativeRefuseEvery(int operation, int status);

    private static native boolean nativeRefuseFeature(int operation, int featureId, int status);

    private static native boolean nativeAccept(int operation);

    private static native byte[][] nativeRefusals();
}
