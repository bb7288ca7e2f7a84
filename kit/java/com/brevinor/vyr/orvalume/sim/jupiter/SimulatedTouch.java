package com.brevinor.vyr.orvalume.sim.jupiter;

import java.lang.annotation.Documented;
import java.lang.annotation.ElementType;
import java.lang.annotation.Inherited;
import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;
import java.lang.annotation.Target;

import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.parallel.ResourceLock;

/**
 * Runs a test class, or one test, on the simulated touch device: it registers
 * {@link SimulatedTouchExtension} and takes JUnit's resource lock
 * {@link SimulatedTouchExtension#DEVICE}, so that under parallel execution JUnit itself runs
 * the tests that use the device one at a time while others run beside them:
 *
 * <pre>
 * &#64;SimulatedTouch(resource = "session.gestures")
 * class PinchTest {
 *     &#64;Test
 *     void countsThePinch(TouchManager manager, GestureCollector gestures,
 *             SimulatedTouchDevice.Script script) {
 *         manager.enable(script.getGestureFeature());
 *         assertEquals(3, gestures.await(3, 10, TimeUnit.SECONDS).size());
 *     }
 *
 *     &#64;Test
 *     &#64;SimulatedTouch(resource = "two-pinches.gestures", passes = 2)
 *     void countsTwoPinchesTwice(TouchManager manager, GestureCollector gestures) { ... }
 * }
 * </pre>
 *
 * <p>Each attribute left at its default keeps what the closer scope around it says: a test
 * method's annotation overrides its class's, a {@code @Nested} class's its enclosing class's,
 * and an annotation overrides the settings of a {@link SimulatedTouchExtension} registered in
 * a field (which then stays the one that runs the test). Where nothing names a script the
 * test fails before it starts. Its parameters are those that
 * {@link SimulatedTouchExtension#resolveParameter} resolves.
 */
@Target({ElementType.TYPE, ElementType.METHOD, ElementType.ANNOTATION_TYPE})
@Retention(RetentionPolicy.RUNTIME)
@Documented
@Inherited
@ExtendWith(SimulatedTouchExtension.class)
@ResourceLock(SimulatedTouchExtension.DEVICE)
public @interface SimulatedTouch {
    /**
     * A script of the class path, found by the test class's loader ({@code "session.gestures"}
     * in {@code src/test/resources}, {@code "com/example/pinch.gestures"}; a leading {@code /}
     * is dropped).
     *
     * @return the resource's name, or empty to keep the enclosing scope's script
     */
    String resource() default "";

    /**
     * A script file, relative to the working directory or absolute; {@link #resource()} wins
     * when both are given.
     *
     * @return the file, or empty to keep the enclosing scope's script
     */
    String file() default "";

    /**
     * How many times each replay plays the whole script.
     *
     * @return the passes, or 0 to keep the enclosing scope's (1 unless set)
     */
    int passes() default 0;

    /**
     * The replay speed: 1 real time, 2 pauses halved, {@code Double.POSITIVE_INFINITY} no
     * pauses at all.
     *
     * @return the speed, or 0 to keep the enclosing scope's (no pauses unless set)
     */
    double speed() default 0;

    /**
     * How long the cleanup after the test waits for a listener to return.
     *
     * @return the time in milliseconds, or 0 to keep the enclosing scope's (5 seconds
     *     unless set)
     */
    long cleanupTimeoutMillis() default 0;

    /**
     * Whether a touch manager that the test's own code made and left set up is released with
     * one line on standard error instead of failing the test
     * ({@code SimulatedTouchConfiguration.lenient()}); true in any scope makes the tests in it
     * lenient.
     *
     * @return whether the tests are lenient
     */
    boolean lenient() default false;

    /**
     * Whether the tests' clock is manual ({@code SimulatedTouchConfiguration.manualClock()}):
     * the scripts' pauses pass only when the test says; true in any scope makes the tests in
     * it so.
     *
     * @return whether the clock is manual
     */
    boolean manualClock() default false;
}
