package com.brevinor.vyr.orvalume.observertesting;

import com.brevinor.vyr.orvalume.TouchManager;

import java.lang.ref.WeakReference;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Executor;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/**
 * What the observer sees of one manager in each case of a gesture's way: the lines of
 * {@link RecordingObserver}, with "delivery threw X" where the bridge's callback threw X back
 * to the client's thread. The gestures come through TouchManager's own callback, called
 * here as the bridge calls it.
 */
public final class ObserverProtocol {
    private ObserverProtocol() {}

    /** Holds what it is handed until run. */
    private static final class HeldExecutor implements Executor {
        final List<Runnable> mHeld = new ArrayList<>();

        @Override
        public void execute(Runnable command) {
            mHeld.add(command);
        }

        void runAll() {
            for (Runnable command : mHeld) {
                command.run();
            }
            mHeld.clear();
        }
    }

    private static final TouchManager.GestureListener RETURNS = (manager, event) -> { };
    private static final TouchManager.GestureListener THROWS = (manager, event) -> {
        throw new IllegalStateException("no");
    };

    private static void deliver(TouchManager manager, int id) throws ReflectiveOperationException {
        Method callback = TouchManager.class.getDeclaredMethod("gestureCallback", Object.class,
                Object.class);
        callback.setAccessible(true);
        TouchManager.GestureEvent event = new TouchManager.GestureEvent(id, 0, 0, new int[0],
                new int[0][], new int[0][]);
        try {
            callback.invoke(null, new WeakReference<>(manager), event);
        } catch (InvocationTargetException e) {
            RecordingObserver.add("delivery threw " + e.getCause().getClass().getSimpleName());
        }
    }

    /**
     * Runs one case on a new manager, released at its end.
     *
     * @param name the case
     * @return the observer's lines, from the manager's setup to its release
     */
    public static String[] run(String name) throws Exception {
        RecordingObserver.take();
        TouchManager manager = new TouchManager();
        try {
            HeldExecutor held = new HeldExecutor();
            switch (name) {
                case "returns":
                    manager.setGestureListener(RETURNS);
                    deliver(manager, 1);
                    break;
                case "throws":
                    manager.setGestureListener(THROWS);
                    deliver(manager, 1);
                    break;
                case "direct executor returns":
                    manager.setGestureListener(Runnable::run, RETURNS);
                    deliver(manager, 1);
                    break;
                case "direct executor throws":
                    manager.setGestureListener(Runnable::run, THROWS);
                    deliver(manager, 1);
                    break;
                case "refused":
                    ExecutorService shutDown = Executors.newSingleThreadExecutor();
                    shutDown.shutdown();
                    manager.setGestureListener(shutDown, RETURNS);
                    deliver(manager, 1);
                    break;
                case "held, then run":
                    manager.setGestureListener(held, RETURNS);
                    deliver(manager, 1);
                    deliver(manager, 2);
                    held.runAll();
                    break;
                case "held, then the listener replaced":
                    manager.setGestureListener(held, RETURNS);
                    deliver(manager, 1);
                    manager.setGestureListener(held, RETURNS);
                    deliver(manager, 2);
                    held.runAll();
                    break;
                case "held, then released":
                    manager.setGestureListener(held, RETURNS);
                    deliver(manager, 1);
                    manager.release();
                    held.runAll();
                    break;
                default:
                    throw new IllegalArgumentException(name);
            }
        } finally {
            manager.release();
        }
        return RecordingObserver.take().toArray(new String[0]);
    }
}
