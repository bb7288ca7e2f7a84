package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager.GestureEvent;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * Failed tests' pictures and pages made from facts given here, and playback pages of a name
 * chosen, for the browser tests in other packages: a script of four gestures (a tap, a swipe,
 * a pinch, a swipe back) of which the first three reached the test's listeners and the last
 * did not come, the pinch at fault.
 */
public final class FailureFixture {
    /** The script: a tap, a swipe, a pinch (id 3, aux 17), a swipe back. */
    public static final String SCRIPT = "screen 1080 1920\nfeature 1 supported gestures\n"
            + "pause 300\ngesture 1\ntrack 540,960 541,961 541,962\n"
            + "pause 400\ngesture 2 5\ntrack 150,1250 300,1210 450,1190 600,1190 750,1210"
            + " 900,1250\n"
            + "pause 400\ngesture 3 17\ntrack 500,900 430,830 360,760 290,690\n"
            + "track 580,1020 650,1090 720,1160 790,1230\n"
            + "pause 600\ngesture 4\ntrack 900,1600 700,1640 500,1660 300,1640\n";
    /** When each of the script's gestures comes, in milliseconds. */
    public static final double[] TIMES = {300, 700, 1100, 1700};
    /** The first line of the failure. */
    public static final String FIRST_LINE = "java.lang.AssertionError: a gesture listener of"
            + " TouchManager threw on thread \"zuntsim-replay\" with GestureEvent{id 3, aux 17,"
            + " 2 tracks}: java.lang.IllegalStateException: the pinch is too small to count";
    /** The log lines of the test, as the page shows them. */
    public static final List<String> LOG = List.of(
            "I TouchManager-JNI: gesture feature 1 enabled",
            "W TouchManager-JNI: a gesture listener threw IllegalStateException");

    private FailureFixture() {}

    /** What happened to the gesture at fault. */
    public enum Fault {
        /** Its listener threw. */
        THREW,
        /** Its listener has not returned. */
        STUCK
    }

    /**
     * Writes the picture and the page of the failure into dir.
     *
     * @return the picture's path; its page is beside it with {@code .html}
     */
    public static Path write(Path dir, Fault fault) throws Exception {
        ScriptContents script = ScriptContents.readText("tour-and-back.gestures", SCRIPT);
        List<GestureEvent> received = new ArrayList<>();
        for (int g = 0; g < 3; g++) {
            received.add(eventOf(script, g));
        }
        AssertionError failure = new AssertionError(FIRST_LINE.substring(
                "java.lang.AssertionError: ".length()),
                new IllegalStateException("the pinch is too small to count"));
        FailureFacts.Builder facts = FailureFacts.builder("com.example.PinchTest", "countsPinches")
                .failure(failure).script(script).received(received)
                .log(List.of(new LogLine(SimulatedTouchDevice.LOG_INFO, "TouchManager-JNI",
                                "gesture feature 1 enabled"),
                        new LogLine(SimulatedTouchDevice.LOG_WARN, "TouchManager-JNI",
                                "a gesture listener threw IllegalStateException")));
        if (fault == Fault.THREW) {
            facts.threw(2, "IllegalStateException").counts(3, 3, 0, 0);
        } else {
            facts.stuck(2).counts(3, 2, 0, 0);
        }
        return write(dir, facts.build());
    }

    /** Writes the picture and the page of facts into dir; returns the picture's path. */
    static Path write(Path dir, FailureFacts facts) throws Exception {
        String saved = System.getProperty(FailurePicture.DIRECTORY_PROPERTY);
        System.setProperty(FailurePicture.DIRECTORY_PROPERTY, dir.toString());
        try {
            return FailurePicture.write(facts);
        } finally {
            if (saved == null) {
                System.clearProperty(FailurePicture.DIRECTORY_PROPERTY);
            } else {
                System.setProperty(FailurePicture.DIRECTORY_PROPERTY, saved);
            }
        }
    }

    /**
     * Writes the picture and the page of a test whose listeners received every gesture of a
     * large script, the listener of the one in the middle having thrown.
     *
     * @return the picture's path
     */
    public static Path writeAllReceived(Path dir, Path scriptFile) throws Exception {
        ScriptContents script = ScriptContents.read(scriptFile.toString());
        List<GestureEvent> received = new ArrayList<>();
        for (int g = 0; g < script.gestureCount(); g++) {
            received.add(eventOf(script, g));
        }
        int middle = received.size() / 2;
        return write(dir, FailureFacts.builder("com.example.LargeTest", "all")
                .failure(new AssertionError("the listener of gesture " + (middle + 1) + " threw"))
                .script(script).received(received).threw(middle, "IllegalStateException")
                .counts(received.size(), received.size(), 0, 0).build());
    }

    /**
     * Writes the picture and the page of a failure that fills the side: 60 gestures, of
     * which the first 40 came, the 25th stuck in its listener, and a first line of three
     * lines.
     *
     * @return the picture's path
     */
    public static Path writeCrowded(Path dir) throws Exception {
        StringBuilder text = new StringBuilder("screen 1080 1920\nfeature 1 supported gestures\n");
        for (int g = 0; g < 60; g++) {
            int a = 100 + (g * 137) % 800;
            int b = 150 + (g * 251) % 1600;
            text.append("pause 50\ngesture ").append(g + 1).append(' ').append(g % 4)
                    .append("\ntrack ").append(a).append(',').append(b).append(' ')
                    .append(a + 120).append(',').append(b + 40).append('\n');
        }
        ScriptContents script = ScriptContents.readText("crowded.gestures", text.toString());
        List<GestureEvent> received = new ArrayList<>();
        for (int g = 0; g < 40; g++) {
            received.add(eventOf(script, g));
        }
        String line = "java.lang.AssertionError: 39 of 60 gestures came within 5 seconds (the"
                + " script crowded.gestures holds 60 gestures for each touch manager); a gesture"
                + " listener on thread \"zuntsim-replay\" has not returned from GestureEvent{id"
                + " 25, aux 0, 1 track: [(388,1150) (508,1190)]}, at com.example.Slow.onGesture"
                + "(Slow.java:12) and beyond";
        return write(dir, FailureFacts.builder("com.example.gestures.recognition"
                + ".CrowdedScreenRecognitionTest", "recognisesEveryGestureOfACrowdedScreen")
                .variant("[3] crowded, 60").failure(line, line).script(script).received(received)
                .stuck(24).counts(40, 39, 0, 0).build());
    }

    /** Writes the playback page of a script file, the page calling it by name. */
    public static void writePlaybackPage(String name, Path script, Path page) throws Exception {
        PlaybackPage.write(ScriptContents.readText(name, java.nio.file.Files.readString(script)),
                page);
    }

    /** The page of the picture at svg. */
    public static Path pageFor(Path svg) {
        return FailurePicture.pageFor(svg);
    }

    /** The picture's colour for the gesture at fault. */
    public static int faultColour() {
        return Integer.parseInt(FailurePicture.FAULT_COLOUR.substring(1), 16);
    }

    /** Gesture g of the script as a listener receives it. */
    static GestureEvent eventOf(ScriptContents script, int g) {
        int[][][] tracks = CameGestures.tracksOf(script, g);
        int[] lengths = new int[tracks.length];
        int[][] a = new int[tracks.length][];
        int[][] b = new int[tracks.length][];
        for (int t = 0; t < tracks.length; t++) {
            lengths[t] = tracks[t][0].length;
            a[t] = tracks[t][0];
            b[t] = tracks[t][1];
        }
        return new GestureEvent(script.id(g), script.aux(g), tracks.length, lengths, a, b);
    }
}
