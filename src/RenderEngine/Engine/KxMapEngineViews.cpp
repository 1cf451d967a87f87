// The engine's views: the registry of canvases by handle, the tile caches the
// views of one configuration share, and the per-view queues through which
// host threads hand calls to the rendering thread.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapGraveyard.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/KxMapInternalProxyFactory.h"
#include "RenderEngine/Proxy/KxMapRouteAnswers.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

KX_LOG_INIT();
static Topic s_engineTopic("KxMapEngine");

namespace {

// The handle's value as the host sees it.
long long HandleValue(const IKxMapEngine::View* view) {
  return static_cast<long long>(reinterpret_cast<intptr_t>(view));
}

// A view side the engine can draw: zero becomes one pixel.
unsigned AtLeastOne(unsigned side) { return side == 0 ? 1 : side; }

// The dots per inch of a view, when they are a positive number.
std::optional<float> DotsPerInch(float numerator, float denominator) {
  const float dpi = numerator / denominator;
  if (std::isfinite(dpi) && dpi > 0) return dpi;
  return std::nullopt;
}

}  // namespace

const IKxMapEngine::View* KxMapEngine::CreateView(const std::shared_ptr<Conf>& conf, unsigned x, unsigned y,
                                                  unsigned width, unsigned height, float dpiNumerator,
                                                  float dpiDenominator) {
  return CreateView(conf, std::nullopt, x, y, width, height, dpiNumerator, dpiDenominator);
}

const IKxMapEngine::View* KxMapEngine::CreateView(const std::shared_ptr<Conf>& conf, float zoom, unsigned x,
                                                  unsigned y, unsigned width, unsigned height, float dpiNumerator,
                                                  float dpiDenominator) {
  return CreateView(conf, std::optional<float>(zoom), x, y, width, height, dpiNumerator, dpiDenominator);
}

const IKxMapEngine::View* KxMapEngine::CreateView(const std::shared_ptr<Conf>& conf, const std::optional<float>& zoom,
                                                  unsigned x, unsigned y, unsigned width, unsigned height,
                                                  float dpiNumerator, float dpiDenominator) {
  if (width == 0 || height == 0) {
    KX_LOG_HERE(LogLevel_Warning) << "Will not create a viewport with width or height == 0... Setting to 1";
  }
  width = AtLeastOne(width);
  height = AtLeastOne(height);
  std::shared_ptr<KxMapConf> configuration = ConfImpl::Open(conf);
  if (!configuration) {
    KX_LOG(s_engineTopic, LogLevel_Error) << "CreateView: the configuration handle holds no configuration";
    return nullptr;
  }
  const std::optional<float> dpi = DotsPerInch(dpiNumerator, dpiDenominator);
  if (!dpi) {
    KX_LOG(s_engineTopic, LogLevel_Error) << "CreateView: " << dpiNumerator << " / " << dpiDenominator
                                          << " dots per inch is not a positive number; no view made";
    return nullptr;
  }
  if (!KxMapCanvas::CheckConfiguration(*configuration)) {
    return nullptr;
  }

  std::lock_guard<std::mutex> creation(m_viewCreationLock);
  DropUnusedTileCaches();
  std::shared_ptr<KxMapTileCache> tileCache = TileCacheFor(conf, configuration);
  const View* view = CreateViewId();
  KxMapHostVehicle vehicle;
  uint64_t vehicleCalls = 0;
  {
    std::lock_guard<std::mutex> queues(m_eventQueueLock);
    vehicle = m_hostVehicle;
    vehicleCalls = m_vehicleCalls;
  }
  auto canvas = std::make_shared<KxMapCanvas>(
      m_rendererPack->m_renderInterface, view, configuration, m_textureLoader, m_renderPackages, m_glyphServer,
      m_proxyFactory->GetRouteProxy(), tileCache, static_cast<int>(x), static_cast<int>(y), width, height, *dpi,
      m_baseTileSize, m_annotationUtils, m_cullFace, m_scaleBarTexture, m_scaleBarHaloTexture, zoom);
  // The vehicle where the host last put it, however late the view comes.
  canvas->StartWithHostVehicle(vehicle);
  if (m_viewMadeHook) m_viewMadeHook();

  std::unique_lock<std::shared_mutex> lock(m_viewLock);
  m_views.emplace(view, canvas);
  // The queue exists exactly while the view does, so a call can never
  // reach a deleted view's canvas.
  std::lock_guard<std::mutex> queues(m_eventQueueLock);
  EventQueue& queue = m_eventQueues.emplace(canvas, EventQueue()).first->second;
  // Vehicle calls made while the canvas was made reach it this way.
  if (m_vehicleCalls != vehicleCalls) {
    PushCall(queue, canvas, [canvas, host = m_hostVehicle] { canvas->TakeHostVehicle(host); }, CallReach::View);
  }
  return view;
}

const IKxMapEngine::View* KxMapEngine::CreateViewId() {
  ++m_viewCounter;
  return reinterpret_cast<const View*>(static_cast<uintptr_t>(m_viewCounter));
}

std::shared_ptr<KxMapTileCache> KxMapEngine::TileCacheFor(const std::shared_ptr<Conf>& handle,
                                                          const std::shared_ptr<KxMapConf>& conf) {
  auto found = m_tileCaches.find(conf);
  if (found != m_tileCaches.end()) {
    return found->second.cache;
  }
  auto routes = std::make_shared<KxMapTileRouteProxy>(conf, m_baseTileSize, m_routeMarks);
  auto cache = std::make_shared<KxMapTileCache>(m_tileFactory, m_graveyard, conf, routes);
  m_tileCaches.emplace(conf, TileCacheEntry{handle, cache});
  return cache;
}

void KxMapEngine::DropUnusedTileCaches() {
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  for (auto entry = m_tileCaches.begin(); entry != m_tileCaches.end();) {
    bool used = !entry->second.handle.expired();
    for (const auto& view : m_views) {
      used = used || view.second->TileCache() == entry->second.cache;
    }
    if (used) {
      ++entry;
      continue;
    }
    entry->second.cache->BuryTiles();
    entry->second.cache->TileRouteProxy()->Answers()->Clear();
    entry = m_tileCaches.erase(entry);
  }
}

size_t KxMapEngine::TileCacheCount() const {
  std::lock_guard<std::mutex> creation(m_viewCreationLock);
  return m_tileCaches.size();
}

bool KxMapEngine::DeleteView(const View* view) {
  std::lock_guard<std::mutex> creation(m_viewCreationLock);
  {
    std::unique_lock<std::shared_mutex> lock(m_viewLock);
    auto found = m_views.find(view);
    if (found == m_views.end()) {
      return false;
    }
    std::shared_ptr<KxMapCanvas> canvas = found->second;
    m_graveyard->Insert(canvas);
    m_views.erase(found);
    std::lock_guard<std::mutex> queues(m_eventQueueLock);
    auto queue = m_eventQueues.find(canvas);
    if (queue != m_eventQueues.end()) {
      // What the host asked of the configuration through this view still
      // reaches the views that remain (imagery turned on in a widget that is
      // then closed): such calls run at the next frame on the deleted
      // canvas, which shares the configuration's keys, tiles and routes.
      while (std::optional<QueuedCall> call = queue->second.pop()) {
        if (call->reach == CallReach::Configuration) m_callsOfDeletedViews.push_back(std::move(*call));
      }
      m_eventQueues.erase(queue);
    }
  }
  DropUnusedTileCaches();
  return true;
}

bool KxMapEngine::ResizeView(const View* view, int x, int y, unsigned width, unsigned height) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  width = AtLeastOne(width);
  height = AtLeastOne(height);
  AddFunctionToEventQueue(canvas, [canvas, x, y, width, height] { canvas->Resize(x, y, width, height); });
  return true;
}

bool KxMapEngine::ResizeView(const View* view, int x, int y, unsigned width, unsigned height, float dpiNumerator,
                             float dpiDenominator) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  const std::optional<float> dpi = DotsPerInch(dpiNumerator, dpiDenominator);
  if (!dpi) {
    // The size still changes; the view keeps the dots per inch it has.
    KX_LOG(s_engineTopic, LogLevel_Warning) << "ResizeView: " << dpiNumerator << " / " << dpiDenominator
                                            << " dots per inch is not a positive number; keeping the old value";
    return ResizeView(view, x, y, width, height);
  }
  width = AtLeastOne(width);
  height = AtLeastOne(height);
  const Kx::math::Point2<int> origin(x, y);
  const float dots = *dpi;
  AddFunctionToEventQueue(canvas,
                          [canvas, origin, width, height, dots] { canvas->Resize(origin, width, height, dots); });
  return true;
}

bool KxMapEngine::EnableView(const View* view) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  AddFunctionToEventQueue(canvas, [canvas] { canvas->Enable(); });
  return true;
}

bool KxMapEngine::DisableView(const View* view) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  AddFunctionToEventQueue(canvas, [canvas] { canvas->Disable(); });
  return true;
}

std::shared_ptr<KxMapCanvas> KxMapEngine::ViewIdToCanvas(const View* view) const {
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  return FindCanvas(view);
}

std::shared_ptr<KxMapCanvas> KxMapEngine::FindCanvas(const View* view) const {
  auto found = m_views.find(view);
  if (found != m_views.end()) {
    return found->second;
  }
  KX_LOG(s_engineTopic, LogLevel_Error) << "KxMapEngine::ViewIdToCanvas(" << HandleValue(view) << "): no such view";
  return nullptr;
}

const IKxMapEngine::View* KxMapEngine::CanvasToViewId(const std::shared_ptr<KxMapCanvas>& canvas) const {
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  for (const auto& view : m_views) {
    if (view.second == canvas) return view.first;
  }
  return nullptr;
}

void KxMapEngine::AddFunctionToEventQueue(const std::shared_ptr<KxMapCanvas>& canvas,
                                          const std::function<void()>& call, CallReach reach) {
  std::lock_guard<std::mutex> lock(m_eventQueueLock);
  if (!canvas || !call) {
    KX_LOG_HERE(LogLevel_Warning) << "Tried to add null function  or canvas to event queue!";
    return;
  }
  auto queue = m_eventQueues.find(canvas);
  if (queue == m_eventQueues.end()) {
    // The view was deleted between the caller's look-up and now.
    KX_LOG(s_engineTopic, LogLevel_Info) << "AddFunctionToEventQueue: the view is gone; call dropped";
    return;
  }
  PushCall(queue->second, canvas, call, reach);
}

void KxMapEngine::PushCall(EventQueue& queue, const std::shared_ptr<KxMapCanvas>& canvas,
                           const std::function<void()>& call, CallReach reach) {
  // The transition time is the one set when the host made the call: a
  // SetTransitionTime made after it, which acts at once, does not reach it.
  queue.push(QueuedCall{m_nextCallSequence++, canvas, call, reach, canvas->CameraManager()->TransitionTime()});
  canvas->NotePictureChange();
}

// Host threads picking on the view read what the calls change: the calls
// run under the view's scene lock.
void KxMapEngine::ProcessEventQueue() { RunEventQueue(std::nullopt); }

void KxMapEngine::ProcessEventQueue(float dt) { RunEventQueue(dt); }

void KxMapEngine::RunEventQueue(const std::optional<float>& frameTime) {
  std::lock_guard<std::mutex> lock(m_eventQueueLock);
  // The views' calls merged into the order the host made them in: calls on
  // views of one configuration change what they share (routes, raster
  // mode, tiles) as the host ordered them, not in an order of the canvases'
  // addresses. A view's own calls join in, since a call on the
  // configuration changes its view too (a reset clears its placement):
  // they keep their place around it.
  std::vector<QueuedCall> calls = std::move(m_callsOfDeletedViews);
  m_callsOfDeletedViews.clear();
  for (auto& queue : m_eventQueues) {
    {
      std::unique_lock<std::mutex> scene = queue.first->LockScene();
      queue.first->NoteChangesTaken();
    }
    while (std::optional<QueuedCall> call = queue.second.pop()) calls.push_back(std::move(*call));
  }
  // Between the calls taken now and those made from here on, as in the
  // views' vehicles, which count the frame after its calls.
  if (frameTime) m_hostVehicle.AddFrameTime(*frameTime);
  std::sort(calls.begin(), calls.end(),
            [](const QueuedCall& a, const QueuedCall& b) { return a.sequence < b.sequence; });
  for (const QueuedCall& queued : calls) {
    if (!queued.call) {
      KX_LOG_HERE(LogLevel_Warning) << "Null function pointer in event queue processor!";
      continue;
    }
    queued.canvas->RunQueuedCall(queued.call, queued.transitionTime);
  }
  // The routes the configurations' route sources answered with since, and
  // the route calls that waited for them. The views of a configuration
  // share its routes: each of them draws what an answer changed. Then the
  // host's marks for every view, on the routes that came since they were
  // made, in whichever configuration and view.
  std::set<const KxMapConf*> answered;
  for (auto& queue : m_eventQueues) {
    if (queue.first->TakeRouteAnswers()) answered.insert(queue.first->Configuration().get());
  }
  for (auto& queue : m_eventQueues) {
    if (queue.first->TakeRouteMarks()) answered.insert(queue.first->Configuration().get());
  }
  if (answered.empty()) return;
  for (auto& queue : m_eventQueues) {
    if (answered.count(queue.first->Configuration().get())) queue.first->NotePictureChange();
  }
}

void KxMapEngine::NotePictureChange(const std::function<bool(const KxMapCanvas&)>& changes) {
  // The queue map holds exactly the views (see QueueOnEveryView).
  std::lock_guard<std::mutex> lock(m_eventQueueLock);
  for (auto& queue : m_eventQueues) {
    if (changes(*queue.first)) queue.first->NotePictureChange();
  }
}

void KxMapEngine::NotePictureChangeOfConfiguration(const std::shared_ptr<KxMapConf>& configuration) {
  NotePictureChange([&configuration](const KxMapCanvas& canvas) { return canvas.Configuration() == configuration; });
}

void KxMapEngine::NotePictureChangeOfEveryView() {
  NotePictureChange([](const KxMapCanvas&) { return true; });
}

bool KxMapEngine::QueueOnViewAndItsSharers(const View* view, const std::function<void(KxMapCanvas&)>& call) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  AddFunctionToEventQueue(canvas, [canvas, call] { call(*canvas); }, CallReach::Configuration);
  NotePictureChangeOfConfiguration(canvas->Configuration());
  return true;
}

void KxMapEngine::QueueOnEveryView(const std::function<void(KxMapCanvas&)>& call) {
  // The queue map holds exactly the views, so its lock is the only one
  // needed; a frame walk that holds the view lock may call this.
  std::lock_guard<std::mutex> lock(m_eventQueueLock);
  PushOnEveryView(call);
}

void KxMapEngine::QueueVehicleCall(const std::function<void(KxMapHostVehicle&)>& record,
                                   const std::function<void(KxMapCanvas&)>& call) {
  std::lock_guard<std::mutex> lock(m_eventQueueLock);
  record(m_hostVehicle);
  ++m_vehicleCalls;
  PushOnEveryView(call);
}

void KxMapEngine::PushOnEveryView(const std::function<void(KxMapCanvas&)>& call) {
  for (auto& queue : m_eventQueues) {
    std::shared_ptr<KxMapCanvas> canvas = queue.first;
    PushCall(queue.second, canvas, [canvas, call] { call(*canvas); }, CallReach::View);
  }
}
