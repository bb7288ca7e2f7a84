package com.brevinor.vyr.orvalume.bench;

import com.brevinor.vyr.orvalume.TouchManager;

import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.util.concurrent.CyclicBarrier;

/** The Java loops of the control-call benchmark; each returns the nanoseconds it took. */
public final class ControlLoops {
    private static final int FEATURE = 1;
    private static final MethodType QUERY = MethodType.methodType(boolean.class, int.class);

    // Both natives are called through a handle held in a constant, which the JIT compiles
    // to a direct call of the native, as a call from inside its class would be: the private
    // one cannot be named from here, and the floor's loop has the same shape.
    private static final MethodHandle BRIDGE_IS_ENABLED;
    private static final MethodHandle FLOOR_IS_ENABLED;

    static {
        try {
            MethodHandles.Lookup lookup = MethodHandles.lookup();
            BRIDGE_IS_ENABLED = MethodHandles.privateLookupIn(TouchManager.class, lookup)
                    .findVirtual(TouchManager.class, "native_isEnabled", QUERY);
            FLOOR_IS_ENABLED = lookup.findVirtual(ControlFloor.class, "native_isEnabled", QUERY);
        } catch (ReflectiveOperationException e) {
            throw new ExceptionInInitializerError(e);
        }
    }

    private static volatile int sSink; // keeps the answers alive

    private ControlLoops() {}

    /**
     * Calls TouchManager's private native_isEnabled.
     *
     * @param manager a set-up TouchManager
     * @param calls how many calls
     * @return the nanoseconds they took
     * @throws Throwable whatever a call threw
     */
    public static long bridgeNative(TouchManager manager, int calls) throws Throwable {
        int enabled = 0;
        final long start = System.nanoTime();
        for (int i = 0; i < calls; ++i) {
            if ((boolean) BRIDGE_IS_ENABLED.invokeExact(manager, FEATURE)) {
                enabled++;
            }
        }
        final long elapsed = System.nanoTime() - start;
        sSink = enabled;
        return elapsed;
    }

    /**
     * Calls the floor's native_isEnabled.
     *
     * @param floor the object whose native the benchmark registered
     * @param calls how many calls
     * @return the nanoseconds they took
     * @throws Throwable whatever a call threw
     */
    public static long floorNative(ControlFloor floor, int calls) throws Throwable {
        int enabled = 0;
        final long start = System.nanoTime();
        for (int i = 0; i < calls; ++i) {
            if ((boolean) FLOOR_IS_ENABLED.invokeExact(floor, FEATURE)) {
                enabled++;
            }
        }
        final long elapsed = System.nanoTime() - start;
        sSink = enabled;
        return elapsed;
    }

    /**
     * Calls the public isEnabled.
     *
     * @param manager a set-up TouchManager
     * @param calls how many calls
     * @return the nanoseconds they took
     */
    public static long publicIsEnabled(TouchManager manager, int calls) {
        int enabled = 0;
        final long start = System.nanoTime();
        for (int i = 0; i < calls; ++i) {
            if (manager.isEnabled(FEATURE)) {
                enabled++;
            }
        }
        final long elapsed = System.nanoTime() - start;
        sSink = enabled;
        return elapsed;
    }

    /**
     * Runs {@link #bridgeNative} on several threads at once.
     *
     * @param manager a set-up TouchManager
     * @param threads how many threads
     * @param calls how many calls on each
     * @return the mean of the threads' nanoseconds
     * @throws Throwable whatever a call threw
     */
    public static long bridgeNativeOnThreads(TouchManager manager, int threads, int calls)
            throws Throwable {
        return meanOnThreads(threads, () -> bridgeNative(manager, calls));
    }

    /**
     * Runs {@link #publicIsEnabled} on several threads at once.
     *
     * @param manager a set-up TouchManager
     * @param threads how many threads
     * @param calls how many calls on each
     * @return the mean of the threads' nanoseconds
     * @throws Throwable whatever a call threw
     */
    public static long publicIsEnabledOnThreads(TouchManager manager, int threads, int calls)
            throws Throwable {
        return meanOnThreads(threads, () -> publicIsEnabled(manager, calls));
    }

    private interface Loop {
        long run() throws Throwable;
    }

    // The threads start together from a barrier and each times its own loop.
    private static long meanOnThreads(int threads, Loop loop) throws Throwable {
        final CyclicBarrier start = new CyclicBarrier(threads);
        final long[] elapsed = new long[threads];
        final Throwable[] failure = new Throwable[threads];
        final Thread[] workers = new Thread[threads];
        for (int i = 0; i < threads; ++i) {
            final int index = i;
            workers[i] = new Thread(() -> {
                try {
                    start.await();
                    elapsed[index] = loop.run();
                } catch (Throwable t) {
                    failure[index] = t;
                }
            });
            workers[i].start();
        }
        long total = 0;
        for (int i = 0; i < threads; ++i) {
            workers[i].join();
            if (failure[i] != null) {
                throw failure[i];
            }
            total += elapsed[i];
        }
        return total / threads;
    }
}
