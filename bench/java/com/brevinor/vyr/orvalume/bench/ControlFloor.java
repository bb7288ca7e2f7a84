package com.brevinor.vyr.orvalume.bench;

/**
 * The floor of a query native: a native of the same signature as TouchManager's, which the
 * benchmark registers with a function that only calls the client's operation.
 */
public final class ControlFloor {
    /** An object to call the native on. */
    public ControlFloor() {}

    /** Registered by the benchmark. */
    native boolean native_isEnabled(int featureId);
}
