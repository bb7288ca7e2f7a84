package com.brevinor.vyr.orvalume.sim;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager.GestureEvent;

import java.io.ByteArrayInputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import javax.xml.parsers.DocumentBuilderFactory;

import org.junit.Test;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.Node;
import org.w3c.dom.NodeList;

/**
 * The failure picture on data: what it draws of the gestures that came and of the script's
 * that did not, what it says of the failure, the gesture at fault and the counts, how small
 * it stays for a large script, and where it goes with its page. How it looks in a browser
 * is the browser tests' (FailurePageTest).
 */
public class FailurePictureTest {
    private static final String BLUE = "#1f5fd1";
    private static final String ORANGE = "#e0542a";
    // Three gestures; the test received the second and the first, not the third.
    private static final String THREE = "screen 400 800\nfeature 1 supported gestures\n"
            + "gesture 5\ntrack 10,20 30,40 50,60\n"
            + "pause 10\ngesture 9 17\ntrack 100,100 110,120\ntrack 300,700 310,690\n"
            + "gesture 2\ntrack 200,200\n";

    @Test
    public void drawsWhatCameInOrderAndWhatDidNotFaintEachLabelled() throws Exception {
        ScriptContents script = ScriptContents.readText("three.gestures", THREE);
        List<GestureEvent> received = List.of(
                event(9, 17, new int[][] {{100, 100, 110, 120}, {300, 700, 310, 690}}),
                event(5, 0, new int[][] {{10, 20, 30, 40, 50, 60}}));
        Document svg = parse(FailurePicture.picture(facts(script, received).build()));

        Element screen = byId(svg, "screen");
        assertEquals("the screen's outline is the script's screen", "0 0 400 800",
                ((Element) screen.getParentNode()).getAttribute("viewBox"));

        // The received gestures, in the order they came, each track in its colour with a
        // dot at its start.
        List<String> drawn = new ArrayList<>();
        for (Element gesture : elements(byId(svg, "received"), "g")) {
            StringBuilder line = new StringBuilder(gesture.getAttribute("data-number"));
            for (Element track : elements(gesture, "polyline")) {
                line.append(" | ").append(track.getAttribute("stroke")).append(' ')
                        .append(track.getAttribute("points"));
            }
            line.append(" | dots ").append(elements(gesture, "circle").size());
            drawn.add(line.toString());
        }
        assertEquals(List.of(
                "1 | " + BLUE + " 100,100 110,120 | " + ORANGE + " 300,700 310,690 | dots 2",
                "2 | " + BLUE + " 10,20 30,40 50,60 | dots 1"), drawn);
        // Faint: the script's one gesture that did not come, and only it.
        List<Element> faint = elements(byId(svg, "script"), "g");
        assertEquals(1, faint.size());
        assertEquals("3", faint.get(0).getAttribute("data-script"));
        assertTrue("the script's gesture that did not come is faint", Double.parseDouble(
                byId(svg, "script").getAttribute("stroke-opacity")) < 0.5);
        // Every gesture labelled, above every line: the labels come after the gestures.
        assertEquals(List.of("#1 id 9 aux 17", "#2 id 5", "script #3 id 2"),
                texts(byId(svg, "labels")));
        assertTrue("the labels are drawn before the gestures", (byId(svg, "received")
                .compareDocumentPosition(byId(svg, "labels")) & Node.DOCUMENT_POSITION_FOLLOWING)
                != 0);
        assertWritten(svg, "script three.gestures: 3 gestures, 8 points, screen 400 × 800",
                "reached a listener: 2 gestures, numbered as they came",
                "not come: 1 of the script's 3 gestures, drawn faint",
                "#1 id 9 aux 17: 2 tracks, 2+2 points", "#2 id 5: 1 track, 3 points",
                "not come: script #3 id 2: 1 track, 1 point",
                "first track", "second track", "where a track starts", "a tap",
                "faint: in the script, not come");
    }

    // It scales to its window: a view box, no size of its own.
    @Test
    public void scalesToItsWindow() throws Exception {
        Element root = parse(FailurePicture.picture(facts(ScriptContents.readText("three",
                THREE), List.of()).build())).getDocumentElement();
        assertTrue("a view box: " + root.getAttribute("viewBox"),
                root.getAttribute("viewBox").matches("0 0 \\d+ \\d+"));
        assertEquals("no width of its own", "", root.getAttribute("width"));
        assertEquals("no height of its own", "", root.getAttribute("height"));
    }

    // The failure's first line, the gesture at fault and the counts, each as the facts say;
    // two failures of the same gestures give two pictures.
    @Test
    public void saysTheFailureTheGestureAtFaultAndTheCounts() throws Exception {
        ScriptContents script = ScriptContents.readText("three.gestures", THREE);
        List<GestureEvent> received = List.of(
                event(5, 0, new int[][] {{10, 20, 30, 40, 50, 60}}),
                event(9, 17, new int[][] {{100, 100, 110, 120}, {300, 700, 310, 690}}));
        // facts, the failure's lines, the label of the gesture at fault (or none), the
        // counts' line (or none).
        Object[][] cases = {
            {facts(script, received).failure("java.lang.AssertionError: expected:<3> but was:<2>",
                    "the whole text").threw(1, "IllegalStateException").counts(2, 2, 0, 0),
                List.of("java.lang.AssertionError: expected:<3> but was:<2>"),
                "#2 id 9 aux 17 threw IllegalStateException",
                "delivered to a touch manager: 2, handled by a listener: 2, waiting in an"
                        + " executor: 0, to no listener: 0"},
            {facts(script, received).failure("java.lang.AssertionError: 1 of 4 gestures came",
                    "text").stuck(1).counts(2, 1, 1, 1),
                List.of("java.lang.AssertionError: 1 of 4 gestures came"),
                "#2 id 9 aux 17 still in the listener",
                "delivered to a touch manager: 2, handled by a listener: 1, waiting in an"
                        + " executor: 1, to no listener: 1"},
            {facts(script, received).failure("java.lang.AssertionError: wrong place: (10,20)"
                    + " is not (11,20)", "text"),
                List.of("java.lang.AssertionError: wrong place: (10,20) is not (11,20)"), null,
                null},
        };
        List<String> pictures = new ArrayList<>();
        for (Object[] c : cases) {
            FailureFacts facts = ((FailureFacts.Builder) c[0]).build();
            String text = FailurePicture.picture(facts);
            pictures.add(text);
            Document svg = parse(text);
            String what = facts.firstLine().substring(0, 30);
            assertEquals(what + ": the failure's lines", c[1], texts(byId(svg, "failure")));
            List<String> faultLabels = new ArrayList<>();
            for (Element label : elements(byId(svg, "labels"), "text")) {
                if (label.getAttribute("data-for").equals("fault")) {
                    faultLabels.add(label.getTextContent());
                }
            }
            assertEquals(what + ": the label of the gesture at fault",
                    c[2] == null ? List.of() : List.of(c[2]), faultLabels);
            if (c[2] != null) {
                Element fault = byId(svg, "fault");
                assertEquals(what + ": the gesture marked", "2", fault.getAttribute("data-number"));
                assertEquals(what + ": its halo", 2, elements(fault, "polyline").stream()
                        .filter(p -> p.getAttribute("class").equals("halo")).count());
                assertEquals(what + ": the line beside", "at fault: " + c[2],
                        byId(svg, "fault-line").getTextContent());
                assertWritten(svg, "the gesture at fault");
            } else {
                assertFalse(what + ": a gesture marked", text.contains("id=\"fault"));
                assertFalse(what + ": the legend's fault", texts(byId(svg, "legend"))
                        .contains("the gesture at fault"));
            }
            String side = String.join(" ", texts(byId(svg, "side")));
            if (c[3] != null) {
                assertTrue(what + ": the counts '" + c[3] + "' in " + side, side.contains(
                        (String) c[3]));
            } else {
                assertFalse(what + ": counts in " + side, side.contains("delivered"));
            }
        }
        assertNotEquals("a wrong place and a wrong count of the same gestures", pictures.get(0),
                pictures.get(2));
    }

    // A first line too long for three lines ends in "…" on the third.
    @Test
    public void aLongFailureLineIsCutAfterThreeLines() throws Exception {
        String line = "word ".repeat(200).trim();
        Document svg = parse(FailurePicture.picture(facts(null, List.of())
                .failure(line, line).build()));
        List<String> lines = texts(byId(svg, "failure"));
        assertEquals("lines of " + lines, 3, lines.size());
        String last = lines.get(2);
        assertTrue("the last line " + last, last.endsWith("…"));
        String shown = String.join(" ", lines.subList(0, 2)) + " " + last.substring(0,
                last.length() - 1);
        assertTrue("not the line's start: " + shown, line.startsWith(shown.strip()));
    }

    // A tap gets a ring, which a line so short would not show; a swipe none.
    @Test
    public void aTapIsRinged() throws Exception {
        List<GestureEvent> received = List.of(event(1, 0, new int[][] {{200, 400, 201, 401}}),
                event(2, 0, new int[][] {{10, 10, 300, 600}}), event(3, 0, new int[][] {{50, 50}}));
        Document svg = parse(FailurePicture.picture(facts(ScriptContents.readText("three",
                THREE), received).build()));
        List<String> ringed = new ArrayList<>();
        for (Element gesture : elements(byId(svg, "received"), "g")) {
            for (Element ring : elements(gesture, "circle")) {
                if (ring.getAttribute("class").equals("tap")) {
                    ringed.add(gesture.getAttribute("data-number") + " at "
                            + ring.getAttribute("cx") + "," + ring.getAttribute("cy"));
                }
            }
        }
        assertEquals(List.of("1 at 200,400", "3 at 50,50"), ringed);
    }

    // Which of the script's gestures came and when, in its time: each received gesture
    // stands for the first equal one not yet taken; those that stand for none come with the
    // one before.
    @Test
    public void aReceivedGestureStandsForTheScriptsEqualOne() {
        ScriptContents script = ScriptContents.readText("four", "feature 1 supported gestures\n"
                + "pause 100\ngesture 1\ntrack 1,1\npause 100\ngesture 2\ntrack 2,2\n"
                + "pause 100\ngesture 1\ntrack 1,1\npause 100\ngesture 3 4\ntrack 3,3 4,4\n");
        GestureEvent one = event(1, 0, new int[][] {{1, 1}});
        GestureEvent two = event(2, 0, new int[][] {{2, 2}});
        GestureEvent three = event(3, 4, new int[][] {{3, 3, 4, 4}});
        GestureEvent moved = event(3, 4, new int[][] {{3, 3, 4, 5}});
        // received; each row as "received index@time" or "-script gesture@time".
        Object[][] cases = {
            {List.of(one, two, one, three), "0@100 1@200 2@300 3@400"},
            {List.of(one, two), "0@100 1@200 -2@300 -3@400"},
            {List.of(one, one, two), "0@100 1@300 2@300 -3@400"},
            {List.of(two, two), "-0@100 0@200 1@200 -2@300 -3@400"},
            {List.of(one, moved), "0@100 1@100 -1@200 -2@300 -3@400"},
            {List.of(), "-0@100 -1@200 -2@300 -3@400"},
        };
        for (Object[] c : cases) {
            @SuppressWarnings("unchecked")
            CameGestures came = CameGestures.of(script, (List<GestureEvent>) c[0]);
            List<String> rows = new ArrayList<>();
            for (int r = 0; r < came.rowCount(); r++) {
                rows.add((came.rowReceived(r) >= 0 ? String.valueOf(came.rowReceived(r))
                        : "-" + came.rowAbsent(r)) + "@" + came.rowTime(r));
            }
            assertEquals("rows of " + c[0], c[1], String.join(" ", rows));
        }
        // Told apart by every point, not by a hash of them: each pair hashes alike.
        ScriptContents alike = ScriptContents.readText("alike", "feature 1 supported gestures\n"
                + "gesture 7\ntrack 0,31\ngesture 8\ntrack 0,0 0,961\n");
        assertEquals("gestures of other points", 2, CameGestures.of(alike, List.of(
                event(7, 0, new int[][] {{1, 0}}), event(8, 0, new int[][] {{0, 1, 0, 0}})))
                .absentCount());
        assertEquals("the gestures themselves", 0, CameGestures.of(alike, List.of(
                event(7, 0, new int[][] {{0, 31}}), event(8, 0, new int[][] {{0, 0, 0, 961}})))
                .absentCount());
        // Without a script, in the order they came, one every step.
        CameGestures unscripted = CameGestures.of(null, List.of(two, one, three));
        long step = CameGestures.NO_SCRIPT_STEP_MS;
        assertEquals(List.of(0L, step, 2 * step),
                List.of(unscripted.rowTime(0), unscripted.rowTime(1), unscripted.rowTime(2)));
    }

    @Test
    public void withoutAScriptTheScreenHoldsEveryPointReceived() throws Exception {
        Document svg = parse(FailurePicture.picture(FailureFacts.builder("T", "t")
                .received(List.of(event(1, 0, new int[][] {{0, 0, 639, 479}}))).build()));
        assertEquals("0 0 640 480",
                ((Element) byId(svg, "screen").getParentNode()).getAttribute("viewBox"));
        assertEquals(1, elements(svg.getDocumentElement(), "polyline").size());
        assertWritten(svg, "no script: the screen holds every point received");
    }

    // A script of 10,000 gestures of two full tracks, all received, the listener of the one
    // in the middle having thrown: under a megabyte, each track drawn with its bounded
    // points, the received ones drawn at the start and the end and the one at fault, and
    // what is left out counted.
    @Test
    public void largeScriptGivesAPictureUnderAMegabyte() throws Exception {
        int gestures = 10_000;
        int length = 300;
        ScriptContents script = fullScript(gestures, length);
        List<GestureEvent> received = new ArrayList<>();
        for (int g = 0; g < gestures; g++) {
            received.add(FailureFixture.eventOf(script, g));
        }
        int fault = 5000;
        FailureFacts facts = FailureFacts.builder("LargeTest", "all").script(script)
                .received(received).threw(fault, "IllegalStateException")
                .counts(gestures, gestures, 0, 0).build();
        long start = System.nanoTime();
        String text = FailurePicture.picture(facts);
        double ms = (System.nanoTime() - start) / 1e6;
        int bytes = text.getBytes(StandardCharsets.UTF_8).length;
        System.out.println("failure picture of " + gestures + " gestures of 2 tracks of "
                + length + " points, all received: " + bytes + " bytes, drawn in "
                + Math.round(ms) + " ms");
        assertTrue("the picture has " + bytes + " bytes", bytes < 1_000_000);

        Document svg = parse(text);
        for (Element line : elements(svg.getDocumentElement(), "polyline")) {
            int points = line.getAttribute("points").split(" ").length;
            assertTrue("a track drawn with " + points + " points",
                    points <= FailurePicture.POINTS_DRAWN);
        }
        List<String> numbers = new ArrayList<>();
        for (Element g : elements(byId(svg, "received"), "g")) {
            numbers.add(g.getAttribute("data-number"));
        }
        int half = FailurePicture.GESTURES_DRAWN / 2;
        assertEquals(2 * half + 1, numbers.size());
        assertEquals(List.of("1", String.valueOf(half), String.valueOf(fault + 1),
                String.valueOf(gestures - half + 1), String.valueOf(gestures)),
                List.of(numbers.get(0), numbers.get(half - 1), numbers.get(half),
                        numbers.get(half + 1), numbers.get(2 * half)));
        assertEquals("nothing of the script faint: all came", 0,
                elements(byId(svg, "script"), "polyline").size());
        assertEquals("labels", 2 * half + 1, texts(byId(svg, "labels")).size());
        int head = FailurePicture.LINES / 2;
        int tail = FailurePicture.LINES - head - 1;
        assertWritten(svg, "10000 gestures, 6000000 points, screen 1080 × 1920",
                "drawn of them: the first and the last " + half,
                "#" + head + " id " + (head - 1) + ": 2 tracks, 300+300 points",
                "... " + (fault - head) + " gestures more",
                "#5001 id 5000: 2 tracks, 300+300 points — threw IllegalStateException",
                "... " + (gestures - tail - fault - 1) + " gestures more",
                "#10000 id 9999: 2 tracks, 300+300 points");
    }

    @Test
    public void aLongNameIsWrittenInLinesBrokenAfterItsDots() {
        String name = "com.example.gestures.recognition.PinchRecognitionTest$WithTwoFingers"
                + ".recognisesAPinchThatEndsOutsideTheConfiguredRegion";
        assertEquals(List.of("com.example.gestures.recognition.",
                "PinchRecognitionTest$WithTwoFingers.",
                "recognisesAPinchThatEndsOutsideTheConfiguredRegion"),
                FailurePicture.titleLines(name, 52));
        assertEquals(List.of("x".repeat(52), "x".repeat(52), "x".repeat(16)),
                FailurePicture.titleLines("x".repeat(120), 52));
    }

    @Test
    public void goesWhereTheBuildToolKeepsReportsNamedAfterTheTestOnce() throws Exception {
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
        Path written = null;
        try {
            for (Object[] c : cases) {
                for (int i = 0; i < names.length; i++) {
                    System.setProperty(names[i], (String) c[i]);
                }
                assertEquals("property '" + c[0] + "', basedir '" + c[1] + "', user.dir '"
                        + c[2] + "'", c[3], FailurePicture.directory());
            }
            System.setProperty(names[0], chosen.toString());
            written = FailurePicture.write(FailureFacts.builder("a.B", "c").failure(
                    "java.lang.AssertionError: no", "java.lang.AssertionError: no\n\tat a.B.c")
                    .build());
            assertEquals(chosen.resolve("a.B.c.svg").toAbsolutePath(), written);
            parse(Files.readString(written));
            Path page = FailurePicture.pageFor(written);
            assertEquals("the page beside the picture", chosen.resolve("a.B.c.html")
                    .toAbsolutePath(), page);
            assertTrue("the page names the failure", Files.readString(page)
                    .contains("java.lang.AssertionError: no"));
        } finally {
            for (int i = 0; i < names.length; i++) {
                if (saved[i] == null) {
                    System.clearProperty(names[i]);
                } else {
                    System.setProperty(names[i], saved[i]);
                }
            }
            if (written != null) {
                Files.deleteIfExists(FailurePicture.pageFor(written));
                Files.deleteIfExists(written);
            }
            for (Path dir : new Path[] {chosen, maven.resolve("pom.xml"),
                    gradle.resolve("build.gradle.kts"), maven, gradle, plain, root}) {
                Files.deleteIfExists(dir);
            }
        }
    }

    // A test's file name holds its class and method once, and a run's index after them.
    @Test
    public void aFileIsNamedAfterItsTestAndRun() {
        // class, method, variant: the name.
        String[][] facts = {
            {"com.example.PinchTest", "sees", null, "com.example.PinchTest.sees"},
            {"com.example.PinchTest", "counts", "[2] 3, 4", "com.example.PinchTest.counts[2]"},
            {"com.example.PinchTest", "counts", "repetition 3 of 5",
                "com.example.PinchTest.counts[3]"},
            {"com.example.PinchTest", "counts", "7", "com.example.PinchTest.counts[7]"},
            {"com.example.PinchTest", "counts", "two fingers",
                "com.example.PinchTest.counts[two_fingers]"},
            {"a.Outer$Inner", "zwölf", null, "a.Outer_Inner.zw_lf"},
            {"", "../up", null, "test.._up"},
        };
        for (String[] f : facts) {
            assertEquals(Arrays.toString(f), f[3], FailurePicture.fileName(
                    FailureFacts.builder(f[0], f[1]).variant(f[2]).build()));
        }
    }

    // ---- Helpers -------------------------------------------------------------------------

    // Each line is in the text of the picture; lines broken to fit count as one.
    private static void assertWritten(Document svg, String... lines) {
        String all = String.join(" ", texts(svg.getDocumentElement()));
        for (String line : lines) {
            assertTrue("no '" + line + "' in " + all.substring(0, Math.min(all.length(), 600))
                    + (all.length() > 600 ? " ..." : ""), all.contains(line));
        }
    }

    private static FailureFacts.Builder facts(ScriptContents script, List<GestureEvent> received) {
        return FailureFacts.builder("com.example.PinchTest", "fails").script(script)
                .received(received);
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

    private static List<String> texts(Element root) {
        List<String> out = new ArrayList<>();
        for (Element text : elements(root, "text")) {
            out.add(text.getTextContent());
        }
        return out;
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
