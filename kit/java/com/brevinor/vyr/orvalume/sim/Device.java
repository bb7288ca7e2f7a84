package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.internal.TestId;
import com.brevinor.vyr.orvalume.sim.internal.TestRun;

/**
 * The simulated touch device of this VM, the one owner of the kit's state: the record of
 * managers and listener calls that the observer feeds, the turns of the tests, the replay's
 * watch (inside the record), the cleanup's worker and the run of the test that holds the
 * device. Tests reach it through the handle their adapter gives them.
 */
final class Device {
    private static final Device sDevice = new Device();

    final ListenerCalls mCalls = new ListenerCalls();
    final Turns mTurns = new Turns();
    final BoundedCleanup mCleanup = new BoundedCleanup(mCalls);
    private volatile DeviceRun mRun; // the run that holds the device, or null

    private Device() {}

    static Device get() {
        return sDevice;
    }

    /** The door's opener: one test's run, once the tests before have given the device back. */
    static TestRun open(SimulatedTouchConfiguration configuration, TestId test) {
        return sDevice.openRun(configuration, test);
    }

    private DeviceRun openRun(SimulatedTouchConfiguration configuration, TestId test) {
        mTurns.requireNatives();
        mTurns.take();
        boolean begun = false;
        try {
            long nanos = configuration.cleanupNanos();
            // Those of an earlier test that is stuck are fenced off, and not counted here.
            if (SimulatedTouchDevice.runningReplays() != 0) {
                long upto = SimulatedTouchDevice.replaysStarted();
                AssertionError stuck = mCleanup.run(
                        "the stop of the replays left running before " + test.displayName(),
                        SimulatedTouchDevice::stopReplays, System.nanoTime() + nanos, nanos,
                        () -> SimulatedTouchDevice.fenceReplays(0, upto));
                if (stuck != null) {
                    throw stuck;
                }
            }
            SimulatedTouchDevice.resetForTest(configuration.speed(), configuration.passes());
            if (configuration.hasManualClock()) {
                DeviceDrive.setManualClock(true);
            }
            // A listener that never returns holds up the test's drive no longer than its end.
            DeviceDrive.setBound(nanos);
            TestLog.start();
            for (String line : mCleanup.stillStuck()) {
                SimulatedTouchDevice.warn(line);
            }
            SimulatedTouchDevice.Script script = configuration.source().load();
            DeviceRun run = new DeviceRun(this, configuration, test, script,
                    SimulatedTouchDevice.replaysStarted());
            mCalls.beginTest();
            mRun = run;
            begun = true;
            return run;
        } finally {
            if (!begun) {
                giveBackAfterFailedStart();
            }
        }
    }

    // What a failed open had set up; its own failure is the news, and the turn is given
    // back whatever happens here.
    private void giveBackAfterFailedStart() {
        try {
            TestLog.stop();
            SimulatedTouchDevice.resetForTest(SimulatedTouchDevice.NO_PAUSES, 1);
        } catch (RuntimeException | Error e) {
            // the open's failure says more
        } finally {
            mTurns.giveBack();
        }
    }

    /** Whatever the run's end met, the device is given back. */
    void giveBack(DeviceRun run) {
        try {
            TestLog.stop();
        } finally {
            mCalls.endTest();
            if (mRun == run) {
                mRun = null;
            }
            mTurns.giveBack();
        }
    }

    /** The run of the test that holds the device, or null. */
    DeviceRun current() {
        return mRun;
    }

    /** Whether a test holds the device now. */
    boolean held() {
        return mRun != null;
    }

    /** A manager's where, from the frames of the observer's call in its constructor. */
    static StackTraceElement[] madeWhere(StackTraceElement[] stack) {
        // The app's frames start after TouchManager's own constructor: a subclass's
        // constructor is the app's, and so is the frame that said new.
        String touchManager = TouchManager.class.getName();
        for (int i = 0; i < stack.length; ++i) {
            if (stack[i].getClassName().equals(touchManager)
                    && stack[i].getMethodName().equals("<init>")) {
                return java.util.Arrays.copyOfRange(stack, i + 1, stack.length);
            }
        }
        return stack;
    }
}
