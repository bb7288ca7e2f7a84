package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertThrows;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureScript;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;

import org.junit.Rule;
import org.junit.Test;

/**
 * The builder's text is the script format, each mistake throws at the call that makes it,
 * the simulated device's reader reads what it builds, and a replay of it delivers exactly
 * the gestures built.
 */
public class GestureScriptBuilderTest {
    private static final int[] FULL_A = new int[300];
    private static final int[] FULL_B = new int[300];

    static {
        for (int i = 0; i < 300; i++) {
            FULL_A[i] = i * 7 - 1000;
            FULL_B[i] = Integer.MAX_VALUE - i;
        }
    }

    // Every kind of line, the extremes of the numbers, both full tracks.
    private static GestureScriptBuilder everything() {
        return new GestureScriptBuilder().screen(4000, 3000).feature(3).supportedFeature(2)
                .enabledFeature(-4).gestureFeature(1)
                .pause(5).gesture(Integer.MIN_VALUE, Integer.MAX_VALUE).track()
                .track(-2147483648, 2147483647, 0, 0)
                .gesture(6).track(FULL_A, FULL_B).track(FULL_B, FULL_A)
                .pause(0).gesture(7, -1);
    }

    @Rule
    public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(everything());

    @Test
    public void textIsTheScriptFormatWithLongTracksOnLinesOfTheirOwn() {
        GestureScriptBuilder builder = new GestureScriptBuilder().gestureFeature(1).pause(200)
                .gesture(3, 17).track(500, 900, 480, 880).track(range(20))
                .gesture(4).track(new int[] {1, 2}, new int[] {-3, -4})
                .pause((long) Integer.MAX_VALUE).gesture(5, (long) Integer.MIN_VALUE);
        String expected = "feature 1 supported gestures\n"
                + "pause 200\n"
                + "gesture 3 17\n"
                + "track 500,900 480,880\n"
                + "track 0,1 2,3 4,5 6,7 8,9 10,11 12,13 14,15\n"
                + "      16,17 18,19\n"
                + "gesture 4\n"
                + "track 1,-3 2,-4\n"
                + "pause 2147483647\n"
                + "gesture 5 -2147483648\n";
        assertEquals(expected, builder.text());
        assertEquals(expected, builder.toString());
        assertEquals("feature 3\nfeature 2 supported\nfeature 9 supported enabled\nscreen 5 6\n",
                new GestureScriptBuilder().feature(3).supportedFeature(2).enabledFeature(9)
                        .screen(5, 6).text());
    }

    private static int[] range(int count) {
        int[] values = new int[count];
        for (int i = 0; i < count; i++) {
            values[i] = i;
        }
        return values;
    }

    @Test
    public void readerReadsWhatItHoldsAndTheReplayDeliversExactlyTheGesturesBuilt()
            throws InterruptedException {
        SimulatedTouchDevice.Script script = touch.script();
        assertEquals(3, script.getGestureCount());
        assertEquals(5, script.getTotalPauseMillis());
        assertEquals(1, script.getGestureFeature());
        assertArrayEquals(new int[] {3, 2, -4, 1}, script.getFeatureIds());
        assertEquals(4000, script.getScreenWidth());
        assertEquals(3000, script.getScreenHeight());

        TouchManager manager = touch.newTouchManager();
        assertEquals(Arrays.asList(false, true, true, true), Arrays.asList(
                manager.isSupported(3), manager.isSupported(2), manager.isEnabled(-4),
                manager.isSupported(1)));
        List<TouchManager.GestureEvent> events = new ArrayList<>();
        manager.setGestureListener((m, event) -> {
            synchronized (events) {
                events.add(event);
            }
        });
        manager.enable(1);
        touch.awaitGestures(3, 60, TimeUnit.SECONDS);
        synchronized (events) {
            assertEquals(3, events.size());
            assertEquals("id -2147483648 aux 2147483647 [] [-2147483648,2147483647 0,0]",
                    Gestures.describe(events.get(0)));
            TouchManager.GestureEvent full = events.get(1);
            assertEquals(6, full.getGestureId());
            assertArrayEquals(new int[] {300, 300}, full.getTrackLengths());
            assertArrayEquals(FULL_A, full.getSeriesA(0));
            assertArrayEquals(FULL_B, full.getSeriesB(0));
            assertArrayEquals(FULL_B, full.getSeriesA(1));
            assertArrayEquals(FULL_A, full.getSeriesB(1));
            assertEquals("id 7 aux -1", Gestures.describe(events.get(2)));
        }
    }

    /** A mistake: the builder it is made on, and the call that makes it. */
    private interface Call {
        void on(GestureScriptBuilder builder);
    }

    private static Object[] mistake(GestureScriptBuilder before, Call call,
            Class<? extends RuntimeException> thrown, String message) {
        return new Object[] {before, call, thrown, message};
    }

    private static GestureScriptBuilder gestureOf(int tracks) {
        GestureScriptBuilder builder = new GestureScriptBuilder().gestureFeature(1).gesture(1);
        for (int t = 0; t < tracks; t++) {
            builder.track(t, t);
        }
        return builder;
    }

    // Each mistake throws at the call that makes it, in the builder's words, and leaves the
    // script as it was: nothing of the refused line is written.
    @Test
    public void eachMistakeThrowsAtItsCallAndWritesNothing() {
        Object[][] cases = {
            mistake(gestureOf(2), b -> b.track(), IllegalStateException.class,
                    "a third track: a gesture has at most 2 tracks"),
            mistake(gestureOf(2), b -> b.track(new int[] {1}, new int[] {2}),
                    IllegalStateException.class,
                    "a third track: a gesture has at most 2 tracks"),
            mistake(new GestureScriptBuilder().gestureFeature(1), b -> b.track(1, 2),
                    IllegalStateException.class,
                    "a track before any gesture: a gesture comes first"),
            mistake(gestureOf(0), b -> b.track(range(602)), IllegalArgumentException.class,
                    "a track of 301 points: a track has 0 to 300"),
            mistake(gestureOf(0), b -> b.gesture(2, 1L << 31), IllegalArgumentException.class,
                    "gesture 2: the aux value 2147483648 does not fit in 32 bits"),
            mistake(gestureOf(0), b -> b.gesture(2, Integer.MIN_VALUE - 1L),
                    IllegalArgumentException.class,
                    "gesture 2: the aux value -2147483649 does not fit in 32 bits"),
            mistake(gestureOf(0), b -> b.pause(1L << 31), IllegalArgumentException.class,
                    "a pause of 2147483648 ms: a pause is 0 to 2147483647 ms"),
            mistake(gestureOf(0), b -> b.pause(-1), IllegalArgumentException.class,
                    "a pause of -1 ms: a pause is 0 to 2147483647 ms"),
            mistake(gestureOf(0).pause(10), b -> b.pause(20), IllegalStateException.class,
                    "a pause follows a pause: a gesture has one pause"),
            mistake(new GestureScriptBuilder().screen(5, 6), b -> b.screen(5, 6),
                    IllegalStateException.class, "the screen is given twice"),
            mistake(new GestureScriptBuilder(), b -> b.screen(0, 10),
                    IllegalArgumentException.class, "the screen 0 by 10 is not above zero"),
            mistake(new GestureScriptBuilder(), b -> b.screen(10, -1),
                    IllegalArgumentException.class, "the screen 10 by -1 is not above zero"),
            mistake(new GestureScriptBuilder().feature(4), b -> b.enabledFeature(4),
                    IllegalStateException.class, "feature 4 is given twice"),
            mistake(new GestureScriptBuilder().gestureFeature(4), b -> b.supportedFeature(4),
                    IllegalStateException.class, "feature 4 is given twice"),
            mistake(new GestureScriptBuilder().gestureFeature(4), b -> b.gestureFeature(5),
                    IllegalStateException.class,
                    "feature 5 cannot carry the gestures: feature 4 does"),
            // What only the end can tell, at build and at load.
            mistake(gestureOf(1).pause(10), GestureScriptBuilder::build,
                    IllegalStateException.class,
                    "a pause at the end: a pause comes before a gesture"),
            mistake(gestureOf(1).pause(10), GestureScriptBuilder::load,
                    IllegalStateException.class,
                    "a pause at the end: a pause comes before a gesture"),
            mistake(new GestureScriptBuilder().feature(2).gesture(7), b -> b.load("inline"),
                    IllegalStateException.class,
                    "gesture 7 but no feature carries the gestures: give one as the gesture "
                            + "feature"),
        };
        for (Object[] c : cases) {
            GestureScriptBuilder builder = (GestureScriptBuilder) c[0];
            String before = builder.text();
            @SuppressWarnings("unchecked")
            Class<? extends RuntimeException> thrown = (Class<? extends RuntimeException>) c[2];
            RuntimeException e = assertThrows(before, thrown, () -> ((Call) c[1]).on(builder));
            assertEquals(before, c[3], e.getMessage());
            assertEquals("nothing written", before, builder.text());
        }
    }

    // A refused call leaves the builder usable: the script goes on and loads.
    @Test
    public void builderGoesOnAfterARefusedCall() {
        GestureScriptBuilder builder = gestureOf(2);
        assertThrows(IllegalStateException.class, () -> builder.track(9, 9));
        SimulatedTouchDevice.Script script = builder.gesture(2).track(3, 3).load();
        assertEquals(2, script.getGestureCount());
    }

    // build() hands out the script as it is, which later calls do not change; it may be
    // loaded again and again, under its name.
    @Test
    public void buildGivesTheScriptAsItIsNow() {
        GestureScriptBuilder builder = gestureOf(1);
        GestureScript first = builder.build();
        GestureScript named = builder.build("pinch in code");
        builder.gesture(2);
        assertEquals(GestureScriptBuilder.DEFAULT_NAME, first.getName());
        assertEquals("pinch in code", named.getName());
        assertEquals("feature 1 supported gestures\ngesture 1\ntrack 0,0\n", first.getText());
        assertEquals(first.getText(), named.getText());
        assertEquals(first.getText() + "gesture 2\n", builder.build().getText());
        assertThrows(NullPointerException.class, () -> builder.build(null));
    }

    @Test
    public void refusesValuesItCannotWriteAsPoints() {
        GestureScriptBuilder builder = new GestureScriptBuilder().gestureFeature(1).gesture(1);
        IllegalArgumentException odd =
                assertThrows(IllegalArgumentException.class, () -> builder.track(1, 2, 3));
        assertEquals("a track's values come in pairs A,B: 3 given", odd.getMessage());
        IllegalArgumentException uneven = assertThrows(IllegalArgumentException.class,
                () -> builder.track(new int[] {1, 2}, new int[] {1}));
        assertEquals("the series of a track differ in length: 2 and 1", uneven.getMessage());
        assertThrows(NullPointerException.class, () -> builder.track((int[]) null));
        assertThrows(NullPointerException.class, () -> builder.track(null, new int[0]));
        assertThrows(NullPointerException.class, () -> builder.load(null));
        assertEquals("nothing of a refused track is written",
                "feature 1 supported gestures\ngesture 1\n", builder.text());
    }
}
