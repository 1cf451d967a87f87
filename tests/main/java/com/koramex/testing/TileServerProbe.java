package com.koramex.testing;

/**
 * Loopback tile servers in the test's own process, on ephemeral ports: one
 * serving the synthetic town's files below "/town/", and stubs that stand in
 * for an HTTP proxy. Each records what it received.
 */
public final class TileServerProbe {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    private TileServerProbe() {}

    /**
     * Starts a server of the town's folder and returns its port. The raster
     * services of engines made later point at it too.
     */
    public static native int startTown();

    /** Starts a server with nothing to serve (404 for all) and returns its port. */
    public static native int startStub();

    /** Starts a server answering every request with the status and returns its port. */
    public static native int startAnswering(int status);

    /** Each request received: "METHOD target", then one "Name: value" line per header. */
    public static native String[] requests(int port);

    public static native void clearLog(int port);

    /** Where the build wrote the town. */
    public static native String townFolder();
}
