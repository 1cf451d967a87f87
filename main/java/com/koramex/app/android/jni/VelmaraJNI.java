package com.koramex.app.android.jni;

/** The map engine as Java sees it: the native side names it by these handles. */
public class VelmaraJNI {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    /** Handle of the native engine. */
    protected long engineId;
    /** Handle of the native client-support object. */
    protected long supportId;

    protected VelmaraJNI(long engineId, long supportId) {
        this.engineId = engineId;
        this.supportId = supportId;
    }
}
