package com.brevinor.vyr.orvalume;

/**
 * Loads the bridge behind {@link TouchManager} on a development machine whose library path
 * lacks it, such as from a jar of a host kit's natives. The host build's {@code
 * TouchManager} takes the first one that {@link java.util.ServiceLoader} finds for this
 * interface on its class loader when {@link System#loadLibrary} cannot find the bridge; the
 * device's build has no such interface and loads the bridge from the library path alone.
 */
public interface TouchManagerBridgeLoader {
    /**
     * Loads the bridge, or throws what the machine lacks. What this throws is what the first
     * use of {@code TouchManager} throws, as it is (a {@code RuntimeException} comes as the
     * cause of an {@link UnsatisfiedLinkError}).
     *
     * @param notOnLibraryPath what {@link System#loadLibrary} threw
     * @throws UnsatisfiedLinkError if the bridge cannot be loaded
     */
    void loadBridge(UnsatisfiedLinkError notOnLibraryPath);
}
