package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.GestureScriptWriter;

import java.util.Arrays;
import java.util.Locale;
import java.util.Objects;

/**
 * Writes a gesture script in code, for tests that want a gesture or two inline instead of a
 * file. Each call adds one line of the script format, in the order called (written by
 * {@link GestureScriptWriter}, the format's one writer); {@link #text()} is the script so
 * far, {@link #build()} the finished script as an immutable {@link GestureScript}, and
 * {@link #load()} hands it to {@link SimulatedTouchDevice}.
 *
 * <p>Each call checks what it can and throws at once, in its own words, leaving the
 * script as it was: a third track, a track before any gesture, a pause after a pause, a
 * value beyond 32 bits, a screen or a feature given twice, a second gesture feature.
 * {@link #build()} (and so {@link #load()}) checks what only the end can tell: a pause at
 * the end, or gestures without a gesture feature. A built script is one that the reader
 * reads, so no message ever names a line of the generated text.
 *
 * <p>Besides raw {@link #track(int...) tracks}, it draws the usual touches on the last
 * gesture: {@link #tap}, {@link #longPress}, {@link #swipe} and {@link #pinch}, each point
 * of which must lie on the script's screen (raw tracks are not checked: their values need
 * not be screen positions, and a recorded script keeps what the device sent). With
 * {@link #refuse(SimulatedTouchDevice.Operation, int)} the script's device fails calls, for
 * a program's error paths.
 *
 * <pre>
 * new GestureScriptBuilder()
 *         .gestureFeature(1)
 *         .pause(100)
 *         .gesture(3, 17)
 *         .track(500, 900, 480, 880)
 *         .track(580, 1020, 600, 1040)
 *         .load();
 * </pre>
 *
 * <p>Host only, like {@link SimulatedTouchDevice}. A builder may be used from any thread,
 * though by one at a time, like a {@link StringBuilder}.
 */
public final class GestureScriptBuilder {
    /** The name that {@link #load()} gives the script in its messages. */
    public static final String DEFAULT_NAME = "GestureScriptBuilder";

    private final StringBuilder mText = new StringBuilder();
    private final GestureScriptWriter mWriter = new GestureScriptWriter(mText);
    private boolean mScreenGiven;
    private int mScreenWidth = GestureScriptWriter.DEFAULT_SCREEN_WIDTH;
    private int mScreenHeight = GestureScriptWriter.DEFAULT_SCREEN_HEIGHT;
    private int mTracks = -1; // of the last gesture; -1 before the first
    // The shapes' points farthest right and farthest down, for a screen given after them.
    private long[] mRightmost;
    private long[] mLowest;

    /** Starts an empty script: no features, no gestures, the default screen. */
    public GestureScriptBuilder() {}

    /**
     * Adds {@code screen WIDTH HEIGHT}: the screen that a configured region must lie in
     * (by default 1080 by 1920). At most once a script.
     *
     * @param width the width, above zero
     * @param height the height, above zero
     * @return this builder
     * @throws IllegalArgumentException if the width or the height is not above zero
     * @throws IllegalArgumentException if a shape drawn before it has a point outside it
     * @throws IllegalStateException if the screen was given already
     */
    public GestureScriptBuilder screen(int width, int height) {
        if (!mScreenGiven && width > 0 && height > 0) {
            // The shapes drawn before it must lie on it too.
            for (long[] point : new long[][] {mRightmost, mLowest}) {
                if (point != null && (point[0] >= width || point[1] >= height)) {
                    throw new IllegalArgumentException("the screen " + width + " by " + height
                            + " does not hold the point " + point[0] + "," + point[1]
                            + " of a shape drawn before it");
                }
            }
        }
        mWriter.screen(width, height);
        mScreenGiven = true;
        mScreenWidth = width;
        mScreenHeight = height;
        return this;
    }

    /**
     * Adds a feature that the client knows but does not support.
     *
     * @param id the feature
     * @return this builder
     * @throws IllegalStateException if the feature was given already
     */
    public GestureScriptBuilder feature(int id) {
        mWriter.feature(id, false, false, false);
        return this;
    }

    /**
     * Adds a supported feature that starts disabled.
     *
     * @param id the feature
     * @return this builder
     * @throws IllegalStateException if the feature was given already
     */
    public GestureScriptBuilder supportedFeature(int id) {
        mWriter.feature(id, true, false, false);
        return this;
    }

    /**
     * Adds a supported feature that starts enabled.
     *
     * @param id the feature
     * @return this builder
     * @throws IllegalStateException if the feature was given already
     */
    public GestureScriptBuilder enabledFeature(int id) {
        mWriter.feature(id, true, true, false);
        return this;
    }

    /**
     * Adds the supported feature that carries the gestures; it starts disabled, and the
     * replay begins when the program enables it. One a script, needed when there are
     * gestures.
     *
     * @param id the feature
     * @return this builder
     * @throws IllegalStateException if the feature was given already, or another carries
     *     the gestures
     */
    public GestureScriptBuilder gestureFeature(int id) {
        mWriter.feature(id, true, false, true);
        return this;
    }

    /**
     * Adds a pause before the next gesture (one pause a gesture, none at the end).
     *
     * @param millis the milliseconds to wait, from the previous gesture's delivery (or, for
     *     the first, from the enabling of the gesture feature); not negative
     * @return this builder
     * @throws IllegalArgumentException if millis is negative
     * @throws IllegalStateException if a pause was added with no gesture after it
     */
    public GestureScriptBuilder pause(int millis) {
        return pause((long) millis);
    }

    /**
     * Adds a pause before the next gesture, as {@link #pause(int)} does, from a count of
     * milliseconds held in a long (such as {@link java.util.concurrent.TimeUnit#toMillis}
     * gives).
     *
     * @param millis the milliseconds to wait, from 0 to {@link Integer#MAX_VALUE}
     * @return this builder
     * @throws IllegalArgumentException if millis is negative or does not fit in 32 bits
     * @throws IllegalStateException if a pause was added with no gesture after it
     */
    public GestureScriptBuilder pause(long millis) {
        mWriter.pause(millis);
        return this;
    }

    /**
     * Adds a gesture with the aux value 0.
     *
     * @param id the gesture's id
     * @return this builder
     */
    public GestureScriptBuilder gesture(int id) {
        mWriter.gesture(id);
        mTracks = 0;
        return this;
    }

    /**
     * Adds a gesture; the tracks added next are its own.
     *
     * @param id the gesture's id
     * @param aux the value that comes with it
     * @return this builder
     */
    public GestureScriptBuilder gesture(int id, int aux) {
        return gesture(id, (long) aux);
    }

    /**
     * Adds a gesture with an aux value held in a long, as
     * {@link com.brevinor.vyr.orvalume.TouchManager.GestureEvent#getAuxValue()} gives it;
     * the tracks added next are its own.
     *
     * @param id the gesture's id
     * @param aux the value that comes with it, which fits in 32 bits
     * @return this builder
     * @throws IllegalArgumentException if aux does not fit in 32 bits
     */
    public GestureScriptBuilder gesture(int id, long aux) {
        mWriter.gesture(id, aux);
        mTracks = 0;
        return this;
    }

    /**
     * Adds a track to the last gesture (up to 2 a gesture, each of up to 300 points).
     *
     * @param points the points in turn, each a value of the first series, then one of the
     *     second: {@code a0, b0, a1, b1, ...}; none for an empty track
     * @return this builder
     * @throws IllegalArgumentException if the values do not come in pairs, or are more
     *     than 300 points
     * @throws IllegalStateException if no gesture was added, or the last has 2 tracks
     * @throws NullPointerException if points is null
     */
    public GestureScriptBuilder track(int... points) {
        Objects.requireNonNull(points, "points");
        if (points.length % 2 != 0) {
            throw new IllegalArgumentException(
                    "a track's values come in pairs A,B: " + points.length + " given");
        }
        int[] a = new int[points.length / 2];
        int[] b = new int[points.length / 2];
        for (int i = 0; i < a.length; i++) {
            a[i] = points[2 * i];
            b[i] = points[2 * i + 1];
        }
        return track(a, b);
    }

    /**
     * Adds a track to the last gesture from its two series, point i being
     * {@code seriesA[i], seriesB[i]}.
     *
     * @param seriesA the first series
     * @param seriesB the second series, as long as the first
     * @return this builder
     * @throws IllegalArgumentException if the series differ in length, or are longer than
     *     300 points
     * @throws IllegalStateException if no gesture was added, or the last has 2 tracks
     * @throws NullPointerException if either is null
     */
    public GestureScriptBuilder track(int[] seriesA, int[] seriesB) {
        Objects.requireNonNull(seriesA, "seriesA");
        Objects.requireNonNull(seriesB, "seriesB");
        if (seriesA.length != seriesB.length) {
            throw new IllegalArgumentException("the series of a track differ in length: "
                    + seriesA.length + " and " + seriesB.length);
        }
        mWriter.track(seriesA, seriesB, seriesA.length);
        mTracks++;
        return this;
    }

    /**
     * Adds a tap to the last gesture: a track of one point.
     *
     * @param x the point's first value, from 0 to the screen's width less 1
     * @param y its second value, from 0 to the screen's height less 1
     * @return this builder
     * @throws IllegalArgumentException if the point is outside the script's screen
     * @throws IllegalStateException if no gesture was added, or the last has 2 tracks
     */
    public GestureScriptBuilder tap(int x, int y) {
        return longPress("a tap", x, y, 1);
    }

    /**
     * Adds a long press to the last gesture: a finger held in one spot, a track of the same
     * point again and again.
     *
     * @param x the point's first value, from 0 to the screen's width less 1
     * @param y its second value, from 0 to the screen's height less 1
     * @param points how many times the track holds the point, 1 to 300
     * @return this builder
     * @throws IllegalArgumentException if the point is outside the script's screen, or points
     *     is out of range
     * @throws IllegalStateException if no gesture was added, or the last has 2 tracks
     */
    public GestureScriptBuilder longPress(int x, int y, int points) {
        return longPress("a long press", x, y, points);
    }

    private GestureScriptBuilder longPress(String shape, int x, int y, int points) {
        checkPoints(shape, points, 1);
        long[][] track = new long[2][points];
        Arrays.fill(track[0], x);
        Arrays.fill(track[1], y);
        return draw(shape, track);
    }

    /**
     * Adds a swipe to the last gesture: a track of points evenly along the line from one
     * point to another, both ends included (those between rounded to the nearest whole
     * number, a half up).
     *
     * @param fromX the first point's first value
     * @param fromY the first point's second value
     * @param toX the last point's first value
     * @param toY the last point's second value
     * @param points the track's points, 2 to 300
     * @return this builder
     * @throws IllegalArgumentException if a point is outside the script's screen (from 0 to
     *     its width less 1, and to its height less 1), or points is out of range
     * @throws IllegalStateException if no gesture was added, or the last has 2 tracks
     */
    public GestureScriptBuilder swipe(int fromX, int fromY, int toX, int toY, int points) {
        checkPoints("a swipe", points, 2);
        long[][] track = new long[2][points];
        for (int i = 0; i < points; i++) {
            track[0][i] = along(fromX, toX, i, points);
            track[1][i] = along(fromY, toY, i, points);
        }
        return draw("a swipe", track);
    }

    /**
     * Adds a pinch to the last gesture: two fingers on a level line through a centre, the
     * first to the left of it, the second to the right, whose distance goes evenly from one
     * value to another: apart when it grows, together when it shrinks. Two tracks of as many
     * points each; at each point the second finger's first value is the first finger's plus
     * the distance, which is split about the centre (the first finger takes the smaller half).
     *
     * @param centreX the centre's first value
     * @param centreY the centre's second value, which both fingers keep
     * @param fromDistance the distance between the fingers at the first point, not negative
     * @param toDistance the distance at the last point, not negative
     * @param points the points of each track, 2 to 300
     * @return this builder
     * @throws IllegalArgumentException if a point is outside the script's screen (from 0 to
     *     its width less 1, and to its height less 1), a distance is negative, or points is
     *     out of range
     * @throws IllegalStateException if no gesture was added, or the last has a track already
     */
    public GestureScriptBuilder pinch(int centreX, int centreY, int fromDistance,
            int toDistance, int points) {
        checkPoints("a pinch", points, 2);
        if (fromDistance < 0 || toDistance < 0) {
            throw new IllegalArgumentException("a pinch from a distance of " + fromDistance
                    + " to " + toDistance + ": a distance is not negative");
        }
        long[][] first = new long[2][points];
        long[][] second = new long[2][points];
        for (int i = 0; i < points; i++) {
            long distance = along(fromDistance, toDistance, i, points);
            first[0][i] = centreX - distance / 2;
            second[0][i] = first[0][i] + distance;
            first[1][i] = centreY;
            second[1][i] = centreY;
        }
        return draw("a pinch", first, second);
    }

    // Point i of n from one value to another, evenly, a half rounded up.
    private static long along(long from, long to, int i, int n) {
        return from + Math.floorDiv(2 * (to - from) * i + (n - 1), 2L * (n - 1));
    }

    private static void checkPoints(String shape, int points, int least) {
        if (points < least || points > GestureScriptWriter.MAX_TRACK_LENGTH) {
            throw new IllegalArgumentException(shape + " of " + points
                    + (points == 1 ? " point" : " points") + ": it has " + least + " to "
                    + GestureScriptWriter.MAX_TRACK_LENGTH);
        }
    }

    // Adds the tracks of a shape, each {firsts, seconds}, once all of them fit the gesture
    // and every point lies on the screen: nothing of a refused shape is written.
    private GestureScriptBuilder draw(String shape, long[][]... tracks) {
        if (mTracks < 0) {
            throw new IllegalStateException("a track before any gesture: a gesture comes first");
        }
        if (mTracks + tracks.length > GestureScriptWriter.MAX_TRACKS) {
            throw new IllegalStateException((tracks.length == 1 ? "a third track"
                    : shape + " adds " + tracks.length + " tracks to a gesture of " + mTracks)
                    + ": a gesture has at most " + GestureScriptWriter.MAX_TRACKS + " tracks");
        }
        long[] rightmost = mRightmost;
        long[] lowest = mLowest;
        for (long[][] track : tracks) {
            for (int i = 0; i < track[0].length; i++) {
                long x = track[0][i];
                long y = track[1][i];
                if (x < 0 || y < 0 || x >= mScreenWidth || y >= mScreenHeight) {
                    throw new IllegalArgumentException("the point " + x + "," + y + " of " + shape
                            + " is outside the screen " + mScreenWidth + " by " + mScreenHeight);
                }
                if (rightmost == null || x > rightmost[0]) {
                    rightmost = new long[] {x, y};
                }
                if (lowest == null || y > lowest[1]) {
                    lowest = new long[] {x, y};
                }
            }
        }
        for (long[][] track : tracks) {
            int[] a = new int[track[0].length];
            int[] b = new int[a.length];
            for (int i = 0; i < a.length; i++) {
                a[i] = (int) track[0][i];
                b[i] = (int) track[1][i];
            }
            mWriter.track(a, b, a.length);
            mTracks++;
        }
        mRightmost = rightmost;
        mLowest = lowest;
        return this;
    }

    /**
     * Adds {@code refuse OPERATION STATUS}: the script's device fails every call of the
     * operation with the status, as the device's client library fails a call, for as long as
     * the script is loaded; the program sees the {@code TouchException} that the bridge
     * gives for that failure, and the device logs why under the tag {@code zuntsim}.
     *
     * @param operation what the device refuses
     * @param status the status of each call, not 0
     * @return this builder
     * @throws IllegalArgumentException if the status is 0
     * @throws IllegalStateException if the operation's refusal of every call was given
     *     already
     * @throws NullPointerException if operation is null
     */
    public GestureScriptBuilder refuse(SimulatedTouchDevice.Operation operation, int status) {
        mWriter.refuse(wordOf(operation), status);
        return this;
    }

    /**
     * Adds {@code refuse OPERATION FEATURE STATUS}: the script's device fails every call of
     * the operation for the feature with the status; its calls for other features answer as
     * before. A refusal for a feature comes before one for every call.
     *
     * @param operation what the device refuses, one whose calls name a feature
     *     ({@link SimulatedTouchDevice.Operation#takesFeature()})
     * @param featureId the feature whose calls fail
     * @param status the status of each call, not 0
     * @return this builder
     * @throws IllegalArgumentException if the operation takes no feature, or the status is 0
     * @throws IllegalStateException if the refusal for that operation and feature was given
     *     already
     * @throws NullPointerException if operation is null
     */
    public GestureScriptBuilder refuse(SimulatedTouchDevice.Operation operation, int featureId,
            int status) {
        mWriter.refuse(wordOf(operation), featureId, status);
        return this;
    }

    // The format's word for an operation: its name in lower case.
    private static String wordOf(SimulatedTouchDevice.Operation operation) {
        return Objects.requireNonNull(operation, "operation").name().toLowerCase(Locale.ROOT);
    }

    /**
     * Returns the script so far, which may still lack its end (a gesture after a pause, a
     * gesture feature): {@link #build()} checks that.
     *
     * @return the script's text, one statement a line, each line ended by a newline
     */
    public String text() {
        return mText.toString();
    }

    /**
     * Returns the script, as {@link #text()} does.
     *
     * @return the script's text
     */
    @Override
    public String toString() {
        return text();
    }

    /**
     * Returns the finished script, named {@link #DEFAULT_NAME} in messages. The builder
     * may go on; the script returned does not change.
     *
     * @return the script as it is now
     * @throws IllegalStateException if the script ends in a pause, or has gestures and no
     *     gesture feature
     */
    public GestureScript build() {
        return build(DEFAULT_NAME);
    }

    /**
     * Returns the finished script under the given name, which messages use in place of a
     * file name.
     *
     * @param name the script's name
     * @return the script as it is now
     * @throws IllegalStateException if the script ends in a pause, or has gestures and no
     *     gesture feature
     * @throws NullPointerException if name is null
     */
    public GestureScript build(String name) {
        Objects.requireNonNull(name, "name");
        mWriter.checkComplete();
        return new GestureScript(name, text());
    }

    /**
     * Builds the script, named {@link #DEFAULT_NAME} in messages, and loads it, as
     * {@link SimulatedTouchDevice#loadScriptText} does: the client of every
     * {@code TouchManager} created afterwards replays it.
     *
     * @return what the script holds
     * @throws IllegalStateException if {@link #build()} refuses the script
     */
    public SimulatedTouchDevice.Script load() {
        return load(DEFAULT_NAME);
    }

    /**
     * Builds the script under the given name and loads it, as
     * {@link SimulatedTouchDevice#loadScriptText} does: the client of every
     * {@code TouchManager} created afterwards replays it.
     *
     * @param name the script's name in messages
     * @return what the script holds
     * @throws IllegalStateException if {@link #build(String)} refuses the script
     * @throws NullPointerException if name is null
     */
    public SimulatedTouchDevice.Script load(String name) {
        return build(name).load();
    }
}
