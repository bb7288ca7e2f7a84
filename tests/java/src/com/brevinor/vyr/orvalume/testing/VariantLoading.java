package com.brevinor.vyr.orvalume.testing;

import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;

/**
 * Loads a variant of the Java classes in a class loader of its own, together with a fresh
 * copy of the native library, so that each variant sees a first load of the library.
 */
public final class VariantLoading {
    /** The libraries of the build's library folder that the bridge links. */
    private static final String[] NEIGHBOURS = {"libzuntclient.so", "libandroid_runtime.so"};

    private VariantLoading() {}

    /**
     * Loads the variant's classes from the given jars and the library from a new copy of
     * it; the library's load runs on behalf of the variant's class loader. Throws what
     * the load throws.
     *
     * @return the variant's TouchManager class
     */
    public static Class<?> load(String[] jars, String libraryPath) throws Throwable {
        URL[] urls = new URL[jars.length];
        for (int i = 0; i < jars.length; i++) {
            urls[i] = new File(jars[i]).toURI().toURL();
        }
        ClassLoader loader = new URLClassLoader(urls, ClassLoader.getPlatformClassLoader());
        Path original = Path.of(libraryPath).toAbsolutePath();
        Path folder = Files.createTempDirectory("touchmanager-variant");
        List<Path> made = new ArrayList<>();
        try {
            Path copy = folder.resolve(original.getFileName());
            made.add(Files.copy(original, copy, StandardCopyOption.REPLACE_EXISTING));
            // The library finds the libraries it needs beside itself ($ORIGIN), as in the
            // folder it came from: links to those, which the loader takes for the files
            // that it may have loaded already. Named, not listed: a 32-bit VM under qemu
            // cannot read a folder of a 64-bit host's file system.
            for (String name : NEIGHBOURS) {
                Path neighbour = original.resolveSibling(name);
                if (Files.exists(neighbour)) {
                    made.add(Files.createSymbolicLink(folder.resolve(name), neighbour));
                }
            }
            Class<?> libraryLoader = Class.forName("variant.LibraryLoader", true, loader);
            try {
                libraryLoader.getMethod("load", String.class).invoke(null, copy.toString());
            } catch (java.lang.reflect.InvocationTargetException e) {
                throw e.getCause();
            }
        } finally {
            // A loaded library stays mapped when its file is gone; nothing is left behind.
            for (Path path : made) {
                Files.deleteIfExists(path);
            }
            Files.deleteIfExists(folder);
        }
        return Class.forName("com.brevinor.vyr.orvalume.TouchManager", false, loader);
    }
}
