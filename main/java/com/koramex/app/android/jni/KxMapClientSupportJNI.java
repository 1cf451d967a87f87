package com.koramex.app.android.jni;

/**
 * Data-source settings of one engine: the native side names them by this
 * handle. Obtained from VelmaraJNI.GetClientSupport; once the engine is
 * destroyed every native here but SetResourcePath raises VelmaraException.
 */
public class KxMapClientSupportJNI {
    static {
        System.loadLibrary("VelmaraJNI");
    }

    /** Handle of the native client-support object. */
    protected long nativeId;

    protected KxMapClientSupportJNI(long nativeId) {
        this.nativeId = nativeId;
    }

    /** The download cache's capacity in bytes (taken as unsigned); evicts down to it at once. */
    public native void CacheSetCapacityBytes(long bytes);

    /** The download cache's capacity in entries (taken as unsigned); evicts down to it at once. */
    public native void CacheSetCapacityObjects(int objects);

    // Routes: SetRouteNewRoute, then per segment SetRouteNewSegment and per
    // edge SetRouteNewEdge with its points; SetRequestResult(1) commits what
    // was staged, any other value drops it.

    /** Removes every committed route; staged routes stay. */
    public native void SetRouteClear();

    /**
     * Stages a route with the view's arrow parameters of arrowStyle; needs a view of the engine.
     *
     * @param style the route's line style, a name in the section "route" of the view configuration: built in are
     *     "default" and the traffic colours "FREE_FLOW_EDGE", "SLOW_SPEED_EDGE", "CONGESTED_EDGE", "CLOSED_EDGE",
     *     "UNKNOWN_LEVEL_EDGE" and "DEBUG_UNKNOWN_EDGE"; a view document adds its own. A name the view lacks is
     *     drawn as "default", with one warning naming it.
     * @param arrowStyle the turn-arrow style, a name in the section "route_arrows" (see
     *     {@link VelmaraJNI#GetDefaultArrowParams}): built in is "default".
     */
    public native void SetRouteNewRoute(long view, String name, String style, String arrowStyle);

    public native void SetRouteNewSegment();

    public native void SetRouteNewEdge();

    public native void SetRouteAddPoint(double latitude, double longitude, double height);

    public native void SetRequestResult(int result);

    /** The resource folder of every engine's data sources, from their next file on; needs no engine. */
    public native void SetResourcePath(String path);

    /** Sends later network requests through the HTTP proxy; the credentials are never logged. */
    public native void EnableHttpProxy(String host, int port, String user, String password);

    public native void DisableHttpProxy();

    /**
     * Vector tiles come from baseUrl/level/row/column, with "?" postParameter when it is not empty. The two
     * change together; a new address has the tiles already shown loaded again from it.
     */
    public native void SetVectorURLProperties(String baseUrl, String postParameter);

    public native void SetLandmarkDataBaseURL(String url);

    /**
     * Traffic tiles come from baseUrl + "x=column&amp;y=row&amp;z=level", with "?" postParameter when it is not
     * empty; an empty baseUrl switches traffic off. A new address reaches the tiles already shown.
     */
    public native void SetTrafficURLProperties(String baseUrl, String postParameter);
}
