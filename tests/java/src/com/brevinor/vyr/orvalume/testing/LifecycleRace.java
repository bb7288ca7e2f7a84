package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;

/** Releases a TouchManager while other threads keep calling one of its operations. */
public final class LifecycleRace {
    private LifecycleRace() {}

    /**
     * Starts {@code threads} threads that call {@code isSupported(1)} until it throws, lets
     * them make {@code callsBeforeRelease} calls between them, then releases the manager.
     *
     * @return how each thread ended: the message of the TouchException that stopped it,
     *     the description of any other throwable, "still running" if it did not end within
     *     the timeout, or, when release had not returned within the timeout while the
     *     threads called (it waits for calls that never stop), "release did not return ..."
     *     (the threads are then told to stop, so that release may end)
     */
    public static String[] queryWhileReleasing(TouchManager manager, int threads,
            long callsBeforeRelease, long timeoutMillis) throws InterruptedException {
        String[] outcomes = new String[threads];
        AtomicLong calls = new AtomicLong();
        AtomicBoolean giveUp = new AtomicBoolean();
        CountDownLatch enoughCalls = new CountDownLatch(1);
        Thread[] workers = new Thread[threads];
        for (int i = 0; i < threads; ++i) {
            final int index = i;
            workers[i] = new Thread(() -> {
                try {
                    while (!giveUp.get()) {
                        manager.isSupported(1);
                        if (calls.incrementAndGet() >= callsBeforeRelease) {
                            enoughCalls.countDown();
                        }
                    }
                    outcomes[index] = "release did not return within " + timeoutMillis
                            + " ms while this thread called";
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
        Thread releasing = new Thread(manager::release, "releasing");
        releasing.start();
        releasing.join(timeoutMillis);
        if (releasing.isAlive()) {
            giveUp.set(true); // the calls stop, and a release that waits for them ends
            releasing.join(timeoutMillis);
        }
        for (int i = 0; i < threads; ++i) {
            workers[i].join(timeoutMillis);
            if (workers[i].isAlive()) {
                outcomes[i] = "still running";
            }
        }
        return outcomes;
    }
}
