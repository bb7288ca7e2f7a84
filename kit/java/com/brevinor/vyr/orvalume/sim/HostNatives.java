package com.brevinor.vyr.orvalume.sim;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.Arrays;
import java.util.Enumeration;
import java.util.Locale;
import java.util.Set;
import java.util.TreeSet;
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
 * classifier {@link #platform()}, which the kit's other artifacts bring with them, one for
 * each platform the kit was built for): the jar's libraries, with every library they need
 * but the C library and the C++ runtime, are copied into one directory of their own, which
 * only this user can read, in {@code java.io.tmpdir} (or in the directory that the system
 * property {@value #DIRECTORY_PROPERTY} names) and loaded from there; the directory is
 * deleted once both JNI libraries are loaded, else when the VM exits. Each library is
 * loaded once per VM.
 *
 * <p>A load that fails throws an {@link UnsatisfiedLinkError} whose message is one line that
 * names the library, what is wrong and how to mend it: no natives for this platform (the
 * line names the platforms the class path has), a C library older than the natives need, or
 * a library that the machine lacks.
 */
final class HostNatives {
    /** The system property that names where the libraries are unpacked. */
    static final String DIRECTORY_PROPERTY = "com.brevinor.vyr.orvalume.sim.natives.dir";

    private static final String RESOURCES = "/com/brevinor/vyr/orvalume/sim/natives/";
    // In each natives' jar: its platform's name, at the same path in every jar.
    private static final String PLATFORM_FILE = RESOURCES.substring(1) + "platform";
    // In each platform's folder: the names of the libraries it holds, and the newest versions
    // of the C library and the C++ runtime that they need.
    private static final String LIBRARIES_FILE = "libraries";
    private static final String REQUIRES_FILE = "requires";
    static final String BRIDGE = "zunttouchmgrjni";
    static final String DEVICE = "zuntsimjni";
    // What the two JNI libraries need of ours, each after what it needs, so that a failure is
    // named from the library where it happens.
    private static final String[] DEPENDENCIES = {"android_runtime", "zuntclient"};
    // The system's libraries that a kit's natives loaded from a library path may lack, by
    // the start of their file names, and the Debian package that installs each.
    private static final String[][] PREREQUISITES = {
        {"libutils.so", "android-libutils"},
        {"liblog.so", "android-liblog"},
        {"libcutils.so", "android-libcutils"},
        {"libbacktrace.so", "android-libbacktrace"},
        {"libbase.so", "android-libbase"},
        {"7z.so", "p7zip-full"},
        {"libstdc++.so", "libstdc++6"},
    };
    private static final Pattern MISSING =
            Pattern.compile("([^\\s:/]+\\.so[.0-9]*): cannot open shared object file");
    private static final Pattern VERSION =
            Pattern.compile("version `((GLIBC|GLIBCXX)_[0-9.]+)' not found");

    private static boolean sDependenciesLoaded;
    private static boolean sBridgeLoaded;
    private static boolean sDeviceLoaded;
    private static boolean sDeviceLoading; // on the thread that holds the class's lock
    private static boolean sBridgeLoading;
    private static Path sDirectory; // while a JNI library waits in it
    private static String[] sUnpacked; // the names of the files in it

    private HostNatives() {}

    /**
     * Loads one of the kit's natives with what it needs, unless it is loaded: the one door
     * through which the kit loads them, {@link #DEVICE} for the device's class and a script's
     * contents, {@link #BRIDGE} for {@code TouchManager} when {@code java.library.path} does
     * not give it the bridge. Each loads only when first asked for, so that its library's
     * load runs when its first user needs it.
     *
     * @param library {@link #DEVICE} or {@link #BRIDGE}
     * @throws UnsatisfiedLinkError if the library cannot be loaded: the message names what
     *     the machine lacks
     */
    static synchronized void load(String library) {
        if (library.equals(DEVICE) ? sDeviceLoaded || sDeviceLoading
                : sBridgeLoaded || sBridgeLoading) {
            // Loaded, or loading on this thread: a library's own load initialises the classes
            // whose natives it registers, and those come back here.
            return;
        }
        setLoading(library, true);
        try {
            loadWithWhatItNeeds(library);
        } finally {
            setLoading(library, false);
        }
        if (library.equals(DEVICE)) {
            sDeviceLoaded = true;
        } else {
            sBridgeLoaded = true;
        }
    }

    private static void setLoading(String library, boolean loading) {
        if (library.equals(DEVICE)) {
            sDeviceLoading = loading;
        } else {
            sBridgeLoading = loading;
        }
    }

    /**
     * Returns the platform of this VM as the natives jar's classifier names it: {@code linux-}
     * followed by {@code x86_64}, {@code aarch64}, {@code x86} or {@code arm}, or by the VM's
     * own {@code os.arch} for any other.
     *
     * @return the platform, such as {@code linux-x86_64}
     */
    static String platform() {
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

    private static void loadWithWhatItNeeds(String library) {
        if (onLibraryPath(library)) {
            try {
                System.loadLibrary(library);
            } catch (UnsatisfiedLinkError e) {
                throw explained(System.mapLibraryName(library), e, null);
            }
            return;
        }
        if (sDirectory == null) {
            // All of them at once, so that each finds the others beside it ($ORIGIN).
            unpack();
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
                delete(sDirectory, sUnpacked);
                sDirectory = null;
            } else {
                // Deleted at exit in the reverse order: the files, then their directory.
                sDirectory.toFile().deleteOnExit();
                for (File file : files(sDirectory, sUnpacked)) {
                    file.deleteOnExit();
                }
            }
        }
    }

    private static void loadUnpacked(String library) {
        String file = System.mapLibraryName(library);
        try {
            System.load(sDirectory.resolve(file).toString());
        } catch (UnsatisfiedLinkError e) {
            throw explained(file, e, sDirectory.resolve(REQUIRES_FILE));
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

    private static void unpack() {
        String platform = platform();
        String folder = RESOURCES + platform + "/";
        String[] names = readLines(folder + LIBRARIES_FILE);
        if (names == null) {
            throw noNatives(platform);
        }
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
        String[] unpacked = new String[names.length + 1];
        System.arraycopy(names, 0, unpacked, 0, names.length);
        unpacked[names.length] = REQUIRES_FILE;
        try {
            for (String name : unpacked) {
                try (InputStream in = HostNatives.class.getResourceAsStream(folder + name)) {
                    if (in == null) {
                        throw linkError("The touch kit's " + platform + " natives' jar lacks "
                                + name + ": the jar is damaged; install the kit again", null);
                    }
                    Files.copy(in, directory.resolve(name), StandardCopyOption.REPLACE_EXISTING);
                }
            }
        } catch (IOException e) {
            delete(directory, unpacked);
            throw linkError("The touch kit cannot unpack its natives into " + directory + " ("
                    + e + "): set -D" + DIRECTORY_PROPERTY + "=DIR to a directory with room", e);
        } catch (RuntimeException | Error e) {
            delete(directory, unpacked);
            throw e;
        }
        sDirectory = directory;
        sUnpacked = unpacked;
    }

    /** The one line for a class path without this platform's natives. */
    private static UnsatisfiedLinkError noNatives(String platform) {
        Set<String> platforms = new TreeSet<>();
        try {
            ClassLoader loader = HostNatives.class.getClassLoader();
            Enumeration<URL> files = loader == null
                    ? ClassLoader.getSystemResources(PLATFORM_FILE)
                    : loader.getResources(PLATFORM_FILE);
            while (files.hasMoreElements()) {
                try (InputStream in = files.nextElement().openStream()) {
                    platforms.add(new String(in.readAllBytes(), StandardCharsets.UTF_8).trim());
                }
            }
        } catch (IOException e) {
            // Then no platform is named.
        }
        String jar = "the touchmanager-natives jar (classifier " + platform + ")";
        if (platforms.isEmpty()) {
            return linkError("The touch kit has no natives on the class path: add " + jar
                    + ", which the touchmanager-sim artifact brings, or give"
                    + " -Djava.library.path=KIT/lib", null);
        }
        return linkError("The touch kit has natives for " + String.join(", ", platforms)
                + ", not for this machine's " + platform + ": run the tests on one of those, or"
                + " add " + jar + " of a kit built with natives for it", null);
    }

    /** The lines of a resource of the natives' jar, or null if there is none. */
    private static String[] readLines(String resource) {
        try (InputStream in = HostNatives.class.getResourceAsStream(resource)) {
            if (in == null) {
                return null;
            }
            String text = new String(in.readAllBytes(), StandardCharsets.UTF_8);
            return Arrays.stream(text.split("\n")).map(String::trim).filter(l -> !l.isEmpty())
                    .toArray(String[]::new);
        } catch (IOException e) {
            throw linkError("The touch kit cannot read " + resource + " from its natives' jar ("
                    + e + "): install the kit again", e);
        }
    }

    /**
     * The one line for a library that could not load: which, why, and how to mend it. The
     * natives' own needs ({@code requires}) name the C library they need, where known.
     */
    private static UnsatisfiedLinkError explained(String file, UnsatisfiedLinkError e,
                                                  Path requires) {
        String message = String.valueOf(e.getMessage());
        String start = "The touch kit could not load " + file + " (" + platform() + "): ";
        Matcher version = VERSION.matcher(message);
        if (version.find()) {
            String needed = version.group(1);
            String floor = needed;
            if (requires != null) {
                try {
                    for (String line : Files.readAllLines(requires, StandardCharsets.UTF_8)) {
                        if (line.startsWith(version.group(2) + "_")) {
                            floor = line.trim();
                        }
                    }
                } catch (IOException ignored) {
                    // The version in the loader's message is named instead.
                }
            }
            String what = version.group(2).equals("GLIBC") ? "C library (glibc)"
                                                          : "C++ runtime (libstdc++)";
            return linkError(start + "this machine's " + what + " lacks " + needed
                    + "; the kit's natives need " + floor + " or later: run the tests on a"
                    + " newer system (kit/README.md names the oldest)", e);
        }
        Matcher missing = MISSING.matcher(message);
        if (!missing.find()) {
            return linkError(start + message, e);
        }
        String soname = missing.group(1);
        for (String[] prerequisite : PREREQUISITES) {
            if (soname.startsWith(prerequisite[0])) {
                return linkError(start + "it needs " + soname + ", which is missing: install"
                        + " Debian's " + prerequisite[1] + " (apt-get install " + prerequisite[1]
                        + "), or load the natives from the kit's natives jar, which carries it,"
                        + " without -Djava.library.path", e);
            }
        }
        return linkError(start + "it needs " + soname + ", which this machine lacks: the kit's"
                + " README lists what it needs at run time", e);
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
    private static File[] files(Path directory, String[] names) {
        File[] files = new File[names.length];
        for (int i = 0; i < names.length; ++i) {
            files[i] = directory.resolve(names[i]).toFile();
        }
        return files;
    }

    private static void delete(Path directory, String[] names) {
        for (File file : files(directory, names)) {
            file.delete();
        }
        directory.toFile().delete();
    }
}
