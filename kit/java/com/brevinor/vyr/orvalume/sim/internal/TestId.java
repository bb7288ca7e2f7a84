package com.brevinor.vyr.orvalume.sim.internal;

import java.util.Objects;

/** A test as the messages and the failure's picture name it. */
public final class TestId {
    private final String mClassName;
    private final String mMethodName;
    private final String mDisplayName;
    private final String mVariant;

    /**
     * Names a test.
     *
     * @param className the test's class, such as {@code com.example.PinchTest}
     * @param methodName the test's method
     * @param displayName what messages call the test
     * @param variant what tells a repeated or parameterised test's runs apart, or null
     */
    public TestId(String className, String methodName, String displayName, String variant) {
        mClassName = Objects.requireNonNull(className, "className");
        mMethodName = Objects.requireNonNull(methodName, "methodName");
        mDisplayName = Objects.requireNonNull(displayName, "displayName");
        mVariant = variant;
    }

    /** @return the test's class */
    public String className() {
        return mClassName;
    }

    /** @return the test's method */
    public String methodName() {
        return mMethodName;
    }

    /** @return what messages call the test */
    public String displayName() {
        return mDisplayName;
    }

    /** @return what tells a repeated or parameterised test's runs apart, or null */
    public String variant() {
        return mVariant;
    }
}
