package com.brevinor.vyr.orvalume.sim;

import java.util.Objects;

/**
 * The simulated touch device of a development machine, for programs that use
 * {@code TouchManager} off the device: which gesture script its client replays, and how
 * much of the platform log the process writes to its standard error. Host only: the
 * device has neither.
 *
 * <p>Load this class before {@code TouchManager}, so that the log priority is set before
 * the bridge writes its first line.
 */
public final class SimulatedTouchDevice {
    static {
        System.loadLibrary("zuntsimjni");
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
        return nativeLoadScript(Objects.requireNonNull(path, "path"));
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

    private static native Script nativeLoadScript(String path);

    private static native void nativeSetLogPriority(int priority);
}
