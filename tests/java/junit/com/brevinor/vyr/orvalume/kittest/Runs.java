package com.brevinor.vyr.orvalume.kittest;

import java.util.ArrayList;
import java.util.List;

import org.junit.runner.Computer;
import org.junit.runner.JUnitCore;
import org.junit.runner.Result;
import org.junit.runner.notification.Failure;

/** Runs user test classes through JUnit in this VM and reads JUnit's own report. */
public final class Runs {
    private Runs() {}

    /** The classes run one after the other. */
    public static Result run(Class<?>... classes) {
        return JUnitCore.runClasses(classes);
    }

    /** The classes run by computer (a ParallelComputer, say). */
    public static Result run(Computer computer, Class<?>... classes) {
        return new JUnitCore().run(computer, classes);
    }

    /** Each failure as "method: exception", in JUnit's order. */
    public static List<String> failures(Result result) {
        List<String> out = new ArrayList<>();
        for (Failure failure : result.getFailures()) {
            out.add(failure.getDescription().getMethodName() + ": " + failure.getException());
        }
        return out;
    }

    /** The failure of the test called method; fails if it did not fail. */
    public static Throwable failureOf(Result result, String method) {
        for (Failure failure : result.getFailures()) {
            if (method.equals(failure.getDescription().getMethodName())) {
                return failure.getException();
            }
        }
        throw new AssertionError(method + " did not fail; failures: " + failures(result));
    }

    /** The whole trace of every failure, for a message. */
    public static String traces(Result result) {
        StringBuilder out = new StringBuilder();
        for (Failure failure : result.getFailures()) {
            out.append(failure.getTestHeader()).append('\n').append(failure.getTrace());
        }
        return out.toString();
    }
}
