#pragma once
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Gpu/KxMapTexture.h"
#include "support/FileResourceProxy.h"
#include "support/GlesDeviceFixture.h"

namespace Kx {
namespace Test {

// The project's shader files on a real device, with helpers to feed and
// draw the engine's programs.
class ShaderFixture : public GlesDeviceFixture {
 protected:
  void SetUp() override;

  // The resource folder of the repository, holding "shaders/".
  static std::string SourceResources();
  // A writable folder, the process's storage folder (where program binaries
  // are saved and read), holding a copy of "shaders/". Empty, after a test
  // failure, when the storage folder was fixed elsewhere first.
  static std::string WritableResources();

  std::shared_ptr<Graphics::GpuBuffer> MakeBytesBuffer(const std::vector<float>& floats);
  // A loaded texture of w x h pixels of one RGBA colour, sampled nearest and
  // clamped, without mips or padding.
  std::shared_ptr<KxMapTexture> MakeTexture(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b,
                                            uint8_t a);
  std::shared_ptr<KxMapTexture> MakeTexture(uint32_t w, uint32_t h, Graphics::eColorFormat format,
                                            const std::vector<uint8_t>& pixels);
  // Draw state for 2-D tests: no depth test, no culling, no blending.
  void PlainState();
  // The texels of the w x h region at (x, y) of a loaded texture as RGBA,
  // bottom row first, for formats a frame buffer cannot hold: drawn 1:1 at
  // texel centres without blending by the textured program, so that
  // luminance-alpha texels read (L, L, L, A). w and h are at most the
  // target's size; the target is overwritten.
  std::vector<uint8_t> ReadTexels(const std::shared_ptr<KxMapTexture>& texture, uint32_t x, uint32_t y,
                                  uint32_t w, uint32_t h);
  // Luminance-alpha texels as ReadTexels shows them.
  static std::vector<uint8_t> LuminanceAlphaAsRead(const std::vector<uint8_t>& luminanceAlpha);

  std::shared_ptr<Tools::FileResourceProxy> m_proxy;
};

}  // namespace Test
}  // namespace Kx
