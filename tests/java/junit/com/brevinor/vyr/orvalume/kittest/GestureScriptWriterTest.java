package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertThrows;

import com.brevinor.vyr.orvalume.GestureScriptWriter;

import org.junit.Test;

/**
 * The one writer of the script format writes a feature's line only as the reader takes it:
 * a feature that carries the gestures is supported and starts disabled, and only a
 * supported feature starts enabled; a refusal names an operation the reader knows, a
 * feature only for one whose calls name a feature, and a status that fails. A refused line
 * writes nothing.
 */
public class GestureScriptWriterTest {
    // id, supported, enabled, gestures, the line written or the refusal's message.
    private static final Object[][] FEATURES = {
        {1, true, false, true, "feature 1 supported gestures\n"},
        {2, true, true, false, "feature 2 supported enabled\n"},
        {3, true, false, false, "feature 3 supported\n"},
        {4, false, false, false, "feature 4\n"},
        {5, false, true, false, "feature 5 cannot be enabled without being supported"},
        {6, false, false, true, "feature 6 carries the gestures, so it is supported and starts "
                + "disabled"},
        {7, true, true, true, "feature 7 carries the gestures, so it is supported and starts "
                + "disabled"},
    };

    @Test
    public void writesAFeatureOnlyAsTheReaderTakesIt() {
        for (Object[] row : FEATURES) {
            StringBuilder out = new StringBuilder();
            GestureScriptWriter writer = new GestureScriptWriter(out);
            String expected = (String) row[4];
            Runnable write = () -> writer.feature((Integer) row[0], (Boolean) row[1],
                    (Boolean) row[2], (Boolean) row[3]);
            if (expected.endsWith("\n")) {
                write.run();
                assertEquals(expected, out.toString());
            } else {
                IllegalArgumentException e =
                        assertThrows(expected, IllegalArgumentException.class, write::run);
                assertEquals(expected, e.getMessage());
                assertEquals("nothing written for a refused line", "", out.toString());
            }
        }
    }

    @Test
    public void refusesAFeatureTwiceAndASecondGestureFeature() {
        StringBuilder out = new StringBuilder();
        GestureScriptWriter writer = new GestureScriptWriter(out).feature(1, true, false, true);
        String before = out.toString();
        assertEquals("feature 1 is given twice", assertThrows(IllegalStateException.class,
                () -> writer.feature(1, true, false, false)).getMessage());
        assertEquals("feature 2 cannot carry the gestures: feature 1 does", assertThrows(
                IllegalStateException.class, () -> writer.feature(2, true, false, true))
                .getMessage());
        assertEquals(before, out.toString());
    }

    // operation, feature (null for every call), status, the line written or the refusal's
    // message.
    private static final Object[][] REFUSALS = {
        {"create", null, -1, "refuse create -1\n"},
        {"init", null, 3, "refuse init 3\n"},
        {"is_supported", 4, -2, "refuse is_supported 4 -2\n"},
        {"is_enabled", null, Integer.MAX_VALUE, "refuse is_enabled 2147483647\n"},
        {"enable", -9, Integer.MIN_VALUE, "refuse enable -9 -2147483648\n"},
        {"disable", 2, 1, "refuse disable 2 1\n"},
        {"configure_vm_region", null, -7, "refuse configure_vm_region -7\n"},
        {"deinit", null, -1, "unknown operation 'deinit': a refusal names create, init,"
                + " is_supported, is_enabled, enable, disable or configure_vm_region"},
        {"ENABLE", 2, -1, "unknown operation 'ENABLE': a refusal names create, init,"
                + " is_supported, is_enabled, enable, disable or configure_vm_region"},
        {"init", 2, -3, "init takes no feature: refuse init STATUS"},
        {"create", 2, -3, "create takes no feature: refuse create STATUS"},
        {"configure_vm_region", 1, -3,
                "configure_vm_region takes no feature: refuse configure_vm_region STATUS"},
        {"enable", 2, 0, "a refusal's status cannot be 0, which is success"},
        {"init", null, 0, "a refusal's status cannot be 0, which is success"},
    };

    @Test
    public void writesARefusalOnlyAsTheReaderTakesIt() {
        for (Object[] row : REFUSALS) {
            StringBuilder out = new StringBuilder();
            GestureScriptWriter writer = new GestureScriptWriter(out);
            String expected = (String) row[3];
            Runnable write = row[1] == null
                    ? () -> writer.refuse((String) row[0], (Integer) row[2])
                    : () -> writer.refuse((String) row[0], (Integer) row[1], (Integer) row[2]);
            if (expected.endsWith("\n")) {
                write.run();
                assertEquals(expected, out.toString());
            } else {
                IllegalArgumentException e =
                        assertThrows(expected, IllegalArgumentException.class, write::run);
                assertEquals(expected, e.getMessage());
                assertEquals("nothing written for a refused line", "", out.toString());
            }
        }
    }

    // One refusal of every call of an operation, and one for each of its features: the same
    // again is refused, the other kind is not.
    @Test
    public void refusesARefusalGivenTwice() {
        StringBuilder out = new StringBuilder();
        GestureScriptWriter writer = new GestureScriptWriter(out).refuse("enable", -1)
                .refuse("enable", 2, -2).refuse("disable", 2, -2);
        String before = out.toString();
        assertEquals("refuse enable -1\nrefuse enable 2 -2\nrefuse disable 2 -2\n", before);
        assertEquals("refuse enable is given twice", assertThrows(IllegalStateException.class,
                () -> writer.refuse("enable", -3)).getMessage());
        assertEquals("refuse enable 2 is given twice", assertThrows(IllegalStateException.class,
                () -> writer.refuse("enable", 2, 5)).getMessage());
        assertEquals(before, out.toString());
        assertThrows(NullPointerException.class, () -> writer.refuse(null, -1));
    }
}
