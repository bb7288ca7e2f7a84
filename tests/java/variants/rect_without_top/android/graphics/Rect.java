package android.graphics;

// A Rect that lacks one of the four fields that the native library binds.
public final class Rect {
    public int left;
    public int right;
    public int bottom;
}
