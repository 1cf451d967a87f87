/*
 * Each creator returns a newly made object that keeps nothing of the parameters, pixels or sizes
 * passed in, so a caller gets a non-null pointer of its own and no two resources share state. The
 * two calls that hand data back through the caller's memory write fixed values instead: an
 * identity matrix and zero pixels.
 */
#include "support/NullDevice.h"

#include <algorithm>
#include <cstdint>

#include "RenderInterface/GpuBufferGraveyard.h"

namespace Kx {
namespace Fuzz {

namespace {

// Names, counts and pointers are ignored, so an unknown uniform or a null array is accepted
// without a sign.
class NullProgramParam : public Graphics::GpuProgramParam {
 public:
  void SetInteger(const std::string&, int) override {}
  void SetInteger(const std::string&, unsigned, const int*) override {}
  void SetFloat(const std::string&, float) override {}
  void SetFloat(const std::string&, unsigned, const float*) override {}
  void SetMatrix(const std::string&, unsigned, const float*, bool) override {}
  void Apply() override {}
};

class NullProgram : public Graphics::GpuProgram {
 public:
  std::shared_ptr<Graphics::GpuProgramParam> CreateParams() override {
    return std::make_shared<NullProgramParam>();
  }
  std::shared_ptr<Graphics::InputLayout> CreateInputLayout(Graphics::InputComponent*, unsigned) override {
    return std::make_shared<Graphics::InputLayout>();
  }
  // Null, unlike the creators: there is no compiled form to hand out, so a caller must test the
  // pointer before using it.
  std::shared_ptr<Graphics::GpuProgramCode> GetProgramCodeCompiled() override { return nullptr; }
};

}  // namespace

// Source is the one program type offered, so code that picks from the list finds an entry.
NullDevice::NullDevice()
    : m_programTypes{Graphics::eGpuProgramType_Source},
      m_graveyard(std::make_shared<Graphics::GpuBufferGraveyard>()) {}

std::shared_ptr<Graphics::SamplerState> NullDevice::CreateSamplerState(const Graphics::SamplerStateParam&) {
  return std::make_shared<Graphics::SamplerState>();
}

std::shared_ptr<Graphics::Texture> NullDevice::CreateTexture2D(const Graphics::Texture2DParam&,
                                                               const std::vector<unsigned char*>&,
                                                               std::shared_ptr<Graphics::SamplerState>) {
  return std::make_shared<Graphics::Texture>();
}

std::shared_ptr<Graphics::Texture> NullDevice::CreateTexture2D(const Graphics::Texture2DParam&,
                                                               const std::vector<std::vector<unsigned char> >&,
                                                               std::shared_ptr<Graphics::SamplerState>) {
  return std::make_shared<Graphics::Texture>();
}

std::shared_ptr<Graphics::GpuBuffer> NullDevice::CreateGpuBuffer(const Graphics::GpuBufferParam&) {
  return std::make_shared<Graphics::GpuBuffer>();
}

// `errors` is left as it came in, so a caller that reads it as a verdict has to pass it in empty.
std::shared_ptr<Graphics::GpuProgram> NullDevice::CreateGpuProgram(const Graphics::GpuProgramCode&,
                                                                   std::string&) {
  return std::make_shared<NullProgram>();
}

std::shared_ptr<Graphics::FrameBufferOjbect> NullDevice::CreateFrameBufferObject(unsigned, unsigned) {
  return std::make_shared<Graphics::FrameBufferOjbect>();
}

// Writes all sixteen floats, so `matrix` must point to four rows of four. Row 2 becomes 0, 0, 1,
// 0.
void NullDevice::FillFrameBufferObjectTextureMatrix(float (*matrix)[4]) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) matrix[row][column] = row == column ? 1.0f : 0.0f;
  }
}

void NullDevice::ReadPixels(unsigned, unsigned, unsigned width, unsigned height,
                            std::shared_ptr<std::vector<unsigned char> > pixels) {
  if (!pixels) return;
  // Four bytes a pixel, capped by what the vector holds, which is never resized: a 2 by 2 read
  // clears 16 bytes, or 10 if only 10 are there. Starting from a 64-bit 4 keeps 65536 by 65536 at
  // 17179869184, where 32-bit arithmetic would wrap to 0.
  const uint64_t bytes = std::min<uint64_t>(uint64_t(4) * width * height, pixels->size());
  std::fill(pixels->begin(), pixels->begin() + static_cast<std::ptrdiff_t>(bytes), 0);
}

std::shared_ptr<Graphics::InputLayout> NullDevice::CreateInputLayout(Graphics::InputComponent*, unsigned) {
  return std::make_shared<Graphics::InputLayout>();
}

}  // namespace Fuzz
}  // namespace Kx
