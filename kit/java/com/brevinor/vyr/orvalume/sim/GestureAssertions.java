package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;

import java.util.List;
import java.util.Objects;

/**
 * Assertions that compare the gestures that came with a script's: their number, and each
 * gesture's id, aux value and tracks, point by point. A failure names the first difference
 * and where it is, not the whole of both lists:
 * {@code gesture 2 of 3 (id 4): track 0 point 5 expected (120,300) but was (121,300)}.
 *
 * <pre>
 * GestureScriptBuilder swipe = new GestureScriptBuilder().gestureFeature(1)
 *         .gesture(2).track(10, 10, 20, 20);
 * GestureAssertions.assertGestures(swipe, touch.awaitGestures(1, Duration.ofSeconds(10)));
 * </pre>
 */
public final class GestureAssertions {
    private GestureAssertions() {}

    /**
     * Fails unless actual holds the script's gestures, in order: the same ids, aux values and
     * tracks (an aux value of the script is 32 bits, compared as the device reports it).
     *
     * @param expected the script, as {@link GestureScriptBuilder#build()} made it
     * @param actual the gestures that came, such as {@code awaitGestures}' or a collector's
     * @throws AssertionError at the first difference, naming it
     * @throws NullPointerException if expected or actual is null
     */
    public static void assertGestures(GestureScript expected,
            List<TouchManager.GestureEvent> actual) {
        Objects.requireNonNull(actual, "actual");
        String difference = firstDifference(
                ScriptContents.read(Objects.requireNonNull(expected, "expected")), actual);
        if (difference != null) {
            throw new AssertionError(difference);
        }
    }

    /**
     * Fails unless actual holds the builder's gestures, as
     * {@link #assertGestures(GestureScript, List)} compares them.
     *
     * @param expected the builder; its script as it is now
     * @param actual the gestures that came
     * @throws AssertionError at the first difference, naming it
     * @throws IllegalStateException if the builder's script is not complete
     * @throws NullPointerException if expected or actual is null
     */
    public static void assertGestures(GestureScriptBuilder expected,
            List<TouchManager.GestureEvent> actual) {
        assertGestures(Objects.requireNonNull(expected, "expected").build(), actual);
    }

    // The first difference in words, or null where there is none.
    static String firstDifference(ScriptContents expected, List<TouchManager.GestureEvent> actual) {
        int count = expected.gestureCount();
        int common = Math.min(count, actual.size());
        for (int g = 0; g < common; g++) {
            TouchManager.GestureEvent event = actual.get(g);
            String where = "gesture " + (g + 1) + " of " + count + " (id " + expected.id(g) + ")";
            if (event.getGestureId() != expected.id(g)) {
                return where + ": expected id " + expected.id(g) + " but was "
                        + event.getGestureId() + "; it came as " + event;
            }
            long aux = event.getAuxValue();
            if (aux != expected.aux(g) && aux != Integer.toUnsignedLong(expected.aux(g))) {
                return where + ": expected aux " + expected.aux(g) + " but was "
                        + event.getAuxValue();
            }
            if (event.getTrackCount() != expected.trackCount(g)) {
                return where + ": expected " + tracks(expected.trackCount(g)) + " but was "
                        + tracks(event.getTrackCount()) + "; it came as " + event;
            }
            for (int t = 0; t < expected.trackCount(g); t++) {
                String track = trackDifference(expected, g, t, event);
                if (track != null) {
                    return where + ": track " + t + " " + track;
                }
            }
        }
        if (actual.size() != count) {
            return "expected " + count + (count == 1 ? " gesture" : " gestures") + " of the script "
                    + expected.name() + " but " + actual.size() + " came"
                    + (actual.size() > count ? "; the first more: " + actual.get(count)
                            : "; the first missing: gesture " + (common + 1) + " (id "
                                    + expected.id(common) + ")");
        }
        return null;
    }

    private static String trackDifference(ScriptContents expected, int g, int t,
            TouchManager.GestureEvent event) {
        int length = expected.trackLength(g, t);
        int[] a = event.getSeriesA(t);
        int[] b = event.getSeriesB(t);
        int came = event.getTrackLengths()[t];
        for (int i = 0; i < Math.min(length, came); i++) {
            if (a[i] != expected.a(g, t, i) || b[i] != expected.b(g, t, i)) {
                return "point " + i + " expected (" + expected.a(g, t, i) + "," + expected.b(g, t, i)
                        + ") but was (" + a[i] + "," + b[i] + ")";
            }
        }
        if (came != length) {
            return "expected " + length + " points but was " + came;
        }
        return null;
    }

    private static String tracks(int count) {
        return count + (count == 1 ? " track" : " tracks");
    }
}
