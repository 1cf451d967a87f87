/*
 * Gives each test its own engine and shortcuts from a configuration document to a view's canvas.
 * MakeCanvas takes the default configuration, merges the test's document and then creates the
 * view, so the view starts with the merged values.
 */
#include "support/ViewFixture.h"

#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/KxMapTileCache.h"

namespace Kx {
namespace Test {

void ViewFixture::SetUp() {
  EngineFixture::SetUp();
  // Stops here when the base set-up failed, since its fatal assertion does not end this function.
  if (HasFatalFailure()) return;
  m_engine = CreateEngine();
  ASSERT_TRUE(m_engine);
}

const IKxMapEngine::View* ViewFixture::MakeView(const std::shared_ptr<IKxMapEngine::Conf>& conf, unsigned width,
                                                unsigned height) {
  return m_engine->CreateView(conf, 0, 0, width, height, 160, 1);
}

std::shared_ptr<KxMapCanvas> ViewFixture::MakeCanvas(const std::string& json) {
  auto conf = m_engine->GetDefaultConfig();
  if (!json.empty()) Configure(conf, json);
  const IKxMapEngine::View* view = MakeView(conf);
  return view ? m_engine->ViewIdToCanvas(view) : nullptr;
}

std::shared_ptr<KxMapTile> ViewFixture::PutTile(KxMapTileCache& cache, const math::QuadCoord& qc) {
  // Styles come from a fresh built-in document, so documents merged through Configure do not reach
  // this tile.
  auto styles = std::make_shared<KxMapStyleParamsFactory>(std::make_shared<KxMapConf>(configs_default_view_json));
  return cache.GetAndLoad(1, qc, styles, 0).first;
}

void ViewFixture::Configure(const std::shared_ptr<IKxMapEngine::Conf>& conf, const std::string& json) {
  // The bytes are passed without a terminating zero.
  m_engine->AddConfig(conf, std::vector<char>(json.begin(), json.end()));
}

}  // namespace Test
}  // namespace Kx
