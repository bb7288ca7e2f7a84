package com.brevinor.vyr.orvalume.sim;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.fail;

import java.nio.file.Files;
import java.nio.file.Path;

import org.junit.Test;

/**
 * A whole script as the kit's native reads it through the simulated client's reader: every
 * gesture's pause, time, id, aux value and points, from a file and from text, and the
 * reader's own message for a script it refuses.
 */
public class ScriptContentsTest {
    private static final String SCRIPT = "screen 640 480\n"
            + "feature 1 supported gestures\n"
            + "pause 250\ngesture 7 -3\ntrack 1,2 3,4\n      5,6\ntrack -7,8\n"
            + "gesture 8\n"
            + "pause 2147483647\ngesture -2147483648 2147483647\ntrack 2147483647,-2147483648\n";

    // Each gesture: pause, time, id, aux, then each track's points as A,B pairs.
    private static final Object[][] GESTURES = {
        {250L, 250L, 7, -3, new int[][] {{1, 2, 3, 4, 5, 6}, {-7, 8}}},
        {0L, 250L, 8, 0, new int[][] {}},
        {2147483647L, 2147483897L, Integer.MIN_VALUE, Integer.MAX_VALUE,
            new int[][] {{Integer.MAX_VALUE, Integer.MIN_VALUE}}},
    };

    @Test
    public void readsEveryGestureFromAFileAndFromText() throws Exception {
        Path file = Files.createTempFile("touchmgr-contents-", ".gestures");
        try {
            Files.writeString(file, SCRIPT);
            assertContents("the file", ScriptContents.read(file.toString()));
        } finally {
            Files.delete(file);
        }
        assertContents("the text", ScriptContents.readText("text.gestures", SCRIPT));
    }

    private static void assertContents(String from, ScriptContents contents) {
        assertEquals(from + ": screen", 640, contents.screenWidth());
        assertEquals(from + ": screen", 480, contents.screenHeight());
        assertEquals(from + ": gestures", GESTURES.length, contents.gestureCount());
        assertEquals(from + ": points", 5, contents.totalPoints());
        for (int g = 0; g < GESTURES.length; g++) {
            String at = from + ": gesture " + g;
            assertEquals(at + " pause", GESTURES[g][0], contents.pause(g));
            assertEquals(at + " time", GESTURES[g][1], contents.time(g));
            assertEquals(at + " id", GESTURES[g][2], contents.id(g));
            assertEquals(at + " aux", GESTURES[g][3], contents.aux(g));
            int[][] tracks = (int[][]) GESTURES[g][4];
            assertEquals(at + " tracks", tracks.length, contents.trackCount(g));
            for (int t = 0; t < tracks.length; t++) {
                assertEquals(at + " track " + t, tracks[t].length / 2, contents.trackLength(g, t));
                for (int i = 0; i < tracks[t].length / 2; i++) {
                    assertEquals(at + " track " + t + " point " + i, tracks[t][2 * i],
                            contents.a(g, t, i));
                    assertEquals(at + " track " + t + " point " + i, tracks[t][2 * i + 1],
                            contents.b(g, t, i));
                }
            }
        }
    }

    // More points than the native hands over at once: each lands where the script put it.
    @Test
    public void everyPointOfALargeScriptIsWhereTheScriptPutsIt() {
        StringBuilder text = new StringBuilder("feature 1 supported gestures\n");
        int gestures = 100;
        for (int g = 0; g < gestures; g++) {
            text.append("gesture ").append(g).append('\n');
            for (int t = 0; t < 2; t++) {
                text.append("track");
                for (int i = 0; i < 300; i++) {
                    text.append(' ').append(value(g, t, i, 0)).append(',')
                            .append(value(g, t, i, 1));
                }
                text.append('\n');
            }
        }
        ScriptContents contents = ScriptContents.readText("large", text.toString());
        assertEquals(gestures * 600L, contents.totalPoints());
        for (int g = 0; g < gestures; g++) {
            for (int t = 0; t < 2; t++) {
                for (int i = 0; i < 300; i++) {
                    if (contents.a(g, t, i) != value(g, t, i, 0)
                            || contents.b(g, t, i) != value(g, t, i, 1)) {
                        fail("gesture " + g + " track " + t + " point " + i + ": "
                                + contents.a(g, t, i) + "," + contents.b(g, t, i) + ", not "
                                + value(g, t, i, 0) + "," + value(g, t, i, 1));
                    }
                }
            }
        }
    }

    private static int value(int g, int t, int i, int series) {
        return ((g * 600 + t * 300 + i) * 2 + series) * 7 - 100_000;
    }

    @Test
    public void aScriptTheReaderRefusesGivesItsMessage() {
        // name, text, the message; a name beyond the Basic Multilingual Plane comes back whole.
        String[][] cases = {
            {"third.gestures", "feature 1 supported gestures\ngesture 1\ntrack 1,1\ntrack 2,2\n"
                    + "track 3,3\n", "third.gestures:5: a gesture has at most 2 tracks"},
            {"\uD83D\uDC46.gestures", "flick\n", "\uD83D\uDC46.gestures:1: unknown line 'flick':"
                    + " expected screen, feature, pause, gesture, track, points or refuse"},
        };
        for (String[] c : cases) {
            try {
                ScriptContents.readText(c[0], c[1]);
                fail(c[0] + ": read although the reader refuses it");
            } catch (IllegalArgumentException e) {
                assertEquals(c[0], c[2], e.getMessage());
            }
        }
        try {
            ScriptContents.read("/no/such/dir/x.gestures");
            fail("a missing file was read");
        } catch (IllegalArgumentException e) {
            assertEquals("/no/such/dir/x.gestures: cannot read: No such file or directory",
                    e.getMessage());
        }
    }
}
