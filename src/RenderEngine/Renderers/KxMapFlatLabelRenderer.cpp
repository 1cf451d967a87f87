/*
 * Draws two maps of labels, one under the camera's projection and one under an identity matrix, in
 * separate halo and text passes over shared vertex buffers. The overload that takes both maps
 * fixes the pass order and hands each pass to the other one, which sets the atlas and projection
 * once and then walks its map buffer by buffer. RenderBoundingBoxes sets neither program nor
 * projection scope itself, so its caller must do both first. Nothing is remembered from one frame
 * to the next.
 */
#include "RenderEngine/Renderers/KxMapFlatLabelRenderer.h"

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Renderers/KxMapShdr4003.h"
#include "RenderEngine/Renderers/KxMapShdrU203.h"
#include "RenderEngine/Renderers/KxMapUse.h"

KxMapFlatLabelRenderer::KxMapFlatLabelRenderer(const std::shared_ptr<TextProgram>& textProgram,
                                               const std::shared_ptr<BoxProgram>& boxProgram, bool showBoundingBoxes)
    : m_textProgram(textProgram), m_boxProgram(boxProgram), m_showBoundingBoxes(showBoundingBoxes) {}

void KxMapFlatLabelRenderer::Render(const LabelMap& flat, const LabelMap& point, const KxMapCamera& camera,
                                    const std::shared_ptr<KxMapTexture>& glyphTexture,
                                    const std::shared_ptr<KxMapTexture>& haloTexture) const {
  // All halos of a map go before its texts, so no halo is drawn over the text of a neighbouring
  // label in the same map.
  Render(flat, camera, haloTexture, true, eProjection_Camera);
  Render(flat, camera, glyphTexture, false, eProjection_Camera);
  Render(point, camera, haloTexture, true, eProjection_Identity);
  Render(point, camera, glyphTexture, false, eProjection_Identity);
  if (!m_showBoundingBoxes || !m_boxProgram) return;
  KxMapUse<BoxProgram> use(m_boxProgram);
  m_boxProgram->SetProjection(*camera.GetProjectionMatrixPtr());
  RenderBoundingBoxes(flat);
  // The boxes use the identity projection of the point text passes; under the camera's projection
  // they would not line up with their labels.
  m_boxProgram->SetProjection(Kx::math::Matrix<float>());
  RenderBoundingBoxes(point);
}

void KxMapFlatLabelRenderer::Render(const LabelMap& labels, const KxMapCamera& camera,
                                    const std::shared_ptr<KxMapTexture>& texture, bool halo,
                                    Projection projection) const {
  if (labels.empty() || !texture || !texture->IsLoaded() || !m_textProgram) return;
  KxMapUse<TextProgram> use(m_textProgram);
  m_textProgram->SetTexture(texture);
  if (projection == eProjection_Camera) {
    m_textProgram->SetProjection(*camera.GetProjectionMatrixPtr());
  } else {
    m_textProgram->SetProjection(Kx::math::Matrix<float>());
  }
  for (const auto& entry : labels) {
    if (!entry.first) continue;
    // Baked before GetGpuBuffer is read, and once per buffer however many labels share it.
    entry.first->Bake();
    m_textProgram->SetBufferObject(entry.first->GetGpuBuffer());
    for (const KxMapLabelInstruction& label : entry.second) {
      if (!label.presentation) continue;
      m_textProgram->SetModelView(label.presentation->ViewMatrix());
      const KxMapColor& colour = halo ? label.haloColor : label.textColor;
      m_textProgram->SetColor(colour.Faded(label.presentation->Transparency()));
      m_textProgram->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, label.first, label.count);
    }
  }
}

void KxMapFlatLabelRenderer::RenderBoundingBoxes(const LabelMap& labels) const {
  for (const auto& entry : labels) {
    for (const KxMapLabelInstruction& label : entry.second) {
      if (!label.presentation || !label.presentation->CullObjectModel()) continue;
      const auto& box = label.presentation->CullObjectModel()->StaticBoundingBoxVBO();
      if (!box) continue;
      // The same view matrix as in the text passes, so the box moves with its label.
      m_boxProgram->SetModelView(label.presentation->ViewMatrix());
      box->Bake();
      m_boxProgram->SetBufferObject(box->GetGpuBuffer());
      m_boxProgram->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, box->Count());
    }
  }
}
