#pragma once
// The iterative cull system's tests' fixture: the cull-system fixture with a
// stack of labels on one spot, and objects of one super group.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CullSystemFixture.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"

class IterativeCullTest : public Kx::Test::CullSystemFixture {
 protected:
  // 21 labels on one spot, of which one shows, and a last with a spot of
  // its own, which the map walks last (in the tile's order).
  std::vector<std::shared_ptr<KxMapCullObject>> StackAndOne(const std::shared_ptr<KxMapTile>& tile) {
    std::vector<std::shared_ptr<KxMapCullObject>> objects;
    for (int i = 0; i < 21; ++i) objects.push_back(Label(tile, -0.2f, -0.2f, 0.2f, 0.2f));
    objects.push_back(Label(tile, 0.5f, 0.5f, 0.9f, 0.9f));
    return objects;
  }
};

// Objects of one super group, 0.4 wide, at these points less the pan (none
// by default), made in this order (so ranking in it), with their
// presentations in play.
inline std::vector<std::shared_ptr<KxMapCullObject>> OfOneSuperGroup(Kx::Test::OpenIterativeCullSystem& system,
                                                                     const std::shared_ptr<KxMapConf>& conf,
                                                                     const std::vector<float>& points,
                                                                     std::shared_ptr<const float> pan = nullptr) {
  auto params = std::make_shared<KxMapGroupIconParams>(conf, "traffic_annotation_group");
  if (!pan) pan = std::make_shared<const float>(0.0f);
  std::vector<std::shared_ptr<KxMapCullObject>> objects;
  for (const float x : points) {
    std::shared_ptr<KxMapCullObject> made = std::make_shared<Kx::Test::PannedCullObject>(x, pan, 1.0f);
    made->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(-0.2f, -0.1f, 0),
                                                        Kx::math::Point<3, float>(0.2f, 0.1f, 0)));
    made->SetImmunityEnabled(true);
    made->SetTransitionDuration(0.0f);
    made->SetSuperGroupParams(params);
    system.AddCullObjectPresentation(std::make_shared<KxMapCullObjectPresentation>(made));
    objects.push_back(made);
  }
  return objects;
}
