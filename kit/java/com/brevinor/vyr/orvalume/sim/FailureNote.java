package com.brevinor.vyr.orvalume.sim;

import java.io.IOException;
import java.nio.file.Path;

/**
 * The lines beside a failed test's failure that name the picture of its gestures and the
 * failure's page: a suppressed exception, so that the test's own throwable stays as it was
 * thrown. They are drawn when the failure is first shown (or serialised, or asked for by the
 * adapter), so that a failure which an outer rule expects, and which makes its test pass,
 * draws nothing.
 */
final class FailureNote extends Throwable {
    private static final long serialVersionUID = 1L;

    private final transient FailureFacts.Builder mFacts;
    private final transient SimulatedTouchConfiguration mConfiguration;
    private transient Throwable mFailure; // the failure it stands beside
    private String mText; // guarded by this; once drawn
    private transient Path mPicture;

    /** The facts of the test but for its failure, which {@link #describe} gives. */
    FailureNote(FailureFacts.Builder facts, SimulatedTouchConfiguration configuration) {
        super(null, null, false, false);
        mFacts = facts;
        mConfiguration = configuration;
    }

    /** The failure that the note goes with. */
    synchronized void describe(Throwable failure) {
        mFailure = failure;
    }

    /** Draws the picture and the page unless drawn: the picture's path, or null. */
    synchronized Path write() {
        if (mText != null) {
            return mPicture;
        }
        try {
            // The page shows the failure's whole text, which shows this note: the lines are
            // known before the files are.
            Path picture = FailurePicture.directory()
                    .resolve(FailurePicture.fileName(mFacts.build()) + ".svg").toAbsolutePath();
            mText = text(picture);
            if (mFailure != null) {
                mFacts.failure(mFailure);
            }
            mPicture = FailurePicture.write(
                    mFacts.script(mConfiguration.source().contents()).build());
            mText = text(mPicture);
        } catch (IOException | RuntimeException | LinkageError e) {
            mPicture = null;
            mText = "no picture of the gestures: " + e;
        }
        return mPicture;
    }

    private static String text(Path picture) {
        return FailurePicture.PICTURE_LINE + picture + "\nthe failure's page: "
                + FailurePicture.pageFor(picture);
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

    // A copy sent to another VM (a build tool's daemon) carries the lines as drawn here.
    private Object writeReplace() {
        write();
        return this;
    }
}
