// Label placement end to end: the headless host over the synthetic town,
// its labels built from real glyphs and culled frame by frame.
#include <gtest/gtest.h>

#include <chrono>

#include "RenderEngine/Engine/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapCullImmunities.h"
#include "RenderEngine/Engine/KxMapCullObjectPresentation.h"
#include "render/RenderScene.h"

namespace {

const std::string kSource = VELMARA_SOURCE_DIR;

TEST(SceneCulling, TheTownShowsLabelsThatDoNotOverlap) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = kSource + "/tools/render/town-view.json";
  options.town = true;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  ASSERT_TRUE(host.LoadUntilComplete(std::chrono::seconds(60)));
  const auto canvas = host.Canvas();
  ASSERT_TRUE(canvas);
  // The town view never holds an optimal tile set (its leaves reach past
  // the town's edge, where the server has no tiles), so the scene does not
  // report itself complete: 30 s of frames make many passes over its labels
  // at 100 tests a second.
  for (int frame = 0; frame < 900; ++frame) host.Frame();
  const auto& system = canvas->CullSystem();
  const auto visible = system->GetVisibleObjectList();
  ASSERT_GT(visible->count(), 0u) << "of " << system->SystemObjectMap().size() << " objects";
  // An object a newcomer beat leaves at its next re-test: let the re-tests
  // (20 a second) go once round the list.
  for (size_t frame = 0; frame < 2 * visible->count() + 10; ++frame) host.Frame();
  const auto& immunities = system->Immunities();
  const auto& conf = canvas->Configuration();
  for (auto a = visible->begin(); a != visible->end(); ++a) {
    if (!(*a)->IsVisible() || (*a)->IsCulled()) continue;
    for (auto b = std::next(a); b != visible->end(); ++b) {
      if (!(*b)->IsVisible() || (*b)->IsCulled()) continue;
      if (immunities->CanCoexist((*a)->GetImmunityGroupId(immunities, conf),
                                 (*b)->GetImmunityGroupId(immunities, conf)))
        continue;
      EXPECT_FALSE(KxMapCullObjectPresentation::collide2D(*a, *b))
          << (*a)->CullObjectModel()->GetName() << " and " << (*b)->CullObjectModel()->GetName();
    }
  }
}

}  // namespace
