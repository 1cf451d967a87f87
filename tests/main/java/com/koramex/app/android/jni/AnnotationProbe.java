package com.koramex.app.android.jni;

/** Test-only natives around annotations and picking. */
public final class AnnotationProbe {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    private AnnotationProbe() {}

    /**
     * The picking record of a traffic incident whose type text and message are
     * the given bytes (standard UTF-8, as downloaded).
     */
    public static native VelmaraJNI.AnnotationSearchResult.IPickable trafficPickable(int severity,
        boolean laneClosed, byte[] incidentType, byte[] message, long id);

    /** The record turned into engine parameters over its style on the view, and back into a new record. */
    public static native Object roundTrip(VelmaraJNI engine, long view, Object record);

    /** "index/count" of the screen annotation's bloom group. */
    public static native String bloom(VelmaraJNI engine, long annotation);

    /** A shape model of the JSON text added to the engine, its handle registered like AddShapeModel's. */
    public static native long addShapeModel(VelmaraJNI engine, String json);

    /** The alpha of the first shape of a shape model that addShapeModel made. */
    public static native int shapeAlpha(long shapeModel);
}
