package com.brevinor.vyr.orvalume.sim;

/** Where one client's replay is, as the simulated client reports it; made by the natives. */
final class ReplayStatus {
    static final int STARTING = 0;
    static final int HOLDING = 1;
    static final int PAUSING = 2;
    static final int DELIVERING = 3;
    static final int ENDED = 4;

    final int mPhase;
    final long mPass; // from 0
    final long mGesture; // the script's gesture that the phase is about, from 0
    final long mDelivered; // callbacks returned, every pass
    final boolean mStopRequested;
    final long mReplay; // the replays started before it and it, as replaysStarted() counts

    private ReplayStatus(int phase, long pass, long gesture, long delivered,
            boolean stopRequested, long replay) {
        mPhase = phase;
        mPass = pass;
        mGesture = gesture;
        mDelivered = delivered;
        mStopRequested = stopRequested;
        mReplay = replay;
    }
}
