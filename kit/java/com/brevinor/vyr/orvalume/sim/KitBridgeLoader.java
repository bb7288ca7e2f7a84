package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManagerBridgeLoader;

/**
 * Loads the bridge from the kit's natives jar when the library path lacks it: the host's
 * {@code TouchManager} finds it through {@link java.util.ServiceLoader} in the kit's jar
 * (which needs the class and its constructor public). Tests do not call it.
 */
public final class KitBridgeLoader implements TouchManagerBridgeLoader {
    /** Made by {@link java.util.ServiceLoader}. */
    public KitBridgeLoader() {}

    /**
     * Loads the bridge from the kit's natives jar.
     *
     * @param notOnLibraryPath what {@code System.loadLibrary} threw
     * @throws UnsatisfiedLinkError naming what the machine lacks, as the natives' loader
     *     threw it
     */
    @Override
    public void loadBridge(UnsatisfiedLinkError notOnLibraryPath) {
        HostNatives.load(HostNatives.BRIDGE);
    }
}
