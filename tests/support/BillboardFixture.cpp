/*
 * Records the state each billboard draw was made with and builds what a billboard renderer takes:
 * textures, vertices and a cull object's presentation. The recorder made by MakeRecorder gets the
 * GL calls through Note and reads the uniforms back from GL at each draw; Draws returns those kept
 * since the last Begin. Quad gathers vertices that Buffer then copies, so a test adds its quads
 * first.
 */
#include "support/BillboardFixture.h"

#include <GLES2/gl2.h>

#include <mutex>

#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "foundation/Math/Matrix.h"

namespace Kx {
namespace Test {

namespace {

// Reads the bound program's colour and threshold as each draw is made.
class UniformRecorder : public RecordingGlesDevice {
 public:
  std::vector<BillboardDraw> Draws() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_draws;
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_draws.clear();
  }

 protected:
  void Note(GlCall call) override {
    // Uniform values belong to the program and may change before the next draw, so they are read
    // now rather than when a test asks.
    if (call.kind == GlCall::eDraw) {
      GLint program = 0;
      glGetIntegerv(GL_CURRENT_PROGRAM, &program);
      BillboardDraw draw;
      glGetUniformfv(GLuint(program), glGetUniformLocation(GLuint(program), "color_unif"), draw.colour.data());
      glGetUniformfv(GLuint(program), glGetUniformLocation(GLuint(program), "tex_scale_unif"), draw.texScale.data());
      glGetUniformfv(GLuint(program), glGetUniformLocation(GLuint(program), "tex_offset_unif"), draw.texOffset.data());
      const GLint threshold = glGetUniformLocation(GLuint(program), "alpha_value_unif");
      // The location is -1 in a program without this uniform, and the draw then keeps its initial
      // threshold.
      if (threshold >= 0) {
        float value = 0;
        glGetUniformfv(GLuint(program), threshold, &value);
        draw.threshold = value;
      }
      draw.first = unsigned(call.args.at(1));
      draw.count = unsigned(call.args.at(2));
      std::lock_guard<std::mutex> lock(m_mutex);
      m_draws.push_back(draw);
    } else if (call.name == "Begin") {
      // Forget locks m_mutex itself, and that mutex is not recursive, so this branch must not hold
      // it.
      Forget();
    }
    RecordingGlesDevice::Note(std::move(call));
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<BillboardDraw> m_draws;
};

// A cull object of its own kind: the renderers read only its presentation.
class BillboardObject : public KxMapCullObject {
 public:
  BillboardObject()
      : KxMapCullObject(math::Point3<double>(0, 0, 0), std::make_shared<KxMapCullPriority>(1.0f), "billboard",
                        nullptr) {}
  math::Matrix<float> ViewMatrix(const KxMapCamera&) const override { return math::Matrix<float>(); }
  math::Matrix<float> ProjectionMatrix(const KxMapCamera&) const override { return math::Matrix<float>(); }
};

}  // namespace

std::shared_ptr<RecordingGlesDevice> BillboardFixture::MakeRecorder() { return std::make_shared<UniformRecorder>(); }

void BillboardFixture::SetUp() {
  TileRendererFixture::SetUp();
  // A fatal failure in the base SetUp only returns from that function, so it is checked before the
  // shader pack is used.
  if (HasFatalFailure()) return;
  m_shaderPack->Enable(false, true);
  m_glyphs = MakeTexture(4, 4, 255, 255, 255, 255);
  m_halos = MakeTexture(4, 4, 255, 255, 255, 255);
}

std::vector<BillboardDraw> BillboardFixture::Draws() const {
  // The cast is unchecked and relies on m_recorder being the object from MakeRecorder.
  return static_cast<const UniformRecorder&>(*m_recorder).Draws();
}

// Appends two triangles, six vertices in all, and returns the index of the first: 0 for the first
// quad, 6 for the second.
uint32_t BillboardFixture::Quad(float x0, float y0, float x1, float y1) {
  const uint32_t first = uint32_t(m_vertices->size());
  const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners) {
    KxMapLabelVertex v;
    v.SetTexCoord(0, short(c[0] * 32767));
    v.SetTexCoord(1, short(c[1] * 32767));
    v.SetCoord(0, x0 + c[0] * (x1 - x0));
    v.SetCoord(1, y0 + c[1] * (y1 - y0));
    v.SetCoord(2, 0.0f);
    m_vertices->push_back(v);
  }
  return first;
}

std::shared_ptr<KxMapLabelVBO> BillboardFixture::Buffer() const {
  return std::make_shared<KxMapLabelVBO>(m_device, std::make_shared<std::vector<KxMapLabelVertex>>(*m_vertices));
}

std::shared_ptr<KxMapCullObjectPresentation> BillboardFixture::Presentation(float transparency) const {
  auto object = std::make_shared<BillboardObject>();
  object->SetTransitionType(eAnnotationTransitionType_Fading);
  // With no duration, the single update below reaches the alpha despite its short time step.
  object->SetTransitionDuration(0.0f);
  auto presentation = std::make_shared<KxMapCullObjectPresentation>(
      object, math::invert<float>(*m_camera->GetProjectionMatrixPtr()), *m_camera->GetProjectionMatrixPtr());
  // A fade held at the transparency: the transition runs to the alpha at once.
  presentation->SetUsesAlphaEffect(true);
  presentation->SetAlpha(transparency);
  presentation->SetCulled(false);
  presentation->UpdateTransition(*m_camera, 0.01f);
  return presentation;
}

std::array<uint8_t, 4> BillboardFixture::ColourAt(const Tools::RgbaImage& image, float x, float y) const {
  // Turns coordinates from -1 to 1 into pixels with y flipped: y = 1 gives 0, y = -1 gives
  // kHeight, and x = 0 gives the middle.
  return TileRendererFixture::ColourAt(image, {(x + 1) * kWidth / 2, kHeight - (y + 1) * kHeight / 2});
}

}  // namespace Test
}  // namespace Kx
