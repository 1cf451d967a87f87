/*
 * Draws the overlays that lie around the vehicle by taking vertex buffers, colours and sizes from
 * it and feeding them to programs of the shader pack. Each draw bakes its buffer, hands it to the
 * program in use, and places it with a view matrix wrapped at the vehicle's position, so the
 * geometry is relative to the vehicle. A missing program or an empty buffer skips that part and
 * leaves the others to draw. Render sets the depth state for its own draws; RenderADI and
 * RenderRangeRings draw with whatever state they find.
 */
#include "RenderEngine/Renderers/KxMapVehicleRenderer.h"

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Renderers/KxMapContext.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapShdr0203.h"
#include "RenderEngine/Renderers/KxMapShdrU003.h"
#include "RenderEngine/Renderers/KxMapShdrU202VectorOffset.h"
#include "RenderEngine/Renderers/KxMapShdrU203.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderInterface/RenderInterface.h"

namespace {

using Matrixf = Kx::math::Matrix<float>;

// The scale is the right-hand factor, so it acts on the vertices before the view does: geometry
// grows around the vehicle and its place on the map stays put.
Matrixf Scaled(const Matrixf& view, float s) { return view * Matrixf(Kx::math::Scale<float>(s, s, s)); }

template <class VBO>
bool HasVertices(const std::shared_ptr<VBO>& vbo) {
  return vbo && vbo->Count() > 0;
}

// A template because the fog and plain programs are different types with the same setters. The
// caller has already checked that the line has vertices and the texture is loaded; nothing is
// checked again here.
template <class P>
void DrawLine(P& program, const std::shared_ptr<KxMapVehicle::LineVBO>& line, const KxMapVehicle& vehicle,
              const KxMapCamera& camera, const std::shared_ptr<KxMapTexture>& texture) {
  program.StartUsing();
  program.SetProjection(*camera.GetProjectionMatrixPtr());
  program.SetEdgeWidthMultiplier(static_cast<float>(vehicle.ADIWidth(camera.GetZoom())));
  program.SetColor(vehicle.ADIColor());
  program.SetTexture(texture);
  // Bake comes before GetGpuBuffer, as in every draw here; keep that order so that the program
  // gets the baked buffer.
  line->Bake();
  program.SetBufferObject(line->GetGpuBuffer());
  program.SetModelView(camera.GetWrappedViewMatrix(vehicle.GetPositionDM5()));
  program.DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleStrip, 0, line->Count());
}

}  // namespace

void KxMapVehicleRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                  const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                  const KxMapContext& context) const {
  const std::shared_ptr<KxMapVehicle>& vehicle = context.m_canvas.GetVehicle();
  // Leaves before any depth state is touched, so a frame without a vehicle changes nothing.
  if (!vehicle || !renderInterface || !shaderPack) return;
  const KxMapCamera& camera = context.m_camera;
  const Matrixf view = camera.GetWrappedViewMatrix(vehicle->GetPositionDM5());
  // Depth already in the buffer can hide the circle and rings, but they write none themselves, so
  // the circle cannot hide the rings drawn after it at the same place.
  renderInterface->EnableDepthBufferTest(true);
  renderInterface->EnableDepthBufferWrite(false);

  const float r = vehicle->GetAccuracyRadius();
  const std::shared_ptr<KxMapTexture>& circle = vehicle->GetAccuracyRadiusTexture();
  const auto& square = vehicle->GetSquareVBO();
  // A radius of zero, or a texture still loading, drops the circle alone; the rings below do not
  // depend on it.
  if (r > 0.0f && circle && circle->IsLoaded() && shaderPack->m_plain.m_0203) {
    const auto& program = shaderPack->m_plain.m_0203;
    KxMapUse<KxMapShdr0203<false, false>> use(program);
    program->SetTexture(circle);
    if (HasVertices(square)) {
      // The unit square spans r on each side of the vehicle.
      square->Bake();
      program->SetBufferObject(square->GetGpuBuffer());
      program->SetProjection(*camera.GetProjectionMatrixPtr());
      // The square reaches 0.5 from its centre, hence the factor of two: a radius of 15 scales by
      // 30 and puts the edges at 15.
      program->SetModelView(Scaled(view, 2.0f * r));
      program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, square->Count());
    }
  }

  // Without this program the rings are not asked for either, so their animation stands still.
  if (const auto& program = shaderPack->m_plain.m_U203) {
    KxMapUse<KxMapShdrU203<false, false>> use(program);
    program->SetTexture(m_texture);
    program->SetProjection(*camera.GetProjectionMatrixPtr());
    program->SetModelView(view);
    program->SetColor(vehicle->GetRingColor());
    // Asking for the rings advances their animation.
    for (const auto& ring : vehicle->GetRingVBO(camera.GetBiasedZoom(), camera.GetDistance())) {
      if (!HasVertices(ring)) continue;
      ring->Bake();
      program->SetBufferObject(ring->GetGpuBuffer());
      program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleStrip, 0, ring->Count());
    }
  }
  renderInterface->EnableDepthBufferTest(false);
  renderInterface->EnableDepthBufferWrite(true);
}

void KxMapVehicleRenderer::RenderADI(const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                     const std::shared_ptr<KxMapVehicle>& vehicle, const KxMapCamera& camera) const {
  if (!vehicle || !shaderPack || !m_texture || !m_texture->IsLoaded()) return;
  const auto& line = vehicle->GetADIVBO();
  if (!HasVertices(line)) return;
  // The fog bit alone picks the variant. With fog on and no fog program the line is left out; it
  // does not fall back to the plain one.
  if (shaderPack->GetMode() & KxMapShaderPack::eMode_Fog) {
    if (shaderPack->m_fog.m_U202VectorOffset) DrawLine(*shaderPack->m_fog.m_U202VectorOffset, line, *vehicle, camera, m_texture);
  } else if (shaderPack->m_plain.m_U202VectorOffset) {
    DrawLine(*shaderPack->m_plain.m_U202VectorOffset, line, *vehicle, camera, m_texture);
  }
}

void KxMapVehicleRenderer::RenderRangeRings(const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                            const KxMapContext& context) const {
  const std::shared_ptr<KxMapVehicle>& vehicle = context.m_canvas.GetVehicle();
  if (!vehicle || !shaderPack) return;
  const auto& fill = vehicle->GetRangeRingVBO();
  const auto& segments = vehicle->GetRangeRingSegments();
  // An empty fill buffer ends the borders too, even if they would have vertices of their own.
  if (!HasVertices(fill) || !segments || segments->empty()) return;
  const KxMapCamera& camera = context.m_camera;
  const Matrixf view = camera.GetWrappedViewMatrix(vehicle->GetPositionDM5());

  if (const auto& program = shaderPack->m_plain.m_U003) {
    KxMapUse<KxMapShdrU003<false, false>> use(program);
    fill->Bake();
    program->SetBufferObject(fill->GetGpuBuffer());
    program->SetProjection(*camera.GetProjectionMatrixPtr());
    for (const KxMapVehicle::Segment& segment : *segments) {
      program->SetModelView(Scaled(view, segment.drawScale));
      // Parsed at every draw, so a changed colour shows in the next frame.
      program->SetColor(KxMapColor(segment.fillColor.Get()));
      // All fills share one buffer and each segment draws its own run of it: firstVertex 300 with
      // vertexCount 150 draws vertices 300 to 449.
      program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, segment.firstVertex, segment.vertexCount);
    }
  }

  if (const auto& program = shaderPack->m_plain.m_U203) {
    KxMapUse<KxMapShdrU203<false, false>> use(program);
    program->SetTexture(m_texture);
    program->SetProjection(*camera.GetProjectionMatrixPtr());
    const auto borders = vehicle->GetRangeBorderVBO(camera.GetBiasedZoom(), camera.GetDistance());
    // Borders match segments by index, and the shorter list ends the loop: two segments with one
    // border outline the first. A null or empty border is skipped without shifting the later
    // pairs.
    for (size_t i = 0; i < segments->size() && i < borders.size(); ++i) {
      const auto& border = borders[i];
      if (!HasVertices(border)) continue;
      border->Bake();
      program->SetBufferObject(border->GetGpuBuffer());
      // The same scale as the segment's fill, so the border keeps to its ring while the size
      // changes.
      program->SetModelView(Scaled(view, (*segments)[i].drawScale));
      program->SetColor(KxMapColor((*segments)[i].borderColor.Get()));
      program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleStrip, 0, border->Count());
    }
  }
}
