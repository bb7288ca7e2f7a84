package com.brevinor.vyr.orvalume;

import android.graphics.Rect;

import java.lang.ref.WeakReference;
import java.util.Objects;
import java.util.concurrent.Executor;
import java.util.concurrent.atomic.AtomicIntegerFieldUpdater;

/**
 * Access to the touch manager: whether a touch feature is supported or enabled, turning
 * features on and off, configuring a screen region, and the gestures that the touch
 * manager recognises.
 *
 * <p>Each instance owns a native client from construction until {@link #release()} (or
 * {@link #close()}). Operations may be called from any thread; after release they throw
 * {@link TouchException}. Gestures reach the {@link GestureListener} on a thread of the
 * touch manager's own, or through the {@link Executor} it was set with. When release
 * returns, no listener call of this manager is running and none will start.
 *
 * <p>A manager that is never released keeps its client, and the client's thread, until the
 * process ends: collecting the object does not give them back. Release it when done, for
 * instance with try-with-resources.
 */
public class TouchManager implements AutoCloseable {
    // What a development machine's tools see of every manager, as the build's binding gives
    // it (java/binding: the host's looks it up, the device's has none); null on the device,
    // where each use below is one test of a constant that the JIT folds away.
    private static final TouchManagerObserver sObserver = TouchManagerBinding.observer();

    static {
        // The device loads the bridge from the library path and throws what that throws; a
        // development machine's tools may carry it instead and throw what the machine lacks,
        // as it is.
        TouchManagerBinding.loadBridge();
    }

    /**
     * Receives the gestures recognised for one {@link TouchManager}.
     *
     * <p>Once {@link TouchManager#release()} has returned, no call of the listener runs and
     * none will start; a gesture still waiting in an executor then never reaches it. A
     * listener may call its own manager's release: that returns at once when another thread
     * is releasing the manager (whose release ends when the listener returns), and otherwise
     * releases it without waiting for the listener call it is made from.
     */
    public interface GestureListener {
        /**
         * Called once per gesture, in order: on the touch manager's own thread, which
         * waits until it returns before it reports the next one; or, when the listener
         * was set with an executor, by that executor.
         *
         * <p>An exception that it throws on the touch manager's own thread is printed to
         * the standard error stream by the bridge and dropped; the next gesture comes as
         * usual. On an executor the exception belongs to that executor, as for any task it
         * runs (a direct executor hands it back to the touch manager's own thread, which
         * prints and drops it).
         *
         * @param manager the touch manager that recognised the gesture
         * @param event the gesture
         */
        void onGesture(TouchManager manager, GestureEvent event);
    }

    /** One recognised gesture: an id, a value, and up to two tracks of two series each. */
    public static final class GestureEvent {
        private final int mGestureId;
        private final long mAuxValue;
        private final int mTrackCount;
        private final int[] mTrackLengths;
        private final int[][] mSeriesA;
        private final int[][] mSeriesB;

        /**
         * Makes an event of the given values, held as they are (the arrays are not copied).
         *
         * @param gestureId the id of the gesture
         * @param auxValue the value that comes with the gesture
         * @param trackCount the number of tracks
         * @param trackLengths {@code trackCount} lengths; track i of each series holds
         *     {@code trackLengths[i]} values
         * @param seriesA the first series, one array per track
         * @param seriesB the second series, one array per track
         */
        public GestureEvent(int gestureId, long auxValue, int trackCount, int[] trackLengths,
                int[][] seriesA, int[][] seriesB) {
            mGestureId = gestureId;
            mAuxValue = auxValue;
            mTrackCount = trackCount;
            mTrackLengths = trackLengths;
            mSeriesA = seriesA;
            mSeriesB = seriesB;
        }

        /**
         * Returns the id of the gesture.
         *
         * @return the id, as the touch manager reports it
         */
        public int getGestureId() {
            return mGestureId;
        }

        /**
         * Returns the value that comes with the gesture.
         *
         * @return the value, as the touch manager reports it
         */
        public long getAuxValue() {
            return mAuxValue;
        }

        /**
         * Returns the number of tracks of each series.
         *
         * @return the number of tracks; the touch manager reports at most two
         */
        public int getTrackCount() {
            return mTrackCount;
        }

        /**
         * Returns the number of values of each track.
         *
         * @return one length per track, a fresh copy
         */
        public int[] getTrackLengths() {
            return mTrackLengths.clone();
        }

        /**
         * Returns one track of the first series.
         *
         * @param track the track, from 0 to {@link #getTrackCount()} - 1
         * @return the track's values, a fresh copy
         * @throws ArrayIndexOutOfBoundsException if there is no such track
         */
        public int[] getSeriesA(int track) {
            return mSeriesA[track].clone();
        }

        /**
         * Returns one track of the second series.
         *
         * @param track the track, from 0 to {@link #getTrackCount()} - 1
         * @return the track's values, a fresh copy
         * @throws ArrayIndexOutOfBoundsException if there is no such track
         */
        public int[] getSeriesB(int track) {
            return mSeriesB[track].clone();
        }

        /**
         * Describes the gesture for a log line or an assertion message, built when called:
         * {@code GestureEvent{id 3, aux 17, 2 tracks: [(500,900) (487,887)],
         * [(580,1020) (593,1033)]}}, each track's points as pairs of its two series.
         *
         * @return the id, the value and each track's points
         */
        @Override
        public String toString() {
            final StringBuilder text = new StringBuilder("GestureEvent{id ").append(mGestureId)
                    .append(", aux ").append(mAuxValue).append(", ").append(mTrackCount)
                    .append(mTrackCount == 1 ? " track" : " tracks");
            for (int track = 0; track < mTrackCount; ++track) {
                text.append(track == 0 ? ": [" : ", [");
                for (int point = 0; point < mTrackLengths[track]; ++point) {
                    text.append(point == 0 ? "(" : " (").append(mSeriesA[track][point])
                            .append(',').append(mSeriesB[track][point]).append(')');
                }
                text.append(']');
            }
            return text.append('}').toString();
        }
    }

    // Address of the native context; zero when there is none. Written by the native side.
    private long mNativeContext;

    // Keeps release from destroying the native context under the natives of the operations.
    private final CallGuard mGuard = new CallGuard();

    // The manager whose listener runs on this thread, inside the delivery of its gesture.
    private static final ThreadLocal<TouchManager> sListening = new ThreadLocal<>();
    // The listener and its executor, replaced together and read once per gesture, so that
    // a gesture never pairs one listener with another's executor.
    private volatile ListenerBinding mListener;

    /**
     * Opens the touch manager client for this object.
     *
     * @throws TouchException if the client library cannot be loaded or its client cannot
     *     be created or started
     */
    public TouchManager() {
        try {
            native_setup(new WeakReference<TouchManager>(this));
        } catch (TouchException e) {
            // A setup that failed part way keeps native resources: give them back.
            native_release();
            throw e;
        }
        if (sObserver != null) {
            sObserver.managerSetUp(this);
        }
    }

    /**
     * Sets the listener for this object's gestures, called on the touch manager's own
     * thread. May be called from any thread; a gesture being reported at the time reaches
     * the old listener or the new one. Replaces any listener set before; gestures that an
     * executor of the listener before holds and has not started are dropped.
     *
     * <p>When {@link #release()} returns, no call of the listener runs and none will start.
     * An exception that the listener throws is printed to the standard error stream by the
     * bridge and dropped.
     *
     * @param listener the listener, or null to stop the delivery of gestures to Java
     */
    public void setGestureListener(GestureListener listener) {
        mListener = listener == null ? null : new ListenerBinding(null, listener);
    }

    /**
     * Sets the listener for this object's gestures, called by executor: the touch
     * manager's own thread hands each gesture to {@link Executor#execute} and goes on at
     * once, so a slow listener does not hold the next gesture back. With a single-thread
     * executor the listener sees the gestures in order. Replaces any listener set before;
     * {@code setGestureListener(null)} stops the delivery. A gesture that the executor has
     * not started by the time the listener is replaced or cleared, or release begins, is
     * dropped: its task returns without calling the listener.
     *
     * <p>When {@link #release()} returns, no call of the listener runs and none will start:
     * release waits for a call under way on the executor's threads, unless it is made from
     * that very call. An exception that the listener throws belongs to the executor, as for
     * any task it runs.
     *
     * @param executor runs the listener; its {@code execute} is called on the touch
     *     manager's own thread, once per gesture, and what it throws is reported like an
     *     exception of the listener. The task that it is handed names its gesture in its
     *     {@code toString} ({@code gesture listener call of GestureEvent{id 3, ...}}), as a
     *     refusal's message shows it
     * @param listener the listener
     * @throws NullPointerException if executor or listener is null
     */
    public void setGestureListener(Executor executor, GestureListener listener) {
        mListener = new ListenerBinding(Objects.requireNonNull(executor, "executor"),
                Objects.requireNonNull(listener, "listener"));
    }

    /**
     * Asks the client whether it supports a feature.
     *
     * @param featureId the feature, as the client library numbers them
     * @return whether the feature is supported
     * @throws TouchException if the client cannot answer, or once release has begun
     */
    public boolean isSupported(int featureId) {
        final int counter = mGuard.enter();
        try {
            return native_isSupported(featureId);
        } finally {
            mGuard.exit(counter);
        }
    }

    /**
     * Asks the client whether a feature is enabled.
     *
     * @param featureId the feature, as the client library numbers them
     * @return whether the feature is enabled
     * @throws TouchException if the client cannot answer, or once release has begun
     */
    public boolean isEnabled(int featureId) {
        final int counter = mGuard.enter();
        try {
            return native_isEnabled(featureId);
        } finally {
            mGuard.exit(counter);
        }
    }

    /**
     * Turns a feature on.
     *
     * @param featureId the feature, as the client library numbers them
     * @throws TouchException if the client refuses, or once release has begun
     */
    public void enable(int featureId) {
        final int counter = mGuard.enter();
        try {
            native_enable(featureId);
        } finally {
            mGuard.exit(counter);
        }
    }

    /**
     * Turns a feature off.
     *
     * @param featureId the feature, as the client library numbers them
     * @throws TouchException if the client refuses, or once release has begun
     */
    public void disable(int featureId) {
        final int counter = mGuard.enter();
        try {
            native_disable(featureId);
        } finally {
            mGuard.exit(counter);
        }
    }

    /**
     * Configures the region, passed to the client as it is; {@code region} is not changed.
     *
     * @param region the region
     * @param flag passed to the client with the region
     * @throws NullPointerException if region is null
     * @throws TouchException if the client refuses, or once release has begun
     */
    public void configureVmRegion(Rect region, boolean flag) {
        final int counter = mGuard.enter();
        try {
            native_configure_vm_region(region, flag);
        } finally {
            mGuard.exit(counter);
        }
    }

    /**
     * Stops the client and frees the native resources. When it returns, no call of this
     * object's listener is running and none will start, whether or not the listener was
     * set with an executor: gestures that an executor holds and has not started are
     * dropped, and a listener call under way is waited for. Operations under way on other
     * threads finish first; those that begin meanwhile throw {@link TouchException}.
     * Further calls of release do nothing; other operations then throw.
     *
     * <p>Called by this object's own listener, on any thread, it does not wait for that
     * listener call; and while another thread releases the object it returns at once: that
     * release ends when the listener has returned.
     */
    public void release() {
        // A release begun elsewhere waits for this very listener call to return: waiting
        // for it here would never end.
        mGuard.release(this::native_release, sListening.get() == this);
        if (sObserver != null) {
            sObserver.managerReleased(this);
        }
    }

    /** Same as {@link #release()}. */
    @Override
    public void close() {
        release();
    }

    // Called by the native side on the client library's thread. The first argument is
    // the object handed to native_setup.
    @SuppressWarnings("unchecked")
    private static void gestureCallback(Object ref, Object event) {
        if (!(ref instanceof WeakReference) || !(event instanceof GestureEvent)) {
            return;
        }
        TouchManager manager = ((WeakReference<TouchManager>) ref).get();
        if (manager == null) {
            return; // collected without release: nobody to tell
        }
        ListenerBinding binding = manager.mListener;
        if (binding != null) {
            binding.deliver(manager, (GestureEvent) event);
            return;
        }
        if (sObserver != null) {
            sObserver.gestureUnheard(manager, (GestureEvent) event);
        }
    }

    // One call of binding's listener, marked as inside it on this thread so that a release
    // that it calls does not wait for it; none once release has begun, nor, for a gesture
    // queued in an executor, once binding has been replaced. The observer sees the call end
    // inside the guard's count, so before a release that waits for it returns.
    private void callListener(ListenerBinding binding, GestureEvent event, boolean queued) {
        final int counter = mGuard.enterListener();
        if (counter == CallGuard.NOT_COUNTED) {
            if (queued) {
                dropped(event, null);
            }
            return;
        }
        final TouchManager outer = sListening.get();
        sListening.set(this);
        try {
            if (queued && mListener != binding) {
                dropped(event, null);
                return;
            }
            if (sObserver != null) {
                sObserver.listenerCalled(this, event);
            }
            try {
                binding.mListener.onGesture(this, event);
            } catch (Throwable e) {
                if (sObserver != null) {
                    sObserver.listenerThrew(this, event, e);
                }
                throw e;
            }
            if (sObserver != null) {
                sObserver.listenerReturned(this, event);
            }
        } finally {
            sListening.set(outer);
            mGuard.exitListener(counter);
        }
    }

    // A gesture handed to an executor that will never reach the listener.
    private void dropped(GestureEvent event, Throwable executorFailure) {
        if (sObserver != null) {
            sObserver.gestureDropped(this, event, executorFailure);
        }
    }

    private static final class ListenerBinding {
        private final Executor mExecutor; // null: the listener runs on the caller's thread
        private final GestureListener mListener;

        ListenerBinding(Executor executor, GestureListener listener) {
            mExecutor = executor;
            mListener = listener;
        }

        void deliver(TouchManager manager, GestureEvent event) {
            if (mExecutor == null) {
                manager.callListener(this, event, false);
                return;
            }
            if (sObserver != null) {
                sObserver.gestureQueued(manager, event);
            }
            // Checked when the task starts: it may have waited past a release or a
            // replacement of the listener.
            final QueuedCall call = new QueuedCall(this, manager, event);
            try {
                mExecutor.execute(call);
            } catch (Throwable e) {
                // A direct executor rethrows what the listener threw: that call was made.
                if (call.refuse()) {
                    manager.dropped(event, e);
                }
                throw e;
            }
        }
    }

    // A gesture handed to an executor: it either runs or, when execute fails before it has
    // run, is refused, never both. Its text names the gesture, as an executor's refusal
    // names its task: "gesture listener call of GestureEvent{id 1, ...}".
    private static final class QueuedCall implements Runnable {
        private static final AtomicIntegerFieldUpdater<QueuedCall> CLAIMED =
                AtomicIntegerFieldUpdater.newUpdater(QueuedCall.class, "mClaimed");

        private final ListenerBinding mBinding;
        private final TouchManager mManager;
        private final GestureEvent mEvent;
        private volatile int mClaimed; // 1 once it has run or been refused

        QueuedCall(ListenerBinding binding, TouchManager manager, GestureEvent event) {
            mBinding = binding;
            mManager = manager;
            mEvent = event;
        }

        @Override
        public void run() {
            if (CLAIMED.compareAndSet(this, 0, 1)) {
                mManager.callListener(mBinding, mEvent, true);
            }
        }

        // Refuses the call unless it has run; whether it did.
        boolean refuse() {
            return CLAIMED.compareAndSet(this, 0, 1);
        }

        @Override
        public String toString() {
            return "gesture listener call of " + mEvent;
        }
    }

    private native void native_setup(Object weakThis);

    private native void native_release();

    private native boolean native_isSupported(int featureId);

    private native boolean native_isEnabled(int featureId);

    private native void native_enable(int featureId);

    private native void native_disable(int featureId);

    private native void native_configure_vm_region(Rect region, boolean flag);
}
