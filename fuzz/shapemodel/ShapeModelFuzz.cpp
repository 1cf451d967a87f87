// The JSON texts a host hands the model natives, the whole way the engine
// takes them: a shape-model document read into a model (the text up to its
// first NUL, as a Java string reaches the native), placed on a view's baker,
// baked into geometry and delivered as the vertex buffers the renderer draws,
// the textures its shapes name asked of the texture loader, then taken away
// again. The same text is read as the result document a host hands back to
// remove a model.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Model/Model.h"
#include "RenderEngine/Model/ModelFromJson.h"
#include "RenderEngine/Model/ModelVBOBaker.h"
#include "RenderEngine/Model/ModelVBODeliverable.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Topic.h"
#include "support/EngineParts.h"

namespace {

using Kx::openGLMap::ModelVBODeliverable;
using Kx::openGLMap::ModelVBOGeometry;

// The vertex count of the buffer a segment's layout names.
uint64_t BufferSize(const ModelVBODeliverable& model, uint32_t layout) {
  switch (layout) {
    case ModelVBOGeometry::Plain3d::Type(): return model.VBO<ModelVBOGeometry::Plain3d>()->Count();
    case ModelVBOGeometry::TexturedPolygon::Type(): return model.VBO<ModelVBOGeometry::TexturedPolygon>()->Count();
    case ModelVBOGeometry::Line::Type(): return model.VBO<ModelVBOGeometry::Line>()->Count();
    case ModelVBOGeometry::TexturedLine::Type(): return model.VBO<ModelVBOGeometry::TexturedLine>()->Count();
    case ModelVBOGeometry::Quad::Type(): return model.VBO<ModelVBOGeometry::Quad>()->Count();
  }
  return 0;
}

// A result document's ids survive being written and read again.
void CheckResult(const std::string& text) {
  const auto ids = Kx::openGLMap::shapeModelResultFromJson(text);
  if (!ids) return;
  const auto again =
      Kx::openGLMap::shapeModelResultFromJson(Kx::openGLMap::shapeModelResultJson(ids->modelId, ids->canvasId));
  VELMARA_FUZZ_CHECK(again && again->modelId == ids->modelId && again->canvasId == ids->canvasId);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refusals are expected here; writing each one would slow the run down.
  static const bool s_quiet = (Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled), true);
  (void)s_quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckResult(text);
  const auto model = Kx::openGLMap::modelFromJsonText(text);
  if (!model) return 0;
  // Every kept point lies on the grid, so no shape can spoil the origin.
  for (const auto& shape : model->GetProjectedShapes()) {
    for (const auto& p : *shape.points) {
      VELMARA_FUZZ_CHECK(std::isfinite(p[0]) && std::isfinite(p[2]) && p[1] >= 0 &&
                         p[1] <= Kx::math::MaxGlobalCoordinate());
    }
  }

  static Kx::Fuzz::EngineParts& s_engine = *new Kx::Fuzz::EngineParts();
  s_engine.Reset();
  // The placement's handle only names it; the baker never reads through it.
  static const char s_placement = 0;
  const auto* id = reinterpret_cast<const IKxMapEngine::KxCanvasModel*>(&s_placement);
  Kx::openGLMap::ModelVBOBaker baker(s_engine.Device(), s_engine.TextureLoader());
  baker.AddModel(model, id);
  baker.Build();
  const std::shared_ptr<ModelVBODeliverable> delivered = baker.Deliver();
  VELMARA_FUZZ_CHECK(delivered && !baker.Deliver());
  VELMARA_FUZZ_CHECK(delivered->GetSegments().size() <= model->GetProjectedShapes().size());
  for (const auto& segment : delivered->GetSegments()) {
    VELMARA_FUZZ_CHECK(uint64_t(segment.first) + segment.count <= BufferSize(*delivered, segment.layout));
  }
  VELMARA_FUZZ_CHECK(baker.SetModelAlphaValue(model, 128));
  // The texture loads the shapes asked for run, and fail: nothing is served.
  s_engine.Frames(1);
  VELMARA_FUZZ_CHECK(baker.RemoveModel(id) && !baker.Deliver());
  return 0;
}
