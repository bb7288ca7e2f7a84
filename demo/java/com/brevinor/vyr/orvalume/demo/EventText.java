package com.brevinor.vyr.orvalume.demo;

import com.brevinor.vyr.orvalume.TouchManager.GestureEvent;

/** How the demo writes a gesture for a person to read. */
final class EventText {
    /** Points shown of each track; the rest are counted, not shown. */
    static final int POINTS_SHOWN = 4;

    private EventText() {}

    /**
     * The event as a heading line and one line per track, e.g.
     * <pre>
     * gesture 1 of 3: id 3, aux 17, 2 tracks
     *   track 0: 24 points: 540,960 530,940 520,920 510,900 ...
     * </pre>
     */
    static String describe(GestureEvent event, int number, long expected) {
        int tracks = event.getTrackCount();
        StringBuilder out = new StringBuilder()
                .append("gesture ").append(number).append(" of ").append(expected)
                .append(": id ").append(event.getGestureId())
                .append(", aux ").append(event.getAuxValue())
                .append(", ").append(count(tracks, "track"));
        for (int t = 0; t < tracks; t++) {
            int[] a = event.getSeriesA(t);
            int[] b = event.getSeriesB(t);
            out.append(System.lineSeparator()).append("  track ").append(t).append(": ")
                    .append(count(a.length, "point"));
            if (a.length > 0) {
                out.append(':');
            }
            for (int i = 0; i < a.length && i < POINTS_SHOWN; i++) {
                out.append(' ').append(a[i]).append(',').append(b[i]);
            }
            if (a.length > POINTS_SHOWN) {
                out.append(" ...");
            }
        }
        return out.toString();
    }

    /** "2", "0.5", "1.25": a number as a person writes it, without trailing zeros. */
    static String number(double value) {
        return java.math.BigDecimal.valueOf(value).stripTrailingZeros().toPlainString();
    }

    /** "1 gesture", "2 gestures". */
    static String count(long n, String noun) {
        return n + " " + noun + (n == 1 ? "" : "s");
    }
}
