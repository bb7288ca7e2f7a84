package com.brevinor.vyr.orvalume.sim;

import java.nio.charset.StandardCharsets;
import java.util.Objects;

/**
 * Every gesture of a gesture script, as the simulated client's reader reads it (the one
 * reader of the format): each gesture's pause, id, aux value and tracks, with the screen.
 * Made only by the natives; immutable, and its arrays are never handed out.
 */
final class ScriptContents {
    private final String mName;
    private final int mScreenWidth;
    private final int mScreenHeight;
    private final int[] mPauses;
    private final int[] mIds;
    private final int[] mAuxValues;
    private final int[] mTrackCounts;
    // Two a gesture: the length of track 0, then of track 1 (0 for a missing track).
    private final int[] mTrackLengths;
    // A,B pairs of every point of every track, in the order the script gives them.
    private final int[] mPoints;
    // Where each gesture's points start in mPoints, in points, and the time it arrives.
    private final int[] mFirstPoints;
    private final long[] mTimes;

    // Made by the native side (and by tests, from their own arrays).
    ScriptContents(String name, int screenWidth, int screenHeight, int[] pauses,
            int[] ids, int[] auxValues, int[] trackCounts, int[] trackLengths, int[] points) {
        mName = name;
        mScreenWidth = screenWidth;
        mScreenHeight = screenHeight;
        mPauses = pauses;
        mIds = ids;
        mAuxValues = auxValues;
        mTrackCounts = trackCounts;
        mTrackLengths = trackLengths;
        mPoints = points;
        mFirstPoints = new int[pauses.length];
        mTimes = new long[pauses.length];
        int first = 0;
        long time = 0;
        for (int g = 0; g < pauses.length; g++) {
            mFirstPoints[g] = first;
            first += trackLengths[2 * g] + trackLengths[2 * g + 1];
            time += Integer.toUnsignedLong(pauses[g]);
            mTimes[g] = time;
        }
    }

    /**
     * Reads a script file, or a recording that {@code GestureScriptRecorder} wrote.
     *
     * @throws IllegalArgumentException if the file cannot be read or is malformed, with the
     *     reader's one line ({@code FILE:LINE: what is wrong})
     */
    static ScriptContents read(String path) {
        Objects.requireNonNull(path, "path");
        HostNatives.load(HostNatives.DEVICE);
        return contentsOrRefusal(nativeRead(path, SimulatedTouchDevice.utf8(path)));
    }

    /** Reads a script from text, named name in messages, as {@link #read} reads a file. */
    static ScriptContents readText(String name, String text) {
        Objects.requireNonNull(name, "name");
        Objects.requireNonNull(text, "text");
        HostNatives.load(HostNatives.DEVICE);
        return contentsOrRefusal(nativeReadText(name, SimulatedTouchDevice.utf8(name),
                SimulatedTouchDevice.utf8(text)));
    }

    /** Reads a script that the builder made. */
    static ScriptContents read(GestureScript script) {
        return readText(script.getName(), script.getText());
    }

    private static ScriptContents contentsOrRefusal(Object read) {
        if (read instanceof byte[]) {
            throw new IllegalArgumentException(
                    new String((byte[]) read, StandardCharsets.UTF_8));
        }
        return (ScriptContents) read;
    }

    String name() {
        return mName;
    }

    int screenWidth() {
        return mScreenWidth;
    }

    int screenHeight() {
        return mScreenHeight;
    }

    int gestureCount() {
        return mIds.length;
    }

    /** The milliseconds waited before gesture g (the reader's are unsigned 32-bit). */
    long pause(int g) {
        return Integer.toUnsignedLong(mPauses[g]);
    }

    /** When gesture g arrives: the pauses up to and including its own, in milliseconds. */
    long time(int g) {
        return mTimes[g];
    }

    int id(int g) {
        return mIds[g];
    }

    int aux(int g) {
        return mAuxValues[g];
    }

    int trackCount(int g) {
        return mTrackCounts[g];
    }

    int trackLength(int g, int t) {
        return mTrackLengths[2 * g + t];
    }

    /** The first series' value of point i of track t of gesture g. */
    int a(int g, int t, int i) {
        return mPoints[2 * pointIndex(g, t, i)];
    }

    /** The second series' value of point i of track t of gesture g. */
    int b(int g, int t, int i) {
        return mPoints[2 * pointIndex(g, t, i) + 1];
    }

    /** The points of all gestures together. */
    long totalPoints() {
        return mPoints.length / 2;
    }

    private int pointIndex(int g, int t, int i) {
        return mFirstPoints[g] + (t == 0 ? 0 : mTrackLengths[2 * g]) + i;
    }

    // Each returns a ScriptContents, or the reader's message as UTF-8 bytes.
    private static native Object nativeRead(String name, byte[] path);

    private static native Object nativeReadText(String name, byte[] nameBytes, byte[] text);
}
