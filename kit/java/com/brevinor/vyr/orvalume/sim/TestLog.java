package com.brevinor.vyr.orvalume.sim;

import java.util.List;

/**
 * The log of a test: the process's lines are kept while a test holds the device, not
 * written, and shown with its failure (the latest ones, as a suppressed exception).
 */
final class TestLog {
    // The log lines shown with a failure, the latest ones.
    private static final int SHOWN_LOG_LINES = 200;

    private TestLog() {}

    static void start() {
        SimulatedTouchDevice.startLogCapture();
    }

    static void stop() {
        SimulatedTouchDevice.stopLogCapture();
    }

    /** The kept lines as a failure's suppressed exception. */
    static Throwable ofTheTest() {
        return of(SimulatedTouchDevice.capturedLog(), SimulatedTouchDevice.droppedLogLines());
    }

    static Throwable of(List<LogLine> log, long dropped) {
        StringBuilder text = new StringBuilder("the log of the test, ")
                .append(log.size() + dropped).append(log.size() + dropped == 1 ? " line" : " lines");
        int from = Math.max(0, log.size() - SHOWN_LOG_LINES);
        if (from > 0 || dropped > 0) {
            text.append(" (the last ").append(log.size() - from).append(" of those kept)");
        }
        text.append(log.isEmpty() ? "" : ":");
        for (LogLine line : log.subList(from, log.size())) {
            text.append("\n    ").append(line);
        }
        return new DeviceRun.Note(text.toString());
    }
}
