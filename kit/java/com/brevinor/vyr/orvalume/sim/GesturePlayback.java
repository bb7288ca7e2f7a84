package com.brevinor.vyr.orvalume.sim;

import java.io.IOException;
import java.nio.file.Path;
import java.util.Objects;

/**
 * The playback page of a gesture script or of a recording that
 * {@code GestureScriptRecorder} wrote: one HTML file that a browser opens from the disk,
 * with nothing fetched and nothing to install. It shows the screen to scale and draws each
 * gesture whole when the script's pauses say it arrives, labelled, those before it pale, with
 * a legend; it opens at the first gesture ({@code page.html#t=SECONDS} at that time, and the
 * address follows the playhead), with play and pause (the space bar; the arrows step from
 * gesture to gesture), the speed, a timeline of every pause to jump along, and the list of
 * gestures (id, aux value, tracks, points, time) with the one drawn marked.
 *
 * <p>The script is read by the simulated client's reader, as a replay reads it. May be
 * called from any thread.
 */
public final class GesturePlayback {
    private GesturePlayback() {}

    /**
     * Writes the playback page of a script file or a recording.
     *
     * @param script the script or the recording
     * @param page the HTML file to write; replaced if it exists
     * @throws IllegalArgumentException if the script cannot be read or is malformed, with
     *     the reader's one line ({@code FILE:LINE: what is wrong})
     * @throws IOException if the page cannot be written
     * @throws NullPointerException if script or page is null
     */
    public static void writePage(Path script, Path page) throws IOException {
        Objects.requireNonNull(page, "page");
        PlaybackPage.write(ScriptContents.read(Objects.requireNonNull(script, "script").toString()),
                page);
    }

    /**
     * Writes the playback page of a script that {@link GestureScriptBuilder#build()} made.
     *
     * @param script the script
     * @param page the HTML file to write; replaced if it exists
     * @throws IOException if the page cannot be written
     * @throws NullPointerException if script or page is null
     */
    public static void writePage(GestureScript script, Path page) throws IOException {
        Objects.requireNonNull(page, "page");
        PlaybackPage.write(ScriptContents.read(Objects.requireNonNull(script, "script")), page);
    }
}
