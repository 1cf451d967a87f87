#pragma once
// The engine behind IKxMapEngine: its views, shared services and the
// components it builds at creation, in a fixed order.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Engine/KxImpl.h"
#include "RenderEngine/Engine/KxMapHostVehicle.h"
#include "RenderEngine/Engine/KxMapTileFactory.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Proxy/KxMapRouteMarks.h"
#include "foundation/LogLevel.h"

class KxMapAnnotationUtils;
class KxMapCanvas;
class KxMapConf;
class KxMapFBO;
class KxMapGlyphServer;
class KxMapGraveyard;
class KxMapInternalProxyFactory;
class KxMapModel;
class KxMapQueuedConf;
class KxMapRenderPackage;
class KxMapRenderer;
class KxMapRendererPack;
class KxMapShaderPack;
class KxMapTexture;
class KxMapTextureLoader;
class KxMapTileCache;
namespace Kx {
namespace openGLMap {
class Model;
}
}  // namespace Kx

// The private parts of the content handles: each refers to its content
// weakly, so a handle never keeps content alive; an empty reference stands
// for content that never loaded or has gone.
struct GraphicIdPrivate {
  std::weak_ptr<KxMapTexture> texture;
};
struct ModelIdPrivate {
  std::weak_ptr<KxMapModel> model;
};
struct KxModelIdPrivate {
  std::weak_ptr<Kx::openGLMap::Model> model;
};

class KxMapEngine : public IKxMapEngine {
 public:
  // A view configuration's handle, around a KxMapViewConfSlot.
  struct ConfImpl {
    // The built-in view defaults.
    static std::shared_ptr<Conf> Make();
    // A configuration made elsewhere, which the handle keeps.
    static std::shared_ptr<Conf> Make(const std::shared_ptr<KxMapConf>& conf);
    // The handle's configuration (KxMapViewConfSlot::Open); empty for an
    // empty handle.
    static std::shared_ptr<KxMapConf> Open(const std::shared_ptr<Conf>& handle);
  };
  // The private part of the engine configuration's handle.
  using EngineConfImpl = KxImpl<EngineConf, std::shared_ptr<KxMapQueuedConf>>;
  using GraphicImpl = KxImpl<Graphic, std::shared_ptr<GraphicIdPrivate>>;
  using ModelImpl = KxImpl<Model, std::shared_ptr<ModelIdPrivate>>;
  using KxModelImpl = KxImpl<KxModel, std::shared_ptr<KxModelIdPrivate>>;
  using RenderPackageQueue = KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>;

  // One render-buffer object; copies share the frame buffer and texture.
  struct KxMapRBO {
    // The states GetRenderBufferObjectStatus reports; None is never stored.
    enum eStatus : int {
      eStatus_None = 0,
      eStatus_Created = 1,  // the texture is loading; no frame buffer yet
      eStatus_Ready = 2,
      eStatus_BindRequested = 3,
      eStatus_Bound = 4,
      eStatus_UnbindRequested = 5,
    };
    std::shared_ptr<KxMapFBO> m_fbo;          // made at the first processing
    std::shared_ptr<KxMapTexture> m_texture;  // the colour target
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int m_status = eStatus_None;
  };

  // The version byte of binary parameter blobs.
  static constexpr uint8_t BINARY_DATA_VERSION = 1;
  // Bytes of a blob's header.
  static constexpr size_t s_binaryHeaderSize = 8;

  // What engine creation builds the engine on.
  struct EngineConfiguration {
    std::shared_ptr<KxMapConf> conf;
    // The Mercator table size in kilobytes when the configuration names one,
    // already bounded; the caller builds the table before any view exists.
    std::optional<unsigned> mercatorTableSizeKb;
  };

  // Largest Mercator table engine creation builds, in kilobytes.
  static constexpr unsigned s_maxMercatorTableSizeKb = 4096;
  // Tile ids assume a power-of-two base tile size no larger than the grid.
  static constexpr uint32_t s_maxBaseTileSize = 1u << 25;

  // The configuration must have passed CheckConfiguration; only
  // CreateMapEngine constructs engines.
  KxMapEngine(std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<IKxMapProxyFactory>& proxyFactory, const std::shared_ptr<KxMapConf>& conf);
  ~KxMapEngine() override;
  KxMapEngine(const KxMapEngine&) = delete;
  KxMapEngine& operator=(const KxMapEngine&) = delete;

  // IKxMapEngine::CreateMapEngine: the configuration, the Mercator table,
  // then the engine; empty, with an error, when the factory is empty or the
  // configuration fails CheckConfiguration.
  static std::shared_ptr<IKxMapEngine> Create(std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                              const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                                              const std::shared_ptr<EngineConf>& conf);
  // The configuration steps of engine creation: applies the handle's queued
  // documents through the factory's resource proxy and chooses the queued
  // configuration, or a fresh built-in one when the last named file was not
  // delivered. Without a handle the fresh one is used.
  static EngineConfiguration ChooseEngineConfiguration(const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                                                       const std::shared_ptr<EngineConf>& conf);
  // "mercator_table_size_kb" as an unsigned size, when present. A negative or
  // NaN value gives 0 (no table) and a value above the bound gives the bound,
  // each with a log line.
  static std::optional<unsigned> MercatorTableSizeKb(const KxMapConf& conf);
  // Whether the engine can be built on the configuration: every key the
  // engine reads is there with its type, and the base tile size is a power of
  // two from 1 to 2^25. Logs an error naming each key that fails.
  static bool CheckConfiguration(const KxMapConf& conf);
  // A "network" retry key as whole seconds, when present: a value that is not
  // finite is ignored, others are clamped to 0 .. 2147483647, with a warning.
  static std::optional<int> RetrySeconds(const KxMapConf& conf, const char* key);
  // The level "debug.logger.default_logging_level_debug" sets every topic to:
  // truncated, above 4 as 4; NaN and negative values as 0, with a warning.
  static Kx::Foundation::LogLevel DefaultLoggingLevel(double level);

  // Replaces the blob's contents with the header of a blob of that type.
  static void PrepareBinaryHeader(eParameterBinary type, std::vector<unsigned char>& blob);
  // The first payload byte when the blob starts with a valid header of that
  // type; the blob's end otherwise, which a header alone also gives.
  static std::vector<unsigned char>::const_iterator VerifyBinaryHeader(eParameterBinary type,
                                                                       const std::vector<unsigned char>& blob);

  bool Notify(const View* view, eEvent event) override;
  void RequestTileAnnotations(eKxMapLayer layer) override;
  bool RequestTileAnnotations(const View* view, eKxMapLayer layer) override;
  void EnableRasterType(const View* view, eRasterEnable type) override;
  bool SetBool(const View* view, eParameterBool parameter, bool value) override;
  bool SetDouble(const View* view, eParameterDouble parameter, double value) override;
  bool SetDoubleArray(const View* view, eParameterDouble parameter,
                      const std::vector<std::pair<int, double>>& values) override;
  bool SetStringList(const View* view, eParameterString parameter, const std::vector<std::string>& values) override;
  bool GetBool(const View* view, eParameterBool parameter, bool& out) const override;
  bool GetDouble(const View* view, eParameterDouble parameter, double& out) const override;
  bool GetDoubleArray(const View* view, eParameterDouble parameter,
                      std::vector<std::pair<int, double>>& out) override;
  bool SetBinary(const View* view, eParameterBinary type, const std::vector<unsigned char>& blob) override;
  bool GetBinary(const View* view, eParameterBinary type, std::vector<unsigned char>& out) override;
  bool SetTransitionTime(const View* view, float seconds) override;

  const RenderBufferObject* CreateRenderBufferObject(unsigned width, unsigned height) override;
  bool DeleteRenderBufferObject(const RenderBufferObject* object) override;
  bool BindRenderBufferObject(const RenderBufferObject* object) override;
  bool UnBindRenderBufferObject(const RenderBufferObject* object) override;
  int GetRenderBufferObjectStatus(const RenderBufferObject* object) const override;
  KxBitmap GetBitmapSnapshot(int x, int y, unsigned width, unsigned height) const override;

  using IKxMapEngine::AddConfig;
  std::shared_ptr<Conf> GetDefaultConfig() const override;
  bool AddConfig(const std::shared_ptr<Conf>& conf, const std::string& name) override;
  bool AddConfig(const std::shared_ptr<Conf>& conf, const std::vector<char>& json) override;
  unsigned int GetBaseTileSize() const override;
  void SetProxyFactory(const std::shared_ptr<IKxMapProxyFactory>& factory) override;
  void SetTerrainGridResolution(eTerrainGridResolution resolution) override;

  const View* CreateView(const std::shared_ptr<Conf>& conf, unsigned x, unsigned y, unsigned width, unsigned height,
                         float dpiNumerator, float dpiDenominator) override;
  const View* CreateView(const std::shared_ptr<Conf>& conf, float zoom, unsigned x, unsigned y, unsigned width,
                         unsigned height, float dpiNumerator, float dpiDenominator) override;
  bool DeleteView(const View* view) override;
  bool ResizeView(const View* view, int x, int y, unsigned width, unsigned height) override;
  bool ResizeView(const View* view, int x, int y, unsigned width, unsigned height, float dpiNumerator,
                  float dpiDenominator) override;
  bool EnableView(const View* view) override;
  bool DisableView(const View* view) override;

  void UpdateAndRenderAndBuild(float dt) override;
  void UpdateAndRender(float dt) override;
  void Build() override;
  void Update(float dt) override;
  void Render() override;
  void Render(const View* view) override;
  void Update(const View* view, float dt) override;
  void UpdateAndRender(const View* view, float dt) override;
  void UpdateAndRenderAndBuild(const View* view, float dt) override;
  void Build(const View* view) override;

  bool HandleTouchEvent(const View* view, eTouchEvent event, unsigned x, unsigned y, float zoomValue) override;
  bool HandleTouchEvent(const View* view, unsigned long long time, eTouchEvent event, int x, int y,
                        float zoomValue) override;
  bool HandleMultiTouchEvent(const View* view, unsigned long long time, eTouchEvent event,
                             const Kx::math::Point2<float>& first, const Kx::math::Point2<float>& second) override;
  bool SetInteractionMode(const View* view, eInteractionMode mode) override;
  eInteractionMode GetInteractionMode(const View* view) const override;
  bool SetMultiTouchMode(const View* view, eMultiTouchMode mode) override;
  eMultiTouchMode GetMultiTouchMode(const View* view) const override;
  bool SetRenderingMode(const View* view, eRenderingMode mode) override;
  eRenderingMode GetRenderingMode(const View* view) const override;
  void SetOrientation(const View* view, eOrientation orientation) override;
  eOrientation GetOrientation(const View* view) const override;
  bool LookAt(const View* view, double latitude, double longitude, float heading) override;
  bool SetZoomLevel(const View* view, float zoom) override;
  bool SetZoomLevel(const View* view, float zoom, unsigned x, unsigned y, double& latitude,
                    double& longitude) override;
  float GetZoomLevel(const View* view) override;
  bool BeginSmoothZoomIn(const View* view) override;
  bool BeginSmoothZoomOut(const View* view) override;
  bool EndSmoothZoom(const View* view) override;
  bool ShowRegion(const View* view, double latitude1, double longitude1, double latitude2, double longitude2,
                  unsigned x, unsigned y, unsigned width, unsigned height) override;
  bool CalcRegion(const View* view, double latitude1, double longitude1, double latitude2, double longitude2,
                  unsigned x, unsigned y, unsigned width, unsigned height, float& zoom, double& latitude,
                  double& longitude, bool fitSides) override;
  void GetEngineState(std::map<const View*, EngineState>& states) override;
  bool GetViewState(const View* view, EngineState& state) override;
  std::vector<AnnotationSearchResult> GetNearest(const View* view, unsigned x, unsigned y, float radius) override;
  std::optional<Kx::math::LatLonHeight> GetLatLon(const View* view, unsigned x, unsigned y) override;
  std::optional<Kx::math::Point2<float>> WorldToViewport(const View* view,
                                                          const Kx::math::LatLonHeight& point) const override;

  void SetVehiclePosition(double latitude, double longitude, float heading, unsigned accuracy) override;
  void SetVehiclePosition(const Kx::math::LatLonHeight& position, double heading, unsigned accuracy,
                          const Kx::math::LatLonHeight& ahead, const Kx::math::LatLonHeight& behind) override;
  void SetVehicleRangeRadius(double inner, double outer) override;
  void SetGPSAccuracyAnimation(bool enabled, double radius) override;
  void SetRoutePositionAheadOfVehicle(const std::string& route, unsigned segment, unsigned edge,
                                      unsigned point) override;
  void ReloadRoute(const View* view, const std::string& name) override;
  bool EnableRoute(const View* view, const std::string& name) override;
  bool DisableRoute(const View* view, const std::string& name) override;
  bool EnableAllRoutes(const View* view) override;
  bool DisableAllRoutes(const View* view) override;
  bool HighlightRoute(const View* view, const std::string& name, eHighlightMethod method) override;
  bool UnhighlightRoute(const View* view) override;
  bool ReorderRoutes(const View* view, const std::list<std::string>& names) override;
  void PanAlongRoute(const View* view, const std::string& name) override;
  bool ShowRegionForRoutes(const View* view, const std::set<std::string>& names, unsigned x, unsigned y,
                           unsigned width, unsigned height) override;
  bool ShowRegionForRoutes(const View* view, const std::list<std::string>& names, unsigned x, unsigned y,
                           unsigned width, unsigned height) override;
  bool EnableTurnArrow(const View* view, int index) override;
  bool EnableTurnArrow(const View* view, const std::string& name, int index) override;
  bool DisableTurnArrow(const View* view, int index) override;
  bool DisableTurnArrow(const View* view, const std::string& name, int index) override;
  bool DisableAllTurnArrows(const View* view) override;

  std::shared_ptr<Graphic> AddAnnotationGraphic(const unsigned char* pixels, unsigned width,
                                                unsigned height) override;
  std::shared_ptr<Graphic> AddAnnotationGraphic(KxByteArray data, unsigned size, unsigned width, unsigned height,
                                                Kx::Graphics::eColorFormat format) override;
  std::shared_ptr<Graphic> AddAnnotationGraphic(const std::string& name) override;
  bool RemoveAnnotationGraphic(std::shared_ptr<Graphic> graphic) override;
  std::shared_ptr<KxModel> AddModel(const std::shared_ptr<Kx::openGLMap::Model>& model) override;
  bool RemoveModel(const std::shared_ptr<KxModel>& model) override;
  const KxCanvasModel* AddModelInstance(const View* view, std::shared_ptr<KxModel> model) override;
  bool RemoveModelInstance(const View* view, const KxCanvasModel* instance) override;
  bool SetModelAlphaValue(const std::shared_ptr<KxModel>& model, unsigned char alpha) override;
  std::shared_ptr<Model> AddModel(const unsigned char* data, unsigned size) override;
  std::shared_ptr<Model> AddModel(const std::string& source) override;
  bool RemoveModel(const std::shared_ptr<Model>& model) override;
  using IKxMapEngine::AddModelAnnotation;
  const Annotation* AddModelAnnotation(const View* view, eKxMapLayer layer, std::shared_ptr<Model> model, double x,
                                       double y, double z, const std::shared_ptr<const Pickable>& pickable) override;
  const Annotation* Add2DAnnotation(const View* view, eKxMapLayer layer, std::shared_ptr<Graphic> graphic,
                                    unsigned x, unsigned y, unsigned width, unsigned height) override;
  const Annotation* Add2DAnnotation(const View* view, eKxMapLayer layer, std::shared_ptr<Graphic> graphic,
                                    unsigned x, unsigned y, unsigned width, unsigned height, float left,
                                    float bottom, float right, float top) override;
  KxMapArrowParams GetDefaultArrowParams(const View* view, const std::string& style) const override;
  KxMapAnnotationParams GetDefaultAnnotationParams(const View* view, const std::string& style) const override;
  KxMapBillboardParams GetDefaultBillboardParams(const View* view, const std::string& style) const override;
  const Annotation* CreateAnnotation(const View* view, const KxMapAnnotationParams& params,
                                     const std::shared_ptr<Graphic>& graphic,
                                     const std::shared_ptr<const Pickable>& pickable) override;
  const Annotation* CreateAnnotation(const View* view, const KxMapBillboardParams& params,
                                     const std::shared_ptr<const Pickable>& pickable) override;
  bool RemoveAnnotation(const View* view, const Annotation* annotation) override;
  void SetAnnotationLocation(const Annotation* annotation, double latitude, double longitude,
                             double height) override;
  bool EnableAnnotation(const Annotation* annotation) override;
  bool DisableAnnotation(const Annotation* annotation) override;
  bool HideAnnotation(const Annotation* annotation) override;
  bool UnhideAnnotation(const Annotation* annotation) override;
  bool EnableAnnotation(const View* view, unsigned long long id) override;
  bool DisableAnnotation(const View* view, unsigned long long id) override;
  bool HideAnnotation(const View* view, unsigned long long id) override;
  bool UnhideAnnotation(const View* view, unsigned long long id) override;
  void ClearAnnotationLayer(const View* view, eKxMapLayer layer) override;
  bool EnableAnnotationLayer(const View* view, eKxMapLayer layer) override;
  bool DisableAnnotationLayer(const View* view, eKxMapLayer layer) override;
  bool EnableAnnotationByGroup(const View* view, const std::string& group) override;
  bool DisableAnnotationByGroup(const View* view, const std::string& group) override;
  bool Bloom(const View* view, const std::list<const Annotation*>& annotations, float radius) override;
  bool Shrivel(const View* view, const std::list<const Annotation*>& annotations) override;
  bool UpdateAnnotation(const View* view,
                        const std::map<unsigned long long, KxMapAnnotationParams>& params) override;
  // Queued on every view (the handle does not name its view); each moves
  // the 2D annotation when it exists. Always true.
  virtual bool Reposition2DAnnotation(const Annotation* annotation, unsigned x, unsigned y, unsigned width,
                                      unsigned height);

  // The texture behind a graphic handle; empty for an empty, foreign or
  // expired one.
  static std::shared_ptr<KxMapTexture> GraphicTexture(const std::shared_ptr<Graphic>& graphic);
  // The engine's registry of annotation handles.
  const std::shared_ptr<KxMapAnnotationUtils>& AnnotationUtils() const { return m_annotationUtils; }
  // Registered content, for tests and tools.
  size_t GraphicCount();
  size_t ModelCount();

  // Empties the views; each canvas goes when its last other owner lets go.
  void Release();

  // The canvas of a view; empty, with an error, when there is no such view.
  std::shared_ptr<KxMapCanvas> ViewIdToCanvas(const View* view) const;
  // The same for a caller that holds the view lock.
  std::shared_ptr<KxMapCanvas> FindCanvas(const View* view) const;
  // The view that owns the canvas, or null.
  const View* CanvasToViewId(const std::shared_ptr<KxMapCanvas>& canvas) const;
  // What a queued call changes: its view alone, or also what every view of
  // the view's configuration shows (its keys, tiles, routes, annotations).
  enum class CallReach { View, Configuration };
  // Queues a call for the next frame. A call for a canvas whose view is
  // gone is dropped. Deleting the view drops the view's calls that wait,
  // but those that reach its configuration still run, for the views that
  // remain.
  void AddFunctionToEventQueue(const std::shared_ptr<KxMapCanvas>& canvas, const std::function<void()>& call,
                               CallReach reach = CallReach::View);
  // Runs the calls queued since the last frame, every view's, in the order
  // they were queued, whichever views they were made on: calls on what the
  // views of a configuration share take effect as the host made them. Each
  // frame runs it, all views' or one view's, so a view that is not drawn
  // holds back no call.
  void ProcessEventQueue();
  // The same, for a frame of dt seconds: the host's vehicle counts the
  // frame's time after the calls it runs, as the views' vehicles do.
  void ProcessEventQueue(float dt);
  // Delivers render packages up to the frame's vertex budget.
  void PumpEngine();
  // Has every view clear its label data when the glyph atlas first runs
  // short of free slots, once every view's tiles are in and built
  // (ViewsBuilt), or at once when the host asks for it; after that a shortage
  // clears again only when that would bring back what a view misses
  // (GlyphRecoveryHelps), at most once every kGlyphRecoverySeconds of the
  // host's frames' time: a
  // view that needs nearly every cell, or more cells than the atlas has,
  // keeps the labels that fit, and settles. Before that, while labels a
  // view shows are refused cells, tiles no view shows give back their label
  // glyphs, however many cells are free.
  void CheckGlyphSlotCount(int freeSlots);
  static constexpr double kGlyphRecoverySeconds = 1.0;
  // A view's scale label waits for cells the atlas has none of, or a view's
  // tiles miss labels refused cells while tiles no view shows hold label
  // glyphs.
  bool GlyphRecoveryHelps();
  // Every view's tiles are in and built (KxMapCanvas::TilesInViewBuilt).
  bool ViewsBuilt();

  // Frames counted so far.
  uint64_t FrameCounter() const { return m_frameCounter; }
  // The engine's own reasons no view's picture can be final, whatever the
  // views report: a program the frames drew with did not build, the last
  // frame ran on a thread without the GL context, the glyph atlas is not
  // yet whole again in a new GL context, the last frame met an object of
  // another context, a glyph clear that changes what the views show waits
  // for its frame, labels refused cells are to ask again for those just
  // given back, or a service's new address waits for its frame. The states
  // the host reads then say the scene is not complete.
  bool PictureCannotBeFinal() const {
    return m_programsFailed || m_frameWithoutContext || m_glyphRecoveryDue || m_idleLabelGlyphsReleased ||
           m_contextRestoring || m_foreignObjectsMet || ServiceAddressesMoved();
  }
  // The host gave a vector, traffic or landmark service a new address that no frame
  // has taken yet: the next reloads that kind on every view's tiles.
  bool ServiceAddressesMoved() const;
  // The tile caches kept for view configurations, views or not.
  size_t TileCacheCount() const;
  // Runs, in CreateView, once the view's canvas is made and before the view
  // is registered (tests: a host call made in that gap).
  void SetViewMadeHook(std::function<void()> hook) { m_viewMadeHook = std::move(hook); }

  // The shared services the engine built, for the parts that work with them.
  const std::shared_ptr<KxMapTextureLoader>& GetTextureLoader() const { return m_textureLoader; }
  const std::shared_ptr<RenderPackageQueue>& GetRenderPackageQueue() const { return m_renderPackages; }
  const std::shared_ptr<KxMapGraveyard>& GetGraveyard() const { return m_graveyard; }
  const std::shared_ptr<KxMapGlyphServer>& GetGlyphServer() const { return m_glyphServer; }
  const std::shared_ptr<KxMapShaderPack>& GetShaderPack() const { return m_shaderPack; }
  const std::shared_ptr<KxMapRendererPack>& GetRendererPack() const { return m_rendererPack; }
  const std::shared_ptr<KxMapRenderer>& GetRenderer() const { return m_renderer; }
  const KxMapTileFactory& GetTileFactory() const { return m_tileFactory; }
  // The default, moon, scale-bar and scale-bar halo textures, loading or loaded.
  std::vector<std::shared_ptr<KxMapTexture>> GetGlobalTextures() const;

 private:
  // Every view's own build step (deliveries of its tiles' data).
  void BuildViews();
  // The tile factory's build: the tile requests the views made go to their
  // sources, once for each Update, whichever build call (all views or one)
  // comes first after it, on whatever thread.
  void BuildTiles();
  // Withdraws or cancels every data request the engine still has at its
  // data sources, route replays included, and waits (a bounded while) until
  // the sources have let go of them and of all they hold.
  void DrainRequests();
  // A view configuration's tile cache, with the host's handle to it: once
  // the handle is gone and no view uses the cache, nothing can use it again.
  struct TileCacheEntry {
    std::weak_ptr<Conf> handle;
    std::shared_ptr<KxMapTileCache> cache;
  };
  using TileCacheMap =
      std::map<std::weak_ptr<KxMapConf>, TileCacheEntry, std::owner_less<std::weak_ptr<KxMapConf>>>;
  // A queued call with its place among the calls of every view, and the
  // camera transition time in force when the host made it.
  struct QueuedCall {
    uint64_t sequence = 0;
    std::shared_ptr<KxMapCanvas> canvas;
    std::function<void()> call;
    CallReach reach = CallReach::View;
    double transitionTime = 0.0;
  };
  using EventQueue = KxThreadSafeQueue<QueuedCall>;

  const View* CreateView(const std::shared_ptr<Conf>& conf, const std::optional<float>& zoom, unsigned x,
                         unsigned y, unsigned width, unsigned height, float dpiNumerator, float dpiDenominator);
  // The next view handle; the caller holds the view-creation lock.
  const View* CreateViewId();
  // The tile cache of the configuration behind the handle, made when it has
  // none; the caller holds the view-creation lock.
  std::shared_ptr<KxMapTileCache> TileCacheFor(const std::shared_ptr<Conf>& handle,
                                               const std::shared_ptr<KxMapConf>& conf);
  // Buries the tiles of caches whose handle is gone and that no view uses;
  // the caller holds the view-creation lock.
  void DropUnusedTileCaches();
  // Appends the call to the view's queue and marks the view; the caller
  // holds m_eventQueueLock.
  void PushCall(EventQueue& queue, const std::shared_ptr<KxMapCanvas>& canvas, const std::function<void()>& call,
                CallReach reach);
  // Queues a call of the canvas member on every view.
  void QueueOnEveryView(const std::function<void(KxMapCanvas&)>& call);
  // Queues a vehicle call on every view, and makes it of the host's
  // vehicle, which views made later take over: together, so that a view
  // made meanwhile gets the call one way or the other, never twice.
  void QueueVehicleCall(const std::function<void(KxMapHostVehicle&)>& record,
                        const std::function<void(KxMapCanvas&)>& call);
  // Appends the call to every view's queue; the caller holds
  // m_eventQueueLock.
  void PushOnEveryView(const std::function<void(KxMapCanvas&)>& call);
  // Runs the calls queued since the last frame; with a frame time, the
  // host's vehicle counts it once they are taken.
  void RunEventQueue(const std::optional<float>& frameTime);
  // Queues a call of the canvas member on the view; false when there is no
  // such view.
  bool QueueOnView(const View* view, const std::function<void(KxMapCanvas&)>& call);
  // The same for a call that changes what the views of the view's
  // configuration share (its keys, its tiles): each of them is marked, and
  // the call runs though the view is deleted before the next frame.
  bool QueueOnViewAndItsSharers(const View* view, const std::function<void(KxMapCanvas&)>& call);
  // Marks the views whose picture a call changed at once, or will change
  // when its queued part runs: the state each reports is not complete until
  // a frame has drawn the change. Called once the change is made, so that
  // no frame that missed it can latch it as drawn.
  void NotePictureChange(const std::function<bool(const KxMapCanvas&)>& changes);
  void NotePictureChangeOfConfiguration(const std::shared_ptr<KxMapConf>& configuration);
  void NotePictureChangeOfEveryView();
  // The result of a parameter setter of the canvas, once its views are marked.
  bool NotedParameterChange(const KxMapCanvas& canvas, bool result);
  // Whether a call by annotation handle reached an annotation, once every
  // view is marked when it did.
  bool NotedHandleChange(bool reached);
  // The graphic handle of a texture the loader returned, registering it;
  // an empty handle for none.
  std::shared_ptr<Graphic> RegisterGraphic(const std::shared_ptr<KxMapTexture>& texture);
  // The model behind a handle; empty for an empty, foreign or expired one.
  static std::shared_ptr<KxMapModel> OpenModel(const std::shared_ptr<Model>& model);
  static std::shared_ptr<Kx::openGLMap::Model> OpenModel(const std::shared_ptr<KxModel>& model);
  // Queues the resolved screen annotations' bloom or shrivel; logs the
  // handles that named none.
  bool QueueBloom(const View* view, const std::list<const Annotation*>& annotations,
                  const std::optional<float>& radius);
  // Queues a mode setter after checking, under the view lock, that the view
  // was not deleted since the caller looked it up.
  bool QueueModeSetter(const View* view, const std::function<void(KxMapCanvas&)>& call);
  // The steps of Render(view) after the look-up; an empty canvas is not drawn.
  void RenderCanvas(const std::shared_ptr<KxMapCanvas>& canvas);
  // Rendering thread, before drawing: the device's state is all marked
  // changed, deleted render-buffer objects are released, then the graveyard
  // is pruned and pending textures upload.
  void PrepareFrame();
  // Drops the tile annotation icons waiting on the render-package queue;
  // the other packages keep their order.
  void ClearPendingAnnotations();
  // The next render-buffer handle; the caller holds the render-buffer lock.
  const RenderBufferObject* CreateRBOId();
  // Rendering thread: moves every render-buffer object on by one step.
  void ProcessRenderBufferObject();
  // Rendering thread: unbinds each deleted object that is still bound, which
  // gives back the binding saved when it was bound, then hands its frame
  // buffer and texture to the graveyard.
  void ReleaseDeletedRenderBufferObjects();
  // Rendering thread, at the start of a frame: a vector, traffic or landmark service
  // whose address the host set or changed since the last frame has that
  // kind reloaded on every view's tiles (traffic of an emptied address
  // settles as off).
  void ReloadServicesAtNewAddresses();
  // A time step the frame can use: a negative, NaN or infinite one is 0,
  // with a warning.
  static float CheckedTimeStep(float dt);
  // Whether the frame call may touch the GPU: false, with one error until a
  // frame has the context again, when no GL context is current on the
  // calling thread. Such a frame is skipped whole, so nothing is uploaded
  // into no context and marked done. A context other than the one the
  // engine's objects were made in is taken up: the engine builds again in it
  // (RebuildInCurrentContext).
  bool FrameHasContext(const char* frame);
  // Rendering thread, the device drawing in a new GL context: every GL name
  // of the old one is let go (to that context's graveyard, or forgotten with
  // it), and what the views draw is made again here: programs and frame
  // buffers at their next use, textures and the glyph atlas from what they
  // were loaded from, overlays from their kept geometry, and the tiles from
  // their data, loaded again through the caches. One Info line says so.
  void RebuildInCurrentContext(const char* frame);
  // After drawing: notes whether the frame met an object of another context.
  void NoteForeignObjects(uint64_t refusedBefore);
  // After drawing: notes whether a program the frames used did not build,
  // with one error naming each such program.
  void CheckPrograms();
  // The vertex limit as a count, or empty (with one error per bad value)
  // when it is not a number of at least 1.
  std::optional<uint32_t> VertexLimit(const KxMapConfHandle<double>& handle, const char* key,
                                      std::optional<double>& loggedBadValue);

  // Destroyed last, after every member that holds GPU objects: on the
  // thread whose context the device draws in, what they dropped is deleted
  // at once (RenderInterface::ReleaseUnused), not at a frame that may never
  // come; elsewhere it waits for its context's next frame.
  struct DeviceRelease {
    std::shared_ptr<Kx::Graphics::RenderInterface> device;
    ~DeviceRelease();
  };

  // Members in construction order; destruction runs the other way.
  DeviceRelease m_deviceRelease;
  std::map<const View*, std::shared_ptr<KxMapCanvas>> m_views;
  mutable std::shared_mutex m_viewLock;
  uint32_t m_viewCounter = 0;
  std::map<const RenderBufferObject*, KxMapRBO> m_renderBufferObjects;
  // Deleted objects waiting for the rendering thread; under the same lock.
  std::vector<KxMapRBO> m_deletedRenderBufferObjects;
  mutable std::mutex m_renderBufferLock;
  uint32_t m_renderBufferCounter = 0;
  // The engine's switchable view of the host's factory, for its own requests.
  std::shared_ptr<KxMapInternalProxyFactory> m_proxyFactory;
  std::shared_ptr<KxMapTextureLoader> m_textureLoader;
  std::shared_ptr<RenderPackageQueue> m_renderPackages;
  std::shared_ptr<KxMapAnnotationUtils> m_annotationUtils;
  // The strong references behind the host's Graphic, KxModel and Model handles.
  std::set<std::shared_ptr<KxMapTexture>> m_graphics;
  std::mutex m_graphicsLock;
  std::set<std::shared_ptr<Kx::openGLMap::Model>> m_shapeModels;
  std::mutex m_shapeModelsLock;
  std::set<std::shared_ptr<KxMapModel>> m_models;
  // The lives of the model files' requests (KxMapDataRequest::Life), for
  // the end to wait for.
  std::vector<std::weak_ptr<const void>> m_modelLoads;
  std::mutex m_modelsLock;
  std::shared_ptr<KxMapGraveyard> m_graveyard;
  KxMapConfHandle<bool> m_cullFace;  // shared with the renderers and every view
  bool m_precompile;
  uint32_t m_baseTileSize;
  KxMapConfHandle<double> m_maxVertexPerFrame;
  KxMapConfHandle<double> m_maxVertexPerPackage;
  std::shared_ptr<KxMapTexture> m_defaultTexture;
  std::shared_ptr<KxMapTexture> m_moonTexture;
  std::shared_ptr<KxMapTexture> m_scaleBarTexture;
  std::shared_ptr<KxMapTexture> m_scaleBarHaloTexture;
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapShaderPack> m_shaderPack;
  std::shared_ptr<KxMapRendererPack> m_rendererPack;
  KxMapTileFactory m_tileFactory;
  std::shared_ptr<KxMapRenderer> m_renderer;
  // Set by any thread's Notify, read and reset by the frame.
  std::atomic<bool> m_forceGlyphRecovery{false};
  bool m_labelsCleared = false;  // once the first clear was queued
  double m_labelsClearedAt = 0.0;  // the frames' time of the last clear
  // A clear that would change what the views show waits for its frame: no
  // view's picture is final meanwhile. Read by any thread.
  std::atomic<bool> m_glyphRecoveryDue{false};
  // Tiles no view shows gave back their label glyphs at this frame's check.
  std::atomic<bool> m_idleLabelGlyphsReleased{false};
  // An Update ran since the tile factory last built: set by the frames,
  // taken by the build calls, which may run on a thread of their own.
  std::atomic<bool> m_tileRequestsDue{true};
  // One queue per view, made with the view and erased with it.
  std::map<std::shared_ptr<KxMapCanvas>, EventQueue> m_eventQueues;
  // The calls of deleted views that reach their configuration, waiting for
  // the next frame; under m_eventQueueLock.
  std::vector<QueuedCall> m_callsOfDeletedViews;
  // The next call's place in the order the host made the calls; under
  // m_eventQueueLock.
  uint64_t m_nextCallSequence = 0;
  // The host's vehicle as the vehicle calls queued so far leave it; under
  // m_eventQueueLock.
  KxMapHostVehicle m_hostVehicle;
  // The host's marks on its routes for every view, shared by every
  // configuration's route store.
  std::shared_ptr<KxMapRouteMarks> m_routeMarks = std::make_shared<KxMapRouteMarks>();
  // Counts the vehicle calls; under m_eventQueueLock.
  uint64_t m_vehicleCalls = 0;
  std::function<void()> m_viewMadeHook;
  uint64_t m_frameCounter = 0;
  double m_frameSeconds = 0.0;  // the frames' time added up
  TileCacheMap m_tileCaches;
  std::mutex m_eventQueueLock;
  // Serialises view creation and deletion, which both change the tile caches.
  mutable std::mutex m_viewCreationLock;
  // The bad vertex limits last reported, so each is reported once.
  std::optional<double> m_loggedBadFrameBudget;
  std::optional<double> m_loggedBadPackageLimit;
  // The services' address versions the frames saw last, vector, traffic and
  // landmarks; kNoAddressSeen before the first frame. Read by the state
  // calls on any thread.
  static constexpr size_t kWatchedServices = 3;
  static constexpr uint64_t kNoAddressSeen = UINT64_MAX;
  // The address versions the data sources hold now, in that order.
  std::array<uint64_t, kWatchedServices> ServiceAddresses() const;
  // A service's address version differs from the one a frame saw; before
  // the first frame there is none to differ from.
  static bool AddressMoved(uint64_t version, uint64_t seen);
  std::array<std::atomic<uint64_t>, kWatchedServices> m_serviceAddresses{
      {{kNoAddressSeen}, {kNoAddressSeen}, {kNoAddressSeen}}};
  // Written by the frames, read by the state calls on any thread.
  std::atomic<bool> m_frameWithoutContext{false};
  std::atomic<bool> m_programsFailed{false};
  // The device's context generation the engine's GL objects belong to;
  // rendering thread only.
  uint64_t m_builtGeneration = 0;
  // Since a new context was taken up, until the glyph atlas is whole again.
  std::atomic<bool> m_contextRestoring{false};
  std::atomic<bool> m_foreignObjectsMet{false};
  // The programs whose failure was reported; rendering thread only.
  std::set<std::string> m_reportedFailedPrograms;
};
