/*
 * Drives an engine through whole frames on a device that records its calls. SetUp puts the
 * recorder in place as the fixture's device, the engine is made when first asked for, and views
 * are then created from it. Frames needs that engine to exist already, which MakeView sees to.
 */
#include "support/FrameFixture.h"

#include <vector>

#include "support/ImageCompare.h"

namespace Kx {
namespace Test {

void FrameFixture::SetUp() {
  EngineFixture::SetUp();
  // A failed ASSERT in the base returns only from the base's SetUp, so it is checked again here.
  if (HasFatalFailure()) return;
  m_recorder = std::make_shared<RecordingGlesDevice>();
  m_device = m_recorder;
}

void FrameFixture::TearDown() {
  // The engine's GPU objects go while the context is still current.
  m_engine.reset();
  m_recorder.reset();
  EngineFixture::TearDown();
}

std::shared_ptr<KxMapEngine> FrameFixture::Engine(const std::string& engineJson) {
  // Later calls ignore their text, so a test that wants its own engine document must pass it here
  // before the first MakeView.
  if (m_engine) return m_engine;
  m_engineConf = engineJson.empty() ? IKxMapEngine::GetDefaultEngineConfig() : EngineConfWith(engineJson);
  m_engine = CreateEngine(m_engineConf);
  return m_engine;
}

const IKxMapEngine::View* FrameFixture::MakeView(const std::string& viewJson, int x, int y, unsigned width,
                                                 unsigned height) {
  std::shared_ptr<KxMapEngine> engine = Engine();
  if (!engine) return nullptr;
  std::shared_ptr<IKxMapEngine::Conf> conf = engine->GetDefaultConfig();
  if (!viewJson.empty()) engine->AddConfig(conf, std::vector<char>(viewJson.begin(), viewJson.end()));
  return engine->CreateView(conf, x, y, width, height, 160, 1);
}

std::shared_ptr<KxMapCanvas> FrameFixture::Canvas(const IKxMapEngine::View* view) const {
  return m_engine ? m_engine->ViewIdToCanvas(view) : nullptr;
}

void FrameFixture::Frames(const IKxMapEngine::View* view, int n) {
  for (int i = 0; i < n; ++i) {
    m_engine->Build();
    m_engine->Update(view, 1.0f / 30);
    // Cleared after Build and Update, so their calls are dropped too and only those of Render
    // remain.
    m_recorder->ClearCalls();
    m_engine->Render(view);
  }
}

Tools::RgbaImage FrameFixture::Picture() { return ReadBack(*m_target); }

}  // namespace Test
}  // namespace Kx
