package com.brevinor.vyr.orvalume.sim;

import java.util.Objects;

/**
 * One line of the process's log (the bridge's, the simulated client's) that the kit kept
 * while a test held the simulated device: its priority, tag and message, as the line was
 * written. Immutable.
 */
public final class LogLine {
    private final int mPriority;
    private final String mTag;
    private final String mMessage;

    /**
     * Makes a line, as the kit does for each line that it keeps; tests may make their own to
     * compare.
     *
     * @param priority one of the {@code SimulatedTouchDevice.LOG_} priorities
     * @param tag the tag
     * @param message the message
     * @throws NullPointerException if tag or message is null
     */
    public LogLine(int priority, String tag, String message) {
        mPriority = priority;
        mTag = Objects.requireNonNull(tag, "tag");
        mMessage = Objects.requireNonNull(message, "message");
    }

    // Made by the log's natives from the bytes as they were written, UTF-8 as the log's are.
    LogLine(int priority, byte[] tag, byte[] message) {
        this(priority, new String(tag, java.nio.charset.StandardCharsets.UTF_8),
                new String(message, java.nio.charset.StandardCharsets.UTF_8));
    }

    /** @return the priority, one of the {@code SimulatedTouchDevice.LOG_} values */
    public int getPriority() {
        return mPriority;
    }

    /** @return the tag, {@code TouchManager-JNI} for the bridge's lines */
    public String getTag() {
        return mTag;
    }

    /** @return the message */
    public String getMessage() {
        return mMessage;
    }

    /** @return the line as the host's log writes it: {@code E TouchManager-JNI: message} */
    @Override
    public String toString() {
        return letter(mPriority) + " " + mTag + ": " + mMessage;
    }

    /** @return whether other is a line of the same priority, tag and message */
    @Override
    public boolean equals(Object other) {
        if (!(other instanceof LogLine)) {
            return false;
        }
        LogLine line = (LogLine) other;
        return mPriority == line.mPriority && mTag.equals(line.mTag)
                && mMessage.equals(line.mMessage);
    }

    /** @return a hash of the priority, tag and message */
    @Override
    public int hashCode() {
        return Objects.hash(mPriority, mTag, mMessage);
    }

    private static String letter(int priority) {
        switch (priority) {
            case SimulatedTouchDevice.LOG_VERBOSE: return "V";
            case SimulatedTouchDevice.LOG_DEBUG: return "D";
            case SimulatedTouchDevice.LOG_INFO: return "I";
            case SimulatedTouchDevice.LOG_WARN: return "W";
            case SimulatedTouchDevice.LOG_ERROR: return "E";
            case 7: return "F";
            default: return String.valueOf(priority);
        }
    }
}
