package com.brevinor.vyr.orvalume.sim;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Loads the host kit's native libraries: the bridge behind {@code TouchManager}, the
 * simulated client it talks to and the simulated device's own library. Nobody needs to call
 * it: {@code TouchManager} and {@link SimulatedTouchDevice} do when their class is first
 * used, in either order.
 *
 * <p>When {@code java.library.path} holds a library (a run with
 * {@code -Djava.library.path=KIT/lib}), it is loaded from there as before. Otherwise it
 * comes from the kit's natives jar for this machine (artifact {@code touchmanager-natives},
 * classifier {@link #platform()}, which the kit's other artifacts bring with them): the
 * libraries are copied into one directory of their own, which only this user can read, in
 * {@code java.io.tmpdir} (or in the directory that the system property
 * {@value #DIRECTORY_PROPERTY} names) and loaded, each after those it needs; the directory
 * is deleted once both JNI libraries are loaded, else when the VM exits. Each library is
 * loaded once per VM.
 *
 * <p>A library that the kit's natives need from the system and that the machine lacks (the
 * Android libraries of Debian's {@code android-libutils} and {@code android-liblog}) fails
 * the load with an {@link UnsatisfiedLinkError} whose message names the package to install.
 */
public final class HostNatives {
    /** The system property that names where the libraries are unpacked. */
    public static final String DIRECTORY_PROPERTY = "com.brevinor.vyr.orvalume.sim.natives.dir";

    private static final String RESOURCES = "/com/brevinor/vyr/orvalume/sim/natives/";
    private static final String BRIDGE = "zunttouchmgrjni";
    private static final String DEVICE = "zuntsimjni";
    // What the two JNI libraries need of ours, each after what it needs. They are the ones
    // that need the system's Android libraries, so a missing one is named from here.
    private static final String[] DEPENDENCIES = {"android_runtime", "zuntclient"};
    // What the natives' jar holds, all unpacked into one directory.
    private static final String[] UNPACKED = {DEPENDENCIES[0], DEPENDENCIES[1], BRIDGE, DEVICE};
    // The system's libraries that the kit's natives need, by the start of their file names,
    // and the Debian package that installs each.
    private static final String[][] PREREQUISITES = {
        {"libutils.so", "android-libutils"},
        {"liblog.so", "android-liblog"},
        {"libcutils.so", "android-libcutils"},
        {"libbacktrace.so", "android-libbacktrace"},
        {"libstdc++.so", "libstdc++6"},
    };
    private static final Pattern MISSING =
            Pattern.compile("([^\\s:/]+\\.so[.0-9]*): cannot open shared object file");

    private static boolean sDependenciesLoaded;
    private static boolean sBridgeLoaded;
    private static boolean sDeviceLoaded;
    private static Path sDirectory; // while a JNI library waits in it

    private HostNatives() {}

    /**
     * Loads the bridge behind {@code TouchManager} and what it needs, unless it is loaded.
     * {@code TouchManager} calls it when {@code java.library.path} does not give it the
     * bridge.
     *
     * @throws UnsatisfiedLinkError if the bridge cannot be loaded: the message names what the
     *     machine lacks
     */
    public static synchronized void loadBridge() {
        if (!sBridgeLoaded) {
            load(BRIDGE);
            sBridgeLoaded = true;
        }
    }

    /**
     * Loads the simulated device's library and what it needs, unless it is loaded.
     * {@link SimulatedTouchDevice} calls it when its class is initialised.
     *
     * @throws UnsatisfiedLinkError if the library cannot be loaded: the message names what
     *     the machine lacks
     */
    public static synchronized void loadSimulatedDevice() {
        if (!sDeviceLoaded) {
            load(DEVICE);
            sDeviceLoaded = true;
        }
    }

    /**
     * Returns the platform of this VM as the natives jar's classifier names it: {@code linux-}
     * followed by {@code x86_64}, {@code aarch64}, {@code x86} or {@code arm}, or by the VM's
     * own {@code os.arch} for any other.
     *
     * @return the platform, such as {@code linux-x86_64}
     */
    public static String platform() {
        String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
        String arch = System.getProperty("os.arch", "").toLowerCase(Locale.ROOT);
        if (arch.equals("amd64") || arch.equals("x86_64")) {
            arch = "x86_64";
        } else if (arch.equals("aarch64") || arch.equals("arm64")) {
            arch = "aarch64";
        } else if (arch.matches("i[3-6]86|x86")) {
            arch = "x86";
        } else if (arch.startsWith("arm")) {
            arch = "arm";
        }
        return (os.startsWith("linux") ? "linux" : os.replace(' ', '_')) + "-" + arch;
    }

    private static void load(String library) {
        if (onLibraryPath(library)) {
            try {
                System.loadLibrary(library);
            } catch (UnsatisfiedLinkError e) {
                throw explained(e);
            }
            return;
        }
        if (sDirectory == null) {
            // All of them at once, so that each finds the others beside it ($ORIGIN).
            sDirectory = unpack(UNPACKED);
        }
        try {
            if (!sDependenciesLoaded) {
                for (String dependency : DEPENDENCIES) {
                    loadUnpacked(dependency);
                }
                sDependenciesLoaded = true;
            }
            loadUnpacked(library);
        } finally {
            // The loaded libraries stay mapped: once both JNI libraries are loaded (or one
            // failed), nothing needs the files any more; else they wait for the other, at
            // the latest until the VM exits.
            boolean other = library.equals(BRIDGE) ? sDeviceLoaded : sBridgeLoaded;
            if (other || !sDependenciesLoaded) {
                delete(sDirectory);
                sDirectory = null;
            } else {
                for (File file : files(sDirectory)) {
                    file.deleteOnExit();
                }
                sDirectory.toFile().deleteOnExit();
            }
        }
    }

    private static void loadUnpacked(String library) {
        try {
            System.load(sDirectory.resolve(System.mapLibraryName(library)).toString());
        } catch (UnsatisfiedLinkError e) {
            throw explained(e);
        }
    }

    private static boolean onLibraryPath(String library) {
        String file = System.mapLibraryName(library);
        for (String directory : System.getProperty("java.library.path", "")
                                        .split(File.pathSeparator)) {
            if (!directory.isEmpty() && new File(directory, file).isFile()) {
                return true;
            }
        }
        return false;
    }

    private static Path unpack(String[] libraries) {
        String platform = platform();
        Path directory;
        try {
            String parent = System.getProperty(DIRECTORY_PROPERTY);
            directory = parent == null
                    ? Files.createTempDirectory("touchmanager-natives-")
                    : Files.createTempDirectory(Paths.get(parent), "touchmanager-natives-");
        } catch (IOException | RuntimeException e) {
            throw linkError("The touch kit cannot make a directory for its natives ("
                    + e + "): set -D" + DIRECTORY_PROPERTY + "=DIR to one it may write", e);
        }
        try {
            for (String name : libraries) {
                String file = System.mapLibraryName(name);
                try (InputStream in =
                                HostNatives.class.getResourceAsStream(RESOURCES + platform + "/" + file)) {
                    if (in == null) {
                        throw linkError("The touch kit has no natives for " + platform
                                + " on the class path: add its touchmanager-natives jar (classifier "
                                + platform + "), built on such a machine, or give"
                                + " -Djava.library.path=KIT/lib", null);
                    }
                    Files.copy(in, directory.resolve(file), StandardCopyOption.REPLACE_EXISTING);
                }
            }
        } catch (IOException e) {
            delete(directory);
            throw linkError("The touch kit cannot unpack its natives into " + directory + " ("
                    + e + ")", e);
        } catch (RuntimeException | Error e) {
            delete(directory);
            throw e;
        }
        return directory;
    }

    /** Names the Debian package that installs a library the system lacks, where one does. */
    private static UnsatisfiedLinkError explained(UnsatisfiedLinkError e) {
        String message = String.valueOf(e.getMessage());
        Matcher missing = MISSING.matcher(message);
        if (!missing.find()) {
            return e;
        }
        String soname = missing.group(1);
        for (String[] prerequisite : PREREQUISITES) {
            if (soname.startsWith(prerequisite[0])) {
                return linkError("The touch kit needs Debian's " + prerequisite[1] + " (" + soname
                        + " is missing): apt-get install " + prerequisite[1], e);
            }
        }
        return linkError("The touch kit's natives need " + soname + ", which this machine"
                + " lacks: the kit's README lists what it needs at run time", e);
    }

    private static UnsatisfiedLinkError linkError(String message, Throwable cause) {
        UnsatisfiedLinkError error = new UnsatisfiedLinkError(message);
        if (cause != null) {
            error.initCause(cause);
        }
        return error;
    }

    // By name, not by listing the directory: a 32-bit VM under an emulator may fail to list
    // a directory of 64-bit inode numbers, and would leave the files behind.
    private static File[] files(Path directory) {
        File[] files = new File[UNPACKED.length];
        for (int i = 0; i < UNPACKED.length; ++i) {
            files[i] = directory.resolve(System.mapLibraryName(UNPACKED[i])).toFile();
        }
        return files;
    }

    private static void delete(Path directory) {
        for (File file : files(directory)) {
            file.delete();
        }
        directory.toFile().delete();
    }
}
