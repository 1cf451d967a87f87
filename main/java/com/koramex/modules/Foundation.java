package com.koramex.modules;

/** Tells the native library where the application keeps its data. */
public final class Foundation {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    private Foundation() {}

    /**
     * The cache directory, which holds the download caches; set once at start-up, before the engine is
     * created.
     */
    public static native void nativeSetDataCachePath(String path);

    /**
     * The storage directory, where the engine keeps what it makes for itself: the program binaries of its
     * shaders, read again at the next start. It is not the resource folder, which
     * {@code VelmaraJNI.CreateMapEngine} names. Set once at start-up, before the engine is created.
     */
    public static native void nativeSetDataStoragePath(String path);
}
