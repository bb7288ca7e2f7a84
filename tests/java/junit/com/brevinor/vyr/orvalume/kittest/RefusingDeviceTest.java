package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;

import android.graphics.Rect;

import com.brevinor.vyr.orvalume.TouchException;
import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.sim.GestureScriptBuilder;
import com.brevinor.vyr.orvalume.sim.LogLine;
import com.brevinor.vyr.orvalume.sim.SimulatedTouchDevice;
import com.brevinor.vyr.orvalume.sim.junit.SimulatedTouchRule;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import org.junit.Rule;
import org.junit.Test;

/**
 * A script's device that refuses, as a user's test under the rule sees it: the app gets the
 * bridge's TouchException for each refused call, the calls not refused work, and the
 * test's log holds the device's word on each refusal under its own tag. The script has no
 * gestures: what a replay delivers is no concern here.
 */
public class RefusingDeviceTest {
    @Rule
    public final SimulatedTouchRule touch = SimulatedTouchRule.fromScript(
            new GestureScriptBuilder().gestureFeature(1).supportedFeature(2)
                    .refuse(SimulatedTouchDevice.Operation.ENABLE, 2, -5)
                    .refuse(SimulatedTouchDevice.Operation.CONFIGURE_VM_REGION, -1));

    @Test
    public void theAppSeesTheBridgesFailureAndTheDeviceSaysWhy() {
        TouchManager manager = touch.newTouchManager();
        assertEquals("TouchManagerClient->enable failed",
                assertThrows(TouchException.class, () -> manager.enable(2)).getMessage());
        assertEquals("TouchManagerClient->configure_vm_region failed", assertThrows(
                TouchException.class, () -> manager.configureVmRegion(new Rect(0, 0, 10, 10),
                        true)).getMessage());
        assertFalse("a refused enable leaves the feature as it was", manager.isEnabled(2));
        manager.disable(2);
        manager.enable(1);
        assertTrue("the calls that nothing refuses are answered", manager.isEnabled(1));

        List<String> device = new ArrayList<>();
        for (LogLine line : touch.logs("zuntsim")) {
            device.add(line.getPriority() + " " + line.getMessage());
        }
        assertEquals(Arrays.asList(
                "5 the simulated device refused enable(2): GestureScriptBuilder:3 says refuse"
                        + " enable 2 -5",
                "5 the simulated device refused configure_vm_region(Rect(0, 0 - 10, 10), true):"
                        + " GestureScriptBuilder:4 says refuse configure_vm_region -1"),
                device);
    }
}
