package com.koramex.app.android.jni;

/** Data-source settings of one engine: the native side names them by this handle. */
public class KxMapClientSupportJNI {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    /** Handle of the native client-support object. */
    protected long nativeId;

    protected KxMapClientSupportJNI(long nativeId) {
        this.nativeId = nativeId;
    }
}
