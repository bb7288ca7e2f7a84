package com.brevinor.vyr.orvalume.pagetest;

import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;

import javax.imageio.ImageIO;

/**
 * What the browser tests read of a screenshot: colours near a point, the pixels of a track's
 * line inside a box, and the screenshots kept for the README.
 */
final class Pixels {
    /** The system property that names a folder to keep the README's screenshots in. */
    static final String SHOTS_PROPERTY = "touchmgr.page.shots";

    private Pixels() {}

    static BufferedImage screenshot(Chromium browser) throws Exception {
        return ImageIO.read(new ByteArrayInputStream(browser.screenshot()));
    }

    /** Keeps a screenshot as name.png where {@value #SHOTS_PROPERTY} names a folder. */
    static void keep(Chromium browser, String name) throws Exception {
        String dir = System.getProperty(SHOTS_PROPERTY, "");
        if (!dir.isEmpty()) {
            Files.createDirectories(Path.of(dir));
            Files.write(Path.of(dir, name + ".png"), browser.screenshot());
        }
    }

    /** Whether a pixel within 2 of (x, y) has the colour. */
    static boolean colourNear(BufferedImage image, double x, double y, int colour) {
        return colourWithin(image, x, y, 2, colour, 40);
    }

    /** Whether a pixel within distance of (x, y) has the colour, within tolerance. */
    static boolean colourWithin(BufferedImage image, double x, double y, int distance, int colour,
            int tolerance) {
        for (int dy = -distance; dy <= distance; dy++) {
            for (int dx = -distance; dx <= distance; dx++) {
                int px = (int) Math.floor(x) + dx;
                int py = (int) Math.floor(y) + dy;
                if (px >= 0 && py >= 0 && px < image.getWidth() && py < image.getHeight()
                        && near(image.getRGB(px, py) & 0xffffff, colour, tolerance)) {
                    return true;
                }
            }
        }
        return false;
    }

    static boolean near(int rgb, int colour, int tolerance) {
        for (int shift = 0; shift <= 16; shift += 8) {
            if (Math.abs(((rgb >> shift) & 0xff) - ((colour >> shift) & 0xff)) > tolerance) {
                return false;
            }
        }
        return true;
    }

    /** colour laid over ground at opacity. */
    static int over(int colour, int ground, double opacity) {
        int out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            double c = (colour >> shift) & 0xff;
            double g = (ground >> shift) & 0xff;
            out |= (int) Math.round(g + (c - g) * opacity) << shift;
        }
        return out;
    }

    /**
     * A pixel of a track's line, full, pale or faint: bluish (a first track) or orange (a
     * second), where the labels' text is grey, black or red and the screen grey.
     */
    static boolean ofATrack(int rgb) {
        int r = (rgb >> 16) & 0xff;
        int g = (rgb >> 8) & 0xff;
        int b = rgb & 0xff;
        return b - r > 25 || (r - b > 40 && g - b > 8);
    }

    /**
     * The labels whose box holds a pixel of a track's line, each with where: the boxes are
     * maps of text, left, top, right and bottom in the page's pixels.
     */
    static List<String> labelsOverLines(BufferedImage image, List<?> labels) {
        List<String> over = new ArrayList<>();
        for (Object item : labels) {
            Map<?, ?> label = (Map<?, ?>) item;
            int left = (int) Math.ceil(number(label, "left"));
            int top = (int) Math.ceil(number(label, "top"));
            int right = (int) Math.floor(number(label, "right"));
            int bottom = (int) Math.floor(number(label, "bottom"));
            for (int y = top; y < bottom && over.size() < 10; y++) {
                for (int x = left; x < right; x++) {
                    int rgb = image.getRGB(x, y) & 0xffffff;
                    if (ofATrack(rgb)) {
                        over.add(String.format(Locale.ROOT, "'%s' at %d,%d (%06x)",
                                label.get("text"), x, y, rgb));
                        y = bottom;
                        break;
                    }
                }
            }
        }
        return over;
    }

    static double number(Map<?, ?> map, String key) {
        return ((Number) map.get(key)).doubleValue();
    }
}
