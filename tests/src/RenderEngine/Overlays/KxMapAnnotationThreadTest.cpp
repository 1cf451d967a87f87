// Host threads switch and move annotations through the registry while the
// rendering thread updates, builds, places and delivers them. Run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "RenderEngine/Builders/KxMap3DModelBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Overlays/KxMapAnnotation2D.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Overlays/KxMapScreenIcon.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "support/CameraFixture.h"
#include "support/CameraManagerFixture.h"

using Kx::math::DM5Position;
using AnnotationId = KxMapAnnotationUtils::AnnotationId;

namespace {

// The icon's x and y, 16 and 8, are half of its 32 by 16 size. The chained setters change the
// local params, which are then returned by value.
KxMapAnnotationParams IconParams(eKxMapLayer layer) {
  KxMapAnnotationParams params(nullptr, "", 0);
  params.SetAnnotationLayer(layer).SetIconWidth(32).SetIconHeight(16).SetIconX(16).SetIconY(8);
  return params;
}

// The layer reaches the annotation through the icon's params. The vehicle may be null; given
// together with the vehicle layer, it makes a move of the annotation move the vehicle.
std::shared_ptr<KxMapAnnotationScreen> Screen(eKxMapLayer layer, const std::shared_ptr<KxMapVehicle>& vehicle) {
  return std::make_shared<KxMapAnnotationScreen>(nullptr, std::make_shared<KxMapScreenIcon>(IconParams(layer), nullptr),
                                                 nullptr, vehicle, "", KxMapAnnotationScreen::eState_Idle);
}

TEST(KxMapAnnotationThreadTest, HostSwitchesAndMovesWhileTheRenderingThreadDraws) {
  const KxMapCamera camera(Kx::Test::MakeCameraAttributes(), -90, -45, 1.1);
  const DM5Position start = camera.GetOrigin();
  const std::shared_ptr<KxMapVehicle> vehicle = Kx::Test::MakeVehicle(start, 0.0, std::nullopt, 0.0);

  // Both host threads and the rendering thread use the registry and its annotations with no lock
  // in the test, so all the locking has to come from the classes themselves.
  KxMapAnnotationUtils registry;
  const auto annotation2D = std::make_shared<KxMapAnnotation2D>(nullptr, 10.0f, 20.0f, 32u, 16u, 0.0f, 0.0f, 1.0f,
                                                                1.0f, nullptr, eKxMapLayer(1), "");
  const auto screen = Screen(eKxMapLayer(1), nullptr);
  const auto screenOnVehicle = Screen(eKxMapLayer_Vehicle, vehicle);
  const auto iconOnVehicle = std::make_shared<KxMapAnnotation3D>(nullptr, IconParams(eKxMapLayer_Vehicle), vehicle,
                                                                 nullptr, "");
  const auto model = std::make_shared<KxMapAnnotationModel>(start.Raw(), eKxMapLayer(1));
  // The test keeps its own pointer to the model's cull object, to put it into each delivery of
  // segments and to read its hidden flag at the end.
  const auto modelObject = std::make_shared<KxMapSpriteAnnotationCullObject>(start.Raw(), 0.0f, "sprite_annotation");
  model->SetCullObject(modelObject);

  // Filled before the threads start and only read afterwards, so the hosts can share it without a
  // lock.
  const std::vector<AnnotationId> ids{registry.CreateAnnotationId(annotation2D), registry.CreateAnnotationId(screen),
                                      registry.CreateAnnotationId(screenOnVehicle),
                                      registry.CreateAnnotationId(iconOnVehicle), registry.CreateAnnotationId(model)};

  // Move i puts both screen annotations i units east of the start; `moved`
  // is the last move made.
  constexpr int kMoves = 1500;
  const auto movedTo = [&start](int i) { return DM5Position(start.X() + i, start.Y(), 0.0); };
  std::atomic<int> moved{0};
  // Holds both hosts back until the first frame is through, so that their calls overlap with
  // frames instead of finishing before the first one.
  std::atomic<bool> rendering{false};
  std::atomic<int> hostsDone{0};
  std::thread switcher([&] {
    while (!rendering) std::this_thread::yield();
    for (int i = 0; i < kMoves; ++i)
      for (AnnotationId id : ids) {
        // The periods 2 and 3 bring up all four pairs of the switches within six steps: i = 0 is
        // enabled and not drawn, 1 disabled and drawn, 2 enabled and drawn, 3 disabled and not
        // drawn.
        registry.SetEnabled(id, i % 2 == 0);
        registry.SetDrawMe(id, i % 3 != 0);
      }
    ++hostsDone;
  });
  std::thread mover([&] {
    while (!rendering) std::this_thread::yield();
    for (int i = 1; i <= kMoves; ++i) {
      // The 2D annotation and the model refuse a location, so the result is ignored here.
      for (AnnotationId id : ids) registry.SetLocation(id, movedTo(i));
      // Published only after every handle has been moved. The release store pairs with the acquire
      // load in the frame loop: a frame that reads i can count on move i being complete.
      moved.store(i, std::memory_order_release);
    }
    ++hostsDone;
  });

  // The rendering thread's frames, as a canvas runs them: the vehicle, the
  // screen annotations, culling, deliveries and drawing.
  // The loop ends with a frame that starts after the hosts are done.
  int frames = 0;
  // Late moves are counted and checked after the joins. A fatal assertion inside the loop would
  // leave the test with joinable threads, which ends the process.
  int lateMoves = 0;
  for (bool last = false; !last; ++frames) {
    // Decided before the frame's updates, so the last frame sees every move and switch. The
    // minimum of 10 makes at least eleven frames run, however quick the hosts are.
    last = hostsDone == 2 && frames >= 10;
    // Has to be read before the updates. Read after them, it could name a move that came too late
    // for this frame and count it as late.
    const int before = moved.load(std::memory_order_acquire);
    vehicle->Update(0.016f);
    screen->Update(0.016f);
    screenOnVehicle->Update(0.016f);
    // Every move made before the frame shows in it.
    if (screen->GetWorldPos().X() < movedTo(before).X()) ++lateMoves;
    // Being further east is no error, since the mover may go on during the frame: with `before` at
    // 40, an annotation at 42 passes and one at 39 is late.
    if (screenOnVehicle->GetWorldPos().X() < movedTo(before).X()) ++lateMoves;
    camera.GetAnnotationScreenMatrix(screenOnVehicle);
    // Cycles through 0, 1 and 2, so the elevation differs from the frame before at each rebuild.
    iconOnVehicle->CullPresentation()->CullObjectModel()->SetElevationDM5(frames % 3);
    iconOnVehicle->CullPresentation()->Rebuild(camera);
    // Frames 0, 4, 8 and so on deliver fresh segments around the same cull object, whose hidden
    // flag the switcher is changing meanwhile.
    if (frames % 4 == 0) {
      auto segments = std::make_shared<KxMap3DModelBuilder::Segments>();
      segments->cull_object = modelObject;
      model->SetRenderData(std::make_shared<KxMapAnnotationModel::RenderData>(
          nullptr, segments, std::make_shared<std::vector<KxMap3DModelBuilder::VertexType>>()));
    }
    // The buffers are not looked at; the calls are made for what they read while the hosts write.
    annotation2D->GetVBO();
    screen->GetVBO();
    screenOnVehicle->GetVBO();
    iconOnVehicle->GetVBO();
    (void)(annotation2D->IsEnabled() && annotation2D->GetDrawMe() && screen->IsEnabled() && screen->GetDrawMe() &&
           modelObject->IsHidden());
    rendering = true;
  }
  // Both hosts have to be finished before the final state is read, or the expectations would race
  // with the last switches.
  switcher.join();
  mover.join();

  EXPECT_EQ(0, lateMoves);
  EXPECT_EQ(movedTo(kMoves).Raw(), screen->GetWorldPos().Raw());
  // The vehicle's elevation is the culling's.
  EXPECT_EQ(movedTo(kMoves).X(), vehicle->GetPositionDM5().X());
  // The last switches stand, on every kind.
  const bool enabled = (kMoves - 1) % 2 == 0, drawn = (kMoves - 1) % 3 != 0;
  // The last step is i = 1499: 1499 % 2 is 1, so the annotations end disabled, and 1499 % 3 is 2,
  // so they end drawn.
  EXPECT_EQ(enabled, annotation2D->IsEnabled());
  EXPECT_EQ(drawn, annotation2D->GetDrawMe());
  EXPECT_EQ(enabled, screenOnVehicle->IsEnabled());
  EXPECT_EQ(drawn, screen->GetDrawMe());
  EXPECT_EQ(enabled, model->IsEnabled());
  // The draw switch arrives at a cull object inverted, as its hidden flag.
  EXPECT_EQ(!drawn, modelObject->IsHidden());
  EXPECT_EQ(!drawn, iconOnVehicle->CullPresentation()->CullObjectModel()->IsHidden());
}

}  // namespace
