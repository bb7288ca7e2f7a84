package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertThrows;

import com.brevinor.vyr.orvalume.TouchManager;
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
 * The builder's text is the script format, the simulated device's reader reads it (and
 * refuses what it refuses in a file, naming the builder's line), and a replay of it
 * delivers exactly the gestures built.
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
                .gesture(4).track(new int[] {1, 2}, new int[] {-3, -4});
        String expected = "feature 1 supported gestures\n"
                + "pause 200\n"
                + "gesture 3 17\n"
                + "track 500,900 480,880\n"
                + "track 0,1 2,3 4,5 6,7 8,9 10,11 12,13 14,15\n"
                + "      16,17 18,19\n"
                + "gesture 4\n"
                + "track 1,-3 2,-4\n";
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

    @Test
    public void readerRefusesWhatItRefusesInAFileNamingTheBuildersLine() {
        Object[][] cases = {
            {new GestureScriptBuilder().gestureFeature(1).gesture(1).track().track().track(),
                "GestureScriptBuilder:5: a gesture has at most 2 tracks"},
            {new GestureScriptBuilder().gestureFeature(1).gesture(1).track(range(602)),
                "GestureScriptBuilder:40: track has more than 300 points"},
            {new GestureScriptBuilder().gestureFeature(1).gesture(1).pause(10),
                "GestureScriptBuilder:3: pause at the end: a pause comes before a gesture"},
            {new GestureScriptBuilder().gesture(1),
                "GestureScriptBuilder:1: no feature carries gestures: mark one 'feature ID "
                        + "supported gestures'"},
            {new GestureScriptBuilder().gestureFeature(1).pause(-1).gesture(1),
                "GestureScriptBuilder:2: a pause cannot be negative"},
            {new GestureScriptBuilder().screen(0, 10),
                "GestureScriptBuilder:1: screen width and height must be positive"},
            {new GestureScriptBuilder().track(1, 2),
                "GestureScriptBuilder:1: track outside a gesture: a gesture line comes first"},
        };
        for (Object[] c : cases) {
            GestureScriptBuilder builder = (GestureScriptBuilder) c[0];
            IllegalArgumentException e =
                    assertThrows(IllegalArgumentException.class, builder::load);
            assertEquals(builder.text(), c[1], e.getMessage());
        }
        IllegalArgumentException named = assertThrows(IllegalArgumentException.class,
                () -> new GestureScriptBuilder().gesture(1).load("inline"));
        assertEquals("inline:1: no feature carries gestures: mark one 'feature ID supported "
                + "gestures'", named.getMessage());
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
