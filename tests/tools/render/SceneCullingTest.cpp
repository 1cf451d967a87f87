// Label placement end to end: the headless host over the synthetic town,
// its labels built from real glyphs and culled frame by frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Culling/KxMapSICullSystem.h"
#include "render/RenderScene.h"
#include "support/ProjectFolders.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "TownScene.h"

namespace {

const std::string kSource = Kx::Test::SourceFolder();

TEST(SceneCulling, TheTownShowsLabelsThatDoNotOverlap) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-view.json");
  options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(60));
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  // Complete: a test of every label and a re-test of every shown one (an
  // object a newcomer beat leaves at its re-test) since the last change.
  const auto canvas = host.Canvas();
  ASSERT_TRUE(canvas);
  const auto& system = canvas->CullSystem();
  const auto visible = system->GetVisibleObjectList();
  ASSERT_GT(visible->count(), 0u) << "of " << system->SystemObjectMap().size() << " objects";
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

// Whether the label's screen rectangle reaches into the view.
bool OnScreen(const KxMapCullObjectPresentation& presentation) {
  for (const auto& rect : presentation.RectBounds()) {
    const float halfWidth = std::fabs(rect.u[0]) + std::fabs(rect.v[0]);
    const float halfHeight = std::fabs(rect.u[1]) + std::fabs(rect.v[1]);
    if (std::fabs(rect.center[0]) < 1.0f + halfWidth && std::fabs(rect.center[1]) < 1.0f + halfHeight) return true;
  }
  return false;
}

// The spatial-index cull system over the town's street names seen from
// above: no two flat labels it admits on screen overlap there. (Labels
// wholly off screen stay out of the index and may overlap each other
// unseen.)
TEST(SceneCulling, TheSpatialIndexAdmitsNoOverlappingStreetNames) {
  Kx::Test::TempDir folder;
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(folder.WriteFile("spatial-index.json", R"({
    "view": {"default_zoom": 3.0, "default_declination_upper_bound": -90.0,
             "defaults": {"show_sky": false, "disable_vehicle_smoothing": true}},
    "cull": {"use_spatial_index": true}})"));
  options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(60));
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  const auto canvas = host.Canvas();
  ASSERT_TRUE(canvas);
  ASSERT_TRUE(std::dynamic_pointer_cast<KxMapSICullSystem>(canvas->CullSystem()));
  const auto instructions = canvas->CullRenderInstructions();
  ASSERT_TRUE(instructions);
  std::vector<std::shared_ptr<KxMapCullObjectPresentation>> admitted;
  for (const auto& entry : instructions->FlatLabelRenderInstructions()) {
    for (const KxMapLabelInstruction& label : entry.second) {
      if (OnScreen(*label.presentation)) admitted.push_back(label.presentation);
    }
  }
  ASSERT_GE(admitted.size(), 2u);
  for (size_t a = 0; a < admitted.size(); ++a) {
    for (size_t b = a + 1; b < admitted.size(); ++b) {
      EXPECT_FALSE(KxMapCullObjectPresentation::collide2D(admitted[a], admitted[b]))
          << admitted[a]->CullObjectModel()->GetName() << " and " << admitted[b]->CullObjectModel()->GetName();
    }
  }
}

}  // namespace
