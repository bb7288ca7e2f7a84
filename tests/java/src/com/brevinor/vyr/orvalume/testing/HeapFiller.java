package com.brevinor.vyr.orvalume.testing;

import java.util.ArrayList;
import java.util.List;

/** Fills the Java heap until allocations fail, and gives it back. */
public final class HeapFiller {
    private static final List<Object> sHeld = new ArrayList<>();

    private HeapFiller() {}

    /** Allocates ever smaller blocks until not even a few bytes can be had. */
    public static synchronized void fill() {
        sHeld.add(new ArrayList<Object>(1 << 16)); // room to record blocks when space runs out
        for (int size = 1 << 20; size >= 8; ) {
            try {
                sHeld.add(new byte[size]);
            } catch (OutOfMemoryError e) {
                size /= 2;
            }
        }
    }

    public static synchronized void release() {
        sHeld.clear();
        System.gc();
    }
}
