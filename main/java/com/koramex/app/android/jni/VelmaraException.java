package com.koramex.app.android.jni;

/** A failure of a native call, carrying the native side's message. */
public class VelmaraException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    public VelmaraException(String message) {
        super(message);
    }
}
