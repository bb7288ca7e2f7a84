package com.brevinor.vyr.orvalume.demo;

import android.graphics.Rect;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.TouchManager.GestureEvent;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;

import java.io.IOException;
import java.io.PrintStream;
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
 * come, and ends with a summary line; {@code --svg FILE} also draws them.
 *
 * <p>Usage: {@code GestureReplayDemo SCRIPT [--svg FILE] [--verbose] [--timeout SECONDS]}.
 * The bridge's log stays off the terminal unless {@code --verbose} is given, as on a
 * device, where it goes to the platform log. A replay that has not delivered every
 * gesture within the timeout (by default ten seconds, plus the script's pauses twice
 * over, plus a little per gesture) is a failure. Exit status: {@link #EXIT_OK}, {@link #EXIT_FAILED},
 * {@link #EXIT_BAD_INPUT}, or 130 when stopped with Ctrl-C (after releasing and printing
 * the summary).
 */
public final class GestureReplayDemo {
    /** Exit status: every gesture of the script was received. */
    public static final int EXIT_OK = 0;
    /** Exit status: the touch manager failed, the replay did not finish in time, or the
     * picture could not be written. */
    public static final int EXIT_FAILED = 1;
    /** Exit status: bad usage, or a script that cannot be read or is malformed. */
    public static final int EXIT_BAD_INPUT = 2;

    static final String USAGE =
            "usage: GestureReplayDemo SCRIPT [--svg FILE] [--verbose] [--timeout SECONDS]";
    private static final String NAME = "gesture-demo";

    private final PrintStream mOut;
    private final PrintStream mErr;
    private TouchManager mManager;
    private ExecutorService mExecutor;
    private ReceivedGestures mReceived;
    private boolean mFinished;

    private GestureReplayDemo(PrintStream out, PrintStream err) {
        mOut = out;
        mErr = err;
    }

    /**
     * Runs the demo and exits with its status; Ctrl-C releases the touch manager and
     * prints the summary before the VM ends.
     *
     * @param args {@code SCRIPT [--svg FILE] [--verbose] [--timeout SECONDS]}
     */
    public static void main(String[] args) {
        GestureReplayDemo demo = new GestureReplayDemo(System.out, System.err);
        Runtime.getRuntime().addShutdownHook(new Thread(demo::interrupted, "gesture-demo-exit"));
        System.exit(demo.execute(args));
    }

    /**
     * Runs the demo in this VM without exiting it, for programs that embed it.
     *
     * @param args {@code SCRIPT [--svg FILE] [--verbose] [--timeout SECONDS]}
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
        boolean verbose = false;
        long timeoutMillis = -1;
        for (int i = 0; i < args.length; i++) {
            if (args[i].equals("--verbose")) {
                verbose = true;
            } else if (args[i].equals("--svg")) {
                if (i + 1 == args.length) {
                    return usage("--svg needs a file");
                }
                svg = args[++i];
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

        boolean complete;
        if (timeoutMillis < 0) {
            timeoutMillis = timeoutMillis(loaded);
        }
        try {
            replay(loaded);
            complete = mReceived.awaitAll(timeoutMillis);
        } catch (TouchException e) {
            mErr.println(NAME + ": the touch manager failed: " + e.getMessage());
            finish();
            return EXIT_FAILED;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            complete = false;
        }
        int received = finish();
        if (!complete) {
            mErr.println(String.format(Locale.ROOT,
                    "%s: the replay did not finish: %d of %d gestures came within %.1f s", NAME,
                    received, loaded.getGestureCount(), timeoutMillis / 1e3));
            return EXIT_FAILED;
        }
        if (svg != null) {
            Path file = Path.of(svg).toAbsolutePath();
            try {
                GestureSvg.write(file, mReceived.events(), loaded.getScreenWidth(),
                        loaded.getScreenHeight());
            } catch (IOException e) {
                mErr.println(NAME + ": cannot write " + svg + ": " + e.getMessage());
                return EXIT_FAILED;
            }
            mOut.println("picture: " + file);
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

    // Generous: the script's pauses twice over, plus ten seconds and a little per gesture.
    private static long timeoutMillis(SimulatedTouchDevice.Script script) {
        return 10_000 + 2 * script.getTotalPauseMillis() + 50L * script.getGestureCount();
    }

    private void replay(SimulatedTouchDevice.Script script) {
        mReceived = new ReceivedGestures(mOut, script.getGestureCount());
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
        manager.setGestureListener(mExecutor, mReceived);
        Rect region = new Rect(0, 0, script.getScreenWidth(), script.getScreenHeight());
        manager.configureVmRegion(region, true);
        mOut.println("region configured: " + region);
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
