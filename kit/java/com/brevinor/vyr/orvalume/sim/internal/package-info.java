/**
 * The kit's own plumbing between its JUnit adapters and the simulated touch device. Tests do
 * not call it: it may change in any version. A test uses the JUnit 4 rule, the JUnit 5
 * extension and the {@code SimulatedTouchSession} they give it.
 */
package com.brevinor.vyr.orvalume.sim.internal;
