/*
 * Keeps an off-screen target at the view's size through a cycle that repeats each frame. Update
 * requests the texture and frame buffer when the size changes or either is gone, and attaches and
 * clears them once the texture has loaded, which can be some frames later. Drawing then goes
 * between StartUsing and StopUsing, and m_ready tells whether the last Update got as far as the
 * clear. Disable drops both objects, and the next Update makes them again.
 */
#include "RenderEngine/Engine/KxMapCanvasFBO.h"

#include <vector>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Gpu/KxMapFBO.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderInterface/RenderInterface.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

KX_LOG_INIT();
static Topic s_canvasTopic("KxMapCanvas");

KxMapCanvasFBO::KxMapCanvasFBO(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface)
    : m_renderInterface(renderInterface) {
  // (x, y, z; u, v) of the two triangles.
  const double corners[6][5] = {{1, -1, 0, 1, 0},  {1, 1, 0, 1, 1},  {-1, -1, 0, 0, 0},
                                {1, 1, 0, 1, 1},   {-1, 1, 0, 0, 1}, {-1, -1, 0, 0, 0}};
  auto vertices = std::make_shared<std::vector<QuadVertex>>();
  for (const auto& c : corners) {
    addVertex(*vertices, Kx::math::Point3<double>(c[0], c[1], c[2]), Kx::math::Point2<double>(c[3], c[4]));
  }
  m_quad = std::make_shared<KxMapVBO<QuadVertex>>(renderInterface, vertices);
}

KxMapCanvasFBO::~KxMapCanvasFBO() {
  m_renderInterface.reset();
  m_texture.reset();
  m_frameBuffer.reset();
  m_quad.reset();
}

void KxMapCanvasFBO::Update(unsigned width, unsigned height, KxMapTextureLoader& loader) {
  const bool resized = width != m_width || height != m_height;
  if (resized) m_refusedSize = false;
  // After a refusal both pointers stay empty, so without m_refusedSize this branch would run and
  // warn again in every frame at that size.
  if ((resized || !m_texture || !m_frameBuffer) && !m_refusedSize) {
    m_texture.reset();
    m_frameBuffer.reset();
    if (KxRgbaBytes(width, height)) {
      // Zeroed, though the target is cleared before use, so that no stale
      // memory reaches the GPU.
      m_texture = loader.AsyncLoadTarget(width, height);
      m_frameBuffer = std::make_shared<KxMapFBO>(m_renderInterface, width, height);
    } else {
      m_refusedSize = true;
      KX_LOG(s_canvasTopic, LogLevel_Warning) << "KxMapCanvasFBO: a " << width << " x " << height
                                              << " target does not fit in memory; no overlay target";
    }
  }
  m_width = width;
  m_height = height;
  m_ready = false;
  if (m_texture && m_texture->IsLoaded() && m_frameBuffer && m_frameBuffer->SetFBOTexture(m_texture)) {
    KxMapUse<KxMapFBO> use(m_frameBuffer);
    m_renderInterface->ClearFramebuffer(0, 0, 0, 0, true);
    m_ready = true;
  }
}

void KxMapCanvasFBO::StartUsing() {
  if (m_frameBuffer && m_frameBuffer->SetFBOTexture(m_texture)) {
    m_frameBuffer->StartUsing();
    // Shares ownership of the bound buffer, so StopUsing unbinds that same one even if Disable or
    // Update has replaced m_frameBuffer in between.
    m_bound = m_frameBuffer;
  }
}

void KxMapCanvasFBO::StopUsing() {
  // Only a target StartUsing bound is unbound: unbinding restores the target
  // the device saw bound last, which is not the host's when nothing was bound.
  if (m_bound) m_bound->StopUsing();
  m_bound.reset();
}

void KxMapCanvasFBO::Disable() {
  m_frameBuffer.reset();
  m_texture.reset();
}
