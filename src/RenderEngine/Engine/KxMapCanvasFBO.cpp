#include "RenderEngine/Engine/KxMapCanvasFBO.h"

#include <vector>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Engine/KxMapTexture.h"
#include "RenderEngine/Gpu/KxMapFBO.h"
#include "RenderEngine/Gpu/KxMapTextureLoader.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderInterface/RenderInterface.h"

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

void KxMapCanvasFBO::Update(unsigned width, unsigned height, const std::shared_ptr<KxMapTextureLoader>& textureLoader) {
  if (width == 0 || height == 0) {
    // An empty view has no target; raw pixels of height 0 would read as an encoded image.
    Disable();
    m_width = width;
    m_height = height;
    m_ready = false;
    return;
  }
  if (width != m_width || height != m_height || !m_texture || !m_frameBuffer) {
    // Left as it is: the target is cleared before it is drawn into.
    const size_t bytes = size_t(width) * height * 4;
    std::shared_ptr<uint8_t[]> pixels(new uint8_t[bytes]);
    m_texture = textureLoader->AsyncLoad(pixels, static_cast<uint32_t>(bytes), width, height,
                                         Kx::Graphics::eColorFormat_RGBA, false,
                                         Kx::Graphics::eSamplerAddressMode_Clamp, false, eTileDataType_End);
    m_frameBuffer = std::make_shared<KxMapFBO>(m_renderInterface, width, height);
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

void KxMapCanvasFBO::Disable() {
  m_frameBuffer.reset();
  m_texture.reset();
}

void KxMapCanvasFBO::StartUsing() {
  if (m_frameBuffer && m_frameBuffer->SetFBOTexture(m_texture)) m_frameBuffer->StartUsing();
}

void KxMapCanvasFBO::StopUsing() {
  if (m_frameBuffer) m_frameBuffer->StopUsing();
}
