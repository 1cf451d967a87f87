// The engine through its GL context's life: a frame finds which context is
// current, and one other than the context the engine's objects were made in
// (the host's surface lost and made again) makes the engine build what it
// draws again in the current one.
#include <mutex>
#include <shared_mutex>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "RenderEngine/Text/KxMapGlyphBucket.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderInterface/RenderInterface.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Graphics::RenderInterface;

KX_LOG_INIT();
static Kx::Foundation::Topic s_engineTopic("KxMapEngine");

bool KxMapEngine::FrameHasContext(const char* frame) {
  RenderInterface& device = *m_rendererPack->m_renderInterface;
  const RenderInterface::eContext context = device.CheckContext();
  if (context == RenderInterface::eContext_None) {
    if (!m_frameWithoutContext.exchange(true)) {
      KX_LOG(s_engineTopic, LogLevel_Error) << "KxMapEngine::" << frame
                                            << ": no OpenGL ES context is current on this thread; the frame is "
                                               "skipped and no view reports its scene complete";
    }
    return false;
  }
  m_frameWithoutContext = false;
  if (context == RenderInterface::eContext_Other) device.AdoptCurrentContext();
  // Another engine on the device may have taken the context up first.
  if (device.ContextGeneration() != m_builtGeneration) RebuildInCurrentContext(frame);
  const std::shared_ptr<KxMapGlyphBucket>& atlas = m_glyphServer->GetBucket();
  if (m_contextRestoring && !(atlas && atlas->UploadsPending())) m_contextRestoring = false;
  return true;
}

void KxMapEngine::RebuildInCurrentContext(const char* frame) {
  KX_LOG(s_engineTopic, LogLevel_Info) << "KxMapEngine::" << frame
                                       << ": the OpenGL ES context changed; the map is built again in the current one";
  m_builtGeneration = m_rendererPack->m_renderInterface->ContextGeneration();
  m_contextRestoring = true;
  m_textureLoader->RestoreInCurrentContext();
  if (const std::shared_ptr<KxMapGlyphBucket>& atlas = m_glyphServer->GetBucket()) atlas->RestoreInCurrentContext();
  {
    // Nothing of the old context is bound any more: a bound object binds
    // again once its texture is up, and a deleted one needs no unbinding.
    std::lock_guard<std::mutex> lock(m_renderBufferLock);
    for (auto& entry : m_renderBufferObjects) {
      KxMapRBO& object = entry.second;
      if (object.m_status == KxMapRBO::eStatus_Bound) object.m_status = KxMapRBO::eStatus_BindRequested;
      if (object.m_status == KxMapRBO::eStatus_UnbindRequested) object.m_status = KxMapRBO::eStatus_Ready;
    }
    for (KxMapRBO& object : m_deletedRenderBufferObjects) object.m_status = KxMapRBO::eStatus_Ready;
  }
  // Every tile goes, those of configurations without a view too: their
  // render data were freed at upload and are loaded again.
  std::lock_guard<std::mutex> creation(m_viewCreationLock);
  for (const auto& entry : m_tileCaches) entry.second.cache->BuryTiles();
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  for (const auto& view : m_views) view.second->RebuildInCurrentContext();
}

void KxMapEngine::NoteForeignObjects(uint64_t refusedBefore) {
  m_foreignObjectsMet = m_rendererPack->m_renderInterface->ForeignObjectsRefused() != refusedBefore;
}
