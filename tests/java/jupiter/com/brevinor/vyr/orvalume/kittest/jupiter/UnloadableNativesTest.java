package com.brevinor.vyr.orvalume.kittest.jupiter;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouch;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouchExtension;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Natives that cannot load (the natives jar off the class path and no library path) fail
 * each test at once, the first with the loader's error and every later one with that error
 * in the first line, one after another and in parallel, never a hang. Each run is a java
 * process of its own, whose VM has never loaded the natives.
 */
class UnloadableNativesTest {
    @SimulatedTouch(resource = DeclaredExtensionTest.THREE)
    static class Declared {
        @Test
        void a(TouchManager manager) {
            fail("ran without natives");
        }

        @Test
        void b(TouchManager manager) {
            fail("ran without natives");
        }

        @Test
        void c(TouchManager manager) {
            fail("ran without natives");
        }

        @Test
        void d(TouchManager manager) {
            fail("ran without natives");
        }
    }

    static class InAField {
        @RegisterExtension
        static final SimulatedTouchExtension touch =
                SimulatedTouchExtension.fromScript(SimulatedTouchExtensionTest.threeGestures());

        @Test
        void a() {
            touch.newTouchManager();
        }

        @Test
        void b() {
            touch.newTouchManager();
        }

        @Test
        void c() {
            touch.newTouchManager();
        }

        @Test
        void d() {
            touch.newTouchManager();
        }
    }

    @ParameterizedTest(name = "{0} {1}")
    @CsvSource({"Declared, serial", "Declared, parallel", "InAField, serial",
            "InAField, parallel"})
    void everyTestFailsAtOnceWithTheLoadersError(String tests, String mode)
            throws IOException, InterruptedException {
        File output = File.createTempFile("unloadable-natives", ".txt");
        output.deleteOnExit();
        List<String> command = new ArrayList<>(Arrays.asList(
                System.getProperty("touchmgr.java").split("\\|")));
        command.addAll(Arrays.asList("-Xcheck:jni",
                "-cp", System.getProperty("touchmgr.classpath") + File.pathSeparator
                        + System.getProperty("touchmgr.console"),
                UserRun.class.getName(), mode, getClass().getName() + "$" + tests));
        long start = System.nanoTime();
        Process process = new ProcessBuilder(command).redirectErrorStream(true)
                .redirectOutput(output).start();
        process.getOutputStream().close();
        // Each run takes a second or two, many more under an emulator.
        long bound = System.getProperty("touchmgr.java").contains("qemu") ? 240 : 20;
        boolean ended = process.waitFor(bound, TimeUnit.SECONDS);
        if (!ended) {
            process.destroyForcibly().waitFor();
        }
        String text = Files.readString(output.toPath(), StandardCharsets.UTF_8);
        assertTrue(ended, "the run hung for " + bound + " seconds: " + text);
        assertEquals(0, process.exitValue(), text);
        List<String> failures = new ArrayList<>();
        for (String line : text.split("\n")) {
            if (line.startsWith("FAILED ")) {
                failures.add(line);
            }
        }
        assertEquals(4, failures.size(), text);
        assertTrue(text.contains("SUCCEEDED 0"), text);
        // The classifier named is this VM's platform, linux- and its architecture.
        String cause = "java.lang.UnsatisfiedLinkError: The touch kit has no natives on the "
                + "class path: add the touchmanager-natives jar (classifier linux-";
        int loaders = 0;
        for (String failure : failures) {
            String first = failure.substring(failure.indexOf(": ") + 2);
            assertTrue(first.contains(cause), "not the cause first: " + failure + "\n" + text);
            loaders += first.startsWith(cause) ? 1 : 0;
        }
        assertEquals(1, loaders, "the loader's own error, once: " + text);
        assertTrue(System.nanoTime() - start < TimeUnit.SECONDS.toNanos(bound), "slow: " + text);
    }
}
