package com.brevinor.vyr.orvalume.pagetest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.sim.GesturePlayback;

import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;

import javax.imageio.ImageIO;

import org.junit.AfterClass;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;

/**
 * The playback page of the tests' own script (playback.gestures), in a real browser: the
 * list, the drawing at chosen times, pause, jump and speed, and where the pixels of the first
 * track are. What the tests read of the page is what its screen and list show: the painter's
 * record of what it drew and the list's marked row.
 */
public class PlaybackPageTest {
    // The script's gestures as a person reads them from its text: #, id, aux, tracks, points
    // and the time in seconds, as the list shows them.
    private static final String[][] ROWS = {
        {"1", "7", "3", "1", "16", "0.400"},
        {"2", "8", "0", "2", "4+5", "1.000"},
        {"3", "9", "-5", "1", "3", "1.000"},
        {"4", "10", "123456", "1", "1", "2.000"},
        {"5", "11", "0", "1", "0", "2.300"},
        {"6", "12", "1", "0", "0", "2.550"},
    };
    private static final double[] TIMES = {400, 1000, 1000, 2000, 2300, 2550};
    // The last gesture grows for 300 ms after it comes.
    private static final double END = 2850;
    private static final int[][] FIRST_TRACK = {
        {60, 200}, {100, 200}, {140, 200}, {180, 200}, {220, 200}, {260, 200}, {300, 200},
        {340, 200}, {380, 200}, {420, 200}, {460, 200}, {500, 200}, {540, 220}, {540, 260},
        {540, 300}, {540, 340},
    };
    private static final int FIRST_TRACK_COLOUR = 0x1f5fd1;
    private static final int SECOND_TRACK_COLOUR = 0xe0542a;
    private static final int PAUSE_COLOUR = 0xf5c46b;
    private static final int MARK_COLOUR = 0x404040;

    private static Path sDir;
    private static Path sPage;
    private static Chromium sBrowser;

    @BeforeClass
    public static void openBrowser() throws Exception {
        sDir = Files.createTempDirectory("touchmgr-page-test-");
        sPage = sDir.resolve("playback.html");
        GesturePlayback.writePage(Path.of(System.getProperty("touchmgr.page.script")), sPage);
        sBrowser = Chromium.start();
    }

    @AfterClass
    public static void closeBrowser() throws Exception {
        if (sBrowser != null) {
            sBrowser.close();
        }
        Files.deleteIfExists(sPage);
        Files.deleteIfExists(sDir);
    }

    @Before
    public void openPage() throws Exception {
        sBrowser.open(sPage, 1280, 800);
        sBrowser.evaluate("playback.ready");
    }

    @Test
    public void listShowsEveryGestureWithItsValues() throws Exception {
        Object rows = sBrowser.evaluate("Array.from(document.querySelectorAll('#gestures tr'),"
                + " row => Array.from(row.cells, cell => cell.textContent))");
        List<List<String>> expected = new ArrayList<>();
        for (String[] row : ROWS) {
            expected.add(List.of(row));
        }
        assertEquals("the list's rows: #, id, aux, tracks, points, time", expected, rows);
        assertEquals("nothing is marked before the first gesture", -1,
                (int) sBrowser.number("playback.highlighted()"));
    }

    // The page fetches nothing: the one request of its load is for its own file, and
    // playing it to the end asks for nothing more.
    @Test
    public void pageAsksForNothingButItself() throws Exception {
        sBrowser.collect("Network.requestWillBeSent");
        sBrowser.command("Network.enable", Map.of());
        try {
            openPage();
            setSpeed(16);
            sBrowser.pressSpace();
            awaitTime(END);
            awaitFrames(2);
        } finally {
            sBrowser.command("Network.disable", Map.of());
        }
        List<String> urls = new ArrayList<>();
        for (Map<String, Object> request : sBrowser.collected("Network.requestWillBeSent")) {
            urls.add(String.valueOf(((Map<?, ?>) request.get("request")).get("url")));
        }
        assertEquals("the requests of the page", List.of(sPage.toUri().toString()), urls);
    }

    @Test
    public void playingToAChosenTimeDrawsExactlyTheGesturesUpToIt() throws Exception {
        setSpeed(2);
        // Before the first, on the first, on the pair that come together, after the tap, the end.
        double[] targets = {200, 700, 1100, 2100, END};
        for (double target : targets) {
            sBrowser.pressSpace();
            awaitTime(target);
            if (target < END) {
                sBrowser.pressSpace();
            }
            double time = awaitState("!playback.playing()", "the page to stop");
            assertTrue("stopped at " + time + " ms, before " + target, time >= target);
            assertShows(time);
        }
        assertEquals("the clock stops at the end", END, sBrowser.number("playback.time()"), 0);
    }

    @Test
    public void pauseHoldsTheClockAndPlayGoesOnFromThere() throws Exception {
        sBrowser.pressSpace();
        assertTrue("space starts the playback", (Boolean) sBrowser.evaluate("playback.playing()"));
        awaitTime(150);
        sBrowser.pressSpace();
        assertFalse("space again pauses it", (Boolean) sBrowser.evaluate("playback.playing()"));
        double held = sBrowser.number("playback.time()");
        awaitFrames(10);
        assertEquals("the clock holds while paused", held, sBrowser.number("playback.time()"), 0);
        assertEquals("Play", sBrowser.evaluate("document.getElementById('play').textContent"));
        assertShows(held);

        // The button does what the space bar does, and the clock goes on from where it was:
        // read in the click's own task, before a frame could move it on.
        double resumed = sBrowser.number("(() => { document.getElementById('play').click();"
                + " return playback.time(); })()");
        assertTrue("the button plays", (Boolean) sBrowser.evaluate("playback.playing()"));
        assertEquals("play goes on from where it paused", held, resumed, 0);
        awaitTime(held + 50);
        clickElement("play");
        assertFalse("the button pauses", (Boolean) sBrowser.evaluate("playback.playing()"));
    }

    @Test
    public void jumpOnTheTimelineShowsThatMoment() throws Exception {
        double width = sBrowser.number("document.getElementById('timeline').clientWidth");
        double step = END / (width - 8); // the time a pixel of the timeline stands for
        // Forward, back over several gestures, into the pair, past the end of the last.
        double[] targets = {1500, 450, 2600, 1000, 100, END};
        for (double target : targets) {
            Object at = sBrowser.evaluate("playback.timeToPage(" + target + ")");
            List<?> point = (List<?>) at;
            sBrowser.click(((Number) point.get(0)).doubleValue(),
                    ((Number) point.get(1)).doubleValue());
            double time = sBrowser.number("playback.time()");
            assertEquals("a click on the timeline at " + target + " ms", target, time, 1.5 * step);
            assertFalse("a jump does not start the playback",
                    (Boolean) sBrowser.evaluate("playback.playing()"));
            assertShows(time);
        }
        // Halfway through its growth, the first gesture shows about half of its 16 points.
        clickTimelineAt(TIMES[0] + 150);
        double grown = sBrowser.number("playback.currentPoints()");
        assertTrue("half grown, " + grown + " of 16 points drawn", grown >= 7 && grown <= 10);

        // A row of the list jumps to its gesture.
        for (int row : new int[] {3, 0, 5}) {
            Object box = sBrowser.evaluate("(() => { const r = document.querySelectorAll("
                    + "'#gestures tr')[" + row + "].getBoundingClientRect();"
                    + " return [r.left + r.width / 2, r.top + r.height / 2]; })()");
            List<?> point = (List<?>) box;
            sBrowser.click(((Number) point.get(0)).doubleValue(),
                    ((Number) point.get(1)).doubleValue());
            assertEquals("a click on row " + (row + 1), TIMES[row],
                    sBrowser.number("playback.time()"), 0);
            assertShows(TIMES[row]);
        }
    }

    @Test
    public void speedScalesTheClock() throws Exception {
        for (double speed : new double[] {0.5, 2, 4}) {
            openPage();
            setSpeed(speed);
            sBrowser.pressSpace();
            // The script's time against the page's own clock over half a second, frame by frame.
            double ratio = sBrowser.number("new Promise(resolve => {"
                    + " let first = null;"
                    + " (function frame() {"
                    + "   const sample = [performance.now(), playback.time()];"
                    + "   if (first === null) first = sample;"
                    + "   if (sample[0] - first[0] >= 500) {"
                    + "     resolve((sample[1] - first[1]) / (sample[0] - first[0]));"
                    + "   } else requestAnimationFrame(frame);"
                    + " })(); })");
            assertEquals("the script's milliseconds per millisecond at speed " + speed, speed,
                    ratio, speed * 0.2);
            sBrowser.pressSpace();
        }
    }

    @Test
    public void screenshotShowsTheFirstTrackWhereTheScriptPutsIt() throws Exception {
        // The first gesture grown in full, before the second comes.
        clickTimelineAt(850);
        assertShows(sBrowser.number("playback.time()"));
        assertEquals("the first gesture is drawn whole", FIRST_TRACK.length,
                (int) sBrowser.number("playback.currentPoints()"));
        BufferedImage image = ImageIO.read(new ByteArrayInputStream(sBrowser.screenshot()));
        double[][] pixels = new double[FIRST_TRACK.length][];
        for (int i = 0; i < FIRST_TRACK.length; i++) {
            List<?> p = (List<?>) sBrowser.evaluate("playback.screenToPage(" + FIRST_TRACK[i][0]
                    + "," + FIRST_TRACK[i][1] + ")");
            pixels[i] = new double[] {((Number) p.get(0)).doubleValue(),
                ((Number) p.get(1)).doubleValue()};
        }
        for (int i = 0; i < pixels.length; i++) {
            assertTrue(String.format(Locale.ROOT, "point %d (%d,%d) of the first track: no pixel"
                    + " of its colour at %.1f,%.1f", i, FIRST_TRACK[i][0], FIRST_TRACK[i][1],
                    pixels[i][0], pixels[i][1]),
                    colourNear(image, pixels[i][0], pixels[i][1], FIRST_TRACK_COLOUR));
        }
        // Every pixel of the screen in the track's colour lies on the track (its line and
        // the dot at its start), and nothing of a second track is drawn.
        List<?> box = (List<?>) sBrowser.evaluate("(() => { const r = document.getElementById("
                + "'screen').getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];"
                + " })()");
        int left = (int) Math.ceil(((Number) box.get(0)).doubleValue());
        int top = (int) Math.ceil(((Number) box.get(1)).doubleValue());
        int right = (int) ((Number) box.get(2)).doubleValue();
        int bottom = (int) ((Number) box.get(3)).doubleValue();
        int coloured = 0;
        int astray = 0;
        int second = 0;
        for (int y = top; y < bottom; y++) {
            for (int x = left; x < right; x++) {
                int rgb = image.getRGB(x, y) & 0xffffff;
                if (near(rgb, SECOND_TRACK_COLOUR, 40)) {
                    second++;
                }
                if (!near(rgb, FIRST_TRACK_COLOUR, 40)) {
                    continue;
                }
                coloured++;
                double best = Double.MAX_VALUE;
                for (int i = 0; i + 1 < pixels.length; i++) {
                    best = Math.min(best, distanceToSegment(x + 0.5, y + 0.5, pixels[i],
                            pixels[i + 1]));
                }
                if (best > 7) {
                    astray++;
                }
            }
        }
        assertTimelineShowsEveryPause(image);
        assertTrue("the first track is drawn", coloured > 0);
        assertEquals("of " + coloured + " pixels in the first track's colour, those off it", 0,
                astray);
        assertEquals("pixels in the second track's colour", 0, second);
    }

    // The timeline shades each pause, from the gesture before to its own gesture's mark,
    // and leaves the rest unshaded: the pause before the first, the stretch of no pause
    // between the pair that come together, the last gesture's growth after it.
    private static void assertTimelineShowsEveryPause(BufferedImage image) throws Exception {
        double[] pauses = {400, 600, 0, 1000, 300, 250};
        for (int g = 0; g < TIMES.length; g++) {
            if (pauses[g] == 0) {
                continue;
            }
            double[] start = page("playback.timeToPage(" + (TIMES[g] - pauses[g]) + ")");
            double[] mark = page("playback.timeToPage(" + TIMES[g] + ")");
            // Just inside each end of the pause, clear of its label in the middle.
            for (double x : new double[] {start[0] + 3, mark[0] - 3}) {
                int rgb = image.getRGB((int) x, (int) mark[1]) & 0xffffff;
                assertTrue(String.format(Locale.ROOT, "the pause before gesture %d at x %.0f:"
                        + " %06x, not the pause's colour", g + 1, x, rgb),
                        near(rgb, PAUSE_COLOUR, 30));
            }
            assertTrue("gesture " + (g + 1) + "'s mark on the timeline",
                    colourNear(image, mark[0], mark[1] - 10, MARK_COLOUR));
        }
        double[] afterLast = page("playback.timeToPage(" + (TIMES[TIMES.length - 1] + 150) + ")");
        int rgb = image.getRGB((int) afterLast[0], (int) afterLast[1]) & 0xffffff;
        assertFalse(String.format(Locale.ROOT, "after the last gesture: %06x, a pause's colour",
                rgb), near(rgb, PAUSE_COLOUR, 30));
    }

    private static double[] page(String expression) throws Exception {
        List<?> p = (List<?>) sBrowser.evaluate(expression);
        return new double[] {((Number) p.get(0)).doubleValue(), ((Number) p.get(1)).doubleValue()};
    }

    // ---- Helpers -------------------------------------------------------------------------

    // The screen shows exactly the gestures that have come by time, the last of them marked
    // in the list, those up to it shown as come.
    private static void assertShows(double time) throws Exception {
        int expected = 0;
        while (expected < TIMES.length && TIMES[expected] <= time) {
            expected++;
        }
        String at = " at " + time + " ms";
        assertEquals("gestures drawn" + at, expected, (int) sBrowser.number("playback.drawn()"));
        assertEquals("the gesture drawn last" + at, expected - 1,
                (int) sBrowser.number("playback.current()"));
        Object marked = sBrowser.evaluate("Array.from(document.querySelectorAll("
                + "'#gestures tr.current'), row => Number(row.dataset.index))");
        assertEquals("the list's marked row" + at,
                expected == 0 ? List.of() : List.of((double) expected - 1), marked);
        Object arrived = sBrowser.evaluate("document.querySelectorAll('#gestures tr.arrived')"
                + ".length");
        assertEquals("rows shown as come" + at, expected, ((Number) arrived).intValue());
    }

    private static void setSpeed(double speed) throws Exception {
        sBrowser.evaluate("(() => { const s = document.getElementById('speed');"
                + " s.value = '" + speedText(speed) + "';"
                + " s.dispatchEvent(new Event('change')); })()");
        assertEquals("the speed chosen", speed, sBrowser.number("playback.speed()"), 0);
    }

    // Waits, frame by frame, for the page's clock to reach time; fails naming where it stayed.
    private static void awaitTime(double time) throws Exception {
        sBrowser.evaluate("new Promise((resolve, reject) => {"
                + " const deadline = performance.now() + 15000;"
                + " (function frame() {"
                + "   if (playback.time() >= " + time + ") resolve();"
                + "   else if (performance.now() > deadline) reject(new Error("
                + "       'the clock stayed at ' + playback.time() + ' ms, short of " + time
                + "'));"
                + "   else requestAnimationFrame(frame);"
                + " })(); })");
    }

    // Waits for a condition of the page; returns its clock then.
    private static double awaitState(String condition, String what) throws Exception {
        return sBrowser.number("new Promise((resolve, reject) => {"
                + " const deadline = performance.now() + 15000;"
                + " (function frame() {"
                + "   if (" + condition + ") resolve(playback.time());"
                + "   else if (performance.now() > deadline) reject(new Error("
                + "       'waited 15 s for " + what + "'));"
                + "   else requestAnimationFrame(frame);"
                + " })(); })");
    }

    private static void awaitFrames(int frames) throws Exception {
        sBrowser.evaluate("new Promise(resolve => { let n = 0;"
                + " (function frame() { if (++n > " + frames + ") resolve();"
                + " else requestAnimationFrame(frame); })(); })");
    }

    private static void clickElement(String id) throws Exception {
        List<?> p = (List<?>) sBrowser.evaluate("(() => { const r = document.getElementById('"
                + id + "').getBoundingClientRect(); return [r.left + r.width / 2,"
                + " r.top + r.height / 2]; })()");
        sBrowser.click(((Number) p.get(0)).doubleValue(), ((Number) p.get(1)).doubleValue());
    }

    private static void clickTimelineAt(double time) throws Exception {
        List<?> p = (List<?>) sBrowser.evaluate("playback.timeToPage(" + time + ")");
        sBrowser.click(((Number) p.get(0)).doubleValue(), ((Number) p.get(1)).doubleValue());
    }

    // Whether a pixel within 2 of (x, y) has the colour.
    private static boolean colourNear(BufferedImage image, double x, double y, int colour) {
        for (int dy = -2; dy <= 2; dy++) {
            for (int dx = -2; dx <= 2; dx++) {
                int px = (int) Math.floor(x) + dx;
                int py = (int) Math.floor(y) + dy;
                if (px >= 0 && py >= 0 && px < image.getWidth() && py < image.getHeight()
                        && near(image.getRGB(px, py) & 0xffffff, colour, 40)) {
                    return true;
                }
            }
        }
        return false;
    }

    private static boolean near(int rgb, int colour, int tolerance) {
        for (int shift = 0; shift <= 16; shift += 8) {
            if (Math.abs(((rgb >> shift) & 0xff) - ((colour >> shift) & 0xff)) > tolerance) {
                return false;
            }
        }
        return true;
    }

    private static double distanceToSegment(double px, double py, double[] a, double[] b) {
        double dx = b[0] - a[0];
        double dy = b[1] - a[1];
        double length2 = dx * dx + dy * dy;
        double t = length2 == 0 ? 0 : ((px - a[0]) * dx + (py - a[1]) * dy) / length2;
        t = Math.max(0, Math.min(1, t));
        return Math.hypot(px - (a[0] + t * dx), py - (a[1] + t * dy));
    }

    // A speed as the page's choices write it: "0.5", "2".
    private static String speedText(double speed) {
        return java.math.BigDecimal.valueOf(speed).stripTrailingZeros().toPlainString();
    }
}
