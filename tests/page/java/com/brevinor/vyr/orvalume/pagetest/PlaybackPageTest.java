package com.brevinor.vyr.orvalume.pagetest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.sim.FailureFixture;
import com.brevinor.vyr.orvalume.sim.GesturePlayback;

import java.awt.image.BufferedImage;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;

import org.junit.AfterClass;
import org.junit.Before;
import org.junit.BeforeClass;
import org.junit.Test;

/**
 * The playback page of the tests' own script (playback.gestures), in a real browser: what it
 * shows at once, the list, the drawing at chosen times, pause, jump, the arrows and speed,
 * the address, the footer while playing, the labels and where the pixels of the first track
 * are. What the tests read of the page is what its screen and list show: the painter's
 * record of what it drew, its labels and the list's marked row.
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
    // The script's own end: the last gesture's arrival.
    private static final double END = 2550;
    private static final String[] LABELS = {"#1 id 7 aux 3", "#2 id 8", "#3 id 9 aux -5",
        "#4 id 10 aux 123456", "#5 id 11", "#6 id 12 aux 1"};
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
    }

    // At once, without a click: paused at the first gesture's arrival, drawn whole and
    // labelled, its row marked, the legend and the drawing's pace in words.
    @Test
    public void opensDrawingTheFirstGestureWhole() throws Exception {
        assertFalse("playing at load", (Boolean) sBrowser.evaluate("playback.playing()"));
        assertEquals("the clock at load", TIMES[0], sBrowser.number("playback.time()"), 0);
        assertShows(TIMES[0]);
        assertEquals("the first gesture's points drawn", FIRST_TRACK.length,
                (int) sBrowser.number("playback.currentPoints()"));
        assertEquals("the labels", List.of(LABELS[0]), labelTexts());
        assertEquals("the address", "#t=0.400", sBrowser.evaluate("location.hash"));
        assertEquals("the legend", "first track second track where a track starts a tap"
                + " pale: came before", sBrowser.evaluate("Array.from(document.querySelectorAll("
                + "'#legend span'), s => s.textContent).join(' ')"));
        assertTrue("the drawing's pace in words", String.valueOf(sBrowser.evaluate(
                "document.getElementById('pace').textContent"))
                .contains("drawn whole when it comes"));
        assertFirstTrackDrawn(Pixels.screenshot(sBrowser));
    }

    // The arrows step from one arrival to the next and back, each gesture drawn whole and
    // labelled, those that came together together.
    @Test
    public void arrowsStepToEachGestureWhole() throws Exception {
        double[] forward = {1000, 2000, 2300, 2550, 2550};
        for (double time : forward) {
            sBrowser.press("ArrowRight", 39);
            assertStep(time, "→");
        }
        double[] back = {2300, 2000, 1000, 400, 0};
        for (double time : back) {
            sBrowser.press("ArrowLeft", 37);
            assertStep(time, "←");
        }
    }

    private static void assertStep(double time, String key) throws Exception {
        assertEquals(key + ": the clock", time, sBrowser.number("playback.time()"), 0);
        assertShows(time);
        int whole = 0;
        for (double t : TIMES) {
            whole += t == time ? 1 : 0;
        }
        assertEquals(key + " to " + time + ": gestures drawn whole", whole,
                (int) sBrowser.number("playback.whole()"));
        int drawn = (int) sBrowser.number("playback.drawn()");
        List<String> labelled = new ArrayList<>(labelTexts());
        java.util.Collections.sort(labelled);
        assertEquals(key + " to " + time + ": every gesture drawn labelled",
                java.util.Arrays.stream(LABELS).limit(drawn).sorted().toList(), labelled);
    }

    // #t=SECONDS opens the page at that time, and the address follows the playhead: a jump,
    // a step, the play and its pause; a new address moves the playhead.
    @Test
    public void addressOpensAtItsTimeAndFollowsThePlayhead() throws Exception {
        sBrowser.open(sPage, "#t=2.1", 1280, 800);
        sBrowser.evaluate("playback.ready");
        assertEquals("opened at #t=2.1", 2100, sBrowser.number("playback.time()"), 0);
        assertShows(2100);
        clickTimelineAt(1500);
        double time = sBrowser.number("playback.time()");
        assertEquals("after a jump", String.format(Locale.ROOT, "#t=%.3f", time / 1000),
                sBrowser.evaluate("location.hash"));
        sBrowser.press("ArrowRight", 39);
        assertEquals("after a step", "#t=2.000", sBrowser.evaluate("location.hash"));
        // From the start, slowly: the play lasts five seconds.
        clickTimelineAt(0);
        setSpeed(0.5);
        sBrowser.pressSpace();
        awaitState("location.hash !== '#t=0.000'", "the address to follow the play");
        double moving = hashSeconds();
        assertTrue("the address while playing: " + moving, moving > 0 && moving <= 2.55);
        sBrowser.pressSpace();
        // The address keeps whole milliseconds, rounded: half of one either way, and the
        // doubles' own error beside it.
        assertEquals("the address when paused", sBrowser.number("playback.time()") / 1000,
                hashSeconds(), 0.0005 + 1e-9);
        sBrowser.evaluate("location.hash = '#t=1.0'");
        awaitState("playback.time() === 1000", "the playhead to follow the address");
        assertShows(1000);
    }

    private static double hashSeconds() throws Exception {
        return Double.parseDouble(String.valueOf(sBrowser.evaluate("location.hash")).substring(3));
    }

    // Play becoming Pause moves nothing in the footer, nor a clock of more digits.
    @Test
    public void footerKeepsItsPlacesWhilePlaying() throws Exception {
        clickTimelineAt(0);
        String places = "['play', 'speed', 'clock', 'timeline'].map(id => { const r ="
                + " document.getElementById(id).getBoundingClientRect();"
                + " return id + ' ' + r.left + ' ' + r.width; }).join(', ')";
        Object paused = sBrowser.evaluate(places);
        sBrowser.pressSpace();
        awaitTime(1100);
        assertEquals("Pause", sBrowser.evaluate("document.getElementById('play').textContent"));
        assertEquals("the footer's places while playing", paused, sBrowser.evaluate(places));
        awaitState("!playback.playing()", "the end of the play");
        assertEquals("the footer's places at the end", paused, sBrowser.evaluate(places));
    }

    // Every gesture labelled, each label where no line of the screen crosses it.
    @Test
    public void labelsStayClearOfTheLines() throws Exception {
        for (double time : new double[] {TIMES[0], 1000, END}) {
            clickTimelineAt(time);
            List<?> labels = (List<?>) sBrowser.evaluate("playback.labels()");
            assertEquals("labels at " + time, (int) sBrowser.number("playback.drawn()"),
                    labels.size());
            assertEquals("labels over lines at " + time, List.of(),
                    Pixels.labelsOverLines(Pixels.screenshot(sBrowser), labels));
        }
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
        clickTimelineAt(0);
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
        // Forward, back over several gestures, into the pair, to the end, before the first.
        double[] targets = {1500, 450, 2400, 1000, END, 100};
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
        // At its arrival the first gesture is whole.
        clickTimelineAt(TIMES[0]);
        assertEquals("the first gesture's points at its arrival", FIRST_TRACK.length,
                (int) sBrowser.number("playback.currentPoints()"));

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

    // The first gesture at load, where the script puts it; kept for the README where asked.
    private static void assertFirstTrackDrawn(BufferedImage image) throws Exception {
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
                    Pixels.colourNear(image, pixels[i][0], pixels[i][1], FIRST_TRACK_COLOUR));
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
                if (Pixels.near(rgb, SECOND_TRACK_COLOUR, 40)) {
                    second++;
                }
                if (!Pixels.near(rgb, FIRST_TRACK_COLOUR, 40)) {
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

    // The README's picture of the page: the tap come, the others before it pale.
    @Test
    public void keepsTheReadmesScreenshot() throws Exception {
        // Called by its file's name, not by where the build found it.
        Path page = sDir.resolve("named.html");
        try {
            FailureFixture.writePlaybackPage("playback.gestures",
                    Path.of(System.getProperty("touchmgr.page.script")), page);
            sBrowser.open(page, "#t=2.0", 1280, 800);
            sBrowser.evaluate("playback.ready");
            assertShows(TIMES[3]);
            assertEquals("playback.gestures", sBrowser.evaluate(
                    "document.getElementById('title').textContent"));
            Pixels.keep(sBrowser, "playback-page");
        } finally {
            Files.deleteIfExists(page);
        }
    }

    // The timeline shades each pause, from the gesture before to its own gesture's mark
    // (where the playhead does not stand on it), and nothing after the script's own end:
    // the last gesture's mark ends it.
    private static void assertTimelineShowsEveryPause(BufferedImage image) throws Exception {
        double[] pauses = {400, 600, 0, 1000, 300, 250};
        double playhead = sBrowser.number("playback.time()");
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
                        Pixels.near(rgb, PAUSE_COLOUR, 30));
            }
            assertTrue("gesture " + (g + 1) + "'s mark on the timeline", TIMES[g] == playhead
                    || Pixels.colourNear(image, mark[0], mark[1] - 10, MARK_COLOUR));
        }
        double[] last = page("playback.timeToPage(" + TIMES[TIMES.length - 1] + ")");
        double right = sBrowser.number("document.getElementById('timeline')"
                + ".getBoundingClientRect().right");
        assertEquals("the last gesture's mark ends the timeline", right - 4, last[0], 1);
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

    private static List<String> labelTexts() throws Exception {
        List<String> out = new ArrayList<>();
        for (Object label : (List<?>) sBrowser.evaluate("playback.labels()")) {
            out.add(String.valueOf(((Map<?, ?>) label).get("text")));
        }
        return out;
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
