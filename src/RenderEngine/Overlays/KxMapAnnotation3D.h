#pragma once
// A 3D annotation: an icon anchored at a latitude, longitude and height, or
// riding on the vehicle when it is on the vehicle's layer. Its placement
// style decides how it faces the camera: fixed (a given rotation),
// billboard, sprite or splatted (lying on the ground). The annotation holds
// only the icon quad, in pixels around its anchor (y up), and the icon
// texture; position, visibility and transitions belong to its cull object,
// reached through the cull presentation.
//
// Made on a host thread, then used on the rendering thread. Host threads
// reach only the cull object (switches and moves), which is safe for them.
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Gpu/KxMapIconTextureInfo.h"
#include "RenderEngine/IKxMapEngine.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Vertex.h"

class KxMapAnnotationParams;
class KxMapCullObjectPresentation;
class KxMapVehicle;

class KxMapAnnotation3D {
 public:
  using IconTextureInfo = KxMapIconTextureInfo;
  // u, v (signed 16-bit), x, y, z.
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  using VBO = KxMapVBO<VertexType>;

  // Types 0 to 3 (fixed, billboard, sprite, splatted) at the params'
  // position; on the vehicle's layer a cull object that follows the vehicle,
  // whatever the type. name: the icon name the texture was loaded by.
  KxMapAnnotation3D(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                    const KxMapAnnotationParams& params, const std::shared_ptr<KxMapVehicle>& vehicle,
                    const std::shared_ptr<KxMapTexture>& texture, const std::string& name);
  KxMapAnnotation3D(const KxMapAnnotation3D&) = delete;
  KxMapAnnotation3D& operator=(const KxMapAnnotation3D&) = delete;

  const std::shared_ptr<KxMapCullObjectPresentation>& CullPresentation() const { return m_cullObjectPresentation; }
  // Rendering thread: the first call turns the quad into the buffer.
  const std::shared_ptr<VBO>& GetVBO();
  // Also hands the pickable to the cull object, for picking.
  void AttachPickable(const std::shared_ptr<const IKxMapEngine::Pickable>& pickable);
  const std::shared_ptr<const IKxMapEngine::Pickable>& GetPickable() const { return m_pickable; }

  // The icon's edges around its anchor, pixels.
  float GetLeft() const { return m_left; }
  float GetRight() const { return m_right; }
  float GetBottom() const { return m_bottom; }
  float GetTop() const { return m_top; }
  eKxMapLayer GetLayer() const { return m_layer; }
  eKxMapAnnotationType GetStyle() const { return m_style; }
  double GetRotation() const { return m_rotation; }
  const std::shared_ptr<IconTextureInfo>& GetIconTextureInfo() const { return m_iconTexture; }

  // The rotation of fixed annotations without their own: local z to north,
  // local y down (columns (1, 0, 0), (0, 0, -1), (0, 1, 0)). Built once and
  // shared.
  static const Kx::math::Matrix<float>& DefaultFixedRotation();

 private:
  std::shared_ptr<KxMapCullObjectPresentation> m_cullObjectPresentation;
  float m_left;
  float m_right;
  float m_bottom;
  float m_top;
  eKxMapLayer m_layer;
  eKxMapAnnotationType m_style;
  double m_rotation;
  std::shared_ptr<std::vector<VertexType>> m_vertices;
  std::shared_ptr<VBO> m_vbo;
  std::shared_ptr<const IKxMapEngine::Pickable> m_pickable;
  std::shared_ptr<IconTextureInfo> m_iconTexture;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
