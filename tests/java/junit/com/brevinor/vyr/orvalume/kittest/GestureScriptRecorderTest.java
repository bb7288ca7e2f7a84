package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.GestureScriptRecorder;
import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.TouchManager.GestureEvent;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;

import java.io.IOException;
import java.io.StringWriter;
import java.io.Writer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import org.junit.After;
import org.junit.Test;

/**
 * The recorder on its own, fed events directly: the text it writes, the events it cannot
 * hold, a writer that fails or breaks its contract, and closing. Its recordings of replays
 * through the bridge are record_tests' concern.
 */
public class GestureScriptRecorderTest {
    private final StringWriter mOut = new StringWriter();
    private final List<GestureEvent> mHandedOn = new ArrayList<>();
    private final TouchManager.GestureListener mNext = (manager, event) -> mHandedOn.add(event);

    @After
    public void forgetTheScript() {
        SimulatedTouchDevice.reset();
    }

    private static GestureEvent event(int id, long aux, int[]... tracks) {
        int[] lengths = new int[tracks.length / 2];
        int[][] a = new int[lengths.length][];
        int[][] b = new int[lengths.length][];
        for (int t = 0; t < lengths.length; t++) {
            a[t] = tracks[2 * t];
            b[t] = tracks[2 * t + 1];
            lengths[t] = a[t].length;
        }
        return new GestureEvent(id, aux, lengths.length, lengths, a, b);
    }

    private static int[] range(int from, int count) {
        int[] values = new int[count];
        for (int i = 0; i < count; i++) {
            values[i] = from + i;
        }
        return values;
    }

    // The text without its pause lines, whose values depend on the time that passed.
    private static String withoutPauses(String text) {
        return text.replaceAll("(?m)^pause [0-9]+\n", "");
    }

    private static List<Integer> pauses(String text) {
        List<Integer> out = new ArrayList<>();
        Matcher m = Pattern.compile("(?m)^(pause ([0-9]+)\n)?gesture ").matcher(text);
        while (m.find()) {
            out.add(m.group(2) == null ? 0 : Integer.parseInt(m.group(2)));
        }
        return out;
    }

    @Test
    public void writesTheHeadingThenEachGestureInTheScriptFormat() {
        GestureScriptRecorder recorder = new GestureScriptRecorder(mOut, 5, 1440, 2560, mNext);
        GestureEvent first = event(7, -3, range(0, 10), range(-10, 10), new int[0], new int[0]);
        GestureEvent second = event(Integer.MIN_VALUE, Integer.MAX_VALUE);
        recorder.onGesture(null, first);
        recorder.onGesture(null, second);
        assertEquals("# Recorded by GestureScriptRecorder; each pause is the time since the "
                + "previous gesture came.\n"
                + "screen 1440 2560\n"
                + "feature 5 supported gestures\n"
                + "gesture 7 -3\n"
                + "track 0,-10 1,-9 2,-8 3,-7 4,-6 5,-5 6,-4 7,-3\n"
                + "      8,-2 9,-1\n"
                + "track\n"
                + "gesture -2147483648 2147483647\n", withoutPauses(mOut.toString()));
        assertEquals(Arrays.asList(first, second), mHandedOn);
        assertEquals(2, recorder.getRecordedCount());

        // Read by the simulated device's reader, the text is a script of those gestures.
        SimulatedTouchDevice.Script script =
                SimulatedTouchDevice.loadScriptText("recording", mOut.toString());
        assertEquals(2, script.getGestureCount());
        assertEquals(5, script.getGestureFeature());
        assertEquals(1440, script.getScreenWidth());
    }

    @Test
    public void eventsTheFormatCannotHoldAreSkippedWithACommentAndHandedOn() {
        GestureScriptRecorder recorder = new GestureScriptRecorder(mOut, 1, mNext);
        int[] three = {1, 2, 3};
        GestureEvent[] unholdable = {
            event(2, 1L << 32),
            event(3, Integer.MIN_VALUE - 1L),
            event(4, 0, three, three, three, three, three, three),
            event(5, 0, range(0, 301), range(0, 301)),
            new GestureEvent(6, 0, 1, new int[] {4}, new int[][] {three}, new int[][] {three}),
            new GestureEvent(7, 0, 1, null, null, null),
            new GestureEvent(8, 0, 2, new int[] {1}, new int[][] {three}, new int[][] {three}),
            new GestureEvent(9, 0, -1, new int[0], new int[0][], new int[0][]),
        };
        recorder.onGesture(null, event(1, 0, three, three));
        for (GestureEvent e : unholdable) {
            recorder.onGesture(null, e);
        }
        recorder.onGesture(null, event(10, 0, range(0, 300), range(0, 300)));

        String text = mOut.toString();
        assertEquals(Arrays.asList(
                "# gesture 2 not recorded: aux value 4294967296 does not fit 32 bits",
                "# gesture 3 not recorded: aux value -2147483649 does not fit 32 bits",
                "# gesture 4 not recorded: 3 tracks; a gesture has 0 to 2",
                "# gesture 5 not recorded: track 0 of 301 points; a track has 0 to 300",
                "# gesture 6 not recorded: track 0 has fewer values than its length 4",
                "# gesture 7 not recorded: the event cannot be read: "
                        + "java.lang.NullPointerException",
                "# gesture 8 not recorded: 1 track lengths for 2 tracks",
                "# gesture 9 not recorded: -1 tracks; a gesture has 0 to 2"),
                commentsAfterTheHeading(text));
        assertEquals(unholdable.length, recorder.getSkippedCount());
        assertEquals(2, recorder.getRecordedCount());
        assertEquals(unholdable.length + 2, mHandedOn.size());
        assertTrue(recorder.isRecording());
        assertNull(recorder.getError());
        assertEquals(2, SimulatedTouchDevice.loadScriptText("recording", text).getGestureCount());
    }

    private static List<String> commentsAfterTheHeading(String text) {
        List<String> out = new ArrayList<>();
        for (String line : text.split("\n")) {
            if (line.startsWith("# gesture")) {
                out.add(line.replaceAll("NullPointerException.*", "NullPointerException"));
            }
        }
        return out;
    }

    // A skipped event does not shorten the next pause: it counts from the last gesture
    // written, so the recording keeps the time between the gestures it holds.
    @Test
    public void pauseAfterASkippedEventCountsFromTheLastGestureRecorded() throws Exception {
        GestureScriptRecorder recorder = new GestureScriptRecorder(mOut, 1, mNext);
        recorder.onGesture(null, event(1, 0));
        long firstReturned = System.nanoTime();
        Thread.sleep(60); // the gap between the two gestures that are written, measured below
        recorder.onGesture(null, event(2, 1L << 40));
        long secondCalled = System.nanoTime();
        recorder.onGesture(null, event(3, 0));
        long gapMillis = (secondCalled - firstReturned) / 1_000_000L;
        List<Integer> pauses = pauses(mOut.toString());
        assertEquals(2, pauses.size());
        assertTrue(pauses + " against a gap of " + gapMillis + " ms", pauses.get(1) >= gapMillis);
    }

    // What isSupported and isEnabled answer for each id, in order, as "S"/"E" or "-".
    private static List<String> answers(TouchManager manager, int... ids) {
        List<String> out = new ArrayList<>();
        for (int id : ids) {
            out.add(id + (manager.isSupported(id) ? "S" : "-")
                    + (manager.isSupported(id) && manager.isEnabled(id) ? "E" : "-"));
        }
        return out;
    }

    // The features an app names are recorded as the device reports them when the recorder
    // is made, and a replay of the recording, through the bridge, answers as the device did.
    @Test
    public void featuresTheAppNamesReplayAsTheDeviceAnswered() {
        int[] named = {2, 3, 4, 9, 1, 2, -5};
        SimulatedTouchDevice.loadScriptText("device", "feature 1 supported gestures\n"
                + "feature 2 supported enabled\nfeature 3 supported\nfeature 4\n"
                + "feature 6 supported enabled\nfeature -5 supported\n");
        List<String> device;
        try (TouchManager manager = new TouchManager()) {
            manager.enable(3); // a feature the app enabled before the recording starts
            device = answers(manager, named);
            GestureScriptRecorder recorder =
                    new GestureScriptRecorder(mOut, 1, 300, 200, manager, named, mNext);
            manager.disable(2); // after the start: not what the recording holds
            recorder.close();
        }
        assertEquals("# Recorded by GestureScriptRecorder; each pause is the time since the "
                + "previous gesture came.\n"
                + "screen 300 200\n"
                + "feature 1 supported gestures\n"
                + "feature 2 supported enabled\n"
                + "feature 3 supported enabled\n"
                + "feature 4\n"
                + "feature 9\n"
                + "feature -5 supported\n", mOut.toString());

        SimulatedTouchDevice.Script replayed =
                SimulatedTouchDevice.loadScriptText("recording", mOut.toString());
        assertEquals(300, replayed.getScreenWidth());
        try (TouchManager manager = new TouchManager()) {
            assertEquals(device, answers(manager, named));
            assertEquals(Arrays.asList("1S-"), answers(manager, 1));
        }
    }

    // A device may refuse isEnabled of a feature it does not support: the recorder asks it
    // only of those it supports.
    @Test
    public void asksWhetherEnabledOnlyOfSupportedFeatures() {
        SimulatedTouchDevice.loadScriptText("device", "feature 1 supported gestures\n"
                + "feature 2 supported enabled\nfeature 4\n");
        List<Integer> askedEnabled = new ArrayList<>();
        try (TouchManager manager = new TouchManager() {
            @Override
            public boolean isEnabled(int featureId) {
                askedEnabled.add(featureId);
                return super.isEnabled(featureId);
            }
        }) {
            new GestureScriptRecorder(mOut, 1, 300, 200, manager, new int[] {2, 4, 9}, mNext)
                    .close();
        }
        assertEquals(Arrays.asList(2), askedEnabled);
        assertTrue(mOut.toString(), mOut.toString().endsWith(
                "feature 2 supported enabled\nfeature 4\nfeature 9\n"));
    }

    // A manager that cannot answer refuses the recorder before anything is written.
    @Test
    public void managerThatCannotAnswerRefusesTheRecorderAndNothingIsWritten() {
        SimulatedTouchDevice.loadScriptText("device", "feature 1 supported gestures\n");
        TouchManager released = new TouchManager();
        released.release();
        assertThrows(TouchException.class, () -> new GestureScriptRecorder(
                mOut, 1, released, new int[] {2}, mNext));
        assertEquals("", mOut.toString());
        assertThrows(NullPointerException.class,
                () -> new GestureScriptRecorder(mOut, 1, null, new int[0], mNext));
        assertThrows(NullPointerException.class, () -> new GestureScriptRecorder(
                mOut, 1, released, null, mNext));
    }

    /** Holds its second write (the first gesture's) until released. */
    private static final class HeldWriter extends Writer {
        final CountDownLatch mHeld = new CountDownLatch(1);
        final CountDownLatch mRelease = new CountDownLatch(1);
        final StringBuilder mText = new StringBuilder();
        private int mWrites;

        @Override
        public void write(char[] buffer, int offset, int length) throws IOException {
            if (++mWrites == 2) {
                mHeld.countDown();
                try {
                    if (!mRelease.await(60, TimeUnit.SECONDS)) {
                        throw new IOException("never released");
                    }
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                    throw new IOException(e);
                }
            }
            mText.append(buffer, offset, length);
        }

        @Override
        public void flush() {}

        @Override
        public void close() {}
    }

    // A pause runs from one gesture's arrival to the next, however long the first one's
    // write takes: the second gesture arrives while the first is still being written, so a
    // pause measured from the end of that write would come out as none at all.
    @Test
    public void pauseRunsFromThePreviousArrivalNotFromTheEndOfItsWrite() throws Exception {
        HeldWriter writer = new HeldWriter();
        GestureScriptRecorder recorder = new GestureScriptRecorder(writer, 1, mNext);
        Thread first = new Thread(() -> recorder.onGesture(null, event(1, 0)), "first");
        first.start();
        assertTrue(writer.mHeld.await(60, TimeUnit.SECONDS));
        long firstArrived = System.nanoTime(); // no earlier than the first gesture's arrival
        // A slow disk: the write has taken at least 150 ms by the time the next gesture comes.
        long slowWrite = firstArrived + 150_000_000L;
        for (long left; (left = slowWrite - System.nanoTime()) > 0;) {
            TimeUnit.NANOSECONDS.sleep(left);
        }
        long secondCalled = System.nanoTime();
        Thread second = new Thread(() -> recorder.onGesture(null, event(2, 0)), "second");
        second.start();
        // It has taken its arrival time once it waits for the recorder, which the held
        // write keeps.
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(60);
        while (second.getState() != Thread.State.BLOCKED) {
            assertTrue("the second gesture never waited for the recorder",
                    System.nanoTime() < deadline);
            Thread.onSpinWait();
        }
        writer.mRelease.countDown();
        first.join(60_000);
        second.join(60_000);
        List<Integer> pauses = pauses(writer.mText.toString());
        assertEquals(2, pauses.size());
        long atLeast = (secondCalled - firstArrived) / 1_000_000L;
        assertTrue(pauses + ": the second pause is at least " + atLeast + " ms",
                pauses.get(1) >= atLeast);
        assertEquals(2, recorder.getRecordedCount());
    }

    /** Fails every write from its second on (the first is the heading), or breaks. */
    private static class BrokenWriter extends Writer {
        final RuntimeException mUnchecked;
        int mWrites;
        int mCloses;

        BrokenWriter(RuntimeException unchecked) {
            mUnchecked = unchecked;
        }

        @Override
        public void write(char[] buffer, int offset, int length) throws IOException {
            if (++mWrites > 1) {
                if (mUnchecked != null) {
                    throw mUnchecked;
                }
                throw new IOException("no space left");
            }
        }

        @Override
        public void flush() {}

        @Override
        public void close() throws IOException {
            mCloses++;
            throw new IOException("cannot close");
        }
    }

    @Test
    public void writerThatFailsOrBreaksStopsTheRecordingWithoutAThrowAndTheErrorIsKept() {
        RuntimeException broken = new IllegalStateException("writer broke");
        for (RuntimeException unchecked : new RuntimeException[] {null, broken}) {
            mHandedOn.clear();
            BrokenWriter writer = new BrokenWriter(unchecked);
            GestureScriptRecorder recorder = new GestureScriptRecorder(writer, 1, mNext);
            for (int i = 0; i < 3; i++) {
                recorder.onGesture(null, event(i, 0));
            }
            assertEquals(3, mHandedOn.size());
            assertFalse(recorder.isRecording());
            assertEquals(0, recorder.getRecordedCount());
            assertEquals("stopped at its first error", 2, writer.mWrites);
            IOException error = recorder.getError();
            if (unchecked == null) {
                assertEquals("no space left", error.getMessage());
            } else {
                assertSame(broken, error.getCause());
            }
            recorder.close();
            assertEquals(1, writer.mCloses);
            assertSame("the first error stays", error, recorder.getError());
        }
    }

    @Test
    public void closeEndsTheRecordingAndClosesTheWriterOnce() {
        BrokenWriter writer = new BrokenWriter(null) {
            @Override
            public void write(char[] buffer, int offset, int length) {
                mWrites++;
            }
        };
        GestureScriptRecorder recorder = new GestureScriptRecorder(writer, 1, mNext);
        recorder.onGesture(null, event(1, 0));
        recorder.close();
        recorder.close();
        recorder.onGesture(null, event(2, 0));
        assertEquals(1, writer.mCloses);
        assertEquals("the heading and one gesture", 2, writer.mWrites);
        assertEquals(1, recorder.getRecordedCount());
        assertEquals(2, mHandedOn.size());
        assertFalse(recorder.isRecording());
        assertEquals("cannot close", recorder.getError().getMessage());
    }

    @Test
    public void whatTheWrappedListenerThrowsGoesOnToTheCallerAfterTheGestureIsWritten() {
        IllegalStateException thrown = new IllegalStateException("listener failed");
        GestureScriptRecorder recorder = new GestureScriptRecorder(mOut, 1, (m, e) -> {
            throw thrown;
        });
        assertSame(thrown, assertThrows(IllegalStateException.class,
                () -> recorder.onGesture(null, event(4, 0))));
        assertEquals(1, recorder.getRecordedCount());
        assertTrue(mOut.toString().endsWith("gesture 4 0\n"));
    }

    @Test
    public void refusesNoWriterAndAScreenNotAboveZero() {
        assertThrows(NullPointerException.class, () -> new GestureScriptRecorder(null, 1, null));
        for (int[] screen : new int[][] {{0, 10}, {10, 0}, {-1, 10}}) {
            assertThrows(IllegalArgumentException.class,
                    () -> new GestureScriptRecorder(mOut, 1, screen[0], screen[1], null));
        }
        assertEquals("", mOut.toString());
    }
}
