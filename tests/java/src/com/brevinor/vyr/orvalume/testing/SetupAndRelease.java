package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchManager;

/**
 * A process of its own that sets up a TouchManager, asks it one question and releases it:
 * what a launched `java` does with the bridge, at its smallest.
 */
public final class SetupAndRelease {
    private SetupAndRelease() {}

    public static void main(String[] args) {
        TouchManager manager = new TouchManager();
        try {
            manager.isSupported(1);
        } finally {
            manager.release();
        }
    }
}
