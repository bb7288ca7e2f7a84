package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;

/** Releases a TouchManager while other threads keep calling one of its operations. */
public final class LifecycleRace {
    private LifecycleRace() {}

    /**
     * Starts {@code threads} threads that call {@code isSupported(1)} until it throws, lets
     * them make {@code callsBeforeRelease} calls between them, then releases the manager.
     *
     * @return how each thread ended: the message of the TouchException that stopped it,
     *     the description of any other throwable, or "still running" if it did not end
     *     within the timeout
     */
    public static String[] queryWhileReleasing(TouchManager manager, int threads,
            long callsBeforeRelease, long timeoutMillis) throws InterruptedException {
        String[] outcomes = new String[threads];
        AtomicLong calls = new AtomicLong();
        CountDownLatch enoughCalls = new CountDownLatch(1);
        Thread[] workers = new Thread[threads];
        for (int i = 0; i < threads; ++i) {
            final int index = i;
            workers[i] = new Thread(() -> {
                try {
                    while (true) {
                        manager.isSupported(1);
                        if (calls.incrementAndGet() >= callsBeforeRelease) {
                            enoughCalls.countDown();
                        }
                    }
                } catch (TouchException e) {
                    outcomes[index] = e.getMessage();
                } catch (Throwable t) {
                    outcomes[index] = t.toString();
                } finally {
                    enoughCalls.countDown();
                }
            });
            workers[i].start();
        }
        enoughCalls.await(timeoutMillis, TimeUnit.MILLISECONDS);
        manager.release();
        for (int i = 0; i < threads; ++i) {
            workers[i].join(timeoutMillis);
            if (workers[i].isAlive()) {
                outcomes[i] = "still running";
            }
        }
        return outcomes;
    }
}
