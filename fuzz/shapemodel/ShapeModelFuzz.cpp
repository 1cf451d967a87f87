// Shape-model documents from the host: read into a model, then baked into
// the geometry a view would upload.
#include <cjson/cJSON.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "RenderEngine/Model/Model.h"
#include "RenderEngine/Model/ModelFromJson.h"
#include "RenderEngine/Model/ModelVBOGeometry.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Topic.h"

namespace {

using Kx::openGLMap::ModelVBOGeometry;

// The size of the list a segment's layout names.
size_t ListSize(const ModelVBOGeometry& geometry, uint32_t layout) {
  switch (layout) {
    case ModelVBOGeometry::Plain3d::Type(): return geometry.VertexContainer<ModelVBOGeometry::Plain3d>()->size();
    case ModelVBOGeometry::TexturedPolygon::Type():
      return geometry.VertexContainer<ModelVBOGeometry::TexturedPolygon>()->size();
    case ModelVBOGeometry::Line::Type(): return geometry.VertexContainer<ModelVBOGeometry::Line>()->size();
    case ModelVBOGeometry::TexturedLine::Type():
      return geometry.VertexContainer<ModelVBOGeometry::TexturedLine>()->size();
    case ModelVBOGeometry::Quad::Type(): return geometry.VertexContainer<ModelVBOGeometry::Quad>()->size();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refusals are expected here; writing each one would slow the run down.
  static const bool s_quiet = (Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled), true);
  (void)s_quiet;
  cJSON* document = cJSON_ParseWithLength(reinterpret_cast<const char*>(data), size);
  const auto model = Kx::openGLMap::modelFromJson(document);
  cJSON_Delete(document);
  if (!model) return 0;
  // Every kept point lies on the grid, so no shape can spoil the origin.
  for (const auto& shape : model->GetProjectedShapes()) {
    for (const auto& p : *shape.points) {
      VELMARA_FUZZ_CHECK(std::isfinite(p[0]) && std::isfinite(p[2]) && p[1] >= 0 &&
                         p[1] <= Kx::math::MaxGlobalCoordinate());
    }
  }
  const ModelVBOGeometry geometry(model);
  VELMARA_FUZZ_CHECK(geometry.GetSegments().size() <= model->GetProjectedShapes().size());
  for (const auto& segment : geometry.GetSegments()) {
    VELMARA_FUZZ_CHECK(uint64_t(segment.first) + segment.count <= ListSize(geometry, segment.layout));
  }
  return 0;
}
