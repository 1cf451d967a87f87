#include "RenderEngine/Engine/KxMapEngine.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Config/KxMapViewConfSlot.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapGraveyard.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileBuilder.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "RenderEngine/Proxy/IKxMapRasterTileProxy.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "RenderEngine/Proxy/KxMapInternalProxyFactory.h"
#include "RenderEngine/Proxy/KxMapQueuedConf.h"
#include "RenderEngine/Proxy/KxMapRouteAnswers.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "RenderEngine/Renderers/KxMapRenderer.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderInterface/RenderInterface.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"

using Kx::Foundation::LogLevel;
using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

KX_LOG_INIT();
namespace Kx {
namespace engine {
static Topic meTopic("KxMapEngine");
}
}  // namespace Kx
using Kx::engine::meTopic;

namespace {

// How long the teardown waits for the data sources to let go of the
// engine's cancelled requests: a download already under way may still end.
constexpr std::chrono::milliseconds kDrainLimit(10000);

// The keys the engine itself reads at construction, with their kinds.
const KxMapRequiredKey s_requiredKeys[] = {
    {"enable_cull_face", KxMapConf::eKind_Bool},
    {"precompile_if_available", KxMapConf::eKind_Bool},
    {"hardcodes.base_tile_size", KxMapConf::eKind_Double},
    {"hardcodes.max_vbo_vertex_per_frame", KxMapConf::eKind_Double},
    {"hardcodes.max_vbo_vertex", KxMapConf::eKind_Double},
    {"global_textures.default", KxMapConf::eKind_String},
    {"global_textures.moon", KxMapConf::eKind_String},
    {"global_textures.scalebar", KxMapConf::eKind_String},
    {"global_textures.scalebar_halo", KxMapConf::eKind_String},
    {"hardcodes.raster_zoom_bias", KxMapConf::eKind_Double},
    {"debug.bounding_box.show_bounding_box_for_flat_feature", KxMapConf::eKind_Bool},
    {"debug.bounding_box.flat_feature_bounding_box_color.label", KxMapConf::eKind_String},
    {"debug.bounding_box.flat_feature_bounding_box_color.orthogonal", KxMapConf::eKind_String},
    {"debug.bounding_box.flat_feature_bounding_box_color.optimized", KxMapConf::eKind_String},
    {"debug.logger.default_logging_level_debug", KxMapConf::eKind_Double},
    {"debug.logger.trace_gl_calls", KxMapConf::eKind_Bool},
};

bool IsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The checked configuration's value of a key CheckConfiguration requires.
template <typename T>
T Required(const KxMapConf& conf, const char* key) {
  return conf.GetParam<T>(key).Get();
}

// Starts loading one of the engine's global textures by its configured name.
std::shared_ptr<KxMapTexture> LoadGlobalTexture(KxMapTextureLoader& loader, const KxMapConf& conf, const char* key) {
  return loader.AsyncLoad(Required<std::string>(conf, key), Kx::Graphics::eColorFormat_LuminanceAlpha, true,
                          Kx::Graphics::eSamplerAddressMode_Clamp, std::weak_ptr<KxMapTile>(), eTileDataType_End);
}

}  // namespace

std::shared_ptr<IKxMapEngine> KxMapEngine::Create(std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                                  const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                                                  const std::shared_ptr<EngineConf>& conf) {
  if (!proxyFactory) {
    KX_LOG(meTopic, LogLevel_Error) << "CreateMapEngine: no data-source factory; no engine made";
    return nullptr;
  }
  if (!renderInterface) {
    KX_LOG(meTopic, LogLevel_Error) << "CreateMapEngine: no render device; no engine made";
    return nullptr;
  }
  // The engine is made on the thread that draws: a host without a context
  // there has its set-up wrong, and its frames would draw nothing.
  if (!renderInterface->HasCurrentContext()) {
    KX_LOG(meTopic, LogLevel_Error)
        << "CreateMapEngine: no OpenGL ES context is current on this thread; no engine made";
    return nullptr;
  }
  EngineConfiguration chosen = ChooseEngineConfiguration(proxyFactory, conf);
  if (!CheckConfiguration(*chosen.conf)) {
    return nullptr;
  }
  if (chosen.mercatorTableSizeKb) {
    Kx::math::buildMercatorTable(*chosen.mercatorTableSizeKb);
  }
  return std::make_shared<KxMapEngine>(renderInterface, proxyFactory, chosen.conf);
}

bool KxMapEngine::CheckConfiguration(const KxMapConf& conf) {
  bool usable = true;
  for (const KxMapRequiredKey& required : s_requiredKeys) {
    if (!KxMapHasParam(conf, required.key, required.kind)) {
      KX_LOG(meTopic, LogLevel_Error) << "CreateMapEngine: engine key \"" << required.key << "\" is missing or not a "
                                      << KxMapKindText(required.kind) << "; no engine made";
      usable = false;
    }
  }
  if (!usable) return false;
  const double size = Required<double>(conf, "hardcodes.base_tile_size");
  const uint32_t truncated = KxMapStyleParamsUtil::TruncateToUnsigned(size);
  if (!IsPowerOfTwo(truncated) || truncated > s_maxBaseTileSize) {
    KX_LOG(meTopic, LogLevel_Error) << "CreateMapEngine: engine key \"hardcodes.base_tile_size\" " << size
                                    << " is not a power of two from 1 to " << s_maxBaseTileSize << "; no engine made";
    return false;
  }
  return true;
}

std::optional<int> KxMapEngine::RetrySeconds(const KxMapConf& conf, const char* key) {
  KxMapConfHandle<double> handle = conf.GetParam<double>(key);
  if (!handle) {
    return std::nullopt;
  }
  const double seconds = *handle;
  if (!std::isfinite(seconds)) {
    KX_LOG(meTopic, LogLevel_Warning) << key << " " << seconds << " is not a number of seconds; ignored";
    return std::nullopt;
  }
  if (seconds < 0 || seconds > INT_MAX) {
    const int clamped = seconds < 0 ? 0 : INT_MAX;
    KX_LOG(meTopic, LogLevel_Warning) << key << " " << seconds << " is out of range; using " << clamped;
    return clamped;
  }
  return KxMapStyleParamsUtil::TruncateToInt(seconds, 0);
}

LogLevel KxMapEngine::DefaultLoggingLevel(double level) {
  if (std::isnan(level) || level < 0) {
    KX_LOG(meTopic, LogLevel_Warning) << "debug.logger.default_logging_level_debug " << level
                                      << " is not a level; logging disabled";
    return Kx::Foundation::LogLevel_Disabled;
  }
  const unsigned truncated = KxMapStyleParamsUtil::TruncateToUnsigned(level);
  return static_cast<LogLevel>(truncated > LogLevel_Verbose ? unsigned(LogLevel_Verbose) : truncated);
}

KxMapEngine::KxMapEngine(std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                         const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                         const std::shared_ptr<KxMapConf>& conf)
    : m_deviceRelease{renderInterface},
      m_proxyFactory(std::make_shared<KxMapInternalProxyFactory>(proxyFactory)),
      // The texture loader, glyph server and tile builder keep the host's own
      // factory; only the engine's own requests follow SetProxyFactory.
      m_textureLoader(std::make_shared<KxMapTextureLoader>(renderInterface, proxyFactory, conf)),
      m_renderPackages(std::make_shared<RenderPackageQueue>()),
      m_annotationUtils(std::make_shared<KxMapAnnotationUtils>()),
      m_graveyard(std::make_shared<KxMapGraveyard>()),
      m_cullFace(conf->GetParam<bool>("enable_cull_face")),
      m_precompile(Required<bool>(*conf, "precompile_if_available")),
      m_baseTileSize(KxMapStyleParamsUtil::TruncateToUnsigned(Required<double>(*conf, "hardcodes.base_tile_size"))),
      m_maxVertexPerFrame(conf->GetParam<double>("hardcodes.max_vbo_vertex_per_frame")),
      m_maxVertexPerPackage(conf->GetParam<double>("hardcodes.max_vbo_vertex")),
      m_defaultTexture(LoadGlobalTexture(*m_textureLoader, *conf, "global_textures.default")),
      m_moonTexture(LoadGlobalTexture(*m_textureLoader, *conf, "global_textures.moon")),
      m_scaleBarTexture(LoadGlobalTexture(*m_textureLoader, *conf, "global_textures.scalebar")),
      m_scaleBarHaloTexture(LoadGlobalTexture(*m_textureLoader, *conf, "global_textures.scalebar_halo")),
      m_glyphServer(std::make_shared<KxMapGlyphServer>(proxyFactory->GetGlyphProxy(), m_textureLoader, conf)),
      m_shaderPack(std::make_shared<KxMapShaderPack>(conf, renderInterface, m_proxyFactory->GetResourceProxy(),
                                                     Required<bool>(*conf, "precompile_if_available"))),
      m_rendererPack(std::make_shared<KxMapRendererPack>(renderInterface, conf, m_shaderPack, m_glyphServer,
                                                         m_defaultTexture, m_moonTexture, m_cullFace)),
      m_tileFactory(renderInterface, proxyFactory, m_renderPackages, m_glyphServer, m_textureLoader, m_baseTileSize,
                    Required<double>(*conf, "hardcodes.raster_zoom_bias"), BoundingBoxDisplayConfig::Read(*conf)),
      m_renderer(std::make_shared<KxMapRenderer>(conf, m_rendererPack, m_textureLoader, m_glyphServer, m_cullFace)),
      m_builtGeneration(renderInterface->ContextGeneration()) {
  if (std::optional<int> seconds = RetrySeconds(*conf, "network.retry_delay_increase")) {
    KxMapTile::m_retryDelayIncrease = *seconds;
  }
  if (std::optional<int> seconds = RetrySeconds(*conf, "network.max_retry_delay_time")) {
    KxMapTile::m_maxRetryDelayTime = *seconds;
  }
  if (std::optional<int> seconds = RetrySeconds(*conf, "network.init_retry_delay_time")) {
    KxMapTile::m_initRetryDelayTime = *seconds;
  }
  Topic::SetAllLevels(DefaultLoggingLevel(Required<double>(*conf, "debug.logger.default_logging_level_debug")));
  // Every GL call a line: only for a driver fault, and only when asked.
  renderInterface->TraceCalls(Required<bool>(*conf, "debug.logger.trace_gl_calls"));
}

KxMapEngine::~KxMapEngine() {
  // Detach the data sources first, so nothing released below reaches them.
  m_proxyFactory->Set(nullptr);
  // While the engine still holds all it has, so that nothing a worker of a
  // source lets go of is the last hold on anything of the engine.
  DrainRequests();
  Release();
  std::map<std::shared_ptr<KxMapCanvas>, EventQueue> eventQueues;
  std::vector<QueuedCall> callsOfDeletedViews;
  {
    std::lock_guard<std::mutex> lock(m_eventQueueLock);
    eventQueues.swap(m_eventQueues);
    callsOfDeletedViews.swap(m_callsOfDeletedViews);
  }
  eventQueues.clear();
  callsOfDeletedViews.clear();
  // What is parked may hold the graveyard itself (a deleted view's canvas
  // holds its tile cache, which holds the graveyard): without this, such
  // objects would keep each other alive once the engine is gone.
  m_graveyard->ReleaseAll();
}

KxMapEngine::DeviceRelease::~DeviceRelease() {
  if (device && device->CheckContext() == Kx::Graphics::RenderInterface::eContext_Own) device->ReleaseUnused();
}

namespace {

// Waits, until `deadline` at most, for the requests of these lives to be
// gone with all they held; the number still there.
size_t WaitUntilGone(const std::vector<std::weak_ptr<const void>>& lives,
                     std::chrono::steady_clock::time_point deadline) {
  const auto left = [&lives] {
    return size_t(std::count_if(lives.begin(), lives.end(), [](const auto& life) { return !life.expired(); }));
  };
  while (left() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return left();
}

}  // namespace

void KxMapEngine::DrainRequests() {
  // A request a data source still holds keeps its tile, its view's objects
  // and the engine's queues alive, and runs on a worker of the source: the
  // engine's requests are withdrawn or cancelled, and the engine waits for
  // the sources to let go of them and of all they hold, so nothing of the
  // engine is released on a worker after it is gone. A route replay looks
  // every few thousand points: its wait is short.
  const auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
  // First what may still load textures as it completes: tiles' data, the
  // routes (whose answers and held calls hold their views) and models.
  std::vector<std::weak_ptr<const void>> pending = m_tileFactory.GetTileBuilder()->CancelAll();
  for (const auto& entry : m_tileCaches) {
    const std::vector<std::weak_ptr<const void>> routes = entry.second.cache->TileRouteProxy()->Answers()->Clear();
    pending.insert(pending.end(), routes.begin(), routes.end());
  }
  {
    std::lock_guard<std::mutex> lock(m_modelsLock);
    pending.insert(pending.end(), m_modelLoads.begin(), m_modelLoads.end());
  }
  size_t left = WaitUntilGone(pending, deadline);
  left += WaitUntilGone(m_textureLoader->CancelAll(), deadline);
  if (left > 0) {
    KX_LOG(meTopic, LogLevel_Warning) << "~KxMapEngine: " << left << " data requests still held by their sources after "
                                      << kDrainLimit.count() << " ms";
  }
}

KxMapEngine::EngineConfiguration KxMapEngine::ChooseEngineConfiguration(
    const std::shared_ptr<IKxMapProxyFactory>& proxyFactory, const std::shared_ptr<EngineConf>& conf) {
  EngineConfiguration chosen;
  if (std::shared_ptr<KxMapQueuedConf> queued = EngineConfImpl::Open(conf)) {
    std::shared_ptr<IKxMapResourceProxy> proxy = proxyFactory ? proxyFactory->GetResourceProxy() : nullptr;
    // A document that could not be applied is named by the queue; the
    // engine is made with the others.
    queued->ProcessQueue(proxy);
    chosen.conf = queued;
  } else {
    chosen.conf = std::make_shared<KxMapConf>(configs_default_engine_json);
  }
  chosen.mercatorTableSizeKb = MercatorTableSizeKb(*chosen.conf);
  return chosen;
}

std::optional<unsigned> KxMapEngine::MercatorTableSizeKb(const KxMapConf& conf) {
  KxMapConfHandle<double> handle = conf.GetParam<double>("mercator_table_size_kb");
  if (!handle) {
    return std::nullopt;
  }
  const double kb = *handle;
  if (std::isnan(kb) || kb < 0) {
    KX_LOG(meTopic, LogLevel_Warning) << "mercator_table_size_kb " << kb << " is not a size; no Mercator table";
    return 0u;
  }
  if (kb > s_maxMercatorTableSizeKb) {
    KX_LOG(meTopic, LogLevel_Warning) << "mercator_table_size_kb " << kb << " is too large; using "
                                      << s_maxMercatorTableSizeKb;
    return s_maxMercatorTableSizeKb;
  }
  return static_cast<unsigned>(kb);
}

namespace {

using ConfSlotImpl = KxImpl<IKxMapEngine::Conf, std::shared_ptr<KxMapViewConfSlot>>;

}  // namespace

std::shared_ptr<IKxMapEngine::Conf> KxMapEngine::ConfImpl::Make() {
  return ConfSlotImpl::Make(std::make_shared<KxMapViewConfSlot>());
}

std::shared_ptr<IKxMapEngine::Conf> KxMapEngine::ConfImpl::Make(const std::shared_ptr<KxMapConf>& conf) {
  return ConfSlotImpl::Make(std::make_shared<KxMapViewConfSlot>(conf));
}

std::shared_ptr<KxMapConf> KxMapEngine::ConfImpl::Open(const std::shared_ptr<Conf>& handle) {
  const std::shared_ptr<KxMapViewConfSlot> slot = ConfSlotImpl::Open(handle);
  return slot ? slot->Open() : nullptr;
}

std::shared_ptr<IKxMapEngine::Conf> KxMapEngine::GetDefaultConfig() const { return ConfImpl::Make(); }

bool KxMapEngine::AddConfig(const std::shared_ptr<Conf>& conf, const std::vector<char>& json) {
  std::shared_ptr<KxMapConf> configuration = ConfImpl::Open(conf);
  if (!configuration) {
    return false;
  }
  const bool merged = configuration->ExtendFromJSON(json, "the view document given as text");
  // Merged at once: the views of the configuration show it from their next
  // frame.
  NotePictureChangeOfConfiguration(configuration);
  return merged;
}

bool KxMapEngine::AddConfig(const std::shared_ptr<Conf>& conf, const std::string& name) {
  std::shared_ptr<KxMapConf> configuration = ConfImpl::Open(conf);
  if (!configuration) {
    return false;
  }
  const std::string resourceName = KxMapConfigData::ResourceNameFor(name);
  if (resourceName.empty()) {
    return false;
  }
  auto request = std::make_shared<KxMapConfigData>(resourceName, configuration);
  std::shared_ptr<IKxMapResourceProxy> proxy = m_proxyFactory->GetResourceProxy();
  if (!proxy) {
    KX_LOG(meTopic, LogLevel_Warning) << "KxMapEngine::AddConfig() Invalid resource proxy";
    return false;
  }
  const bool merged = proxy->RequestResourceSynchronously(request) && request->Merged();
  // Merged at once, as the text form is.
  NotePictureChangeOfConfiguration(configuration);
  return merged;
}

unsigned int KxMapEngine::GetBaseTileSize() const { return m_baseTileSize; }

void KxMapEngine::SetProxyFactory(const std::shared_ptr<IKxMapProxyFactory>& factory) {
  m_proxyFactory->Set(factory);
  QueueOnEveryView([](KxMapCanvas& canvas) { canvas.UpdateSky(); });
}

void KxMapEngine::SetTerrainGridResolution(eTerrainGridResolution resolution) {
  std::shared_ptr<IKxMapRasterTileProxy> proxy = m_proxyFactory->GetRasterTileProxy();
  if (proxy && proxy->SetTerrainGridResolution(resolution)) {
    QueueOnEveryView([](KxMapCanvas& canvas) { canvas.ReloadTileData(eTileDataType_Terrain); });
  }
}

void KxMapEngine::Release() {
  std::map<const View*, std::shared_ptr<KxMapCanvas>> views;
  {
    std::unique_lock<std::shared_mutex> lock(m_viewLock);
    views.swap(m_views);
  }
}

std::vector<std::shared_ptr<KxMapTexture>> KxMapEngine::GetGlobalTextures() const {
  return {m_defaultTexture, m_moonTexture, m_scaleBarTexture, m_scaleBarHaloTexture};
}
