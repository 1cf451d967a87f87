// Render-buffer objects, the host's off-screen targets that Render(view)
// draws into while one is bound, and bitmap snapshots of the bound target.
// The host's calls only move an object between states; the GPU work happens
// on the rendering thread in Render(view).
#include <cstdint>
#include <vector>

#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapGraveyard.h"
#include "RenderEngine/Gpu/KxMapFBO.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Renderers/KxMapRendererPack.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderInterface/RenderInterface.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::Topic;

KX_LOG_INIT();
static Topic s_engineTopic("KxMapEngine");

using RBO = KxMapEngine::KxMapRBO;

const IKxMapEngine::RenderBufferObject* KxMapEngine::CreateRBOId() {
  ++m_renderBufferCounter;
  return reinterpret_cast<const RenderBufferObject*>(static_cast<uintptr_t>(m_renderBufferCounter));
}

const IKxMapEngine::RenderBufferObject* KxMapEngine::CreateRenderBufferObject(unsigned width, unsigned height) {
  if (!KxRgbaBytes(width, height)) {
    KX_LOG(s_engineTopic, LogLevel_Error) << "CreateRenderBufferObject: a " << width << " x " << height
                                          << " target does not fit in memory; none made";
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_renderBufferLock);
  RBO object;
  // Zeroed: the target shows nothing until drawn into.
  object.m_texture = m_textureLoader->AsyncLoadTarget(width, height);
  object.m_width = width;
  object.m_height = height;
  object.m_status = RBO::eStatus_Created;
  const RenderBufferObject* handle = CreateRBOId();
  m_renderBufferObjects.emplace(handle, object);
  return handle;
}

bool KxMapEngine::DeleteRenderBufferObject(const RenderBufferObject* object) {
  std::lock_guard<std::mutex> lock(m_renderBufferLock);
  auto found = m_renderBufferObjects.find(object);
  if (found == m_renderBufferObjects.end()) return false;
  // GPU work happens on the rendering thread, and a bound frame buffer must
  // be unbound there before it goes: deleted while bound, it would leave GL
  // on frame buffer 0 and the host's binding lost.
  m_deletedRenderBufferObjects.push_back(found->second);
  m_renderBufferObjects.erase(found);
  return true;
}

void KxMapEngine::ReleaseDeletedRenderBufferObjects() {
  std::lock_guard<std::mutex> lock(m_renderBufferLock);
  for (const RBO& object : m_deletedRenderBufferObjects) {
    const bool bound = object.m_status == RBO::eStatus_Bound || object.m_status == RBO::eStatus_UnbindRequested;
    if (bound && object.m_fbo) object.m_fbo->StopUsing();
    if (object.m_fbo) m_graveyard->Insert(object.m_fbo);
    if (object.m_texture) m_graveyard->Insert(object.m_texture);
  }
  m_deletedRenderBufferObjects.clear();
}

namespace {

// Moves an object from one state to the next; false in any other state.
bool Advance(std::map<const IKxMapEngine::RenderBufferObject*, RBO>& objects,
             const IKxMapEngine::RenderBufferObject* object, int from, int to) {
  auto found = objects.find(object);
  if (found == objects.end() || found->second.m_status != from) return false;
  found->second.m_status = to;
  return true;
}

}  // namespace

bool KxMapEngine::BindRenderBufferObject(const RenderBufferObject* object) {
  std::lock_guard<std::mutex> lock(m_renderBufferLock);
  return Advance(m_renderBufferObjects, object, RBO::eStatus_Ready, RBO::eStatus_BindRequested);
}

bool KxMapEngine::UnBindRenderBufferObject(const RenderBufferObject* object) {
  std::lock_guard<std::mutex> lock(m_renderBufferLock);
  return Advance(m_renderBufferObjects, object, RBO::eStatus_Bound, RBO::eStatus_UnbindRequested);
}

int KxMapEngine::GetRenderBufferObjectStatus(const RenderBufferObject* object) const {
  std::lock_guard<std::mutex> lock(m_renderBufferLock);
  auto found = m_renderBufferObjects.find(object);
  return found == m_renderBufferObjects.end() ? int(RBO::eStatus_None) : found->second.m_status;
}

void KxMapEngine::ProcessRenderBufferObject() {
  std::lock_guard<std::mutex> lock(m_renderBufferLock);
  for (auto& entry : m_renderBufferObjects) {
    RBO& object = entry.second;
    switch (object.m_status) {
      case RBO::eStatus_Created:
        if (m_shaderPack) {
          object.m_fbo = m_shaderPack->CreateFBO(object.m_width, object.m_height);
          object.m_status = RBO::eStatus_Ready;
        }
        break;
      case RBO::eStatus_BindRequested:
        // The texture cannot be attached before it has uploaded.
        if (object.m_fbo && object.m_fbo->SetFBOTexture(object.m_texture)) {
          object.m_fbo->StartUsing();
          object.m_status = RBO::eStatus_Bound;
        }
        break;
      case RBO::eStatus_UnbindRequested:
        if (object.m_fbo) {
          object.m_fbo->StopUsing();
          object.m_status = RBO::eStatus_Ready;
        }
        break;
      default:
        break;
    }
  }
}

KxBitmap KxMapEngine::GetBitmapSnapshot(int x, int y, unsigned width, unsigned height) const {
  const std::optional<uint32_t> bytes = KxRgbaBytes(width, height);
  if (x < 0 || y < 0 || !bytes) {
    KX_LOG(s_engineTopic, LogLevel_Error) << "GetBitmapSnapshot(" << x << ", " << y << ", " << width << ", "
                                          << height << "): not a rectangle that can be read; empty bitmap";
    return KxBitmap();
  }
  // Read from another context, or none, the pixels would be another
  // picture's or nothing at all.
  if (m_rendererPack->m_renderInterface->CheckContext() != Kx::Graphics::RenderInterface::eContext_Own) {
    KX_LOG(s_engineTopic, LogLevel_Error) << "GetBitmapSnapshot: the engine's OpenGL ES context is not current on "
                                             "this thread; no picture";
    return KxBitmap();
  }
  // Zeroed, so that what the device does not read shows no old memory.
  auto pixels = std::make_shared<std::vector<unsigned char>>(*bytes);
  m_rendererPack->m_renderInterface->ReadPixels(static_cast<unsigned>(x), static_cast<unsigned>(y), width, height,
                                               pixels);
  return KxBitmap(KxByteArray(pixels, pixels->data()), *bytes, width, height, Kx::Graphics::eColorFormat_RGBA, {0});
}
