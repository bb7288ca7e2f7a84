package com.brevinor.vyr.orvalume.testing;

/** A native method that the test registers, which delivers a gesture record on its thread. */
public final class NativeDelivery {
    private NativeDelivery() {}

    /** Calls the bridge's gesture callback with the context's address and the record's. */
    public static native void deliver(long cookie, long record);
}
