package com.brevinor.vyr.orvalume.demo;

import com.brevinor.vyr.orvalume.TouchManager.GestureEvent;
import com.brevinor.vyr.orvalume.sim.internal.SvgTracks;

import java.io.IOException;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Locale;

/**
 * The picture of the received gestures: one panel per gesture, in rows of up to
 * {@link #COLUMNS}, each with its caption (the gesture's number, id and aux value) above
 * a picture of the screen in which each track is a polyline with a dot at its start.
 *
 * <p>The picture of the screen is a nested {@code <svg>} whose viewBox is the screen,
 * {@code 0 0 WIDTH HEIGHT}, with the first series as x and the second as y, scaled to
 * {@link #PANEL_WIDTH} pixels across and without distortion: a point (a, b) is drawn at
 * {@code (x + a * width / WIDTH, y + b * height / HEIGHT)} of the picture, where x, y,
 * width and height are those of the panel's nested {@code <svg>}. Tracks are drawn as the
 * kit's failure pictures draw them ({@link SvgTracks}), every point of each.
 */
final class GestureSvg {
    static final int COLUMNS = 4;
    static final int PANEL_WIDTH = 270;
    private static final int MARGIN = 16;
    private static final int CAPTION = 24;

    private GestureSvg() {}

    static void write(Path file, List<GestureEvent> events, int screenWidth, int screenHeight)
            throws IOException {
        double scale = (double) PANEL_WIDTH / screenWidth;
        int panelHeight = (int) Math.round(screenHeight * scale);
        int columns = Math.max(1, Math.min(COLUMNS, events.size()));
        int rows = Math.max(1, (events.size() + COLUMNS - 1) / COLUMNS);
        int width = MARGIN + columns * (PANEL_WIDTH + MARGIN);
        int height = MARGIN + rows * (CAPTION + panelHeight + MARGIN);
        // In screen units, so that lines and dots keep their size in pixels at any screen.
        double stroke = 3 / scale;
        double dot = 7 / scale;

        try (Writer out = Files.newBufferedWriter(file, StandardCharsets.UTF_8)) {
            out.write(f("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" "
                    + "height=\"%d\" viewBox=\"0 0 %d %d\">%n", width, height, width, height));
            out.write(f("<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>%n",
                    width, height));
            for (int i = 0; i < events.size(); i++) {
                GestureEvent event = events.get(i);
                int x = MARGIN + (i % COLUMNS) * (PANEL_WIDTH + MARGIN);
                int y = MARGIN + (i / COLUMNS) * (CAPTION + panelHeight + MARGIN) + CAPTION;
                out.write(f("<text x=\"%d\" y=\"%d\" font-family=\"sans-serif\" "
                        + "font-size=\"14\" fill=\"#202020\">#%d  id %d  aux %d</text>%n",
                        x, y - 7, i + 1, event.getGestureId(), event.getAuxValue()));
                out.write(f("<svg x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" "
                        + "viewBox=\"0 0 %d %d\" preserveAspectRatio=\"none\">%n",
                        x, y, PANEL_WIDTH, panelHeight, screenWidth, screenHeight));
                out.write(f("<rect width=\"%d\" height=\"%d\" fill=\"#f2f2f2\" "
                        + "stroke=\"#b0b0b0\" stroke-width=\"%s\"/>%n",
                        screenWidth, screenHeight, SvgTracks.number(2 / scale)));
                for (int t = 0; t < event.getTrackCount(); t++) {
                    writeTrack(out, event.getSeriesA(t), event.getSeriesB(t),
                            SvgTracks.colour(t), stroke, dot);
                }
                out.write("</svg>\n");
            }
            out.write("</svg>\n");
        }
    }

    private static void writeTrack(Writer out, int[] a, int[] b, String colour, double stroke,
            double dot) throws IOException {
        if (a.length == 0) {
            return;
        }
        out.write(SvgTracks.polyline(a, b, Integer.MAX_VALUE, colour, stroke, ""));
        out.write(f("<circle cx=\"%d\" cy=\"%d\" r=\"%s\" fill=\"%s\"/>%n",
                a[0], b[0], SvgTracks.number(dot), colour));
    }

    // Numbers in SVG are ASCII whatever the user's locale.
    private static String f(String format, Object... args) {
        return String.format(Locale.ROOT, format, args);
    }
}
