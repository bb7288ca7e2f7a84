package variant;

/** Loads the native library on behalf of the class loader of this variant. */
public final class LibraryLoader {
    private LibraryLoader() {}

    public static void load(String path) {
        System.load(path);
    }
}
