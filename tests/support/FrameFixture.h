#pragma once
#include <memory>
#include <string>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "support/EngineFixture.h"
#include "support/RecordingGlesDevice.h"
#include "support/RgbaPng.h"

namespace Kx {
namespace Test {

// Whole frames of views on the real device, made and driven through the
// engine interface as the host does, the device recording every call.
//
//   auto view = MakeView(R"({"view": {"render_order": ["alpha_overlay"]}})");
//   Frames(view, 3);
//   EXPECT_EQ(m_recorder->Count("DrawArray"), 1u);  // the last frame's Render only
class FrameFixture : public EngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The fixture's engine (made at the first call) from the engine document,
  // or the built-in one for an empty text.
  std::shared_ptr<KxMapEngine> Engine(const std::string& engineJson = "");
  // A view of the engine with the view document merged over the built-in
  // one; null when the engine refuses it.
  const IKxMapEngine::View* MakeView(const std::string& viewJson = "", int x = 0, int y = 0,
                                     unsigned width = kWidth, unsigned height = kHeight);
  std::shared_ptr<KxMapCanvas> Canvas(const IKxMapEngine::View* view) const;
  // n frames of Build, Update and Render of the view, 1/30 s each; the
  // recorded calls are those of the last Render.
  void Frames(const IKxMapEngine::View* view, int n = 1);
  // The target, rows top first.
  Tools::RgbaImage Picture();

  std::shared_ptr<RecordingGlesDevice> m_recorder;
  std::shared_ptr<IKxMapEngine::EngineConf> m_engineConf;  // the engine's configuration, live
  std::shared_ptr<KxMapEngine> m_engine;
};

}  // namespace Test
}  // namespace Kx
