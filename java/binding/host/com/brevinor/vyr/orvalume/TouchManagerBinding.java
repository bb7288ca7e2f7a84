package com.brevinor.vyr.orvalume;

import java.util.ServiceLoader;

// TouchManager's binding on a development machine, which CMake compiles into the host's
// touchmanager jar (the device builds java/binding/device's, which looks nothing up): the
// first observer that ServiceLoader finds on TouchManager's class loader, and the bridge
// from the library path or else from the first bridge loader found there.
final class TouchManagerBinding {
    private TouchManagerBinding() {}

    static TouchManagerObserver observer() {
        return first(TouchManagerObserver.class);
    }

    // Runs in TouchManager's static initialiser, so that what it throws is what the first use
    // of TouchManager throws: an Error, which the VM passes on as it is. Anything else would
    // come out as an ExceptionInInitializerError, so a loader's other exception comes inside
    // an UnsatisfiedLinkError.
    static void loadBridge() {
        try {
            System.loadLibrary("zunttouchmgrjni");
        } catch (UnsatisfiedLinkError notOnLibraryPath) {
            final TouchManagerBridgeLoader loader = first(TouchManagerBridgeLoader.class);
            if (loader == null) {
                throw notOnLibraryPath;
            }
            try {
                loader.loadBridge(notOnLibraryPath);
            } catch (RuntimeException e) {
                final UnsatisfiedLinkError failed = new UnsatisfiedLinkError(
                        loader.getClass().getName() + " could not load the bridge: " + e);
                failed.initCause(e);
                throw failed;
            }
        }
    }

    private static <T> T first(Class<T> service) {
        for (T provider : ServiceLoader.load(service, TouchManager.class.getClassLoader())) {
            return provider;
        }
        return null;
    }
}
