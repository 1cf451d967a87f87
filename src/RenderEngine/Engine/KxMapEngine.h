#pragma once
// The engine behind IKxMapEngine: its views, shared services and the
// components it builds at creation, in a fixed order.
#include <atomic>
#include <cstdint>
#include <functional>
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
#include "RenderEngine/Engine/KxMapTileFactory.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/IKxMapEngine.h"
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

class KxMapEngine : public IKxMapEngine {
 public:
  // The private parts of the configuration handles.
  using ConfImpl = KxImpl<Conf, std::shared_ptr<KxMapConf>>;
  using EngineConfImpl = KxImpl<EngineConf, std::shared_ptr<KxMapQueuedConf>>;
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
  // type; the blob's end otherwise.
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

  // Empties the views; each canvas goes when its last other owner lets go.
  void Release();

  // The canvas of a view; empty, with an error, when there is no such view.
  std::shared_ptr<KxMapCanvas> ViewIdToCanvas(const View* view) const;
  // The view that owns the canvas, or null.
  const View* CanvasToViewId(const std::shared_ptr<KxMapCanvas>& canvas) const;
  // Queues a call for the canvas's next Update. A call for a canvas whose
  // view is gone is dropped.
  void AddFunctionToEventQueue(const std::shared_ptr<KxMapCanvas>& canvas, const std::function<void()>& call);
  // Runs the calls queued since the last frame, each view's in queued order.
  void ProcessEventQueue();
  void ProcessEventQueue(const std::shared_ptr<KxMapCanvas>& canvas);
  // Delivers render packages up to the frame's vertex budget.
  void PumpEngine();
  // Has every view clear its label data once when the glyph atlas runs
  // short of free slots.
  void CheckGlyphSlotCount(int freeSlots);

  // Frames counted so far.
  uint64_t FrameCounter() const { return m_frameCounter; }
  // The tile caches kept for view configurations, views or not.
  size_t TileCacheCount() const;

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
  // A view configuration's tile cache, with the host's handle to it: once
  // the handle is gone and no view uses the cache, nothing can use it again.
  struct TileCacheEntry {
    std::weak_ptr<Conf> handle;
    std::shared_ptr<KxMapTileCache> cache;
  };
  using TileCacheMap =
      std::map<std::weak_ptr<KxMapConf>, TileCacheEntry, std::owner_less<std::weak_ptr<KxMapConf>>>;
  using EventQueue = KxThreadSafeQueue<std::function<void()>>;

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
  // Queues a call of the canvas member on every view.
  void QueueOnEveryView(const std::function<void(KxMapCanvas&)>& call);
  // Rendering thread, before drawing: the device's state is all marked
  // changed, then the graveyard is pruned and pending textures upload.
  void PrepareFrame();
  // Drops the tile annotation icons waiting on the render-package queue;
  // the other packages keep their order.
  void ClearPendingAnnotations();
  // The next render-buffer handle; the caller holds the render-buffer lock.
  const RenderBufferObject* CreateRBOId();
  // Rendering thread: moves every render-buffer object on by one step.
  void ProcessRenderBufferObject();
  // A time step the frame can use: a negative, NaN or infinite one is 0,
  // with a warning.
  static float CheckedTimeStep(float dt);
  // The vertex limit as a count, or empty (with one error per bad value)
  // when it is not a number of at least 1.
  std::optional<uint32_t> VertexLimit(const KxMapConfHandle<double>& handle, const char* key,
                                      std::optional<double>& loggedBadValue);

  // Members in construction order; destruction runs the other way.
  std::map<const View*, std::shared_ptr<KxMapCanvas>> m_views;
  mutable std::shared_mutex m_viewLock;
  uint32_t m_viewCounter = 0;
  std::map<const RenderBufferObject*, KxMapRBO> m_renderBufferObjects;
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
  bool m_labelsCleared = false;
  // One queue per view, made with the view and erased with it.
  std::map<std::shared_ptr<KxMapCanvas>, EventQueue> m_eventQueues;
  uint64_t m_frameCounter = 0;
  TileCacheMap m_tileCaches;
  std::mutex m_eventQueueLock;
  // Serialises view creation and deletion, which both change the tile caches.
  mutable std::mutex m_viewCreationLock;
  // The bad vertex limits last reported, so each is reported once.
  std::optional<double> m_loggedBadFrameBudget;
  std::optional<double> m_loggedBadPackageLimit;
};
