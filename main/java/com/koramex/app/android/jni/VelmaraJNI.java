package com.koramex.app.android.jni;

/**
 * The map engine as Java sees it: the native side names it by these handles.
 *
 * The natives are grouped by family below; a family added later gets a
 * section of its own. Views, render-buffer objects and the other engine ids
 * travel as longs whose low 32 bits name the object; 0 names nothing.
 *
 * A native whose engine handle names no engine, or whose arguments are
 * refused, returns 0, false or null and raises an exception
 * (VelmaraException, or the virtual machine's own error). Some answers are
 * a plain false, 0 or null without an exception, to be tested by the
 * caller:
 * <ul>
 * <li>an unknown configuration handle: AddConfig and AddEngineConfig give
 * false, CreateView gives 0;</li>
 * <li>an id that names no view (the engine logs "no such view") or no
 * render-buffer object: false, or status 0;</li>
 * <li>AddConfig or AddEngineConfig with bytes that are not exactly one JSON
 * object of at most 256 KiB (text after it, null, a brace too many or too
 * few): false, nothing merged or queued (the engine logs the line and
 * column of the fault); AddConfig with a named file that cannot be read or
 * is no such document: false, the file named in the log; AddEngineConfig
 * with a name that could leave the resource folder: false;</li>
 * <li>CreateMapEngine that could make no engine (no GL context current on
 * the calling thread, a resource folder that does not exist or holds no
 * shader sources, or a configuration the engine cannot use): null.</li>
 * </ul>
 *
 * <p>Threads. CreateMapEngine, the frame natives (Update, Render and their
 * combinations) and GetBitmapSnapshot run on the GL thread whose context the
 * engine draws in. A frame without a context current is skipped; a snapshot
 * without the engine's context current raises VelmaraException and returns
 * no picture. Every other native may run on any thread, and on several at
 * once: DestroyMapEngine on the UI thread leaves the engine's GL objects to
 * its context, whose next frame deletes them. Each GL context has its own
 * render interface, shared by the engines made in it; two map surfaces with
 * contexts of their own each make their engine on their own GL thread.
 *
 * <p>A surface lost and made again (a GLSurfaceView paused and resumed):
 * keep the engine and draw frames in the new context. The engine notices the
 * new context at its first frame there, builds its map again in it (tiles
 * from its caches), and reports no view's scene complete until the map is
 * whole again.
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

    /**
     * Unregisters the engine and its client support; calling it again does
     * nothing. Any thread: on the GL thread the engine's GL objects are
     * deleted at once, elsewhere at its context's next frame.
     */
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

    /**
     * Merges the resource file config/name into the view configuration as
     * the byte form does; false when it cannot be read or is no document.
     */
    public native boolean AddConfig(long conf, String name);

    /**
     * Merges the JSON document into the view configuration; false when it is
     * not exactly one JSON object of at most 256 KiB (nothing merged). Keys the
     * built-in document lacks are merged with a warning; values no reader can
     * use (another type, a null, a key given twice, text that is not UTF-8,
     * a colour that is not "#RRGGBBAA" or a colour name, a number out of its
     * range, an unknown word, a draw group the view does not draw) are not,
     * each with a warning naming the key.
     */
    public native boolean AddConfig(long conf, byte[] json);

    /**
     * Queues config/name for the engine made from this configuration; needs no
     * engine. The file is read by CreateMapEngine: one that cannot be read is
     * named in the log and left out, the others applied. False, queuing
     * nothing, for a name that could leave the resource folder.
     */
    public native boolean AddEngineConfig(long engineConf, String name);

    /**
     * Queues the JSON document for the engine made from this configuration;
     * needs no engine. False, queuing nothing, when it is not exactly one
     * JSON object of at most 256 KiB.
     */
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
    //
    // A frame is a Build, an Update and a Render. One surface that shows
    // every view: the all-views calls, UpdateAndRenderAndBuild(dt), or
    // Build() and UpdateAndRender(dt). A surface for each view (a main map
    // and an overview), or a view drawn into a render-buffer object: for
    // each view its own calls, UpdateAndRenderAndBuild(view, dt), or
    // Build(view) and UpdateAndRender(view, dt); only these move
    // render-buffer objects on. Either way every build call hands the tiles
    // the views asked for to the data sources, once for each Update,
    // whichever build of the frame comes first.

    /** Build(), then Update(dt), then Render(): every view. */
    public native void UpdateAndRenderAndBuild(float dt);

    public native void UpdateAndRender(float dt);

    public native void Build();

    public native void Update(float dt);

    public native void Render();

    public native void Render(long view);

    public native void Update(long view, float dt);

    public native void UpdateAndRender(long view, float dt);

    /** A frame of one view: Build(view), then Update(view, dt), then Render(view). */
    public native void UpdateAndRenderAndBuild(long view, float dt);

    /** The view's own build step and the tile requests of the views, as Build() hands them. */
    public native void Build(long view);

    // ---- State, snapshots and terrain ----

    /** Stores the view's state, as of its last update, in out[0]; false for an unknown view. */
    public native boolean GetViewState(long view, Object[] out);

    /**
     * The RGBA pixels of a rectangle of the current frame buffer, bottom row
     * first. On the GL thread only: without the engine's context current,
     * VelmaraException and no picture.
     */
    public native KxBitmap GetBitmapSnapshot(int x, int y, int width, int height);

    /** 0, 1, 2, 3: heightmap grids of 32, 64, 128, 256; other values count as 0. */
    public native void SetTerrainGridResolution(int resolution);

    // ---- Input and camera ----
    // Setters are queued and take effect at the view's next update (true: the
    // view exists); getters read the view at once (-1 for an unknown view).
    // Pixels are measured from the view's top-left corner, y downwards. Out
    // arrays need at least one element: an empty one fails the call.

    /**
     * A one-finger event (0 begin, 1 move, 2 end, 3 cancel) with its time stamp and zoom-gesture value;
     * false for any other code. 3 ends the whole gesture as Android's ACTION_CANCEL does: every finger
     * is off the map, which stays where they left it and does not glide.
     */
    public native boolean HandleTouchEvent(long view, long timeStamp, int event, int x, int y, float zoomValue);

    /** A two-finger event, with the codes of HandleTouchEvent; the points are any objects with float fields x and y. */
    public native boolean HandleMultiTouchEvent(long view, long timeStamp, int event, Object first, Object second);

    /** At once: the duration of camera transitions started afterwards; values not above 0 store 0. */
    public native boolean SetTransitionTime(long view, float time);

    /** 0 none, 1 pan and zoom, 2 follow vehicle, 3 rotate around point, 4 free look. */
    public native boolean SetInteractionMode(long view, int mode);

    public native int GetInteractionMode(long view);

    /** Bits of the two-finger gestures: 1 zoom, 2 pan, 4 rotate, 8 tilt. */
    public native boolean SetMultiTouchMode(long view, int mode);

    public native int GetMultiTouchMode(long view);

    /** 0 3D, 1 3D north up, 2 3D heading up, 3 2D, 4 2D north up, 5 2D heading up. */
    public native boolean SetRenderingMode(long view, int mode);

    public native int GetRenderingMode(long view);

    /** 0 portrait bottom, 1 portrait top, 2 landscape left, 3 landscape right. */
    public native void SetOrientation(long view, int orientation);

    public native int GetOrientation(long view);

    public native boolean LookAt(long view, double latitude, double longitude, float heading);

    public native boolean SetZoomLevel(long view, float zoom);

    /**
     * Zooms towards the ground under the pixel and writes that point, the new look-at point, at once; the zoom
     * itself is queued after the touches and calls made before it.
     */
    public native boolean SetZoomLevel(long view, float zoom, int x, int y, double[] latitudeOut,
                                       double[] longitudeOut);

    /** The camera's zoom as of the last update; 0 for an unknown view. */
    public native float GetZoomLevel(long view);

    public native boolean BeginSmoothZoomIn(long view);

    public native boolean BeginSmoothZoomOut(long view);

    public native boolean EndSmoothZoom(long view);

    /** Flies to show the box inside the screen rectangle (x, y from the top-left corner). */
    public native boolean ShowRegion(long view, double north, double west, double south, double east, int x, int y,
                                     int width, int height);

    /** At once, moving nothing: the zoom and look-at point that ShowRegion would fly to. */
    public native boolean CalcRegion(long view, double north, double west, double south, double east, int x, int y,
                                     int width, int height, float[] zoomOut, double[] latitudeOut,
                                     double[] longitudeOut, boolean fitSides);

    /** The ground point under the pixel (height 0) into the record; false above the horizon. */
    public native boolean GetLatLon(long view, int x, int y, Object positionOut);

    /** The pixel of the position into the point's x and y, y from the bottom edge. */
    public native boolean WorldToViewport(long view, Object position, Object pointOut);

    // ---- Annotations ----
    // Annotation handles and graphic handles are longs; 0 names nothing. Icon
    // and graphic names are files of the resource folder's "textures/"; a name
    // that could leave it fails the call.

    /**
     * The defaults of an annotation style, to start an annotation from (zoom 0; the int is not read).
     *
     * <p>Styles live in the view configuration, each in a section, and are named by their whole key,
     * "&lt;section&gt;.&lt;name&gt;". The built-in view document has "annotations.default" (a highway shield) and
     * the shields "annotations.highway_exit" and "annotations.highway_USA_1" to "_3", "_USB_1" to "_3",
     * "_USC_1" to "_3"; "poi_annotations.default" and one style per kind of point of interest
     * ("poi_annotations.restaurant", "poi_annotations.petrol_station", ...); "city_annotations.default" and one
     * per size of place ("city_annotations.city_small", ...); "traffic_annotation.default" and one per kind and
     * weight of traffic event ("traffic_annotation.accident_major", ...).
     *
     * <p>A view document merged with AddConfig adds the host's own styles, such as
     * {"poi_annotations": {"my_cafe": {"icon_name": "cafe.png"}}} for "poi_annotations.my_cafe"; a field a style
     * leaves out comes from its section's "default" style. A key the view configuration lacks gives that
     * section's defaults and one warning, the first time the view is asked for it, naming the style, its section
     * and the styles the section has.
     */
    public native KxMapAnnotationParams GetDefaultAnnotationParams(long view, String styleKey, int zoomLevel);

    /**
     * The defaults of a billboard-label style, named by its whole key in the section "billboard_labels": built in
     * are "billboard_labels.default", ".highway", ".arterial", ".street", ".maneuver_street" and ".other". A view
     * document adds its own; an unknown key is reported as for {@link #GetDefaultAnnotationParams}.
     */
    public native KxMapBillboardParams GetDefaultBillboardParams(long view, String styleKey);

    /** An annotation on the view from the record (over its style's defaults); 0 when none was made. */
    public native long CreateAnnotation(long view, KxMapAnnotationParams params, long graphic, long pickableId);

    /** A billboard label on the view; 0 when none was made. */
    public native long CreateBillboard(long view, KxMapBillboardParams params, long pickableId);

    /**
     * New icons and texture rectangles for the annotations of each entry's
     * pickable id; entries are objects with the fields long pickableId and
     * KxMapAnnotationParams param. The first entry of an id counts.
     */
    public native boolean UpdateAnnotation(long view, Object[] entries);

    /** A graphic of width x height RGBA pixels (the array must hold them all). */
    public native long AddAnnotationGraphic(byte[] pixels, int width, int height);

    /** Raw pixels in the format (0 to 12), or with height 0 an image file. */
    public native long AddAnnotationGraphic(byte[] data, int width, int height, int format);

    /** The texture file of the name; "" gives a graphic without texture. */
    public native long AddAnnotationGraphic(String name);

    /** True when the graphic's texture was released; the handle is gone either way. */
    public native boolean RemoveAnnotationGraphic(long graphic);

    // ---- Models ----

    /** A model from the resource folder's "models/" file, loaded in the background. */
    public native long AddModel(String source);

    /** A model from the first length bytes of the model data. */
    public native long AddModel(byte[] data, int length);

    public native boolean RemoveModel(long model);

    /** The model at global x, y and elevation z on the layer; 0 when none was made. */
    public native long AddModelAnnotation(long view, int layer, long model, double x, double y, double z);

    public native long AddModelAnnotation(long view, int layer, long model, double x, double y, double z,
                                          long pickableId);

    /** A shape model on the view; -1 for an unknown shape-model handle, 0 when none was placed. */
    public native long AddModelInstance(long view, long shapeModel);

    public native boolean RemoveModelInstance(long view, long modelInstance);

    /** The low 8 bits of alpha on every view (0 transparent, 255 opaque). */
    public native boolean SetModelAlphaValue(long shapeModel, int alpha);

    /** A shape model from its JSON description, placed on the view: {"modelId": ..., "canvasId": ...}. */
    public native String AddShapeModel(long view, String json);

    /** Takes the shape model of AddShapeModel's result off the view and out of the engine; returns null. */
    public native String RemoveShapeModel(long view, String result);

    // ---- Annotation control and picking ----

    /** Queued; true when the view exists. */
    public native boolean RemoveAnnotation(long view, long annotation);

    /** At once; true when the handle names an annotation. */
    public native boolean EnableAnnotation(long annotation);

    public native boolean DisableAnnotation(long annotation);

    public native boolean HideAnnotation(long annotation);

    public native boolean UnhideAnnotation(long annotation);

    /** Queued: every culled annotation of the view with the pickable id. */
    public native boolean EnableAnnotation(long view, long pickableId);

    public native boolean DisableAnnotation(long view, long pickableId);

    public native boolean HideAnnotation(long view, long pickableId);

    public native boolean UnhideAnnotation(long view, long pickableId);

    /** Queued: removes the host's annotations of the layer. */
    public native void ClearAnnotationLayer(long view, int layer);

    public native boolean EnableAnnotationLayer(long view, int layer);

    public native boolean DisableAnnotationLayer(long view, int layer);

    /** Switches a cull-immunity group ("shields", "poi_annotations", ...). */
    public native boolean EnableAnnotationByGroup(long view, String group);

    public native boolean DisableAnnotationByGroup(long view, String group);

    /** Fans the screen annotations out on a circle of radius points, in array order. */
    public native boolean Bloom(long view, long[] annotations, float radius);

    public native boolean Shrivel(long view, long[] annotations);

    /**
     * What lies within radius pixels of the pixel, nearest first; empty for an unknown view. A tap on a group
     * icon gives a {@link AnnotationSearchResult.GroupPickable} that lists the ids and layers of the icons it
     * stands for.
     */
    public native AnnotationSearchResult[] GetNearest(long view, int x, int y, float radius);

    /** At once: moves world-anchored, billboard and screen annotations. */
    public native void SetAnnotationLocation(long annotation, double latitude, double longitude, double height);

    // ---- Typed view parameters (the ints are the engine's parameter enumerations) ----

    public native boolean SetBool(long view, int parameter, boolean value);

    /** Writes out[0] and is true when the view has the parameter; out[0] stays as it was otherwise. */
    public native boolean GetBool(long view, int parameter, boolean[] out);

    public native boolean SetDouble(long view, int parameter, double value);

    public native boolean GetDouble(long view, int parameter, double[] out);

    /** Writes the elements (ZoomValuePair) of an array parameter, in order, up to the first refused one. */
    public native boolean SetDoubleArray(long view, int parameter, Object[] values);

    /** The elements (ZoomValuePair) of an array parameter; empty for a scalar one or an unknown view. */
    public native Object[] GetDoubleArray(long view, int parameter);

    /** Queued; parameter 0 replaces the view's rejected label texts. */
    public native boolean SetStringList(long view, int parameter, Object[] strings);

    /** Queued: 0 to 6 show one raster layer, 7 none. */
    public native void EnableRasterType(long view, int rasterType);

    /** Queued: an 8-byte header ("AARD", 1, 0, type, 0) and at least one byte of content. */
    public native boolean SetBinary(long view, int type, byte[] blob);

    /** Stores the header and the content in out[0]; false, out untouched, when there is none. */
    public native boolean GetBinary(long view, int type, Object[] out);

    // ---- Log topics (no engine needed) ----

    /** Every registered topic name, in byte order. */
    public native String[] GetLogTopics();

    /** 0 disabled, 1 error, 2 warning, 3 info, 4 verbose; other levels are clamped. Registers the topic. */
    public native void SetTopicLevel(String topic, int level);

    /** Sets every topic's level and the level later topics start with. */
    public native void SetAllTopicLevels(int level);

    // ---- Vehicle (every view that exists at the call) ----

    /** Heading in degrees, accuracy in metres. */
    public native void SetVehiclePosition(double latitude, double longitude, float heading, int accuracy);

    /** The same with a height and the route points ahead of and behind the vehicle. */
    public native void SetVehiclePosition(LatLonHeight position, double heading, int accuracy,
                                          LatLonHeight routePointAhead, LatLonHeight routePointBehind);

    /** Radii of the two range rings in metres; the result carries nothing. */
    public native long SetVehicleRangeRadius(double firstRadius, double secondRadius);

    /** Animates the accuracy ring towards the radius; false with radius 0 stops it. */
    public native void SetGPSAccuracyAnimation(boolean accurate, double radius);

    public native void SetRoutePositionAheadOfVehicle(String route, int segment, int edge, int point);

    // ---- Routes and turn arrows (queued on the view, except GetDefaultArrowParams) ----

    /**
     * A turn-arrow style of the view (of the lowest view for an unknown one), named alone and looked up in the
     * section "route_arrows" of the view configuration: built in is "default", and a view document merged with
     * AddConfig adds the host's own ({"route_arrows": {"mine": {...}}} for "mine"). A name the view lacks gives
     * the colours and lengths of "default", no widths, and one warning naming it.
     */
    public native KxMapArrowParams GetDefaultArrowParams(long view, String style);

    public native void ReloadRoute(long view, String route);

    public native boolean EnableRoute(long view, String route);

    public native boolean DisableRoute(long view, String route);

    public native boolean EnableAllRoutes(long view);

    /** Hides every route. */
    public native boolean DiableAllRoutes(long view);

    /** Method 1 highlights against a blended background, any other the route alone. */
    public native boolean HighlightRoute(long view, String route, int method);

    public native boolean UnhighlightRoute(long view);

    /** The named routes draw first, in array order. */
    public native boolean ReorderRoutes(long view, String[] routes);

    public native void PanAlongRoute(long view, String route);

    /** Fits the named routes into the screen rectangle. */
    public native boolean ShowRegionForRoutes(long view, String[] routes, int x, int y, int width, int height);

    /** The arrow of that index on every route. */
    public native boolean EnableTurnArrow(long view, int index);

    /** The arrow of that index on the first route of the name. */
    public native boolean EnableTurnArrow(long view, String route, int index);

    public native boolean DisableTurnArrow(long view, int index);

    public native boolean DisableTurnArrow(long view, String route, int index);

    public native boolean DisableAllTurnArrows(long view);

    /** A geographic position. */
    public static class LatLonHeight {
        public double degreeLatitude;
        public double degreeLongitude;
        public double meterHeight;

        public LatLonHeight() {}

        public LatLonHeight(double degreeLatitude, double degreeLongitude, double meterHeight) {
            this.degreeLatitude = degreeLatitude;
            this.degreeLongitude = degreeLongitude;
            this.meterHeight = meterHeight;
        }
    }

    /** A pixel position in a view. */
    public static class ScreenPoint {
        public float x;
        public float y;

        public ScreenPoint() {}

        public ScreenPoint(float x, float y) {
            this.x = x;
            this.y = y;
        }
    }

    /** The parameters of an annotation, over the style its styleKey names. */
    public static class KxMapAnnotationParams {
        public String immunity_group;
        public double degreeLatitude;
        public double degreeLongitude;
        public double meterHeight;
        public String text;
        /** -1 no layer, 0 to 126; 6 rides on the vehicle. */
        public int layer;
        public double priorityBias;
        public boolean alwaysVisible;
        public double rotation;
        public String style;
        public String icon_name;
        public int text_x;
        public int text_y;
        public int icon_x;
        public int icon_y;
        public int icon_w;
        public int icon_h;
        /** Colour channels hold the channel's bits: 255 is -1. */
        public byte textColorRed;
        public byte textColorBlue;
        public byte textColorGreen;
        public byte textColorAlpha;
        public byte outlineColorRed;
        public byte outlineColorBlue;
        public byte outlineColorGreen;
        public byte outlineColorAlpha;
        public double texcoord_left;
        public double texcoord_bottom;
        public double texcoord_right;
        public double texcoord_top;
        public double animation_time;
        /** 0 fixed, 1 billboard, 2 sprite, 3 splatted, 4 on the screen, 5 and 6 screen icon with text. */
        public int annotationType;
        /**
         * The style key the record's defaults came from (see {@link VelmaraJNI#GetDefaultAnnotationParams}); a
         * record turned into parameters starts from this style's defaults.
         */
        public String styleKey;

        public KxMapAnnotationParams() {}
    }

    /** The parameters of a billboard label. */
    public static class KxMapBillboardParams extends KxMapAnnotationParams {
        public double cull_bounds_scale;
        public double icon_border_w;

        public KxMapBillboardParams() {}
    }

    /** One picking hit. */
    public static class AnnotationSearchResult {
        /** Pixels from the touch to the hit; 0 inside it. */
        public final float distance;
        public final float eyeDistance;
        public final float iconX;
        public final float iconY;
        public final float iconFractionX;
        public final float iconFractionY;
        public final int layer;
        /** The annotation handle; 0 for hits that are not annotations. */
        public final long annotation;
        public final IPickable pickable;

        public AnnotationSearchResult(float distance, float eyeDistance, float iconX, float iconY,
                                      float iconFractionX, float iconFractionY, int layer, long annotation,
                                      IPickable pickable) {
            this.distance = distance;
            this.eyeDistance = eyeDistance;
            this.iconX = iconX;
            this.iconY = iconY;
            this.iconFractionX = iconFractionX;
            this.iconFractionY = iconFractionY;
            this.layer = layer;
            this.annotation = annotation;
            this.pickable = pickable;
        }

        /** What was hit, by the id its creator gave it. */
        public static class IPickable {
            public final long id;

            public IPickable(long id) {
                this.id = id;
            }

            /** Whether the hit is a group icon ({@link GroupPickable}) standing for several icons. */
            public boolean isGroup() {
                return false;
            }
        }

        /**
         * A group icon: the icon drawn in place of icons of one super group that stand on top of each other
         * (vehicles of one fleet parked together, say). It names the icons it stands for at the moment of
         * the tap: their pickable ids, as their creator gave them, and the annotation layer of each, in the
         * same order. Icons switched off, hidden or removed since the group formed are not among them; a
         * group has no id of its own (0).
         */
        public static class GroupPickable extends IPickable {
            /** The members' pickable ids. */
            public final long[] memberIds;
            /** The members' annotation layers, one for each id. */
            public final int[] memberLayers;

            public GroupPickable(long id, long[] memberIds, int[] memberLayers) {
                super(id);
                this.memberIds = memberIds;
                this.memberLayers = memberLayers;
            }

            @Override
            public boolean isGroup() {
                return true;
            }
        }

        /** The ground point under the touch. */
        public static class LatLonPickable extends IPickable {
            public final double latitude;
            public final double longitude;

            public LatLonPickable(double latitude, double longitude, long id) {
                super(id);
                this.latitude = latitude;
                this.longitude = longitude;
            }
        }

        /** A traffic incident. */
        public static class TrafficPickable extends IPickable {
            public final int severity;
            public final boolean laneClosed;
            public final int incidentType;
            public final String firstCrossStreet;
            public final String secondCrossStreet;
            public final String message;

            public TrafficPickable(int severity, boolean laneClosed, int incidentType, String firstCrossStreet,
                                   String secondCrossStreet, String message, long id) {
                super(id);
                this.severity = severity;
                this.laneClosed = laneClosed;
                this.incidentType = incidentType;
                this.firstCrossStreet = firstCrossStreet;
                this.secondCrossStreet = secondCrossStreet;
                this.message = message;
            }
        }
    }

    /** One element of an array parameter: the index (for per-level keys the zoom level) and the value. */
    public static final class ZoomValuePair {
        public int zoomLevel;
        public double value;

        public ZoomValuePair() {}

        public ZoomValuePair(int zoomLevel, double value) {
            this.zoomLevel = zoomLevel;
            this.value = value;
        }
    }

    /** A route-arrow style; colour channels are 0 to 255 in the byte's bits. Widths per zoom level. */
    public static final class KxMapArrowParams {
        public byte outer_color_r;
        public byte outer_color_g;
        public byte outer_color_b;
        public byte outer_color_a;
        public byte inner_color_r;
        public byte inner_color_g;
        public byte inner_color_b;
        public byte inner_color_a;
        public double length_backward;
        public double length_forward;
        public boolean detached_head;
        public boolean stretch_right;
        public double[] outerWidths;
        public double[] innerWidths;

        public KxMapArrowParams() {}
    }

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
        /**
         * The view's tiles whose data failed (an error status other than 404 and 410, no answer, bytes that are
         * no tile) and that wait for their retry (5 s after the first failure, then 10, 15, ... s) or are in it;
         * 0 once each has loaded. While it is above 0 the scene is not complete: a host may stop waiting on a
         * server that stays down, and tell its user why.
         */
        public final int failedTiles;
        /**
         * Of those, the tiles every failed kind of which the server refused (HTTP 401 or 403: a key it does not
         * take, a referrer it bars) three times in a row: they will not load until the host changes its key or
         * its service. Equal to failedTiles, and above 0, no retry will help.
         */
        public final int refusedTiles;
        /**
         * The view's tiles with data still on its way: in flight, to be asked for, or failed where a retry may
         * mend it; tiles refused for good that wait out their back-off are not counted. A host that gives up on a
         * server refusing its tiles (failedTiles above 0 and equal to refusedTiles) waits until this is 0, so
         * data still coming is drawn.
         */
        public final int awaitedTiles;
        public final int[] reserved;
        /** GPU memory of the whole process, bytes: in all, in textures, in vertex buffers. */
        public final long gpuMemory;
        public final long gpuTextureMemory;
        public final long gpuVertexMemory;
        public final boolean alwaysTrue;
        public final boolean optimalTileSet;
        /**
         * The picture is final for a still camera (tiles, labels, icons, landmarks and traffic drawn, nothing
         * fading): run frames until it is true, then take the picture. Every tile the view needs has loaded, or
         * its server has none (404, 410); a tile that failed keeps it false until a retry loads it
         * (failedTiles). A camera move, a resize or any change that starts new work makes it false until it is
         * true again.
         */
        public final boolean sceneComplete;
        public final boolean trafficComplete;

        public EngineState(double latitude, double longitude, float heading, float height, float fieldOfView,
                           float declination, double vehicleLatitude, double vehicleLongitude,
                           float vehicleHeading, float zoom, int zoomLevel, int interactionMode,
                           int renderingMode, boolean animating, int failedTiles, int refusedTiles,
                           int awaitedTiles, int reserved0, int reserved1, int reserved2, int reserved3, long gpuMemory,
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
            this.failedTiles = failedTiles;
            this.refusedTiles = refusedTiles;
            this.awaitedTiles = awaitedTiles;
            this.reserved = new int[] {reserved0, reserved1, reserved2, reserved3};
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
