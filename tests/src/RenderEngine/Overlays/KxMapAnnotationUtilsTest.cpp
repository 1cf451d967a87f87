// The annotation registry: handles from one counter, lookups both ways,
// expired and wrong-kind handles, the two destroys, the fan-outs and the
// end of the counter. No GPU: nothing here is baked.
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <memory>
#include <new>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Overlays/KxMapAnnotation2D.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Overlays/KxMapScreenIcon.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Model/Model.h"
#include "support/AnnotationTestObjects.h"
#include "support/CameraManagerFixture.h"
#include "support/LogCapture.h"

using Kx::math::DM5Position;
using AnnotationId = KxMapAnnotationUtils::AnnotationId;

namespace {

// Handles have pointer types but carry plain counter values; they are compared as numbers and
// never dereferenced.
uintptr_t Value(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

// Each call makes a new object, so a test can also pass one that was never registered.
std::shared_ptr<KxMapAnnotation2D> Make2D() {
  return std::make_shared<KxMapAnnotation2D>(nullptr, 10.0f, 20.0f, 32u, 16u, 0.0f, 0.0f, 1.0f, 1.0f, nullptr,
                                             eKxMapLayer(1), "");
}

std::shared_ptr<KxMapAnnotationModel> MakeModel() {
  return std::make_shared<KxMapAnnotationModel>(Kx::math::Point3<double>(1, 2, 3), eKxMapLayer(1));
}

// Made without a vehicle, so a new location goes to the annotation's own cull object.
std::shared_ptr<KxMapAnnotation3D> Make3D() {
  KxMapAnnotationParams params(nullptr, "", 0);
  params.SetAnnotationLayer(eKxMapLayer(1)).SetIconWidth(32).SetIconHeight(32);
  return std::make_shared<KxMapAnnotation3D>(nullptr, params, nullptr, nullptr, "");
}

// The reference does not keep the cull object alive; the annotation has to outlive its use.
KxMapCullObject& CullObjectOf(const KxMapAnnotation3D& annotation) {
  return *annotation.CullPresentation()->CullObjectModel();
}

// The expected numbers depend on the order of creation: the 2D annotation takes 1, the canvas
// model 2 and the screen annotation 3, with no separate count for each kind.
TEST(KxMapAnnotationUtilsTest, OneCounterFromOneServesEveryKind) {
  KxMapAnnotationUtils registry;
  const auto annotation2D = Make2D();
  const auto model = std::make_shared<Kx::openGLMap::Model>();
  const auto screen = Kx::Test::ScreenAnnotationAt(DM5Position(0, 0, 0));
  EXPECT_EQ(1u, Value(registry.CreateAnnotationId(annotation2D)));
  EXPECT_EQ(2u, Value(registry.CreateCanvasModelId(model)));
  const AnnotationId screenId = registry.CreateAnnotationId(screen);
  EXPECT_EQ(3u, Value(screenId));

  // A handle is nothing but its number, so one built from a plain 1 finds the first annotation.
  EXPECT_EQ(annotation2D, registry.IdToAnnotation2D(reinterpret_cast<AnnotationId>(1)));
  EXPECT_EQ(screen, registry.IdToAnnotationScreen(screenId));
  EXPECT_EQ(screenId, registry.AnnotationScreenToId(screen));
  // A handle names one kind only; a canvas-model handle names no annotation.
  EXPECT_FALSE(registry.IdToAnnotation2D(screenId));
  EXPECT_FALSE(registry.IdToAnnotation3D(screenId));
  EXPECT_FALSE(registry.IdToAnnotationModel(screenId));
  EXPECT_FALSE(registry.IdToAnnotationBillboardLabel(screenId));
  EXPECT_FALSE(registry.IdToAnnotationScreen(reinterpret_cast<AnnotationId>(2)));
  // An object that was never registered gets the null handle. Null stands for no handle, which is
  // why counting starts at 1, and looking it up finds nothing.
  EXPECT_EQ(nullptr, registry.Annotation2DToId(Make2D()));
  EXPECT_FALSE(registry.IdToAnnotation2D(nullptr));
}

// The handles here are 1 for the 2D annotation, 2 for the model and 3 for the canvas model.
TEST(KxMapAnnotationUtilsTest, DestroyedHandlesAreGoneAndNeverReused) {
  KxMapAnnotationUtils registry;
  const auto a = Make2D();
  const auto b = MakeModel();
  const AnnotationId first = registry.CreateAnnotationId(a);
  const AnnotationId second = registry.CreateAnnotationId(b);
  const auto canvasModel = registry.CreateCanvasModelId(std::make_shared<Kx::openGLMap::Model>());

  EXPECT_TRUE(registry.DestroyAnnotationId(second));
  EXPECT_FALSE(registry.IdToAnnotationModel(second));
  // The object is still alive; destroying its handle removes the way back as well as the way
  // there, and a second destroy reports false.
  EXPECT_EQ(nullptr, registry.AnnotationModelToId(b));
  EXPECT_FALSE(registry.DestroyAnnotationId(second));
  // Registering the object again gives 4 and not the vacant 2, so an old copy of handle 2 cannot
  // come to name something else.
  EXPECT_GT(Value(registry.CreateAnnotationId(b)), Value(canvasModel));

  // The two kinds of handle are destroyed apart.
  EXPECT_FALSE(registry.DestroyAnnotationId(reinterpret_cast<AnnotationId>(canvasModel)));
  // Each destroy is given the other kind's handle. It must return false and leave the entry alone,
  // which the next two lines confirm for both handles.
  EXPECT_FALSE(registry.DestroyCanvasModelId(reinterpret_cast<KxMapAnnotationUtils::CanvasModelId>(first)));
  EXPECT_EQ(a, registry.IdToAnnotation2D(first));
  EXPECT_TRUE(registry.DestroyCanvasModelId(canvasModel));
  EXPECT_FALSE(registry.DestroyCanvasModelId(canvasModel));
}

TEST(KxMapAnnotationUtilsTest, ReleasedObjectsReadAsAbsent) {
  KxMapAnnotationUtils registry;
  auto released = Make2D();
  const AnnotationId releasedId = registry.CreateAnnotationId(released);
  const auto live = Make2D();
  const AnnotationId liveId = registry.CreateAnnotationId(live);
  // Drops the only owner. The registry does not keep its objects alive, so the annotation is gone
  // while its handle is still registered.
  released.reset();

  EXPECT_FALSE(registry.IdToAnnotation2D(releasedId));
  EXPECT_FALSE(registry.EnableAnnotation(releasedId));
  EXPECT_FALSE(registry.HideAnnotation(releasedId));
  EXPECT_FALSE(registry.SetLocation(releasedId, DM5Position(1, 2, 3)));
  // The walk passes the expired entry and still finds the live one.
  EXPECT_EQ(liveId, registry.Annotation2DToId(live));
  // Destroying the expired handle still clears its entry.
  EXPECT_TRUE(registry.DestroyAnnotationId(releasedId));

  // An empty object takes a handle that reads as expired from the start.
  const AnnotationId empty = registry.CreateAnnotationId(std::shared_ptr<KxMapAnnotation2D>());
  // The empty object still uses up a number: after 1 and 2 it takes 3, and the next annotation
  // gets 4.
  EXPECT_EQ(3u, Value(empty));
  EXPECT_FALSE(registry.IdToAnnotation2D(empty));
  EXPECT_EQ(4u, Value(registry.CreateAnnotationId(Make2D())));
}

// The way back from an object to its handle goes by the object's address,
// which a later object may take once the first is gone with its handle
// still registered; an object registered twice answers with its first live
// handle.
TEST(KxMapAnnotationUtilsTest, ObjectsFindTheirOwnHandleWhereAddressesAreReused) {
  KxMapAnnotationUtils registry;
  // Two objects made one after the other in the same storage.
  alignas(KxMapAnnotation2D) unsigned char storage[sizeof(KxMapAnnotation2D)];
  // Builds the annotation in the local buffer. The deleter only runs the destructor, because the
  // memory is not from the heap, and one object must be gone before the next is made.
  const auto makeInStorage = [&storage] {
    auto* object = new (storage) KxMapAnnotation2D(nullptr, 1.0f, 2.0f, 8u, 8u, 0.0f, 0.0f, 1.0f, 1.0f, nullptr,
                                                   eKxMapLayer(1), "");
    return std::shared_ptr<KxMapAnnotation2D>(object, [](KxMapAnnotation2D* gone) { gone->~KxMapAnnotation2D(); });
  };
  auto first = makeInStorage();
  const AnnotationId firstId = registry.CreateAnnotationId(first);
  first.reset();
  const auto second = makeInStorage();
  // The test proves nothing unless the second object really has the first one's address, so this
  // is a fatal check.
  ASSERT_EQ(static_cast<const void*>(storage), second.get());
  EXPECT_EQ(nullptr, registry.Annotation2DToId(second)) << "the first object's handle names a gone object";
  const AnnotationId secondId = registry.CreateAnnotationId(second);
  EXPECT_EQ(secondId, registry.Annotation2DToId(second));
  // Both handles were registered under the same address. Clearing the entry of the gone object
  // must not take the live object's way back with it.
  EXPECT_TRUE(registry.DestroyAnnotationId(firstId));
  EXPECT_EQ(secondId, registry.Annotation2DToId(second));

  // The object now has handles 2 and 3. It answers with 2 until that is destroyed, then with 3,
  // and with null once both are gone.
  const AnnotationId again = registry.CreateAnnotationId(second);
  EXPECT_EQ(secondId, registry.Annotation2DToId(second));
  EXPECT_TRUE(registry.DestroyAnnotationId(secondId));
  EXPECT_EQ(again, registry.Annotation2DToId(second));
  EXPECT_TRUE(registry.DestroyAnnotationId(again));
  EXPECT_EQ(nullptr, registry.Annotation2DToId(second));
  EXPECT_EQ(nullptr, registry.Annotation2DToId(nullptr));
}

TEST(KxMapAnnotationUtilsTest, HandleListKeepsLiveScreenAnnotationsInOrder) {
  KxMapAnnotationUtils registry;
  const auto a2D = Make2D();
  // Registered twice only to use up 1 and 2, so that the screen annotation's handle is 3.
  registry.CreateAnnotationId(a2D);
  registry.CreateAnnotationId(a2D);
  const auto screen = Kx::Test::ScreenAnnotationAt(DM5Position(0, 0, 0));
  const AnnotationId three = registry.CreateAnnotationId(screen);
  ASSERT_EQ(3u, Value(three));

  // 99 was never issued and 1 names a 2D annotation, so both are left out. The repeated 3 is kept,
  // which gives two results for the same object.
  const std::list<AnnotationId> ids{three, reinterpret_cast<AnnotationId>(99), three,
                                    reinterpret_cast<AnnotationId>(1)};
  const auto found = registry.IdToAnnotationScreen(ids);
  ASSERT_EQ(2u, found.size());
  EXPECT_EQ(screen, found.front());
  EXPECT_EQ(screen, found.back());
}

// Hide, Disable, Enable: the two switches are independent on every kind.
TEST(KxMapAnnotationUtilsTest, EnabledAndDrawFlagsAreIndependentSwitches) {
  KxMapAnnotationUtils registry;
  const auto a2D = Make2D();
  const auto a3D = Make3D();
  CullObjectOf(*a3D).SetImmunityEnabled(true);  // so IsEnabled shows the switch
  const auto model = MakeModel();
  const auto screen = Kx::Test::ScreenAnnotationAt(DM5Position(0, 0, 0));
  // The list is evaluated from left to right, and each annotation is registered once before the
  // loop begins.
  for (AnnotationId id : {registry.CreateAnnotationId(a2D), registry.CreateAnnotationId(a3D),
                          registry.CreateAnnotationId(model), registry.CreateAnnotationId(screen)}) {
    // Enabling comes last on purpose: if the two switches shared any state, it would undo the
    // hiding. Each annotation must end enabled but not drawn.
    EXPECT_TRUE(registry.HideAnnotation(id));
    EXPECT_TRUE(registry.DisableAnnotation(id));
    EXPECT_TRUE(registry.EnableAnnotation(id));
  }
  EXPECT_TRUE(a2D->IsEnabled());
  EXPECT_FALSE(a2D->GetDrawMe());
  // A 3D annotation keeps both switches on its cull object, with drawing stored inverted as
  // hidden.
  EXPECT_TRUE(CullObjectOf(*a3D).IsEnabled());
  EXPECT_TRUE(CullObjectOf(*a3D).IsHidden());
  EXPECT_TRUE(model->IsEnabled());
  EXPECT_FALSE(model->GetDrawMe());
  EXPECT_TRUE(screen->IsEnabled());
  EXPECT_FALSE(screen->GetDrawMe());

  EXPECT_TRUE(registry.UnhideAnnotation(registry.AnnotationScreenToId(screen)));
  EXPECT_TRUE(screen->GetDrawMe());
  EXPECT_FALSE(registry.HideAnnotation(reinterpret_cast<AnnotationId>(77)));
}

TEST(KxMapAnnotationUtilsTest, LocationMovesWorldAnchoredKindsOnly) {
  KxMapAnnotationUtils registry;
  const auto a2D = Make2D();
  const auto model = MakeModel();
  const auto a3D = Make3D();
  const auto screen = Kx::Test::ScreenAnnotationAt(DM5Position(0, 0, 0));
  // The coordinates are exact in binary, so the moved positions can be compared for equality.
  const DM5Position to(1000.5, 2000.25, 12.0);

  // The 2D annotation and the model are registered and alive, yet the call returns false: here it
  // means that the kind cannot be moved, not that the handle is unknown.
  EXPECT_FALSE(registry.SetLocation(registry.CreateAnnotationId(a2D), to));
  EXPECT_FALSE(registry.SetLocation(registry.CreateAnnotationId(model), to));
  // The refused call leaves the model at the position it was made with.
  EXPECT_EQ(Kx::math::Point3<double>(1, 2, 3), model->GetPosition());

  EXPECT_TRUE(registry.SetLocation(registry.CreateAnnotationId(a3D), to));
  // Without a vehicle the new position can be read back at once, with no Update in between; the
  // same holds for the screen annotation below.
  EXPECT_EQ(to.Raw(), CullObjectOf(*a3D).GetPositionDM5());
  EXPECT_TRUE(registry.SetLocation(registry.CreateAnnotationId(screen), to));
  EXPECT_EQ(to.Raw(), screen->GetWorldPos().Raw());
}

// A screen annotation on the vehicle's layer moves the vehicle, at its own
// next Update on the rendering thread.
TEST(KxMapAnnotationUtilsTest, LocationOfAVehicleScreenAnnotationMovesTheVehicleAtItsUpdate) {
  const DM5Position start(16777216.0, 16777216.0, 0.0);
  const std::shared_ptr<KxMapVehicle> vehicle = Kx::Test::MakeVehicle(start, 0.0, std::nullopt, 0.0);
  KxMapAnnotationParams params(nullptr, "", 0);
  // The vehicle layer is set in the icon's params, and the vehicle itself is handed to the
  // annotation below.
  params.SetAnnotationLayer(eKxMapLayer_Vehicle);
  const auto screen = std::make_shared<KxMapAnnotationScreen>(
      nullptr, std::make_shared<KxMapScreenIcon>(params, nullptr), nullptr, vehicle, "",
      KxMapAnnotationScreen::eState_Idle);
  KxMapAnnotationUtils registry;
  const AnnotationId id = registry.CreateAnnotationId(screen);

  const DM5Position to(start.X() + 500.0, start.Y() - 250.0, 0.0);
  // True means that the location was accepted, not that it is already in place: the vehicle still
  // reads the start until the annotation's Update.
  EXPECT_TRUE(registry.SetLocation(id, to));
  EXPECT_EQ(start.Raw(), vehicle->GetPositionDM5().Raw()) << "untouched off the rendering thread";
  // Applies the waiting location to the vehicle. The annotation then reports the vehicle's
  // position as its own.
  screen->Update(0.016f);
  EXPECT_EQ(to.Raw(), vehicle->GetPositionDM5().Raw());
  EXPECT_EQ(to.Raw(), screen->GetWorldPos().Raw());
  // Only once.
  vehicle->SetPosition(start);
  // The vehicle was put back to the start by hand. A second Update must not apply the old location
  // again, or the vehicle would jump back to it.
  screen->Update(0.016f);
  EXPECT_EQ(start.Raw(), screen->GetWorldPos().Raw());
}

// The counter would wrap to a value already handed out: creation is
// refused instead.
TEST(KxMapAnnotationUtilsTest, ExhaustedCounterRefusesCreation) {
  // The argument is the last number taken as issued, so exactly one handle, 4294967295, is left.
  KxMapAnnotationUtils registry(UINT32_MAX - 1);
  const auto last = Make2D();
  const AnnotationId lastId = registry.CreateAnnotationId(last);
  EXPECT_EQ(uintptr_t(UINT32_MAX), Value(lastId));

  // The log level and the capture have to be in place before the refused calls, whose messages are
  // counted below.
  Kx::Test::TopicLevelScope level("KxMapAnnotationUtils", Kx::Foundation::LogLevel_Warning);
  Kx::Test::LogCapture log;
  EXPECT_EQ(nullptr, registry.CreateAnnotationId(Make2D()));
  EXPECT_EQ(nullptr, registry.CreateCanvasModelId(std::make_shared<Kx::openGLMap::Model>()));
  // One message for each refused call, from the annotation and the canvas model alike, as both
  // draw on the same counter.
  EXPECT_EQ(2u, log.Count("LogLevel_Error(KxMapAnnotationUtils): All 4294967295 annotation handles are issued"));
  // Running out stops only new handles; those already issued still find their objects.
  EXPECT_EQ(last, registry.IdToAnnotation2D(lastId));
}

}  // namespace
