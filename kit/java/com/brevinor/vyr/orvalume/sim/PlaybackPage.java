package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.sim.internal.SvgTracks;
import java.io.BufferedOutputStream;
import java.io.FilterOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Base64;
import java.util.zip.Deflater;
import java.util.zip.DeflaterOutputStream;

/**
 * Writes the playback page of a script, and the page of a failed test: one HTML file that
 * holds its own code and the gestures, so that it opens from the disk in a browser with
 * nothing fetched. Both are the one template, {@code playback.html}; a failed test's page
 * adds the failure's message and stack, the test's log and its picture, and plays the
 * gestures that came with the script's that did not, the one at fault marked.
 *
 * <p>The gestures go in as varints (each point as its step from the one before), deflated
 * and in base64: a script of 10,000 gestures with two full tracks each fits in a few
 * megabytes, and the page decodes it with the browser's own decompression.
 */
final class PlaybackPage {
    private static final String TEMPLATE = "playback.html";
    private static final String DATA = "@DATA@";

    /** The gestures a page plays, in order: row r comes pause(r) after the row before. */
    private interface Rows {
        int count();

        long pause(int r);

        int id(int r);

        long aux(int r);

        /** Each track as {a, b}. */
        int[][][] tracks(int r);

        /** What the failure's page says of a row: its received number, or -(script gesture + 1). */
        long mark(int r);
    }

    private PlaybackPage() {}

    static void write(ScriptContents script, Path page) throws IOException {
        String meta = "{\"name\":" + json(script.name()) + ",\"screen\":[" + script.screenWidth()
                + "," + script.screenHeight() + "],\"gestures\":" + script.gestureCount()
                + ",\"points\":" + script.totalPoints() + ",\"colours\":" + colours() + "}";
        write(page, script.name(), meta, new Rows() {
            @Override
            public int count() {
                return script.gestureCount();
            }

            @Override
            public long pause(int g) {
                return script.pause(g);
            }

            @Override
            public int id(int g) {
                return script.id(g);
            }

            @Override
            public long aux(int g) {
                return script.aux(g);
            }

            @Override
            public int[][][] tracks(int g) {
                return CameGestures.tracksOf(script, g);
            }

            @Override
            public long mark(int g) {
                return 0;
            }
        }, false);
    }

    /**
     * Writes the page of a failed test: the gestures of came, its picture (the SVG text),
     * the failure's text and the test's log as facts holds them.
     */
    static void writeFailure(FailureFacts facts, CameGestures came, String picture, Path page)
            throws IOException {
        long points = 0;
        int faultRow = -1;
        for (int r = 0; r < came.rowCount(); r++) {
            for (int[][] track : came.rowTracks(r)) {
                points += track[0].length;
            }
            if (came.rowReceived(r) >= 0 && came.rowReceived(r) == facts.faultIndex()) {
                faultRow = r;
            }
        }
        ScriptContents script = facts.script();
        int[] screen = screenOf(facts, came);
        StringBuilder log = new StringBuilder("[");
        for (LogLine line : facts.log()) {
            log.append(log.length() == 1 ? "" : ",").append(json(line.toString()));
        }
        log.append(']');
        StringBuilder summary = new StringBuilder("[");
        for (String line : FailurePicture.summary(facts, came)) {
            summary.append(summary.length() == 1 ? "" : ",").append(json(line));
        }
        summary.append(']');
        String title = facts.testName();
        String meta = "{\"name\":" + json(title) + ",\"screen\":[" + screen[0] + "," + screen[1]
                + "],\"gestures\":" + came.rowCount() + ",\"points\":" + points
                + ",\"colours\":" + colours() + ",\"failure\":{\"test\":"
                + json(facts.className().isEmpty() ? facts.methodName()
                        : facts.className() + "." + facts.methodName())
                + ",\"variant\":" + (facts.variant() == null ? "null" : json(facts.variant()))
                + ",\"firstLine\":" + jsonOrNull(facts.firstLine())
                + ",\"text\":" + jsonOrNull(facts.failureText())
                + ",\"log\":" + log
                + ",\"summary\":" + summary
                + ",\"faultLine\":" + jsonOrNull(FailurePicture.faultLine(facts))
                + ",\"faultRow\":" + faultRow
                + ",\"faultText\":" + jsonOrNull(facts.faultText())
                + ",\"faultColour\":" + json(FailurePicture.FAULT_COLOUR)
                + ",\"scripted\":" + (script != null)
                + ",\"stepMs\":" + CameGestures.NO_SCRIPT_STEP_MS
                + ",\"picture\":" + json(Base64.getEncoder().encodeToString(
                        picture.getBytes(StandardCharsets.UTF_8)))
                + "}}";
        write(page, title + " failed", meta, new Rows() {
            @Override
            public int count() {
                return came.rowCount();
            }

            @Override
            public long pause(int r) {
                return came.rowTime(r) - (r == 0 ? 0 : came.rowTime(r - 1));
            }

            @Override
            public int id(int r) {
                return came.rowId(r);
            }

            @Override
            public long aux(int r) {
                return came.rowAux(r);
            }

            @Override
            public int[][][] tracks(int r) {
                return came.rowTracks(r);
            }

            @Override
            public long mark(int r) {
                return came.rowReceived(r) >= 0 ? came.rowReceived(r) + 1
                        : -(came.rowAbsent(r) + 1L);
            }
        }, true);
    }

    // The screen that the failure's picture draws: the script's, else one that holds
    // every point.
    private static int[] screenOf(FailureFacts facts, CameGestures came) {
        if (facts.script() != null) {
            return new int[] {facts.script().screenWidth(), facts.script().screenHeight()};
        }
        int[] most = {1, 1};
        for (int r = 0; r < came.rowCount(); r++) {
            for (int[][] track : came.rowTracks(r)) {
                for (int i = 0; i < track[0].length; i++) {
                    most[0] = Math.max(most[0], track[0][i] + 1);
                    most[1] = Math.max(most[1], track[1][i] + 1);
                }
            }
        }
        return most;
    }

    private static void write(Path page, String title, String meta, Rows rows, boolean marked)
            throws IOException {
        String template = template();
        int data = template.indexOf(DATA);
        // Each marker once, in the template alone: a name that holds a marker stays a name.
        String before = fill(template.substring(0, data), "@TITLE@", SvgTracks.text(title),
                "@META@", meta);
        String after = template.substring(data + DATA.length());
        try (OutputStream out = new BufferedOutputStream(Files.newOutputStream(page), 1 << 16)) {
            out.write(before.getBytes(StandardCharsets.UTF_8));
            OutputStream kept = new FilterOutputStream(out) {
                @Override
                public void write(byte[] bytes, int offset, int length) throws IOException {
                    out.write(bytes, offset, length);
                }

                @Override
                public void close() throws IOException {
                    flush(); // the page goes on after the data
                }
            };
            Deflater deflater = new Deflater(Deflater.DEFAULT_COMPRESSION);
            try (OutputStream packed = new BufferedOutputStream(new DeflaterOutputStream(
                    Base64.getEncoder().wrap(kept), deflater, 1 << 16), 1 << 16)) {
                writeGestures(rows, marked, packed);
            } finally {
                deflater.end();
            }
            out.write(after.getBytes(StandardCharsets.UTF_8));
        }
    }

    // text with the first marker replaced by its value, then the second by its.
    static String fill(String text, String first, String firstValue, String second,
            String secondValue) {
        int a = text.indexOf(first);
        int b = text.indexOf(second);
        if (a < 0 || b < a) {
            throw new IllegalStateException("the page's template lacks " + first + " or "
                    + second);
        }
        return text.substring(0, a) + firstValue + text.substring(a + first.length(), b)
                + secondValue + text.substring(b + second.length());
    }

    // The format that the page's decode() reads: a failure's page adds each row's mark.
    private static void writeGestures(Rows rows, boolean marked, OutputStream out)
            throws IOException {
        for (int r = 0; r < rows.count(); r++) {
            unsigned(out, rows.pause(r));
            signed(out, rows.id(r));
            signed(out, rows.aux(r));
            if (marked) {
                signed(out, rows.mark(r));
            }
            int[][][] tracks = rows.tracks(r);
            unsigned(out, tracks.length);
            for (int[][] track : tracks) {
                unsigned(out, track[0].length);
            }
            for (int[][] track : tracks) {
                long a = 0;
                long b = 0;
                for (int i = 0; i < track[0].length; i++) {
                    signed(out, track[0][i] - a);
                    signed(out, track[1][i] - b);
                    a = track[0][i];
                    b = track[1][i];
                }
            }
        }
    }

    private static void unsigned(OutputStream out, long value) throws IOException {
        while ((value & ~0x7fL) != 0) {
            out.write((int) ((value & 0x7f) | 0x80));
            value >>>= 7;
        }
        out.write((int) value);
    }

    // Zigzag: 0, -1, 1, -2 ... as 0, 1, 2, 3 ...; a step between two 32-bit values needs 33 bits.
    private static void signed(OutputStream out, long value) throws IOException {
        unsigned(out, (value << 1) ^ (value >> 63));
    }

    private static String colours() {
        return "[" + json(SvgTracks.colour(0)) + "," + json(SvgTracks.colour(1)) + "]";
    }

    private static String jsonOrNull(String text) {
        return text == null ? "null" : json(text);
    }

    // A JSON string that may stand inside a <script> element: no "<" that could end it.
    static String json(String text) {
        StringBuilder out = new StringBuilder("\"");
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '"' || c == '\\') {
                out.append('\\').append(c);
            } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x2028 || c == 0x2029) {
                out.append(String.format(java.util.Locale.ROOT, "\\u%04x", (int) c));
            } else {
                out.append(c);
            }
        }
        return out.append('"').toString();
    }

    private static String template() {
        try (InputStream in = PlaybackPage.class.getResourceAsStream(TEMPLATE)) {
            if (in == null) {
                throw new IllegalStateException("the kit's jar lacks " + TEMPLATE);
            }
            return new String(in.readAllBytes(), StandardCharsets.UTF_8);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
