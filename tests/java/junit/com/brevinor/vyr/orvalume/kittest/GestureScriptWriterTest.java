package com.brevinor.vyr.orvalume.kittest;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertThrows;

import com.brevinor.vyr.orvalume.GestureScriptWriter;

import org.junit.Test;

/**
 * The one writer of the script format writes a feature's line only as the reader takes it:
 * a feature that carries the gestures is supported and starts disabled, and only a
 * supported feature starts enabled. A refused line writes nothing.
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
}
