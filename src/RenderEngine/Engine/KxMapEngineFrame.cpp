// The frame calls the host drives the engine with, and the delivery of built
// geometry to the GPU under the per-frame vertex budget.
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <deque>
#include <set>
#include <unordered_set>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapGraveyard.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Overlays/KxMapScale.h"
#include "RenderEngine/Proxy/IKxMapLandmarkProxy.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "RenderEngine/Proxy/IKxMapTrafficProxy.h"
#include "RenderEngine/Proxy/IKxMapVectorDataProxy.h"
#include "RenderEngine/Proxy/KxMapInternalProxyFactory.h"
#include "RenderEngine/Renderers/KxMapRenderer.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderInterface/RenderInterface.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

KX_LOG_INIT();
static Topic s_engineTopic("KxMapEngine");
static Topic s_canvasTopic("KxMapCanvas");

namespace {

// Below this many free glyph slots the views clear their label data.
constexpr int kHealthyGlyphSlots = 8;
// The free-slot count last logged, by any engine of the process: engines
// on several GL threads share it.
std::atomic<int> s_lastLoggedFreeSlots{0};

bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// While the tiles some view shows miss labels refused cells: the tiles of
// the views' caches (the keys of `views`) that no view shows and that hold
// label data. None otherwise.
template <typename Views>
std::vector<std::shared_ptr<KxMapTile>> IdleLabelHolders(const Views& views) {
  // Asked every frame: nothing more is gathered until a refusal shows.
  std::vector<std::unordered_set<const KxMapTile*>> shown;
  bool refusedInView = false;
  for (const auto& view : views) {
    shown.push_back(view.first->TilesInView());
    for (const KxMapTile* tile : shown.back()) refusedInView = refusedInView || tile->HasRefusedLabels();
  }
  std::vector<std::shared_ptr<KxMapTile>> idle;
  if (!refusedInView) return idle;
  const auto inView = [&shown](const KxMapTile* tile) {
    return std::any_of(shown.begin(), shown.end(), [tile](const auto& tiles) { return tiles.count(tile) > 0; });
  };
  std::set<const KxMapTileCache*> caches;
  for (const auto& view : views) caches.insert(view.first->TileCache().get());
  for (const KxMapTileCache* cache : caches) {
    if (!cache) continue;
    for (const auto& entry : cache->Tiles()) {
      if (entry.second && !inView(entry.second.get()) && entry.second->HoldsLabelData()) idle.push_back(entry.second);
    }
  }
  return idle;
}

// What the sources keep waiting for its time (a cache refresh the network
// did not answer) goes out with the frame's tile requests: nothing else
// would start it.
void PollSources(IKxMapProxyFactory& factory) {
  if (const std::shared_ptr<IKxMapResourceProxy> resources = factory.GetResourceProxy()) resources->Poll();
}

}  // namespace

void KxMapEngine::UpdateAndRenderAndBuild(float dt) {
  BuildViews();
  Update(dt);
  // The tiles this Update asked for go to their sources before the frame is
  // drawn, not at the next frame's Build: their downloads and decoding run
  // on the workers while this thread draws.
  BuildTiles();
  Render();
}

void KxMapEngine::UpdateAndRender(float dt) {
  Update(dt);
  Render();
}

void KxMapEngine::UpdateAndRender(const View* view, float dt) {
  Update(view, dt);
  Render(view);
}

void KxMapEngine::UpdateAndRenderAndBuild(const View* view, float dt) {
  Build(view);
  Update(view, dt);
  // As in the all-views frame, the tiles this Update asked for go to their
  // sources before the view is drawn.
  BuildTiles();
  Render(view);
}

void KxMapEngine::Build() {
  BuildTiles();
  BuildViews();
}

void KxMapEngine::BuildTiles() {
  // Refreshes waiting for their time or for the network are started by
  // every build, also on a still map that asks for no tile.
  PollSources(*m_proxyFactory);
  // Whichever build call comes first after an Update hands its requests on;
  // the others of the frame find nothing new to hand.
  if (m_tileRequestsDue.exchange(false)) m_tileFactory.Build();
}

void KxMapEngine::BuildViews() {
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  for (const auto& view : m_views) {
    view.second->Build();
  }
}

void KxMapEngine::Build(const View* view) {
  // A host that draws each view on its own builds through this call alone:
  // the views' tile requests go to their sources here too.
  if (std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view)) {
    BuildTiles();
    canvas->Build();
  }
}

float KxMapEngine::CheckedTimeStep(float dt) {
  // NaN and infinite steps would make every camera and blend NaN.
  if (dt >= 0 && std::isfinite(dt)) return dt;
  // The line names the step the host gave, so its fault can be found.
  if (!std::isfinite(dt)) {
    KX_LOG(s_engineTopic, LogLevel_Warning) << "KxMapEngine::Update(" << dt
                                            << "): the time step is not a finite number; 0 is used";
  } else {
    KX_LOG(s_engineTopic, LogLevel_Warning) << "KxMapEngine::Update(" << dt << "): time is going backwards!";
  }
  return 0;
}

std::array<uint64_t, KxMapEngine::kWatchedServices> KxMapEngine::ServiceAddresses() const {
  const auto version = [](const auto& proxy) -> uint64_t { return proxy ? proxy->AddressVersion() : 0; };
  return {version(m_proxyFactory->GetVectorDataProxy()), version(m_proxyFactory->GetTrafficProxy()),
          version(m_proxyFactory->GetLandmarkProxy())};
}

void KxMapEngine::ReloadServicesAtNewAddresses() {
  // Each watched service, in the order of ServiceAddresses: what a new
  // address reloads on every view's tiles.
  static const struct {
    const char* log;
    void (*reload)(KxMapCanvas&);
  } kServices[kWatchedServices] = {
      {"new vector service address: reloading the tiles' vector data",
       [](KxMapCanvas& canvas) { canvas.Notify(IKxMapEngine::eEvent_ReloadAnnotations); }},
      {"new traffic service address: reloading the tiles' traffic",
       [](KxMapCanvas& canvas) { canvas.Notify(IKxMapEngine::eEvent_ReloadTraffic); }},
      {"new landmark service address: reloading the tiles' landmarks",
       [](KxMapCanvas& canvas) { canvas.ReloadTileData(eTileDataType_Landmark); }},
  };
  // The first look only notes the addresses: no tile was loaded before it.
  // A new address is noted as seen only once the views are marked, so the
  // state calls find one or the other.
  const std::array<uint64_t, kWatchedServices> addresses = ServiceAddresses();
  for (size_t i = 0; i < kWatchedServices; ++i) {
    if (AddressMoved(addresses[i], m_serviceAddresses[i])) {
      KX_LOG(s_engineTopic, LogLevel_Info) << kServices[i].log;
      QueueOnEveryView(kServices[i].reload);
    }
    m_serviceAddresses[i] = addresses[i];
  }
}

bool KxMapEngine::AddressMoved(uint64_t version, uint64_t seen) {
  return seen != kNoAddressSeen && seen != version;
}

bool KxMapEngine::ServiceAddressesMoved() const {
  const std::array<uint64_t, kWatchedServices> addresses = ServiceAddresses();
  for (size_t i = 0; i < kWatchedServices; ++i) {
    if (AddressMoved(addresses[i], m_serviceAddresses[i])) return true;
  }
  return false;
}

void KxMapEngine::CheckPrograms() {
  const std::vector<std::string> failed = m_shaderPack->FailedPrograms();
  m_programsFailed = !failed.empty();
  for (const std::string& program : failed) {
    if (!m_reportedFailedPrograms.insert(program).second) continue;
    KX_LOG(s_engineTopic, LogLevel_Error) << "KxMapEngine::Render: the shader program " << program
                                          << " did not build; what it draws is missing and no view reports its "
                                             "scene complete";
  }
}

void KxMapEngine::Update(float dt) {
  if (!FrameHasContext("Update")) return;
  ReloadServicesAtNewAddresses();
  dt = CheckedTimeStep(dt);
  ProcessEventQueue(dt);
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  ++m_frameCounter;
  m_frameSeconds += dt;
  for (const auto& view : m_views) {
    view.second->Update(dt, m_frameCounter);
  }
  PumpEngine();
  m_tileRequestsDue = true;
}

void KxMapEngine::Update(const View* view, float dt) {
  if (!FrameHasContext("Update")) return;
  ReloadServicesAtNewAddresses();
  dt = CheckedTimeStep(dt);
  ++m_frameCounter;
  m_frameSeconds += dt;
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return;
  // Every view's calls, not this view's alone: what the host asked of
  // another view, or of the configuration through it, takes effect in the
  // host's order whichever view is drawn first, and a view that is not
  // drawn holds nothing back. The host's vehicle counts the time of each
  // view's frame: several views drawn this way count a frame several times,
  // and a view made later starts with speeds that many times too low.
  ProcessEventQueue(dt);
  canvas->Update(dt, m_frameCounter);
  PumpEngine();
  m_tileRequestsDue = true;
}

void KxMapEngine::Render() {
  if (!FrameHasContext("Render")) return;
  const uint64_t refused = m_rendererPack->m_renderInterface->ForeignObjectsRefused();
  PrepareFrame();
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  for (const auto& view : m_views) {
    if (view.second->IsEnabled()) {
      PrepareFrame();
      m_renderer->Render(view.second);
    }
  }
  CheckPrograms();
  NoteForeignObjects(refused);
}

// Only a frame of one view moves render-buffer objects on: the host binds one
// to draw that view into it.
void KxMapEngine::Render(const View* view) {
  if (!FrameHasContext("Render")) return;
  const uint64_t refused = m_rendererPack->m_renderInterface->ForeignObjectsRefused();
  PrepareFrame();
  ProcessRenderBufferObject();
  if (std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view)) {
    m_renderer->Render(canvas);
  }
  CheckPrograms();
  NoteForeignObjects(refused);
}

void KxMapEngine::PrepareFrame() {
  // The host may have changed GL state since the last frame; the uploads
  // must not trust the recorded state.
  m_rendererPack->m_renderInterface->Begin();
  ReleaseDeletedRenderBufferObjects();
  m_graveyard->Prune();
  m_textureLoader->Pump();
}

std::optional<uint32_t> KxMapEngine::VertexLimit(const KxMapConfHandle<double>& handle, const char* key,
                                                 std::optional<double>& loggedBadValue) {
  const double value = handle.GetOr(NAN);
  const uint32_t count = std::isfinite(value) ? KxMapStyleParamsUtil::TruncateToUnsigned(value) : 0;
  if (count > 0) {
    loggedBadValue.reset();
    return count;
  }
  if (!loggedBadValue || !SameValue(*loggedBadValue, value)) {
    loggedBadValue = value;
    KX_LOG(s_engineTopic, LogLevel_Error) << "\"" << key << "\" " << value
                                          << " is not a vertex count of at least 1; render packages wait";
  }
  return std::nullopt;
}

void KxMapEngine::PumpEngine() {
  CheckGlyphSlotCount(m_glyphServer->UnusedSlots());
  m_glyphServer->ProcessQueue();

  const std::optional<uint32_t> budget =
      VertexLimit(m_maxVertexPerFrame, "hardcodes.max_vbo_vertex_per_frame", m_loggedBadFrameBudget);
  const std::optional<uint32_t> limit =
      VertexLimit(m_maxVertexPerPackage, "hardcodes.max_vbo_vertex", m_loggedBadPackageLimit);
  if (!budget || !limit) return;

  uint64_t delivered = 0;
  std::deque<std::shared_ptr<KxMapRenderPackage>> deferred;
  while (delivered < *budget) {
    std::optional<std::shared_ptr<KxMapRenderPackage>> package = m_renderPackages->pop();
    if (!package) break;
    // Built from an answer withdrawn since it was queued, or since it was
    // put back: a newer answer's package may already have landed.
    if (!(*package)->Lands()) continue;
    const uint32_t count = (*package)->Count();
    if (count >= *limit) {
      KX_LOG(s_canvasTopic, LogLevel_Warning) << "VBO size is too big. MaxSize:" << *limit << " ActualSize:" << count
                                              << ". Just ignore and drop it!\n";
      continue;
    }
    if ((*package)->Deliver()) {
      delivered += count;
    } else {
      deferred.push_back(*package);
    }
  }
  for (const auto& package : deferred) {
    m_renderPackages->push(package);
  }
}

bool KxMapEngine::ViewsBuilt() {
  std::lock_guard<std::mutex> lock(m_eventQueueLock);
  for (const auto& queue : m_eventQueues) {
    if (!queue.first->TilesInViewBuilt()) return false;
  }
  return true;
}

bool KxMapEngine::GlyphRecoveryHelps() {
  // The queue map holds exactly the views; a frame walk may hold the view
  // lock already.
  std::lock_guard<std::mutex> lock(m_eventQueueLock);
  for (const auto& queue : m_eventQueues) {
    const KxMapCanvas& canvas = *queue.first;
    // A clear frees the cells before the views' labels ask for them again.
    if (canvas.GetMapScale() && canvas.GetMapScale()->LabelRefused()) return true;
  }
  return !IdleLabelHolders(m_eventQueues).empty();
}

void KxMapEngine::CheckGlyphSlotCount(int freeSlots) {
  // Labels a view shows are refused cells that tiles no view shows hold:
  // those tiles give their label glyphs back at once, however many cells
  // are free (a long name may need more than are). Nothing drawn changes,
  // and the refused labels ask again once the cells are free; the tiles
  // build their labels again when a view shows them.
  std::vector<std::shared_ptr<KxMapTile>> idle;
  {
    std::lock_guard<std::mutex> lock(m_eventQueueLock);
    idle = IdleLabelHolders(m_eventQueues);
  }
  for (const std::shared_ptr<KxMapTile>& tile : idle) tile->ClearLabelData();
  m_idleLabelGlyphsReleased = !idle.empty();
  // What they gave back is no shortage.
  if (!idle.empty()) freeSlots = m_glyphServer->UnusedSlots();
  const bool forced = m_forceGlyphRecovery.exchange(false);
  // A clear already due stays due though cells came free meanwhile: it
  // still brings back what a view misses, until GlyphRecoveryHelps says no
  // more.
  if (freeSlots >= kHealthyGlyphSlots && !forced && !m_glyphRecoveryDue) return;
  if (s_lastLoggedFreeSlots.exchange(freeSlots) != freeSlots) {
    KX_LOG(s_canvasTopic, LogLevel_Info) << "Unused glyph slots: " << freeSlots;
  }
  // After a clear the views rebuild their labels, and a view that needs
  // nearly every cell runs the atlas short again at once: clearing again
  // would only take its labels away and bring them back, for ever. So a
  // later shortage clears only when that brings back what a view misses
  // (GlyphRecoveryHelps: tiles the views have left since hold the cells),
  // and at most once every kGlyphRecoverySeconds, by the host's clock at any
  // frame rate, while the views move or their rebuilds settle. The host's
  // event clears at once.
  if (m_labelsCleared && !forced) {
    m_glyphRecoveryDue = GlyphRecoveryHelps();
    if (!m_glyphRecoveryDue || m_frameSeconds - m_labelsClearedAt < kGlyphRecoverySeconds) return;
  }
  // Which labels get the cells follows the order they ask in. While tiles
  // still arrive they ask as the workers hand them over; once every view's
  // tiles are in and built, the clear has them all ask again together, in
  // the views' order of their tiles, so that the names shown are those a
  // fresh engine shows. Until then the clear stays due.
  if (!forced && !ViewsBuilt()) {
    m_glyphRecoveryDue = true;
    return;
  }
  KX_LOG(s_canvasTopic, LogLevel_Info) << "Unused slots before: " << freeSlots;
  QueueOnEveryView([](KxMapCanvas& canvas) { canvas.ClearLabelData(); });
  m_labelsCleared = true;
  m_labelsClearedAt = m_frameSeconds;
  // The queued clears keep the views' pictures from being final until they
  // have run.
  m_glyphRecoveryDue = false;
  KX_LOG(s_canvasTopic, LogLevel_Info) << "Clearing label data to recover glyph slots.\n"
                                       << "Unused glyph slots after: " << freeSlots;
}
