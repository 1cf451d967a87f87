#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "CullTestObjects.h"

namespace {

// The annotation calls that take a handle only run on the host's thread at
// once: they switch, hide and move a cull object while the rendering thread
// culls it and writes its elevation. Run under ThreadSanitizer.
TEST(KxMapCullObjectThreadTest, HostSettersDuringCulling) {
  const KxMapCamera camera = Kx::Test::MakeTestCamera();
  const Kx::math::Point3<double> origin = camera.GetOrigin().Raw();
  auto object = std::make_shared<KxMapSpriteAnnotationCullObject>(origin, 1.0f, "point_labels");
  object->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(-1, -1, 0),
                                                        Kx::math::Point<3, float>(1, 1, 0)));
  object->SetImmunityEnabled(true);
  auto presentation = std::make_shared<KxMapCullObjectPresentation>(object);
  presentation->SetCulled(false);

  // The two threads overlap: the host starts once culling runs, and
  // culling goes on until the host is done.
  constexpr int kHostCalls = 2000;
  std::atomic<bool> culling{false};
  std::atomic<bool> hostDone{false};
  std::thread host([&] {
    while (!culling) std::this_thread::yield();
    for (int i = 0; i < kHostCalls; ++i) {
      object->SetEnabled(i % 2 == 0);
      object->SetDrawMe(i % 3 != 0);
      object->SetPositionDM5(Kx::math::DM5Position(origin[0] + i % 7, origin[1], 0.0));
    }
    hostDone = true;
  });
  int frames = 0;
  while (!hostDone || frames < 10) {
    object->SetElevationDM5(frames % 5);
    presentation->Rebuild(camera);
    presentation->UpdateTransition(camera, 0.1f);
    presentation->IsVisible();
    culling = true;
    ++frames;
  }
  host.join();

  // The last host calls stand.
  const int last = kHostCalls - 1;
  EXPECT_EQ(last % 2 == 0, object->IsEnabled());
  EXPECT_EQ(last % 3 == 0, object->IsHidden());
  EXPECT_EQ(origin[0] + last % 7, object->GetPositionDM5()[0]);
}

}  // namespace
