/*
 * Draws into a small target through the device and judges the result by pixels read back, by
 * traced GL calls and by log lines. Binding only records state; the next draw sends what is
 * pending, and a draw that lacks an object is refused and leaves that state pending. The fixture
 * clears to blue and offers a red triangle on the left and a green one on the right, so a blue
 * pixel means that nothing was drawn there. Both triangles share one vertex buffer and one index
 * buffer, and the tests choose between them by offset.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "RenderInterface/GLES/GLESInputLayout.h"
#include "RenderInterface/GpuBufferGraveyard.h"
#include "foundation/Topic.h"
#include "support/GlesDeviceFixture.h"

using namespace Kx::Graphics;
using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::Topic;
using Kx::Test::LogCapture;

namespace {

const uint8_t kRed[4] = {255, 0, 0, 255};
const uint8_t kGreen[4] = {0, 255, 0, 255};
// Also the clear colour, so a pixel that reads blue was left alone by the draw.
const uint8_t kBlue[4] = {0, 0, 255, 255};
const uint8_t kBlack[4] = {0, 0, 0, 255};

// Two counter-clockwise triangles: red in the lower left, green in the
// lower right of the target.
class GLESDrawTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    // A fatal assertion returns only from the function it stands in, so a failed base SetUp would
    // otherwise run on into code that needs the device.
    if (HasFatalFailure()) return;
    m_program = MakeColourProgram();
    // Each vertex is x, y and then four colour bytes. Vertices 0 to 2 are the red triangle and 3
    // to 5 the green one.
    m_vertices = MakeVertexBuffer({{-1, -1, 255, 0, 0, 255},
                                   {0, -1, 255, 0, 0, 255},
                                   {-1, 1, 255, 0, 0, 255},
                                   {0, -1, 0, 255, 0, 255},
                                   {1, -1, 0, 255, 0, 255},
                                   {1, 1, 0, 255, 0, 255}});
    m_indices = MakeIndexBuffer({0, 1, 2, 3, 4, 5});
    m_layout = MakeColourLayout(*m_program);
    m_device->ClearFramebuffer(0, 0, 1, 1, true);
  }
  void TearDown() override {
    // The objects are released before the base fixture takes down the device that made them.
    m_program.reset();
    m_vertices.reset();
    m_indices.reset();
    m_layout.reset();
    GlesDeviceFixture::TearDown();
  }

  void BindAll() {
    m_device->BindGpuProgram(m_program);
    m_device->BindGpuBuffer(m_vertices);
    m_device->BindGpuBuffer(m_indices);
    m_device->BindInputLayout(m_layout);
  }

  // Near pixels of the red and of the green triangle.
  std::vector<uint8_t> Left() { return Pixel(8, 16); }
  std::vector<uint8_t> Right() { return Pixel(56, 16); }

  static void ExpectColour(const std::vector<uint8_t>& pixel, const uint8_t* colour) {
    // A difference of 2 in 255 is allowed for rounding in the driver.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(pixel[i], colour[i], 2) << "component " << i;
  }

  // Asks GL itself and not the device's record, so it shows what was really sent.
  static bool AttribEnabled(int location) {
    GLint enabled = 0;
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    return enabled != 0;
  }

  std::shared_ptr<GpuProgram> m_program;
  std::shared_ptr<GpuBuffer> m_vertices;
  std::shared_ptr<GpuBuffer> m_indices;
  std::shared_ptr<InputLayout> m_layout;
};

TEST_F(GLESDrawTest, DrawIndexedBaseIsAByteOffsetIntoTheIndexBuffer) {
  BindAll();
  // Six bytes are three 16-bit indices, so the draw takes indices 3, 4, 5 and only the green
  // triangle appears. Read as an index count, 6 would start behind the last index.
  m_device->DrawIndexed(ePrimitiveTopology_TriangleList, 6, 3);
  ExpectColour(Left(), kBlue);
  ExpectColour(Right(), kGreen);
  EXPECT_FALSE(m_device->GetError().IsError());
}

TEST_F(GLESDrawTest, DrawArrayDrawsFromVertexBase) {
  BindAll();
  // Starts at vertex 0 with three vertices, which leaves the green triangle undrawn and the right
  // pixel blue.
  m_device->DrawArray(ePrimitiveTopology_TriangleList, 0, 3);
  ExpectColour(Left(), kRed);
  ExpectColour(Right(), kBlue);
}

TEST_F(GLESDrawTest, UpdatedBoundIndexBufferIsBoundAgainAndUsed) {
  BindAll();
  m_device->DrawIndexed(ePrimitiveTopology_TriangleList, 0, 3);
  ExpectColour(Left(), kRed);
  unsigned char second[6];
  // Overwrites the first three indices 0, 1, 2 with 3, 4, 5, so the same draw call now has to give
  // the green triangle.
  const uint16_t indices[3] = {3, 4, 5};
  std::memcpy(second, indices, sizeof(indices));
  m_device->UpdateGpuBuffer(m_indices, second, sizeof(second), 0);
  // Wipes the red triangle of the first draw; without this the left pixel would stay red whatever
  // the second draw did.
  m_device->ClearFramebuffer(0, 0, 1, 1, true);
  m_device->DrawIndexed(ePrimitiveTopology_TriangleList, 0, 3);
  ExpectColour(Left(), kBlue);
  ExpectColour(Right(), kGreen);
}

TEST_F(GLESDrawTest, SwitchingLayoutsDisablesOnlyTheArraysTheNewOneLacks) {
  // The false leaves the colour component out of the layout.
  auto positionOnly = MakeColourLayout(*m_program, false);
  auto& full = static_cast<GLESInputLayout&>(*m_layout);
  // Position is expected first and colour second; the locations below are taken by that order.
  ASSERT_EQ(full.GetAttributes().size(), 2u);
  const int colour = full.GetAttributes()[1].location;
  const int position = full.GetAttributes()[0].location;
  BindAll();
  // Arrays are switched when a draw sends the recorded state, so a draw has to come first for the
  // colour array to be enabled at all.
  m_device->DrawArray(ePrimitiveTopology_TriangleList, 0, 3);
  EXPECT_TRUE(AttribEnabled(colour));

  TraceGlCalls(true);
  // The capture starts after the first draw and so holds only the calls caused by the change of
  // layout.
  LogCapture capture;
  m_device->BindInputLayout(positionOnly);
  m_device->ClearFramebuffer(0, 0, 1, 1, true);
  m_device->DrawArray(ePrimitiveTopology_TriangleList, 0, 3);
  EXPECT_FALSE(AttribEnabled(colour));
  EXPECT_TRUE(AttribEnabled(position));
  // Without its array the colour attribute reads the constant (0, 0, 0, 1).
  ExpectColour(Left(), kBlack);
  int disables = 0;
  // Exactly one disable may appear: a device that switched off all arrays and enabled the position
  // again would show more.
  for (const auto& call : GlCalls(capture))
    if (call == "glDisableVertexAttribArray(i)") ++disables;
  EXPECT_EQ(disables, 1);
}

TEST_F(GLESDrawTest, DeviceLevelLayoutHasOnlyAStrideAndEnablesNoArray) {
  // The offsets and sizes leave a gap: the normal ends at 4 + 6 = 10 and the position starts at
  // 12. The stride is therefore 12 + 12 = 24, not the 22 that the sizes add up to.
  InputComponent components[3] = {{2, 2, "uv_attr", 0, 4, true},
                                  {2, 3, "normal_attr", 4, 6, true},
                                  {6, 3, "pos_attr", 12, 12, true}};
  auto layout = m_device->CreateInputLayout(components, 3);
  auto& gles = static_cast<GLESInputLayout&>(*layout);
  EXPECT_EQ(gles.GetStride(), 24u);
  EXPECT_EQ(gles.GetAttributeSet(), 0u);
  EXPECT_TRUE(gles.GetAttributes().empty());

  // The stride counts components the program lacks; floats never normalise.
  auto programLayout = m_program->CreateInputLayout(components, 3);
  auto& bound = static_cast<GLESInputLayout&>(*programLayout);
  EXPECT_EQ(bound.GetStride(), 24u);
  // Of the three components the program has only pos_attr. Its normalise flag is set above but
  // must be dropped for floats.
  ASSERT_EQ(bound.GetAttributes().size(), 1u);
  EXPECT_EQ(bound.GetAttributes()[0].type, static_cast<GLenum>(GL_FLOAT));
  EXPECT_FALSE(bound.GetAttributes()[0].normalize);

  BindAll();
  // Replaces the full layout bound just before, so the draw must leave no attribute array enabled.
  m_device->BindInputLayout(layout);
  m_device->DrawArray(ePrimitiveTopology_TriangleList, 0, 3);
  GLint maxAttributes = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
  for (int i = 0; i < maxAttributes; ++i) EXPECT_FALSE(AttribEnabled(i)) << i;
}

// Draws that lack what they need are refused with an error line and send
// nothing, not even the recorded state.
TEST_F(GLESDrawTest, DrawsMissingAnObjectAreRefused) {
  // Each case binds everything, takes one object away and names the draw to try along with the
  // error line it must log.
  struct Case {
    const char* name;
    bool indexed;
    std::function<void()> unbind;
    const char* line;
  };
  const Case cases[] = {
      {"no index buffer", true, [this] { m_device->UnbindGpuBuffer(m_indices); },
       "No index buffer bound in GLESRenderInterface::DrawIndexed(); nothing drawn"},
      {"no program", false, [this] { m_device->UnbindGpuProgram(m_program); },
       "No program bound in GLESRenderInterface::DrawArray(); nothing drawn"},
      {"no vertex buffer", true,
       [this] { m_device->UnbindGpuBuffer(m_vertices); },
       "No vertex buffer bound in GLESRenderInterface::DrawIndexed(); nothing drawn"},
      {"no input layout", false,
       [this] { m_device->UnbindInputLayout(m_layout); },
       "No input layout bound in GLESRenderInterface::DrawArray(); nothing drawn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BindAll();
    c.unbind();
    m_device->Begin();
    Topic("KxGLESRenderInterface").SetLevel(LogLevel_Error);
    TraceGlCalls(true);
    // Created after the binding and Begin, so the traced calls are those of the draw alone.
    LogCapture capture;
    if (c.indexed)
      m_device->DrawIndexed(ePrimitiveTopology_TriangleList, 6, 3);
    else
      m_device->DrawArray(ePrimitiveTopology_TriangleList, 0, 3);
    EXPECT_TRUE(GlCalls(capture).empty());
    EXPECT_TRUE(capture.Contains(std::string("LogLevel_Error(KxGLESRenderInterface): ") + c.line));
    // Still blue after each case, which also shows that no earlier refused draw reached the target
    // late.
    ExpectColour(Right(), kBlue);
  }
  // A draw with everything bound again sends the state kept pending.
  BindAll();
  m_device->DrawIndexed(ePrimitiveTopology_TriangleList, 6, 3);
  ExpectColour(Right(), kGreen);
}

TEST_F(GLESDrawTest, ReadPixelsRefusesAnArrayTooSmall) {
  BindAll();
  m_device->DrawArray(ePrimitiveTopology_TriangleList, 0, 3);
  Topic("KxGLESRenderInterface").SetLevel(LogLevel_Error);
  LogCapture capture;
  // One byte short of the 256 that 8 x 8 pixels need. The filler value 7 shows afterwards that
  // nothing was written.
  auto small = std::make_shared<std::vector<unsigned char> >(4 * 8 * 8 - 1, 7);
  m_device->ReadPixels(0, 0, 8, 8, small);
  EXPECT_TRUE(capture.Contains("GLESRenderInterface::ReadPixels(): 8x8 needs 256 bytes, the "
                               "array holds 255; nothing read"));
  EXPECT_EQ(std::count(small->begin(), small->end(), 7), static_cast<long>(small->size()));
  m_device->ReadPixels(0, 0, 1, 1, nullptr);
  // The product is 2 to the power 64, which wraps to 0 in 64 bits as well, so a plain
  // multiplication would find the array large enough.
  m_device->ReadPixels(0, 0, 0x80000000u, 0x80000000u, small);  // 4 x w x h overflows 32 bits
  // The far corner passes the largest GL coordinate (drivers add in int).
  m_device->ReadPixels(0x7FFFFFFEu, 0, 8, 1, small);
  // Eight pixels in one row or column need 32 bytes, which the array has, so only the coordinate
  // check can refuse these two.
  m_device->ReadPixels(0, 0x7FFFFFFEu, 1, 8, small);
  // One line for each refused read: array too small, null array, overflowing size, x too far and y
  // too far.
  EXPECT_EQ(capture.Texts().size(), 5u);

  auto pixels = std::make_shared<std::vector<unsigned char> >(4 * 8 * 8);
  // Reads from a corner other than the origin; the first four bytes belong to pixel (4, 8), inside
  // the red triangle.
  m_device->ReadPixels(4, 8, 8, 8, pixels);
  ExpectColour({pixels->begin(), pixels->begin() + 4}, kRed);
  EXPECT_EQ(capture.Texts().size(), 5u);
}

TEST_F(GLESDrawTest, BoundVertexBufferSurvivesPrunesUntilReplaced) {
  auto graveyard = m_device->GetGpuBufferGraveyard();
  ASSERT_TRUE(graveyard);
  // A weak pointer watches the buffer without keeping it alive.
  std::weak_ptr<GpuBuffer> watch = m_vertices;
  BindAll();
  m_device->DrawArray(ePrimitiveTopology_TriangleList, 0, 3);
  graveyard->push(m_vertices);
  // From here on the test holds no owner: the buffer lives through the graveyard and the device's
  // binding.
  m_vertices.reset();
  graveyard->prune();
  graveyard->prune();
  EXPECT_FALSE(watch.expired());
  // Binding another vertex buffer gives up the device's hold on the old one, and the next prune
  // then frees it.
  m_device->BindGpuBuffer(MakeVertexBuffer({{0, 0, 0, 0, 0, 0}}));
  graveyard->prune();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
