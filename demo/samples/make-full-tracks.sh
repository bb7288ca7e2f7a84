#!/bin/sh
# Writes full-tracks.gestures beside this script: one gesture whose two tracks hold 300
# points each, the most that a gesture record holds. Run once; its output is committed.
cd "$(dirname "$0")" || exit 1
awk 'BEGIN {
  pi = atan2(0, -1)
  print "# One gesture with both tracks full: 300 points each, the most a record holds."
  print "# Track 0 is a circle in the upper half of the screen, track 1 a wave below it."
  print "# Written by make-full-tracks.sh."
  print "feature 1 supported gestures"
  print ""
  print "pause 100"
  print "gesture 9 300"
  for (t = 0; t < 2; t++) {
    line = "track"
    for (i = 0; i < 300; i++) {
      if (t == 0) {
        a = 540 + 300 * cos(2 * pi * i / 300); b = 700 + 300 * sin(2 * pi * i / 300)
      } else {
        a = 120 + i * 840 / 299; b = 1400 + 150 * sin(6 * pi * i / 299)
      }
      line = line " " int(a + 0.5) "," int(b + 0.5)
      if (i % 10 == 9) { print line; line = "     " }
    }
  }
}' > full-tracks.gestures
