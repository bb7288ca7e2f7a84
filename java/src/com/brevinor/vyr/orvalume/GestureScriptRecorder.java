package com.brevinor.vyr.orvalume;

import java.io.IOException;
import java.io.Writer;
import java.util.HashSet;
import java.util.Objects;
import java.util.Set;

/**
 * Records gestures as a gesture script: a {@link TouchManager.GestureListener} that writes
 * each {@link TouchManager.GestureEvent} it receives, then hands it on to the listener it
 * wraps, if any. What it writes replays as it stands on the simulated touch device of a
 * development machine: a {@code feature ID supported gestures} line naming the feature that
 * carried the gestures (and a {@code screen} line when one is given, and a {@code feature}
 * line for each feature the app names, with the state the touch manager reports of it when
 * the recorder is made) comes first, then each gesture with its tracks, after a
 * {@code pause} of the milliseconds since the previous gesture arrived (for the first,
 * since the recorder was made). The recording starts when the recorder is made; make it
 * just before the feature is enabled. {@link GestureScriptWriter} writes the lines.
 *
 * <p>Set it as the touch manager's listener without an executor, so that each arrival is
 * timed on the touch manager's own thread as the gesture comes; the wrapped listener then
 * runs on that thread too. Pauses are measured with {@link System#nanoTime()} and written
 * in whole milliseconds, rounded down, so that a recorded pause is never shorter than the
 * time that passed; a pause above {@link Integer#MAX_VALUE} milliseconds is written as
 * that.
 *
 * <p>Each gesture is written and the writer flushed before the wrapped listener runs, so
 * the file holds every gesture that has arrived. Nothing it writes or reads ever throws
 * into the touch manager's thread: the first {@link IOException} of the writer stops the
 * recording (the wrapped listener still gets every gesture) and is kept for
 * {@link #getError()}; nothing is written after it.
 *
 * <p>An event that the script format cannot hold (more than two tracks, a track of more
 * than 300 points, an aux value beyond 32 bits, lengths that disagree with its series) is
 * not recorded: a comment line in its place says why, {@link #getSkippedCount()} counts
 * it, and the next recorded gesture's pause is measured from the last recorded one, so
 * that the recording keeps its timing.
 *
 * <p>The methods may be called from any thread.
 */
public final class GestureScriptRecorder implements TouchManager.GestureListener, AutoCloseable {
    private static final int MAX_TRACKS = GestureScriptWriter.MAX_TRACKS;
    private static final int MAX_TRACK_LENGTH = GestureScriptWriter.MAX_TRACK_LENGTH;

    private final Writer mOut;
    private final TouchManager.GestureListener mNext;
    private final StringBuilder mText = new StringBuilder();
    private final GestureScriptWriter mWriter;
    private long mLastNanos;
    private boolean mRecording = true;
    private boolean mClosed;
    private IOException mError;
    private int mRecorded;
    private int mSkipped;

    /**
     * Starts a recording into out, of gestures carried by gestureFeature, without a
     * {@code screen} line (a replay then assumes the default screen).
     *
     * @param out where the script goes; the recorder writes, flushes and finally closes it
     * @param gestureFeature the feature whose enabling starts the gestures
     * @param next the listener that gets each gesture after it is recorded, or null
     * @throws NullPointerException if out is null
     */
    public GestureScriptRecorder(Writer out, int gestureFeature, TouchManager.GestureListener next) {
        this(out, gestureFeature, null, null, null, next);
    }

    /**
     * Starts a recording into out, of gestures carried by gestureFeature on a screen of the
     * given size, which a replay's region must lie in.
     *
     * @param out where the script goes; the recorder writes, flushes and finally closes it
     * @param gestureFeature the feature whose enabling starts the gestures
     * @param screenWidth the width of the screen, above zero
     * @param screenHeight the height of the screen, above zero
     * @param next the listener that gets each gesture after it is recorded, or null
     * @throws NullPointerException if out is null
     * @throws IllegalArgumentException if the width or the height is not above zero
     */
    public GestureScriptRecorder(Writer out, int gestureFeature, int screenWidth,
            int screenHeight, TouchManager.GestureListener next) {
        this(out, gestureFeature, new int[] {screenWidth, screenHeight}, null, null, next);
    }

    /**
     * Starts a recording into out, of gestures carried by gestureFeature on a screen of the
     * given size, with the state that manager reports now of each of the features named:
     * whether it is supported and, if so, whether it is enabled. A replay of the recording
     * answers {@code isSupported} and {@code isEnabled} for them as the device did when the
     * recorder was made. The gesture feature is written as the feature that carries the
     * gestures, supported and disabled, whatever the list says of it; an id given twice is
     * written once.
     *
     * @param out where the script goes; the recorder writes, flushes and finally closes it
     * @param gestureFeature the feature whose enabling starts the gestures
     * @param screenWidth the width of the screen, above zero
     * @param screenHeight the height of the screen, above zero
     * @param manager the touch manager to ask, on the caller's thread, before anything is
     *     written
     * @param featureIds the features whose state to record, as the client numbers them
     * @param next the listener that gets each gesture after it is recorded, or null
     * @throws NullPointerException if out, manager or featureIds is null
     * @throws IllegalArgumentException if the width or the height is not above zero
     * @throws TouchException if the touch manager cannot answer for a feature; nothing is
     *     written then
     */
    public GestureScriptRecorder(Writer out, int gestureFeature, int screenWidth,
            int screenHeight, TouchManager manager, int[] featureIds,
            TouchManager.GestureListener next) {
        this(out, gestureFeature, new int[] {screenWidth, screenHeight},
                Objects.requireNonNull(manager, "manager"),
                Objects.requireNonNull(featureIds, "featureIds"), next);
    }

    /**
     * Starts a recording into out, as
     * {@link #GestureScriptRecorder(Writer, int, int, int, TouchManager, int[], TouchManager.GestureListener)}
     * does, without a {@code screen} line (a replay then assumes the default screen).
     *
     * @param out where the script goes; the recorder writes, flushes and finally closes it
     * @param gestureFeature the feature whose enabling starts the gestures
     * @param manager the touch manager to ask, on the caller's thread, before anything is
     *     written
     * @param featureIds the features whose state to record, as the client numbers them
     * @param next the listener that gets each gesture after it is recorded, or null
     * @throws NullPointerException if out, manager or featureIds is null
     * @throws TouchException if the touch manager cannot answer for a feature; nothing is
     *     written then
     */
    public GestureScriptRecorder(Writer out, int gestureFeature, TouchManager manager,
            int[] featureIds, TouchManager.GestureListener next) {
        this(out, gestureFeature, null, Objects.requireNonNull(manager, "manager"),
                Objects.requireNonNull(featureIds, "featureIds"), next);
    }

    // screen: width and height, or null for none. manager and featureIds: both null when
    // no feature beyond the gesture feature is recorded.
    private GestureScriptRecorder(Writer out, int gestureFeature, int[] screen,
            TouchManager manager, int[] featureIds, TouchManager.GestureListener next) {
        if (out == null) {
            throw new NullPointerException("out");
        }
        if (screen != null && (screen[0] <= 0 || screen[1] <= 0)) {
            throw new IllegalArgumentException(
                    "screen " + screen[0] + " by " + screen[1] + " is not above zero");
        }
        mOut = out;
        mNext = next;
        mWriter = new GestureScriptWriter(mText);
        synchronized (this) {
            mWriter.comment("Recorded by GestureScriptRecorder; each pause is the time since"
                    + " the previous gesture came.");
            if (screen != null) {
                mWriter.screen(screen[0], screen[1]);
            }
            mWriter.feature(gestureFeature, true, false, true);
            if (manager != null) {
                writeFeatures(manager, gestureFeature, featureIds);
            }
            writeText();
            mLastNanos = System.nanoTime();
        }
    }

    // Each feature's state, asked of the manager in the order given. What is not supported
    // is written as a feature that the client knows and does not support, which a replay
    // answers as not enabled either.
    private void writeFeatures(TouchManager manager, int gestureFeature, int[] featureIds) {
        Set<Integer> written = new HashSet<>();
        written.add(gestureFeature);
        for (int id : featureIds) {
            if (written.add(id)) {
                boolean supported = manager.isSupported(id);
                mWriter.feature(id, supported, supported && manager.isEnabled(id), false);
            }
        }
    }

    /**
     * Records the event, then hands it to the wrapped listener. Called on the touch
     * manager's thread (or by its executor); never throws for the recording, whatever the
     * writer or the event does. What the wrapped listener throws goes on to the caller.
     *
     * @param manager the touch manager that recognised the gesture
     * @param event the gesture
     */
    @Override
    public void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        long now = System.nanoTime();
        record(event, now);
        if (mNext != null) {
            mNext.onGesture(manager, event);
        }
    }

    private synchronized void record(TouchManager.GestureEvent event, long now) {
        if (!mRecording) {
            return;
        }
        // The event is read once, each getter giving a copy: what is checked is what is
        // written, whatever another thread does to the arrays the event was made of.
        Snapshot gesture = new Snapshot();
        String problem = gesture.read(event);
        if (problem != null) {
            mSkipped++;
            mWriter.comment("gesture " + event.getGestureId() + " not recorded: " + problem);
            writeText();
            return;
        }
        long millis = (now - mLastNanos) / 1_000_000L;
        mLastNanos = now;
        if (millis > 0) {
            mWriter.pause(Math.min(millis, Integer.MAX_VALUE));
        }
        mWriter.gesture(gesture.mId, gesture.mAux);
        for (int t = 0; t < gesture.mLengths.length; t++) {
            mWriter.track(gesture.mSeriesA[t], gesture.mSeriesB[t], gesture.mLengths[t]);
        }
        if (writeText()) {
            mRecorded++;
        }
    }

    // A gesture's values as the recorder writes them.
    private static final class Snapshot {
        int mId;
        long mAux;
        int[] mLengths;
        int[][] mSeriesA;
        int[][] mSeriesB;

        // Reads the event; returns why the format cannot hold it, or null when it can. An
        // event whose getters throw (arrays missing) cannot be recorded either.
        String read(TouchManager.GestureEvent event) {
            try {
                mId = event.getGestureId();
                mAux = event.getAuxValue();
                if (mAux < Integer.MIN_VALUE || mAux > Integer.MAX_VALUE) {
                    return "aux value " + mAux + " does not fit 32 bits";
                }
                int tracks = event.getTrackCount();
                if (tracks < 0 || tracks > MAX_TRACKS) {
                    return tracks + " tracks; a gesture has 0 to " + MAX_TRACKS;
                }
                int[] lengths = event.getTrackLengths();
                if (lengths.length < tracks) {
                    return lengths.length + " track lengths for " + tracks + " tracks";
                }
                mLengths = new int[tracks];
                mSeriesA = new int[tracks][];
                mSeriesB = new int[tracks][];
                for (int t = 0; t < tracks; t++) {
                    mLengths[t] = lengths[t];
                    if (lengths[t] < 0 || lengths[t] > MAX_TRACK_LENGTH) {
                        return "track " + t + " of " + lengths[t] + " points; a track has 0 to "
                                + MAX_TRACK_LENGTH;
                    }
                    mSeriesA[t] = event.getSeriesA(t);
                    mSeriesB[t] = event.getSeriesB(t);
                    if (mSeriesA[t].length < lengths[t] || mSeriesB[t].length < lengths[t]) {
                        return "track " + t + " has fewer values than its length " + lengths[t];
                    }
                }
                return null;
            } catch (RuntimeException e) {
                // On one line, as a comment must be.
                return ("the event cannot be read: " + e).replaceAll("[\\r\\n]+", " ");
            }
        }
    }

    // Writes what mText holds and flushes; on failure keeps the error and stops. True if
    // the text was written.
    private boolean writeText() {
        try {
            mOut.write(mText.toString());
            mOut.flush();
            return true;
        } catch (IOException e) {
            stop(e);
            return false;
        } catch (RuntimeException e) {
            // A writer that breaks its contract is still no reason to throw at the caller.
            stop(new IOException(e));
            return false;
        } finally {
            mText.setLength(0);
        }
    }

    private void stop(IOException error) {
        mRecording = false;
        if (mError == null) {
            mError = error;
        }
    }

    /**
     * Ends the recording and closes the writer; gestures that come later are not recorded,
     * though the wrapped listener still gets them. An error in closing is kept for
     * {@link #getError()} unless an earlier one is; a second call does nothing.
     */
    @Override
    public synchronized void close() {
        if (mClosed) {
            return;
        }
        mClosed = true;
        mRecording = false;
        closeQuietly();
    }

    private void closeQuietly() {
        try {
            mOut.close();
        } catch (IOException e) {
            if (mError == null) {
                mError = e;
            }
        } catch (RuntimeException e) {
            if (mError == null) {
                mError = new IOException(e);
            }
        }
    }

    /**
     * Returns whether gestures are still being recorded: until {@link #close()} or the
     * first error of the writer.
     *
     * @return whether the next gesture would be written
     */
    public synchronized boolean isRecording() {
        return mRecording;
    }

    /**
     * Returns the error that stopped the recording.
     *
     * @return the first error of the writer, or null if there was none
     */
    public synchronized IOException getError() {
        return mError;
    }

    /**
     * Returns the number of gestures written.
     *
     * @return the gestures recorded, each written and flushed
     */
    public synchronized int getRecordedCount() {
        return mRecorded;
    }

    /**
     * Returns the number of events that the format cannot hold, which were not recorded.
     *
     * @return the events skipped
     */
    public synchronized int getSkippedCount() {
        return mSkipped;
    }
}
