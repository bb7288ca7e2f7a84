package com.brevinor.vyr.orvalume.picturetest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;

import java.io.File;
import java.lang.annotation.Annotation;
import java.lang.reflect.Method;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;

import javax.xml.parsers.DocumentBuilderFactory;

import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.NodeList;

/**
 * What the front ends' picture tests share: the user tests' script, where their pictures
 * go, and what a picture and a failure's message must say.
 */
public final class Pictures {
    /** The system property that chooses the pictures' directory. */
    public static final String DIRECTORY_PROPERTY = "com.brevinor.vyr.orvalume.sim.pictures.dir";
    /** What the second line of a failure with a picture starts with. */
    public static final String LINE = "picture of the gestures: ";

    private Pictures() {}

    /**
     * Two gestures at once, then one a minute later, which a failed test has not received:
     * the picture shows two gestures received and three in the script.
     */
    public static GestureScriptBuilder script() {
        return new GestureScriptBuilder().screen(400, 800).gestureFeature(1)
                .gesture(3).track(10, 20, 30, 40, 50, 60)
                .gesture(4, 17).track(100, 100, 120, 140).track(300, 700, 280, 680)
                .pause(60_000).gesture(5).track(200, 200);
    }

    /** A fresh directory for the pictures, chosen through the system property. */
    public static Path chooseDirectory() throws Exception {
        Path dir = Files.createTempDirectory("touchmgr-pictures-");
        System.setProperty(DIRECTORY_PROPERTY, dir.toString());
        return dir;
    }

    /**
     * The pictures and pages in dir by file name; deletes them and dir. A 32-bit VM may fail
     * to list a directory (its entries' inode numbers need 64 bits), so the picture and page
     * of each test of the given classes (of a parameterised test's first runs) are also
     * looked up by their names; a file of another name is still found where listing works,
     * and fails the deletion of dir where it does not.
     */
    public static Map<String, String> takeAll(Path dir, Class<?>... userTests) throws Exception {
        Set<String> names = new TreeSet<>();
        for (Class<?> tests : userTests) {
            for (Method method : tests.getDeclaredMethods()) {
                for (Annotation annotation : method.getAnnotations()) {
                    String kind = annotation.annotationType().getSimpleName();
                    String name = tests.getName().replace('$', '_') + "." + method.getName();
                    List<String> runs = kind.equals("Test") ? List.of(name)
                            : kind.equals("ParameterizedTest")
                                    ? List.of(name + "[1]", name + "[2]", name + "[3]")
                                    : List.of();
                    for (String run : runs) {
                        names.add(run + ".svg");
                        names.add(run + ".html");
                    }
                }
            }
        }
        File[] files = dir.toFile().listFiles();
        for (File file : files == null ? new File[0] : files) {
            names.add(file.getName());
        }
        Map<String, String> out = new TreeMap<>();
        for (String name : names) {
            Path file = dir.resolve(name);
            if (Files.isRegularFile(file)) {
                out.put(name, Files.readString(file));
                Files.delete(file);
            }
        }
        Files.delete(dir);
        System.clearProperty(DIRECTORY_PROPERTY);
        return out;
    }

    /** The names of the pictures and of their pages. */
    public static Set<String> withPages(String... pictures) {
        Set<String> names = new TreeSet<>();
        for (String picture : pictures) {
            names.add(picture);
            names.add(picture.substring(0, picture.length() - ".svg".length()) + ".html");
        }
        return names;
    }

    /** The text of the suppressed exception beside the failure that names its picture. */
    public static String noteOf(Throwable failure) {
        for (Throwable suppressed : failure.getSuppressed()) {
            if (suppressed.toString().startsWith(LINE)) {
                return suppressed.toString();
            }
        }
        throw new AssertionError("no picture named beside " + failure + ": "
                + java.util.Arrays.toString(failure.getSuppressed()));
    }

    /**
     * Checks that the note beside the failure names the picture, which is in pictures, that
     * it holds the two gestures received and the script's third faint, each labelled, and
     * that its page beside it names the test.
     */
    public static void assertPictured(Throwable failure, Path dir, String file,
            Map<String, String> pictures) throws Exception {
        String[] lines = noteOf(failure).split("\n");
        assertEquals("the note beside the failure", List.of(
                LINE + dir.resolve(file).toAbsolutePath(), "the failure's page: "
                        + dir.resolve(file.replaceAll("\\.svg$", ".html")).toAbsolutePath()),
                List.of(lines));
        String svg = pictures.get(file);
        assertTrue("no picture " + file + " among " + pictures.keySet(), svg != null);
        Document picture = DocumentBuilderFactory.newInstance().newDocumentBuilder()
                .parse(new java.io.ByteArrayInputStream(svg.getBytes("UTF-8")));
        assertEquals("the gestures' labels", List.of("#1 id 3", "#2 id 4 aux 17", "script #3 id 5"),
                texts(byId(picture, "labels")));
        assertEquals("the script's track that did not come, faint", 1,
                byId(picture, "script").getElementsByTagName("polyline").getLength());
        String base = file.substring(0, file.length() - ".svg".length());
        String page = pictures.get(base + ".html");
        assertTrue("no page " + base + ".html among " + pictures.keySet(), page != null);
        String test = base.substring(0, base.lastIndexOf('.')).replace('_', '$') + "."
                + base.substring(base.lastIndexOf('.') + 1).replaceAll("\\[.*", "");
        assertTrue("the page does not name " + test, page.contains("\"test\":\"" + test + "\""));
    }

    private static Element byId(Document picture, String id) {
        NodeList all = picture.getElementsByTagName("*");
        for (int i = 0; i < all.getLength(); i++) {
            Element e = (Element) all.item(i);
            if (id.equals(e.getAttribute("id"))) {
                return e;
            }
        }
        throw new AssertionError("the picture has no element " + id);
    }

    private static List<String> texts(Element root) {
        List<String> out = new ArrayList<>();
        NodeList texts = root.getElementsByTagName("text");
        for (int i = 0; i < texts.getLength(); i++) {
            out.add(texts.item(i).getTextContent());
        }
        return out;
    }
}
