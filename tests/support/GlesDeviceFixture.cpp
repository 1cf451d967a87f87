/*
 * Builds a GLES device on the context the base fixture makes current, and small GL objects for
 * tests to draw with. Setup and teardown mirror each other: log levels are saved first and put
 * back on the way out, and the device lives strictly inside the life of the context. The creating
 * helpers go through m_device, so they need a setup that succeeded, while reading a texture back
 * uses plain GL calls on the current context. Traced calls end up as log lines, which GlCalls
 * picks out of a capture by their text.
 */
#include "support/GlesDeviceFixture.h"

#include <GLES2/gl2.h>

#include <cstring>

#include "RenderInterface/GLES/GLESTexture.h"
#include "RenderInterface/GLES/KxGL.h"
#include "foundation/Topic.h"

namespace Kx {
namespace Test {

using namespace Graphics;

void GlesDeviceFixture::SetUp() {
  // Saved before anything can fail, because TearDown runs and restores these even when the base
  // SetUp fails.
  for (auto& topic : Foundation::Topic::GetTopics()) m_levels.emplace_back(topic, topic.GetLevel());
  GlTestFixture::SetUp();
  // A fatal failure in the base SetUp only returns from that function, so it is checked here;
  // without a context no device is made and m_device stays null.
  if (HasFatalFailure()) return;
  m_device = std::make_shared<GLESRenderInterface>();
}

void GlesDeviceFixture::TearDown() {
  Kx::gl::SetCallTracing(false);
  // The device's references go while the context is still current.
  m_device.reset();
  // Tests raise topics to capture lines; the next test starts from the levels this one found.
  for (auto& saved : m_levels) saved.first.SetLevel(saved.second);
  m_levels.clear();
  GlTestFixture::TearDown();
}

std::shared_ptr<GpuProgram> GlesDeviceFixture::MakeProgram(const char* vertexShader,
                                                           const char* pixelShader) {
  GpuProgramCode code;
  code.type = eGpuProgramType_Source;
  code.sizeVertexShader = static_cast<uint32_t>(std::strlen(vertexShader));
  // The buffer holds the terminating zero but the size leaves it out: a source of 3 characters
  // gives size 3 and 4 bytes copied.
  code.vertexShader.reset(new char[code.sizeVertexShader + 1]);
  std::memcpy(code.vertexShader.get(), vertexShader, code.sizeVertexShader + 1);
  code.sizePixelShader = static_cast<uint32_t>(std::strlen(pixelShader));
  code.pixelShader.reset(new char[code.sizePixelShader + 1]);
  std::memcpy(code.pixelShader.get(), pixelShader, code.sizePixelShader + 1);
  std::string errors;
  auto program = m_device->CreateGpuProgram(code, errors);
  // Not fatal: the caller still gets whatever CreateGpuProgram answered, so a test that goes on
  // must allow for a failed program.
  EXPECT_EQ(errors, "");
  return program;
}

// Attaches the texture to a temporary frame buffer, because GLES2 has no call that reads a texture
// directly. The texture must be a GLESTexture, since the cast is unchecked.
std::vector<uint8_t> GlesDeviceFixture::ReadTexture(const std::shared_ptr<Texture>& texture, int width,
                                                  int height) {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         static_cast<const GLESTexture&>(*texture).m_texture, 0);
  // Four bytes a pixel keep rows free of padding at GL's default pack alignment of 4: 3 x 2 texels
  // take 24 bytes.
  std::vector<uint8_t> pixels(4 * width * height);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // The binding found on entry goes back, not 0, so later draws reach the target they had.
  // Deleting the frame buffer leaves the texture alive.
  glBindFramebuffer(GL_FRAMEBUFFER, previous);
  glDeleteFramebuffers(1, &fbo);
  return pixels;
}

std::shared_ptr<GpuProgram> GlesDeviceFixture::MakeColourProgram() {
  return MakeProgram(
      "attribute vec2 pos_attr;\n"
      "attribute vec4 color_attr;\n"
      "varying vec4 v_color;\n"
      "void main() { gl_Position = vec4(pos_attr, 0.0, 1.0); v_color = color_attr; }\n",
      "precision mediump float;\n"
      "varying vec4 v_color;\n"
      "void main() { gl_FragColor = v_color; }\n");
}

std::shared_ptr<GpuBuffer> GlesDeviceFixture::MakeBuffer(uint32_t type, const void* data,
                                                         size_t size) {
  GpuBufferParam param;
  param.type = type;
  param.usage = 0;
  // The pointer is handed on without a copy here, so the data must live at least until
  // CreateGpuBuffer returns.
  param.data = static_cast<const unsigned char*>(data);
  param.size = static_cast<uint32_t>(size);
  return m_device->CreateGpuBuffer(param);
}

std::shared_ptr<GpuBuffer> GlesDeviceFixture::MakeVertexBuffer(
    const std::vector<ColourVertex>& vertices) {
  // A vertex is two floats and four bytes, 12 bytes in all, so three vertices make a buffer of 36.
  return MakeBuffer(0, vertices.data(), vertices.size() * sizeof(ColourVertex));
}

std::shared_ptr<GpuBuffer> GlesDeviceFixture::MakeIndexBuffer(const std::vector<uint16_t>& indices) {
  return MakeBuffer(1, indices.data(), indices.size() * sizeof(uint16_t));
}

std::shared_ptr<InputLayout> GlesDeviceFixture::MakeColourLayout(GpuProgram& program,
                                                                 bool withColour) {
  InputComponent components[2];
  components[0].type = 6;
  components[0].count = 2;
  components[0].name = "pos_attr";
  // Offsets and sizes must follow ColourVertex: bytes 0 to 7 are x and y, bytes 8 to 11 the
  // colour.
  components[0].offset = 0;
  components[0].size = 8;
  components[1].type = 1;
  components[1].count = 4;
  // Without colour the bytes stay in the vertex under a name the program lacks.
  components[1].name = withColour ? "color_attr" : "absent_attr";
  components[1].offset = 8;
  components[1].size = 4;
  // Scales the bytes to 0..1 for the shader, so 255 arrives as 1.0.
  components[1].normalize = true;
  return program.CreateInputLayout(components, 2);
}

std::vector<std::string> GlesDeviceFixture::GlCalls(const LogCapture& capture) {
  std::vector<std::string> calls;
  for (const auto& text : capture.Texts()) {
    // The text must start with the exact prefix, spaces included. A line matches at most one of
    // the two, so it adds at most one call.
    for (const std::string prefix : {"LogLevel_Verbose(OpenGLError):   ", "LogLevel_Error(OpenGLError):   "}) {
      if (text.compare(0, prefix.size(), prefix) != 0) continue;
      // Cuts at the last arrow, so "glFlush() <- x" gives "glFlush()". With no arrow the count
      // becomes huge and substr keeps the rest of the line.
      const size_t arrow = text.rfind(" <- ");
      calls.push_back(text.substr(prefix.size(), arrow - prefix.size()));
    }
  }
  return calls;
}

void GlesDeviceFixture::TraceGlCalls(bool on) {
  Kx::gl::SetCallTracing(on);
  Foundation::Topic("OpenGLError").SetLevel(on ? Foundation::LogLevel_Verbose : Foundation::LogLevel_Error);
}

}  // namespace Test
}  // namespace Kx
