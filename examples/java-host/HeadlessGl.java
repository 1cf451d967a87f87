/** The host's GL context: a headless EGL one, made by a small native helper. */
final class HeadlessGl {
    static {
        System.loadLibrary("HeadlessGl");
    }

    private HeadlessGl() {}

    /**
     * Makes an OpenGL ES 2.0 context current on the calling thread, drawing
     * into a width x height pbuffer; false when none can be had.
     */
    static native boolean open(int width, int height);
}
