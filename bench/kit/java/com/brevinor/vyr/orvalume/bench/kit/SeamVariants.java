package com.brevinor.vyr.orvalume.bench.kit;

import java.io.File;
import java.lang.reflect.InvocationTargetException;
import java.net.MalformedURLException;
import java.net.URL;
import java.net.URLClassLoader;

/**
 * A TouchManager of other classes than the VM's own, for the delivery benchmark's row of
 * the observer's cost on the device: the device's build of it, or the same without the
 * observer's checks, each in a class loader of its own, with only the device library's jars
 * and its own copy of the bridge.
 */
public final class SeamVariants {
    private SeamVariants() {}

    /**
     * Makes a manager of the TouchManager in jars, bound to the bridge at library, with the
     * benchmark's empty listener set.
     *
     * @param jars the class path of the variant: its TouchManager, Rect and the benchmark's
     *     listeners
     * @param library the copy of the bridge that its class loads
     * @return the manager
     * @throws ReflectiveOperationException if the variant cannot be made
     * @throws MalformedURLException if a jar's path is not one
     */
    public static Object newManager(String jars, String library)
            throws ReflectiveOperationException, MalformedURLException {
        String[] paths = jars.split(File.pathSeparator);
        URL[] urls = new URL[paths.length];
        for (int i = 0; i < paths.length; i++) {
            urls[i] = new File(paths[i]).toURI().toURL();
        }
        ClassLoader loader = new URLClassLoader(urls, ClassLoader.getPlatformClassLoader()) {
            @Override
            protected String findLibrary(String name) {
                return name.equals("zunttouchmgrjni") ? library : null;
            }
        };
        Class<?> managerClass =
                Class.forName("com.brevinor.vyr.orvalume.TouchManager", true, loader);
        Class<?> listenerType = Class.forName(
                "com.brevinor.vyr.orvalume.TouchManager$GestureListener", false, loader);
        try {
            Object manager = managerClass.getConstructor().newInstance();
            Object listener = Class.forName("com.brevinor.vyr.orvalume.bench.EmptyListener",
                    true, loader).getConstructor().newInstance();
            managerClass.getMethod("setGestureListener", listenerType).invoke(manager, listener);
            return manager;
        } catch (InvocationTargetException e) {
            throw new IllegalStateException(e.getCause());
        }
    }
}
