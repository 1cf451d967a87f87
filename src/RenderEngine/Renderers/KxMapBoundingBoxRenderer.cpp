/*
 * Fills the tetragon bounds of the visible presentations with one flat colour. For a presentation
 * that already has a box buffer, Boxes turns its tetragons into coloured triangles, which are
 * written into the tail of that buffer and drawn from there. A presentation without a buffer only
 * gets one from EmptyBuffer and is drawn from the next call on. The buffer lives in the
 * presentation, so this renderer keeps no state between frames beyond its program and colour.
 */
#include "RenderEngine/Renderers/KxMapBoundingBoxRenderer.h"

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapVisibleObjectList.h"
#include "RenderEngine/Renderers/KxMapShdr4003.h"
#include "RenderEngine/Renderers/KxMapUse.h"

namespace {

using Vertices = KxMapCullObjectPresentation::BoundingBoxVertices;
using BoxVBO = KxMapCullObjectPresentation::BoundingBoxVBO;

// Two triangles of three vertices for each tetragon; the index list in Boxes must keep this
// length.
constexpr uint32_t kVerticesPerBox = 6;

void Append(Vertices& vertices, const Kx::math::Point3<float>& corner, const KxMapColor& colour) {
  KxMapCullObjectPresentation::BoundingBoxVertices::value_type v;
  v.SetColor(0, colour.r);
  v.SetColor(1, colour.g);
  v.SetColor(2, colour.b);
  v.SetColor(3, colour.a);
  for (int i = 0; i < 3; ++i) v.SetCoord(i, corner[i]);
  vertices.push_back(v);
}

// Each tetragon as the triangles (P0, P2, P1) and (P0, P3, P2).
std::shared_ptr<Vertices> Boxes(const KxMapCullObjectPresentation& presentation, const KxMapColor& colour) {
  auto vertices = std::make_shared<Vertices>();
  vertices->reserve(presentation.TetragonBounds().size() * kVerticesPerBox);
  for (const auto& tetragon : presentation.TetragonBounds()) {
    const auto& p = tetragon.corners;
    // Both triangles share the diagonal P0-P2 and turn the same way: with corners (0,0), (1,0),
    // (1,1), (0,1) both run clockwise when y points up.
    for (const int corner : {0, 2, 1, 0, 3, 2}) Append(*vertices, p[corner], colour);
  }
  return vertices;
}

std::shared_ptr<BoxVBO> EmptyBuffer(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                    size_t count) {
  // Zero-filled: transparent, at the origin.
  return std::make_shared<BoxVBO>(renderInterface, std::make_shared<Vertices>(count));
}

}  // namespace

void KxMapBoundingBoxRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                      const KxMapVisibleObjectList& visibleObjects) const {
  // Returning here also keeps buffers from being created while the colour is fully transparent.
  if (!m_program || m_colour.a == 0) return;
  KxMapUse<KxMapShdr4003<false, false>> use(m_program);
  m_program->SetProjection(Kx::math::Matrix<float>());
  m_program->SetModelView(Kx::math::Matrix<float>());
  for (const auto& presentation : visibleObjects) {
    if (!presentation || !presentation->IsVisible()) continue;
    // Sized from RectBounds, while the boxes come from TetragonBounds; the two counts may differ,
    // which the size check further down absorbs.
    if (!presentation->DynamicBoundingBoxVBO()) {
      presentation->SetDynamicBoundingBoxVBO(
          EmptyBuffer(renderInterface, presentation->RectBounds().size() * kVerticesPerBox));
      continue;
    }
    const std::shared_ptr<Vertices> boxes = Boxes(*presentation, m_colour);
    const uint32_t m = static_cast<uint32_t>(boxes->size());
    if (m == 0) continue;
    // The buffer was sized for the bounds of the first visible frame; more
    // tetragons than it holds get a buffer of their own size, drawn at once.
    if (m > presentation->DynamicBoundingBoxVBO()->Count()) {
      presentation->SetDynamicBoundingBoxVBO(EmptyBuffer(renderInterface, m));
    }
    const std::shared_ptr<BoxVBO>& vbo = presentation->DynamicBoundingBoxVBO();
    vbo->Bake();
    m_program->SetBufferObject(vbo->GetGpuBuffer());
    // The boxes fill the end of the buffer, and only that range is drawn, so older vertices before
    // it stay unseen. With 18 vertices held and 12 needed, first is 6 and vertices 6 to 17 are
    // written and drawn. The replacement above keeps m at or below Count(); otherwise this
    // unsigned subtraction would wrap around.
    const uint32_t first = vbo->Count() - m;
    presentation->UpdateDynamicBoundingBoxVBO(boxes, first);
    m_program->ApplyParams();
    m_program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, first, m);
  }
}
