package com.brevinor.vyr.orvalume.loadertesting;

import com.brevinor.vyr.orvalume.TouchManagerBridgeLoader;

/** A loader of the bridge that fails with a RuntimeException, as a careless one might. */
public final class ThrowingBridgeLoader implements TouchManagerBridgeLoader {
    public ThrowingBridgeLoader() {}

    @Override
    public void loadBridge(UnsatisfiedLinkError notOnLibraryPath) {
        throw new IllegalStateException("the loader's own failure");
    }
}
