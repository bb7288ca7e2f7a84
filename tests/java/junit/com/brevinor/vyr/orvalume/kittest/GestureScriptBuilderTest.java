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
 * the gestures built. Its shapes put their points where they say, each on the screen, and
 * its refusals name what the device can refuse.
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
        checkMistakes(cases);
    }

    private static void checkMistakes(Object[][] cases) {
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

    // The tracks of the last gesture in a builder's text, each "A,B A,B ...".
    private static List<String> tracksOf(GestureScriptBuilder builder) {
        String text = builder.text();
        List<String> tracks = new ArrayList<>();
        for (String line : text.substring(text.lastIndexOf("gesture ")).split("\n")) {
            if (line.startsWith("track")) {
                tracks.add(line.substring("track".length()).strip());
            } else if (line.startsWith(" ")) {
                tracks.set(tracks.size() - 1, tracks.get(tracks.size() - 1) + " " + line.strip());
            }
        }
        return tracks;
    }

    private static Object[] shape(Call call, String... tracks) {
        return new Object[] {call, Arrays.asList(tracks)};
    }

    @Test
    public void eachShapePutsItsPointsWhereItSaysOnTheLastGesture() {
        Object[][] cases = {
            shape(b -> b.tap(540, 960), "540,960"),
            shape(b -> b.tap(0, 0).tap(1079, 1919), "0,0", "1079,1919"),
            shape(b -> b.longPress(10, 20, 3), "10,20 10,20 10,20"),
            shape(b -> b.longPress(10, 20, 1), "10,20"),
            shape(b -> b.swipe(0, 0, 10, 5, 3), "0,0 5,3 10,5"),
            shape(b -> b.swipe(10, 5, 0, 0, 3), "10,5 5,3 0,0"),
            shape(b -> b.swipe(0, 9, 9, 0, 4), "0,9 3,6 6,3 9,0"),
            shape(b -> b.swipe(100, 200, 100, 200, 2), "100,200 100,200"),
            // Apart, together, and an odd distance split with the smaller half left.
            shape(b -> b.pinch(540, 960, 100, 300, 3), "490,960 440,960 390,960",
                    "590,960 640,960 690,960"),
            shape(b -> b.pinch(540, 960, 300, 100, 3), "390,960 440,960 490,960",
                    "690,960 640,960 590,960"),
            shape(b -> b.pinch(10, 10, 3, 0, 2), "9,10 10,10", "12,10 10,10"),
            shape(b -> b.tap(1, 2).swipe(3, 4, 5, 6, 2), "1,2", "3,4 5,6"),
            shape(b -> b.screen(100, 50).tap(99, 49), "99,49"),
        };
        for (Object[] c : cases) {
            GestureScriptBuilder builder = new GestureScriptBuilder().gestureFeature(1).gesture(7);
            ((Call) c[0]).on(builder);
            assertEquals(c[1], tracksOf(builder));
        }

        // A long swipe ends exactly where it says, each point the nearest to the line.
        GestureScriptBuilder builder =
                new GestureScriptBuilder().gestureFeature(1).gesture(7).swipe(0, 0, 1079, 1919, 300);
        String[] points = tracksOf(builder).get(0).split(" ");
        assertEquals(300, points.length);
        for (int i = 0; i < points.length; i++) {
            assertEquals("point " + i, Math.round(1079.0 * i / 299) + ","
                    + Math.round(1919.0 * i / 299), points[i]);
        }
        assertEquals(1, builder.load().getGestureCount());
    }

    // A shape's point off the screen, a count or distance out of range, no room for its
    // tracks: each refused at the call, nothing written. Raw tracks are not screen
    // positions, and a screen given later must hold the shapes before it.
    @Test
    public void eachShapeMistakeThrowsAtItsCallAndWritesNothing() {
        Object[][] cases = {
            mistake(gestureOf(0), b -> b.tap(1080, 0), IllegalArgumentException.class,
                    "the point 1080,0 of a tap is outside the screen 1080 by 1920"),
            mistake(gestureOf(0), b -> b.tap(-1, 5), IllegalArgumentException.class,
                    "the point -1,5 of a tap is outside the screen 1080 by 1920"),
            mistake(gestureOf(0), b -> b.longPress(0, 1920, 2), IllegalArgumentException.class,
                    "the point 0,1920 of a long press is outside the screen 1080 by 1920"),
            mistake(gestureOf(0), b -> b.swipe(0, 0, 0, 1920, 5), IllegalArgumentException.class,
                    "the point 0,1920 of a swipe is outside the screen 1080 by 1920"),
            mistake(gestureOf(0), b -> b.swipe(0, 0, Integer.MAX_VALUE, 0, 2),
                    IllegalArgumentException.class,
                    "the point 2147483647,0 of a swipe is outside the screen 1080 by 1920"),
            mistake(gestureOf(0), b -> b.pinch(5, 50, 10, 20, 2), IllegalArgumentException.class,
                    "the point -5,50 of a pinch is outside the screen 1080 by 1920"),
            mistake(gestureOf(0), b -> b.pinch(1075, 50, 0, 20, 2),
                    IllegalArgumentException.class,
                    "the point 1085,50 of a pinch is outside the screen 1080 by 1920"),
            mistake(gestureOf(0).screen(100, 200), b -> b.tap(100, 0),
                    IllegalArgumentException.class,
                    "the point 100,0 of a tap is outside the screen 100 by 200"),
            mistake(gestureOf(0), b -> b.swipe(0, 0, 1, 1, 1), IllegalArgumentException.class,
                    "a swipe of 1 point: it has 2 to 300"),
            mistake(gestureOf(0), b -> b.swipe(0, 0, 1, 1, 301), IllegalArgumentException.class,
                    "a swipe of 301 points: it has 2 to 300"),
            mistake(gestureOf(0), b -> b.longPress(0, 0, 0), IllegalArgumentException.class,
                    "a long press of 0 points: it has 1 to 300"),
            mistake(gestureOf(0), b -> b.pinch(540, 960, 10, 20, 301),
                    IllegalArgumentException.class, "a pinch of 301 points: it has 2 to 300"),
            mistake(gestureOf(0), b -> b.pinch(540, 960, -1, 10, 2),
                    IllegalArgumentException.class,
                    "a pinch from a distance of -1 to 10: a distance is not negative"),
            mistake(new GestureScriptBuilder().gestureFeature(1), b -> b.tap(1, 1),
                    IllegalStateException.class,
                    "a track before any gesture: a gesture comes first"),
            mistake(gestureOf(2), b -> b.swipe(1, 1, 2, 2, 2), IllegalStateException.class,
                    "a third track: a gesture has at most 2 tracks"),
            mistake(gestureOf(1), b -> b.pinch(540, 960, 10, 20, 2), IllegalStateException.class,
                    "a pinch adds 2 tracks to a gesture of 1: a gesture has at most 2 tracks"),
            mistake(gestureOf(0).tap(500, 600), b -> b.screen(500, 1000),
                    IllegalArgumentException.class,
                    "the screen 500 by 1000 does not hold the point 500,600 of a shape drawn "
                            + "before it"),
            mistake(gestureOf(0).tap(500, 600).tap(100, 700), b -> b.screen(600, 700),
                    IllegalArgumentException.class,
                    "the screen 600 by 700 does not hold the point 100,700 of a shape drawn "
                            + "before it"),
        };
        checkMistakes(cases);
        assertEquals("feature 1 supported gestures\ngesture 1\ntrack 5000,-7\n",
                gestureOf(0).track(5000, -7).text());
        assertEquals("screen 501 601\nfeature 1 supported gestures\ngesture 1\ntrack 500,600\n",
                new GestureScriptBuilder().screen(501, 601).gestureFeature(1).gesture(1)
                        .tap(500, 600).text());
    }

    @Test
    public void refusalsNameWhatTheDeviceCanRefuseInTheReadersWords() {
        assertEquals("refuse init -3\nrefuse enable 2 -5\nrefuse configure_vm_region 1\n",
                new GestureScriptBuilder().refuse(SimulatedTouchDevice.Operation.INIT, -3)
                        .refuse(SimulatedTouchDevice.Operation.ENABLE, 2, -5)
                        .refuse(SimulatedTouchDevice.Operation.CONFIGURE_VM_REGION, 1).text());
        for (SimulatedTouchDevice.Operation operation : SimulatedTouchDevice.Operation.values()) {
            GestureScriptBuilder builder = new GestureScriptBuilder().refuse(operation, -1);
            if (operation.takesFeature()) {
                builder.refuse(operation, 2, -2);
            }
            builder.load(operation.name()); // the reader takes it, or throws
        }
        Object[][] cases = {
            mistake(new GestureScriptBuilder(),
                    b -> b.refuse(SimulatedTouchDevice.Operation.INIT, 2, -3),
                    IllegalArgumentException.class, "init takes no feature: refuse init STATUS"),
            mistake(new GestureScriptBuilder(),
                    b -> b.refuse(SimulatedTouchDevice.Operation.ENABLE, 0),
                    IllegalArgumentException.class,
                    "a refusal's status cannot be 0, which is success"),
            mistake(new GestureScriptBuilder().refuse(SimulatedTouchDevice.Operation.DISABLE, 2, -1),
                    b -> b.refuse(SimulatedTouchDevice.Operation.DISABLE, 2, -4),
                    IllegalStateException.class, "refuse disable 2 is given twice"),
            mistake(new GestureScriptBuilder(), b -> b.refuse(null, -1),
                    NullPointerException.class, "operation"),
        };
        checkMistakes(cases);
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
