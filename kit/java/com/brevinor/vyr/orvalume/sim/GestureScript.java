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

    /** @return the name and the text */
    @Override
    public String toString() {
        return mName + ":\n" + mText;
    }
}
