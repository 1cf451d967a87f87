#pragma once
// The interface through which a host drives the map engine: its handles,
// parameter and mode enumerations (KxMapEngineEnums, its base), the records
// it hands out, and the engine's operations. The records its calls take and
// give (annotation, billboard and arrow parameters, shape models) come with
// it.
#include <cfloat>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/Config/KxMapEngineEnums.h"
#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Model/Model.h"
#include "foundation/Math/LatLonHeight.h"
#include "foundation/Math/Point.h"

class IKxMapProxyFactory;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class IKxMapEngine : public KxMapEngineEnums {
 public:
  // Identity handles: the pointer's value is a counter value (1, 2, ...), never
  // dereferenced and compared by value only; null means no object.
  struct View;
  struct Annotation;
  struct KxCanvasModel;  // a shape model placed on a view
  struct RenderBufferObject;

  // Reference-counted handles whose private part only the engine opens.
  struct Conf {};        // a view configuration
  struct EngineConf {};  // an engine configuration with its queue of pending documents
  struct Graphic {};     // an annotation image the engine holds
  struct Model {};       // a binary 3-D model the engine holds
  struct KxModel {};     // a shape model the engine holds

  // What a pick hit; the concrete kinds derive from it.
  class Pickable {
   public:
    explicit Pickable(unsigned long long id) : m_id(id) {}
    virtual ~Pickable() = default;
    unsigned long long GetID() const { return m_id; }

   private:
    unsigned long long m_id;
  };

  // One picking result. FLT_MAX marks a value that was not measured.
  struct AnnotationSearchResult {
    float m_distance = FLT_MAX;     // pixels from the query point to the object's bounds; 0 inside
    float m_eyeDistance = FLT_MAX;  // the object's distance from the eye
    float m_texelX = FLT_MAX;       // the query point in the object's texture, texels
    float m_texelY = FLT_MAX;
    float m_fractionX = 0;  // the query point as fractions of the icon's size (2-D annotations)
    float m_fractionY = 0;
    int m_layer = -1;  // eKxMapLayer; -1 for ground and route results
    const Annotation* m_annotation = nullptr;
    std::shared_ptr<const Pickable> m_pickable;

    // Nearer results order first.
    bool operator<(const AnnotationSearchResult& other) const { return m_distance < other.m_distance; }
  };

  // The state of one view as the host reads it.
  struct EngineState {
    double m_latitude = 0;  // camera origin, degrees
    double m_longitude = 0;
    float m_heading = 0;
    float m_height = 0;  // camera origin, metres
    float m_fieldOfView = 0;
    float m_declination = 0;
    double m_vehicleLatitude = 0;
    double m_vehicleLongitude = 0;
    float m_vehicleHeading = 0;
    float m_zoom = 0;
    int m_zoomLevel = 0;        // of the viewing algorithm
    int m_interactionMode = 0;  // eInteractionMode
    int m_renderingMode = 0;    // eRenderingMode
    bool m_animating = false;
    // The view's tiles whose data failed (an error status other than 404 and
    // 410, no answer, bytes that are no tile) and that wait for their retry
    // (5 s after the first failure, then 10, 15, ... s, at most 30 s by
    // default; at once when the network comes back after no answer came) or
    // are in it; 0 once each has loaded. Tiles drawn from the download cache
    // are not counted, whatever its entries' age. While it is above 0 the scene is not complete. A host
    // may stop waiting on a server that stays down, and tell its user why.
    int m_failedTiles = 0;
    // Of those, the tiles every failed kind of which the server refused
    // (HTTP 401 or 403: a key it does not take, a referrer it bars) three
    // times in a row: they will not load until the host changes its key or
    // its service. Equal to m_failedTiles, and above 0, no retry will help.
    int m_refusedTiles = 0;
    // The view's tiles with data still on its way: in flight, to be asked
    // for, or failed where a retry may mend it; tiles refused for good that
    // wait out their back-off are not counted. A host that gives up on a
    // server refusing its tiles (m_failedTiles above 0 and equal to
    // m_refusedTiles) waits until this is 0, so data still coming is drawn.
    int m_awaitedTiles = 0;
    int m_reserved[4] = {0, 0, 0, 0};
    int64_t m_gpuFootprint = 0;  // bytes of GPU memory in use, process-wide
    int64_t m_gpuTextureFootprint = 0;
    int64_t m_gpuVboFootprint = 0;
    bool m_alwaysTrue = true;
    bool m_optimalTileSet = false;
    // The picture is final for a still camera: its tiles, labels, icons,
    // landmarks and traffic are all drawn and nothing fades. Every tile the
    // view needs has loaded, or its server has none (404, 410); a tile that
    // failed keeps it false until a retry loads it (m_failedTiles). A host
    // runs frames until it is true, then takes its picture. A camera move, a
    // resize or any change that starts new work makes it false in every view
    // it changes (already while the call waits for the next Update, or from
    // the moment a call that acts at once returns) until it is true again.
    bool m_sceneComplete = false;
    bool m_trafficComplete = false;
  };

  // The annotation layer value of "no layer".
  static constexpr eKxMapLayer eAnnotationLayer_NoLayer = eKxMapLayer_NoLayer;

  // A new engine on the render interface of the GL context current on the
  // calling thread and the host's data sources, configured by the built-in
  // engine document with the handle's queued documents over it (the
  // built-in document alone for an empty handle). Call it on the thread that
  // owns the GL context. Empty, with one error logged, when the render
  // interface or the factory is empty, when no GL context is current on the
  // calling thread, or when the configuration lacks what the engine needs.
  // The engine may be destroyed on any thread: its GL objects are deleted at
  // once where its context is current, else at that context's next frame,
  // or go with the context when it is destroyed.
  static std::shared_ptr<IKxMapEngine> CreateMapEngine(std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                                       const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                                                       const std::shared_ptr<EngineConf>& conf);
  // "2.6 Dev"; the same string object on every call.
  static const std::string& GetVersionNumber();

  // The engine configuration, prepared before the engine exists: a fresh copy
  // of the built-in engine document with an empty queue of host documents.
  static std::shared_ptr<EngineConf> GetDefaultEngineConfig();
  // Queues a JSON text, merged when the engine is created. False, queuing
  // nothing, when the handle is empty or the text is not one JSON object of
  // at most 256 KiB (an error gives the line and column of the fault). At
  // creation, as for a view configuration's AddConfig, what cannot be used
  // is not merged, with a warning naming the document and the key.
  static bool AddConfig(const std::shared_ptr<EngineConf>& conf, const std::vector<char>& json);
  // Queues the configuration file "config/" + name of the resource
  // directory, read when the engine is created: a file that cannot be read
  // or is no document is then named in an error and left out, and the
  // engine is made with the other documents. False, queuing nothing, when
  // the handle is empty or the name could leave the resource directory.
  static bool AddConfig(const std::shared_ptr<EngineConf>& conf, const std::string& name);

  // Client events and view parameters. Calls marked queued take effect at
  // the next Update, of all views or of any one; the others act at once on
  // the calling thread.
  // Queued; true when the view exists. At once, event 8 also drops the tile
  // annotation icons waiting for delivery and event 10 has the next frame
  // recover glyph slots.
  virtual bool Notify(const View* view, eEvent event) = 0;
  // Queued on every view: the tiles request the layer's annotation data again.
  virtual void RequestTileAnnotations(eKxMapLayer layer) = 0;
  virtual bool RequestTileAnnotations(const View* view, eKxMapLayer layer) = 0;
  // Queued: shows one raster layer (or none) and hides the others.
  virtual void EnableRasterType(const View* view, eRasterEnable type) = 0;
  // At once; false when the view configuration lacks the key or holds
  // another type there. An array is written element by element, stopping at
  // the first that fails; an empty one is false. A double that is not
  // finite is refused (false); others are held to their parameter's range
  // of values, so GetDouble may read back the nearest bound.
  virtual bool SetBool(const View* view, eParameterBool parameter, bool value) = 0;
  virtual bool SetDouble(const View* view, eParameterDouble parameter, double value) = 0;
  virtual bool SetDoubleArray(const View* view, eParameterDouble parameter,
                              const std::vector<std::pair<int, double>>& values) = 0;
  // Queued with a copy of the list.
  virtual bool SetStringList(const View* view, eParameterString parameter,
                             const std::vector<std::string>& values) = 0;
  // At once; false, leaving out alone, for an unknown parameter.
  virtual bool GetBool(const View* view, eParameterBool parameter, bool& out) const = 0;
  virtual bool GetDouble(const View* view, eParameterDouble parameter, double& out) const = 0;
  // Appends (index, value) for every element present; true when out is not empty.
  virtual bool GetDoubleArray(const View* view, eParameterDouble parameter,
                              std::vector<std::pair<int, double>>& out) = 0;
  // Binary parameter blobs: an 8-byte header ("AARD", version 1, 0, the
  // type, 0) and the type's payload. Queued with a copy of the payload; true
  // when the header is valid for the type, the type is known and at least
  // one payload byte follows it.
  virtual bool SetBinary(const View* view, eParameterBinary type, const std::vector<unsigned char>& blob) = 0;
  // At once: out is the header, then the payload; true when a payload was written.
  virtual bool GetBinary(const View* view, eParameterBinary type, std::vector<unsigned char>& out) = 0;

  // A new view configuration from the built-in view document.
  virtual std::shared_ptr<Conf> GetDefaultConfig() const = 0;
  // Merges the configuration file "config/" + name into a view configuration
  // as the text form does, the file named in every message. False when the
  // file cannot be read or is not a document.
  virtual bool AddConfig(const std::shared_ptr<Conf>& conf, const std::string& name) = 0;
  // Merges a JSON text into a view configuration at once. False when the
  // handle holds no configuration, or when the text is not exactly one JSON
  // object of at most 256 KiB (text after it, null, a brace too many or too
  // few): then nothing is merged and an error gives the line and column of
  // the fault. Otherwise true, with a warning for each key the built-in view
  // document lacks (merged all the same; the names of styles and immunity
  // groups are the host's to choose), and a warning for each value that is
  // not merged, the key keeping its value: a value whose type differs from
  // the built-in one (a bool, a number, a string, an array or an object), a
  // null, a key given twice in one object (the first stands), text that is
  // not UTF-8, and a value its key cannot take (a colour other than "#"
  // and 8 hexadecimal digits or a colour name, a width, size or zoom out of
  // range, a word its reader does not know, a draw group the view does not
  // draw). A text that reads as the number or bool the key holds is taken as
  // one. Warnings of one kind beyond the first ten are counted in one line.
  virtual bool AddConfig(const std::shared_ptr<Conf>& conf, const std::vector<char>& json) = 0;
  // "hardcodes.base_tile_size" as read at creation, pixels.
  virtual unsigned int GetBaseTileSize() const = 0;
  // Switches the data sources the engine's own later requests go to; an empty
  // factory detaches them. Parts built at creation keep the factory they got.
  virtual void SetProxyFactory(const std::shared_ptr<IKxMapProxyFactory>& factory) = 0;

  // Views. A view draws the rectangle (x, y, width, height) of the host's
  // surface at dpiNumerator / dpiDenominator dots per inch; a zero width or
  // height becomes 1. Null when the handle holds no usable configuration or
  // the dots per inch are not a positive number. Views made from one Conf
  // handle share their tiles.
  virtual const View* CreateView(const std::shared_ptr<Conf>& conf, unsigned x, unsigned y, unsigned width,
                                 unsigned height, float dpiNumerator, float dpiDenominator) = 0;
  // The same, starting at the given zoom instead of "view.default_zoom".
  virtual const View* CreateView(const std::shared_ptr<Conf>& conf, float zoom, unsigned x, unsigned y,
                                 unsigned width, unsigned height, float dpiNumerator, float dpiDenominator) = 0;
  // Calls queued for the view are dropped, but for those that change what
  // every view of its configuration shows (raster imagery, routes, turn
  // arrows, annotations by id, events, tile annotations): those still take
  // effect, in their place, for the views that remain. Its handle is never
  // given out again.
  virtual bool DeleteView(const View* view) = 0;
  // The new size applies at the next Update.
  virtual bool ResizeView(const View* view, int x, int y, unsigned width, unsigned height) = 0;
  virtual bool ResizeView(const View* view, int x, int y, unsigned width, unsigned height, float dpiNumerator,
                          float dpiDenominator) = 0;

  // Render-buffer objects: off-screen RGBA targets of the host's size that
  // Render(view) draws into while bound. Status 0 no such object, 1 created,
  // 2 ready, 3 bind requested, 4 bound, 5 unbind requested; binding and
  // unbinding happen at the next Render(view). Any thread.
  // Null when the target would not fit in memory.
  virtual const RenderBufferObject* CreateRenderBufferObject(unsigned width, unsigned height) = 0;
  // The handle is gone at once; a bound object is unbound at the next frame
  // (the binding saved when it was bound comes back) and then released.
  virtual bool DeleteRenderBufferObject(const RenderBufferObject* object) = 0;
  // True from status 2 (bind) or 4 (unbind) only.
  virtual bool BindRenderBufferObject(const RenderBufferObject* object) = 0;
  virtual bool UnBindRenderBufferObject(const RenderBufferObject* object) = 0;
  virtual int GetRenderBufferObjectStatus(const RenderBufferObject* object) const = 0;

  // At once, under the view lock: the camera's animation time in seconds; a
  // time not above the float epsilon is 0, one that is not finite is refused.
  // A queued call moves the camera over the time that was set when the host
  // made it, whatever was set since.
  virtual bool SetTransitionTime(const View* view, float seconds) = 0;

  // Frame calls, on the thread that owns the GL context (Build may run on a
  // thread of its own). dt is the time since the previous frame in seconds.
  // An Update or Render called where no GL context is current does nothing
  // but log one error (until a frame has the context again), and meanwhile
  // no view reports its scene complete. Called with another context current
  // than the one the engine's objects were made in (the host's surface lost
  // and made again), a frame takes that context up: the engine logs one
  // Info line and builds everything it draws again there, its tiles from
  // the caches, and no view reports its scene complete until its picture is
  // whole again. A shader program that a frame needs and that does not
  // build is logged once by name, and from then on no view reports its
  // scene complete.
  // A host whose one surface shows every view makes the all-views calls; a
  // host with a surface for each view, or one that draws a view into a
  // render-buffer object, makes for each view that view's calls
  // (UpdateAndRenderAndBuild(view, dt), or Build(view) and
  // UpdateAndRender(view, dt)). Each form loads the whole map: whichever
  // build call comes first after an Update hands the tiles the views asked
  // for to the data sources, once for each Update. Each Update, of all views
  // or of one, runs the calls queued on every view, in the order the host
  // made them: a view that is not drawn holds back no call on another, and
  // reports its scene complete only once its own frame has drawn them.
  virtual void UpdateAndRenderAndBuild(float dt) = 0;
  virtual void UpdateAndRender(float dt) = 0;
  virtual void Build() = 0;
  virtual void Update(float dt) = 0;
  // Draws every enabled view.
  virtual void Render() = 0;
  // Draws the view, enabled or not.
  virtual void Render(const View* view) = 0;
  virtual void Update(const View* view, float dt) = 0;
  virtual void UpdateAndRender(const View* view, float dt) = 0;
  virtual void UpdateAndRenderAndBuild(const View* view, float dt) = 0;
  virtual void Build(const View* view) = 0;

  // A disabled view is still updated every frame but Render() skips it.
  virtual bool EnableView(const View* view) = 0;
  virtual bool DisableView(const View* view) = 0;

  // Touch input, queued for the view's next Update; false, and nothing
  // changes, when the view does not exist, a number is not finite or the
  // event is none of eTouchEvent's. Points in pixels from the top-left corner. The zoom
  // value scales the zoom while one finger moves. Time stamps are
  // milliseconds and feed the fling estimate: moves are timed by their
  // stamps wherever the stamps advance, however fast the touch screen
  // reports, and by the frames where a batch shares one stamp, the moves of
  // the batch counting together for that time.
  // Nothing glides while a finger is on the map: a finger left down when a
  // pair lifts holds it, in every interaction mode, measures from its own
  // next move, and its own lift flings only by its own movement. A
  // finger that does not move moves nothing, whatever the camera did
  // meanwhile; one that moves keeps the ground under it. A finger that
  // takes hold of a camera flight stops it where it is; after the lift the
  // camera turns and tilts on, smoothly, to its rendering mode's heading and
  // tilt. Fingers move the view's own tilt, the vehicle's speed's tilt
  // staying on top of it; what the rendering mode fixes (a 2-D map's tilt,
  // a north-up map's heading) they move only while down, and after the last
  // lift it goes back, smoothly. A camera call made while fingers are down
  // changes nothing they hold (the place and zoom under a panning finger,
  // the heading and tilt under an orbiting one, what a pair's multi-touch
  // mode moves) until the last of them lifts: then the camera goes on,
  // smoothly, to what the call asked of those, and keeps the rest as the
  // fingers left it; nothing of their movement glides on. Of such a call and a later one for the same
  // part, made once the fingers no longer hold it, the later one stands.
  // A gesture the system takes back (a parent view takes the touch, a
  // dialog opens: Android's ACTION_CANCEL) is ended with one
  // eTouchEvent_Cancel, by either call, at any point: every finger and
  // pair is then off the map, nothing is held, the map stays where the
  // fingers left it without gliding, and the calls made meanwhile are
  // carried out, as after a lift. Without it the map would stay held until
  // the next touch ends.
  virtual bool HandleTouchEvent(const View* view, eTouchEvent event, unsigned x, unsigned y, float zoomValue) = 0;
  virtual bool HandleTouchEvent(const View* view, unsigned long long time, eTouchEvent event, int x, int y,
                                float zoomValue) = 0;
  virtual bool HandleMultiTouchEvent(const View* view, unsigned long long time, eTouchEvent event,
                                     const Kx::math::Point2<float>& first, const Kx::math::Point2<float>& second) = 0;

  // Camera modes and screen orientation. The setters are queued; the
  // getters read the view at once and give -1 when it does not exist. A
  // heading-up rendering mode turns the map to the vehicle's heading in
  // every frame while the view follows the vehicle or takes no interaction
  // (eInteractionMode_None); in the modes where fingers turn the map, at
  // each camera transition.
  virtual bool SetInteractionMode(const View* view, eInteractionMode mode) = 0;
  virtual eInteractionMode GetInteractionMode(const View* view) const = 0;
  virtual bool SetMultiTouchMode(const View* view, eMultiTouchMode mode) = 0;
  virtual eMultiTouchMode GetMultiTouchMode(const View* view) const = 0;
  virtual bool SetRenderingMode(const View* view, eRenderingMode mode) = 0;
  virtual eRenderingMode GetRenderingMode(const View* view) const = 0;
  virtual void SetOrientation(const View* view, eOrientation orientation) = 0;
  virtual eOrientation GetOrientation(const View* view) const = 0;

  // The camera. Queued, animated moves: the look-at point (degrees) with a
  // heading, the zoom, and the continuous zoom in or out until ended. Every
  // camera call refuses a number that is not finite (false, nothing
  // changes). A camera setter (these, ShowRegion, the modes, the
  // orientation, a route pan) first stops any fling still gliding, so the
  // camera lands where and as it asks. Longitudes given back lie in
  // [-180, 180).
  virtual bool LookAt(const View* view, double latitude, double longitude, float heading) = 0;
  virtual bool SetZoomLevel(const View* view, float zoom) = 0;
  // Zooms towards the ground under the pixel, which becomes the camera's
  // target; its latitude and longitude, as the picture shows them at the
  // call, are written out at once. The zoom is queued like the other calls,
  // after the touches and calls made before it.
  virtual bool SetZoomLevel(const View* view, float zoom, unsigned x, unsigned y, double& latitude,
                            double& longitude) = 0;
  // The camera's zoom now; 0 when the view does not exist.
  virtual float GetZoomLevel(const View* view) = 0;
  virtual bool BeginSmoothZoomIn(const View* view) = 0;
  virtual bool BeginSmoothZoomOut(const View* view) = 0;
  virtual bool EndSmoothZoom(const View* view) = 0;
  // Queued: flies to show the box of two corners (degrees) inside the
  // screen rectangle (x, y, width, height; pixels from the top-left corner).
  virtual bool ShowRegion(const View* view, double latitude1, double longitude1, double latitude2,
                          double longitude2, unsigned x, unsigned y, unsigned width, unsigned height) = 0;
  // At once: the zoom and look-at point ShowRegion flies to (with fitSides
  // false), leaving the camera alone; fitSides fits the box's sides instead
  // of its diagonal.
  virtual bool CalcRegion(const View* view, double latitude1, double longitude1, double latitude2,
                          double longitude2, unsigned x, unsigned y, unsigned width, unsigned height, float& zoom,
                          double& latitude, double& longitude, bool fitSides) = 0;

  // The state every view latched at its last Update, by view. Entries of
  // other handles stay as they are. The scene is reported complete only
  // while the frames run with the GL context and every program they used
  // was built.
  virtual void GetEngineState(std::map<const View*, EngineState>& states) = 0;
  virtual bool GetViewState(const View* view, EngineState& state) = 0;

  // The vehicle, on every view: queued for each view that exists now.
  // Heading in degrees, GPS accuracy in metres.
  virtual void SetVehiclePosition(double latitude, double longitude, float heading, unsigned accuracy) = 0;
  // With the route point ahead of the vehicle and the one behind it, in
  // that order (as Java's routePointAhead, routePointBehind): the heading
  // from behind toward ahead is the predictive heading a heading-up view
  // follows.
  virtual void SetVehiclePosition(const Kx::math::LatLonHeight& position, double heading, unsigned accuracy,
                                  const Kx::math::LatLonHeight& ahead, const Kx::math::LatLonHeight& behind) = 0;
  virtual void SetVehicleRangeRadius(double inner, double outer) = 0;
  virtual void SetGPSAccuracyAnimation(bool enabled, double radius) = 0;
  // Marks the route point ahead of the vehicle on the first route of the
  // name, by segment, edge within the segment and point within the edge.
  virtual void SetRoutePositionAheadOfVehicle(const std::string& route, unsigned segment, unsigned edge,
                                              unsigned point) = 0;

  // Picking, at once: everything within radius pixels of the pixel, nearest
  // first (annotations, labels and icons, traffic incidents, the ground
  // point, routes, and last the tile); empty when the view does not exist.
  virtual std::vector<AnnotationSearchResult> GetNearest(const View* view, unsigned x, unsigned y,
                                                         float radius) = 0;
  // The ground point under the pixel, its longitude in [-180, 180) and its
  // latitude within the map's (+-85.0511: north or south of the map, the
  // point on its edge); empty above the horizon.
  virtual std::optional<Kx::math::LatLonHeight> GetLatLon(const View* view, unsigned x, unsigned y) = 0;
  // The pixel of a point, measured from the bottom-left corner with y
  // upward (touch points run from the top); empty when it is not in view.
  virtual std::optional<Kx::math::Point2<float>> WorldToViewport(const View* view,
                                                                  const Kx::math::LatLonHeight& point) const = 0;

  // Routes and turn arrows, queued; routes are named, and names or arrow
  // indices that match nothing change nothing.
  // Replays the routes of the name from the route source.
  virtual void ReloadRoute(const View* view, const std::string& name) = 0;
  virtual bool EnableRoute(const View* view, const std::string& name) = 0;
  virtual bool DisableRoute(const View* view, const std::string& name) = 0;
  virtual bool EnableAllRoutes(const View* view) = 0;
  virtual bool DisableAllRoutes(const View* view) = 0;
  virtual bool HighlightRoute(const View* view, const std::string& name, eHighlightMethod method) = 0;
  virtual bool UnhighlightRoute(const View* view) = 0;
  // The listed routes draw first, in list order.
  virtual bool ReorderRoutes(const View* view, const std::list<std::string>& names) = 0;
  // Flies the camera along the route.
  virtual void PanAlongRoute(const View* view, const std::string& name) = 0;
  // Shows the listed routes inside the screen rectangle.
  virtual bool ShowRegionForRoutes(const View* view, const std::set<std::string>& names, unsigned x, unsigned y,
                                   unsigned width, unsigned height) = 0;
  virtual bool ShowRegionForRoutes(const View* view, const std::list<std::string>& names, unsigned x, unsigned y,
                                   unsigned width, unsigned height) = 0;
  // Arrow index of every route, or of the first route of the name.
  virtual bool EnableTurnArrow(const View* view, int index) = 0;
  virtual bool EnableTurnArrow(const View* view, const std::string& name, int index) = 0;
  virtual bool DisableTurnArrow(const View* view, int index) = 0;
  virtual bool DisableTurnArrow(const View* view, const std::string& name, int index) = 0;
  virtual bool DisableAllTurnArrows(const View* view) = 0;
  // Graphics and models the host registers, at once. The engine keeps each
  // until it is removed and nothing on a view uses it any more; a handle
  // whose content never loaded, or has gone, is empty and every call treats
  // it so. Names are read from the resource directory ("textures/" + name,
  // "models/" + source); a name that would leave it gives an empty handle.
  // RGBA pixels, copied; an empty handle for a zero size or one whose bytes
  // exceed 32 bits.
  virtual std::shared_ptr<Graphic> AddAnnotationGraphic(const unsigned char* pixels, unsigned width,
                                                        unsigned height) = 0;
  // Raw pixels of `size` bytes in the format, or with height 0 an encoded
  // image file.
  virtual std::shared_ptr<Graphic> AddAnnotationGraphic(KxByteArray data, unsigned size, unsigned width,
                                                        unsigned height, Kx::Graphics::eColorFormat format) = 0;
  // Handles of one name share their texture.
  virtual std::shared_ptr<Graphic> AddAnnotationGraphic(const std::string& name) = 0;
  // True when the texture was registered.
  virtual bool RemoveAnnotationGraphic(std::shared_ptr<Graphic> graphic) = 0;
  // Shape models: empty for an empty model.
  virtual std::shared_ptr<KxModel> AddModel(const std::shared_ptr<Kx::openGLMap::Model>& model) = 0;
  // True while the model exists.
  virtual bool RemoveModel(const std::shared_ptr<KxModel>& model) = 0;
  // A shape model on a view, added at its next Update; null when the view
  // or the model does not exist.
  virtual const KxCanvasModel* AddModelInstance(const View* view, std::shared_ptr<KxModel> model) = 0;
  virtual bool RemoveModelInstance(const View* view, const KxCanvasModel* instance) = 0;
  // Queued on every view; false when there is none or the model has gone.
  virtual bool SetModelAlphaValue(const std::shared_ptr<KxModel>& model, unsigned char alpha) = 0;
  // Binary models: from model data, parsed at once (empty without data), or
  // from a model file loaded on a worker thread (the model is empty until
  // then).
  virtual std::shared_ptr<Model> AddModel(const unsigned char* data, unsigned size) = 0;
  virtual std::shared_ptr<Model> AddModel(const std::string& source) = 0;
  // True while the model exists.
  virtual bool RemoveModel(const std::shared_ptr<Model>& model) = 0;

  // Annotations. The handle is registered before the call returns; the
  // annotation is drawn from the view's next Update. Null when nothing was
  // made.
  // A binary model at global x, y and elevation z.
  virtual const Annotation* AddModelAnnotation(const View* view, eKxMapLayer layer, std::shared_ptr<Model> model,
                                               double x, double y, double z,
                                               const std::shared_ptr<const Pickable>& pickable) = 0;
  // The same without a pickable.
  const Annotation* AddModelAnnotation(const View* view, eKxMapLayer layer, std::shared_ptr<Model> model, double x,
                                       double y, double z);
  // An icon in a rectangle of the screen (pixels from the top-left corner),
  // the whole graphic or the part of it between the texture coordinates.
  virtual const Annotation* Add2DAnnotation(const View* view, eKxMapLayer layer, std::shared_ptr<Graphic> graphic,
                                            unsigned x, unsigned y, unsigned width, unsigned height) = 0;
  virtual const Annotation* Add2DAnnotation(const View* view, eKxMapLayer layer, std::shared_ptr<Graphic> graphic,
                                            unsigned x, unsigned y, unsigned width, unsigned height, float left,
                                            float bottom, float right, float top) = 0;
  // A view's parameters of a style at zoom 0, for the host to start its
  // turn arrows, annotations and billboard labels from; for a handle of no
  // view those of the lowest view, default parameters when there is none.
  // Styles live in the view configuration, each in a section: the built-in
  // view document (GetDefaultConfig) has the styles named below, and a
  // document merged with AddConfig adds the host's own, such as
  //   {"poi_annotations": {"my_cafe": {"icon_name": "cafe.png"}}}
  // for the annotation style "poi_annotations.my_cafe". A field a style
  // leaves out comes from its section's "default" style. A style the view
  // configuration lacks gives that section's defaults (an arrow style none
  // of the widths) and one Warning, the first time a view is asked for it,
  // naming the style, its section and the styles the section has.
  //
  // Arrow styles by name alone, looked up in the section "route_arrows":
  // built in is "default".
  virtual KxMapArrowParams GetDefaultArrowParams(const View* view, const std::string& style) const = 0;
  // Annotation styles by their whole key, "<section>.<name>". Built in:
  // "annotations.default" (a highway shield) and the shields
  // "annotations.highway_exit", "annotations.highway_USA_1" to "_3",
  // "_USB_1" to "_3" and "_USC_1" to "_3"; "poi_annotations.default" and
  // one style per kind of point of interest ("poi_annotations.restaurant",
  // "poi_annotations.petrol_station", "poi_annotations.hotel_or_motel",
  // ...); "city_annotations.default" and one per size of place
  // ("city_annotations.city_small", ...); "traffic_annotation.default" and
  // one per kind and weight of traffic event
  // ("traffic_annotation.accident_major", ...).
  virtual KxMapAnnotationParams GetDefaultAnnotationParams(const View* view, const std::string& style) const = 0;
  // Billboard label styles by their whole key, in the section
  // "billboard_labels": built in are "billboard_labels.default", ".highway",
  // ".arterial", ".street", ".maneuver_street" and ".other".
  virtual KxMapBillboardParams GetDefaultBillboardParams(const View* view, const std::string& style) const = 0;
  // By the parameters' type: 0 to 3 an icon in the world, 4 on the screen, 5
  // and 6 a screen icon with text; the graphic, when given, is its icon.
  virtual const Annotation* CreateAnnotation(const View* view, const KxMapAnnotationParams& params,
                                             const std::shared_ptr<Graphic>& graphic,
                                             const std::shared_ptr<const Pickable>& pickable) = 0;
  // A billboard label.
  virtual const Annotation* CreateAnnotation(const View* view, const KxMapBillboardParams& params,
                                             const std::shared_ptr<const Pickable>& pickable) = 0;
  // Queued; true when the view exists.
  virtual bool RemoveAnnotation(const View* view, const Annotation* annotation) = 0;
  // At once, whatever the view: moves, switches or hides the annotation.
  virtual void SetAnnotationLocation(const Annotation* annotation, double latitude, double longitude,
                                     double height) = 0;
  virtual bool EnableAnnotation(const Annotation* annotation) = 0;
  virtual bool DisableAnnotation(const Annotation* annotation) = 0;
  virtual bool HideAnnotation(const Annotation* annotation) = 0;
  virtual bool UnhideAnnotation(const Annotation* annotation) = 0;
  // Queued: every culled annotation of the view whose pickable has the id.
  virtual bool EnableAnnotation(const View* view, unsigned long long id) = 0;
  virtual bool DisableAnnotation(const View* view, unsigned long long id) = 0;
  virtual bool HideAnnotation(const View* view, unsigned long long id) = 0;
  virtual bool UnhideAnnotation(const View* view, unsigned long long id) = 0;
  // Queued: a layer's annotations, or a cull-immunity group's.
  virtual void ClearAnnotationLayer(const View* view, eKxMapLayer layer) = 0;
  virtual bool EnableAnnotationLayer(const View* view, eKxMapLayer layer) = 0;
  virtual bool DisableAnnotationLayer(const View* view, eKxMapLayer layer) = 0;
  virtual bool EnableAnnotationByGroup(const View* view, const std::string& group) = 0;
  virtual bool DisableAnnotationByGroup(const View* view, const std::string& group) = 0;
  // Queued: the listed screen annotations fan out on a circle of `radius`
  // points around their common point, or fold back; other handles are
  // dropped and logged.
  virtual bool Bloom(const View* view, const std::list<const Annotation*>& annotations, float radius) = 0;
  virtual bool Shrivel(const View* view, const std::list<const Annotation*>& annotations) = 0;
  // Queued: new icons and texture rectangles, by pickable id.
  virtual bool UpdateAnnotation(const View* view,
                                const std::map<unsigned long long, KxMapAnnotationParams>& params) = 0;

  // Rendering thread: the RGBA pixels of the rectangle whose lower-left
  // corner is (x, y) in the target now bound, bottom row first. Pixels the
  // device could not read are 0; an empty 0 x 0 bitmap, with an error line,
  // for a negative corner, a size whose bytes exceed 32 bits, or a thread on
  // which the engine's GL context is not current.
  virtual KxBitmap GetBitmapSnapshot(int x, int y, unsigned width, unsigned height) const = 0;

  // Sets the heightmap grid resolution of the raster data source; views
  // reload their terrain at the next Update when it changed.
  virtual void SetTerrainGridResolution(eTerrainGridResolution resolution) = 0;

  virtual ~IKxMapEngine() = default;
};
