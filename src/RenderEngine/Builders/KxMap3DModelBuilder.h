#pragma once
// The render package of one 3D model annotation: a textured model the host
// placed on a view, at a map position or riding on the vehicle. Its
// constructor gives the annotation its cull object at once; on the
// rendering thread it waits until the model has its texture, takes the
// model's vertices, gives the cull object their bounds and hands the render
// data to the annotation. It observes the canvas, the annotation and the
// render interface only weakly.
#include <cstdint>
#include <memory>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "foundation/Math/Vertex.h"

class KxMapAnnotationModel;
class KxMapCanvas;
class KxMapCullObject;
class KxMapModel;
class KxMapTexture;
class KxMapVehicle;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMap3DModelBuilder : public KxMapRenderPackage {
 public:
  struct Segments {
    std::shared_ptr<KxMapTexture> texture;
    std::shared_ptr<KxMapCullObject> cull_object;
  };
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;

  // A model riding on the vehicle (a vehicle cull object on the vehicle's
  // layer; without a vehicle, on no layer).
  KxMap3DModelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                      const std::shared_ptr<KxMapCanvas>& canvas, const std::shared_ptr<KxMapModel>& model,
                      const std::shared_ptr<KxMapAnnotationModel>& annotation,
                      const std::shared_ptr<KxMapVehicle>& vehicle);
  // A model at the annotation's map position.
  KxMap3DModelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                      const std::shared_ptr<KxMapCanvas>& canvas, const std::shared_ptr<KxMapModel>& model,
                      const std::shared_ptr<KxMapAnnotationModel>& annotation);

  // True once the model's vertices are taken (now or before); false while
  // the model has no texture or no textured vertices.
  bool Build();
  // True at once, delivering nothing and letting the model go, when the
  // canvas, the annotation or the render interface has gone; otherwise
  // false while the model is not ready, then hands the render data to the
  // annotation.
  bool Deliver() override;
  uint32_t Count() override { return static_cast<uint32_t>(m_geometryPtr->size()); }

 private:
  // Configures the cull object and gives it to the segments and the
  // annotation.
  KxMap3DModelBuilder(const std::shared_ptr<KxMapCullObject>& cullObject,
                      std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                      const std::shared_ptr<KxMapCanvas>& canvas, const std::shared_ptr<KxMapModel>& model,
                      const std::shared_ptr<KxMapAnnotationModel>& annotation);

  std::shared_ptr<KxMapModel> m_model;
  std::weak_ptr<KxMapAnnotationModel> m_annotation;
  std::weak_ptr<KxMapCanvas> m_canvas;
  std::shared_ptr<std::vector<VertexType>> m_geometryPtr;
  std::shared_ptr<Segments> m_segmentsPtr;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
