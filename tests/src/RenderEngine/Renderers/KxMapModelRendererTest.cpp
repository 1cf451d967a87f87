// Shape models on the real device: a host's model projected by the model
// class, its geometry generated and delivered as vertex buffers (textures
// through the real loader), drawn by the shape model renderer.
#include "RenderEngine/Renderers/KxMapModelRenderer.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>

#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Model/Model.h"
#include "RenderEngine/Model/ModelVBODeliverable.h"
#include "RenderEngine/Model/Shape.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderInterface/GLES/GLESGpuProgram.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/ProgramOf.h"
#include "support/TileRendererFixture.h"

namespace {

using Kx::Test::GlCall;
using Kx::openGLMap::ModelVBODeliverable;
using Kx::openGLMap::ModelVBOGeometry;
using Kx::openGLMap::ShapeAttributes;
using Points = std::vector<Kx::math::Point<3, double>>;

using Kx::Test::ProgramOf;

class KxMapModelRendererTest : public Kx::Test::TileRendererFixture {
 protected:
  void SetUp() override {
    TileRendererFixture::SetUp();
    if (HasFatalFailure()) return;
    SetCamera(3.0f);
    // A square of 800 grid units about the point the camera looks at.
    const auto centre = m_camera->GetOrigin().Raw();
    Kx::openGLMap::Polygon<Kx::openGLMap::LatLonAlt> square{ShapeAttributes("")};
    std::deque<Kx::openGLMap::LatLonAlt> corners;
    for (const auto& [dx, dy] : {std::pair{-400, -400}, {400, -400}, {400, 400}, {-400, 400}}) {
      const auto lonLat = Kx::math::globalToLatLon(Kx::math::Point<3, double>(centre[0] + dx, centre[1] + dy, 0));
      corners.emplace_back(lonLat[1], lonLat[0], 0.0);
    }
    square.SetCoordinates(corners);
    m_model = std::make_shared<Kx::openGLMap::Model>();
    m_model->Add(square);
    m_points = *m_model->GetProjectedShapes().front().points;
  }

  // Attributes with a 2 x 2 green picture of the host's.
  static ShapeAttributes Textured(float lineWidth = 1.0f) {
    ShapeAttributes attributes("");
    Kx::openGLMap::ClientTexture texture;
    texture.width = texture.height = 2;
    texture.data = std::shared_ptr<uint8_t[]>(new uint8_t[16]);
    for (int i = 0; i < 16; ++i) texture.data[i] = (i % 4 == 1 || i % 4 == 3) ? 255 : 0;
    attributes.SetClientTexture(texture);
    attributes.SetLineWidth(lineWidth);
    return attributes;
  }
  std::shared_ptr<ModelVBODeliverable> Deliver(const ModelVBOGeometry& geometry) {
    return std::make_shared<ModelVBODeliverable>(m_device, geometry, m_loader);
  }
  void Render(const std::shared_ptr<ModelVBODeliverable>& model) {
    BeginFrame();
    m_renderer.Render(m_shaderPack, model, *m_camera);
  }
  std::vector<const void*> ProgramsOfDraws() const { return m_recorder->DrawPrograms(); }

  KxMapModelRenderer m_renderer;
  std::shared_ptr<Kx::openGLMap::Model> m_model;
  Points m_points;
};

// Default attributes: an opaque white polygon where the model is.
TEST_F(KxMapModelRendererTest, DefaultAttributesDrawOpaqueWhite) {
  Render(Deliver(ModelVBOGeometry(m_model)));
  EXPECT_EQ(m_recorder->CallTexts(GlCall::eDraw), std::vector<std::string>{"DrawArray(2, 0, 6)"});
  EXPECT_TRUE(Kx::Test::RectHasColour(Picture(), kWidth / 2 - 4, kHeight / 2 - 4, 8, 8,
                                      std::array<uint8_t, 4>{255, 255, 255, 255}, 1));
  const KxMapColor white = KxMapModelRenderer::ColorFromAttributes(ShapeAttributes("style"));
  EXPECT_EQ(std::vector<int>({white.r, white.g, white.b, white.a}), std::vector<int>({255, 255, 255, 255}));
}

// Each layout draws with its program, in the model's order; the quad's
// layout has none and is skipped without stopping the rest. Polylines get
// 2^(biased zoom) x line width as their edge width: 2^3 x 1.5 = 12.
TEST_F(KxMapModelRendererTest, EachLayoutDrawsWithItsProgram) {
  ModelVBOGeometry geometry(m_model);  // the plain polygon
  geometry.GenerateTexturedQuad(m_points, Textured());
  geometry.GenerateTexturePolygon(m_points, Textured());
  geometry.GenerateModelPolyline(m_points, ShapeAttributes(""));
  geometry.GenerateTexturePolyline(m_points, Textured(1.5f));
  const auto model = Deliver(geometry);
  PumpTextures();
  Render(model);
  const auto& plain = m_shaderPack->m_plain;
  EXPECT_EQ(ProgramsOfDraws(), (std::vector<const void*>{
                                   ProgramOf::Get(*plain.m_U003), ProgramOf::Get(*plain.m_U203Float),
                                   ProgramOf::Get(*plain.m_U202VectorOffset),
                                   ProgramOf::Get(*plain.m_U202VectorOffsetFloat)}));
  const auto* program = static_cast<Kx::Graphics::GLESGpuProgram*>(ProgramOf::Get(*plain.m_U202VectorOffsetFloat));
  GLfloat multiplier = 0;
  glGetUniformfv(program->m_program, glGetUniformLocation(program->m_program, "edge_width_multiplier"), &multiplier);
  EXPECT_FLOAT_EQ(multiplier, 12.0f);
}

// A textured polygon waits for its texture; then it shows the texture.
TEST_F(KxMapModelRendererTest, ATexturedPolygonIsAbsentUntilItsTextureLoads) {
  ModelVBOGeometry geometry(nullptr);
  geometry.GenerateTexturePolygon(m_points, Textured());
  const auto model = Deliver(geometry);
  ASSERT_FALSE(model->GetSegments().front().texture->IsLoaded());
  Render(model);
  EXPECT_TRUE(m_recorder->Calls(GlCall::eDraw).empty());
  PumpTextures();
  ASSERT_TRUE(model->GetSegments().front().texture->IsLoaded());
  Render(model);
  EXPECT_EQ(m_recorder->Calls(GlCall::eDraw).size(), 1u);
}

}  // namespace
