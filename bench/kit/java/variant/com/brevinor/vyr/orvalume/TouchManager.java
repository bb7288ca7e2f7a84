// The benchmark's floor for the device's TouchManager: the same class without the observer
// (java/src's TouchManager before it had one), so that a row can time what the observer's
// checks cost on the device, where none is installed. Only its code is kept, not its
// documentation.
package com.brevinor.vyr.orvalume;

import android.graphics.Rect;

import java.lang.ref.WeakReference;
import java.util.Objects;
import java.util.concurrent.Executor;

public class TouchManager implements AutoCloseable {
    static {
        try {
            System.loadLibrary("zunttouchmgrjni");
        } catch (UnsatisfiedLinkError notOnLibraryPath) {
            // Off the device, the host kit's jar may carry the bridge instead: its loader
            // unpacks and loads it with what it needs, or says what the machine lacks. The
            // device loads the bridge above and never gets here.
            Class<?> kitLoader;
            try {
                kitLoader = Class.forName("com.brevinor.vyr.orvalume.sim.HostNatives");
            } catch (ClassNotFoundException noKit) {
                throw notOnLibraryPath;
            }
            try {
                kitLoader.getMethod("loadBridge").invoke(null);
            } catch (java.lang.reflect.InvocationTargetException e) {
                if (e.getCause() instanceof Error) {
                    throw (Error) e.getCause();
                }
                throw new IllegalStateException(e.getCause());
            } catch (ReflectiveOperationException e) {
                notOnLibraryPath.addSuppressed(e);
                throw notOnLibraryPath;
            }
        }
    }

    public interface GestureListener {
        void onGesture(TouchManager manager, GestureEvent event);
    }

    public static final class GestureEvent {
        private final int mGestureId;
        private final long mAuxValue;
        private final int mTrackCount;
        private final int[] mTrackLengths;
        private final int[][] mSeriesA;
        private final int[][] mSeriesB;

        public GestureEvent(int gestureId, long auxValue, int trackCount, int[] trackLengths,
                int[][] seriesA, int[][] seriesB) {
            mGestureId = gestureId;
            mAuxValue = auxValue;
            mTrackCount = trackCount;
            mTrackLengths = trackLengths;
            mSeriesA = seriesA;
            mSeriesB = seriesB;
        }

        public int getGestureId() {
            return mGestureId;
        }

        public long getAuxValue() {
            return mAuxValue;
        }

        public int getTrackCount() {
            return mTrackCount;
        }

        public int[] getTrackLengths() {
            return mTrackLengths.clone();
        }

        public int[] getSeriesA(int track) {
            return mSeriesA[track].clone();
        }

        public int[] getSeriesB(int track) {
            return mSeriesB[track].clone();
        }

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

    public TouchManager() {
        try {
            native_setup(new WeakReference<TouchManager>(this));
        } catch (TouchException e) {
            // A setup that failed part way keeps native resources: give them back.
            native_release();
            throw e;
        }
    }

    public void setGestureListener(GestureListener listener) {
        mListener = listener == null ? null : new ListenerBinding(null, listener);
    }

    public void setGestureListener(Executor executor, GestureListener listener) {
        mListener = new ListenerBinding(Objects.requireNonNull(executor, "executor"),
                Objects.requireNonNull(listener, "listener"));
    }

    public boolean isSupported(int featureId) {
        final int counter = mGuard.enter();
        try {
            return native_isSupported(featureId);
        } finally {
            mGuard.exit(counter);
        }
    }

    public boolean isEnabled(int featureId) {
        final int counter = mGuard.enter();
        try {
            return native_isEnabled(featureId);
        } finally {
            mGuard.exit(counter);
        }
    }

    public void enable(int featureId) {
        final int counter = mGuard.enter();
        try {
            native_enable(featureId);
        } finally {
            mGuard.exit(counter);
        }
    }

    public void disable(int featureId) {
        final int counter = mGuard.enter();
        try {
            native_disable(featureId);
        } finally {
            mGuard.exit(counter);
        }
    }

    public void configureVmRegion(Rect region, boolean flag) {
        final int counter = mGuard.enter();
        try {
            native_configure_vm_region(region, flag);
        } finally {
            mGuard.exit(counter);
        }
    }

    public void release() {
        // A release begun elsewhere waits for this very listener call to return: waiting
        // for it here would never end.
        mGuard.release(this::native_release, sListening.get() == this);
    }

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
        }
    }

    // One call of binding's listener, marked as inside it on this thread so that a release
    // that it calls does not wait for it; none once release has begun, nor, with onlyIfCurrent,
    // once binding has been replaced.
    private void callListener(ListenerBinding binding, GestureEvent event, boolean onlyIfCurrent) {
        final int counter = mGuard.enterListener();
        if (counter == CallGuard.NOT_COUNTED) {
            return;
        }
        final TouchManager outer = sListening.get();
        sListening.set(this);
        try {
            if (!onlyIfCurrent || mListener == binding) {
                binding.mListener.onGesture(this, event);
            }
        } finally {
            sListening.set(outer);
            mGuard.exitListener(counter);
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
            } else {
                // Checked when the task starts: it may have waited past a release or a
                // replacement of the listener.
                mExecutor.execute(() -> manager.callListener(this, event, true));
            }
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
