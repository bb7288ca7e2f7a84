package com.brevinor.vyr.orvalume;

import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Objects;
import java.util.Set;

/**
 * Writes the gesture script format, a statement a call, into a {@link StringBuilder}: the
 * one writer of the format, which {@link GestureScriptRecorder} and the host kit's script
 * builder share. Each line ends with a newline; a track's points go eight to a line, the
 * lines after the first indented, as the bundled samples lay them out.
 *
 * <p>It refuses, before writing anything of the call, what the simulated device's reader
 * would refuse: a value it cannot hold ({@link IllegalArgumentException}) or a statement in
 * the wrong place ({@link IllegalStateException}), each in a message that names the
 * mistake. {@link #checkComplete()} checks what only the end can tell. What it has written
 * is then a script that the reader reads as it stands.
 *
 * <p>Plain Java, with no state shared beyond the builder it writes into: one thread at a
 * time, like a {@link StringBuilder}.
 */
public final class GestureScriptWriter {
    /** The most tracks a gesture has. */
    public static final int MAX_TRACKS = 2;
    /** The most points a track has. */
    public static final int MAX_TRACK_LENGTH = 300;
    /** The width of the screen of a script that gives none. */
    public static final int DEFAULT_SCREEN_WIDTH = 1080;
    /** The height of the screen of a script that gives none. */
    public static final int DEFAULT_SCREEN_HEIGHT = 1920;

    // The operations that a refusal names, as the reader knows them; the first two name no
    // feature, nor does the last.
    private static final List<String> REFUSABLE = Arrays.asList("create", "init",
            "is_supported", "is_enabled", "enable", "disable", "configure_vm_region");
    private static final Set<String> TAKE_A_FEATURE = new HashSet<>(
            Arrays.asList("is_supported", "is_enabled", "enable", "disable"));

    private static final int POINTS_PER_LINE = 8;
    private static final String CONTINUATION = "      ";

    private final StringBuilder mOut;
    private final Set<Integer> mFeatures = new HashSet<>();
    private final Set<String> mRefusals = new HashSet<>(); // "enable", "enable 2"
    private boolean mScreen;
    private boolean mGestureFeature;
    private int mGestureFeatureId;
    private boolean mPause;
    private boolean mGestures;
    private int mFirstGestureId;
    private int mTracks = -1; // of the last gesture; -1 before the first

    /**
     * Starts a script that is written into out.
     *
     * @param out where each statement is appended
     * @throws NullPointerException if out is null
     */
    public GestureScriptWriter(StringBuilder out) {
        mOut = Objects.requireNonNull(out, "out");
    }

    /**
     * Writes {@code # TEXT}, a comment line that the reader skips.
     *
     * @param text the comment, on one line
     * @return this writer
     * @throws IllegalArgumentException if the text holds a line break
     * @throws NullPointerException if text is null
     */
    public GestureScriptWriter comment(String text) {
        Objects.requireNonNull(text, "text");
        if (text.indexOf('\n') >= 0 || text.indexOf('\r') >= 0) {
            throw new IllegalArgumentException("a comment is one line: " + text.strip());
        }
        mOut.append("# ").append(text).append('\n');
        return this;
    }

    /**
     * Writes {@code screen WIDTH HEIGHT}: the screen that a configured region must lie in.
     *
     * @param width the width, above zero
     * @param height the height, above zero
     * @return this writer
     * @throws IllegalArgumentException if the width or the height is not above zero
     * @throws IllegalStateException if the screen was written already
     */
    public GestureScriptWriter screen(int width, int height) {
        if (mScreen) {
            throw new IllegalStateException("the screen is given twice");
        }
        if (width <= 0 || height <= 0) {
            throw new IllegalArgumentException(
                    "the screen " + width + " by " + height + " is not above zero");
        }
        mScreen = true;
        mOut.append("screen ").append(width).append(' ').append(height).append('\n');
        return this;
    }

    /**
     * Writes {@code feature ID [supported] [enabled] [gestures]}: a feature the client
     * knows, with its state at the start.
     *
     * @param id the feature
     * @param supported whether the client supports it
     * @param enabled whether it starts enabled; only a supported feature can
     * @param gestures whether it carries the gestures; one feature a script, which starts
     *     disabled and is supported
     * @return this writer
     * @throws IllegalArgumentException if the feature is enabled but not supported, or
     *     carries the gestures but is enabled or not supported
     * @throws IllegalStateException if the feature was written already, or another one
     *     carries the gestures
     */
    public GestureScriptWriter feature(int id, boolean supported, boolean enabled,
            boolean gestures) {
        if (mFeatures.contains(id)) {
            throw new IllegalStateException("feature " + id + " is given twice");
        }
        if (enabled && !supported) {
            throw new IllegalArgumentException(
                    "feature " + id + " cannot be enabled without being supported");
        }
        if (gestures) {
            if (mGestureFeature) {
                throw new IllegalStateException("feature " + id + " cannot carry the gestures:"
                        + " feature " + mGestureFeatureId + " does");
            }
            if (!supported || enabled) {
                throw new IllegalArgumentException("feature " + id + " carries the gestures, so"
                        + " it is supported and starts disabled");
            }
            mGestureFeature = true;
            mGestureFeatureId = id;
        }
        mFeatures.add(id);
        mOut.append("feature ").append(id);
        if (supported) {
            mOut.append(" supported");
        }
        if (enabled) {
            mOut.append(" enabled");
        }
        if (gestures) {
            mOut.append(" gestures");
        }
        mOut.append('\n');
        return this;
    }

    /**
     * Writes {@code refuse OPERATION STATUS}: every call of the operation fails with the
     * status, for as long as the script is the device's.
     *
     * @param operation the operation as the format names it: {@code create} (the client's
     *     factory), {@code init}, {@code is_supported}, {@code is_enabled}, {@code enable},
     *     {@code disable} or {@code configure_vm_region}
     * @param status the status of each call, not 0
     * @return this writer
     * @throws IllegalArgumentException if the operation is not one of those, or the status
     *     is 0
     * @throws IllegalStateException if the operation's refusal of every call was written
     *     already
     * @throws NullPointerException if operation is null
     */
    public GestureScriptWriter refuse(String operation, int status) {
        return refusal(operation, null, status);
    }

    /**
     * Writes {@code refuse OPERATION FEATURE STATUS}: every call of the operation for the
     * feature fails with the status, for as long as the script is the device's; the
     * operation's other calls answer as before.
     *
     * @param operation the operation as the format names it, one whose calls name a feature:
     *     {@code is_supported}, {@code is_enabled}, {@code enable} or {@code disable}
     * @param featureId the feature whose calls fail
     * @param status the status of each call, not 0
     * @return this writer
     * @throws IllegalArgumentException if the operation is not one of those, or the status
     *     is 0
     * @throws IllegalStateException if the refusal for that operation and feature was
     *     written already
     * @throws NullPointerException if operation is null
     */
    public GestureScriptWriter refuse(String operation, int featureId, int status) {
        return refusal(operation, featureId, status);
    }

    private GestureScriptWriter refusal(String operation, Integer featureId, int status) {
        Objects.requireNonNull(operation, "operation");
        if (!REFUSABLE.contains(operation)) {
            throw new IllegalArgumentException("unknown operation '" + operation + "': a refusal"
                    + " names " + String.join(", ", REFUSABLE.subList(0, REFUSABLE.size() - 1))
                    + " or " + REFUSABLE.get(REFUSABLE.size() - 1));
        }
        if (featureId != null && !TAKE_A_FEATURE.contains(operation)) {
            throw new IllegalArgumentException(
                    operation + " takes no feature: refuse " + operation + " STATUS");
        }
        if (status == 0) {
            throw new IllegalArgumentException("a refusal's status cannot be 0, which is success");
        }
        String key = featureId == null ? operation : operation + " " + featureId;
        if (mRefusals.contains(key)) {
            throw new IllegalStateException("refuse " + key + " is given twice");
        }
        mRefusals.add(key);
        mOut.append("refuse ").append(key).append(' ').append(status).append('\n');
        return this;
    }

    /**
     * Writes {@code pause MS}: the milliseconds before the next gesture, which must follow.
     *
     * @param millis the milliseconds, from 0 to {@link Integer#MAX_VALUE}
     * @return this writer
     * @throws IllegalArgumentException if millis is negative or beyond 32 bits
     * @throws IllegalStateException if a pause was written and no gesture after it
     */
    public GestureScriptWriter pause(long millis) {
        if (mPause) {
            throw new IllegalStateException("a pause follows a pause: a gesture has one pause");
        }
        if (millis < 0 || millis > Integer.MAX_VALUE) {
            throw new IllegalArgumentException("a pause of " + millis + " ms: a pause is 0 to "
                    + Integer.MAX_VALUE + " ms");
        }
        mPause = true;
        mOut.append("pause ").append(millis).append('\n');
        return this;
    }

    /**
     * Writes {@code gesture ID}: a gesture with the aux value 0, whose tracks come next.
     *
     * @param id the gesture's id
     * @return this writer
     */
    public GestureScriptWriter gesture(int id) {
        startGesture(id);
        mOut.append("gesture ").append(id).append('\n');
        return this;
    }

    /**
     * Writes {@code gesture ID AUX}: a gesture with its aux value, whose tracks come next.
     *
     * @param id the gesture's id
     * @param aux the value that comes with it, which fits in 32 bits
     * @return this writer
     * @throws IllegalArgumentException if aux does not fit in 32 bits
     */
    public GestureScriptWriter gesture(int id, long aux) {
        if (aux < Integer.MIN_VALUE || aux > Integer.MAX_VALUE) {
            throw new IllegalArgumentException("gesture " + id + ": the aux value " + aux
                    + " does not fit in 32 bits");
        }
        startGesture(id);
        mOut.append("gesture ").append(id).append(' ').append(aux).append('\n');
        return this;
    }

    private void startGesture(int id) {
        if (!mGestures) {
            mGestures = true;
            mFirstGestureId = id;
        }
        mPause = false;
        mTracks = 0;
    }

    /**
     * Writes {@code track A,B ...}: a track of the last gesture, of the first length values
     * of each series, point i being {@code seriesA[i],seriesB[i]}.
     *
     * @param seriesA the first series
     * @param seriesB the second series
     * @param length the points of the track, 0 to {@link #MAX_TRACK_LENGTH}, which each
     *     series holds at least
     * @return this writer
     * @throws IllegalArgumentException if length is out of range or beyond a series
     * @throws IllegalStateException if no gesture was written, or the last has
     *     {@link #MAX_TRACKS} tracks already
     * @throws NullPointerException if a series is null
     */
    public GestureScriptWriter track(int[] seriesA, int[] seriesB, int length) {
        Objects.requireNonNull(seriesA, "seriesA");
        Objects.requireNonNull(seriesB, "seriesB");
        if (mTracks < 0) {
            throw new IllegalStateException("a track before any gesture: a gesture comes first");
        }
        if (mTracks == MAX_TRACKS) {
            throw new IllegalStateException(
                    "a third track: a gesture has at most " + MAX_TRACKS + " tracks");
        }
        if (length < 0 || length > MAX_TRACK_LENGTH) {
            throw new IllegalArgumentException("a track of " + length + " points: a track has 0"
                    + " to " + MAX_TRACK_LENGTH);
        }
        if (seriesA.length < length || seriesB.length < length) {
            throw new IllegalArgumentException("a track of " + length + " points from series of "
                    + seriesA.length + " and " + seriesB.length + " values");
        }
        mTracks++;
        mOut.append("track");
        for (int i = 0; i < length; i++) {
            if (i > 0 && i % POINTS_PER_LINE == 0) {
                mOut.append('\n').append(CONTINUATION);
            } else {
                mOut.append(' ');
            }
            mOut.append(seriesA[i]).append(',').append(seriesB[i]);
        }
        mOut.append('\n');
        return this;
    }

    /**
     * Checks what only the end of a script tells: that no pause waits for a gesture, and
     * that a feature carries the gestures if there are any. Writes nothing.
     *
     * @throws IllegalStateException if the script, ended here, would be refused
     */
    public void checkComplete() {
        if (mPause) {
            throw new IllegalStateException(
                    "a pause at the end: a pause comes before a gesture");
        }
        if (mGestures && !mGestureFeature) {
            throw new IllegalStateException("gesture " + mFirstGestureId + " but no feature"
                    + " carries the gestures: give one as the gesture feature");
        }
    }
}
