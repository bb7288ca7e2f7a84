package com.brevinor.vyr.orvalume.sim;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;

import org.junit.Test;

/**
 * The page as the writer makes it, before a browser sees it: a script's name, whatever it
 * holds, is its title and its data's name and nothing else of the page. What the page does
 * is the browser tests' (PlaybackPageTest).
 */
public class PlaybackPageWriterTest {
    @Test
    public void aNameIsTheTitleAndTheDataNameWhateverItHolds() throws Exception {
        // name, the title as HTML writes it, the name as the data's JSON writes it.
        String[][] cases = {
            {"tour.gestures", "tour.gestures", "\"tour.gestures\""},
            {"<@META@ & \"@TITLE@\">", "&lt;@META@ &amp; &quot;@TITLE@&quot;&gt;",
                "\"\\u003c@META@ \\u0026 \\\"@TITLE@\\\"\\u003e\""},
            {"</script>\\x", "&lt;/script&gt;\\x", "\"\\u003c/script\\u003e\\\\x\""},
        };
        Path page = Files.createTempFile("touchmgr-page-", ".html");
        try {
            for (String[] c : cases) {
                PlaybackPage.write(ScriptContents.readText(c[0],
                        "feature 1 supported gestures\ngesture 3\ntrack 1,2\n"), page);
                String html = Files.readString(page);
                assertTrue(c[0] + ": the title in " + head(html),
                        html.contains("<title>" + c[1] + "</title>"));
                String meta = "<script id=\"gesture-meta\" type=\"application/json\">{\"name\":"
                        + c[2] + ",\"screen\":[1080,1920],\"gestures\":1,\"points\":1,";
                assertTrue(c[0] + ": the data's name in " + head(html), html.contains(meta));
                assertEquals(c[0] + ": one title", html.indexOf("<title>"),
                        html.lastIndexOf("<title>"));
                assertEquals(c[0] + ": one data element", html.indexOf("id=\"gesture-meta\""),
                        html.lastIndexOf("id=\"gesture-meta\""));
            }
        } finally {
            Files.delete(page);
        }
    }

    private static String head(String html) {
        return html.substring(0, Math.min(html.length(), 300));
    }
}
