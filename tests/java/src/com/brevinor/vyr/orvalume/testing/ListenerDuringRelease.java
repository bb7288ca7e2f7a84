package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;

/**
 * A listener that runs into a release: on its first gesture it starts the manager's release
 * on another thread, waits until that release is inside {@code native_release} (where it
 * waits for this very gesture to be done), and then calls {@code isSupported(1)} or
 * {@code release()} itself.
 */
public final class ListenerDuringRelease implements TouchManager.GestureListener {
    // Only a failing test waits this long for any one event, and then fails.
    private static final long TIMEOUT_MILLIS = 10_000;

    private final boolean mReleaseItself;
    private volatile BackgroundCall mRelease;
    private volatile String mOutcome;

    /** @param releaseItself whether the listener calls release instead of isSupported */
    public ListenerDuringRelease(boolean releaseItself) {
        mReleaseItself = releaseItself;
    }

    @Override
    public void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        if (mRelease != null) {
            return;
        }
        mRelease = BackgroundCall.release(manager);
        try {
            if (!mRelease.awaitInside("native_release", TIMEOUT_MILLIS)) {
                mOutcome = "the release never reached native_release";
                return;
            }
            if (mReleaseItself) {
                manager.release();
                mOutcome = "returned";
            } else {
                mOutcome = "returned " + manager.isSupported(1);
            }
        } catch (TouchException e) {
            mOutcome = e.getMessage();
        } catch (Throwable t) {
            mOutcome = t.toString();
        }
    }

    /** How the listener's own call ended: "returned ..." or the TouchException's message. */
    public String outcome() {
        return mOutcome;
    }

    /** How the other thread's release ended: "returned", or "still running" after a wait. */
    public String releaseOutcome() throws InterruptedException {
        return mRelease == null ? "never started" : mRelease.await(TIMEOUT_MILLIS);
    }
}
