package com.brevinor.vyr.orvalume.testing;

import java.lang.ref.PhantomReference;
import java.lang.ref.Reference;
import java.lang.ref.ReferenceQueue;

/** Tells whether an object has become unreachable, by a phantom reference to it. */
public final class Collectability {
    private final ReferenceQueue<Object> mQueue = new ReferenceQueue<>();
    private final PhantomReference<Object> mRef;

    public Collectability(Object watched) {
        mRef = new PhantomReference<>(watched, mQueue);
    }

    /** Runs the collector until the object is found unreachable, or the time is up. */
    public boolean awaitCollected(long timeoutMillis) throws InterruptedException {
        long deadline = System.currentTimeMillis() + timeoutMillis;
        while (System.currentTimeMillis() < deadline) {
            System.gc();
            Reference<?> ref = mQueue.remove(50);
            if (ref == mRef) {
                return true;
            }
        }
        return false;
    }
}
