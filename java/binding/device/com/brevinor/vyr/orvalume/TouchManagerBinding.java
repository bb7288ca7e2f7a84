package com.brevinor.vyr.orvalume;

// TouchManager's binding on the device, which Android.bp compiles (the host build compiles
// java/binding/host's instead): no observer, and the bridge from the library path, as
// System.loadLibrary finds it or throws. Nothing is looked up on the app's class loader, so
// no jar there sees the app's managers or gestures.
final class TouchManagerBinding {
    private TouchManagerBinding() {}

    // None: each of TouchManager's uses of its constant is a test of null that the JIT
    // folds away.
    static TouchManagerObserver observer() {
        return null;
    }

    static void loadBridge() {
        System.loadLibrary("zunttouchmgrjni");
    }
}
