package com.brevinor.vyr.orvalume.pagetest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.sim.FailureFixture;
import com.brevinor.vyr.orvalume.sim.GesturePlayback;

import java.io.BufferedWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Locale;
import java.util.Random;

import org.junit.Test;

/**
 * The playback page, and a failed test's picture and page, of a script at the format's
 * limits: 10,000 gestures of two full tracks of 300 points. Each must open in a few seconds,
 * the pages list every gesture and draw them all; the figures (the sizes, the time to write
 * and to open each) are printed.
 */
public class LargeScriptPageTest {
    private static final int GESTURES = 10_000;
    private static final int POINTS = 300;
    // Generous for a busy 2-core machine: on an idle one the page opens in about a second.
    private static final double OPEN_BOUND_MS = 15_000;

    // Every gesture received, the listener of the one in the middle having thrown.
    @Test
    public void failedTestsPictureAndPageOpenWithinAFewSeconds() throws Exception {
        Path dir = Files.createTempDirectory("touchmgr-large-failure-");
        Path script = dir.resolve("large.gestures");
        Path picture = null;
        try {
            writeScript(script);
            long start = System.nanoTime();
            picture = FailureFixture.writeAllReceived(dir, script);
            double writeMs = (System.nanoTime() - start) / 1e6;
            Path page = FailureFixture.pageFor(picture);
            try (Chromium browser = Chromium.start()) {
                start = System.nanoTime();
                browser.open(picture, 1200, 900);
                double pictureMs = (System.nanoTime() - start) / 1e6;
                assertEquals("the picture's gestures drawn", 301, (int) browser.number(
                        "document.querySelectorAll('#received > g').length"));
                start = System.nanoTime();
                browser.open(page, 1280, 800);
                browser.evaluate("playback.ready");
                double pageMs = (System.nanoTime() - start) / 1e6;
                System.out.println(String.format(Locale.ROOT, "large failure: %d gestures of 2"
                        + " tracks of %d points, all received; picture %d bytes, page %d bytes,"
                        + " both written in %.0f ms; the picture opened in %.0f ms, the page in"
                        + " %.0f ms", GESTURES, POINTS, Files.size(picture), Files.size(page),
                        writeMs, pictureMs, pageMs));
                assertTrue(String.format(Locale.ROOT, "the picture opened in %.0f ms", pictureMs),
                        pictureMs < OPEN_BOUND_MS);
                assertTrue(String.format(Locale.ROOT, "the page opened in %.0f ms", pageMs),
                        pageMs < OPEN_BOUND_MS);
                assertEquals("rows of the list", GESTURES,
                        (int) browser.number("document.querySelectorAll('#gestures tr').length"));
                assertEquals("the row at fault", GESTURES / 2, (int) browser.number(
                        "Number(document.querySelector('#gestures tr.fault').dataset.index)"));
                List<?> end = (List<?>) browser.evaluate(
                        "playback.timeToPage(playback.endTime())");
                browser.click(((Number) end.get(0)).doubleValue(),
                        ((Number) end.get(1)).doubleValue());
                assertEquals("gestures drawn at the end", GESTURES,
                        (int) browser.number("playback.drawn()"));
            }
        } finally {
            if (picture != null) {
                Files.deleteIfExists(FailureFixture.pageFor(picture));
                Files.deleteIfExists(picture);
            }
            Files.deleteIfExists(script);
            Files.deleteIfExists(dir);
        }
    }

    @Test
    public void opensWithinAFewSecondsAndDrawsEveryGesture() throws Exception {
        Path dir = Files.createTempDirectory("touchmgr-large-page-");
        Path script = dir.resolve("large.gestures");
        Path page = dir.resolve("large.html");
        try {
            writeScript(script);
            long start = System.nanoTime();
            GesturePlayback.writePage(script, page);
            double writeMs = (System.nanoTime() - start) / 1e6;
            try (Chromium browser = Chromium.start()) {
                start = System.nanoTime();
                browser.open(page, 1280, 800);
                browser.evaluate("playback.ready");
                double openMs = (System.nanoTime() - start) / 1e6;
                double inPageMs = browser.number("playback.ready");
                System.out.println(String.format(Locale.ROOT, "large page: %d gestures of 2"
                        + " tracks of %d points; script %d bytes, page %d bytes, written in %.0f"
                        + " ms, opened in %.0f ms (ready %.0f ms after the page's start)",
                        GESTURES, POINTS, Files.size(script), Files.size(page), writeMs, openMs,
                        inPageMs));
                assertTrue(String.format(Locale.ROOT, "the page opened in %.0f ms", openMs),
                        openMs < OPEN_BOUND_MS);
                assertEquals("rows of the list", GESTURES,
                        (int) browser.number("document.querySelectorAll('#gestures tr').length"));
                assertEquals("the last row", "10000 9999 0 2 300+300 160.000",
                        browser.evaluate("Array.from(document.querySelector('#gestures')"
                                + ".lastElementChild.cells, c => c.textContent).join(' ')"));

                // All of them at the end, drawn at once.
                start = System.nanoTime();
                List<?> end = (List<?>) browser.evaluate(
                        "playback.timeToPage(playback.endTime())");
                browser.click(((Number) end.get(0)).doubleValue(),
                        ((Number) end.get(1)).doubleValue());
                double drawMs = (System.nanoTime() - start) / 1e6;
                assertEquals("gestures drawn at the end", GESTURES,
                        (int) browser.number("playback.drawn()"));
                System.out.println(String.format(Locale.ROOT,
                        "large page: every gesture drawn in %.0f ms", drawMs));
            }
        } finally {
            Files.deleteIfExists(page);
            Files.deleteIfExists(script);
            Files.deleteIfExists(dir);
        }
    }

    // Each gesture 16 ms after the one before, its two tracks a finger's walk over the
    // screen: steps of a few pixels in a direction that drifts, as recorded tracks have.
    private static void writeScript(Path script) throws Exception {
        Random random = new Random(27);
        try (BufferedWriter out = Files.newBufferedWriter(script, StandardCharsets.US_ASCII)) {
            out.write("screen 1080 1920\nfeature 1 supported gestures\n");
            for (int g = 0; g < GESTURES; g++) {
                out.write("pause 16\ngesture " + g + "\n");
                for (int t = 0; t < 2; t++) {
                    out.write("track");
                    double a = 100 + random.nextInt(880);
                    double b = 100 + random.nextInt(1720);
                    double heading = random.nextDouble() * 2 * Math.PI;
                    for (int i = 0; i < POINTS; i++) {
                        heading += random.nextGaussian() * 0.2;
                        a = Math.max(0, Math.min(1079, a + 4 * Math.cos(heading)));
                        b = Math.max(0, Math.min(1919, b + 4 * Math.sin(heading)));
                        out.write(" " + Math.round(a) + "," + Math.round(b));
                    }
                    out.write("\n");
                }
            }
        }
    }
}
