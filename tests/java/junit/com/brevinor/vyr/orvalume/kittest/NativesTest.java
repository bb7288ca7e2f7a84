package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;

import org.junit.Rule;
import org.junit.Test;
import org.junit.experimental.ParallelComputer;
import org.junit.runner.Computer;
import org.junit.runner.JUnitCore;
import org.junit.runner.Result;
import org.junit.runner.notification.Failure;

/**
 * Natives that cannot load hold no turn: in a VM without them, the first test fails with
 * the loader's own error, as it is, and every later test at once with that cause in the
 * first line of its message, one after another and in parallel. Each case runs in a VM of
 * its own, which must end within {@link Runs#BOUND_SECONDS}.
 */
public class NativesTest {
    private static final String MARK = "FAILED ";

    /** Three tests that need the device. */
    public static class UserTests {
        @Rule
        public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
                new GestureScriptBuilder().gestureFeature(1).gesture(1));

        private void usesTheDevice() {
            TouchManager manager = touch.newTouchManager();
            manager.enable(1);
            touch.awaitGestures(1, 60, TimeUnit.SECONDS);
        }

        @Test
        public void first() {
            usesTheDevice();
        }

        @Test
        public void second() {
            usesTheDevice();
        }

        @Test
        public void third() {
            usesTheDevice();
        }
    }

    /** Three more, for a run of two classes. */
    public static class MoreUserTests extends UserTests {}

    /** Runs the user tests, one after another or in parallel, and prints each failure. */
    public static final class Child {
        private Child() {}

        public static void main(String[] args) {
            Computer computer = args[0].equals("parallel") ? new ParallelComputer(true, true)
                    : new Computer();
            Result result = new JUnitCore().run(computer, UserTests.class, MoreUserTests.class);
            System.out.println("RUN " + result.getRunCount());
            for (Failure failure : result.getFailures()) {
                Throwable e = failure.getException();
                String message = String.valueOf(e.getMessage());
                int end = message.indexOf('\n');
                System.out.println(MARK + e.getClass().getName() + ": "
                        + (end < 0 ? message : message.substring(0, end)));
            }
            System.exit(0);
        }
    }

    // A library path that holds the simulated device's natives without the bridge, or none;
    // they come from touchmgr.libdir (an installed kit's lib) or else the library path.
    private static Path libraryPath(boolean withDevice) throws IOException {
        Path dir = Files.createTempDirectory("zuntsim-natives-test");
        if (withDevice) {
            String from = System.getProperty("touchmgr.libdir",
                    System.getProperty("java.library.path"));
            for (String path : from.split(File.pathSeparator)) {
                for (String library : new String[] {"zuntsimjni", "zuntclient"}) {
                    Path file = Path.of(path, System.mapLibraryName(library));
                    if (Files.isRegularFile(file)) {
                        Files.copy(file, dir.resolve(file.getFileName()),
                                StandardCopyOption.REPLACE_EXISTING);
                    }
                }
            }
        }
        return dir;
    }

    private static List<String> run(String mode, Path libraries) throws Exception {
        List<String> command = new ArrayList<>(Arrays.asList(
                System.getProperty("touchmgr.java").split("\\|")));
        // Without the natives' jar, if the run has one: nothing to load the natives from.
        StringBuilder classpath = new StringBuilder();
        for (String entry : System.getProperty("java.class.path").split(File.pathSeparator)) {
            if (!entry.contains("touchmanager-natives")) {
                classpath.append(classpath.length() == 0 ? "" : File.pathSeparator).append(entry);
            }
        }
        command.addAll(Arrays.asList("-cp", classpath.toString(),
                "-Djava.library.path=" + libraries, Child.class.getName(), mode));
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        // Read on a thread of its own, so that a VM that hangs is seen as one.
        StringBuilder output = new StringBuilder();
        Thread reader = new Thread(() -> {
            try {
                output.append(new String(process.getInputStream().readAllBytes(),
                        StandardCharsets.UTF_8));
            } catch (IOException e) {
                output.append(e);
            }
        });
        reader.start();
        if (!process.waitFor(Runs.BOUND_SECONDS, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            throw new AssertionError(mode + " run with natives that cannot load did not end "
                    + "within " + Runs.BOUND_SECONDS + " seconds (a test waits for a turn that a failed one kept)");
        }
        reader.join();
        List<String> lines = Arrays.asList(output.toString().split("\n"));
        assertTrue(output.toString(), lines.contains("RUN 6"));
        List<String> failures = new ArrayList<>();
        for (String line : lines) {
            if (line.startsWith(MARK)) {
                failures.add(line.substring(MARK.length()));
            }
        }
        assertEquals(output.toString(), 6, failures.size());
        return failures;
    }

    @Test
    public void theFirstTestFailsWithTheLoadersErrorAndTheOthersAtOnceWithItsCause()
            throws Exception {
        String noNatives = "java.lang.UnsatisfiedLinkError: The touch kit has no natives on the "
                + "class path: add the touchmanager-natives jar";
        String later = "java.lang.IllegalStateException: the simulated touch device cannot "
                + "be used in this VM: " + noNatives;
        for (boolean withDevice : new boolean[] {false, true}) {
            Path libraries = libraryPath(withDevice);
            try {
                for (String mode : new String[] {"serial", "parallel"}) {
                    String what = mode + (withDevice ? ", without the bridge" : ", without natives");
                    List<String> failures = run(mode, libraries);
                    int first = 0;
                    for (String failure : failures) {
                        if (failure.startsWith(noNatives)) {
                            first++;
                        } else {
                            assertTrue(what + ": " + failures, failure.startsWith(later));
                        }
                    }
                    assertEquals(what + ": the loader's own error, once: " + failures, 1, first);
                }
            } finally {
                // By name: a 32-bit VM under an emulator may fail to list the directory.
                for (String library : new String[] {"zuntsimjni", "zuntclient"}) {
                    Files.deleteIfExists(libraries.resolve(System.mapLibraryName(library)));
                }
                Files.delete(libraries);
            }
        }
    }
}
