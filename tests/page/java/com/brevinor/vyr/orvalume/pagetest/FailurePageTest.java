package com.brevinor.vyr.orvalume.pagetest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.sim.FailureFixture;

import java.awt.image.BufferedImage;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Locale;
import java.util.Map;

import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;

/**
 * A failed test's picture and page in a real browser: the page says the failure, its stack
 * and the test's log, plays the gestures that came at the script's times with the one that
 * did not faint, and marks the gesture at fault, thrown or stuck; the picture fits a
 * 1200 x 900 window whole, its labels clear of its lines.
 */
public class FailurePageTest {
    // The pinch at fault, and the swipe before it, in the script's units.
    private static final int[][] PINCH = {{500, 900}, {430, 830}, {360, 760}, {290, 690},
        {580, 1020}, {650, 1090}, {720, 1160}, {790, 1230}};
    private static final int[][] SWIPE = {{150, 1250}, {300, 1210}, {450, 1190}};
    private static final int SCREEN_GREY = 0xf2f2f2;

    private static Path sDir;
    private static Path sThrew;
    private static Path sStuck;
    private static Path sCrowded;
    private static Chromium sBrowser;

    @BeforeClass
    public static void writePagesAndOpenBrowser() throws Exception {
        sDir = Files.createTempDirectory("touchmgr-failure-page-");
        sThrew = FailureFixture.write(Files.createDirectory(sDir.resolve("threw")),
                FailureFixture.Fault.THREW);
        sStuck = FailureFixture.write(Files.createDirectory(sDir.resolve("stuck")),
                FailureFixture.Fault.STUCK);
        sCrowded = FailureFixture.writeCrowded(Files.createDirectory(sDir.resolve("crowded")));
        sBrowser = Chromium.start();
    }

    @AfterClass
    public static void closeBrowser() throws Exception {
        if (sBrowser != null) {
            sBrowser.close();
        }
        try (var paths = Files.walk(sDir)) {
            for (Path path : (Iterable<Path>) paths.sorted(Comparator.reverseOrder())::iterator) {
                Files.delete(path);
            }
        }
    }

    private static void openPage(Path picture) throws Exception {
        sBrowser.open(FailureFixture.pageFor(picture), 1280, 800);
        sBrowser.evaluate("playback.ready");
    }

    // The failure's first line, its whole text, the log, the counts and a row a gesture;
    // the picture shown; nothing fetched.
    @Test
    public void pageSaysTheFailureItsLogAndItsGestures() throws Exception {
        sBrowser.collect("Network.requestWillBeSent");
        sBrowser.command("Network.enable", Map.of());
        try {
            openPage(sThrew);
            assertTrue("the picture shows", sBrowser.number("(() => { const p ="
                    + " document.getElementById('picture'); return p.decode().then(() =>"
                    + " p.naturalWidth); })()") > 0);
        } finally {
            sBrowser.command("Network.disable", Map.of());
        }
        for (Map<String, Object> request : sBrowser.collected("Network.requestWillBeSent")) {
            String url = String.valueOf(((Map<?, ?>) request.get("request")).get("url"));
            assertTrue("the page asked for " + url, url.startsWith("data:")
                    || url.equals(FailureFixture.pageFor(sThrew).toUri().toString()));
        }
        assertEquals("the failure's first line", FailureFixture.FIRST_LINE, text("failure-line"));
        String whole = text("failure-text");
        for (String part : new String[] {FailureFixture.FIRST_LINE,
                "Caused by: java.lang.IllegalStateException: the pinch is too small to count",
                "\tat com.brevinor.vyr.orvalume.sim.FailureFixture.write("}) {
            assertTrue("no '" + part + "' in the failure's text:\n" + whole, whole.contains(part));
        }
        assertEquals("the log", String.join("\n", FailureFixture.LOG), text("log"));
        assertEquals("The test's log, 2 lines", text("log-title"));
        assertEquals("the summary", List.of(
                "script tour-and-back.gestures: 4 gestures, 21 points, screen 1080 × 1920",
                "delivered to a touch manager: 3, handled by a listener: 3, waiting in an"
                        + " executor: 0, to no listener: 0",
                "reached a listener: 3 gestures, numbered as they came",
                "not come: 1 of the script's 4 gestures, drawn faint",
                "at fault: #3 id 3 aux 17 threw IllegalStateException"),
                sBrowser.evaluate("Array.from(document.querySelectorAll('#summary div'),"
                        + " d => d.textContent)"));
        assertEquals("the rows: #, id, aux, tracks, points, time, what", List.of(
                List.of("1", "1", "0", "1", "3", "0.300", ""),
                List.of("2", "2", "5", "1", "6", "0.700", ""),
                List.of("3", "3", "17", "2", "4+4", "1.100", "threw IllegalStateException"),
                List.of("", "4", "0", "1", "4", "1.700", "not come (script #4)")),
                sBrowser.evaluate("Array.from(document.querySelectorAll('#gestures tr'),"
                        + " row => Array.from(row.cells, cell => cell.textContent))"));
    }

    // Each gesture at its time in the script, whole when it comes, the one that did not come
    // faint and labelled as the script's.
    @Test
    public void playsTheGesturesAtTheScriptsTimes() throws Exception {
        openPage(sThrew);
        assertEquals("at load", FailureFixture.TIMES[0], sBrowser.number("playback.time()"), 0);
        for (int g = 1; g < FailureFixture.TIMES.length; g++) {
            sBrowser.press("ArrowRight", 39);
            assertEquals("→ " + g, FailureFixture.TIMES[g], sBrowser.number("playback.time()"),
                    0);
            assertEquals("→ " + g + ": the gesture drawn last", g,
                    (int) sBrowser.number("playback.current()"));
            assertEquals("→ " + g + ": drawn", g + 1, (int) sBrowser.number("playback.drawn()"));
        }
        assertTrue("the one not come labelled: " + labels(), labels().contains("script #4 id 4"));
        assertEquals("its row", "absent", sBrowser.evaluate(
                "document.querySelectorAll('#gestures tr')[3].classList[0]"));
        assertTrue("the legend's faint", text("legend").contains("faint: in the script, not come"));
        assertTrue("the times in words", text("pace").contains("at the times the script gives"));
    }

    // The gesture whose listener threw, and the one still in its listener: its label, its
    // row and the summary say so, and a red halo lies round its tracks, none round another's.
    @Test
    public void marksTheGestureAtFault() throws Exception {
        int halo = Pixels.over(FailureFixture.faultColour(), SCREEN_GREY, 0.3);
        Object[][] cases = {
            {sThrew, "threw IllegalStateException"},
            {sStuck, "still in the listener"},
        };
        for (Object[] c : cases) {
            openPage((Path) c[0]);
            String what = (String) c[1];
            sBrowser.press("ArrowRight", 39);
            sBrowser.press("ArrowRight", 39);
            assertEquals(what + ": at the fault's time", FailureFixture.TIMES[2],
                    sBrowser.number("playback.time()"), 0);
            assertTrue(what + ": the labels " + labels(),
                    labels().contains("#3 id 3 aux 17 " + what));
            assertEquals(what + ": the row", what, sBrowser.evaluate(
                    "document.querySelector('#gestures tr.fault td.what').textContent"));
            assertEquals(what + ": the summary", "at fault: #3 id 3 aux 17 " + what,
                    sBrowser.evaluate("document.querySelector('#summary .fault').textContent"));
            BufferedImage image = Pixels.screenshot(sBrowser);
            for (int[] point : PINCH) {
                double[] at = page(point);
                assertTrue(String.format(Locale.ROOT, "%s: no halo round (%d,%d) at %.0f,%.0f",
                        what, point[0], point[1], at[0], at[1]),
                        Pixels.colourWithin(image, at[0], at[1], 7, halo, 25));
            }
            // Away from the labels, whose red text's edges take the halo's colour too.
            List<?> boxes = (List<?>) sBrowser.evaluate("playback.labels()");
            int checked = 0;
            for (int[] point : SWIPE) {
                double[] at = page(point);
                if (nearAny(boxes, at, 9)) {
                    continue;
                }
                checked++;
                assertTrue(String.format(Locale.ROOT, "%s: a halo round the swipe at (%d,%d)",
                        what, point[0], point[1]),
                        !Pixels.colourWithin(image, at[0], at[1], 7, halo, 25));
            }
            assertTrue(what + ": points of the swipe away from the labels: " + checked,
                    checked >= 2);
            // Still marked once the next gesture has come.
            sBrowser.press("ArrowRight", 39);
            assertTrue(what + ": the labels later " + labels(),
                    labels().contains("#3 id 3 aux 17 " + what));
        }
    }

    // The picture scales to the window and shows whole in 1200 x 900, the crowded one too:
    // its ground within the window and filling it one way, the screen's outline at its
    // corners and the last line written inside.
    @Test
    public void pictureFitsA1200By900WindowWhole() throws Exception {
        for (Path picture : new Path[] {sThrew, sCrowded}) {
            String name = picture.getParent().getFileName().toString();
            sBrowser.open(picture, 1200, 900);
            double[] ground = box("document.querySelector('svg > rect')");
            assertTrue(name + ": the picture at " + java.util.Arrays.toString(ground)
                    + " is not within the window", ground[0] >= -0.5 && ground[1] >= -0.5
                    && ground[2] <= 1200.5 && ground[3] <= 900.5);
            assertTrue(name + ": the picture does not fill the window either way: "
                    + java.util.Arrays.toString(ground),
                    ground[2] - ground[0] >= 1199 || ground[3] - ground[1] >= 899);
            BufferedImage image = Pixels.screenshot(sBrowser);
            double[] screen = box("document.getElementById('screen')");
            double[][] corners = {{screen[0], screen[1]}, {screen[2], screen[1]},
                {screen[0], screen[3]}, {screen[2], screen[3]}};
            for (double[] corner : corners) {
                assertTrue(name + ": the screen's outline at " + corner[0] + "," + corner[1],
                        Pixels.colourWithin(image, corner[0], corner[1], 2, 0x909090, 40));
            }
            double[] last = box("Array.from(document.querySelectorAll('#gesture-lines text'))"
                    + ".pop()");
            assertTrue(name + ": the last line ends at " + last[3], last[3] <= 900);
            assertTrue(name + ": the last line is not drawn", Pixels.colourWithin(image,
                    (last[0] + last[2]) / 2, (last[1] + last[3]) / 2, 6, 0x707070, 60));
            assertEquals(name + ": labels outside the screen", List.of(),
                    outside(labelBoxes(), screen));
        }
    }

    // Every label of the picture where no line crosses it.
    @Test
    public void labelsOfThePictureStayClearOfLines() throws Exception {
        sBrowser.open(sThrew, 1200, 900);
        List<?> labels = labelBoxes();
        assertEquals("labels", 4, labels.size());
        assertEquals("labels over lines", List.of(),
                Pixels.labelsOverLines(Pixels.screenshot(sBrowser), labels));
        openPage(sThrew);
        for (double ignored : FailureFixture.TIMES) {
            assertEquals("the page's labels over lines at " + sBrowser.number("playback.time()"),
                    List.of(), Pixels.labelsOverLines(Pixels.screenshot(sBrowser),
                            (List<?>) sBrowser.evaluate("playback.labels()")));
            sBrowser.press("ArrowRight", 39);
        }
    }

    // The README's pictures of the picture and of the page, at the gesture at fault.
    @Test
    public void keepsTheReadmesScreenshots() throws Exception {
        sBrowser.open(sThrew, 1200, 900);
        assertEquals("the picture's labels", 4, labelBoxes().size());
        Pixels.keep(sBrowser, "failure-picture");
        sBrowser.open(FailureFixture.pageFor(sThrew), "#t=1.1", 1280, 800);
        sBrowser.evaluate("playback.ready");
        assertEquals("the page at the fault", 2, (int) sBrowser.number("playback.current()"));
        Pixels.keep(sBrowser, "failure-page");
    }

    // ---- Helpers -------------------------------------------------------------------------

    private static String text(String id) throws Exception {
        return String.valueOf(sBrowser.evaluate("document.getElementById('" + id
                + "').textContent"));
    }

    private static List<String> labels() throws Exception {
        List<String> out = new ArrayList<>();
        for (Object label : (List<?>) sBrowser.evaluate("playback.labels()")) {
            out.add(String.valueOf(((Map<?, ?>) label).get("text")));
        }
        return out;
    }

    private static double[] page(int[] point) throws Exception {
        List<?> p = (List<?>) sBrowser.evaluate("playback.screenToPage(" + point[0] + ","
                + point[1] + ")");
        return new double[] {((Number) p.get(0)).doubleValue(), ((Number) p.get(1)).doubleValue()};
    }

    // left, top, right, bottom of the element an expression gives.
    private static double[] box(String element) throws Exception {
        List<?> r = (List<?>) sBrowser.evaluate("(() => { const r = (" + element
                + ").getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; })()");
        double[] out = new double[4];
        for (int i = 0; i < 4; i++) {
            out[i] = ((Number) r.get(i)).doubleValue();
        }
        return out;
    }

    // The picture's labels as the page's are given: text and box.
    private static List<?> labelBoxes() throws Exception {
        return (List<?>) sBrowser.evaluate("Array.from(document.querySelectorAll('#labels text'),"
                + " t => { const r = t.getBoundingClientRect(); return {text: t.textContent,"
                + " left: r.left, top: r.top, right: r.right, bottom: r.bottom}; })");
    }

    private static boolean nearAny(List<?> boxes, double[] point, double distance) {
        for (Object item : boxes) {
            Map<?, ?> box = (Map<?, ?>) item;
            if (point[0] > Pixels.number(box, "left") - distance
                    && point[0] < Pixels.number(box, "right") + distance
                    && point[1] > Pixels.number(box, "top") - distance
                    && point[1] < Pixels.number(box, "bottom") + distance) {
                return true;
            }
        }
        return false;
    }

    private static List<String> outside(List<?> labels, double[] screen) {
        List<String> out = new ArrayList<>();
        for (Object item : labels) {
            Map<?, ?> label = (Map<?, ?>) item;
            if (Pixels.number(label, "left") < screen[0] - 0.5
                    || Pixels.number(label, "top") < screen[1] - 0.5
                    || Pixels.number(label, "right") > screen[2] + 0.5
                    || Pixels.number(label, "bottom") > screen[3] + 0.5) {
                out.add(String.valueOf(label.get("text")));
            }
        }
        return out;
    }
}
