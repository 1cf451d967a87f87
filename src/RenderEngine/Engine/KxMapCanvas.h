#pragma once
// The scene of one view: everything drawn in it or deciding what is drawn.
// It owns the camera manager and viewing algorithm, the cull system, the
// overlays (vehicle, scale bar, sky dome and ephemeris, screen text,
// breadcrumb trail, statistics graphs, style animations), the host's
// annotations, the shape-model baker, the off-screen target and the render
// sets of the current frame, and it reads the view configuration into the
// render order and draw groups the renderers walk.
//
// The engine makes one canvas per view. Update and the queued calls run on
// the rendering thread; Build on the thread that calls the engine's Build;
// Reconfigure on any thread; GetLatchedCanvasState on any thread.
//
// Picking runs on host threads and reads what Update and the queued calls
// change (annotations, cull state, routes, render sets). The scene mutex
// keeps them apart: Update takes it, the engine holds it while it runs the
// view's queued calls, and GetNearest and RenderableTileAtPoint take it. It
// comes last in the engine's lock order, after the view and event-queue
// locks; the camera manager's own mutex may be taken inside it.
#include <array>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Camera/ViewBehaviorConfig.h"
#include "RenderEngine/Camera/KxMapTimedEase.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Overlays/KxMapAnnotationLayers.h"
#include "RenderEngine/Engine/KxMapAnnotationPackage.h"
#include "RenderEngine/Engine/KxMapCanvasFBO.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/Engine/KxMapSceneCompleteness.h"
#include "RenderEngine/Engine/KxMapShowRegion.h"
#include "RenderEngine/Overlays/KxMapRoute.h"
#include "RenderEngine/Engine/KxRenderable.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Engine/KxTileDataTypes.h"
#include "RenderEngine/Engine/KxMapZoomAim.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Model/ModelVBOBaker.h"
#include "RenderEngine/Overlays/KxMapBlendAnimation.h"
#include "RenderEngine/Overlays/KxMapPulseAnimation.h"
#include "RenderEngine/Overlays/KxMapTextureAnimation.h"
#include "foundation/Math/DM5Position.h"
#include "foundation/Math/KxMapCRC.h"
#include "foundation/Math/LatLonHeight.h"
#include "foundation/Math/Point.h"

class IKxMapRouteProxy;
class KxMapAnnotation2D;
class KxMapAnnotation3D;
class KxMapAnnotationModel;
class KxMapAnnotationParams;
class KxMapAnnotationScreen;
class KxMapAnnotationUtils;
class KxMapArrowParams;
class KxMapBaseCullSystem;
class KxMapBillboardLabelBuilder;
class KxMapBillboardParams;
class KxMapBreadcrumbTrail;
class KxMapCamera;
class KxMapCameraManager;
class KxMapConf;
class KxMapCullObjectPresentation;
class KxMapRouteAnswers;
class KxMapRouteQuadNode;
class KxMapEphemeris;
class KxMapGlyphServer;
class KxMapGroupIconBuilder;
class KxMapLandmarkRenderer;
class KxMapModel;
class KxMapPreethamSkyDome;
class KxMapRenderPackage;
class KxMapScale;
class KxMapScreenText;
class KxMapStatisticsGraphs;
class KxMapStyleParamsFactory;
class KxMapTexture;
class KxMapTile;
class KxMapTextureLoader;
class KxMapTileCache;
class KxMapTileRouteProxy;
class KxMapHostVehicle;
class KxMapVehicle;
class KxMapViewingAlgorithm;
class KxMapVisibleObjectList;
template <typename B>
class KxMapRenderData;

class KxMapCanvas : public std::enable_shared_from_this<KxMapCanvas> {
 public:
  using RenderPackageQueue = KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>;
  using GroupIconRenderData = KxMapRenderData<KxMapGroupIconBuilder>;
  using SearchResults = std::vector<IKxMapEngine::AnnotationSearchResult>;
  // Seconds from ground below the camera being known to the camera standing
  // on it, at most: short enough that a host waiting for the final picture
  // waits little, long enough that the camera is seen to come down. A
  // shorter camera transition time shortens it (0: at once). Ground above
  // the camera lifts it at once.
  static constexpr double kElevationEaseSeconds = 1.0;

  using ShowRegionDesc = KxMapShowRegion;
  using AnnotationPackage = KxMapAnnotationPackage;

  // The view configuration must pass CheckConfiguration. dpi must be a
  // positive number; a present zoom replaces "view.default_zoom".
  KxMapCanvas(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, const IKxMapEngine::View* view,
              const std::shared_ptr<KxMapConf>& conf, const std::shared_ptr<KxMapTextureLoader>& textureLoader,
              const std::shared_ptr<RenderPackageQueue>& renderQueue,
              const std::shared_ptr<KxMapGlyphServer>& glyphServer,
              const std::shared_ptr<IKxMapRouteProxy>& routeProxy, const std::shared_ptr<KxMapTileCache>& tileCache,
              int x, int y, unsigned width, unsigned height, float dpi, unsigned baseTileSize,
              const std::shared_ptr<KxMapAnnotationUtils>& annotationUtils, const KxMapConfHandle<bool>& cullFace,
              const std::shared_ptr<KxMapTexture>& scaleBarTexture,
              const std::shared_ptr<KxMapTexture>& scaleBarHaloTexture, const std::optional<float>& zoom);
  virtual ~KxMapCanvas();
  KxMapCanvas(const KxMapCanvas&) = delete;
  KxMapCanvas& operator=(const KxMapCanvas&) = delete;

  // Whether a view can be made from the configuration: every value the
  // canvas reads is there with its type, the render order names only
  // layers, and the render order and draw-group lists are complete. Logs an
  // error naming each key that fails.
  static bool CheckConfiguration(const KxMapConf& conf);
  // The layer a render-order name stands for; empty for other names.
  static std::optional<KxRenderable::eRenderable> ToRenderable(const std::string& name);

  // The frame step: dt seconds since the last one, frame the engine's count.
  void Update(float dt, uint64_t frame);
  // The build step: CPU geometry of the shape models, scale bar and text.
  void Build();
  // Queues a configuration document; it is merged at the next Update.
  void Reconfigure(const std::shared_ptr<std::vector<char>>& json);
  // Merges the queued documents in order; true when there was one.
  bool ProcessJSONQueue();

  // The frame's render set of a criterion; empty when the frame has none.
  std::shared_ptr<KxMapRenderSet> GetRenderSet(eKxMapLoadedCriteria criterion) const;
  // The picture is final for a still camera: the tile set is settled and
  // every label, icon, landmark and traffic band its tiles can have was
  // built and delivered, the cull system went over all of it since it last
  // changed, and nothing fades or moves. Any move or change that starts new
  // work makes it false until it holds again. As of the last Update.
  bool IsSceneComplete() const;
  // What the last Update reported to the completeness above.
  const KxMapSceneCompleteness& Completeness() const { return m_completeness; }
  bool IsTrafficComplete() const;
  const std::shared_ptr<std::list<std::shared_ptr<GroupIconRenderData>>>& GetGroupIconRenderData() const;
  // Called by a delivered group-icon builder.
  void AddGroupIconRenderData(const std::shared_ptr<GroupIconRenderData>& renderData);
  // Takes an object into the view's culling under its presentation.
  void AddCullObjectPresentation(const std::shared_ptr<KxMapCullObjectPresentation>& presentation);

  // The viewport, in pixels of the host's surface, and its density.
  void Resize(const Kx::math::Point2<int>& origin, unsigned width, unsigned height, float dpi);
  void Resize(int x, int y, unsigned width, unsigned height);
  int X() const { return m_x; }
  int Y() const { return m_y; }
  unsigned Width() const { return m_width; }
  unsigned Height() const { return m_height; }
  float DotsPerInch() const { return m_dpi; }

  // Queued calls of the engine.
  // A client event; an event the canvas does not handle is logged.
  void Notify(IKxMapEngine::eEvent event);
  // Releases the glyphs of every cached tile's labels and of the group
  // icons; visible tiles rebuild their labels in the frames that follow, and
  // groups get their icons afresh.
  void ClearLabelData();
  // Every cached tile requests that kind of data again.
  void ReloadTileData(eTileDataType type);
  // Rendering thread, the device drawing in a new GL context, before the
  // view's next frame: its tiles, their labels and group icons and its
  // overlay target go, to be made again in the new context; the host's
  // annotations and the overlays stay and upload again.
  void RebuildInCurrentContext();
  // Every cached tile requests the data of these annotation layers again.
  void ReloadAnnotations(const std::set<eKxMapLayer>& layers);
  // Shows one raster layer (or none): its show key true, the others false.
  void EnableRasterType(IKxMapEngine::eRasterEnable type);
  // Records the new raster mode for every view of the configuration and
  // reloads the tile data it needs, unless it is the mode that was shown
  // before (or the first one chosen).
  void RasterEnableStateChanged(IKxMapEngine::eRasterEnable type);
  void SetStringList(IKxMapEngine::eParameterString parameter, const std::vector<std::string>& values);
  // The breadcrumb trail's records (24 bytes each) from a byte range, whole
  // records only.
  void SetBreadcrumbData(std::vector<unsigned char>::const_iterator begin,
                         std::vector<unsigned char>::const_iterator end);
  // The next Update recomputes the sky.
  void UpdateSky() { m_lastSkyUpdate = 0; }
  // Holds the sky at a UTC time (seconds) instead of the clock's, from the
  // next Update on; empty follows the clock again. For hosts whose pictures
  // must not change with the time of day.
  void SetSkyTime(std::optional<time_t> utc) {
    m_fixedSkyTime = utc;
    m_lastSkyUpdate = 0;
  }
  // The camera's look-at point onto ground at `height` (global units), for
  // dt seconds: ground above it lifts it at once; onto ground below it the
  // camera comes down, standing there, at rest, kElevationEaseSeconds (or
  // the camera's transition time, when shorter) after the height last
  // moved.
  void AdjustCameraAltitude(double height, float dt);
  double SmoothedElevation() const { return m_elevationEase.Value(); }

  // Calls of the engine that run at once on the host's thread. The typed
  // parameters read and write the view configuration; a setter is false when
  // the key is missing or holds another type. Array elements are written in
  // order up to the first that fails; an empty array is false.
  bool GetBool(IKxMapEngine::eParameterBool parameter, bool& out) const;
  bool SetBool(IKxMapEngine::eParameterBool parameter, bool value);
  bool GetDouble(IKxMapEngine::eParameterDouble parameter, double& out) const;
  // A value that is not finite is refused (false, with a warning); others
  // are held to the parameter's range (KxMapValueRange) and stored.
  bool SetDouble(IKxMapEngine::eParameterDouble parameter, double value);
  // Appends (index, value) for every element present; true when out is not empty.
  bool GetDoubleArray(IKxMapEngine::eParameterDouble parameter, std::vector<std::pair<int, double>>& out) const;
  // Values as SetDouble takes them; one that is not finite ends the walk.
  // The 3D declination at a negative index is the host's own tilt for every
  // level, a camera call: it is handed, held to its range, to `hostTilt`,
  // which runs it in its turn among the host's other calls
  // (KxMapCameraManager::SetHostDeclination3D).
  bool SetDoubleArray(IKxMapEngine::eParameterDouble parameter, const std::vector<std::pair<int, double>>& values,
                      const std::function<void(double)>& hostTilt);
  // Appends the breadcrumb trail's records; false without a trail.
  bool GetBreadcrumbData(std::vector<unsigned char>& out) const;
  // The camera's animation time; a time not above the float epsilon is 0,
  // one that is not finite is refused (false).
  bool SetTransitionTime(float seconds);
  // Style parameters at zoom 0 for the host's annotations and turn arrows;
  // a style the configuration lacks is reported once (KnowsStyle).
  KxMapBillboardParams GetDefaultBillboardParams(const std::string& styleKey) const;
  KxMapAnnotationParams GetDefaultAnnotationParams(const std::string& styleKey) const;
  KxMapArrowParams GetDefaultArrowParams(const std::string& styleKey) const;
  // Style parameters are read from the configuration again on next use.
  void ResetAnnotationFactory();
  // Switches the layer's annotations in or out; false when no container
  // holds the layer (the cull system switches it all the same).
  bool SetAnnotationLayerEnabled(eKxMapLayer layer, bool enabled);
  // Advances the bloom animation of every screen annotation.
  void UpdateScreenAnnotations(float dt);

  // Host annotations, prepared on the host's thread: these build the
  // objects, request their icons and register their handles, and touch no
  // container. The package is empty when nothing could be built. Icon names
  // that would leave the resource directory load no icon.
  AnnotationPackage PrepareAnnotation(const KxMapAnnotationParams& params,
                                      const std::shared_ptr<IKxMapEngine::Graphic>& graphic,
                                      const std::shared_ptr<const IKxMapEngine::Pickable>& pickable);
  AnnotationPackage Prepare2DAnnotation(const KxMapAnnotationParams& params,
                                        const std::shared_ptr<KxMapTexture>& texture);
  AnnotationPackage Prepare3DAnnotation(const KxMapAnnotationParams& params,
                                        const std::shared_ptr<KxMapTexture>& texture);
  AnnotationPackage PrepareScreenAnnotation(const KxMapAnnotationParams& params,
                                            const std::shared_ptr<KxMapTexture>& texture);
  AnnotationPackage PrepareBillboardAnnotation(const KxMapBillboardParams& params,
                                               const std::shared_ptr<const IKxMapEngine::Pickable>& pickable);

  // Queued annotation calls. CreateAnnotation files a package by its kind
  // (the others are its steps); from then on it is drawn and picked.
  void CreateAnnotation(const AnnotationPackage& package);
  void Add2DAnnotation(const AnnotationPackage& package);
  void Add3DAnnotation(const AnnotationPackage& package);
  void AddScreenAnnotation(const AnnotationPackage& package);
  void AddBillboardLabelAnnotation(const AnnotationPackage& package);
  // Queues the model's geometry build and files the annotation; nothing
  // without a model.
  void AddModelAnnotation(const std::shared_ptr<KxMapAnnotationModel>& annotation, const eKxMapLayer& layer,
                          const std::shared_ptr<KxMapModel>& model,
                          const std::shared_ptr<const IKxMapEngine::Pickable>& pickable);
  // Ends an annotation of any kind: its handle is destroyed and no
  // container holds it. An unknown handle is logged.
  void RemoveAnnotation(IKxMapEngine::Annotation const* const& handle);
  // Ends every annotation of the layer, the tiles' own included.
  void ClearAnnotationLayer(const eKxMapLayer& layer);
  void EnableAnnotationLayer(const eKxMapLayer& layer) { SetAnnotationLayerEnabled(layer, true); }
  void DisableAnnotationLayer(const eKxMapLayer& layer) { SetAnnotationLayerEnabled(layer, false); }
  void EnableAnnotationByGroup(const std::string& group);
  void DisableAnnotationByGroup(const std::string& group);
  // The draw or enabled flag of every culled object whose pickable has the id.
  void UpdateAnnotationDrawMe(const uint64_t& id, const bool& drawMe);
  void UpdateAnnotationEnabled(const uint64_t& id, const bool& enabled);
  // New icons and texture rectangles for the annotations whose pickable id
  // is a key: the tiles' icons, then the 2D, 3D and screen annotations. An
  // annotation made from a host graphic keeps its texture.
  void UpdateAnnotation(const std::map<unsigned long long, KxMapAnnotationParams>& params);
  void UpdateBillboardIconTexture(const std::map<unsigned long long, KxMapAnnotationParams>& params);
  void UpdateAnnotation2DTexture(const std::map<unsigned long long, KxMapAnnotationParams>& params);
  void UpdateAnnotation3DTexture(const std::map<unsigned long long, KxMapAnnotationParams>& params);
  void UpdateAnnotationScreenTexture(const std::map<unsigned long long, KxMapAnnotationParams>& params);
  // Moves the 2D annotation of the handle; nothing for another handle.
  void Reposition2DAnnotation(IKxMapEngine::Annotation const* const& handle,
                              const Kx::math::Point2<float>& position, const uint32_t& width,
                              const uint32_t& height);
  // Fans the listed screen annotations out on a circle of `size` points
  // (n-th of N), or folds them back.
  void Bloom(const std::list<std::shared_ptr<KxMapAnnotationScreen>>& annotations, float size);
  void Shrivel(const std::list<std::shared_ptr<KxMapAnnotationScreen>>& annotations);
  // The objects visible after the last cull.
  std::shared_ptr<KxMapVisibleObjectList> GetVisibleObjectList() const;

  // Routes, kept by the tile route proxy. AddRoute makes a route overlay of
  // a receiver's route geometry (global points) and stores it in place of
  // the routes of its name.
  void AddRoute(const std::string& name, const KxMapArrowParams& arrowParams, const KxMapRouteEdgesPtr& edges,
                const std::shared_ptr<std::vector<KxMapRoute::Segment>>& segments,
                const std::shared_ptr<std::vector<uint32_t>>& edgeStartIndices, const Kx::math::Point3<double>& start,
                const Kx::math::Point3<double>& finish);
  // A route overlay made already, with the quad tree prepared for it, if any.
  void AddRoute(const std::shared_ptr<KxMapRoute>& route, const std::shared_ptr<KxMapRouteQuadNode>& tree);
  void ClearRoutes();
  void ClearRoutes(const std::string& name);
  // The route geometry changed: the route quad trees are rebuilt.
  void CompleteRoute();
  // Every cached tile reloads its route data.
  void ReloadTileRoute();
  // A copy of the routes, in the tile route proxy's order (any thread).
  std::deque<std::shared_ptr<KxMapRoute>> GetRoutes() const;

  // Queued route calls. Routes are found by name; names that match no
  // route change nothing.
  // The listed routes draw first, in list order.
  void ReorderRoutes(const std::list<std::string>& names);
  void EnableAllRoutes();
  void DisableAllRoutes();
  void EnableRoute(const std::string& name);
  void DisableRoute(const std::string& name);
  // Arrow index of every route, or of the first route of the name.
  void EnableTurnArrow(const uint32_t& index);
  void DisableTurnArrow(const uint32_t& index);
  void EnableTurnArrow(const std::string& name, const uint32_t& index);
  void DisableTurnArrow(const std::string& name, const uint32_t& index);
  void DisableAllTurnArrows();
  // Highlights the routes of the name (the others lose theirs) by the
  // method, which is kept even when no route has the name; the highlight's
  // fades restart. The name is kept until the host unhighlights: a route of
  // it that comes later is highlighted too.
  void HighlightRoute(const std::string& name, IKxMapEngine::eHighlightMethod method);
  void UnhighlightRoute();
  // The host's route source replays all routes, or those of one name, into
  // the view; nothing without a route source. The source may answer later,
  // on a thread of its own: the scene is not complete before it has, and
  // the view takes the answer in at an Update.
  void ReloadRoutes();
  void ReloadRoutes(const std::string& name);
  // The answers of the route requests of the configuration's views (any
  // thread).
  const std::shared_ptr<KxMapRouteAnswers>& RouteAnswers() const;
  // Takes in the answers that came, in order, each under the scene lock,
  // and after each the route calls that waited for it; true when it took
  // one. The engine does it after running the queued calls: rendering
  // thread, the scene not locked.
  bool TakeRouteAnswers();
  // Puts the host's marks for every view (the point ahead of the vehicle)
  // on the routes that came without them; true when one moved. After the
  // answers, on the same thread.
  bool TakeRouteMarks();
  // A queued route call of the host: it runs once the answers to the route
  // requests made before it on the configuration's views were taken in, so
  // that it finds the routes the host handed over before it, as the host
  // ordered them.
  void RouteCall(const std::function<void(KxMapCanvas&)>& call);
  // Flies the camera along the first route of the name.
  void PanAlongRoute(const std::string& name);
  // Shows the union of the bounds of the listed routes in the screen
  // rectangle; nothing when no route is listed.
  void ShowRegionForRoutes(const std::list<std::string>& names, const Kx::math::Point<2, uint32_t>& screenPoint,
                           const uint32_t& width, const uint32_t& height);
  // Marks the point ahead of the vehicle on the first route of the name.
  void SetRoutePositionAheadOfVehicle(const std::string& name, uint32_t segment, uint32_t edge, uint32_t point);

  // Queued vehicle calls. A fix carries the heading in degrees and the GPS
  // accuracy in metres; over terrain the vehicle takes the ground's
  // elevation. The second form adds the route points around the vehicle.
  void SetVehiclePosition(const Kx::math::LatLonHeight& position, const double& heading, const uint32_t& accuracy);
  void SetVehiclePosition(const Kx::math::LatLonHeight& position, const double& heading, const uint32_t& accuracy,
                          const Kx::math::LatLonHeight& routePointAhead,
                          const Kx::math::LatLonHeight& routePointBehind);
  void SetGPSAccuracyAnimation(const bool& on, const double& radius);
  void SetVehicleRangeRadius(const double& inner, const double& outer);
  // The host's vehicle as its calls left it, for a view made after some of
  // them: queued, as the vehicle calls are; or, on the host's thread before
  // the view is shared, StartWithHostVehicle, after which the state the
  // host reads has it too. Without a fix the vehicle stays where it stands.
  void TakeHostVehicle(const KxMapHostVehicle& host);
  void StartWithHostVehicle(const KxMapHostVehicle& host);

  // Camera calls. The setters and touches are queued; the getters,
  // AimZoom and CalcRegion run at once on the caller's thread.
  void SetZoom(const float& zoom);
  // Zooms towards the ground under the pixel; the new camera target.
  Kx::math::LatLonHeight SetZoom(float zoom, uint32_t x, uint32_t y);
  // The same in two halves, so that the zoom waits behind the touches and
  // calls made before it yet lands on the ground the host saw: AimZoom finds
  // the ground under the pixel on the picture now (none above the horizon)
  // and the camera target the zoom will give; ZoomTowards, queued, zooms.
  using ZoomAim = KxMapZoomAim;
  ZoomAim AimZoom(uint32_t x, uint32_t y) const;
  void ZoomTowards(float zoom, const std::optional<Kx::math::DM5Position>& ground);
  // The zoom the camera moves to.
  float GetZoom() const;
  void BeginSmoothZoomIn();
  void BeginSmoothZoomOut();
  void EndSmoothZoom();
  void LookAt(const double& latitude, const double& longitude, const float& heading);
  void ShowRegion(const ShowRegionDesc& region);
  // The zoom and look-at point ShowRegion would fly to (with fitSides
  // false), leaving the camera alone; always true.
  bool CalcRegion(double north, double west, double south, double east, uint32_t x, uint32_t y, uint32_t width,
                  uint32_t height, float& zoom, double& latitude, double& longitude, bool fitSides) const;
  void HandleTouchEvent(const IKxMapEngine::eTouchEvent& event, const Kx::math::Point2<float>& point,
                        const float& zoomValue);
  void HandleTouchEvent(const IKxMapEngine::eTouchEvent& event, const uint64_t& time,
                        const Kx::math::Point2<float>& point, const float& zoomValue);
  void HandleMultiTouchEvent(const IKxMapEngine::eTouchEvent& event, const uint64_t& time,
                             const Kx::math::Point2<float>& first, const Kx::math::Point2<float>& second);
  IKxMapEngine::eOrientation GetOrientation() const;
  void SetOrientation(const IKxMapEngine::eOrientation& orientation);
  IKxMapEngine::eRenderingMode GetRenderingMode() const;
  void SetRenderingMode(const IKxMapEngine::eRenderingMode& mode);
  IKxMapEngine::eMultiTouchMode GetMultiTouchMode() const;
  void SetMultiTouchMode(const IKxMapEngine::eMultiTouchMode& mode);
  IKxMapEngine::eInteractionMode GetInteractionMode() const;
  void SetInteractionMode(const IKxMapEngine::eInteractionMode& mode);

  // Picking, at once on the caller's thread. Everything under the pixel:
  // 2D and screen annotations within the radius (pixels), the cull
  // system's objects, the ground point and the routes, and last the tile,
  // nearest first, equal distances in that order.
  SearchResults GetNearest(uint32_t x, uint32_t y, float radius) const;
  // The ground point under the pixel, height 0; empty above the horizon.
  std::optional<Kx::math::LatLonHeight> GetLatLon(uint32_t x, uint32_t y) const;
  // The most detailed drawn road-and-region tile under the pixel.
  std::shared_ptr<KxMapTile> RenderableTileAtPoint(const Kx::math::Point2<float>& pixel) const;
  // Held by the engine while it notes the changes its queued calls bring.
  std::unique_lock<std::mutex> LockScene() const { return std::unique_lock<std::mutex>(m_sceneMutex); }
  // Runs a call the host queued for the view, under the scene lock; the
  // camera transitions it starts last `transitionTime`, the time that was
  // set when the host made the call. Rendering thread.
  void RunQueuedCall(const std::function<void()>& call, double transitionTime);

  // The view state now, and as the last Update left it (any thread). The
  // latched state is not complete while a change noted below is not yet
  // in it.
  void GetCanvasState(IKxMapEngine::EngineState& out) const;
  void GetLatchedCanvasState(IKxMapEngine::EngineState& out) const;
  // A change of the picture: noted by the engine as it queues a call for
  // the view, or after it changed the view at once (any thread).
  void NotePictureChange();
  // The engine is about to run the view's queued calls: the changes noted
  // so far are in the state the next Update latches.
  void NoteChangesTaken();
  // For tests: run by Update on the rendering thread just before it latches
  // the state, so that a test can read the state there. Set before the
  // frames run.
  void SetLatchHook(std::function<void()> hook) { m_latchHook = std::move(hook); }

  void Enable() { m_enabled = true; }
  void Disable() { m_enabled = false; }
  bool IsEnabled() const { return m_enabled; }
  // The off-screen target of the partly transparent overlay passes.
  KxMapCanvasFBO& GetCanvasFBO() { return m_fbo; }

  // The view configuration, merged documents and later changes included.
  const std::shared_ptr<KxMapConf>& Configuration() const { return m_conf; }
  // The view-sized off-screen colour target; rendering thread only.
  KxMapCanvasFBO& OffscreenTarget() { return m_fbo; }
  // Shape models on the view, through its baker: built by Build, delivered
  // one per Update; a removed model is released at the next delivery.
  void AddModel(const std::shared_ptr<Kx::openGLMap::Model>& model, IKxMapEngine::KxCanvasModel const* const& id) {
    m_modelBaker.AddModel(model, id);
  }
  bool RemoveModel(IKxMapEngine::KxCanvasModel const* const& id) { return m_modelBaker.RemoveModel(id); }
  bool SetModelAlphaValue(const std::shared_ptr<Kx::openGLMap::Model>& model, const uint8_t& alpha) {
    return m_modelBaker.SetModelAlphaValue(model, alpha);
  }
  // The shape models delivered to the GPU, in delivery order; an entry
  // expires when its model is taken off the view.
  const std::list<std::weak_ptr<Kx::openGLMap::ModelVBODeliverable>>& ShapeModelBuffers() const {
    return m_shapeModelBuffers;
  }
  const std::shared_ptr<KxMapStatisticsGraphs>& Statistics() const { return m_statisticsGraphs; }
  const std::shared_ptr<KxMapScreenText>& ScreenText() const { return m_screenText; }
  // The raster mode of the view's configuration, which all its views show.
  IKxMapEngine::eRasterEnable GetRasterState() const;
  // The engine's registry of annotation handles.
  const std::shared_ptr<KxMapAnnotationUtils>& AnnotationUtils() const { return m_annotationUtils; }
  const KxMapAnnotation2DLayers& GetAnnotation2DLayers() const { return m_annotation2DLayers; }
  const KxMapAnnotation3DLayers& GetAnnotation3DLayers() const { return m_annotation3DLayers; }
  const KxMapAnnotationModelLayers& GetAnnotationModelLayers() const { return m_annotationModelLayers; }
  const KxMapAnnotationScreenLayers& GetAnnotationScreenLayers() const { return m_annotationScreenLayers; }
  const KxMapAnnotationBillboardLabelLayers& GetAnnotationBillboardLabelLayers() const {
    return m_annotationBillboardLabelLayers;
  }
  const std::shared_ptr<KxMapVehicle>& GetVehicle() const { return m_vehicle; }
  const std::shared_ptr<KxMapScale>& GetMapScale() const { return m_scale; }
  const std::shared_ptr<KxMapPreethamSkyDome>& GetSkyDome() const { return m_skyDome; }
  const std::shared_ptr<KxMapEphemeris>& GetEphemeris() const { return m_ephemeris; }
  const std::shared_ptr<KxMapBreadcrumbTrail>& GetBreadcrumbTrail() const { return m_breadcrumbTrail; }
  bool RouteHighlighted() const { return m_routeHighlighted; }
  IKxMapEngine::eHighlightMethod RouteHighlightMethod() const { return m_routeHighlightMethod; }
  const ViewBehaviorConfig& GetViewBehaviorConfig() const { return m_behaviorConfig; }
  const ViewShowConfig& GetViewShowConfig() const { return m_showConfig; }
  const std::shared_ptr<KxMapCameraManager>& CameraManager() const { return m_cameraManager; }
  // The master camera; rendering thread only.
  const KxMapCamera& Camera() const;
  const std::shared_ptr<KxMapTexture>& ArrowTexture() const { return m_arrowTexture; }
  const std::shared_ptr<KxMapTexture>& LabelLineTexture() const { return m_labelLineTexture; }
  const std::shared_ptr<KxMapTexture>& ArrowHeadTexture() const { return m_arrowHeadTexture; }
  KxMapPulseAnimation& GetPulser() { return m_pulser; }
  KxMapTextureAnimation& GetTextureAnimator() { return m_textureAnimator; }
  KxMapBlendAnimation& GetBlendAnimator() { return m_blendAnimator; }
  const std::deque<KxMapCRC>& EdgeDrawGroups() const { return m_edgeDrawGroups; }
  // The view's styles, shared with its builders.
  const std::shared_ptr<KxMapStyleParamsFactory>& StyleFactory() const { return m_styleFactory; }
  const std::deque<KxMapCRC>& RouteDrawGroups() const { return m_routeDrawGroups; }
  const std::vector<KxRenderable::eRenderable>& RenderOrder() const { return m_renderOrder; }
  // The frame's instructions from label placement; empty before the first
  // Update.
  const std::shared_ptr<KxMapCullRenderInstructions>& CullRenderInstructions() const {
    return m_cullRenderInstructions;
  }
  float FogEndMultiplier() const { return static_cast<float>(m_fogEndMultiplier.Get()); }
  float FogBeginMultiplier() const { return static_cast<float>(m_fogBeginMultiplier.Get()); }
  float FogColorRatio() const { return static_cast<float>(m_fogColorRatio.Get()); }
  KxMapColor GroundColor() const { return KxMapColor(m_groundColor.Get()); }
  KxMapColor FogColorMultiplier() const { return KxMapColor(m_fogColorMultiplier.Get()); }
  std::shared_ptr<KxMapTileRouteProxy> TileRouteProxy() const { return m_tileRouteProxy; }
  const std::shared_ptr<Kx::Graphics::RenderInterface>& RenderInterface() const { return m_renderInterface; }
  bool ShowTerrain() const { return m_showConfig.ShowTerrain(); }
  // How far the eye of the camera the last frame drew with stands over the
  // ground that frame drew under it (or, behind the view, nearest to it), as
  // the view keeps the eye clear of it; empty on terrain before any is
  // drawn. Frame thread, between frames.
  std::optional<double> EyeOverGround() const;
  // The pixel of a point (y from the bottom edge); empty when not in view.
  std::optional<Kx::math::Point2<float>> WorldToViewport(const Kx::math::LatLonHeight& point) const;

  // Parts of the frame state that the renderers and the host read.
  const std::shared_ptr<KxMapTileCache>& TileCache() const { return m_tileCache; }
  // The tiles the last frame drew, for any criterion, and those it asked for.
  std::unordered_set<const KxMapTile*> TilesInView() const;
  // As of the last frame: no tile in view has data on its way (failed data
  // waits for its retry), and no package built for one waits to land. The
  // labels of its tiles, asking for glyphs again, then ask in one order.
  bool TilesInViewBuilt() const;
  const std::shared_ptr<KxMapViewingAlgorithm>& ViewingAlgorithm() const { return m_viewingAlgorithm; }
  // Draws the view's buildings and keeps those it has shown while they
  // fade out.
  KxMapLandmarkRenderer& LandmarkRenderer() { return *m_landmarkRenderer; }
  const std::shared_ptr<KxMapBaseCullSystem>& CullSystem() const { return m_cullSystem; }
  unsigned GetZoomLevel() const;
  float TrafficBlend() const { return m_trafficBlend; }
  unsigned UpdatesPerSecond() const { return m_updatesPerSecond; }
  // The sky clock of the last sky recomputation, seconds.
  time_t LastSkyUpdate() const { return m_lastSkyUpdate; }

 private:
  // What the view takes from its documents when it is made, and again once
  // a merge changed them: the render order, the draw groups and whether
  // points of interest show.
  void ReadDocumentSettings();
  void ReadDrawGroups(const char* key, std::deque<KxMapCRC>& groups) const;
  // A box of the map by its south-west and north-east corners in the global
  // grid, spanning the x between them as given (beyond the grid's edge for
  // a box across the 180th meridian).
  using Box = std::pair<Kx::math::Point3<double>, Kx::math::Point3<double>>;
  // The box a host names by its bounds in degrees.
  static Box HostBox(double north, double west, double south, double east);
  // The zoom and look-at point at which the box fills the rectangle.
  std::pair<float, Kx::math::Point3<double>> FitRegion(const Box& box, uint32_t x, uint32_t y, uint32_t width,
                                                       uint32_t height, bool fitSides) const;
  // Flies the camera to show the box in the rectangle.
  void ShowBox(const Box& box, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  // The first route of the name; empty when none.
  std::shared_ptr<KxMapRoute> FirstRoute(const std::string& name) const;
  // Each frame: the highlight the host asked for is drawn while a route of
  // its name is there.
  void HoldRouteHighlight();
  // What both vehicle fixes do after the vehicle took the position.
  void TakeVehicleFix(const Kx::math::LatLonHeight& position, uint32_t accuracy);
  // The host's vehicle, on the ground under it where the view knows it
  // (not before the view is shared: the ground is the frames').
  void TakeHostVehicle(const KxMapHostVehicle& host, bool groundKnown);
  // The fix's place at the height of the ground there (the fix's own where
  // no ground is drawn at all).
  Kx::math::LatLonHeight OnGround(const Kx::math::LatLonHeight& position) const;
  void ReadRenderOrder();
  // The icon texture of a host icon name; empty for an empty name or one
  // that would leave the resource directory (logged).
  std::shared_ptr<KxMapTexture> RequestIconTexture(const std::string& name) const;

  // Steps of Update.
  void UpdateTrafficBlend(float dt);
  // Builds the tiles again once a document was merged into the view
  // configuration since they were built, and recomputes the sky.
  void RebuildForMergedDocuments();
  // Places labels and icons afresh once some view's call buried the tiles
  // of the configuration (KxMapTileCache::Burials).
  void FollowBuriedTiles();
  void UpdateTiles(float dt, uint64_t frame);
  void UpdateCulling(float dt);
  // The camera's look-at point on the ground under it, before the frame
  // chooses its tiles and again on the ground they draw (dt 0).
  void KeepCameraOnGround(float dt);
  // On terrain, the eye of the frame's cameras clear of the ground under it
  // (KxMapCameraManager::KeepEyeAboveGround): of the ground drawn there and
  // of the heightmap the view asks for under the eye alike.
  void KeepEyeAboveGround();
  // The vehicle's fix on the ground drawn under it; with none drawn, at the
  // height of the host's last fix.
  void KeepVehicleOnGround();
  // The height of the ground drawn under a global point (of any copy of the
  // world: the world's own point counts): 0 without terrain; on terrain the
  // last frame's tile there, else the drawn ground nearest to it; empty when
  // no terrain is drawn at all. Only tiles that draw ground count
  // (KxMapTile::HasHeights); what the cache holds beside them never does.
  std::optional<double> GroundUnder(const Kx::math::Point3<double>& where) const;
  void UpdateSkyClock();
  void CheckModelVBOBaker();
  void UpdateStatisticsGraphs();
  void UpdateDebugInfo(unsigned bytesTotal, unsigned tilesTotal);
  // What makes the picture final (KxMapSceneCompleteness), after everything
  // else of the frame; `reconfigured` when a view document was merged.
  void UpdateCompleteness(bool reconfigured);
  // Where the camera and vehicle stand, in units of a change that leaves the
  // picture as it is.
  std::vector<double> StillPose() const;
  // The global units of a tenth of a pixel where the camera looks.
  double StillDistance() const;
  // No route request, label rebuild, render package, texture load or scale
  // label waits;
  // the packages and textures of tiles count only while the view draws or
  // asks for those tiles.
  bool PictureWorkDone() const;
  // A package built for a tile the view draws or asks for waits to land.
  bool TilePackagesWait() const;
  // A landmark set drawn in the frame, or one the view still shows after its
  // tiles let it go, fades in or out.
  bool LandmarksFading() const;
  // The route highlight's blend fades in.
  bool HighlightFading() const;
  // A screen annotation blooms or shrivels.
  bool ScreenAnnotationsBlooming() const;
  // The view draws the vehicle: its kind is shown and in the render order.
  bool DrawsVehicle() const;
  // The view draws accuracy rings that have not reached their radius
  // (KxMapAccuracyRings::Settled).
  bool AccuracyRingsMoving() const;
  // The vehicle's smoothing has not arrived (KxMapVehicle::IsSettled) where
  // it can change the picture: range rings still growing or shrinking shade
  // the whole view, the danger cone moves with the drawn vehicle, and else
  // the vehicle drawn on its way to the fix, its accuracy circle and a
  // margin for its model meet the view.
  bool VehicleMoving(double still) const;

  mutable std::mutex m_sceneMutex;
  bool m_enabled = true;
  std::shared_ptr<KxMapConf> m_conf;
  std::shared_ptr<KxMapTextureLoader> m_textureLoader;
  std::shared_ptr<KxMapTileCache> m_tileCache;
  KxMapConfHandle<double> m_artificialTime;
  KxMapConfHandle<double> m_sunriseSunsetTurbidity;
  KxMapConfHandle<double> m_dayTurbidity;
  KxMapConfHandle<double> m_nightTurbidity;
  KxMapConfHandle<double> m_turbidityPerSunElevation;
  KxMapConfHandle<double> m_skyAlphaScale;
  KxMapConfHandle<std::string> m_groundColor;
  KxMapConfHandle<double> m_trafficFlowZoomUpperBound;
  KxMapConfHandle<double> m_trafficIncidentZoomUpperBound;
  KxMapConfHandle<std::string> m_fogColorMultiplier;
  KxMapConfHandle<double> m_fogColorRatio;
  KxMapConfHandle<double> m_fogBeginMultiplier;
  KxMapConfHandle<double> m_fogEndMultiplier;
  std::deque<std::shared_ptr<std::vector<char>>> m_jsonQueue;
  int m_x;
  int m_y;
  unsigned m_width;
  unsigned m_height;
  float m_dpi;
  std::shared_ptr<KxMapTileRouteProxy> m_tileRouteProxy;
  std::shared_ptr<IKxMapRouteProxy> m_routeProxy;
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapStyleParamsFactory> m_styleFactory;
  std::shared_ptr<KxMapCameraManager> m_cameraManager;
  std::shared_ptr<KxMapVehicle> m_vehicle;
  std::shared_ptr<KxMapScale> m_scale;
  // Set by ClearLabelData for the rest of the frame.
  bool m_labelsJustCleared = false;
  std::shared_ptr<KxMapPreethamSkyDome> m_skyDome;
  std::shared_ptr<KxMapEphemeris> m_ephemeris;
  std::shared_ptr<KxMapScreenText> m_screenText;
  KxMapAnnotation2DLayers m_annotation2DLayers;
  KxMapAnnotation3DLayers m_annotation3DLayers;
  KxMapAnnotationModelLayers m_annotationModelLayers;
  KxMapAnnotationScreenLayers m_annotationScreenLayers;
  KxMapAnnotationScreenEntries m_annotationScreenEntries;
  KxMapAnnotationBillboardLabelLayers m_annotationBillboardLabelLayers;
  std::array<KxMapConfHandle<bool>, IKxMapEngine::eParameterBool_Count> m_boolParams;
  std::array<KxMapConfHandle<double>, IKxMapEngine::eParameterDouble_Count> m_doubleParams;
  std::shared_ptr<KxMapBreadcrumbTrail> m_breadcrumbTrail;
  std::shared_ptr<KxMapAnnotationUtils> m_annotationUtils;
  bool m_hasOptimalTileSet = false;
  // The tile set is optimal and the declutter's road names stand where the
  // vehicle stands: what the declutter took as a settled scene this frame.
  bool m_placementSettled = false;
  bool m_hasOptimalTrafficHighlightSet = false;
  IKxMapEngine::EngineState m_latchedState;
  // Changes noted, taken by the frame, and in the latched state: a count
  // each, under m_stateMutex.
  uint64_t m_changesNoted = 0;
  uint64_t m_changesTaken = 0;
  uint64_t m_changesLatched = 0;
  // View documents taken from the queue that the latched state lacks.
  bool m_documentsUnlatched = false;
  std::function<void()> m_latchHook;
  // Taken after m_jsonMutex when both are held.
  mutable std::mutex m_stateMutex;
  mutable std::mutex m_jsonMutex;
  time_t m_lastSkyUpdate = 0;
  std::optional<time_t> m_fixedSkyTime;
  // Seconds the artificial time has added to the sky clock; 64-bit, since
  // it grows every frame.
  int64_t m_artificialTimeOffset = 0;
  std::shared_ptr<KxMapStatisticsGraphs> m_statisticsGraphs;
  Kx::openGLMap::ModelVBOBaker m_modelBaker;
  std::list<std::weak_ptr<Kx::openGLMap::ModelVBODeliverable>> m_shapeModelBuffers;
  unsigned m_updatesPerSecond = 0;
  KxMapConfHandle<bool> m_showDebugInfo;
  // The camera's height: the ground under the look-at point, with a change
  // of the ground itself eased in.
  KxMapTimedEase m_elevationEase;
  // Where the camera's height last followed the ground.
  std::optional<Kx::math::Point3<double>> m_groundPlace;
  // The height the view document gives the look-at point
  // ("view.default_alt", read at construction): the camera's over no drawn
  // ground, as a view made there stands.
  double m_documentHeight = 0.0;
  // The camera's height changed in this frame's update.
  bool m_elevationMoved = false;
  // The vehicle's fix stands on ground the view drew (KeepVehicleOnGround).
  bool m_vehicleOnGround = false;
  // The height the host's last fix gave (0 before any): the vehicle's where
  // no ground is drawn at all.
  double m_fixHeight = 0.0;
  // The configuration's document revision the sky was computed at.
  uint64_t m_documentRevision = 0;
  ViewShowConfig m_showConfig;
  ViewBehaviorConfig m_behaviorConfig;
  std::shared_ptr<RenderPackageQueue> m_renderQueue;
  KxMapRenderSetMap m_renderSets;
  double m_roadRenderSetBytes = 0;
  std::shared_ptr<KxMapTexture> m_arrowHeadTexture;
  std::shared_ptr<KxMapTexture> m_arrowTexture;
  std::shared_ptr<KxMapTexture> m_labelLineTexture;
  std::shared_ptr<KxMapViewingAlgorithm> m_viewingAlgorithm;
  std::shared_ptr<KxMapLandmarkRenderer> m_landmarkRenderer;
  // The tile cache's burials this view has followed.
  uint64_t m_burialsSeen = 0;
  // "view.defaults.show_poi" as the documents said it last.
  std::optional<bool> m_documentShowsPoi;
  std::deque<KxMapCRC> m_edgeDrawGroups;
  std::deque<KxMapCRC> m_routeDrawGroups;
  std::shared_ptr<KxMapCullRenderInstructions> m_cullRenderInstructions;
  std::vector<KxRenderable::eRenderable> m_renderOrder;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<KxMapBaseCullSystem> m_cullSystem;
  KxMapPulseAnimation m_pulser;
  KxMapTextureAnimation m_textureAnimator;
  KxMapBlendAnimation m_blendAnimator;
  // A route of the highlighted name is there.
  bool m_routeHighlighted = false;
  // The name the host last highlighted, until it unhighlights.
  std::optional<std::string> m_routeHighlightName;
  IKxMapEngine::eHighlightMethod m_routeHighlightMethod = IKxMapEngine::eHighlightMethod_RouteOnly;
  float m_trafficBlend = 0.0f;
  KxMapConfHandle<double> m_trafficDataBlendRate;
  KxMapCanvasFBO m_fbo;
  KxMapSceneCompleteness m_completeness;
};

// Writes the show key of a raster mode; nothing for NONE.
void SetRasterConfig(KxMapConf& conf, IKxMapEngine::eRasterEnable type, bool value);
// The sky's turbidity for a sun elevation as the ephemeris gives it (0 or
// negative while the sun is up): from the sunrise value toward the day value
// while the sun rises and toward the night value below the horizon, by
// perElevation a whole radian of elevation, never past the target.
double KxMapSkyTurbidity(double sunriseSunset, double day, double night, double perElevation,
                         double sunElevation);
// The GPU bytes of the tiles of a render set; 0 for none.
unsigned CountBytesInRenderSet(const std::shared_ptr<KxMapRenderSet>& renderSet);
// 1 / dt as whole updates per second; the largest value for 0, a tiny or a
// non-finite step.
unsigned KxMapUpdatesPerSecond(float dt);
