package com.koramex.app.android.jni;

/**
 * The map engine as Java sees it: the native side names it by these handles.
 *
 * The natives are grouped by family below; a family added later gets a
 * section of its own. Views, render-buffer objects and the other engine ids
 * travel as longs whose low 32 bits name the object; 0 names nothing. A
 * failing native returns 0, false or null and raises an exception
 * (VelmaraException, or the virtual machine's own error).
 */
public class VelmaraJNI {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    /** Handle of the native engine. */
    protected long engineId;
    /** Handle of the native client-support object. */
    protected long supportId;

    /** An object without an engine: enough for the engine-configuration natives. */
    public VelmaraJNI() {
        this(0, 0);
    }

    protected VelmaraJNI(long engineId, long supportId) {
        this.engineId = engineId;
        this.supportId = supportId;
    }

    // ---- Engine lifecycle ----

    /**
     * A new engine configured by the engine configuration (0: the built-in
     * defaults), reading its resources below resourcePath; null when no
     * engine could be made.
     */
    public static native VelmaraJNI CreateMapEngine(long engineConfHandle, String resourcePath);

    /** Unregisters the engine and its client support; calling it again does nothing. */
    public static native void DestroyMapEngine(Object engine);

    /** The data-source settings of this engine. */
    public native KxMapClientSupportJNI GetClientSupport();

    public native int GetBaseTileSize();

    /** Hands the view a client event (an engine event number). */
    public native void Notify(long view, int event);

    /** Reloads the view's tile annotations of the layer; false for an unknown view. */
    public native boolean RequestTileAnnotations(long view, int layer);

    // ---- Configuration ----

    /** A new view configuration from the built-in defaults. */
    public native long GetDefaultConfig();

    /** A new engine configuration from the built-in defaults; needs no engine. */
    public native long GetDefaultEngineConfig();

    /** Merges the resource file config/name into the view configuration. */
    public native boolean AddConfig(long conf, String name);

    /** Merges the JSON document into the view configuration. */
    public native boolean AddConfig(long conf, byte[] json);

    /** Queues config/name for the engine made from this configuration; needs no engine. */
    public native boolean AddEngineConfig(long engineConf, String name);

    /** Queues the JSON document for the engine made from this configuration; needs no engine. */
    public native boolean AddEngineConfig(long engineConf, byte[] json);

    // ---- Views ----

    /** A view of width x height pixels at (x, y), at dpiNumerator / dpiDenominator dots per inch. */
    public native long CreateView(long conf, int x, int y, int width, int height, float dpiNumerator,
                                  float dpiDenominator);

    /** The same, starting at the given zoom. */
    public native long CreateView(long conf, float zoom, int x, int y, int width, int height,
                                  float dpiNumerator, float dpiDenominator);

    public native boolean DeleteView(long view);

    public native boolean ResizeView(long view, int x, int y, int width, int height);

    public native boolean ResizeView(long view, int x, int y, int width, int height, float dpiNumerator,
                                     float dpiDenominator);

    public native boolean EnableView(long view);

    public native boolean DisableView(long view);

    // ---- Render-buffer objects ----

    public native long CreateRenderBufferObject(int width, int height);

    public native boolean DeleteRenderBufferObject(long id);

    public native boolean BindRenderBufferObject(long id);

    public native boolean UnBindRenderBufferObject(long id);

    /** 0 none, 1 created, 2 ready, 3 bind requested, 4 bound, 5 unbind requested. */
    public native int GetRenderBufferObjectStatus(long id);

    // ---- Frames (on the thread that owns the GL context; Build on any) ----

    public native void UpdateAndRenderAndBuild(float dt);

    public native void UpdateAndRender(float dt);

    public native void Build();

    public native void Update(float dt);

    public native void Render();

    public native void Render(long view);

    public native void Update(long view, float dt);

    public native void UpdateAndRender(long view, float dt);

    public native void UpdateAndRenderAndBuild(long view, float dt);

    public native void Build(long view);

    // ---- State, snapshots and terrain ----

    /** Stores the view's state, as of its last update, in out[0]; false for an unknown view. */
    public native boolean GetViewState(long view, Object[] out);

    /** The RGBA pixels of a rectangle of the current frame buffer, bottom row first. */
    public native KxBitmap GetBitmapSnapshot(int x, int y, int width, int height);

    /** 0, 1, 2, 3: heightmap grids of 32, 64, 128, 256; other values count as 0. */
    public native void SetTerrainGridResolution(int resolution);

    /** The state of one view. */
    public static final class EngineState {
        public final double latitude;
        public final double longitude;
        public final float heading;
        public final float height;
        public final float fieldOfView;
        public final float declination;
        public final double vehicleLatitude;
        public final double vehicleLongitude;
        public final float vehicleHeading;
        public final float zoom;
        public final int zoomLevel;
        public final int interactionMode;
        public final int renderingMode;
        public final boolean animating;
        public final int[] reserved;
        /** GPU memory of the whole process, bytes: in all, in textures, in vertex buffers. */
        public final long gpuMemory;
        public final long gpuTextureMemory;
        public final long gpuVertexMemory;
        public final boolean alwaysTrue;
        public final boolean optimalTileSet;
        public final boolean sceneComplete;
        public final boolean trafficComplete;

        public EngineState(double latitude, double longitude, float heading, float height, float fieldOfView,
                           float declination, double vehicleLatitude, double vehicleLongitude,
                           float vehicleHeading, float zoom, int zoomLevel, int interactionMode,
                           int renderingMode, boolean animating, int reserved0, int reserved1, int reserved2,
                           int reserved3, int reserved4, int reserved5, int reserved6, long gpuMemory,
                           long gpuTextureMemory, long gpuVertexMemory, boolean alwaysTrue,
                           boolean optimalTileSet, boolean sceneComplete, boolean trafficComplete) {
            this.latitude = latitude;
            this.longitude = longitude;
            this.heading = heading;
            this.height = height;
            this.fieldOfView = fieldOfView;
            this.declination = declination;
            this.vehicleLatitude = vehicleLatitude;
            this.vehicleLongitude = vehicleLongitude;
            this.vehicleHeading = vehicleHeading;
            this.zoom = zoom;
            this.zoomLevel = zoomLevel;
            this.interactionMode = interactionMode;
            this.renderingMode = renderingMode;
            this.animating = animating;
            this.reserved = new int[] {reserved0, reserved1, reserved2, reserved3, reserved4, reserved5, reserved6};
            this.gpuMemory = gpuMemory;
            this.gpuTextureMemory = gpuTextureMemory;
            this.gpuVertexMemory = gpuVertexMemory;
            this.alwaysTrue = alwaysTrue;
            this.optimalTileSet = optimalTileSet;
            this.sceneComplete = sceneComplete;
            this.trafficComplete = trafficComplete;
        }
    }

    /** RGBA pixels, 8 bits a channel, bottom row first; format 4 is 32-bit RGBA. */
    public static final class KxBitmap {
        public final byte[] pixels;
        public final int width;
        public final int height;
        public final int format;

        public KxBitmap(byte[] pixels, int width, int height, int format) {
            this.pixels = pixels;
            this.width = width;
            this.height = height;
            this.format = format;
        }
    }
}
