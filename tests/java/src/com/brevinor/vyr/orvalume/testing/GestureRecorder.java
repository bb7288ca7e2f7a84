package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.TouchManager;

import java.lang.reflect.Field;
import java.util.ArrayList;
import java.util.List;

/**
 * A gesture listener for tests: records each event exactly as the native side built it,
 * rendered as one line, and can be told to throw.
 */
public final class GestureRecorder implements TouchManager.GestureListener {
    private final List<String> mEvents = new ArrayList<>();
    private final List<String> mThreads = new ArrayList<>();
    private final List<TouchManager> mManagers = new ArrayList<>();
    private volatile boolean mThrow;

    /** From now on, throw an IllegalStateException from each call, after recording it. */
    public void setThrowing(boolean throwing) {
        mThrow = throwing;
    }

    @Override
    public void onGesture(TouchManager manager, TouchManager.GestureEvent event) {
        synchronized (this) {
            mEvents.add(describe(event));
            mThreads.add(Thread.currentThread().getName());
            mManagers.add(manager);
        }
        if (mThrow) {
            throw new IllegalStateException("listener failed on purpose");
        }
    }

    public synchronized String[] events() {
        return mEvents.toArray(new String[0]);
    }

    public synchronized String[] threads() {
        return mThreads.toArray(new String[0]);
    }

    public synchronized TouchManager[] managers() {
        return mManagers.toArray(new TouchManager[0]);
    }

    /**
     * The six constructor arguments as they arrived, e.g.
     * "id=7 aux=-1 count=2 lengths=[3, 0] a=[[1, 2, 3], []] b=[[4, 5, 6], []]". A null
     * array is shown as "null".
     */
    public static String describe(TouchManager.GestureEvent event) {
        return "id=" + event.getGestureId()
                + " aux=" + event.getAuxValue()
                + " count=" + event.getTrackCount()
                + " lengths=" + render((int[]) field(event, "mTrackLengths"))
                + " a=" + render((int[][]) field(event, "mSeriesA"))
                + " b=" + render((int[][]) field(event, "mSeriesB"));
    }

    private static Object field(TouchManager.GestureEvent event, String name) {
        try {
            Field f = TouchManager.GestureEvent.class.getDeclaredField(name);
            f.setAccessible(true);
            return f.get(event);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    private static String render(int[] values) {
        return values == null ? "null" : java.util.Arrays.toString(values);
    }

    private static String render(int[][] rows) {
        if (rows == null) {
            return "null";
        }
        StringBuilder out = new StringBuilder("[");
        for (int i = 0; i < rows.length; i++) {
            out.append(i == 0 ? "" : ", ").append(render(rows[i]));
        }
        return out.append(']').toString();
    }
}
