package com.koramex.headless;

/**
 * An OpenGL ES 2.0 context for a Java host that draws off screen, which Java
 * cannot open itself: a headless EGL one (HeadlessEgl.h), made by the small
 * native library libVelmaraHeadlessGl.so. A host with a window makes its
 * context there instead.
 */
public final class HeadlessGl {
    static {
        System.loadLibrary("VelmaraHeadlessGl");
    }

    private HeadlessGl() {}

    /**
     * Makes an OpenGL ES 2.0 context with depth and stencil bits current on
     * the calling thread, drawing into a width x height pbuffer; false when
     * none can be had.
     */
    public static native boolean open(int width, int height);
}
