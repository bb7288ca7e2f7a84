package com.brevinor.vyr.orvalume.testing;

import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;

/**
 * Loads a variant of the Java classes in a class loader of its own, together with a fresh
 * copy of the native library, so that each variant sees a first load of the library.
 */
public final class VariantLoading {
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
        Path copy = Files.createTempDirectory("touchmanager-variant").resolve(
                new File(libraryPath).getName());
        Files.copy(Path.of(libraryPath), copy, StandardCopyOption.REPLACE_EXISTING);
        copy.toFile().deleteOnExit();
        copy.getParent().toFile().deleteOnExit();
        Class<?> libraryLoader = Class.forName("variant.LibraryLoader", true, loader);
        try {
            libraryLoader.getMethod("load", String.class).invoke(null, copy.toString());
        } catch (java.lang.reflect.InvocationTargetException e) {
            throw e.getCause();
        }
        return Class.forName("com.brevinor.vyr.orvalume.TouchManager", false, loader);
    }
}
