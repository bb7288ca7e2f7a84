package com.brevinor.vyr.orvalume.sim.junit;

import org.junit.ComparisonFailure;

/**
 * A JUnit 4 comparison failure whose message names its picture: still a
 * {@link ComparisonFailure} with the same expected and actual values, so that IDEs and
 * build tools show them side by side as they would without the kit.
 */
final class PicturedComparisonFailure extends ComparisonFailure {
    private static final long serialVersionUID = 1L;

    private final String mMessage;

    private PicturedComparisonFailure(ComparisonFailure failure, String message) {
        super(null, failure.getExpected(), failure.getActual());
        mMessage = message;
        setStackTrace(failure.getStackTrace());
        if (failure.getCause() != null) {
            initCause(failure.getCause());
        }
        for (Throwable suppressed : failure.getSuppressed()) {
            addSuppressed(suppressed);
        }
    }

    /**
     * Returns the comparison failure again, with its picture: named is what the kit made of
     * original, an AssertionError whose message is original's text with the picture's line
     * second; named itself if it is not that.
     */
    static Throwable of(Throwable original, Throwable named) {
        if (!(original instanceof ComparisonFailure) || named == original
                || named.getCause() != original) {
            return named;
        }
        String prefix = original.getClass().getName() + ": ";
        String text = String.valueOf(named.getMessage());
        if (!text.startsWith(prefix)) {
            return named;
        }
        PicturedComparisonFailure pictured = new PicturedComparisonFailure(
                (ComparisonFailure) original, text.substring(prefix.length()));
        for (Throwable suppressed : named.getSuppressed()) {
            pictured.addSuppressed(suppressed);
        }
        return pictured;
    }

    @Override
    public String getMessage() {
        return mMessage;
    }
}
