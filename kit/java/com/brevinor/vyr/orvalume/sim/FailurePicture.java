package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.sim.internal.SvgTracks;
import com.brevinor.vyr.orvalume.TouchManager.GestureEvent;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The picture and the page that a failed test leaves. The picture, an SVG that scales to its
 * window: the test and its failure's first line above; the screen's outline with the
 * gestures that reached the test's listeners drawn in order, each labelled with its number
 * and id (and its aux value where it has one), the first track blue and the second orange,
 * a dot where each track starts and a ring round a tap, and the script's gestures that did
 * not come faint and dashed, each labelled too; the gesture whose listener threw or has not
 * returned marked in red; beside it the counts, a legend and a line a gesture. The page,
 * beside it with the same name and {@code .html}: the failure's message and stack, the
 * test's log, the picture and a playback of the gestures in the script's time
 * ({@link PlaybackPage}).
 *
 * <p>Small whatever the script: a track is drawn with at most {@link #POINTS_DRAWN} of its
 * points, at most {@link #GESTURES_DRAWN} of the script's gestures that did not come are
 * drawn faint (spread over them) and of the received ones the first and the last
 * {@link #GESTURES_DRAWN}{@code / 2} (and the one at fault); what is left out is counted
 * beside the picture.
 */
final class FailurePicture {
    /** The system property that names the directory of the pictures. */
    static final String DIRECTORY_PROPERTY = "com.brevinor.vyr.orvalume.sim.pictures.dir";
    static final int POINTS_DRAWN = 32;
    static final int GESTURES_DRAWN = 300;
    /** The lines beside the picture that describe received gestures, at most. */
    static final int LINES = 20;
    /** The lines that describe the script's gestures that did not come, at most. */
    static final int ABSENT_LINES = 6;
    /** What marks the gesture at fault, in the picture and on the page. */
    static final String FAULT_COLOUR = "#d0021b";

    private static final int MARGIN = 16;
    // The screen is drawn to fit this box, without distortion; the side is beside it.
    private static final int BOX_WIDTH = 480;
    private static final int BOX_HEIGHT = 640;
    private static final int SIDE_WIDTH = 480;
    private static final int LINE_HEIGHT = 17;
    private static final int HEADER_LINE_HEIGHT = 20;
    // Characters a line holds: the side's at 13 px, the header's at 15 px bold.
    private static final int SIDE_CHARACTERS = 58;
    private static final double HEADER_CHARACTER_WIDTH = 9.2;
    private static final int FAILURE_LINES = 3;
    private static final int FILE_NAME_CHARACTERS = 180;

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

    private static final Pattern INDEX = Pattern.compile("\\d+");

    /**
     * The name of a test's picture and page, without the extension: {@code Class.method},
     * and for a parameterised test's run its index after it, {@code Class.method[2]}: the
     * variant's first number ({@code "[2] 3, 4"}, {@code "repetition 2 of 5"}), else its
     * text. What a file name should not hold becomes {@code _}.
     */
    static String fileName(FailureFacts facts) {
        String name = plain(facts.className().isEmpty() ? facts.methodName()
                : facts.className() + "." + facts.methodName(), FILE_NAME_CHARACTERS);
        if (name.isEmpty() || name.charAt(0) == '.') {
            name = "test" + name;
        }
        String variant = facts.variant();
        if (variant != null && !variant.isEmpty()) {
            Matcher index = INDEX.matcher(variant);
            name += "[" + (index.find() ? index.group() : plain(variant, 40)) + "]";
        }
        return name;
    }

    // Letters, digits, '.', '-' and '_' of ASCII kept, anything else '_'.
    private static String plain(String text, int most) {
        StringBuilder name = new StringBuilder();
        for (int i = 0; i < text.length() && name.length() < most; i++) {
            char c = text.charAt(i);
            boolean kept = c < 0x80 && (Character.isLetterOrDigit(c) || c == '.' || c == '-'
                    || c == '_');
            name.append(kept ? c : '_');
        }
        return name.toString();
    }

    /**
     * Writes the picture of a failed test, {@link #fileName}{@code .svg} in
     * {@link #directory}, and its page beside it ({@link #pageFor}), replacing those of an
     * earlier run.
     *
     * @return the picture's path, absolute
     */
    static Path write(FailureFacts facts) throws IOException {
        Path file = directory().resolve(fileName(facts) + ".svg").toAbsolutePath();
        Files.createDirectories(file.getParent());
        CameGestures came = CameGestures.of(facts.script(), facts.received());
        String picture = picture(facts, came);
        Files.writeString(file, picture, StandardCharsets.UTF_8);
        PlaybackPage.writeFailure(facts, came, picture, pageFor(file));
        return file;
    }

    /** The page of the picture at svg: the same name with {@code .html}, beside it. */
    static Path pageFor(Path svg) {
        String name = svg.getFileName().toString();
        String base = name.endsWith(".svg") ? name.substring(0, name.length() - 4) : name;
        return svg.resolveSibling(base + ".html");
    }

    /** What starts the line of a failure's message that names its picture. */
    static final String PICTURE_LINE = "picture of the gestures: ";

    static String picture(FailureFacts facts) {
        return picture(facts, CameGestures.of(facts.script(), facts.received()));
    }

    static String picture(FailureFacts facts, CameGestures came) {
        return new Drawing(facts, came).draw();
    }

    // The received gestures drawn: all, or the first and the last GESTURES_DRAWN / 2.
    static boolean drawn(int index, int count) {
        return count <= GESTURES_DRAWN || index < GESTURES_DRAWN / 2
                || index >= count - GESTURES_DRAWN / 2;
    }

    // "#2 id 3 aux 17", the aux value only where it is not zero.
    static String label(int index, GestureEvent event) {
        return "#" + (index + 1) + " id " + event.getGestureId()
                + (event.getAuxValue() != 0 ? " aux " + event.getAuxValue() : "");
    }

    // "script #3 id 5": a gesture of the script that did not come, by its place in the script.
    static String absentLabel(ScriptContents script, int g) {
        return "script #" + (g + 1) + " id " + script.id(g)
                + (script.aux(g) != 0 ? " aux " + script.aux(g) : "");
    }

    // "#2 id 3 aux 17: 2 tracks, 24+12 points".
    static String describe(int index, GestureEvent event) {
        return label(index, event) + ": " + tracksText(CameGestures.tracksOf(event));
    }

    private static String tracksText(int[][][] tracks) {
        StringBuilder points = new StringBuilder();
        for (int t = 0; t < tracks.length; t++) {
            points.append(t == 0 ? "" : "+").append(tracks[t][0].length);
        }
        // One track of one point is "1 point"; "1+1 points" counts two.
        String noun = points.toString().equals("1") ? " point" : " points";
        return count(tracks.length, "track") + (tracks.length > 0 ? ", " + points + noun : "");
    }

    /**
     * What the picture and the page say of a failed test beside the gestures, a line each:
     * the script, the counts (where given), how many reached a listener and how many of the
     * script's did not come. The gesture at fault is {@link #faultLine}'s.
     */
    static List<String> summary(FailureFacts facts, CameGestures came) {
        List<String> lines = new ArrayList<>();
        ScriptContents script = facts.script();
        if (script != null) {
            lines.add("script " + script.name() + ": " + count(script.gestureCount(), "gesture")
                    + ", " + count(script.totalPoints(), "point") + ", screen "
                    + script.screenWidth() + " × " + script.screenHeight());
        } else {
            lines.add("no script: the screen holds every point received");
        }
        if (facts.hasCounts()) {
            lines.add("delivered to a touch manager: " + facts.delivered()
                    + ", handled by a listener: " + facts.handled()
                    + ", waiting in an executor: " + facts.queued()
                    + ", to no listener: " + facts.toNoListener());
        }
        lines.add("reached a listener: " + count(facts.received().size(), "gesture")
                + ", numbered as they came");
        if (script != null) {
            lines.add("not come: " + came.absentCount() + " of the script's "
                    + count(script.gestureCount(), "gesture") + ", drawn faint");
        }
        return lines;
    }

    /** "at fault: #2 id 4242 threw IllegalStateException", or null if none is at fault. */
    static String faultLine(FailureFacts facts) {
        if (facts.fault() == FailureFacts.Fault.NONE) {
            return null;
        }
        return "at fault: " + label(facts.faultIndex(), facts.received().get(facts.faultIndex()))
                + " " + facts.faultText();
    }

    // A test's name in lines of at most most characters, broken after a '.' or '$' where it
    // can be.
    static List<String> titleLines(String title, int most) {
        List<String> lines = new ArrayList<>();
        String rest = title;
        while (rest.length() > most) {
            int at = Math.max(rest.lastIndexOf('.', most - 1), rest.lastIndexOf('$', most - 1));
            int end = at > 0 ? at + 1 : most;
            lines.add(rest.substring(0, end));
            rest = rest.substring(end);
        }
        lines.add(rest);
        return lines;
    }

    // Text in lines of at most most characters, broken at spaces where it can be; at most
    // limit lines, the last ending in "…" if text was left out.
    static List<String> wrap(String text, int most, int limit) {
        List<String> lines = new ArrayList<>();
        String rest = text.strip();
        while (!rest.isEmpty()) {
            if (lines.size() == limit - 1 && rest.length() > most) {
                lines.add(rest.substring(0, most - 1).stripTrailing() + "…");
                return lines;
            }
            if (rest.length() <= most) {
                lines.add(rest);
                break;
            }
            int space = rest.lastIndexOf(' ', most);
            int end = space > most / 2 ? space : most;
            lines.add(rest.substring(0, end).stripTrailing());
            rest = rest.substring(end).stripLeading();
        }
        return lines;
    }

    private static String count(long n, String noun) {
        return n + " " + noun + (n == 1 ? "" : "s");
    }

    private static String f(String format, Object... args) {
        return String.format(Locale.ROOT, format, args);
    }

    private static String n(double value) {
        return SvgTracks.number(value);
    }

    /** One picture being drawn; coordinates of the screen's box are in the picture's units. */
    private static final class Drawing {
        private final FailureFacts mFacts;
        private final CameGestures mCame;
        private final ScriptContents mScript;
        private final List<GestureEvent> mReceived;
        private final int mScreenWidth;
        private final int mScreenHeight;
        private final double mScale; // picture units per screen unit
        private final double mPixel; // a picture unit, in screen units
        private final double mBoxWidth;
        private final double mBoxHeight;
        // Many gestures drawn over each other are told apart by thin lines and small labels.
        private final boolean mMany;
        private final Space mSpace;
        private final List<Label> mLabels = new ArrayList<>();

        Drawing(FailureFacts facts, CameGestures came) {
            mFacts = facts;
            mCame = came;
            mScript = facts.script();
            mReceived = facts.received();
            mScreenWidth = mScript != null ? mScript.screenWidth() : widest(mReceived, true);
            mScreenHeight = mScript != null ? mScript.screenHeight() : widest(mReceived, false);
            mScale = Math.min((double) BOX_WIDTH / mScreenWidth,
                    (double) BOX_HEIGHT / mScreenHeight);
            mPixel = 1 / mScale;
            mBoxWidth = mScreenWidth * mScale;
            mBoxHeight = mScreenHeight * mScale;
            mMany = Math.min(mReceived.size(), GESTURES_DRAWN)
                    + Math.min(came.absentCount(), GESTURES_DRAWN) > 20;
            mSpace = new Space(mBoxWidth, mBoxHeight);
        }

        String draw() {
            StringBuilder body = new StringBuilder(1 << 16);
            int sideX = MARGIN * 2 + (int) Math.ceil(mBoxWidth);
            int width = sideX + SIDE_WIDTH + MARGIN;
            int top = header(body, (int) ((width - 2 * MARGIN) / HEADER_CHARACTER_WIDTH));
            screen(body, MARGIN, top);
            int sideEnd = side(body, sideX, top + 12);
            int height = Math.max(top + (int) Math.ceil(mBoxHeight) + 28, sideEnd) + MARGIN;
            String title = qualifiedName()
                    + (mFacts.firstLine() != null ? ": " + mFacts.firstLine() : "");
            return f("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %d %d\" "
                    + "font-family=\"sans-serif\" font-size=\"13\" fill=\"#202020\">%n",
                    width, height)
                    + "<title>" + SvgTracks.text(title) + "</title>\n"
                    + f("<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>%n", width, height)
                    + body + "</svg>\n";
        }

        private String qualifiedName() {
            String name = mFacts.className().isEmpty() ? mFacts.methodName()
                    : mFacts.className() + "." + mFacts.methodName();
            String variant = mFacts.variant();
            return variant == null ? name : name + (variant.startsWith("[") ? "" : " ") + variant;
        }

        // The test's name, then the failure's first line; returns where the rest starts.
        private int header(StringBuilder out, int characters) {
            int y = MARGIN + 15;
            out.append("<g id=\"test\" font-size=\"15\" font-weight=\"bold\">\n");
            for (String line : titleLines(qualifiedName(), characters)) {
                out.append(text(MARGIN, y, line, ""));
                y += HEADER_LINE_HEIGHT;
            }
            out.append("</g>\n");
            if (mFacts.firstLine() != null) {
                out.append("<g id=\"failure\" font-size=\"15\" fill=\"#b00020\">\n");
                for (String line : wrap(mFacts.firstLine(), characters, FAILURE_LINES)) {
                    out.append(text(MARGIN, y, line, ""));
                    y += HEADER_LINE_HEIGHT;
                }
                out.append("</g>\n");
            }
            return y - 4;
        }

        private void screen(StringBuilder out, int x, int y) {
            out.append(f("<svg id=\"screen-view\" x=\"%d\" y=\"%d\" width=\"%s\" height=\"%s\" "
                    + "viewBox=\"0 0 %d %d\" preserveAspectRatio=\"none\">%n", x, y,
                    n(mBoxWidth), n(mBoxHeight), mScreenWidth, mScreenHeight));
            out.append(f("<rect id=\"screen\" width=\"%d\" height=\"%d\" fill=\"#f6f6f6\" "
                    + "stroke=\"#909090\" stroke-width=\"%s\"/>%n", mScreenWidth, mScreenHeight,
                    n(2 * mPixel)));
            int fault = mFacts.faultIndex();
            StringBuilder absent = absent();
            StringBuilder received = new StringBuilder("<g id=\"received\">\n");
            for (int i = 0; i < mReceived.size(); i++) {
                if (drawn(i, mReceived.size()) || i == fault) {
                    received(received, i, i == fault);
                }
            }
            received.append("</g>\n");
            out.append(absent).append(received);
            // A label placed away from its gesture has a thin grey line to it, under every
            // label.
            StringBuilder leaders = new StringBuilder(f("<g id=\"leaders\" stroke=\"#a0a0a0\" "
                    + "stroke-width=\"%s\">%n", n(0.75 * mPixel)));
            StringBuilder labels = new StringBuilder("<g id=\"labels\">\n");
            // The gesture at fault is labelled first, so that its label finds room nearest,
            // then those that came, then the script's that did not.
            mLabels.sort((l, r) -> Integer.compare(l.mPriority, r.mPriority));
            for (Label label : mLabels) {
                place(leaders, labels, label);
            }
            out.append(leaders).append("</g>\n").append(labels).append("</g>\n</svg>\n");
            out.append(f("<text x=\"%d\" y=\"%s\" fill=\"#606060\">screen %d × %d</text>%n", x,
                    n(y + mBoxHeight + 17), mScreenWidth, mScreenHeight));
        }

        // The script's gestures that did not come, faint and dashed.
        private StringBuilder absent() {
            StringBuilder out = new StringBuilder();
            if (mScript == null) {
                return out;
            }
            out.append(f("<g id=\"script\" stroke-opacity=\"0.4\" stroke-dasharray=\"%s %s\">%n",
                    n(6 * mPixel), n(4 * mPixel)));
            int[] absent = mCame.absent();
            for (int k : SvgTracks.drawnPoints(absent.length, GESTURES_DRAWN)) {
                int g = absent[k];
                out.append(f("<g class=\"gesture absent\" data-script=\"%d\">%n", g + 1));
                double[] anchor = tracks(out, CameGestures.tracksOf(mScript, g), 1.5, 0, false);
                out.append("</g>\n");
                if (anchor != null) {
                    mLabels.add(new Label(absentLabel(mScript, g), anchor, "#707070", false,
                            "script " + (g + 1), 2));
                }
            }
            return out.append("</g>\n");
        }

        private void received(StringBuilder out, int i, boolean fault) {
            GestureEvent event = mReceived.get(i);
            out.append(f("<g class=\"gesture%s\" data-number=\"%d\"%s>%n", fault ? " fault" : "",
                    i + 1, fault ? " id=\"fault\"" : ""));
            int[][][] tracks = CameGestures.tracksOf(event);
            if (fault) {
                halo(out, tracks);
            }
            double[] anchor = tracks(out, tracks, mMany ? 1.2 : 2.5, mMany ? 2.5 : 4, fault);
            out.append("</g>\n");
            if (anchor != null) {
                String text = label(i, event) + (fault ? " " + mFacts.faultText() : "");
                mLabels.add(fault ? new Label(text, anchor, FAULT_COLOUR, true, "fault", 0)
                        : new Label(text, anchor, "#202020", false, String.valueOf(i + 1), 1));
            }
        }

        // A wide, pale red line under each track of the gesture at fault.
        private void halo(StringBuilder out, int[][][] tracks) {
            for (int[][] track : tracks) {
                if (track[0].length == 0) {
                    continue;
                }
                out.append(SvgTracks.polyline(track[0], track[1], POINTS_DRAWN, FAULT_COLOUR,
                        14 * mPixel, "stroke-opacity=\"0.3\" class=\"halo\""));
                mark(track, 7);
            }
        }

        // Each track's line, in its colour, with a dot at its start (where dot is above 0)
        // and a ring round a tap; marks what it draws as taken. Returns where the label
        // goes near, in picture units (the first track's start, then its end), or null for
        // a gesture without points.
        private double[] tracks(StringBuilder out, int[][][] tracks, double width, double dot,
                boolean fault) {
            double[] anchor = null;
            for (int t = 0; t < tracks.length; t++) {
                int[] a = tracks[t][0];
                int[] b = tracks[t][1];
                if (a.length == 0) {
                    continue;
                }
                String colour = SvgTracks.colour(t);
                out.append(SvgTracks.polyline(a, b, POINTS_DRAWN, colour,
                        (fault ? 1.4 : 1) * width * mPixel, ""));
                mark(tracks[t], width / 2);
                if (dot > 0) {
                    out.append(f("<circle cx=\"%d\" cy=\"%d\" r=\"%s\" fill=\"%s\"/>%n", a[0],
                            b[0], n(dot * mPixel), colour));
                    mSpace.take(a[0] * mScale, b[0] * mScale, dot + 1);
                }
                if (isTap(a, b)) {
                    out.append(f("<circle class=\"tap\" cx=\"%d\" cy=\"%d\" r=\"%s\" fill=\"none\" "
                            + "stroke=\"%s\" stroke-width=\"%s\"/>%n", a[0], b[0],
                            n(TAP_RING * mPixel), colour, n(1.5 * mPixel)));
                    mSpace.take(a[0] * mScale, b[0] * mScale, TAP_RING + 1.5);
                }
                if (anchor == null) {
                    int last = a.length - 1;
                    anchor = new double[] {a[0] * mScale, b[0] * mScale, a[last] * mScale,
                        b[last] * mScale, isTap(a, b) ? TAP_RING : 0};
                }
            }
            return anchor;
        }

        // A track whose points stay within 3 of the picture's units of its first: a line so
        // short would not show, so it gets a ring.
        private boolean isTap(int[] a, int[] b) {
            for (int i = 1; i < a.length; i++) {
                if (Math.abs(a[i] - a[0]) * mScale > 3 || Math.abs(b[i] - b[0]) * mScale > 3) {
                    return false;
                }
            }
            return true;
        }

        // The drawn points' segments of a track, with room beside them, taken.
        private void mark(int[][] track, double halfWidth) {
            int[] drawn = SvgTracks.drawnPoints(track[0].length, POINTS_DRAWN);
            double room = halfWidth + 2;
            for (int k = 0; k < drawn.length; k++) {
                int from = drawn[Math.max(0, k - 1)];
                mSpace.segment(track[0][from] * mScale, track[1][from] * mScale,
                        track[0][drawn[k]] * mScale, track[1][drawn[k]] * mScale, room);
            }
        }

        // A label where it covers nothing drawn: beside its gesture's start, else its end,
        // nearest first; where every place covers something, the one that covers least,
        // on a pale ground so that it still reads.
        private void place(StringBuilder leaders, StringBuilder out, Label label) {
            double perCharacter = label.mBold ? 0.7 : 0.64;
            // Wider than the screen: smaller, so that it shows whole.
            double font = Math.min(mMany ? 9 : 12,
                    (mBoxWidth - 4) / (label.mText.length() * perCharacter));
            double width = label.mText.length() * font * perCharacter + 2;
            double height = font * 1.2 + 2;
            double[] best = null; // left, top, and the x, y it stands beside
            int bestTaken = Integer.MAX_VALUE;
            search:
            for (int end = 0; end < 2; end++) {
                double ax = label.mAnchor[2 * end];
                double ay = label.mAnchor[2 * end + 1];
                for (double r : RADII) {
                    double d = r + label.mAnchor[4];
                    for (int[] dir : DIRECTIONS) {
                        // Moved inside the screen where it would stand out of it.
                        double left = inside(dir[0] > 0 ? ax + d : dir[0] < 0 ? ax - d - width
                                : ax - width / 2, width, mBoxWidth);
                        double top = inside(dir[1] > 0 ? ay + d : dir[1] < 0 ? ay - d - height
                                : ay - height / 2, height, mBoxHeight);
                        int taken = mSpace.taken(left, top, left + width, top + height);
                        if (taken < bestTaken) {
                            bestTaken = taken;
                            best = new double[] {left, top, ax, ay};
                            if (taken == 0) {
                                break search;
                            }
                        }
                    }
                }
            }
            if (best == null) {
                return;
            }
            double left = best[0];
            double top = best[1];
            mSpace.take(left, top, left + width, top + height);
            double nearX = Math.max(left, Math.min(left + width, best[2]));
            double nearY = Math.max(top, Math.min(top + height, best[3]));
            if (Math.hypot(nearX - best[2], nearY - best[3]) > LEADER_FROM + label.mAnchor[4]) {
                leaders.append(f("<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\"/>%n",
                        n(best[2] * mPixel), n(best[3] * mPixel), n(nearX * mPixel),
                        n(nearY * mPixel)));
            }
            if (bestTaken > 0) {
                out.append(f("<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"#ffffff\" "
                        + "fill-opacity=\"0.8\"/>%n", n(left * mPixel), n(top * mPixel),
                        n(width * mPixel), n(height * mPixel)));
            }
            out.append(f("<text x=\"%s\" y=\"%s\" font-size=\"%s\" fill=\"%s\"%s data-for=\"%s\">"
                    + "%s</text>%n", n((left + 1) * mPixel), n((top + 1 + 0.93 * font) * mPixel),
                    n(font * mPixel), label.mColour, label.mBold ? " font-weight=\"bold\"" : "",
                    label.mFor, SvgTracks.text(label.mText)));
        }

        private static double inside(double from, double size, double room) {
            return Math.max(1, Math.min(room - size - 1, from));
        }

        // Beside the screen: the summary, the gesture at fault, the legend, a line a gesture.
        private int side(StringBuilder out, int x, int y) {
            out.append("<g id=\"side\">\n");
            for (String line : summary(mFacts, mCame)) {
                for (String part : wrap(line, SIDE_CHARACTERS, 3)) {
                    out.append(text(x, y, part, ""));
                    y += LINE_HEIGHT;
                }
            }
            if (mReceived.size() > GESTURES_DRAWN) {
                out.append(text(x, y, "drawn of them: the first and the last "
                        + GESTURES_DRAWN / 2, ""));
                y += LINE_HEIGHT;
            }
            if (mCame.absentCount() > GESTURES_DRAWN) {
                out.append(text(x, y, "drawn faint: " + GESTURES_DRAWN + " of them, spread over"
                        + " the script", ""));
                y += LINE_HEIGHT;
            }
            out.append(text(x, y, "at most " + POINTS_DRAWN + " points of a track drawn", ""));
            y += LINE_HEIGHT;
            String fault = faultLine(mFacts);
            if (fault != null) {
                for (String part : wrap(fault, SIDE_CHARACTERS - 4, 2)) {
                    out.append(text(x, y, part, " id=\"fault-line\" font-weight=\"bold\" fill=\""
                            + FAULT_COLOUR + "\""));
                    y += LINE_HEIGHT;
                }
            }
            out.append("</g>\n");
            y = legend(out, x, y + 8);
            return gestureLines(out, x, y + 8);
        }

        private int legend(StringBuilder out, int x, int y) {
            int second = x + 236;
            out.append("<g id=\"legend\">\n");
            out.append(swatchLine(x, y, SvgTracks.colour(0), 2.5, ""));
            out.append(text(x + 30, y, "first track", ""));
            out.append(swatchLine(second, y, SvgTracks.colour(1), 2.5, ""));
            out.append(text(second + 30, y, "second track", ""));
            y += LINE_HEIGHT;
            out.append(f("<circle cx=\"%d\" cy=\"%d\" r=\"4\" fill=\"%s\"/>%n", x + 12, y - 4,
                    SvgTracks.colour(0)));
            out.append(text(x + 30, y, "where a track starts", ""));
            out.append(f("<circle cx=\"%d\" cy=\"%d\" r=\"%d\" fill=\"none\" stroke=\"%s\" "
                    + "stroke-width=\"1.5\"/>%n", second + 12, y - 4, (int) TAP_RING,
                    SvgTracks.colour(0)));
            out.append(text(second + 30, y, "a tap", ""));
            y += LINE_HEIGHT;
            out.append(swatchLine(x, y, SvgTracks.colour(0), 1.5,
                    " stroke-opacity=\"0.4\" stroke-dasharray=\"6 4\""));
            out.append(text(x + 30, y, "faint: in the script, not come", ""));
            if (mFacts.fault() != FailureFacts.Fault.NONE) {
                out.append(swatchLine(second, y, FAULT_COLOUR, 12, " stroke-opacity=\"0.3\""));
                out.append(text(second + 30, y, "the gesture at fault", ""));
            }
            out.append("</g>\n");
            return y + LINE_HEIGHT;
        }

        private String swatchLine(int x, int y, String colour, double width, String more) {
            return f("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" "
                    + "stroke-width=\"%s\" stroke-linecap=\"round\"%s/>%n", x + 2, y - 4, x + 22,
                    y - 4, colour, n(width), more);
        }

        // A line a received gesture (the first and the last of many, the one at fault among
        // them), then the script's that did not come.
        private int gestureLines(StringBuilder out, int x, int y) {
            out.append("<g id=\"gesture-lines\">\n");
            int n = mReceived.size();
            int head = LINES / 2;
            int tail = LINES - head - 1;
            int fault = mFacts.faultIndex();
            for (int i = 0; i < n; i++) {
                boolean listed = n <= LINES || i < head || i >= n - tail || i == fault;
                if (!listed) {
                    int next = i;
                    while (next < n && !(next >= n - tail || next == fault)) {
                        next++;
                    }
                    out.append(text(x, y, "... " + count(next - i, "gesture") + " more", ""));
                    y += LINE_HEIGHT;
                    i = next - 1;
                    continue;
                }
                boolean atFault = i == fault;
                String line = describe(i, mReceived.get(i))
                        + (atFault ? " — " + mFacts.faultText() : "");
                out.append(text(x, y, line, atFault ? " font-weight=\"bold\" fill=\""
                        + FAULT_COLOUR + "\"" : ""));
                y += LINE_HEIGHT;
            }
            int[] absent = mCame.absent();
            for (int k = 0; k < absent.length; k++) {
                if (k == ABSENT_LINES - 1 && absent.length > ABSENT_LINES) {
                    out.append(text(x, y, "... " + (absent.length - k) + " more not come", ""));
                    y += LINE_HEIGHT;
                    break;
                }
                out.append(text(x, y, "not come: " + absentLabel(mScript, absent[k]) + ": "
                        + tracksText(CameGestures.tracksOf(mScript, absent[k])),
                        " fill=\"#707070\""));
                y += LINE_HEIGHT;
            }
            out.append("</g>\n");
            return y;
        }

        private static String text(double x, double y, String text, String more) {
            return "<text x=\"" + n(x) + "\" y=\"" + n(y) + "\"" + more + ">"
                    + SvgTracks.text(text) + "</text>\n";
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
    }

    private static final double TAP_RING = 7;
    // A label farther than this from what it labels has a line to it.
    private static final double LEADER_FROM = 16;
    // How far from its gesture a label may go, nearest first, and in which directions.
    private static final double[] RADII = {6, 14, 26, 42, 64, 90};
    private static final int[][] DIRECTIONS = {
        {1, -1}, {1, 1}, {-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {1, 0}, {-1, 0},
    };

    /** A label to place: its text, where it goes near, how it looks, what it labels. */
    private static final class Label {
        final String mText;
        // The start's x, y, the end's x, y, and the room the start's mark needs round it.
        final double[] mAnchor;
        final String mColour;
        final boolean mBold;
        final String mFor;
        final int mPriority;

        Label(String text, double[] anchor, String colour, boolean bold, String what,
                int priority) {
            mText = text;
            mAnchor = anchor;
            mColour = colour;
            mBold = bold;
            mFor = what;
            mPriority = priority;
        }
    }

    /**
     * What is drawn on the screen's box, in cells of 4 units: lines, dots and labels placed
     * so far, so that a label goes where nothing is. Outside the box counts as taken.
     */
    private static final class Space {
        private static final double CELL = 4;
        private final int mColumns;
        private final int mRows;
        private final boolean[] mTaken;

        Space(double width, double height) {
            mColumns = Math.max(1, (int) Math.ceil(width / CELL));
            mRows = Math.max(1, (int) Math.ceil(height / CELL));
            mTaken = new boolean[mColumns * mRows];
        }

        void take(double x, double y, double radius) {
            take(x - radius, y - radius, x + radius, y + radius);
        }

        void take(double x0, double y0, double x1, double y1) {
            int c0 = Math.max(0, (int) Math.floor(x0 / CELL));
            int c1 = Math.min(mColumns - 1, (int) Math.floor(x1 / CELL));
            int r0 = Math.max(0, (int) Math.floor(y0 / CELL));
            int r1 = Math.min(mRows - 1, (int) Math.floor(y1 / CELL));
            for (int r = r0; r <= r1; r++) {
                for (int c = c0; c <= c1; c++) {
                    mTaken[r * mColumns + c] = true;
                }
            }
        }

        void segment(double x0, double y0, double x1, double y1, double room) {
            double length = Math.hypot(x1 - x0, y1 - y0);
            int steps = Math.max(1, (int) Math.ceil(length / (CELL / 2)));
            for (int s = 0; s <= steps; s++) {
                double t = (double) s / steps;
                take(x0 + t * (x1 - x0), y0 + t * (y1 - y0), room);
            }
        }

        // The taken cells under a box; each cell outside the box's bounds counts as taken.
        int taken(double x0, double y0, double x1, double y1) {
            int c0 = (int) Math.floor(x0 / CELL);
            int c1 = (int) Math.floor(x1 / CELL);
            int r0 = (int) Math.floor(y0 / CELL);
            int r1 = (int) Math.floor(y1 / CELL);
            int taken = 0;
            for (int r = r0; r <= r1; r++) {
                for (int c = c0; c <= c1; c++) {
                    boolean outside = r < 0 || c < 0 || r >= mRows || c >= mColumns;
                    taken += outside || mTaken[r * mColumns + c] ? 1 : 0;
                }
            }
            return taken;
        }
    }
}
