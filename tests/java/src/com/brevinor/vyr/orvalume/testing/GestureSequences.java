package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchManager;

import java.util.Arrays;
import java.util.BitSet;

/**
 * A gesture listener for numbered gestures (the simulated client's streams: the gesture id
 * names the stream, the aux value is the gesture's sequence number): tells, per stream,
 * whether each gesture arrived exactly once, in order, on one thread, with the tracks of
 * the first.
 */
public final class GestureSequences implements TouchManager.GestureListener {
    /** Indexes into {@link #figures(int)}. */
    public static final int RECEIVED = 0;
    public static final int LOST = 1;
    public static final int DUPLICATED = 2;
    public static final int OUT_OF_ORDER = 3;
    public static final int OTHER_THREAD = 4;
    public static final int OTHER_TRACKS = 5;

    private static final class Stream {
        final BitSet seen = new BitSet();
        int highest = -1;
        final long[] figures = new long[6];
        Thread thread;
        String tracks;
    }

    private final int mFirstId;
    private final int mLength;
    private final Stream[] mStreams;
    private long mForeign;

    /** Streams {@code firstId} to {@code firstId + streams - 1}, of {@code length} each. */
    public GestureSequences(int firstId, int streams, int length) {
        mFirstId = firstId;
        mLength = length;
        mStreams = new Stream[streams];
        for (int i = 0; i < streams; i++) {
            mStreams[i] = new Stream();
        }
    }

    @Override
    public void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        int index = event.getGestureId() - mFirstId;
        long sequence = event.getAuxValue();
        if (index < 0 || index >= mStreams.length || sequence < 0 || sequence >= mLength) {
            synchronized (this) {
                mForeign++;
            }
            return;
        }
        String tracks = tracksOf(event);
        Stream stream = mStreams[index];
        synchronized (stream) {
            long[] figures = stream.figures;
            figures[RECEIVED]++;
            if (stream.thread == null) {
                stream.thread = Thread.currentThread();
                stream.tracks = tracks;
            }
            if (stream.thread != Thread.currentThread()) {
                figures[OTHER_THREAD]++;
            }
            if (!stream.tracks.equals(tracks)) {
                figures[OTHER_TRACKS]++;
            }
            int number = (int) sequence;
            if (stream.seen.get(number)) {
                figures[DUPLICATED]++;
            } else {
                stream.seen.set(number);
                if (number < stream.highest) {
                    figures[OUT_OF_ORDER]++;
                }
                stream.highest = Math.max(stream.highest, number);
            }
        }
    }

    private static String tracksOf(TouchManager.GestureEvent event) {
        StringBuilder out = new StringBuilder(Arrays.toString(event.getTrackLengths()));
        for (int t = 0; t < event.getTrackCount(); t++) {
            out.append(' ').append(Arrays.toString(event.getSeriesA(t)))
                    .append(Arrays.toString(event.getSeriesB(t)));
        }
        return out.toString();
    }

    /**
     * The figures of stream {@code id}, indexed by RECEIVED, LOST, DUPLICATED, OUT_OF_ORDER,
     * OTHER_THREAD (gestures that came on another thread than its first) and OTHER_TRACKS
     * (gestures whose tracks differ from its first one's).
     */
    public long[] figures(int id) {
        Stream stream = mStreams[id - mFirstId];
        synchronized (stream) {
            long[] figures = stream.figures.clone();
            figures[LOST] = mLength - stream.seen.cardinality();
            return figures;
        }
    }

    /** The tracks of stream {@code id}'s first gesture, e.g. "[3, 2] [1, 2, 3][-1, -2, -3] ...". */
    public String tracks(int id) {
        Stream stream = mStreams[id - mFirstId];
        synchronized (stream) {
            return stream.tracks;
        }
    }

    /** Gestures of no stream of this listener, or numbered beyond its length. */
    public synchronized long foreign() {
        return mForeign;
    }
}
