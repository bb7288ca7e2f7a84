package com.brevinor.vyr.orvalume;

/**
 * Sees what every {@link TouchManager} of the process does, for the tools of a development
 * machine. The host build's {@code TouchManager} takes the first one that
 * {@link java.util.ServiceLoader} finds for this interface on its class loader when its class
 * is initialised; the device's build looks for none, and there nothing of this interface is
 * called.
 *
 * <p>Each method is called on the thread where the thing happens, and must return quickly
 * without calling the manager. For a gesture handed to an executor, exactly one of
 * {@link #gestureDropped} and {@link #listenerCalled} follows {@link #gestureQueued}; a
 * listener call is followed by exactly one of {@link #listenerReturned} and
 * {@link #listenerThrew}, on the same thread, before a release can return.
 */
public interface TouchManagerObserver {
    /**
     * A manager has set up its client, at the end of its constructor (of the class
     * {@code TouchManager}'s, before a subclass's own).
     *
     * @param manager the manager
     */
    default void managerSetUp(TouchManager manager) {}

    /**
     * A call of {@link TouchManager#release()} returns: the manager is released, or another
     * thread is releasing it.
     *
     * @param manager the manager
     */
    default void managerReleased(TouchManager manager) {}

    /**
     * A gesture reached a manager that has no listener: nobody hears it.
     *
     * @param manager the manager that received it
     * @param event the gesture
     */
    default void gestureUnheard(TouchManager manager, TouchManager.GestureEvent event) {}

    /**
     * A gesture is about to be handed to the listener's executor.
     *
     * @param manager the manager that received it
     * @param event the gesture
     */
    default void gestureQueued(TouchManager manager, TouchManager.GestureEvent event) {}

    /**
     * A gesture handed to an executor will never reach the listener: release began, the
     * listener was replaced or cleared, or the executor's {@code execute} threw.
     *
     * @param manager the manager that received it
     * @param event the gesture
     * @param executorFailure what {@code execute} threw (it is rethrown), or null
     */
    default void gestureDropped(TouchManager manager, TouchManager.GestureEvent event,
            Throwable executorFailure) {}

    /**
     * A listener call begins, on the thread that runs it.
     *
     * @param manager the manager that received the gesture
     * @param event the gesture
     */
    default void listenerCalled(TouchManager manager, TouchManager.GestureEvent event) {}

    /**
     * A listener call has returned.
     *
     * @param manager the manager that received the gesture
     * @param event the gesture
     */
    default void listenerReturned(TouchManager manager, TouchManager.GestureEvent event) {}

    /**
     * A listener call has thrown; the exception goes on as it would without an observer.
     *
     * @param manager the manager that received the gesture
     * @param event the gesture
     * @param exception what the listener threw
     */
    default void listenerThrew(TouchManager manager, TouchManager.GestureEvent event,
            Throwable exception) {}
}
