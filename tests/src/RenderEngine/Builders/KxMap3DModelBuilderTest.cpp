// The model annotation's render package: the cull object it gives at once,
// waiting for the model's texture, the bounds and the delivery, on a real
// view.
#include "RenderEngine/Builders/KxMap3DModelBuilder.h"

#include <gtest/gtest.h>

#include <memory>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Model/KxMapModel.h"
#include "support/ViewFixture.h"

using Kx::math::Point2;
using Kx::math::Point3;

namespace {

// Gives each test a canvas, an empty model and an annotation on a real view. The model starts
// without vertices or texture, so each test decides when the builder has what it waits for.
class KxMap3DModelBuilderTest : public Kx::Test::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // canvas would be made on a view that failed.
    if (HasFatalFailure()) return;
    m_canvas = MakeCanvas();
    ASSERT_TRUE(m_canvas);
    m_renderInterface = m_device;
  }

  std::shared_ptr<KxMapTexture> Texture() const {
    return std::make_shared<KxMapTexture>(m_device, KxMapTexture::eMipPolicy_Disable,
                                          Kx::Graphics::eSamplerAddressMode_Clamp, false);
  }

  std::shared_ptr<KxMapCanvas> m_canvas;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<KxMapModel> m_model = std::make_shared<KxMapModel>();
  std::shared_ptr<KxMapAnnotationModel> m_annotation =
      std::make_shared<KxMapAnnotationModel>(Point3<double>(1000.0, 2000.0, 5.0), eKxMapLayer(2));
};

TEST_F(KxMap3DModelBuilderTest, DeliversOnceTheModelHasItsTextureAndVertices) {
  KxMap3DModelBuilder builder(m_renderInterface, m_canvas, m_model, m_annotation);
  // The annotation has its cull object as soon as the builder is constructed, before the model has
  // any content, so culling settings can be applied early.
  const std::shared_ptr<KxMapCullObject> object = m_annotation->GetCullObject();
  ASSERT_TRUE(object);
  EXPECT_NE(nullptr, dynamic_cast<KxMapSpriteAnnotationCullObject*>(object.get()));
  EXPECT_EQ("sprite_annotation", object->GetImmunityGroupName());
  EXPECT_EQ(0.0f, object->GetPriority());
  EXPECT_TRUE(object->AlwaysShow());
  EXPECT_EQ(eKxMapProjectionStyle_2DAnd3D, object->GetProjectionStyle());
  EXPECT_EQ(Point3<double>(1000.0, 2000.0, 5.0), object->GetPositionDM5());

  // Switched off before delivery: applied when it arrives.
  m_annotation->SetEnabled(false);
  m_model->AddVertex(Point3<float>(-2, 0, 1), Point2<float>(0, 0));
  m_model->AddVertex(Point3<float>(4, 3, -1), Point2<float>(1, 0));
  m_model->AddVertex(Point3<float>(0, 6, 2), Point2<float>(1, 1));
  // Vertices alone do not suffice while the model may still be loading, so false here means "try
  // again later".
  EXPECT_FALSE(builder.Deliver()) << "no texture yet";
  EXPECT_EQ(0u, builder.Count());
  EXPECT_FALSE(m_annotation->GetRenderData());

  const auto texture = Texture();
  m_model->AddTexture(texture);
  // Immunity is switched on so that the object being disabled after delivery can be put down to
  // the annotation's own switch.
  object->SetImmunityEnabled(true);
  EXPECT_TRUE(builder.Deliver());
  EXPECT_EQ(3u, builder.Count());
  ASSERT_TRUE(m_annotation->GetRenderData());
  EXPECT_EQ(texture, m_annotation->GetTexture());
  EXPECT_EQ(object, m_annotation->GetRenderData()->GetSegments().cull_object);
  EXPECT_FALSE(object->IsEnabled());
  ASSERT_EQ(1u, object->RawRectBounds().size());
  // The vertices span x from -2 to 4, y from 0 to 6 and z from -1 to 2, which gives the centre (1,
  // 3, 0.5). The rectangle's axes are half extents: (4 + 2) / 2 = 3 and (6 - 0) / 2 = 3.
  EXPECT_EQ(Point3<float>(1, 3, 0.5f), Point3<float>(object->RawRectBounds()[0].center));
  EXPECT_EQ(3.0f, object->RawRectBounds()[0].u[0]);
  EXPECT_EQ(3.0f, object->RawRectBounds()[0].v[1]);

  // Built once.
  EXPECT_TRUE(builder.Build());
  // A second pass over the vertices would have added another rectangle to the same object.
  EXPECT_EQ(1u, object->RawRectBounds().size());
}

TEST_F(KxMap3DModelBuilderTest, VehicleModelsRideOnTheVehicle) {
  // The extra vehicle argument selects the vehicle kind of cull object, whose layer comes from the
  // vehicle and not from the annotation, which was made for layer 2.
  KxMap3DModelBuilder onVehicle(m_renderInterface, m_canvas, m_model, m_annotation, m_canvas->GetVehicle());
  const auto object = m_annotation->GetCullObject();
  EXPECT_NE(nullptr, dynamic_cast<KxMapVehicleCullObject*>(object.get()));
  EXPECT_EQ("vehicle", object->GetImmunityGroupName());
  EXPECT_EQ(eKxMapLayer_Vehicle, object->GetAnnotationLayer());

  // A null vehicle is accepted: the annotation then reports no layer, rather than falling back to
  // its own.
  KxMap3DModelBuilder withoutVehicle(m_renderInterface, m_canvas, m_model, m_annotation, nullptr);
  EXPECT_EQ(eKxMapLayer_NoLayer, m_annotation->GetCullObject()->GetAnnotationLayer());
}

TEST_F(KxMap3DModelBuilderTest, AnAnnotationRemovedMeanwhileGetsNothingAndThePackageIsDone) {
  KxMap3DModelBuilder builder(m_renderInterface, m_canvas, m_model, m_annotation);
  const std::weak_ptr<KxMapAnnotationModel> removed = m_annotation;
  // Drops the fixture's reference while the builder is still alive, so a strong reference inside
  // the builder would show up in the last check.
  m_annotation.reset();
  m_model->AddVertex(Point3<float>(0, 0, 0), Point2<float>(0, 0));
  m_model->AddTexture(Texture());
  // True means there is nothing left to wait for, not that something was delivered.
  EXPECT_TRUE(builder.Deliver());
  EXPECT_TRUE(removed.expired()) << "the package does not keep it alive";
}

// A model file that was missing, or held no image or no vertices: the
// package is done and draws nothing. Before loading ends it waits.
TEST_F(KxMap3DModelBuilderTest, AModelThatEndedLoadingWithoutTextureOrVerticesDrawsNothing) {
  const struct {
    const char* what;
    bool vertex;
    bool texture;
  } rows[] = {{"nothing", false, false}, {"vertices only", true, false}, {"texture only", false, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Vertices, textures and the end of loading stay with a model, so each row needs a fresh one.
    m_model = std::make_shared<KxMapModel>();
    KxMap3DModelBuilder builder(m_renderInterface, m_canvas, m_model, m_annotation);
    if (row.vertex) m_model->AddVertex(Point3<float>(0, 0, 0), Point2<float>(0, 0));
    if (row.texture) m_model->AddTexture(Texture());
    EXPECT_FALSE(builder.Deliver());
    m_model->SetLoadEnded();
    EXPECT_TRUE(builder.Deliver());
    // Zero even in the row whose model has a vertex, because without a texture no package is
    // built.
    EXPECT_EQ(0u, builder.Count());
    EXPECT_FALSE(m_annotation->GetRenderData());
  }
}

}  // namespace
