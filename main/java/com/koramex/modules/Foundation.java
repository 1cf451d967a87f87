package com.koramex.modules;

/** Tells the native library where the application keeps its data. */
public final class Foundation {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    private Foundation() {}

    /** The cache directory; set once at start-up, before the engine is created. */
    public static native void nativeSetDataCachePath(String path);

    /** The storage (resource) directory; set once at start-up, before the engine is created. */
    public static native void nativeSetDataStoragePath(String path);
}
