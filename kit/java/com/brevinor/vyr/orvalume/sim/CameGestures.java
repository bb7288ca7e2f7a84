package com.brevinor.vyr.orvalume.sim;

import com.brevinor.vyr.orvalume.TouchManager.GestureEvent;

import java.util.ArrayDeque;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * Which of a script's gestures came to a failed test's listeners, and when, in the script's
 * time, each gesture that came arrived: what the failure's picture and page draw. A gesture
 * came when one received is equal to it (id, aux value and every point); each received one
 * stands for the first script gesture equal to it that no earlier one stands for, so a
 * script that holds a gesture twice needs it twice. A received gesture that stands for none
 * (a second manager's copy, a second pass) comes at the time of the one before it.
 *
 * <p>The rows are the gestures in the order the page plays them: those received in the
 * order their listener calls began, and those of the script that did not come at their
 * script times among them. Immutable.
 */
final class CameGestures {
    /** Without a script, the gestures are played one every so many milliseconds. */
    static final long NO_SCRIPT_STEP_MS = 100;

    private final ScriptContents mScript;
    private final List<GestureEvent> mReceived;
    private final int[] mStandsFor; // per received: its script gesture, or -1
    private final boolean[] mCame; // per script gesture
    private final int mAbsent;
    // A row >= 0 is received gesture row; a row < 0 is script gesture -(row + 1), not come.
    private final int[] mRows;
    private final long[] mRowTimes;

    private CameGestures(ScriptContents script, List<GestureEvent> received) {
        mScript = script;
        mReceived = received;
        mStandsFor = new int[received.size()];
        Arrays.fill(mStandsFor, -1);
        int gestures = script == null ? 0 : script.gestureCount();
        mCame = new boolean[gestures];
        if (script != null) {
            // The script's gestures by a hash of what they hold, each hash's in script order.
            Map<Long, ArrayDeque<Integer>> unmatched = new HashMap<>();
            for (int g = 0; g < gestures; g++) {
                unmatched.computeIfAbsent(hash(tracksOf(script, g), script.id(g), script.aux(g)),
                        k -> new ArrayDeque<>()).add(g);
            }
            for (int i = 0; i < received.size(); i++) {
                GestureEvent event = received.get(i);
                int[][][] tracks = tracksOf(event);
                ArrayDeque<Integer> same = unmatched.get(hash(tracks, event.getGestureId(),
                        event.getAuxValue()));
                if (same == null) {
                    continue;
                }
                for (Integer g : same) {
                    if (equal(script, g, event, tracks)) {
                        same.remove(g);
                        mStandsFor[i] = g;
                        mCame[g] = true;
                        break;
                    }
                }
            }
        }
        int absent = 0;
        for (boolean came : mCame) {
            absent += came ? 0 : 1;
        }
        mAbsent = absent;
        mRows = new int[received.size() + absent];
        mRowTimes = new long[mRows.length];
        // Merged by time: the received in their order (a time never earlier than the one
        // before), the absent in the script's; at one time the received come first.
        int r = 0;
        int g = 0;
        long last = 0;
        for (int i = 0; i < received.size(); i++) {
            long time = script == null ? i * NO_SCRIPT_STEP_MS
                    : Math.max(last, mStandsFor[i] >= 0 ? script.time(mStandsFor[i]) : last);
            for (; g < gestures && (mCame[g] || script.time(g) < time); g++) {
                if (!mCame[g]) {
                    mRows[r] = -(g + 1);
                    mRowTimes[r++] = Math.max(last, script.time(g));
                }
            }
            mRows[r] = i;
            mRowTimes[r++] = time;
            last = time;
        }
        for (; g < gestures; g++) {
            if (!mCame[g]) {
                mRows[r] = -(g + 1);
                mRowTimes[r++] = Math.max(last, script.time(g));
            }
        }
    }

    static CameGestures of(ScriptContents script, List<GestureEvent> received) {
        return new CameGestures(script, received);
    }

    /** @return whether script gesture g came */
    boolean came(int g) {
        return mCame[g];
    }

    /** @return the script gesture that received gesture i stands for, or -1 */
    int standsFor(int i) {
        return mStandsFor[i];
    }

    /** @return how many of the script's gestures did not come */
    int absentCount() {
        return mAbsent;
    }

    /** @return the script's gestures that did not come, in order */
    int[] absent() {
        int[] out = new int[mAbsent];
        int at = 0;
        for (int g = 0; g < mCame.length; g++) {
            if (!mCame[g]) {
                out[at++] = g;
            }
        }
        return out;
    }

    int rowCount() {
        return mRows.length;
    }

    /** @return the received gesture that row r is, or -1 for a script gesture not come */
    int rowReceived(int r) {
        return mRows[r] >= 0 ? mRows[r] : -1;
    }

    /** @return the script gesture that row r is not come, or -1 for a received one */
    int rowAbsent(int r) {
        return mRows[r] < 0 ? -(mRows[r] + 1) : -1;
    }

    /** @return the time of row r in the script's time, in milliseconds */
    long rowTime(int r) {
        return mRowTimes[r];
    }

    int rowId(int r) {
        return mRows[r] >= 0 ? mReceived.get(mRows[r]).getGestureId() : mScript.id(rowAbsent(r));
    }

    long rowAux(int r) {
        return mRows[r] >= 0 ? mReceived.get(mRows[r]).getAuxValue() : mScript.aux(rowAbsent(r));
    }

    /** @return each track of row r as its two series, {a, b} */
    int[][][] rowTracks(int r) {
        return mRows[r] >= 0 ? tracksOf(mReceived.get(mRows[r])) : tracksOf(mScript, rowAbsent(r));
    }

    /** Each track of an event as {a, b}, each series cut to the shorter's length. */
    static int[][][] tracksOf(GestureEvent event) {
        int[][][] tracks = new int[event.getTrackCount()][][];
        for (int t = 0; t < tracks.length; t++) {
            int[] a = event.getSeriesA(t);
            int[] b = event.getSeriesB(t);
            int length = Math.min(a.length, b.length);
            tracks[t] = new int[][] {Arrays.copyOf(a, length), Arrays.copyOf(b, length)};
        }
        return tracks;
    }

    /** Each track of script gesture g as {a, b}. */
    static int[][][] tracksOf(ScriptContents script, int g) {
        int[][][] tracks = new int[script.trackCount(g)][][];
        for (int t = 0; t < tracks.length; t++) {
            int length = script.trackLength(g, t);
            int[] a = new int[length];
            int[] b = new int[length];
            for (int i = 0; i < length; i++) {
                a[i] = script.a(g, t, i);
                b[i] = script.b(g, t, i);
            }
            tracks[t] = new int[][] {a, b};
        }
        return tracks;
    }

    private static long hash(int[][][] tracks, int id, long aux) {
        long h = id * 31L + aux;
        for (int[][] track : tracks) {
            h = h * 1_000_003L + track[0].length;
            for (int i = 0; i < track[0].length; i++) {
                h = (h * 31 + track[0][i]) * 31 + track[1][i];
            }
        }
        return h;
    }

    private static boolean equal(ScriptContents script, int g, GestureEvent event,
            int[][][] tracks) {
        if (script.id(g) != event.getGestureId() || script.aux(g) != event.getAuxValue()
                || script.trackCount(g) != tracks.length) {
            return false;
        }
        for (int t = 0; t < tracks.length; t++) {
            int length = script.trackLength(g, t);
            if (length != tracks[t][0].length) {
                return false;
            }
            for (int i = 0; i < length; i++) {
                if (script.a(g, t, i) != tracks[t][0][i] || script.b(g, t, i) != tracks[t][1][i]) {
                    return false;
                }
            }
        }
        return true;
    }
}
