package com.brevinor.vyr.orvalume.kittest.jupiter;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureCollector;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchSession;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouch;
import com.brevinor.vyr.orvalume.sim.jupiter.SimulatedTouchExtension;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Nested;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;
import org.junit.jupiter.api.extension.RegisterExtension;
import org.junit.platform.launcher.listeners.TestExecutionSummary;

/**
 * The extension the JUnit 5 way: {@code @SimulatedTouch} on a class, a test or a nested
 * class names the script, and a test takes its manager, collector, script and session as
 * parameters. User tests run through the JUnit Platform launcher, judged from its summary.
 */
class DeclaredExtensionTest {
    static final String THREE = "com/brevinor/vyr/orvalume/kittest/jupiter/three.gestures";
    static final String TWO = "/com/brevinor/vyr/orvalume/kittest/jupiter/two.gestures";

    static List<Integer> ids(List<TouchManager.GestureEvent> events) {
        List<Integer> ids = new ArrayList<>();
        for (TouchManager.GestureEvent event : events) {
            ids.add(event.getGestureId());
        }
        return ids;
    }

    // What each test saw, by name, for the checks after the run.
    static final Map<String, Object> sSeen = new LinkedHashMap<>();

    @SimulatedTouch(resource = THREE)
    @TestMethodOrder(MethodOrderer.MethodName.class)
    static class Declared {
        private TouchManager mBeforeEach;

        @BeforeEach
        void setUp(TouchManager manager, GestureCollector gestures) {
            mBeforeEach = manager;
            assertEquals(0, gestures.count());
        }

        @AfterEach
        void tearDown(TouchManager manager) {
            assertSame(mBeforeEach, manager, "@AfterEach got another manager");
        }

        @Test
        void a_takesWhatItNeeds(TouchManager manager, GestureCollector gestures,
                SimulatedTouchDevice.Script script, SimulatedTouchSession session) {
            assertSame(mBeforeEach, manager, "the test got another manager than @BeforeEach");
            manager.enable(script.getGestureFeature());
            session.awaitGestures(3, 60, TimeUnit.SECONDS);
            sSeen.put("a", ids(gestures.events()));
        }

        @Test
        @SimulatedTouch(resource = TWO, passes = 2)
        void b_ownScript(TouchManager manager, GestureCollector gestures,
                SimulatedTouchSession session) {
            manager.enable(1);
            session.awaitGestures(4, 60, TimeUnit.SECONDS);
            sSeen.put("b", ids(gestures.events()));
        }

        // Relative to the working directory, which the test's CTest entry sets to the
        // scripts' root.
        @Test
        @SimulatedTouch(file = "com/brevinor/vyr/orvalume/kittest/jupiter/two.gestures")
        void b2_ownFile(TouchManager manager, GestureCollector gestures,
                SimulatedTouchSession session) {
            manager.enable(1);
            session.awaitGestures(2, 60, TimeUnit.SECONDS);
            sSeen.put("b2", ids(gestures.events()));
        }

        @Test
        void c_failsOnItsOwn(TouchManager manager, SimulatedTouchSession session) {
            manager.enable(1);
            session.awaitGestures(3, 60, TimeUnit.SECONDS);
            fail("the test's own failure");
        }

        // Ends as soon as the listener has begun: the test's end must see its throw.
        @Test
        void d_listenerThrows(TouchManager manager) throws InterruptedException {
            CountDownLatch called = new CountDownLatch(1);
            manager.setGestureListener((m, event) -> {
                called.countDown();
                SimulatedTouchExtensionTest.WRONG_ID.onGesture(m, event);
            });
            manager.enable(1);
            assertTrue(called.await(60, TimeUnit.SECONDS));
        }

        @Nested
        class KeepsTheScript {
            @Test
            void e_nested(SimulatedTouchDevice.Script script) {
                sSeen.put("e", script.getGestureCount());
            }
        }

        @Nested
        @SimulatedTouch(resource = TWO, passes = 3)
        class HasItsOwn {
            @Test
            void f_nestedOwn(TouchManager manager, GestureCollector gestures,
                    SimulatedTouchSession session) {
                manager.enable(1);
                session.awaitGestures(6, 60, TimeUnit.SECONDS);
                sSeen.put("f", ids(gestures.events()));
            }
        }
    }

    @SimulatedTouch(passes = 2)
    @TestMethodOrder(MethodOrderer.MethodName.class)
    static class FieldAndAnnotation {
        @RegisterExtension
        final SimulatedTouchExtension touch =
                SimulatedTouchExtension.fromScript(SimulatedTouchExtensionTest.threeGestures())
                        .repeated(5);

        @Test
        void g_fieldsScriptAnnotationsPasses(TouchManager manager, GestureCollector gestures,
                SimulatedTouchDevice.Script script) {
            assertSame(script, touch.script());
            manager.enable(1);
            touch.awaitGestures(6, 60, TimeUnit.SECONDS);
            sSeen.put("g", ids(gestures.events()));
        }

        @Test
        @SimulatedTouch(resource = TWO)
        void h_methodsScript() {
            TouchManager manager = touch.newTouchManager();
            GestureCollector gestures = new GestureCollector();
            manager.setGestureListener(gestures);
            manager.enable(1);
            touch.awaitGestures(4, 60, TimeUnit.SECONDS);
            sSeen.put("h", ids(gestures.events()));
        }
    }

    @SimulatedTouch
    static class NoScript {
        @Test
        void i_noScript() {
            fail("ran without a script");
        }
    }

    @SimulatedTouch(resource = THREE)
    static class InTheConstructor {
        InTheConstructor(TouchManager manager) {
            fail("a constructor got a manager");
        }

        @Test
        void j_constructor() {
            fail("ran with a manager made outside the test's hold");
        }
    }

    @Test
    void declaredScriptsAndParametersReachTheirTestsAndFailuresFailThem() {
        sSeen.clear();
        TestExecutionSummary summary = SimulatedTouchExtensionTest.run(false, Declared.class,
                FieldAndAnnotation.class, NoScript.class, InTheConstructor.class);
        String traces = SimulatedTouchExtensionTest.traces(summary);
        assertEquals(11, summary.getTestsStartedCount(), traces);
        Map<String, Throwable> failures = SimulatedTouchExtensionTest.failures(summary);
        assertEquals(List.of("c_failsOnItsOwn", "d_listenerThrows", "i_noScript", "j_constructor"),
                new ArrayList<>(failures.keySet()), traces);

        Map<String, Object> expected = new LinkedHashMap<>();
        expected.put("a", List.of(1, 2, 3));
        expected.put("b", List.of(40, 41, 40, 41));
        expected.put("b2", List.of(40, 41));
        expected.put("e", 3);
        expected.put("f", List.of(40, 41, 40, 41, 40, 41));
        expected.put("g", List.of(1, 2, 3, 1, 2, 3));
        expected.put("h", List.of(40, 41, 40, 41));
        assertEquals(expected, sSeen, traces);

        // Under the annotation's extension too, the test's own failure stays as thrown and
        // the picture is named beside it.
        Throwable own = failures.get("c_failsOnItsOwn");
        assertEquals("org.opentest4j.AssertionFailedError: the test's own failure",
                own.toString(), traces);
        assertTrue(Arrays.stream(own.getSuppressed()).anyMatch(suppressed -> suppressed
                .toString().startsWith("picture of the gestures: ")), traces);
        assertEquals("org.opentest4j.AssertionFailedError: expected: <99> but was: <1>",
                String.valueOf(failures.get("d_listenerThrows").getCause()), traces);
        String noScript = failures.get("i_noScript").getMessage();
        assertTrue(noScript.startsWith("i_noScript() names no gesture script: give "
                + "@SimulatedTouch a resource or a file"), noScript);
        String constructor = failures.get("j_constructor").getMessage();
        assertTrue(constructor.startsWith("a TouchManager parameter is for a test under the "
                + "simulated touch device"), constructor);
    }
}
