package com.brevinor.vyr.orvalume;

import java.io.IOException;
import java.io.Writer;

/**
 * Records gestures as a gesture script: a {@link TouchManager.GestureListener} that writes
 * each {@link TouchManager.GestureEvent} it receives, then hands it on to the listener it
 * wraps, if any. What it writes replays as it stands on the simulated touch device of a
 * development machine: a {@code feature ID supported gestures} line naming the feature that
 * carried the gestures (and a {@code screen} line when one is given) comes first, then each
 * gesture with its tracks, after a {@code pause} of the milliseconds since the previous
 * gesture arrived (for the first, since the recorder was made). The recording starts when
 * the recorder is made; make it just before the feature is enabled.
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
    private static final int MAX_TRACKS = 2;
    private static final int MAX_TRACK_LENGTH = 300;
    // As the samples lay tracks out: a line of points, then lines that go on with it.
    private static final int POINTS_PER_LINE = 8;
    private static final String CONTINUATION = "      ";

    private final Writer mOut;
    private final TouchManager.GestureListener mNext;
    private final StringBuilder mText = new StringBuilder();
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
        this(out, gestureFeature, null, next);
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
        this(out, gestureFeature, new int[] {screenWidth, screenHeight}, next);
    }

    // screen: width and height, or null for none.
    private GestureScriptRecorder(Writer out, int gestureFeature, int[] screen,
            TouchManager.GestureListener next) {
        if (out == null) {
            throw new NullPointerException("out");
        }
        if (screen != null && (screen[0] <= 0 || screen[1] <= 0)) {
            throw new IllegalArgumentException(
                    "screen " + screen[0] + " by " + screen[1] + " is not above zero");
        }
        mOut = out;
        mNext = next;
        synchronized (this) {
            mText.append("# Recorded by GestureScriptRecorder; each pause is the time since the"
                    + " previous gesture came.\n");
            if (screen != null) {
                mText.append("screen ").append(screen[0]).append(' ').append(screen[1])
                        .append('\n');
            }
            mText.append("feature ").append(gestureFeature).append(" supported gestures\n");
            writeText();
            mLastNanos = System.nanoTime();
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
        String problem = problemOf(event);
        if (problem != null) {
            mSkipped++;
            mText.append("# gesture ").append(event.getGestureId()).append(" not recorded: ")
                    .append(problem).append('\n');
            writeText();
            return;
        }
        long millis = (now - mLastNanos) / 1_000_000L;
        mLastNanos = now;
        if (millis > 0) {
            mText.append("pause ").append(Math.min(millis, Integer.MAX_VALUE)).append('\n');
        }
        mText.append("gesture ").append(event.getGestureId()).append(' ')
                .append(event.getAuxValue()).append('\n');
        int[] lengths = event.getTrackLengths();
        for (int t = 0; t < event.getTrackCount(); t++) {
            int[] a = event.getSeriesA(t);
            int[] b = event.getSeriesB(t);
            mText.append("track");
            for (int i = 0; i < lengths[t]; i++) {
                if (i > 0 && i % POINTS_PER_LINE == 0) {
                    mText.append('\n').append(CONTINUATION);
                } else {
                    mText.append(' ');
                }
                mText.append(a[i]).append(',').append(b[i]);
            }
            mText.append('\n');
        }
        if (writeText()) {
            mRecorded++;
        }
    }

    // Why the format cannot hold the event, or null when it can. An event whose getters
    // throw (arrays missing) cannot be recorded either.
    private static String problemOf(TouchManager.GestureEvent event) {
        try {
            long aux = event.getAuxValue();
            if (aux < Integer.MIN_VALUE || aux > Integer.MAX_VALUE) {
                return "aux value " + aux + " does not fit 32 bits";
            }
            int tracks = event.getTrackCount();
            if (tracks < 0 || tracks > MAX_TRACKS) {
                return tracks + " tracks; a gesture has 0 to " + MAX_TRACKS;
            }
            int[] lengths = event.getTrackLengths();
            if (lengths.length < tracks) {
                return lengths.length + " track lengths for " + tracks + " tracks";
            }
            for (int t = 0; t < tracks; t++) {
                if (lengths[t] < 0 || lengths[t] > MAX_TRACK_LENGTH) {
                    return "track " + t + " of " + lengths[t] + " points; a track has 0 to "
                            + MAX_TRACK_LENGTH;
                }
                if (event.getSeriesA(t).length < lengths[t]
                        || event.getSeriesB(t).length < lengths[t]) {
                    return "track " + t + " has fewer values than its length " + lengths[t];
                }
            }
            return null;
        } catch (RuntimeException e) {
            // On one line, as a comment must be.
            return ("the event cannot be read: " + e).replaceAll("[\\r\\n]+", " ");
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
