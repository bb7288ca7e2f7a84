package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.internal.TestId;

import java.io.IOException;
import java.nio.file.Path;
import java.util.List;

/**
 * The line beside a failed test's failure that names the picture of its gestures: a
 * suppressed exception, so that the test's own throwable stays as it was thrown. The picture
 * is drawn when the failure is first shown (or serialised, or asked for by the adapter), so
 * that a failure which an outer rule expects, and which makes its test pass, draws nothing.
 */
final class FailureNote extends Throwable {
    private static final long serialVersionUID = 1L;

    private final transient TestId mTest;
    private final transient SimulatedTouchConfiguration mConfiguration;
    private final transient List<TouchManager.GestureEvent> mReceived;
    private transient Throwable mFailure; // the failure it stands beside
    private String mText; // guarded by this; once drawn
    private transient Path mPicture;

    FailureNote(TestId test, SimulatedTouchConfiguration configuration,
            List<TouchManager.GestureEvent> received) {
        super(null, null, false, false);
        mTest = test;
        mConfiguration = configuration;
        mReceived = received;
    }

    /** The failure that the note goes with. */
    synchronized void describe(Throwable failure) {
        mFailure = failure;
    }

    /** Draws the picture unless drawn: its path, or null if it could not be written. */
    synchronized Path write() {
        if (mText == null) {
            try {
                mPicture = FailurePicture.write(pictureName(), mConfiguration.source().contents(),
                        mReceived);
                mText = FailurePicture.PICTURE_LINE + mPicture;
            } catch (IOException | RuntimeException | LinkageError e) {
                mText = "no picture of the gestures: " + e;
            }
        }
        return mPicture;
    }

    // Class.method, with a parameterised test's variant after it.
    private String pictureName() {
        String variant = mTest.variant();
        return mTest.className() + "." + mTest.methodName()
                + (variant == null ? "" : "[" + variant + "]");
    }

    Throwable failure() {
        synchronized (this) {
            return mFailure;
        }
    }

    @Override
    public synchronized String getMessage() {
        write();
        return mText;
    }

    @Override
    public String toString() {
        return getMessage();
    }

    // A copy sent to another VM (a build tool's daemon) carries the line as drawn here.
    private Object writeReplace() {
        write();
        return this;
    }
}
