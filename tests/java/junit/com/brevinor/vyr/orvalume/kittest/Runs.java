package com.brevinor.vyr.orvalume.kittest;

import java.util.ArrayList;
import java.util.List;

import org.junit.runner.Computer;
import org.junit.runner.Description;
import org.junit.runner.JUnitCore;
import org.junit.runner.Request;
import org.junit.runner.Result;
import org.junit.runner.notification.Failure;

/** Runs user test classes through JUnit in this VM and reads JUnit's own report. */
public final class Runs {
    /**
     * How long a run that must end early may take: 20 seconds, times the build's slowdown
     * (an emulator's).
     */
    public static final long BOUND_SECONDS = 20 * Long.getLong("touchmgr.slowdown", 1);

    private static volatile Thread sOverdue; // a run that did not end in time

    private Runs() {}

    /** The classes run one after the other. */
    public static Result run(Class<?>... classes) {
        refuseWhileOverdue();
        return JUnitCore.runClasses(classes);
    }

    /**
     * The classes run one after the other on a thread of their own, which must end within
     * seconds: else the run fails, saying what did not happen and where the run is. The run
     * is left to go on, holding the device.
     */
    public static Result runWithin(long seconds, String what, Class<?>... classes)
            throws InterruptedException {
        return runWithin(seconds, what, new Computer(), classes);
    }

    /** The same, the classes run by computer (a ParallelComputer, say). */
    public static Result runWithin(long seconds, String what, Computer computer,
            Class<?>... classes) throws InterruptedException {
        refuseWhileOverdue();
        Result[] result = new Result[1];
        Thread runner = new Thread(() -> result[0] = new JUnitCore().run(computer, classes),
                "user-run");
        runner.setDaemon(true);
        runner.start();
        runner.join(seconds * 1000);
        if (runner.isAlive()) {
            sOverdue = runner;
            StringBuilder where = new StringBuilder();
            for (StackTraceElement frame : runner.getStackTrace()) {
                where.append("\n\tat ").append(frame);
            }
            throw new AssertionError("the run did not end within " + seconds + " seconds: "
                    + what + "; it is here:" + where);
        }
        return result[0];
    }

    // A run that waited past its bound may still hold the device: a later one would wait.
    private static void refuseWhileOverdue() {
        Thread before = sOverdue;
        if (before != null && before.isAlive()) {
            throw new AssertionError("not run: an earlier run that did not end in time still "
                    + "holds the device");
        }
    }

    /** The classes run by computer (a ParallelComputer, say). */
    public static Result run(Computer computer, Class<?>... classes) {
        refuseWhileOverdue();
        return new JUnitCore().run(computer, classes);
    }

    /** Every test of the class, as JUnit describes it. */
    public static List<Description> tests(Class<?> cls) {
        List<Description> out = new ArrayList<>();
        addTests(Request.aClass(cls).getRunner().getDescription(), out);
        return out;
    }

    private static void addTests(Description description, List<Description> out) {
        if (description.isTest()) {
            out.add(description);
        }
        for (Description child : description.getChildren()) {
            addTests(child, out);
        }
    }

    /** A failure's message without the line that names the failed test's picture. */
    public static String withoutPicture(String message) {
        return message == null ? null
                : message.replaceFirst("\npicture of the gestures: [^\n]*", "");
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
