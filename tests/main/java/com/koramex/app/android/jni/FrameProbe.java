package com.koramex.app.android.jni;

/**
 * Test-only natives that run the binding's frame and handle map: natives
 * that fail in a chosen way for each result type, and handle-map access
 * under a chosen kind.
 */
public final class FrameProbe {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    // How the fail* natives end.
    /** Return the success value: 42, true, "ok" or nothing. */
    public static final int SUCCEED = 0;
    /** Throw a standard exception carrying the message. */
    public static final int THROW_STANDARD = 1;
    /** Raise IllegalStateException(message) in Java, then throw a standard exception. */
    public static final int JAVA_PENDING_THEN_STANDARD = 2;
    /** Throw an int, which is no standard exception. */
    public static final int THROW_NON_STANDARD = 3;
    /** Fail a JNI call: find a class that does not exist. */
    public static final int JNI_CALL_FAILS = 4;
    /** Hand a null string to the string conversion. */
    public static final int NULL_STRING = 5;

    // Kinds of the handle map, numbered as the native side numbers them.
    public static final int ENGINE = 1;
    public static final int CLIENT_SUPPORT = 2;
    public static final int CONF = 3;
    public static final int ENGINE_CONF = 4;
    public static final int GRAPHIC = 5;
    public static final int MODEL = 6;
    public static final int KX_MODEL = 7;
    public static final int[] KINDS = {ENGINE, CLIENT_SUPPORT, CONF, ENGINE_CONF, GRAPHIC, MODEL, KX_MODEL};

    private FrameProbe() {}

    /** A native returning int that ends by the route; 42 when it succeeds. */
    public static native int fail(int route, String message);

    /**
     * Runs the frame once per result type (int, long, boolean, object, void)
     * with a body that ends by the route, and reports what each returned and
     * whether it left a Java exception, which it clears:
     * "int=0! long=0! boolean=false! object=null! void!" ("!" marks a
     * pending exception).
     */
    public static native String failureValues(int route);

    /** Adds a new object under the kind and returns its handle. */
    public static native long add(int kind);

    /** Whether the handle names an object under the kind (a tolerant native). */
    public static native boolean lookup(int kind, long handle);

    /** Fails with VelmaraException unless the handle names an object under the kind. */
    public static native void require(int kind, long handle);

    /** Removes the handle's entry under the kind; true when there was one. */
    public static native boolean remove(int kind, long handle);

    /** Fails unless the object's engineId field names an engine. */
    public static native void requireEngineOf(Object owner);
}
