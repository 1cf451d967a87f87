#include "RenderEngine/Model/ModelVBOBaker.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Model/Model.h"
#include "RenderEngine/Model/ModelVBODeliverable.h"
#include "RenderInterface/GLES/GLESSamplerState.h"
#include "foundation/Topic.h"
#include "support/FileResourceProxy.h"
#include "support/GlesDeviceFixture.h"
#include "support/ImageFixtures.h"
#include "support/ResourceProxyFactory.h"
#include "support/TempDir.h"

using namespace Kx::openGLMap;
using Kx::Test::LogCapture;
using Line = ModelVBOGeometry::Line;

namespace {

const IKxMapEngine::KxCanvasModel* Id(uintptr_t n) { return reinterpret_cast<const IKxMapEngine::KxCanvasModel*>(n); }

std::string Png(uint8_t grey) {
  Kx::Test::PngImageSpec spec;
  spec.width = spec.height = 2;
  spec.colorType = 6;  // RGBA
  spec.rows.assign(16, grey);
  const Kx::Test::Bytes bytes = Kx::Test::MakePng(spec);
  return std::string(bytes.begin(), bytes.end());
}

// A model of one polyline per set of attributes, side by side.
std::shared_ptr<Model> LineModel(std::initializer_list<ShapeAttributes> shapes = {ShapeAttributes("style")}) {
  auto model = std::make_shared<Model>();
  double lat = 0;
  for (const ShapeAttributes& attributes : shapes) {
    Polyline<LatLonAlt> line(attributes);
    line.SetCoordinates({{lat, 0, 0}, {lat, 0.001, 0}});
    model->Add(line);
    lat += 0.001;
  }
  return model;
}

ShapeAttributes Named(const char* style, const char* texture) {
  ShapeAttributes attributes(style);
  attributes.SetTextureName(texture);
  return attributes;
}

uint32_t WrapS(const KxMapTexture& texture) {
  return static_cast<uint32_t>(static_cast<const Kx::Graphics::GLESSamplerState&>(*texture.GetSampler()).m_wrapS);
}

// A view's baker on the real device, with the real texture loader reading
// "textures/" of a temporary resource folder.
class ModelVBOBakerTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    for (const char* topic : {"Model", "ModelVBOBaker", "ModelVBODeliverable", "KxMapTextureLoader"})
      Kx::Foundation::Topic(topic).SetLevel(Kx::Foundation::LogLevel_Warning);
    m_resources.WriteFile("textures/RoadTexture.png", Png(100));
    m_resources.WriteFile("textures/tree.png", Png(200));
    m_resources.WriteFile("textures/brick.png", Png(50));
    m_proxy = std::make_shared<Kx::Tools::FileResourceProxy>(m_resources.Path());
    m_loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<Kx::Tools::ResourceProxyFactory>(m_proxy),
                                                    std::make_shared<KxMapConf>(configs_default_engine_json));
    m_baker = std::make_unique<ModelVBOBaker>(m_device, m_loader);
  }
  void TearDown() override {
    m_baker.reset();
    m_loader.reset();
    GlesDeviceFixture::TearDown();
  }

  // The model's one delivery: baked by a Build, delivered by the next Deliver.
  std::shared_ptr<ModelVBODeliverable> Place(const std::shared_ptr<Model>& model, uintptr_t id) {
    m_baker->AddModel(model, Id(id));
    m_baker->Build();
    return m_baker->Deliver();
  }

  Kx::Test::TempDir m_resources;
  std::shared_ptr<Kx::Tools::FileResourceProxy> m_proxy;
  std::shared_ptr<KxMapTextureLoader> m_loader;
  std::unique_ptr<ModelVBOBaker> m_baker;
};

TEST_F(ModelVBOBakerTest, OneBakedModelIsDeliveredPerCall) {
  auto model = LineModel();
  m_baker->AddModel(model, Id(1));
  EXPECT_FALSE(m_baker->Deliver());  // not baked yet
  m_baker->Build();
  auto delivered = m_baker->Deliver();
  ASSERT_TRUE(delivered);
  EXPECT_FALSE(m_baker->Deliver());

  // Buffers over the baked lists, the ranges with their textures, the origin.
  EXPECT_EQ(10u, delivered->VBO<Line>()->Count());
  EXPECT_EQ(0u, delivered->VBO<ModelVBOGeometry::Plain3d>()->Count());
  EXPECT_FALSE(delivered->GetOrigin() != model->GetOrigin());
  ASSERT_EQ(1u, delivered->GetSegments().size());
  const auto& segment = delivered->GetSegments().front();
  ASSERT_TRUE(segment.texture);
  for (int frame = 0; frame < 3 && !segment.texture->IsLoaded(); ++frame) m_loader->Pump();
  EXPECT_TRUE(segment.texture->IsLoaded());
  EXPECT_EQ(2u, segment.texture->GetImageWidth());
  delivered->VBO<Line>()->Bake();
  EXPECT_TRUE(delivered->VBO<Line>()->GetGpuBuffer());
  EXPECT_EQ(std::vector<std::string>{"textures/RoadTexture.png"}, m_proxy->RequestedNames());

  // Two models baked by one Build go out in two calls.
  auto first = LineModel();
  auto second = LineModel();
  m_baker->AddModel(first, Id(2));
  m_baker->AddModel(second, Id(3));
  m_baker->Build();
  auto one = m_baker->Deliver();
  auto two = m_baker->Deliver();
  ASSERT_TRUE(one);
  ASSERT_TRUE(two);
  EXPECT_NE(one, two);
  EXPECT_FALSE(m_baker->Deliver());
}

TEST_F(ModelVBOBakerTest, AlphaChangesOnlyDeliveredModels) {
  auto model = LineModel();
  m_baker->AddModel(model, Id(1));
  m_baker->Build();
  EXPECT_FALSE(m_baker->SetModelAlphaValue(model, 128));
  auto delivered = m_baker->Deliver();
  ASSERT_TRUE(delivered);
  EXPECT_EQ(255, delivered->GetSegments().front().attributes.GetColor().a);
  EXPECT_EQ(255, model->GetProjectedShapes().front().attributes.GetColor().a);

  EXPECT_TRUE(m_baker->SetModelAlphaValue(model, 128));
  EXPECT_EQ(KxMapColor(255, 255, 255, 128), delivered->GetSegments().front().attributes.GetColor());
  EXPECT_EQ(128, model->GetProjectedShapes().front().attributes.GetColor().a);
  EXPECT_FALSE(m_baker->SetModelAlphaValue(LineModel(), 128));
}

TEST_F(ModelVBOBakerTest, RemovedModelsAreNeverDelivered) {
  // Removed while queued, or baked and not yet delivered.
  for (bool bakedFirst : {false, true}) {
    SCOPED_TRACE(bakedFirst);
    auto model = LineModel();
    m_baker->AddModel(model, Id(1));
    if (bakedFirst) m_baker->Build();
    EXPECT_TRUE(m_baker->RemoveModel(Id(1)));
    m_baker->Build();
    EXPECT_FALSE(m_baker->Deliver());
    EXPECT_FALSE(m_baker->RemoveModel(Id(1)));
  }
  LogCapture log;
  m_baker->AddModel(nullptr, Id(5));
  EXPECT_TRUE(log.Contains("Error(ModelVBOBaker): Tried to add null model\n"));
  EXPECT_FALSE(m_baker->RemoveModel(Id(5)));
}

TEST_F(ModelVBOBakerTest, RemovalReleasesTheDeliverable) {
  // A model placed twice goes with either placement's removal.
  for (uintptr_t removed : {1, 2, 3}) {
    SCOPED_TRACE(removed);
    auto model = LineModel();
    m_baker->AddModel(model, Id(1));
    if (removed != 3) m_baker->AddModel(model, Id(2));
    m_baker->Build();
    std::weak_ptr<ModelVBODeliverable> delivered = m_baker->Deliver();
    EXPECT_FALSE(m_baker->Deliver());  // one geometry for both placements
    ASSERT_FALSE(delivered.expired());
    EXPECT_TRUE(m_baker->RemoveModel(Id(removed == 3 ? 1 : removed)));
    EXPECT_FALSE(delivered.expired());  // until the next delivery
    EXPECT_FALSE(m_baker->Deliver());
    EXPECT_TRUE(delivered.expired());
    EXPECT_FALSE(m_baker->SetModelAlphaValue(model, 10));
    m_baker->RemoveModel(Id(1));
    m_baker->RemoveModel(Id(2));
  }
  // Placed again, a model is baked and delivered anew.
  auto model = LineModel();
  auto before = Place(model, 1);
  auto again = Place(model, 2);
  ASSERT_TRUE(again);
  EXPECT_NE(before, again);
}

TEST_F(ModelVBOBakerTest, TexturesOfTheRanges) {
  auto model = LineModel({Named("pattern_texture", "brick.png"), Named("style", "tree.png"),
                          Named("style", "tree.png"), ShapeAttributes("style")});
  auto delivered = Place(model, 1);
  ASSERT_TRUE(delivered);
  std::vector<std::shared_ptr<KxMapTexture>> textures;
  for (const auto& segment : delivered->GetSegments()) textures.push_back(segment.texture);
  ASSERT_EQ(4u, textures.size());
  for (const auto& texture : textures) ASSERT_TRUE(texture);
  EXPECT_EQ(GLenum(GL_REPEAT), WrapS(*textures[0]));
  EXPECT_EQ(GLenum(GL_CLAMP_TO_EDGE), WrapS(*textures[1]));
  EXPECT_EQ(GLenum(GL_CLAMP_TO_EDGE), WrapS(*textures[3]));
  // One name, one texture of the loader.
  EXPECT_EQ(textures[1], textures[2]);
  EXPECT_EQ(3u, m_proxy->RequestedNames().size());

  // Client pixels load from memory, clamped.
  ShapeAttributes client("pattern_texture");
  client.SetClientTexture({std::shared_ptr<uint8_t[]>(new uint8_t[3 * 1 * 4]()), 3, 1});
  auto withPixels = Place(LineModel({client}), 2);
  ASSERT_TRUE(withPixels);
  const auto& texture = withPixels->GetSegments().front().texture;
  ASSERT_TRUE(texture);
  EXPECT_EQ(GLenum(GL_CLAMP_TO_EDGE), WrapS(*texture));
  for (int frame = 0; frame < 3 && !texture->IsLoaded(); ++frame) m_loader->Pump();
  EXPECT_TRUE(texture->IsLoaded());
  EXPECT_EQ(3u, texture->GetImageWidth());

  // Without a loader the ranges stay untextured.
  LogCapture log;
  ModelVBODeliverable untextured(m_device, ModelVBOGeometry(model), nullptr);
  EXPECT_TRUE(log.Contains("Error(ModelVBODeliverable): Null textureLoader in ModelVBODeliverable constructor\n"));
  for (const auto& segment : untextured.GetSegments()) EXPECT_FALSE(segment.texture);
}

// Two views show one model: one view bakes it on its Build thread while the
// other changes its transparency on the rendering thread.
TEST_F(ModelVBOBakerTest, TwoViewsBakeOneModelWhileItsAlphaChanges) {
  auto model = LineModel({ShapeAttributes("style"), ShapeAttributes("style")});
  ModelVBOBaker other(m_device, m_loader);
  other.AddModel(model, Id(1));
  other.Build();
  ASSERT_TRUE(other.Deliver());

  // While the Build thread bakes the model, placed many times over, the
  // rendering thread keeps changing its alpha: the bake starts once the
  // changes have begun and the changes go on until the bake ends.
  for (int i = 0; i < 100; ++i) m_baker->AddModel(model, Id(1));
  std::atomic<int> changes{0};
  std::atomic<bool> built{false};
  std::thread buildThread([&] {
    while (changes.load() == 0) {
    }
    m_baker->Build();
    built = true;
  });
  unsigned char alpha = 0;
  do {
    EXPECT_TRUE(other.SetModelAlphaValue(model, ++alpha));
    ++changes;
  } while (!built.load());
  buildThread.join();

  // A later bake takes the model's alpha of that time.
  EXPECT_TRUE(other.SetModelAlphaValue(model, 77));
  m_baker->AddModel(model, Id(1));
  m_baker->Build();
  auto delivered = m_baker->Deliver();
  ASSERT_TRUE(delivered);
  for (const auto& segment : delivered->GetSegments()) EXPECT_EQ(77, segment.attributes.GetColor().a);
}

}  // namespace
