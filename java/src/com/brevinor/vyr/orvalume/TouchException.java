package com.brevinor.vyr.orvalume;

/**
 * Thrown when the touch manager, or the client library behind it, refuses or fails an
 * operation. The message names what failed.
 */
public class TouchException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    /**
     * Makes the exception; the native bridge raises it through this constructor.
     *
     * @param message what failed
     */
    public TouchException(String message) {
        super(message);
    }
}
