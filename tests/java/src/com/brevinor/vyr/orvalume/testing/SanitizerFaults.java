package com.brevinor.vyr.orvalume.testing;

/**
 * Deliberate faults of native code, one of each kind that a sanitizer finds, made from a
 * Java call so that the VM's own frames stand in the faulting stacks. The natives are in
 * libsanitizer_faults.so, which only sanitizer builds make; nothing else loads this class.
 */
public final class SanitizerFaults {
    static {
        System.loadLibrary("sanitizer_faults");
    }

    private SanitizerFaults() {}

    /** Makes the faults named, in order, in a process of its own. */
    public static void main(String[] args) {
        for (String kind : args) {
            run(kind);
        }
    }

    /**
     * One fault: "heap-overrun", "leak", "leak-string-chars", "leak-array-elements",
     * "signed-overflow" or "race".
     */
    public static void run(String kind) {
        switch (kind) {
            case "heap-overrun":
                heapOverrun(4);
                break;
            case "leak":
                leakBlock(48);
                break;
            case "leak-string-chars":
                leakStringChars("never released");
                break;
            case "leak-array-elements":
                leakArrayElements(new int[] {1, 2, 3});
                break;
            case "signed-overflow":
                signedOverflow(Integer.MAX_VALUE);
                break;
            case "race":
                raceUnguarded("shared");
                break;
            default:
                throw new IllegalArgumentException("unknown fault: " + kind);
        }
    }

    // Writes one int past the end of a native array of length ints.
    private static native void heapOverrun(int length);

    // Allocates size bytes and drops the only pointer to them.
    private static native void leakBlock(int size);

    // Takes the characters of text and never releases them.
    private static native void leakStringChars(String text);

    // Takes the elements of values and never releases them.
    private static native void leakArrayElements(int[] values);

    // Returns value + 1 in native int arithmetic.
    private static native int signedOverflow(int value);

    // Reads the characters of text on another thread while this one releases them.
    private static native void raceUnguarded(String text);
}
