package com.brevinor.vyr.orvalume.testing;

import com.brevinor.vyr.orvalume.GestureScriptRecorder;
import com.brevinor.vyr.orvalume.TouchManager;

import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;

/** Recorders into files for the recording tests, and a writer that fails on cue. */
public final class RecordingFiles {
    private RecordingFiles() {}

    /** A recorder into a new file at path, of the gestures of feature, handing each to next. */
    public static GestureScriptRecorder toFile(String path, int feature,
            TouchManager.GestureListener next) throws IOException {
        return new GestureScriptRecorder(utf8(path), feature, next);
    }

    /** A writer into the file at path that fails from its failAt-th write on (from 1). */
    public static FailingWriter failingFile(String path, int failAt) throws IOException {
        return new FailingWriter(utf8(path), failAt);
    }

    private static Writer utf8(String path) throws IOException {
        return new OutputStreamWriter(new FileOutputStream(path), StandardCharsets.UTF_8);
    }

    /**
     * Writes through to another writer until its failAt-th write, which throws
     * "disk full on purpose", as does every write and flush after it, which it counts;
     * closing it then fails too.
     */
    public static final class FailingWriter extends Writer {
        private final Writer mOut;
        private final int mFailAt;
        private int mWrites;
        private int mCallsAfterFailure;
        private boolean mFailed;

        FailingWriter(Writer out, int failAt) {
            mOut = out;
            mFailAt = failAt;
        }

        @Override
        public synchronized void write(char[] buffer, int offset, int length) throws IOException {
            if (!mFailed && ++mWrites == mFailAt) {
                mFailed = true;
                mOut.close(); // what came before stays in the file
                throw new IOException("disk full on purpose");
            }
            check();
            mOut.write(buffer, offset, length);
        }

        @Override
        public synchronized void flush() throws IOException {
            check();
            mOut.flush();
        }

        @Override
        public synchronized void close() throws IOException {
            if (mFailed) {
                throw new IOException("close failed on purpose");
            }
            mOut.close();
        }

        private void check() throws IOException {
            if (mFailed) {
                mCallsAfterFailure++;
                throw new IOException("disk full on purpose");
            }
        }

        /** Writes and flushes asked for after the failure. */
        public synchronized int callsAfterFailure() {
            return mCallsAfterFailure;
        }
    }
}
