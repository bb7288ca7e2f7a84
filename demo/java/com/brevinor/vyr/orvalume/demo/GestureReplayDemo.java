package com.brevinor.vyr.orvalume.demo;

import android.graphics.Rect;

import com.brevinor.vyr.orvalume.GestureScriptRecorder;
import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.TouchManager.GestureEvent;
import com.brevinor.vyr.orvalume.sim.GesturePlayback;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;

import java.io.IOException;
import java.io.PrintStream;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;

/**
 * The gesture replay demo: the bridge in this VM, driven through {@link TouchManager}'s
 * public API, with the simulated client replaying a gesture script. It prints the
 * features, enables the one that carries the gestures, prints each gesture as its
 * listener receives it, releases the touch manager when the script's gestures have all
 * come, and ends with a summary line; {@code --svg FILE} also draws them,
 * {@code --html FILE} writes the script's playback page before the replay
 * ({@link GesturePlayback}: the gestures in the script's time, in a browser), and
 * {@code --record FILE} records them as they come, as a gesture script that replays the
 * same gestures ({@link GestureScriptRecorder}, with the pauses as they were).
 *
 * <p>Usage: {@code GestureReplayDemo SCRIPT [--svg FILE] [--html FILE] [--record FILE]
 * [--speed FACTOR | --no-pauses] [--repeat N] [--verbose] [--timeout SECONDS]};
 * {@code --help} prints it, with a line an option, and exits with {@link #EXIT_OK}. The recording holds the script's
 * screen and its features as the touch manager reported them. {@code --speed 2} halves the
 * script's pauses, {@code --no-pauses} leaves them out, {@code --repeat N} plays the whole
 * script N times (the gestures are numbered, and the summary counts them, over every pass).
 * Paths are printed as given. The bridge's log stays off the terminal unless
 * {@code --verbose} is given, as on a device, where it goes to the platform log. A replay
 * that has not delivered every gesture within the timeout (by default ten seconds, plus
 * the replay's pauses twice over, plus a little per gesture) is a failure. Exit status:
 * {@link #EXIT_OK}, {@link #EXIT_FAILED},
 * {@link #EXIT_BAD_INPUT}, or 130 when stopped with Ctrl-C (after releasing and printing
 * the summary).
 */
public final class GestureReplayDemo {
    /** Exit status: every gesture of the script was received. */
    public static final int EXIT_OK = 0;
    /** Exit status: the touch manager failed, the replay did not finish in time, or the
     * picture, the page or the recording could not be written. */
    public static final int EXIT_FAILED = 1;
    /** Exit status: bad usage, or a script that cannot be read or is malformed. */
    public static final int EXIT_BAD_INPUT = 2;

    static final String USAGE = "usage: GestureReplayDemo SCRIPT [--svg FILE] [--html FILE]"
            + " [--record FILE] [--speed FACTOR | --no-pauses] [--repeat N] [--verbose]"
            + " [--timeout SECONDS]";
    private static final String NAME = "gesture-demo";
    // What --help prints: the usage line, then a line an option.
    static final String HELP = USAGE + "\n"
            + "Replays the gesture script SCRIPT on the simulated touch client and prints each"
            + " gesture as the listener gets it.\n"
            + "  --svg FILE         also draw the gestures received, as an SVG picture\n"
            + "  --html FILE        write the script's playback page, which plays its gestures"
            + " in their time in a browser\n"
            + "  --record FILE      record the gestures as they come, as a gesture script that"
            + " replays them (with the screen and the script's features)\n"
            + "  --speed FACTOR     divide every pause by FACTOR (2: half as long)\n"
            + "  --no-pauses        leave the pauses out\n"
            + "  --repeat N         play the whole script N times\n"
            + "  --verbose          show the bridge's log\n"
            + "  --timeout SECONDS  fail if the gestures have not all come by then\n"
            + "  --help             print this and exit\n"
            + "Exit status: 0 every gesture came, 1 failure, 2 bad usage or script.";

    private final PrintStream mOut;
    private final PrintStream mErr;
    private TouchManager mManager;
    private ExecutorService mExecutor;
    private ReceivedGestures mReceived;
    private GestureScriptRecorder mRecorder;
    private boolean mFinished;

    private GestureReplayDemo(PrintStream out, PrintStream err) {
        mOut = out;
        mErr = err;
    }

    /**
     * Runs the demo and exits with its status; Ctrl-C releases the touch manager and
     * prints the summary before the VM ends.
     *
     * @param args {@code SCRIPT [--svg FILE] [--html FILE] [--record FILE]
     *     [--speed FACTOR | --no-pauses] [--repeat N] [--verbose] [--timeout SECONDS]}
     */
    public static void main(String[] args) {
        GestureReplayDemo demo = new GestureReplayDemo(System.out, System.err);
        Runtime.getRuntime().addShutdownHook(new Thread(demo::interrupted, "gesture-demo-exit"));
        System.exit(demo.execute(args));
    }

    /**
     * Runs the demo in this VM without exiting it, for programs that embed it.
     *
     * @param args as for {@link #main}
     * @param out where the demo's report goes
     * @param err where its error lines go
     * @param received if not null, receives every gesture the listener got, in order
     * @return the exit status that {@link #main} would exit with
     */
    public static int run(String[] args, PrintStream out, PrintStream err,
            List<GestureEvent> received) {
        GestureReplayDemo demo = new GestureReplayDemo(out, err);
        int status = demo.execute(args);
        if (received != null && demo.mReceived != null) {
            received.addAll(demo.mReceived.events());
        }
        return status;
    }

    private int execute(String[] args) {
        String script = null;
        String svg = null;
        String html = null;
        String record = null;
        double speed = 1;
        boolean speedGiven = false;
        boolean noPauses = false;
        int passes = 1;
        boolean verbose = false;
        long timeoutMillis = -1;
        for (int i = 0; i < args.length; i++) {
            if (args[i].equals("--help")) {
                mOut.println(HELP);
                return EXIT_OK;
            } else if (args[i].equals("--verbose")) {
                verbose = true;
            } else if (args[i].equals("--svg") || args[i].equals("--html")
                    || args[i].equals("--record")) {
                if (i + 1 == args.length) {
                    return usage(args[i] + " needs a file");
                }
                if (args[i].equals("--svg")) {
                    svg = args[++i];
                } else if (args[i].equals("--html")) {
                    html = args[++i];
                } else {
                    record = args[++i];
                }
            } else if (args[i].equals("--speed")) {
                speed = i + 1 < args.length ? factor(args[++i]) : -1;
                if (speed <= 0) {
                    return usage("--speed needs a factor above zero (--no-pauses for none)");
                }
                speedGiven = true;
            } else if (args[i].equals("--no-pauses")) {
                noPauses = true;
            } else if (args[i].equals("--repeat")) {
                passes = i + 1 < args.length ? count(args[++i]) : -1;
                if (passes < 1) {
                    return usage("--repeat needs a whole number of passes, at least 1");
                }
            } else if (args[i].equals("--timeout")) {
                timeoutMillis = i + 1 < args.length ? millis(args[++i]) : -1;
                if (timeoutMillis <= 0) {
                    return usage("--timeout needs a number of seconds above zero");
                }
            } else if (args[i].startsWith("-")) {
                return usage("unknown option " + args[i]);
            } else if (script != null) {
                return usage("one script only");
            } else {
                script = args[i];
            }
        }
        if (script == null) {
            return usage("no script given");
        }
        if (speedGiven && noPauses) {
            return usage("--speed and --no-pauses exclude each other");
        }
        if (noPauses) {
            speed = SimulatedTouchDevice.NO_PAUSES;
        }

        // Before TouchManager is loaded, so that even the bridge's load line obeys it.
        SimulatedTouchDevice.setLogPriority(
                verbose ? SimulatedTouchDevice.LOG_VERBOSE : SimulatedTouchDevice.LOG_SILENT);
        SimulatedTouchDevice.Script loaded;
        try {
            loaded = SimulatedTouchDevice.loadScript(script);
        } catch (IllegalArgumentException e) {
            mErr.println(e.getMessage());
            return EXIT_BAD_INPUT;
        }
        mOut.println("script " + script + ": " + EventText.count(loaded.getGestureCount(), "gesture")
                + String.format(Locale.ROOT, ", %.3f s of pauses",
                        loaded.getTotalPauseMillis() / 1e3));
        long expected = (long) loaded.getGestureCount() * passes;
        double pauseMillis = loaded.getTotalPauseMillis() * (double) passes / speed;
        if (speed != 1 || passes != 1) {
            mOut.println("replay: "
                    + (noPauses ? "no pauses" : "speed " + EventText.number(speed)) + ", "
                    + (passes == 1 ? "1 pass" : passes + " passes") + ": " + EventText.count(expected, "gesture")
                    + String.format(Locale.ROOT, ", %.3f s of pauses", pauseMillis / 1e3));
        }
        if (record != null && !loaded.hasGestureFeature()) {
            return usage("nothing to record: the script has no gestures");
        }
        if (html != null) {
            // From the script itself, read as the replay reads it: the page plays it in the
            // script's own time, which a replay on this machine only comes near.
            try {
                GesturePlayback.writePage(Path.of(script), Path.of(html));
            } catch (IOException e) {
                mErr.println(NAME + ": cannot write " + html + ": " + reason(e));
                return EXIT_FAILED;
            }
            mOut.println("page: " + html);
        }
        Writer recording = null;
        if (record != null) {
            try {
                recording = Files.newBufferedWriter(Path.of(record), StandardCharsets.UTF_8);
            } catch (IOException e) {
                mErr.println(NAME + ": cannot write " + record + ": " + reason(e));
                return EXIT_FAILED;
            }
        }
        SimulatedTouchDevice.setReplaySpeed(speed);
        SimulatedTouchDevice.setReplayRepeat(passes);

        boolean complete;
        if (timeoutMillis < 0) {
            timeoutMillis = 10_000 + Math.round(2 * pauseMillis) + 50L * expected;
        }
        try {
            replay(loaded, expected, recording);
            complete = mReceived.awaitAll(timeoutMillis);
        } catch (TouchException e) {
            mErr.println(NAME + ": the touch manager failed: " + e.getMessage());
            finish();
            closeUnrecorded(recording);
            return EXIT_FAILED;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            complete = false;
        }
        int received = finish();
        if (!complete) {
            mErr.println(String.format(Locale.ROOT,
                    "%s: the replay did not finish: %d of %d gestures came within %.1f s", NAME,
                    received, expected, timeoutMillis / 1e3));
            return EXIT_FAILED;
        }
        if (svg != null) {
            try {
                GestureSvg.write(Path.of(svg), mReceived.events(), loaded.getScreenWidth(),
                        loaded.getScreenHeight());
            } catch (IOException e) {
                mErr.println(NAME + ": cannot write " + svg + ": " + reason(e));
                return EXIT_FAILED;
            }
            mOut.println("picture: " + svg);
        }
        if (mRecorder != null) {
            if (mRecorder.getError() != null) {
                mErr.println(NAME + ": the recording " + record + " stopped: "
                        + reason(mRecorder.getError()));
                return EXIT_FAILED;
            }
            mOut.println("recording: " + record + ": "
                    + EventText.count(mRecorder.getRecordedCount(), "gesture"));
        }
        return EXIT_OK;
    }

    private int usage(String problem) {
        mErr.println(NAME + ": " + problem);
        mErr.println(USAGE);
        return EXIT_BAD_INPUT;
    }

    // The milliseconds in a number of seconds; -1 for anything else.
    private static long millis(String seconds) {
        try {
            double value = Double.parseDouble(seconds);
            return value > 0 && value < 1e9 ? Math.round(value * 1e3) : -1;
        } catch (NumberFormatException e) {
            return -1;
        }
    }

    // The recording's file when the touch manager failed before its recorder was made.
    private void closeUnrecorded(Writer recording) {
        synchronized (this) {
            if (recording == null || mRecorder != null) {
                return;
            }
        }
        try {
            recording.close();
        } catch (IOException e) {
            // Nothing was recorded into it; the touch manager's failure is the one to report.
        }
    }

    // Why a file could not be written, in the words the system uses for it: the message of
    // a file system's exception is only the path.
    private static String reason(IOException e) {
        if (e instanceof NoSuchFileException) {
            return "No such file or directory";
        }
        if (e instanceof AccessDeniedException) {
            return "Permission denied";
        }
        if (e instanceof FileSystemException && ((FileSystemException) e).getReason() != null) {
            return ((FileSystemException) e).getReason();
        }
        return e.getMessage();
    }

    // A factor above zero, finite; -1 for anything else.
    private static double factor(String text) {
        try {
            double value = Double.parseDouble(text);
            return value > 0 && value < Double.POSITIVE_INFINITY ? value : -1;
        } catch (NumberFormatException e) {
            return -1;
        }
    }

    // A whole number of at least 1; -1 for anything else.
    private static int count(String text) {
        try {
            return Math.max(-1, Integer.parseInt(text));
        } catch (NumberFormatException e) {
            return -1;
        }
    }

    // expected: the gestures of every pass. recording: where the recorder writes, or null.
    private void replay(SimulatedTouchDevice.Script script, long expected, Writer recording) {
        mReceived = new ReceivedGestures(mOut, expected);
        TouchManager manager = new TouchManager();
        synchronized (this) {
            mManager = manager;
            mExecutor = Executors.newSingleThreadExecutor(runnable -> {
                Thread thread = new Thread(runnable, "gesture-listener");
                thread.setDaemon(true);
                return thread;
            });
        }
        for (int feature : script.getFeatureIds()) {
            mOut.println(describeFeature(manager, script, feature));
        }
        Rect region = new Rect(0, 0, script.getScreenWidth(), script.getScreenHeight());
        manager.configureVmRegion(region, true);
        mOut.println("region configured: " + region);
        if (recording != null) {
            // On the touch manager's own thread, which times each gesture as it comes; the
            // listener then gets it on the executor as without a recording. Made last before
            // the enabling, from which the first gesture's pause counts.
            ExecutorService executor = mExecutor;
            // The screen and the script's features as the touch manager reports them, so
            // that a replay of the recording is configured and answers as this one did.
            GestureScriptRecorder recorder = new GestureScriptRecorder(recording,
                    script.getGestureFeature(), script.getScreenWidth(), script.getScreenHeight(),
                    manager, script.getFeatureIds(),
                    (m, event) -> executor.execute(() -> mReceived.onGesture(m, event)));
            synchronized (this) {
                mRecorder = recorder;
            }
            manager.setGestureListener(recorder);
        } else {
            manager.setGestureListener(mExecutor, mReceived);
        }
        if (script.hasGestureFeature()) {
            mOut.println("enabling feature " + script.getGestureFeature() + ": the replay starts");
            manager.enable(script.getGestureFeature());
        }
    }

    private static String describeFeature(TouchManager manager, SimulatedTouchDevice.Script script,
            int feature) {
        StringBuilder out = new StringBuilder("feature ").append(feature).append(": ");
        if (!manager.isSupported(feature)) {
            return out.append("not supported").toString();
        }
        out.append("supported, ").append(manager.isEnabled(feature) ? "enabled" : "disabled");
        if (script.hasGestureFeature() && script.getGestureFeature() == feature) {
            out.append(", carries the gestures");
        }
        return out.toString();
    }

    /**
     * Releases the touch manager, lets the listener finish what it was handed, and prints
     * the summary; only the first call does anything.
     *
     * @return the number of gestures received
     */
    private synchronized int finish() {
        if (!mFinished) {
            mFinished = true;
            if (mManager != null) {
                mManager.release();
            }
            if (mExecutor != null) {
                mExecutor.shutdown();
                try {
                    mExecutor.awaitTermination(5, TimeUnit.SECONDS);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            }
            if (mRecorder != null) {
                mRecorder.close();
            }
            if (mReceived != null) {
                mOut.println(mReceived.summary());
            }
        }
        return mReceived == null ? 0 : mReceived.events().size();
    }

    // The shutdown hook: a VM that ends before the demo has finished was stopped (Ctrl-C).
    private synchronized void interrupted() {
        if (mFinished) {
            return;
        }
        if (mReceived != null) {
            mOut.println("interrupted: releasing the touch manager");
        }
        finish();
        mOut.flush();
    }
}
