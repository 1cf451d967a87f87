#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "foundation/Topic.h"
#include "support/GlTestFixture.h"
#include "support/LogCapture.h"

namespace Kx {
namespace Test {

// A GLES render interface on the fixture's headless context, with helpers
// to build programs, buffers and layouts for draws.
class GlesDeviceFixture : public GlTestFixture {
 protected:
  // A vertex of the helpers' programs: clip-space position and a colour.
  struct ColourVertex {
    float x, y;
    uint8_t r, g, b, a;
  };

  void SetUp() override;
  void TearDown() override;

  // Links a program from GLSL ES 1.00 sources; fails the test on errors.
  std::shared_ptr<Graphics::GpuProgram> MakeProgram(const char* vertexShader,
                                                    const char* pixelShader);
  // A program of "pos_attr" (vec2) and "color_attr" (vec4) that draws the
  // vertex colours.
  std::shared_ptr<Graphics::GpuProgram> MakeColourProgram();
  // A static buffer of type 0 (vertices) or 1 (16-bit indices).
  std::shared_ptr<Graphics::GpuBuffer> MakeBuffer(uint32_t type, const void* data, size_t size);
  std::shared_ptr<Graphics::GpuBuffer> MakeVertexBuffer(const std::vector<ColourVertex>& vertices);
  std::shared_ptr<Graphics::GpuBuffer> MakeIndexBuffer(const std::vector<uint16_t>& indices);
  // The layout of ColourVertex; the colour is not fed when withColour is false.
  std::shared_ptr<Graphics::InputLayout> MakeColourLayout(Graphics::GpuProgram& program,
                                                          bool withColour = true);

  // Level 0 of an RGBA texture of at least width x height texels, read
  // through a frame buffer of its own: rows from texture row 0 up, RGBA.
  std::vector<uint8_t> ReadTexture(const std::shared_ptr<Graphics::Texture>& texture, int width, int height);

  // The call texts of the "OpenGLError" lines captured, in order: calls
  // traced and calls that failed.
  static std::vector<std::string> GlCalls(const LogCapture& capture);
  // Every GL call of the device logged (tracing on, "OpenGLError" at
  // Verbose), or only its failures again (tracing off, the topic at Error).
  static void TraceGlCalls(bool on);

  // Shared, as the engine shares its device with the buffers it creates.
  std::shared_ptr<Graphics::GLESRenderInterface> m_device;

 private:
  std::vector<std::pair<Foundation::Topic, Foundation::LogLevel>> m_levels;
};

}  // namespace Test
}  // namespace Kx
