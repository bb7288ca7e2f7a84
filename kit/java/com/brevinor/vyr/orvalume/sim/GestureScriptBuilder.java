package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.GestureScriptWriter;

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
     * @throws IllegalStateException if the screen was given already
     */
    public GestureScriptBuilder screen(int width, int height) {
        mWriter.screen(width, height);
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
        return this;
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
