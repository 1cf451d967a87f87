package com.koramex.modules;

/** Test-only natives that read back the data paths the library uses. */
final class FoundationProbe {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    private FoundationProbe() {}

    static native String nativeGetDataCachePath();

    static native String nativeGetDataStoragePath();

    static native String nativeGetResourceFileName(String name, String folder);
}
