package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager.GestureEvent;

import java.io.PrintWriter;
import java.io.StringWriter;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Objects;

/**
 * What a failed test's picture and page say: the test, its failure, its log, the script it
 * replayed, the gestures that reached its listeners, the one at fault and the counts. Made
 * by the kit's core when a test fails, read by {@link FailurePicture#write(FailureFacts)}.
 * Immutable; its lists are copies that cannot be changed.
 *
 * <pre>
 * FailureFacts facts = FailureFacts.builder("com.example.PinchTest", "counts")
 *         .variant("[2] 3, 4")                 // a parameterised test's run, or none
 *         .failure(thrown)                     // or .failure(firstLine, wholeText)
 *         .log(lines).script(contents).received(gestures)
 *         .threw(1, "IllegalStateException")   // or .stuck(1); neither: no gesture at fault
 *         .counts(4, 3, 1, 0)
 *         .build();
 * </pre>
 *
 * <p>What is not given is left out of the picture: without {@link Builder#counts} the
 * picture says only how many gestures reached a listener; without a failure, no failure's
 * line.
 */
final class FailureFacts {
    /** What happened to the gesture at fault. */
    enum Fault {
        /** No gesture is at fault. */
        NONE,
        /** Its listener threw. */
        THREW,
        /** Its listener has not returned. */
        STUCK
    }

    private final String mClassName;
    private final String mMethodName;
    private final String mVariant;
    private final String mFirstLine;
    private final String mFailureText;
    private final List<LogLine> mLog;
    private final ScriptContents mScript;
    private final List<GestureEvent> mReceived;
    private final int mFaultIndex;
    private final Fault mFault;
    private final String mException;
    private final long mDelivered;
    private final long mHandled;
    private final long mQueued;
    private final long mToNoListener;

    private FailureFacts(Builder b) {
        mClassName = b.mClassName;
        mMethodName = b.mMethodName;
        mVariant = b.mVariant;
        mFirstLine = b.mFirstLine;
        mFailureText = b.mFailureText;
        mLog = Collections.unmodifiableList(new ArrayList<>(b.mLog));
        mScript = b.mScript;
        mReceived = Collections.unmodifiableList(new ArrayList<>(b.mReceived));
        mFaultIndex = b.mFaultIndex;
        mFault = b.mFault;
        mException = b.mException;
        mDelivered = b.mDelivered;
        mHandled = b.mHandled;
        mQueued = b.mQueued;
        mToNoListener = b.mToNoListener;
    }

    /**
     * A builder for the facts of a test.
     *
     * @param className the test's class, {@code com.example.PinchTest}
     * @param methodName the test's method, {@code counts}
     */
    static Builder builder(String className, String methodName) {
        return new Builder(className, methodName);
    }


    /** @return the test's class name */
    String className() {
        return mClassName;
    }

    /** @return the test's method name */
    String methodName() {
        return mMethodName;
    }

    /** @return a parameterised test's index or display text, or null */
    String variant() {
        return mVariant;
    }

    /** @return the test as a person reads it: {@code PinchTest.counts [2] 3, 4} */
    String testName() {
        String simple = mClassName.substring(mClassName.lastIndexOf('.') + 1);
        return (simple.isEmpty() ? "" : simple + ".") + mMethodName
                + (mVariant == null ? "" : (mVariant.startsWith("[") ? "" : " ") + mVariant);
    }

    /** @return the failure's first line, or null if none was given */
    String firstLine() {
        return mFirstLine;
    }

    /** @return the failure's message and stack as {@code printStackTrace} gives them, or null */
    String failureText() {
        return mFailureText;
    }

    /** @return the test's log lines, in order */
    List<LogLine> log() {
        return mLog;
    }

    /** @return the script the test replayed, or null */
    ScriptContents script() {
        return mScript;
    }

    /** @return the gestures that reached the test's listeners, in the order their calls began */
    List<GestureEvent> received() {
        return mReceived;
    }

    /** @return the index in {@link #received} of the gesture at fault, or -1 */
    int faultIndex() {
        return mFaultIndex;
    }

    /** @return what happened to the gesture at fault */
    Fault fault() {
        return mFault;
    }

    /** @return the simple name of the exception that the listener threw, or null */
    String exception() {
        return mException;
    }

    /** @return whether the counts were given */
    boolean hasCounts() {
        return mDelivered >= 0;
    }

    /** @return the gestures that reached a touch manager, or -1 if not given */
    long delivered() {
        return mDelivered;
    }

    /** @return the gestures whose listener call has ended, returned or thrown, or -1 */
    long handled() {
        return mHandled;
    }

    /** @return the gestures handed to a listener's executor and not yet run, or -1 */
    long queued() {
        return mQueued;
    }

    /** @return the gestures delivered to a manager without a listener, or -1 */
    long toNoListener() {
        return mToNoListener;
    }

    /** @return what the gesture at fault did: "threw IllegalStateException", or null */
    String faultText() {
        switch (mFault) {
            case THREW: return "threw " + mException;
            case STUCK: return "still in the listener";
            default: return null;
        }
    }

    /** The facts of a test, given one by one; {@link #build} checks them. Not thread-safe. */
    static final class Builder {
        private final String mClassName;
        private final String mMethodName;
        private String mVariant;
        private String mFirstLine;
        private String mFailureText;
        private List<LogLine> mLog = List.of();
        private ScriptContents mScript;
        private List<GestureEvent> mReceived = List.of();
        private int mFaultIndex = -1;
        private Fault mFault = Fault.NONE;
        private String mException;
        private long mDelivered = -1;
        private long mHandled = -1;
        private long mQueued = -1;
        private long mToNoListener = -1;

        private Builder(String className, String methodName) {
            mClassName = Objects.requireNonNull(className, "className");
            mMethodName = Objects.requireNonNull(methodName, "methodName");
        }

        /** A parameterised test's index ("2") or display text ("[2] 3, 4"), or null. */
        Builder variant(String variant) {
            mVariant = variant;
            return this;
        }

        /** The failure's first line and its whole text (message and stack). */
        Builder failure(String firstLine, String text) {
            mFirstLine = Objects.requireNonNull(firstLine, "firstLine");
            mFailureText = Objects.requireNonNull(text, "text");
            return this;
        }

        /** The failure: its first line and its text as {@code printStackTrace} writes them. */
        Builder failure(Throwable failure) {
            StringWriter text = new StringWriter();
            try (PrintWriter out = new PrintWriter(text)) {
                failure.printStackTrace(out);
            }
            String whole = text.toString();
            int end = whole.indexOf('\n');
            String first = end < 0 ? whole : whole.substring(0, end);
            return failure(first.endsWith("\r") ? first.substring(0, first.length() - 1) : first,
                    whole);
        }

        /** The test's log lines, in order. */
        Builder log(List<LogLine> log) {
            mLog = Objects.requireNonNull(log, "log");
            return this;
        }

        /** The script the test replayed, or null. */
        Builder script(ScriptContents script) {
            mScript = script;
            return this;
        }

        /** The gestures that reached the test's listeners, in order. */
        Builder received(List<GestureEvent> received) {
            mReceived = Objects.requireNonNull(received, "received");
            return this;
        }

        /** The listener of received gesture index threw an exception of that simple name. */
        Builder threw(int index, String exceptionSimpleName) {
            mFaultIndex = index;
            mFault = Fault.THREW;
            mException = Objects.requireNonNull(exceptionSimpleName, "exceptionSimpleName");
            return this;
        }

        /** The listener of received gesture index has not returned. */
        Builder stuck(int index) {
            mFaultIndex = index;
            mFault = Fault.STUCK;
            mException = null;
            return this;
        }

        /**
         * The counts: gestures that reached a touch manager, whose listener call ended
         * (returned or threw), that wait in an executor, and that found no listener.
         */
        Builder counts(long delivered, long handled, long queued, long toNoListener) {
            if (delivered < 0 || handled < 0 || queued < 0 || toNoListener < 0) {
                throw new IllegalArgumentException("counts below zero: " + delivered + ", "
                        + handled + ", " + queued + ", " + toNoListener);
            }
            mDelivered = delivered;
            mHandled = handled;
            mQueued = queued;
            mToNoListener = toNoListener;
            return this;
        }

        /**
         * @throws IllegalArgumentException if the gesture at fault is not one of those
         *     received
         */
        FailureFacts build() {
            if (mFault != Fault.NONE && (mFaultIndex < 0 || mFaultIndex >= mReceived.size())) {
                throw new IllegalArgumentException("the gesture at fault, " + mFaultIndex
                        + ", is not one of the " + mReceived.size() + " received");
            }
            return new FailureFacts(this);
        }
    }
}
