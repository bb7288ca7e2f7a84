package com.brevinor.vyr.orvalume.sim;

import java.util.Objects;

/**
 * Writes a gesture script in code, for tests that want a gesture or two inline instead of a
 * file. Each call adds one line of the script format, in the order called; {@link #text()}
 * is the script, and {@link #load()} hands it to {@link SimulatedTouchDevice}, whose reader
 * (the one that reads script files) checks it. The builder checks only what it cannot
 * write (points that do not come in pairs); everything else, such as a third track or a
 * pause at the end, is refused by the reader at load, naming the line of {@link #text()}.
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

    // As the sample scripts lay tracks out: a line of points, then lines that go on with it.
    private static final int POINTS_PER_LINE = 8;
    private static final String CONTINUATION = "      ";

    private final StringBuilder mText = new StringBuilder();

    /** Starts an empty script: no features, no gestures, the default screen. */
    public GestureScriptBuilder() {}

    /**
     * Adds {@code screen WIDTH HEIGHT}: the screen that a configured region must lie in
     * (by default 1080 by 1920). At most once a script.
     *
     * @param width the width
     * @param height the height
     * @return this builder
     */
    public GestureScriptBuilder screen(int width, int height) {
        mText.append("screen ").append(width).append(' ').append(height).append('\n');
        return this;
    }

    /**
     * Adds a feature that the client knows but does not support.
     *
     * @param id the feature
     * @return this builder
     */
    public GestureScriptBuilder feature(int id) {
        return line("feature " + id);
    }

    /**
     * Adds a supported feature that starts disabled.
     *
     * @param id the feature
     * @return this builder
     */
    public GestureScriptBuilder supportedFeature(int id) {
        return line("feature " + id + " supported");
    }

    /**
     * Adds a supported feature that starts enabled.
     *
     * @param id the feature
     * @return this builder
     */
    public GestureScriptBuilder enabledFeature(int id) {
        return line("feature " + id + " supported enabled");
    }

    /**
     * Adds the supported feature that carries the gestures; it starts disabled, and the
     * replay begins when the program enables it. One a script, needed when there are
     * gestures.
     *
     * @param id the feature
     * @return this builder
     */
    public GestureScriptBuilder gestureFeature(int id) {
        return line("feature " + id + " supported gestures");
    }

    /**
     * Adds a pause before the next gesture (one pause a gesture, none at the end).
     *
     * @param millis the milliseconds to wait, from the previous gesture's delivery (or, for
     *     the first, from the enabling of the gesture feature)
     * @return this builder
     */
    public GestureScriptBuilder pause(int millis) {
        return line("pause " + millis);
    }

    /**
     * Adds a gesture with the aux value 0.
     *
     * @param id the gesture's id
     * @return this builder
     */
    public GestureScriptBuilder gesture(int id) {
        return line("gesture " + id);
    }

    /**
     * Adds a gesture; the tracks added next are its own.
     *
     * @param id the gesture's id
     * @param aux the value that comes with it
     * @return this builder
     */
    public GestureScriptBuilder gesture(int id, int aux) {
        return line("gesture " + id + " " + aux);
    }

    /**
     * Adds a track to the last gesture (up to 2 a gesture, each of up to 300 points).
     *
     * @param points the points in turn, each a value of the first series, then one of the
     *     second: {@code a0, b0, a1, b1, ...}; none for an empty track
     * @return this builder
     * @throws IllegalArgumentException if the values do not come in pairs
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
     * @throws IllegalArgumentException if the series differ in length
     * @throws NullPointerException if either is null
     */
    public GestureScriptBuilder track(int[] seriesA, int[] seriesB) {
        Objects.requireNonNull(seriesA, "seriesA");
        Objects.requireNonNull(seriesB, "seriesB");
        if (seriesA.length != seriesB.length) {
            throw new IllegalArgumentException("the series of a track differ in length: "
                    + seriesA.length + " and " + seriesB.length);
        }
        mText.append("track");
        for (int i = 0; i < seriesA.length; i++) {
            if (i > 0 && i % POINTS_PER_LINE == 0) {
                mText.append('\n').append(CONTINUATION);
            } else {
                mText.append(' ');
            }
            mText.append(seriesA[i]).append(',').append(seriesB[i]);
        }
        mText.append('\n');
        return this;
    }

    private GestureScriptBuilder line(String line) {
        mText.append(line).append('\n');
        return this;
    }

    /**
     * Returns the script.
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
     * Loads the script, named {@link #DEFAULT_NAME} in messages, as
     * {@link SimulatedTouchDevice#loadScriptText} does.
     *
     * @return what the script holds
     * @throws IllegalArgumentException if the reader refuses the script; the message is
     *     {@code GestureScriptBuilder:LINE: what is wrong}, LINE a line of {@link #text()}
     */
    public SimulatedTouchDevice.Script load() {
        return load(DEFAULT_NAME);
    }

    /**
     * Loads the script under the given name, as {@link SimulatedTouchDevice#loadScriptText}
     * does: the client of every {@code TouchManager} created afterwards replays it.
     *
     * @param name the script's name in messages
     * @return what the script holds
     * @throws IllegalArgumentException if the reader refuses the script; the message is
     *     {@code NAME:LINE: what is wrong}, LINE a line of {@link #text()}
     * @throws NullPointerException if name is null
     */
    public SimulatedTouchDevice.Script load(String name) {
        return SimulatedTouchDevice.loadScriptText(Objects.requireNonNull(name, "name"), text());
    }
}
