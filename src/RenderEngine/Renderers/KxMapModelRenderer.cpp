#include "RenderEngine/Renderers/KxMapModelRenderer.h"

#include <cmath>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Model/ModelVBODeliverable.h"
#include "RenderEngine/Renderers/KxMapContext.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "foundation/Log.h"

KX_LOG_INIT();
// Nothing is logged under it; kept so the renderer's messages have a home.
static Kx::Foundation::Topic s_modelTopic("KxMapModelRenderer");

namespace {

using Geometry = Kx::openGLMap::ModelVBOGeometry;
using Segment = Geometry::Segment;

struct Transform {
  const Kx::math::Matrix<float>& projection;
  Kx::math::Matrix<float> modelView;
};

// Binds the program for the range, sets what every layout shares and draws
// the range from the model's buffer of the layout. `extra` sets the layout's
// own uniforms.
template <typename Vertex, class P, class Extra>
void DrawSegment(const std::shared_ptr<P>& program, const Kx::openGLMap::ModelVBODeliverable& model,
                 const Segment& segment, const Transform& transform, Extra extra) {
  const std::shared_ptr<KxMapVBO<Vertex>>& buffer = model.VBO<Vertex>();
  if (!program || !buffer) return;
  KxMapUse<P> use(program);
  program->SetColor(KxMapModelRenderer::ColorFromAttributes(segment.attributes));
  program->SetProjection(transform.projection);
  program->SetModelView(transform.modelView);
  extra(*program);
  buffer->Bake();
  program->SetBufferObject(buffer->GetGpuBuffer());
  program->DrawArray(static_cast<Kx::Graphics::ePrimitiveTopology>(segment.primitive), segment.first, segment.count);
}

}  // namespace

void KxMapModelRenderer::Render(const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                const std::shared_ptr<Kx::openGLMap::ModelVBODeliverable>& model,
                                const KxMapContext& context) const {
  Render(shaderPack, model, context.m_camera);
}

void KxMapModelRenderer::Render(const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                const std::shared_ptr<Kx::openGLMap::ModelVBODeliverable>& model,
                                const KxMapCamera& camera) const {
  if (!shaderPack || !model) return;
  // Wrapped: a shape near the 180th meridian is drawn beside the camera on
  // either side of it.
  const Transform transform{*camera.GetProjectionMatrixPtr(), camera.GetWrappedViewMatrix(model->GetOrigin())};
  const auto& programs = shaderPack->m_plain;
  for (const Segment& segment : model->GetSegments()) {
    const auto bindTexture = [&segment](auto& program) {
      if (segment.texture) program.SetTexture(segment.texture);
    };
    const auto line = [&](auto& program) {
      program.SetEdgeWidthMultiplier(std::pow(2.0f, camera.GetBiasedZoom()) * segment.attributes.GetLineWidth());
      bindTexture(program);
    };
    switch (segment.layout) {
      case Geometry::Plain3d::Type():
        DrawSegment<Geometry::Plain3d>(programs.m_U003, *model, segment, transform, [](auto&) {});
        break;
      case Geometry::TexturedPolygon::Type():
        // Drawn untextured it would show a flat colour; it waits instead.
        if (!segment.texture || !segment.texture->IsLoaded()) break;
        DrawSegment<Geometry::TexturedPolygon>(programs.m_U203Float, *model, segment, transform, bindTexture);
        break;
      case Geometry::Line::Type():
        DrawSegment<Geometry::Line>(programs.m_U202VectorOffset, *model, segment, transform, line);
        break;
      case Geometry::TexturedLine::Type():
        DrawSegment<Geometry::TexturedLine>(programs.m_U202VectorOffsetFloat, *model, segment, transform, line);
        break;
      default:
        // Textured quads (layout 4) included: no program draws them.
        break;
    }
  }
}

KxMapColor KxMapModelRenderer::ColorFromAttributes(const Kx::openGLMap::ShapeAttributes& attributes) {
  const KxMapColor& c = attributes.GetColor();
  return KxMapColor(c.r, c.g, c.b, c.a);
}
