#pragma once
// A 2D annotation: an icon glued to a rectangle of the screen, given in
// pixels from the top-left corner (y down). It does not move with the map;
// the renderer draws its quad with the camera's 2D annotation matrix.
//
// Made on a host thread, then used on the rendering thread: GetVBO and
// Reposition there, picking (Hit) from the host with the view's update held
// off. The enabled and draw flags are switched from host threads at any
// time, so they are atomic.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Gpu/KxMapIconTextureInfo.h"
#include "RenderEngine/IKxMapEngine.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vertex.h"

class KxMapCamera;

class KxMapAnnotation2D {
 public:
  using IconTextureInfo = KxMapIconTextureInfo;
  // u, v (signed 16-bit), x, y, z.
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  using VBO = KxMapVBO<VertexType>;

  // left, bottom, right, top: the icon's rectangle in the texture.
  KxMapAnnotation2D(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, float x, float y,
                    uint32_t width, uint32_t height, float left, float bottom, float right, float top,
                    const std::shared_ptr<KxMapTexture>& texture, eKxMapLayer layer, const std::string& name);
  KxMapAnnotation2D(const KxMapAnnotation2D&) = delete;
  KxMapAnnotation2D& operator=(const KxMapAnnotation2D&) = delete;

  // Appends the quad as a triangle strip: top right, top left, bottom right,
  // bottom left, v = 1 along the top edge.
  void Build();
  // Rendering thread, every frame: the first call after a build turns the
  // quad into a new buffer.
  const std::shared_ptr<VBO>& GetVBO();
  // Rendering thread: a new place and size, drawn from the next GetVBO.
  void Reposition(float x, float y, uint32_t width, uint32_t height);

  void SetEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
  bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
  void SetDrawMe(bool drawMe) { m_drawMe.store(drawMe, std::memory_order_relaxed); }
  bool GetDrawMe() const { return m_drawMe.load(std::memory_order_relaxed); }
  // Switched on, not hidden and its icon loaded: what the renderer draws
  // (once built) and a tap finds.
  bool Drawn() const;

  eKxMapLayer GetLayer() const { return m_layer; }
  // Rises with each annotation made: within a layer the later one is drawn
  // over the earlier, as the host made them, whatever their addresses.
  uint64_t MadeAs() const { return m_madeAs; }
  const std::shared_ptr<IconTextureInfo>& GetIconTextureInfo() const { return m_iconTexture; }
  void AttachPickable(const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) { m_pickable = pickable; }
  const std::shared_ptr<const IKxMapEngine::Pickable>& GetPickable() const { return m_pickable; }

  // A pixel point projected by the matrix (with the perspective divide) onto
  // a width x height screen, y down; empty when it leaves the depth range.
  static std::optional<Kx::math::Point2<float>> Calc2DPos(const Kx::math::Point3<float>& point,
                                                          const Kx::math::Matrix<float>& matrix, float width,
                                                          float height);
  // A touch at pixel (x, y). Inside: distance 0, the touch in icon pixels
  // from the bottom-left corner and as fractions of the icon. Outside: only
  // the distance to the icon's box. Every value stays the largest float
  // when a corner does not project.
  IKxMapEngine::AnnotationSearchResult Hit(unsigned x, unsigned y, const KxMapCamera& camera) const;

 private:
  float m_x;
  float m_y;
  uint32_t m_width;
  uint32_t m_height;
  std::atomic<bool> m_enabled{true};
  std::atomic<bool> m_drawMe{true};
  eKxMapLayer m_layer;
  uint64_t m_madeAs;
  std::shared_ptr<IconTextureInfo> m_iconTexture;
  std::shared_ptr<std::vector<VertexType>> m_vertices;
  std::shared_ptr<VBO> m_vbo;
  std::shared_ptr<const IKxMapEngine::Pickable> m_pickable;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
