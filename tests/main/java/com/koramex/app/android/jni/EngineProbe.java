package com.koramex.app.android.jni;

/** Test-only natives around the engine natives: a GL context and state read back. */
public final class EngineProbe {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    private EngineProbe() {}

    /**
     * Makes a headless GL context and a 64 x 64 RGBA target current on the
     * calling thread, once per process; engines, frames and snapshots then
     * run on this thread.
     */
    public static native void startGl();

    /** Binds the 64 x 64 target again. */
    public static native void bindGlTarget();

    /**
     * A new headless GL context with a size x size RGBA target of its own,
     * current on the calling thread, as a GL thread's surface; its handle.
     */
    public static native long makeGl(int size);

    /** Destroys the context and target of the handle, as a lost surface. */
    public static native void dropGl(long handle);

    /**
     * The GL objects alive in the context current on the calling thread:
     * textures, buffers, programs, shaders, frame buffers, render buffers.
     */
    public static native int[] liveGlObjects();

    /** What the current context's render interface would free at a frame, freed now. */
    public static native void releaseUnused();

    /** Identity of the process's render interface; 0 before the first engine. */
    public static native long renderInterfaceId();

    /** The data sources' file-name translation of the name ("" when refused). */
    public static native String translate(String name);

    /** The repository's resource folder (shaders, textures). */
    public static native String sourceResources();

    /** CreateMapEngine's work, constructing an object of the given class. */
    public static native Object createMapEngineAs(Class<?> type, long engineConf, String resourcePath);

    /** The typed bool view parameter; fails when the view or parameter is unknown. */
    public static native boolean getBool(VelmaraJNI engine, long view, int parameter);

    /** The engine's committed routes replayed, one line per call ("NewRoute name style", "AddPoint ..."). */
    public static native String[] committedRoutes(VelmaraJNI engine);

    /** Reads the two network-client records from the objects' String fields. */
    public static native String readNetworkRecords(Object server, Object credentials);
}
