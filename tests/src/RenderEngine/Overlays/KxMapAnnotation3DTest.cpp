// 3D annotations (icon quad, footprint, the cull object by layer and style
// and its configuration) and model annotations (flags kept until delivery).
// No GPU: nothing here is baked.
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"

#include <gtest/gtest.h>

#include <memory>

#include "RenderEngine/Builders/KxMap3DModelBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/CameraFixture.h"
#include "support/CameraManagerFixture.h"

using Kx::math::Matrix;
using Kx::math::Point3;

namespace {

// Checks what an annotation in the world hands to drawing and culling. Params gives the tests a 32
// x 32 icon at one fixed place, and the annotation built from it chooses a cull object by layer
// and style, which CullObjectOf fetches so that its settings and view matrix can be compared with
// the camera's own. The vehicle layer overrides both the style and the place. Model annotations
// work the other way round: the cull object comes from outside, and flags set on the model reach
// it only once Delivery's render data has been handed over.
KxMapAnnotationParams Params(eKxMapAnnotationType type, eKxMapLayer layer = eKxMapLayer(1)) {
  KxMapAnnotationParams params(nullptr, "", 0);
  params.SetAnnotationType(type)
      .SetAnnotationLayer(layer)
      .SetIconWidth(32)
      .SetIconHeight(32)
      .SetIconX(16)
      .SetIconY(0)
      .SetLatitudeLongitudeHeight(47.5, 8.25, 410.0);
  return params;
}

// The reference points into an object the annotation's presentation holds, so keep the annotation
// alive while using it.
KxMapCullObject& CullObjectOf(const KxMapAnnotation3D& annotation) {
  return *annotation.CullPresentation()->CullObjectModel();
}

KxMapCamera MakeCamera() { return KxMapCamera(Kx::Test::MakeCameraAttributes(), -90, -45, 1.1); }

// Compares with a tolerance of a few units in the last place, as both sides are computed, and
// names the element that differs.
void ExpectSameMatrix(const Matrix<float>& expected, const Matrix<float>& actual) {
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(expected.m[i], actual.m[i]) << i;
}

TEST(KxMapAnnotation3DTest, IconQuadAndFootprintSurroundTheAnchor) {
  KxMapAnnotation3D annotation(nullptr, Params(eKxMapAnnotationType_Sprite), nullptr, nullptr, "");
  // The icon's anchor is at (16, 0), the middle of its lower edge. The sides are therefore 0 - 16
  // and 32 - 16, and the height runs from 0 to 32.
  EXPECT_EQ(-16.0f, annotation.GetLeft());
  EXPECT_EQ(16.0f, annotation.GetRight());
  EXPECT_EQ(0.0f, annotation.GetBottom());
  EXPECT_EQ(32.0f, annotation.GetTop());

  const auto& vbo = annotation.GetVBO();
  ASSERT_TRUE(vbo);
  const auto& vertices = *vbo->GetVertices();
  ASSERT_EQ(4u, vertices.size());
  // Rows are x, y, u, v in strip order: upper right, upper left, lower right, lower left.
  const float expected[4][4] = {{16, 32, 1, 1}, {-16, 32, 0, 1}, {16, 0, 1, 0}, {-16, 0, 0, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i][0], vertices[i].GetCoord(0)) << i;
    EXPECT_EQ(expected[i][1], vertices[i].GetCoord(1)) << i;
    EXPECT_EQ(0.0f, vertices[i].GetCoord(2)) << i;
    // Texture coordinates are stored as integers with 32767 for 1, so 0 and 1 compare exactly.
    EXPECT_EQ(expected[i][2] * 32767, vertices[i].GetTexCoord(0)) << i;
    EXPECT_EQ(expected[i][3] * 32767, vertices[i].GetTexCoord(1)) << i;
  }
  // Asking again returns the buffer already built.
  EXPECT_EQ(vbo.get(), annotation.GetVBO().get());

  // The footprint spans (-16, 0, 0) to (16, 32, 0).
  const auto& rects = CullObjectOf(annotation).RawRectBounds();
  ASSERT_EQ(1u, rects.size());
  // The rectangle is kept as a centre with two half axes: (0, 16, 0) plus or minus 16 in x and 16
  // in y gives back the icon's corners.
  EXPECT_EQ(Point3<float>(0, 16, 0), Point3<float>(rects[0].center));
  EXPECT_EQ(16.0f, rects[0].u[0]);
  EXPECT_EQ(16.0f, rects[0].v[1]);
}

TEST(KxMapAnnotation3DTest, CullObjectIsConfiguredFromTheParams) {
  KxMapAnnotationParams params = Params(eKxMapAnnotationType_Billboard, eKxMapLayer(9));
  // The values differ from one another and from 0 and 1 where they can, so a setting that ends up
  // in the wrong place shows.
  params.SetAlwaysVisible(true)
      .SetAnimationTime(0.25)
      .SetCullDistance(5000.0)
      .SetAnimationType(eAnnotationTransitionType_Dropping)
      .SetCullImmunityGroupName("pins")
      .SetTexCoordLeft(0.5)
      .SetTexCoordTop(0.75);
  auto texture = std::make_shared<KxMapTexture>(nullptr, KxMapTexture::eMipPolicy_Disable,
                                                Kx::Graphics::eSamplerAddressMode(1), false);
  KxMapAnnotation3D annotation(nullptr, params, nullptr, texture, "pin.png");
  const KxMapCullObject& object = CullObjectOf(annotation);
  // The type of the object proves the choice, since the style is not read back from it.
  EXPECT_NE(nullptr, dynamic_cast<const KxMapBillboardAnnotationCullObject*>(&object));
  EXPECT_TRUE(object.AlwaysShow());
  EXPECT_EQ(eKxMapProjectionStyle_2DAnd3D, object.GetProjectionStyle());
  EXPECT_EQ(eKxMapLayer(9), object.GetAnnotationLayer());
  EXPECT_EQ(0.25f, object.GetTransitionDuration());
  // The params carry one distance, which becomes the far end of a range that starts at 0.
  EXPECT_EQ(std::make_pair(0.0, 5000.0), object.GetCullDistanceRange());
  EXPECT_EQ(eAnnotationTransitionType_Dropping, object.GetTransitionType());
  EXPECT_EQ("pins", object.GetImmunityGroupName());
  // Not set by the params above. Annotations on the vehicle layer get 0 instead, as a later test
  // shows.
  EXPECT_EQ(1.0f, object.GetPriority());
  // The latitude, longitude and height from Params, converted to global coordinates.
  EXPECT_EQ(Kx::math::latLonToGlobal(47.5, 8.25, 410.0), object.GetPositionDM5());
  EXPECT_FALSE(object.SuperGroupParams());

  const auto& icon = *annotation.GetIconTextureInfo();
  EXPECT_EQ(texture, icon.texture);
  EXPECT_EQ("pin.png", icon.name);
  EXPECT_EQ(0.5f, icon.left);
  EXPECT_EQ(0.75f, icon.top);

  auto pickable = std::make_shared<const IKxMapEngine::Pickable>(42);
  // Attached after construction, the pickable has to reach the cull object too and not just the
  // annotation.
  annotation.AttachPickable(pickable);
  EXPECT_EQ(pickable, annotation.GetPickable());
  EXPECT_EQ(pickable, object.GetPickable());
}

TEST(KxMapAnnotation3DTest, StyleChoosesHowTheIconFacesTheCamera) {
  const KxMapCamera camera = MakeCamera();
  const Point3<double> p = Kx::math::latLonToGlobal(47.5, 8.25, 410.0);

  KxMapAnnotationParams splattedParams = Params(eKxMapAnnotationType_Splatted);
  splattedParams.SetRotation(30.0);
  KxMapAnnotation3D splatted(nullptr, splattedParams, nullptr, nullptr, "");
  // The splatted style takes the rotation into its view matrix.
  ExpectSameMatrix(camera.GetSplattedAnnotationViewMatrix(p, 30.0), CullObjectOf(splatted).ViewMatrix(camera));

  KxMapAnnotationParams spriteParams = Params(eKxMapAnnotationType_Sprite);
  // The same 30 degrees as above, but the matrix expected below takes no angle: a sprite ignores
  // its rotation.
  spriteParams.SetRotation(30.0);
  KxMapAnnotation3D sprite(nullptr, spriteParams, nullptr, nullptr, "");
  EXPECT_NE(nullptr, dynamic_cast<const KxMapSpriteAnnotationCullObject*>(&CullObjectOf(sprite)));
  ExpectSameMatrix(camera.GetSpriteAnnotationViewMatrix(p), CullObjectOf(sprite).ViewMatrix(camera));

  // A fixed annotation with a matrix of its own uses it.
  KxMapAnnotationParams ownParams = Params(eKxMapAnnotationType_Fixed);
  // A turn about z, which differs from the shared default about x, so using the wrong one of the
  // two would be noticed.
  const Matrix<float> own(Kx::math::RotateZDeg<float>{40.0f});
  ownParams.SetFixedAnnotationRotationMatrix(std::make_shared<Matrix<float>>(own));
  KxMapAnnotation3D fixedOwn(nullptr, ownParams, nullptr, nullptr, "");
  ExpectSameMatrix(camera.GetFixedAnnotationViewMatrix(p, own), CullObjectOf(fixedOwn).ViewMatrix(camera));
}

TEST(KxMapAnnotation3DTest, FixedAnnotationsShareOneDefaultRotation) {
  const Matrix<float>& rotation = KxMapAnnotation3D::DefaultFixedRotation();
  // Comparing addresses shows that there is a single matrix and not an equal one made for each
  // call.
  EXPECT_EQ(&rotation, &KxMapAnnotation3D::DefaultFixedRotation());
  EXPECT_EQ(Kx::math::matrix_type::Linear, rotation.kind);
  // Read as columns, x stays, y goes to -z and z goes to y: a turn of -90 degrees about the x
  // axis.
  const float columns[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(columns[i], rotation.m[i]) << i;

  const KxMapCamera camera = MakeCamera();
  const Point3<double> p = Kx::math::latLonToGlobal(47.5, 8.25, 410.0);
  KxMapAnnotation3D a(nullptr, Params(eKxMapAnnotationType_Fixed), nullptr, nullptr, "");
  // Two annotations without a matrix of their own, to show that the second gets the same default
  // as the first.
  KxMapAnnotation3D b(nullptr, Params(eKxMapAnnotationType_Fixed), nullptr, nullptr, "");
  ExpectSameMatrix(camera.GetFixedAnnotationViewMatrix(p, rotation), CullObjectOf(a).ViewMatrix(camera));
  ExpectSameMatrix(camera.GetFixedAnnotationViewMatrix(p, rotation), CullObjectOf(b).ViewMatrix(camera));
}

TEST(KxMapAnnotation3DTest, VehicleLayerFollowsTheVehicleWhateverTheStyle) {
  const Kx::math::DM5Position at(16777216.0, 16777216.0, 12.0);
  const auto vehicle = Kx::Test::MakeVehicle(at, 0.0, std::nullopt, 0.0);
  // The layer is looked at before the style, so all four styles must give the same kind of object.
  for (eKxMapAnnotationType type : {eKxMapAnnotationType_Fixed, eKxMapAnnotationType_Billboard,
                                    eKxMapAnnotationType_Sprite, eKxMapAnnotationType_Splatted}) {
    KxMapAnnotation3D annotation(nullptr, Params(type, eKxMapLayer_Vehicle), vehicle, nullptr, "");
    const KxMapCullObject& object = CullObjectOf(annotation);
    EXPECT_NE(nullptr, dynamic_cast<const KxMapVehicleAnnotationCullObject*>(&object)) << type;
    // The group name and the priority come from the layer here; Params sets neither.
    EXPECT_EQ("vehicle", object.GetImmunityGroupName());
    EXPECT_EQ(0.0f, object.GetPriority());
    EXPECT_EQ(eKxMapLayer_Vehicle, object.GetAnnotationLayer());
    // The latitude and longitude in Params are passed over in favour of the vehicle's position.
    EXPECT_EQ(at.Raw(), object.GetPositionDM5());
  }
  // Built before the vehicle moves. Nothing is called on it afterwards, so the new position can
  // only come from asking the vehicle.
  KxMapAnnotation3D follower(nullptr, Params(eKxMapAnnotationType_Sprite, eKxMapLayer_Vehicle), vehicle, nullptr, "");
  const Kx::math::DM5Position moved(at.X() + 300.0, at.Y(), 0.0);
  vehicle->SetPosition(moved);
  EXPECT_EQ(moved.Raw(), CullObjectOf(follower).GetPositionDM5());
}

// Render data as the model builder delivers it: the texture and the cull
// object it gave the annotation.
std::shared_ptr<KxMapAnnotationModel::RenderData> Delivery(const std::shared_ptr<KxMapCullObject>& cullObject,
                                                           const std::shared_ptr<KxMapTexture>& texture) {
  // Carries just what the model reads in these tests. The vertex list stays empty because nothing
  // is drawn.
  auto segments = std::make_shared<KxMap3DModelBuilder::Segments>();
  segments->texture = texture;
  // This is the very object the test holds, so the effect of the flags can be watched from
  // outside.
  segments->cull_object = cullObject;
  return std::make_shared<KxMapAnnotationModel::RenderData>(
      nullptr, segments, std::make_shared<std::vector<KxMap3DModelBuilder::VertexType>>());
}

TEST(KxMapAnnotationModelTest, FlagsWaitForDeliveryThenActAtOnce) {
  const Point3<double> at(100.0, 200.0, 5.0);
  KxMapAnnotationModel model(at, eKxMapLayer(4));
  EXPECT_EQ(at, model.GetPosition());
  EXPECT_EQ(eKxMapLayer(4), model.GetLayer());
  EXPECT_FALSE(model.GetRenderData());
  // The texture arrives with the render data, so there is none before delivery.
  EXPECT_FALSE(model.GetTexture());

  auto cullObject = std::make_shared<KxMapSpriteAnnotationCullObject>(at, 0.0f, "sprite_annotation");
  // Enabled as far as culling goes, so IsEnabled shows the owner's switch.
  cullObject->SetImmunityEnabled(true);
  cullObject->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(-1, -1, 0),
                                                            Kx::math::Point<3, float>(1, 1, 0)));
  model.SetCullObject(cullObject);
  EXPECT_EQ(cullObject, model.GetCullObject());
  // Both switches are changed from their defaults while the model has a cull object but no render
  // data, and the model has to remember them.
  model.SetEnabled(false);
  model.SetDrawMe(false);
  EXPECT_TRUE(cullObject->IsEnabled()) << "not before delivery";
  EXPECT_FALSE(cullObject->IsHidden());

  auto texture = std::make_shared<KxMapTexture>(nullptr, KxMapTexture::eMipPolicy_Disable,
                                                Kx::Graphics::eSamplerAddressMode(1), false);
  // Delivery applies both remembered flags to the cull object in one go. Without that, an
  // annotation switched off while loading would appear.
  model.SetRenderData(Delivery(cullObject, texture));
  EXPECT_FALSE(cullObject->IsEnabled());
  EXPECT_TRUE(cullObject->IsHidden());
  // Taken from the delivered segments; no other call gave the model a texture.
  EXPECT_EQ(texture, model.GetTexture());

  // With the data in place the setters act on the cull object directly, with no second delivery.
  model.SetEnabled(true);
  EXPECT_TRUE(cullObject->IsEnabled());
  model.SetDrawMe(true);
  EXPECT_FALSE(cullObject->IsHidden());
}

}  // namespace
