#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "RenderEngine/Config/KxMapColor.h"
#include "support/ImageCompare.h"
#include "support/RecordingGlesDevice.h"
#include "support/RgbaPng.h"
#include "support/ShaderFixture.h"

class KxMapShaderPack;

namespace Kx {
namespace Test {

// One renderer on the real device with the project's shaders, as the frame
// renderer drives it: a recording device (every state setter, clear, bind
// and draw, in order), the engine's shader pack on it, and the frame's state.
class RendererFixture : public ShaderFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The device the fixture records with; a fixture may record more.
  virtual std::shared_ptr<RecordingGlesDevice> MakeRecorder();

  // The frame renderer's state over the whole target (no depth test, back
  // faces culled, blending with source alpha and one minus source alpha),
  // cleared to the colour; the calls recorded so far are forgotten.
  void BeginFrame(const KxMapColor& clear = KxMapColor(kGround[0], kGround[1], kGround[2], kGround[3]));
  // The target, rows top first.
  Tools::RgbaImage Picture();

  std::shared_ptr<RecordingGlesDevice> m_recorder;
  std::shared_ptr<KxMapShaderPack> m_shaderPack;
};

}  // namespace Test
}  // namespace Kx
