package com.brevinor.vyr.orvalume.kittest.jupiter;

import java.util.Map;

import org.junit.platform.launcher.listeners.TestExecutionSummary;

/**
 * Runs user test classes through the JUnit Platform launcher in a java process of its own
 * and prints each failure on a line, {@code FAILED name: first line of the failure}, then
 * {@code SUCCEEDED count}. Arguments: {@code serial} or {@code parallel}, then the classes.
 */
final class UserRun {
    private UserRun() {}

    public static void main(String[] args) throws ClassNotFoundException {
        Class<?>[] classes = new Class<?>[args.length - 1];
        for (int i = 1; i < args.length; i++) {
            classes[i - 1] = Class.forName(args[i]);
        }
        TestExecutionSummary summary = SimulatedTouchExtensionTest.run(
                args[0].equals("parallel") ? SimulatedTouchExtensionTest.PARALLEL : Map.of(),
                classes);
        for (TestExecutionSummary.Failure failure : summary.getFailures()) {
            System.out.println("FAILED " + failure.getTestIdentifier().getDisplayName() + ": "
                    + String.valueOf(failure.getException()).split("\n", 2)[0]);
        }
        System.out.println("SUCCEEDED " + summary.getTestsSucceededCount());
    }
}
