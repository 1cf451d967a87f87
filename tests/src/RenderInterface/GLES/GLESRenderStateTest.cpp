/*
 * Checks how the device records render state and when it passes that state to GL. Setters such as
 * SetBlendParam() only store values; the next DrawArray() sends the groups that changed, and
 * Begin() marks them to be sent again, since the host may have altered GL in between. Scissor
 * settings go out at once instead. The fixture binds a program, a vertex buffer and a layout for
 * drawing, and DrawCalls() returns the traced calls of one draw. The trace shows order but not
 * argument values, so those are queried from GL.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderInterface/GLES/GLESTexture.h"
#include "foundation/Topic.h"
#include "support/GlesDeviceFixture.h"

using namespace Kx::Graphics;
using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::Topic;
using Kx::Test::LogCapture;
using Calls = std::vector<std::string>;

namespace {

// The start value of -1 stays in place when GL rejects the query, and no test here expects -1, so
// a failed query shows up as a mismatch.
GLint GetInt(GLenum name) {
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

GLfloat GetFloat(GLenum name) {
  GLfloat value = -1;
  glGetFloatv(name, &value);
  return value;
}

class GLESRenderStateTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    // A fatal assertion in the base SetUp() only returns from that function, so this check keeps
    // the rest from using a device that may not exist.
    if (HasFatalFailure()) return;
    m_program = MakeColourProgram();
    // Position x and y, then four colour bytes per vertex. The triangle runs counter-clockwise,
    // which GL takes as front-facing by default, so culling back faces keeps it.
    m_vertices = MakeVertexBuffer({{-1, -1, 255, 0, 0, 255}, {1, -1, 255, 0, 0, 255},
                                   {-1, 1, 255, 0, 0, 255}});
    m_layout = MakeColourLayout(*m_program);
    m_device->BindGpuProgram(m_program);
    m_device->BindGpuBuffer(m_vertices);
    m_device->BindInputLayout(m_layout);
  }
  void TearDown() override {
    m_program.reset();
    m_vertices.reset();
    m_layout.reset();
    GlesDeviceFixture::TearDown();
  }

  // The GL calls of one draw with whatever is recorded.
  Calls DrawCalls() {
    // Tracing is on only around the draw, so GL calls made by setters or by the test itself
    // between draws do not enter the result.
    TraceGlCalls(true);
    LogCapture capture;
    m_device->DrawArray(ePrimitiveTopology_TriangleList, 0, 3);
    TraceGlCalls(false);
    return GlCalls(capture);
  }

  std::shared_ptr<GpuProgram> m_program;
  std::shared_ptr<GpuBuffer> m_vertices;
  std::shared_ptr<InputLayout> m_layout;
};

// The trace holds the source text of a call with its arguments unevaluated. Comparing it proves
// that the call was made, not which values it passed.
const char* const kDraw = "glDrawArrays(GetPrimitiveMode(topology), base, count)";

TEST_F(GLESRenderStateTest, FirstDrawSendsTheDefaultStateWhateverGLHeld) {
  // Each setting is put to something other than the device's default, straight through GL. If the
  // first draw skipped a group as already matching, the checks below would show it.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_ALWAYS);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_EQUAL, 5, 0xF0);
  glStencilOp(GL_KEEP, GL_INCR, GL_DECR);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2, 3);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_FRONT);

  m_device->DrawArray(ePrimitiveTopology_TriangleList, 0, 3);

  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_TRUE);
  EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LESS);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_ONE);
  EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ZERO);
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_EQ(GetInt(GL_STENCIL_FUNC), GL_NEVER);
  EXPECT_EQ(GetInt(GL_STENCIL_REF), 1);
  EXPECT_EQ(GetInt(GL_STENCIL_VALUE_MASK), 1);
  EXPECT_EQ(GetInt(GL_STENCIL_FAIL), GL_REPLACE);
  EXPECT_EQ(GetInt(GL_STENCIL_PASS_DEPTH_FAIL), GL_REPLACE);
  EXPECT_EQ(GetInt(GL_STENCIL_PASS_DEPTH_PASS), GL_REPLACE);
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  EXPECT_EQ(GetFloat(GL_POLYGON_OFFSET_FACTOR), 0.0f);
  EXPECT_EQ(GetFloat(GL_POLYGON_OFFSET_UNITS), 0.0f);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_BACK);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_NE(program, 0);
}

TEST_F(GLESRenderStateTest, OnlyChangedGroupsAreSentAndBeginSendsAllInOrder) {
  // The first draw flushes the whole recorded state, so the second has nothing left to send but
  // itself.
  DrawCalls();
  EXPECT_EQ(DrawCalls(), Calls{kDraw});

  // Values equal to the recorded ones change nothing.
  m_device->SetDepthBufferFunction(eCompareFunction_Less);
  m_device->SetBlendParam(false, eBlendFactor_One, eBlendFactor_Zero);
  m_device->SetPolygonOffsetParam(false, 0, 0);
  m_device->SetCullFaceParam(eCullFaceOption_Back);
  m_device->SetStencilFunction(eCompareFunction_Never, 1, 1);
  m_device->BindGpuProgram(m_program);
  EXPECT_EQ(DrawCalls(), Calls{kDraw});

  // A changed group goes out as a whole, both the enable and the factors, while the other groups
  // stay silent.
  m_device->SetBlendParam(true, eBlendFactor_SrcAlpha, eBlendFactor_OneMinusSrcAlpha);
  EXPECT_EQ(DrawCalls(), (Calls{"glEnable(GL_BLEND)",
                                "glBlendFunc(GetBlendFactor(m_blendSrc), GetBlendFactor(m_blendDst))",
                                kDraw}));
  EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);

  // Begin() makes GL's state count as unknown but keeps the recorded values: blending, switched on
  // above, is still enabled in the list that follows.
  m_device->Begin();
  // The pointer and enable pair appears twice, once for each attribute of the colour layout. The
  // array buffer can be unbound before the draw because glVertexAttribPointer() has already stored
  // it with the attribute.
  const Calls all = {
      "glEnable(GL_DEPTH_TEST)",
      "glDepthMask(m_depthWrite ? GL_TRUE : GL_FALSE)",
      "glDepthFunc(GetCompareFunction(m_depthFunc))",
      "glEnable(GL_BLEND)",
      "glBlendFunc(GetBlendFactor(m_blendSrc), GetBlendFactor(m_blendDst))",
      "glDisable(GL_STENCIL_TEST)",
      "glStencilFunc(GetCompareFunction(m_stencilFunction),m_stencilRef,m_stencilMask)",
      "glStencilOp(GetStencilOperation(m_stencilOpFail), "
      "GetStencilOperation(m_stencilOpDepthFail), GetStencilOperation(m_stencilOpPassed))",
      "glDisable(GL_POLYGON_OFFSET_FILL)",
      "glPolygonOffset(m_polyOffsetFactor, m_polyOffsetUnit)",
      "glEnable(GL_CULL_FACE)",
      "glCullFace(m_cull == eCullFaceOption_Front ? GL_FRONT : GL_BACK)",
      "glUseProgram(program->m_program)",
      "glBindBuffer(GL_ARRAY_BUFFER, buffer->m_buffer)",
      "glVertexAttribPointer(a.location, a.size, a.type, a.normalize, m_stride, a.offset)",
      "glEnableVertexAttribArray(a.location)",
      "glVertexAttribPointer(a.location, a.size, a.type, a.normalize, m_stride, a.offset)",
      "glEnableVertexAttribArray(a.location)",
      "glBindBuffer(GL_ARRAY_BUFFER, 0)",
      "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0)",
      kDraw};
  EXPECT_EQ(DrawCalls(), all);
}

TEST_F(GLESRenderStateTest, PendingStencilClearComesAfterTheEnableAndBeforeTheFunction) {
  DrawCalls();
  // Called with tracing off, so seeing the clear among the next draw's calls proves that it waits
  // for that draw. It also makes the stencil group go out again although no stencil setting
  // changed.
  m_device->ClearStencilBuffer(0);
  const Calls calls = DrawCalls();
  // Stops on a wrong count, since the indexing below could otherwise read past the end. The sixth
  // call is the draw.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0], "glDisable(GL_STENCIL_TEST)");
  EXPECT_EQ(calls[1], "glClearStencil(m_clearStencilValue)");
  EXPECT_EQ(calls[2], "glClear(GL_STENCIL_BUFFER_BIT)");
  // rfind() with position 0 can match only at the start, so this is a prefix test that ignores the
  // arguments.
  EXPECT_EQ(calls[3].rfind("glStencilFunc(", 0), 0u);
  EXPECT_EQ(calls[4].rfind("glStencilOp(", 0), 0u);
  // Cleared once only.
  m_device->Begin();
  for (const auto& call : DrawCalls()) EXPECT_NE(call, "glClear(GL_STENCIL_BUFFER_BIT)");
}

TEST_F(GLESRenderStateTest, CullOptions) {
  struct Case {
    // An int, so that the table can also hold 7, which is none of the named options and is
    // expected to cull back faces.
    int option;
    bool enabled;
    GLint mode;
  } cases[] = {{eCullFaceOption_Front, true, GL_FRONT},
               {eCullFaceOption_None, false, 0},
               {7, true, GL_BACK},
               {eCullFaceOption_Back, true, GL_BACK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    m_device->SetCullFaceParam(static_cast<eCullFaceOption>(c.option));
    m_device->DrawArray(ePrimitiveTopology_TriangleList, 0, 3);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, c.enabled);
    // With culling off the mode is not compared, so the 0 given for None is never used.
    if (c.enabled) EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), c.mode);
  }
}

TEST_F(GLESRenderStateTest, ScissorIsAppliedAtOnceWhenItChangesAndAgainAtBegin) {
  // Tracing stays on, because the calls are expected during the setter and Begin() rather than in
  // a draw.
  TraceGlCalls(true);
  LogCapture capture;
  m_device->SetScissorTest(false, 0, 0, 0, 0);
  EXPECT_TRUE(GlCalls(capture).empty());
  m_device->SetScissorTest(true, 1, 2, 30, 40);
  EXPECT_EQ(GlCalls(capture), (Calls{"glEnable(GL_SCISSOR_TEST)",
                                     "glScissor(m_scissorX, m_scissorY, m_scissorDX, m_scissorDY)"}));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{1, 2, 30, 40}));
  // Draws never send it again.
  capture.Clear();
  m_device->DrawArray(ePrimitiveTopology_TriangleList, 0, 3);
  for (const auto& call : GlCalls(capture)) EXPECT_EQ(call.find("SCISSOR"), std::string::npos);
  // Begin does, over whatever the host left; an equal setting then sends
  // nothing.
  glDisable(GL_SCISSOR_TEST);
  // The device is not told of these direct calls, so Begin() has to send both settings for the box
  // to return to 1, 2, 30, 40.
  glScissor(0, 0, 5, 5);
  capture.Clear();
  m_device->Begin();
  EXPECT_EQ(GlCalls(capture), (Calls{"glEnable(GL_SCISSOR_TEST)",
                                     "glScissor(m_scissorX, m_scissorY, m_scissorDX, m_scissorDY)"}));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{1, 2, 30, 40}));
  capture.Clear();
  m_device->SetScissorTest(true, 1, 2, 30, 40);
  EXPECT_TRUE(GlCalls(capture).empty());
}

TEST_F(GLESRenderStateTest, DepthClearLeavesDepthOnUntilTheNextDrawRestoresTheRecordedState) {
  m_device->SetDepthBufferParam(false, false, eCompareFunction_Always);
  m_device->DrawArray(ePrimitiveTopology_TriangleList, 0, 3);
  // The last argument asks for depth to be cleared too. glClear() obeys the depth mask, so writes
  // have to be on for it to reach the depth buffer.
  m_device->ClearFramebuffer(0, 0, 0, 1, true);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_TRUE);
  // No setter runs between the clear and this draw, so the clear itself must have marked the depth
  // group for sending.
  m_device->DrawArray(ePrimitiveTopology_TriangleList, 0, 3);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_FALSE);
  EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_ALWAYS);
}

TEST_F(GLESRenderStateTest, AnotherProgramResendsTheVertexInput) {
  DrawCalls();
  auto other = MakeColourProgram();
  // Attribute locations belong to a program, so pointers set up for the old one may not fit the
  // new one. The vertex input is therefore sent again although neither buffer nor layout was
  // rebound.
  m_device->BindGpuProgram(other);
  const Calls calls = DrawCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "glUseProgram(program->m_program)");
  EXPECT_EQ(calls[1], "glBindBuffer(GL_ARRAY_BUFFER, buffer->m_buffer)");
  m_device->BindGpuProgram(m_program);
  DrawCalls();
}

TEST_F(GLESRenderStateTest, TextureUnitsAreBoundAtTheDrawAndUnitsPast15Refused) {
  auto texture = std::make_shared<GLESTexture>(m_device->Context());
  m_device->BindTexture(texture, 3);
  // Only the first entry is set. Had the refused BindTextures() stored this array, unit 3 would
  // have lost its texture.
  std::shared_ptr<Texture> textures[17] = {texture};
  Topic("KxGLESRenderInterface").SetLevel(LogLevel_Error);
  {
    LogCapture capture;
    m_device->BindTexture(texture, 16);
    m_device->BindTextures(textures, 17);
    m_device->UnbindTexture(16);
    m_device->UnbindTextures(17);
    EXPECT_EQ(capture.Texts(),
              (std::vector<std::string>{
                  "LogLevel_Error(KxGLESRenderInterface): Texture unit 16 is out of range in "
                  "GLESRenderInterface::BindTexture()\n",
                  "LogLevel_Error(KxGLESRenderInterface): Texture count 17 is out of range in "
                  "GLESRenderInterface::BindTextures()\n",
                  "LogLevel_Error(KxGLESRenderInterface): Texture unit 16 is out of range in "
                  "GLESRenderInterface::UnbindTexture()\n",
                  "LogLevel_Error(KxGLESRenderInterface): Texture count 17 is out of range in "
                  "GLESRenderInterface::UnbindTextures()\n"}));
  }
  const Calls calls = DrawCalls();
  // This first draw also sends the full state, so only its last three calls are compared.
  const Calls tail(calls.end() - 3, calls.end());
  EXPECT_EQ(tail, (Calls{"glActiveTexture(GL_TEXTURE0 + i)",
                         "glBindTexture(GL_TEXTURE_2D, texture != NULL ? texture->m_texture : 0)",
                         kDraw}));
  // Unit 3 is left active by the draw, which lets the next check read its binding without
  // selecting it.
  EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
  EXPECT_EQ(static_cast<GLuint>(GetInt(GL_TEXTURE_BINDING_2D)), texture->m_texture);

  // Unbinding empties the unit at the next draw; Begin rebinds held units.
  m_device->UnbindTextures(4);
  DrawCalls();
  EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
  m_device->Begin();
  // No unit holds a texture any more, so even the full resend after Begin() selects none.
  for (const auto& call : DrawCalls()) EXPECT_NE(call, "glActiveTexture(GL_TEXTURE0 + i)");
}

// The conversions are static, so no device is set up here.
TEST(GLESEnumerationTest, GLValuesAndFallbacks) {
  using D = GLESRenderInterface;
  EXPECT_EQ(D::GetPrimitiveMode(ePrimitiveTopology_LineList), GLenum(GL_LINES));
  EXPECT_EQ(D::GetPrimitiveMode(ePrimitiveTopology_LineStrip), GLenum(GL_LINE_STRIP));
  EXPECT_EQ(D::GetPrimitiveMode(ePrimitiveTopology_TriangleList), GLenum(GL_TRIANGLES));
  EXPECT_EQ(D::GetPrimitiveMode(ePrimitiveTopology_TriangleStrip), GLenum(GL_TRIANGLE_STRIP));
  EXPECT_EQ(D::GetPrimitiveMode(static_cast<ePrimitiveTopology>(4)), GLenum(GL_POINTS));
  // The index is the numeric value of the enumeration, so these tables also fix the order of its
  // members: 6 has to give GL_NEVER. The last entry, index 8, is an extra value that falls back to
  // GL_ALWAYS.
  const GLenum compare[] = {GL_LESS,  GL_LEQUAL,   GL_GREATER, GL_GEQUAL, GL_EQUAL,
                            GL_NOTEQUAL, GL_NEVER, GL_ALWAYS,  GL_ALWAYS};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(D::GetCompareFunction(static_cast<eCompareFunction>(i)), compare[i]) << i;
  const GLenum stencil[] = {GL_KEEP,      GL_ZERO,      GL_REPLACE, GL_INCR, GL_INCR_WRAP,
                            GL_DECR,      GL_DECR_WRAP, GL_INVERT,  GL_KEEP};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(D::GetStencilOperation(static_cast<eStencilOperation>(i)), stencil[i]) << i;
  // Index 10 lies past the last factor and falls back to GL_ZERO, the same result as index 0.
  const GLenum blend[] = {GL_ZERO,      GL_ONE,       GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                          GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                          GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ZERO};
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(D::GetBlendFactor(static_cast<eBlendFactor>(i)), blend[i]) << i;
}

}  // namespace
