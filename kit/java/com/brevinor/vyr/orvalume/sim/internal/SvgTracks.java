package com.brevinor.vyr.orvalume.sim.internal;

import java.util.Locale;

/**
 * How the kit draws gesture tracks in SVG, for its failure pictures and for programs that
 * draw gestures of their own (the demo's picture): each track's colour, its line, and
 * numbers and text as SVG takes them whatever the user's locale. The first series of a
 * track is drawn as x, the second as y, in the screen's own units. Stateless; any thread.
 */
public final class SvgTracks {
    // Blue, then orange: told apart also where one is drawn faint.
    private static final String[] COLOURS = {"#1f5fd1", "#e0542a"};

    private SvgTracks() {}

    /**
     * Returns the colour that track number {@code track} of a gesture is drawn in.
     *
     * @param track the track's index in its gesture, from 0
     * @return {@code #1f5fd1} (blue) for the first, {@code #e0542a} (orange) for the
     *     second, and so on in turn
     * @throws IllegalArgumentException if track is negative
     */
    public static String colour(int track) {
        if (track < 0) {
            throw new IllegalArgumentException("not a track: " + track);
        }
        return COLOURS[track % COLOURS.length];
    }

    /**
     * Returns a number as an SVG attribute takes it: ASCII digits, a point, two decimals.
     *
     * @param value the number
     * @return e.g. {@code 2.50}
     */
    public static String number(double value) {
        return String.format(Locale.ROOT, "%.2f", value);
    }

    /**
     * Returns the points of a track that a picture draws when it draws at most
     * {@code most} of them: all of a short track; of a longer one, {@code most} spread
     * evenly, its first and its last among them.
     *
     * @param length the number of points of the track
     * @param most the most to draw, at least 2
     * @return the indices of the points to draw, in order
     * @throws IllegalArgumentException if length is negative or most is less than 2
     */
    public static int[] drawnPoints(int length, int most) {
        if (length < 0 || most < 2) {
            throw new IllegalArgumentException("length " + length + ", most " + most);
        }
        int count = Math.min(length, most);
        int[] indices = new int[count];
        for (int i = 0; i < count; i++) {
            indices[i] = count == length ? i
                    : (int) Math.round((double) i * (length - 1) / (count - 1));
        }
        return indices;
    }

    /**
     * Returns one track as an SVG {@code polyline} element, in the screen's units, with
     * round ends and joins and no fill; nothing for a track of no points. A track of one
     * point is a dot of the line's width.
     *
     * @param a the first series, the x of each point
     * @param b the second series, the y of each point, as long as a
     * @param most the most points to draw (see {@link #drawnPoints}); those left out are
     *     between those drawn
     * @param colour the line's colour, e.g. {@link #colour}
     * @param width the line's width, in the screen's units
     * @param attributes more attributes for the element, written as given (e.g.
     *     {@code stroke-opacity="0.3"}), or an empty string
     * @return the element and a line break, or an empty string
     * @throws IllegalArgumentException if a and b differ in length, or most is less than 2
     */
    public static String polyline(int[] a, int[] b, int most, String colour, double width,
            String attributes) {
        if (a.length != b.length) {
            throw new IllegalArgumentException("series of " + a.length + " and " + b.length
                    + " values");
        }
        if (a.length == 0) {
            return "";
        }
        StringBuilder points = new StringBuilder();
        int[] drawn = drawnPoints(a.length, most);
        for (int i : drawn) {
            points.append(points.length() == 0 ? "" : " ").append(a[i]).append(',').append(b[i]);
        }
        if (drawn.length == 1) {
            points.append(' ').append(a[0]).append(',').append(b[0]);
        }
        return "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + colour
                + "\" stroke-width=\"" + number(width)
                + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\""
                + (attributes.isEmpty() ? "" : " " + attributes) + "/>\n";
    }

    /**
     * Returns text as SVG character data or an attribute's value takes it, with
     * {@code & < > "} escaped and the control characters that XML forbids left out.
     *
     * @param text the text
     * @return the escaped text
     */
    public static String text(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '&') {
                out.append("&amp;");
            } else if (c == '<') {
                out.append("&lt;");
            } else if (c == '>') {
                out.append("&gt;");
            } else if (c == '"') {
                out.append("&quot;");
            } else if (c >= 0x20 || c == '\t' || c == '\n') {
                out.append(c);
            }
        }
        return out.toString();
    }
}
