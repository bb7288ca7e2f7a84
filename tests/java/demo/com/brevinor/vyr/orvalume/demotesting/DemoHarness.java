package com.brevinor.vyr.orvalume.demotesting;

import com.brevinor.vyr.orvalume.TouchManager;
import com.brevinor.vyr.orvalume.demo.GestureReplayDemo;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

import javax.imageio.ImageIO;

/** Runs the demo inside the test's VM, and reads the pictures that it draws. */
public final class DemoHarness {
    private DemoHarness() {}

    /** What one run of the demo gave. */
    public static final class Outcome {
        public int status;
        public String out;
        public String err;
        public TouchManager.GestureEvent[] events;
    }

    /** Runs the demo with args, its output kept instead of printed. */
    public static Outcome run(String[] args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        List<TouchManager.GestureEvent> events = new ArrayList<>();
        Outcome outcome = new Outcome();
        try (PrintStream o = new PrintStream(out, true, StandardCharsets.UTF_8);
                PrintStream e = new PrintStream(err, true, StandardCharsets.UTF_8)) {
            outcome.status = GestureReplayDemo.run(args, o, e, events);
        }
        outcome.out = out.toString(StandardCharsets.UTF_8);
        outcome.err = err.toString(StandardCharsets.UTF_8);
        outcome.events = events.toArray(new TouchManager.GestureEvent[0]);
        return outcome;
    }

    /** The picture's width, height, then its pixels as 0xRRGGBB, row by row. */
    public static int[] pixels(String png) throws IOException {
        BufferedImage image = ImageIO.read(new File(png));
        if (image == null) {
            throw new IOException("not a picture: " + png);
        }
        int width = image.getWidth();
        int height = image.getHeight();
        int[] out = new int[2 + width * height];
        out[0] = width;
        out[1] = height;
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                out[2 + y * width + x] = image.getRGB(x, y) & 0xffffff;
            }
        }
        return out;
    }
}
