package com.brevinor.vyr.orvalume.sim;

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
 * Writes the playback page of a script: one HTML file that holds its own code and the
 * script's gestures, so that it opens from the disk in a browser with nothing fetched.
 *
 * <p>The gestures go in as varints (each point as its step from the one before), deflated
 * and in base64: a script of 10,000 gestures with two full tracks each fits in a few
 * megabytes, and the page decodes it with the browser's own decompression.
 */
final class PlaybackPage {
    private static final String TEMPLATE = "playback.html";
    private static final String DATA = "@DATA@";

    private PlaybackPage() {}

    static void write(ScriptContents script, Path page) throws IOException {
        String template = template();
        int data = template.indexOf(DATA);
        // Each marker once, in the template alone: a name that holds a marker stays a name.
        String before = fill(template.substring(0, data), "@TITLE@", SvgTracks.text(script.name()),
                "@META@", meta(script));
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
                writeGestures(script, packed);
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

    // The format that the page's decode() reads.
    static void writeGestures(ScriptContents script, OutputStream out) throws IOException {
        for (int g = 0; g < script.gestureCount(); g++) {
            unsigned(out, script.pause(g));
            signed(out, script.id(g));
            signed(out, script.aux(g));
            int tracks = script.trackCount(g);
            unsigned(out, tracks);
            for (int t = 0; t < tracks; t++) {
                unsigned(out, script.trackLength(g, t));
            }
            for (int t = 0; t < tracks; t++) {
                long a = 0;
                long b = 0;
                for (int i = 0; i < script.trackLength(g, t); i++) {
                    signed(out, script.a(g, t, i) - a);
                    signed(out, script.b(g, t, i) - b);
                    a = script.a(g, t, i);
                    b = script.b(g, t, i);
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

    private static String meta(ScriptContents script) {
        return "{\"name\":" + json(script.name()) + ",\"screen\":[" + script.screenWidth() + ","
                + script.screenHeight() + "],\"gestures\":" + script.gestureCount()
                + ",\"points\":" + script.totalPoints() + ",\"colours\":["
                + json(SvgTracks.colour(0)) + "," + json(SvgTracks.colour(1)) + "]}";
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
