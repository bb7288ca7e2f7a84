package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager.GestureEvent;

import java.io.IOException;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Locale;

/**
 * The picture that a failed test leaves: the screen's outline, the script's gestures faint,
 * and over them the gestures that reached the test's listeners, in order, each numbered
 * with its id (and its aux value where it has one), the first track blue and the second
 * orange; beside it, the counts and a line a gesture.
 *
 * <p>Small whatever the script: a track is drawn with at most {@link #POINTS_DRAWN} of its
 * points, at most {@link #GESTURES_DRAWN} of the script's gestures are drawn faint (spread
 * over the script) and of the received ones the first and the last
 * {@link #GESTURES_DRAWN}{@code / 2}; what is left out is counted beside the picture.
 */
final class FailurePicture {
    /** The system property that names the directory of the pictures. */
    static final String DIRECTORY_PROPERTY = "com.brevinor.vyr.orvalume.sim.pictures.dir";
    static final int POINTS_DRAWN = 32;
    static final int GESTURES_DRAWN = 300;
    /** The lines beside the picture that describe received gestures, at most. */
    static final int LINES = 40;

    private static final int SCREEN_WIDTH = 480;
    private static final int SIDE_WIDTH = 480;
    private static final int MARGIN = 16;
    private static final int LINE_HEIGHT = 16;
    private static final int TITLE_CHARACTERS = 52;

    private FailurePicture() {}

    /**
     * Where the pictures go: the directory that {@value #DIRECTORY_PROPERTY} names; else,
     * in a Maven project, {@code target/touch-pictures}; in a Gradle project,
     * {@code build/reports/touch-pictures}; else {@code touch-pictures} in the temporary
     * folder.
     */
    static Path directory() {
        String named = System.getProperty(DIRECTORY_PROPERTY, "");
        if (!named.isEmpty()) {
            return Path.of(named);
        }
        // Surefire names the project's folder; Gradle runs tests in it.
        String maven = System.getProperty("basedir", "");
        if (!maven.isEmpty() && Files.isRegularFile(Path.of(maven, "pom.xml"))) {
            return Path.of(maven, "target", "touch-pictures");
        }
        Path here = Path.of(System.getProperty("user.dir", "."));
        if (Files.isRegularFile(here.resolve("pom.xml"))) {
            return here.resolve("target").resolve("touch-pictures");
        }
        for (String file : new String[] {"build.gradle", "build.gradle.kts", "settings.gradle",
                "settings.gradle.kts"}) {
            if (Files.isRegularFile(here.resolve(file))) {
                return here.resolve("build").resolve("reports").resolve("touch-pictures");
            }
        }
        return Path.of(System.getProperty("java.io.tmpdir"), "touch-pictures");
    }

    /** The picture's file for a test: its name with what a file name should not hold as _. */
    static Path fileFor(String testName) {
        StringBuilder name = new StringBuilder();
        for (int i = 0; i < testName.length() && name.length() < 150; i++) {
            char c = testName.charAt(i);
            boolean plain = c < 0x80 && (Character.isLetterOrDigit(c) || c == '.' || c == '-'
                    || c == '_');
            name.append(plain ? c : '_');
        }
        if (name.length() == 0 || name.charAt(0) == '.') {
            name.insert(0, "test");
        }
        return directory().resolve(name + ".svg");
    }

    /**
     * Writes the picture of a failed test into {@link #fileFor} its name.
     *
     * @param script the script that the test replayed, or null if it had none
     * @return the picture's path, absolute
     */
    static Path write(String testName, ScriptContents script, List<GestureEvent> received)
            throws IOException {
        Path file = fileFor(testName).toAbsolutePath();
        Files.createDirectories(file.getParent());
        try (Writer out = Files.newBufferedWriter(file, StandardCharsets.UTF_8)) {
            write(out, testName, script, received);
        }
        return file;
    }

    /**
     * The failure with the picture's path in the second line of its message, so that build
     * tools that show a message's first lines show the path: the JDK's own exceptions (a
     * plain {@code AssertionError}, {@code IllegalStateException} ...) rebuilt, of the same
     * class with the same cause, stack trace and suppressed exceptions; any other the cause
     * of an {@code AssertionError} if it is one, else of a {@code RuntimeException}.
     */
    static Throwable naming(Throwable failure, Path picture) {
        String line = PICTURE_LINE + picture;
        Throwable named = rebuilt(failure, line);
        if (named != null) {
            for (Throwable suppressed : failure.getSuppressed()) {
                named.addSuppressed(suppressed);
            }
        } else {
            String text = secondLine(failure.toString(), line);
            named = failure instanceof AssertionError ? new AssertionError(text, failure)
                    : new RuntimeException(text, failure);
        }
        named.setStackTrace(failure.getStackTrace());
        return named;
    }

    // The JDK's exceptions hold nothing but their message and cause, and the test
    // frameworks' assertion failure (org.opentest4j's) its expected and actual values too,
    // so one made again of the same class says all it said; null for any other, or one that
    // cannot be made so.
    private static Throwable rebuilt(Throwable failure, String line) {
        Class<? extends Throwable> type = failure.getClass();
        String message = failure.getMessage();
        String text = message == null ? line : secondLine(message, line);
        if (type.getName().equals("org.opentest4j.AssertionFailedError")) {
            try {
                return type.getConstructor(String.class, Object.class, Object.class,
                        Throwable.class).newInstance(text, valueOf(failure, "Expected"),
                        valueOf(failure, "Actual"), failure.getCause());
            } catch (ReflectiveOperationException | RuntimeException e) {
                return null;
            }
        }
        if (!type.getName().startsWith("java.")) {
            return null;
        }
        try {
            return type.getConstructor(String.class, Throwable.class)
                    .newInstance(text, failure.getCause());
        } catch (ReflectiveOperationException | RuntimeException e) {
            // not with a cause: with the message alone
        }
        try {
            Throwable named = type.getConstructor(String.class).newInstance(text);
            if (failure.getCause() != null) {
                named.initCause(failure.getCause());
            }
            return named;
        } catch (ReflectiveOperationException | RuntimeException e) {
            return null;
        }
    }

    // The expected or actual value of an org.opentest4j.AssertionFailedError, or null.
    private static Object valueOf(Throwable failure, String which)
            throws ReflectiveOperationException {
        if (!(Boolean) failure.getClass().getMethod("is" + which + "Defined").invoke(failure)) {
            return null;
        }
        Object wrapper = failure.getClass().getMethod("get" + which).invoke(failure);
        return wrapper.getClass().getMethod("getValue").invoke(wrapper);
    }

    /** What starts the line of a failure's message that names its picture. */
    static final String PICTURE_LINE = "picture of the gestures: ";

    private static String secondLine(String message, String line) {
        int end = message.indexOf('\n');
        return end < 0 ? message + "\n" + line
                : message.substring(0, end) + "\n" + line + message.substring(end);
    }

    static void write(Writer out, String title, ScriptContents script, List<GestureEvent> received)
            throws IOException {
        int screenWidth = script != null ? script.screenWidth() : widest(received, true);
        int screenHeight = script != null ? script.screenHeight() : widest(received, false);
        double scale = (double) SCREEN_WIDTH / screenWidth;
        int screenHeightDrawn = (int) Math.round(screenHeight * scale);
        int lines = 7 + titleLines(title).size() + Math.min(received.size(), LINES + 1);
        int height = MARGIN * 2 + Math.max(screenHeightDrawn + 24, lines * LINE_HEIGHT);
        int width = MARGIN * 3 + SCREEN_WIDTH + SIDE_WIDTH;
        double pixel = 1 / scale; // a pixel of the picture, in the screen's units

        out.write(f("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                + "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"13\">%n",
                width, height, width, height));
        out.write(f("<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>%n", width, height));
        out.write(f("<svg x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                + "preserveAspectRatio=\"none\">%n", MARGIN, MARGIN, SCREEN_WIDTH,
                screenHeightDrawn, screenWidth, screenHeight));
        out.write(f("<rect id=\"screen\" width=\"%d\" height=\"%d\" fill=\"#f6f6f6\" "
                + "stroke=\"#909090\" stroke-width=\"%s\"/>%n", screenWidth, screenHeight,
                SvgTracks.number(2 * pixel)));
        if (script != null) {
            writeScript(out, script, pixel);
        }
        writeReceived(out, received, pixel);
        out.write("</svg>\n");
        writeSide(out, title, script, received, MARGIN * 2 + SCREEN_WIDTH, screenHeightDrawn);
        out.write("</svg>\n");
    }

    // The script's gestures, faint and thin, one group for all of them.
    private static void writeScript(Writer out, ScriptContents script, double pixel)
            throws IOException {
        out.write("<g id=\"script\" stroke-opacity=\"0.28\">\n");
        for (int g : drawnScriptGestures(script.gestureCount())) {
            for (int t = 0; t < script.trackCount(g); t++) {
                int length = script.trackLength(g, t);
                int[] a = new int[length];
                int[] b = new int[length];
                for (int i = 0; i < length; i++) {
                    a[i] = script.a(g, t, i);
                    b[i] = script.b(g, t, i);
                }
                out.write(SvgTracks.polyline(a, b, POINTS_DRAWN, SvgTracks.colour(t), pixel, ""));
            }
        }
        out.write("</g>\n");
    }

    // At most GESTURES_DRAWN of the script's gestures, spread evenly over it.
    static int[] drawnScriptGestures(int count) {
        return SvgTracks.drawnPoints(count, GESTURES_DRAWN);
    }

    // The received gestures drawn: all, or the first and the last GESTURES_DRAWN / 2.
    static boolean drawn(int index, int count) {
        return count <= GESTURES_DRAWN || index < GESTURES_DRAWN / 2
                || index >= count - GESTURES_DRAWN / 2;
    }

    private static void writeReceived(Writer out, List<GestureEvent> received, double pixel)
            throws IOException {
        // Many gestures drawn over each other are told apart by thin lines and small labels.
        boolean many = Math.min(received.size(), GESTURES_DRAWN) > 20;
        double width = (many ? 1.2 : 2.5) * pixel;
        double font = (many ? 9 : 12) * pixel;
        out.write("<g id=\"received\">\n");
        for (int i = 0; i < received.size(); i++) {
            if (!drawn(i, received.size())) {
                continue;
            }
            GestureEvent event = received.get(i);
            out.write(f("<g class=\"gesture\" data-number=\"%d\">%n", i + 1));
            int[] start = null;
            for (int t = 0; t < event.getTrackCount(); t++) {
                int[] a = event.getSeriesA(t);
                int[] b = event.getSeriesB(t);
                int length = Math.min(a.length, b.length);
                if (length == 0) {
                    continue;
                }
                if (length != a.length || length != b.length) {
                    a = java.util.Arrays.copyOf(a, length);
                    b = java.util.Arrays.copyOf(b, length);
                }
                out.write(SvgTracks.polyline(a, b, POINTS_DRAWN, SvgTracks.colour(t), width, ""));
                out.write(f("<circle cx=\"%d\" cy=\"%d\" r=\"%s\" fill=\"%s\"/>%n", a[0], b[0],
                        SvgTracks.number((many ? 2.5 : 4) * pixel), SvgTracks.colour(t)));
                if (start == null) {
                    start = new int[] {a[0], b[0]};
                }
            }
            if (start != null) {
                out.write(f("<text x=\"%d\" y=\"%d\" font-size=\"%s\" fill=\"#202020\">%s</text>%n",
                        start[0] + (int) Math.round(6 * pixel),
                        start[1] - (int) Math.round(6 * pixel), SvgTracks.number(font),
                        SvgTracks.text(label(i, event))));
            }
            out.write("</g>\n");
        }
        out.write("</g>\n");
    }

    // "#2 id 3 aux 17", the aux value only where it is not zero.
    static String label(int index, GestureEvent event) {
        return "#" + (index + 1) + " id " + event.getGestureId()
                + (event.getAuxValue() != 0 ? " aux " + event.getAuxValue() : "");
    }

    private static void writeSide(Writer out, String title, ScriptContents script,
            List<GestureEvent> received, int x, int screenHeightDrawn) throws IOException {
        int y = MARGIN + 12;
        for (String part : titleLines(title)) {
            out.write(f("<text x=\"%d\" y=\"%d\" font-weight=\"bold\">%s</text>%n", x, y,
                    SvgTracks.text(part)));
            y += LINE_HEIGHT;
        }
        y += 4;
        if (script != null) {
            int faint = drawnScriptGestures(script.gestureCount()).length;
            out.write(line(x, y, "script " + script.name()));
            y += LINE_HEIGHT;
            out.write(line(x, y, count(script.gestureCount(), "gesture") + ", "
                    + count(script.totalPoints(), "point") + ", screen " + script.screenWidth()
                    + " x " + script.screenHeight()));
            y += LINE_HEIGHT;
            out.write(line(x, y, faint == script.gestureCount() ? "faint: every gesture of it"
                    : "faint: " + faint + " of its gestures, spread over it"));
            y += LINE_HEIGHT;
        } else {
            out.write(line(x, y, "no script"));
            y += LINE_HEIGHT;
        }
        out.write(line(x, y, "received by the test's listeners: "
                + count(received.size(), "gesture")));
        y += LINE_HEIGHT;
        if (received.size() > GESTURES_DRAWN) {
            out.write(line(x, y, "drawn of them: the first and the last " + GESTURES_DRAWN / 2));
            y += LINE_HEIGHT;
        }
        out.write(f("<circle cx=\"%d\" cy=\"%d\" r=\"4\" fill=\"%s\"/>%n", x + 4, y - 4,
                SvgTracks.colour(0)));
        out.write(f("<text x=\"%d\" y=\"%d\">first track</text>%n", x + 12, y));
        out.write(f("<circle cx=\"%d\" cy=\"%d\" r=\"4\" fill=\"%s\"/>%n", x + 104, y - 4,
                SvgTracks.colour(1)));
        out.write(f("<text x=\"%d\" y=\"%d\">second track; at most %d points of a track"
                + " drawn</text>%n", x + 112, y, POINTS_DRAWN));
        y += LINE_HEIGHT + 4;
        int shown = Math.min(received.size(), LINES);
        for (int i = 0; i < received.size(); i++) {
            boolean head = i < LINES / 2 || received.size() <= LINES;
            boolean tail = i >= received.size() - (shown - LINES / 2);
            if (!head && !tail) {
                if (i == LINES / 2) {
                    out.write(line(x, y, "... " + count(received.size() - shown, "gesture")
                            + " more"));
                    y += LINE_HEIGHT;
                }
                continue;
            }
            out.write(line(x, y, describe(i, received.get(i))));
            y += LINE_HEIGHT;
        }
    }

    // A test's name in lines that fit beside the screen, broken after a '.' or '$' where
    // it can be.
    static List<String> titleLines(String title) {
        List<String> lines = new java.util.ArrayList<>();
        String rest = title;
        while (rest.length() > TITLE_CHARACTERS) {
            int at = Math.max(rest.lastIndexOf('.', TITLE_CHARACTERS),
                    rest.lastIndexOf('$', TITLE_CHARACTERS));
            int end = at > 0 ? at + 1 : TITLE_CHARACTERS;
            lines.add(rest.substring(0, end));
            rest = rest.substring(end);
        }
        lines.add(rest);
        return lines;
    }

    // "#2 id 3 aux 17: 2 tracks, 24+12 points".
    static String describe(int index, GestureEvent event) {
        StringBuilder points = new StringBuilder();
        for (int t = 0; t < event.getTrackCount(); t++) {
            points.append(t == 0 ? "" : "+").append(event.getSeriesA(t).length);
        }
        // One track of one point is "1 point"; "1+1 points" counts two.
        String noun = points.toString().equals("1") ? " point" : " points";
        return label(index, event) + ": " + count(event.getTrackCount(), "track")
                + (event.getTrackCount() > 0 ? ", " + points + noun : "");
    }

    private static String line(int x, int y, String text) {
        return f("<text x=\"%d\" y=\"%d\">%s</text>%n", x, y, SvgTracks.text(text));
    }

    private static String count(long n, String noun) {
        return n + " " + noun + (n == 1 ? "" : "s");
    }

    // Without a script, the screen that holds every received point.
    private static int widest(List<GestureEvent> received, boolean first) {
        int most = 1;
        for (GestureEvent event : received) {
            for (int t = 0; t < event.getTrackCount(); t++) {
                for (int value : first ? event.getSeriesA(t) : event.getSeriesB(t)) {
                    most = Math.max(most, value + 1);
                }
            }
        }
        return most;
    }

    private static String f(String format, Object... args) {
        return String.format(Locale.ROOT, format, args);
    }
}
