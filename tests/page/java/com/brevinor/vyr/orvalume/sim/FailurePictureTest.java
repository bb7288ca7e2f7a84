package com.brevinor.vyr.orvalume.sim;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager.GestureEvent;

import java.io.ByteArrayInputStream;
import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import javax.xml.parsers.DocumentBuilderFactory;

import org.junit.Test;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.NodeList;

/**
 * The failure picture on data: what it draws of a script and of the gestures received,
 * how small it stays for a large script, and where it goes.
 */
public class FailurePictureTest {
    private static final String BLUE = "#1f5fd1";
    private static final String ORANGE = "#e0542a";

    @Test
    public void drawsTheScriptFaintAndTheReceivedInOrderEachNumbered() throws Exception {
        ScriptContents script = ScriptContents.readText("three.gestures",
                "screen 400 800\nfeature 1 supported gestures\n"
                + "gesture 5\ntrack 10,20 30,40 50,60\n"
                + "pause 10\ngesture 9 17\ntrack 100,100 110,120\ntrack 300,700 310,690\n"
                + "gesture 2\ntrack 200,200\n");
        List<GestureEvent> received = List.of(
                event(9, 17, new int[][] {{100, 100, 110, 120}, {300, 700, 310, 690}}),
                event(5, 0, new int[][] {{10, 20, 30, 40, 50, 60}}),
                event(2, 0, new int[][] {{200, 200}}));
        Document svg = parse(picture("PinchTest.fails", script, received));

        Element screen = byId(svg, "screen");
        Element view = (Element) screen.getParentNode();
        assertEquals("the screen's outline is the script's screen", "0 0 400 800",
                view.getAttribute("viewBox"));
        assertEquals("400", screen.getAttribute("width"));
        assertEquals("800", screen.getAttribute("height"));

        // Every track of the script, faint, in its track's colour.
        List<String> faint = new ArrayList<>();
        for (Element line : elements(byId(svg, "script"), "polyline")) {
            faint.add(line.getAttribute("stroke") + " " + line.getAttribute("points"));
        }
        assertEquals(List.of(BLUE + " 10,20 30,40 50,60", BLUE + " 100,100 110,120",
                ORANGE + " 300,700 310,690", BLUE + " 200,200 200,200"), faint);
        assertTrue("the script is faint",
                Double.parseDouble(byId(svg, "script").getAttribute("stroke-opacity")) < 0.5);

        // The received gestures over it, in the order they came, numbered, with their
        // aux value where it is not zero, each track in its colour.
        List<Element> gestures = elements(byId(svg, "received"), "g");
        assertEquals(3, gestures.size());
        List<String> drawn = new ArrayList<>();
        for (Element gesture : gestures) {
            StringBuilder line = new StringBuilder(gesture.getAttribute("data-number"));
            for (Element track : elements(gesture, "polyline")) {
                line.append(" | ").append(track.getAttribute("stroke")).append(' ')
                        .append(track.getAttribute("points"));
            }
            line.append(" | ").append(elements(gesture, "text").get(0).getTextContent());
            drawn.add(line.toString());
        }
        assertEquals(List.of(
                "1 | " + BLUE + " 100,100 110,120 | " + ORANGE + " 300,700 310,690"
                        + " | #1 id 9 aux 17",
                "2 | " + BLUE + " 10,20 30,40 50,60 | #2 id 5",
                "3 | " + BLUE + " 200,200 200,200 | #3 id 2"), drawn);
        assertWritten(svg, "PinchTest.fails", "script three.gestures",
                "3 gestures, 8 points, screen 400 x 800",
                "received by the test's listeners: 3 gestures",
                "#1 id 9 aux 17: 2 tracks, 2+2 points", "#2 id 5: 1 track, 3 points",
                "#3 id 2: 1 track, 1 point");
    }

    @Test
    public void withoutAScriptTheScreenHoldsEveryPointReceived() throws Exception {
        Document svg = parse(picture("t", null,
                List.of(event(1, 0, new int[][] {{0, 0, 639, 479}}))));
        assertEquals("0 0 640 480",
                ((Element) byId(svg, "screen").getParentNode()).getAttribute("viewBox"));
        assertEquals(1, elements(svg.getDocumentElement(), "polyline").size());
        assertWritten(svg, "no script");
    }

    // A script of 10,000 gestures of two full tracks, all received: under a megabyte, each
    // track drawn with its bounded points, the received ones drawn at the start and the end,
    // and what is left out counted.
    @Test
    public void largeScriptGivesAPictureUnderAMegabyte() throws Exception {
        int gestures = 10_000;
        int length = 300;
        ScriptContents script = fullScript(gestures, length);
        List<GestureEvent> received = new ArrayList<>();
        for (int g = 0; g < gestures; g++) {
            int[][] tracks = new int[2][2 * length];
            for (int t = 0; t < 2; t++) {
                for (int i = 0; i < length; i++) {
                    tracks[t][2 * i] = script.a(g, t, i);
                    tracks[t][2 * i + 1] = script.b(g, t, i);
                }
            }
            received.add(event(g, g % 3, tracks));
        }
        String text = picture("LargeTest.all", script, received);
        int bytes = text.getBytes(StandardCharsets.UTF_8).length;
        System.out.println("failure picture of " + gestures + " gestures of 2 tracks of "
                + length + " points, all received: " + bytes + " bytes");
        assertTrue("the picture has " + bytes + " bytes", bytes < 1_000_000);

        Document svg = parse(text);
        for (Element line : elements(svg.getDocumentElement(), "polyline")) {
            int points = line.getAttribute("points").split(" ").length;
            assertTrue("a track drawn with " + points + " points",
                    points <= FailurePicture.POINTS_DRAWN);
        }
        List<Element> drawn = elements(byId(svg, "received"), "g");
        int half = FailurePicture.GESTURES_DRAWN / 2;
        assertEquals(2 * half, drawn.size());
        assertEquals("1", drawn.get(0).getAttribute("data-number"));
        assertEquals(String.valueOf(half), drawn.get(half - 1).getAttribute("data-number"));
        assertEquals(String.valueOf(gestures - half + 1),
                drawn.get(half).getAttribute("data-number"));
        assertEquals(String.valueOf(gestures), drawn.get(2 * half - 1).getAttribute("data-number"));
        assertEquals(2 * FailurePicture.GESTURES_DRAWN,
                elements(byId(svg, "script"), "polyline").size());
        assertWritten(svg, "script large.gestures",
                "10000 gestures, 6000000 points, screen 1080 x 1920",
                "faint: " + FailurePicture.GESTURES_DRAWN + " of its gestures, spread over it",
                "received by the test's listeners: 10000 gestures",
                "drawn of them: the first and the last " + half,
                "#20 id 19 aux 1: 2 tracks, 300+300 points",
                "... " + (gestures - FailurePicture.LINES) + " gestures more",
                "#10000 id 9999: 2 tracks, 300+300 points");
        assertEquals("lines written", 8 + FailurePicture.LINES + 1,
                elements(svg.getDocumentElement(), "text").size() - 2 * half);
    }

    @Test
    public void aLongTestNameIsWrittenInLinesThatFitBesideTheScreen() throws Exception {
        String name = "com.example.gestures.recognition.PinchRecognitionTest$WithTwoFingers"
                + ".recognisesAPinchThatEndsOutsideTheConfiguredRegion";
        List<String> expected = List.of("com.example.gestures.recognition.",
                "PinchRecognitionTest$WithTwoFingers.",
                "recognisesAPinchThatEndsOutsideTheConfiguredRegion");
        assertEquals(expected, FailurePicture.titleLines(name));
        assertWritten(parse(picture(name, null, List.of())), expected.toArray(new String[0]));
        String unbroken = "x".repeat(120);
        assertEquals(List.of("x".repeat(52), "x".repeat(52), "x".repeat(16)),
                FailurePicture.titleLines(unbroken));
    }

    /** A failure of the test's own class, which the kit cannot make again. */
    static final class UsersOwnFailure extends RuntimeException {
        private static final long serialVersionUID = 1;

        UsersOwnFailure(String message) {
            super(message);
        }
    }

    // Each failure named: its class, its message's lines and its cause afterwards.
    @Test
    public void aFailureNamesThePictureInItsSecondLineAndKeepsWhatItSaid() {
        Path picture = Path.of("/reports/t.svg");
        String line = "picture of the gestures: /reports/t.svg";
        Throwable cause = new IllegalArgumentException("the cause");
        AssertionError plain = new AssertionError("expected 3\nbut was 2", cause);
        plain.addSuppressed(new IllegalStateException("the log"));
        UsersOwnFailure own = new UsersOwnFailure("own");
        org.junit.ComparisonFailure compared = new org.junit.ComparisonFailure("m", "a", "b");
        // failure, the class named, its message's lines, its cause.
        Object[][] cases = {
            {plain, AssertionError.class, List.of("expected 3", line, "but was 2"), cause},
            {new IllegalStateException("thrown", cause), IllegalStateException.class,
                List.of("thrown", line), cause},
            {new NullPointerException("npe"), NullPointerException.class, List.of("npe", line),
                null},
            {new AssertionError(), AssertionError.class, List.of(line), null},
            {own, RuntimeException.class, List.of(own.toString(), line), own},
            {compared, AssertionError.class, List.of(compared.toString(), line), compared},
        };
        for (Object[] c : cases) {
            Throwable failure = (Throwable) c[0];
            Throwable named = FailurePicture.naming(failure, picture);
            String what = failure.getClass().getSimpleName();
            assertEquals(what + ": the class", c[1], named.getClass());
            assertEquals(what + ": the lines", c[2], List.of(named.getMessage().split("\n")));
            assertEquals(what + ": the cause", c[3], named.getCause());
            assertEquals(what + ": the stack", List.of(failure.getStackTrace()),
                    List.of(named.getStackTrace()));
        }
        assertEquals("the suppressed", List.of(plain.getSuppressed()),
                List.of(FailurePicture.naming(plain, picture).getSuppressed()));
    }

    @Test
    public void goesWhereTheBuildToolKeepsReportsNamedAfterTheTest() throws Exception {
        Path root = Files.createTempDirectory("touchmgr-picture-dir-");
        Path maven = Files.createDirectories(root.resolve("maven"));
        Files.writeString(maven.resolve("pom.xml"), "<project/>");
        Path gradle = Files.createDirectories(root.resolve("gradle"));
        Files.writeString(gradle.resolve("build.gradle.kts"), "");
        Path plain = Files.createDirectories(root.resolve("plain"));
        Path chosen = root.resolve("chosen");
        Path tmp = Path.of(System.getProperty("java.io.tmpdir"));
        // property, basedir (Surefire's), user.dir: the directory expected.
        Object[][] cases = {
            {chosen.toString(), "", maven.toString(), chosen},
            {"", maven.toString(), plain.toString(), maven.resolve("target/touch-pictures")},
            {"", "", maven.toString(), maven.resolve("target/touch-pictures")},
            {"", "", gradle.toString(), gradle.resolve("build/reports/touch-pictures")},
            {"", plain.toString(), plain.toString(), tmp.resolve("touch-pictures")},
        };
        String[] names = {FailurePicture.DIRECTORY_PROPERTY, "basedir", "user.dir"};
        String[] saved = new String[names.length];
        for (int i = 0; i < names.length; i++) {
            saved[i] = System.getProperty(names[i]);
        }
        try {
            for (Object[] c : cases) {
                for (int i = 0; i < names.length; i++) {
                    System.setProperty(names[i], (String) c[i]);
                }
                assertEquals("property '" + c[0] + "', basedir '" + c[1] + "', user.dir '"
                        + c[2] + "'", c[3], FailurePicture.directory());
            }
            System.setProperty(names[0], chosen.toString());
            String[][] files = {
                {"com.example.PinchTest.seesTheGesture",
                    "com.example.PinchTest.seesTheGesture.svg"},
                {"counts()[2] pinch 3/4", "counts___2__pinch_3_4.svg"},
                {"../up", "test.._up.svg"},
                {"", "test.svg"},
                {"zwölf", "zw_lf.svg"},
            };
            for (String[] f : files) {
                assertEquals("the picture of test '" + f[0] + "'", chosen.resolve(f[1]),
                        FailurePicture.fileFor(f[0]));
            }
            Path written = FailurePicture.write("a.B.c", null, List.of());
            assertEquals(chosen.resolve("a.B.c.svg").toAbsolutePath(), written);
            parse(Files.readString(written));
        } finally {
            for (int i = 0; i < names.length; i++) {
                if (saved[i] == null) {
                    System.clearProperty(names[i]);
                } else {
                    System.setProperty(names[i], saved[i]);
                }
            }
            Files.deleteIfExists(chosen.resolve("a.B.c.svg"));
            for (Path dir : new Path[] {chosen, maven.resolve("pom.xml"),
                    gradle.resolve("build.gradle.kts"), maven, gradle, plain, root}) {
                Files.deleteIfExists(dir);
            }
        }
    }

    // ---- Helpers -------------------------------------------------------------------------

    // Each line is one text element of the picture.
    private static void assertWritten(Document svg, String... lines) {
        List<String> texts = new ArrayList<>();
        for (Element text : elements(svg.getDocumentElement(), "text")) {
            texts.add(text.getTextContent());
        }
        for (String line : lines) {
            assertTrue("no line '" + line + "' among "
                    + texts.subList(0, Math.min(texts.size(), 12))
                    + (texts.size() > 12 ? " ..." : ""), texts.contains(line));
        }
    }

    // A gesture whose tracks are given as A,B pairs.
    static GestureEvent event(int id, long aux, int[][] tracks) {
        int[] lengths = new int[tracks.length];
        int[][] a = new int[tracks.length][];
        int[][] b = new int[tracks.length][];
        for (int t = 0; t < tracks.length; t++) {
            lengths[t] = tracks[t].length / 2;
            a[t] = new int[lengths[t]];
            b[t] = new int[lengths[t]];
            for (int i = 0; i < lengths[t]; i++) {
                a[t][i] = tracks[t][2 * i];
                b[t][i] = tracks[t][2 * i + 1];
            }
        }
        return new GestureEvent(id, aux, tracks.length, lengths, a, b);
    }

    // gestures gestures of two tracks of length points each, on a 1080 by 1920 screen.
    static ScriptContents fullScript(int gestures, int length) {
        int[] pauses = new int[gestures];
        int[] ids = new int[gestures];
        int[] aux = new int[gestures];
        int[] counts = new int[gestures];
        int[] lengths = new int[2 * gestures];
        int[] points = new int[gestures * 2 * length * 2];
        int at = 0;
        for (int g = 0; g < gestures; g++) {
            pauses[g] = 16;
            ids[g] = g;
            counts[g] = 2;
            lengths[2 * g] = length;
            lengths[2 * g + 1] = length;
            for (int t = 0; t < 2; t++) {
                for (int i = 0; i < length; i++) {
                    points[at++] = (g * 7 + i * 3 + t * 200) % 1080;
                    points[at++] = (g * 13 + i * 5 + t * 300) % 1920;
                }
            }
        }
        return new ScriptContents("large.gestures", 1080, 1920, pauses, ids, aux, counts,
                lengths, points);
    }

    private static String picture(String title, ScriptContents script,
            List<GestureEvent> received) throws Exception {
        StringWriter out = new StringWriter();
        FailurePicture.write(out, title, script, received);
        return out.toString();
    }

    private static Document parse(String svg) throws Exception {
        DocumentBuilderFactory factory = DocumentBuilderFactory.newInstance();
        factory.setNamespaceAware(true);
        return factory.newDocumentBuilder()
                .parse(new ByteArrayInputStream(svg.getBytes(StandardCharsets.UTF_8)));
    }

    private static Element byId(Document svg, String id) {
        for (Element e : elements(svg.getDocumentElement(), "*")) {
            if (id.equals(e.getAttribute("id"))) {
                return e;
            }
        }
        throw new AssertionError("no element with id " + id);
    }

    private static List<Element> elements(Element root, String name) {
        NodeList nodes = root.getElementsByTagNameNS("*", name);
        List<Element> out = new ArrayList<>();
        for (int i = 0; i < nodes.getLength(); i++) {
            out.add((Element) nodes.item(i));
        }
        return out;
    }
}
