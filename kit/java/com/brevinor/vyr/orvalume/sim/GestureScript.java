package com.brevinor.vyr.orvalume.sim;

import java.util.Objects;

/**
 * A gesture script that {@link GestureScriptBuilder#build()} made: its name, which messages
 * use in place of a file name, and its text in the script format. Immutable, so a rule or a
 * test may keep it and load it again and again.
 */
public final class GestureScript {
    private final String mName;
    private final String mText;

    // Made by the builder, which has checked every line.
    GestureScript(String name, String text) {
        mName = Objects.requireNonNull(name, "name");
        mText = Objects.requireNonNull(text, "text");
    }

    /**
     * Returns what messages call the script.
     *
     * @return the name
     */
    public String getName() {
        return mName;
    }

    /**
     * Returns the script in the format of a script file.
     *
     * @return the text
     */
    public String getText() {
        return mText;
    }

    /**
     * Loads the script as {@link SimulatedTouchDevice#loadScriptText} does. The builder has
     * checked every line, so the reader should take it; if it refuses it all the same, the
     * message names the script and the reason, never a line of text the user did not write.
     *
     * @return what the script holds
     * @throws IllegalArgumentException if the reader refuses the script
     */
    SimulatedTouchDevice.Script load() {
        try {
            return SimulatedTouchDevice.loadScriptText(mName, mText);
        } catch (IllegalArgumentException e) {
            throw new IllegalArgumentException(refusal(e.getMessage()), e);
        }
    }

    // The reader's NAME:LINE: REASON as NAME: REASON, with what the script is.
    String refusal(String readersMessage) {
        String reason = readersMessage == null ? "" : readersMessage;
        String prefix = mName + ":";
        if (reason.startsWith(prefix)) {
            int at = prefix.length();
            int digits = at;
            while (digits < reason.length() && Character.isDigit(reason.charAt(digits))) {
                digits++;
            }
            if (digits > at && reason.startsWith(": ", digits)) {
                reason = reason.substring(digits + 2);
            }
        }
        return mName + ": the simulated device refused the built script: " + reason;
    }

    /** @return the name and the text */
    @Override
    public String toString() {
        return mName + ":\n" + mText;
    }
}
