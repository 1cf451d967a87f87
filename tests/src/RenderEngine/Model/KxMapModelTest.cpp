// A model's vertices read out into a builder's lists, and models filled
// from the host's model-data messages with their textures on the device.
#include "RenderEngine/Model/KxMapModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "support/GlesDeviceFixture.h"
#include "support/LogCapture.h"
#include "support/ModelDataBlob.h"

namespace {

using Kx::math::Point2;
using Kx::math::Point3;

TEST(KxMapModelTest, VerticesPairPositionsWithColoursOrTextureCoordinates) {
  KxMapModel model;
  for (int i = 0; i < 3; ++i) model.AddVertex(Point3<float>(float(i), 2.0f, 3.0f), KxMapColor(10, 20, 30, 40));
  // Two more positions, paired with texture coordinates only.
  model.AddVertex(Point3<float>(7.0f, 8.0f, 9.0f), Point2<float>(0.5f, 1.0f));
  model.AddVertex(Point3<float>(7.0f, 8.0f, 9.0f), Point2<float>(0.5f, 1.0f));

  auto coloured = std::make_shared<std::vector<KxMapModel::ColouredVertex>>();
  model.MoveToBuffer(coloured);
  ASSERT_EQ(3u, coloured->size());  // five positions, three colours
  EXPECT_EQ(10, (*coloured)[2].GetColor(0));
  EXPECT_EQ(40, (*coloured)[2].GetColor(3));
  EXPECT_EQ(2.0f, (*coloured)[2].GetCoord(0));
  // The model keeps its vertices: a second read appends them again.
  model.MoveToBuffer(coloured);
  EXPECT_EQ(6u, coloured->size());

  // Textured vertices pair by index too: positions 0 and 1 with the two
  // texture coordinates.
  auto textured = std::make_shared<std::vector<KxMapModel::TexturedVertex>>();
  model.MoveToBuffer(textured);
  ASSERT_EQ(2u, textured->size());
  EXPECT_EQ(16383, (*textured)[0].GetTexCoord(0));
  EXPECT_EQ(32767, (*textured)[0].GetTexCoord(1));
  EXPECT_EQ(0.0f, (*textured)[0].GetCoord(0));

  KxMapModel plain;
  plain.AddVertex(Point3<float>(1.0f, 1.0f, 1.0f), KxMapColor(1, 1, 1, 1));
  textured->clear();
  plain.MoveToBuffer(textured);
  EXPECT_TRUE(textured->empty());
  plain.MoveToBuffer(std::shared_ptr<std::vector<KxMapModel::TexturedVertex>>());
  EXPECT_EQ(nullptr, plain.GetTexture());
}

class KxMapModelDataTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    m_loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<NullProxyFactory>(),
                                                    std::make_shared<KxMapConf>(configs_default_engine_json));
  }
  void TearDown() override {
    m_loader.reset();
    GlesDeviceFixture::TearDown();
  }

  void Fill(KxMapModel& model, const std::string& blob) {
    model.AddBinaryData(m_loader, reinterpret_cast<const unsigned char*>(blob.data()), unsigned(blob.size()));
  }
  static size_t Textured(KxMapModel& model) {
    auto vertices = std::make_shared<std::vector<KxMapModel::TexturedVertex>>();
    model.MoveToBuffer(vertices);
    return vertices->size();
  }

  std::shared_ptr<KxMapTextureLoader> m_loader;
};

TEST_F(KxMapModelDataTest, VerticesAndImageBecomeTexturedVerticesAndATextureThatLoadsAtThePump) {
  Kx::Test::ModelDataSpec spec;
  spec.image = Kx::Test::SmallPng();
  spec.statedImageSize = 1;  // the image is as long as its field, whatever is stated
  KxMapModel model;
  Fill(model, Kx::Test::ModelDataBlob(spec));

  auto vertices = std::make_shared<std::vector<KxMapModel::TexturedVertex>>();
  model.MoveToBuffer(vertices);
  ASSERT_EQ(36u, vertices->size());
  EXPECT_EQ(35.0f, (*vertices)[35].GetCoord(0));
  EXPECT_EQ(105.0f, (*vertices)[35].GetCoord(2));
  EXPECT_EQ(32767, (*vertices)[35].GetTexCoord(0));
  EXPECT_EQ(32767, (*vertices)[35].GetTexCoord(1));
  const std::shared_ptr<KxMapTexture> texture = model.GetTexture();
  ASSERT_TRUE(texture);
  EXPECT_FALSE(texture->IsLoaded());
  m_loader->Pump();
  EXPECT_TRUE(texture->IsLoaded());
}

TEST_F(KxMapModelDataTest, WhatTheMessageHoldsIsUsedAndStatedCountsAreNot) {
  Kx::Test::ModelDataSpec spec;
  spec.vertices = 4;
  spec.statedVertices = 10;
  KxMapModel stated;
  Fill(stated, Kx::Test::ModelDataBlob(spec));
  EXPECT_EQ(4u, Textured(stated));
  EXPECT_EQ(nullptr, stated.GetTexture()) << "no image, no texture";

  // Cut inside the last vertex's last field: what was read before the fault
  // is used, the cut vertex with the fields it kept.
  spec.vertices = 3;
  const std::string whole = Kx::Test::ModelDataBlob(spec);
  KxMapModel cut;
  Fill(cut, whole.substr(0, whole.size() - 3));
  auto vertices = std::make_shared<std::vector<KxMapModel::TexturedVertex>>();
  cut.MoveToBuffer(vertices);
  ASSERT_EQ(3u, vertices->size());
  EXPECT_EQ(6.0f, (*vertices)[2].GetCoord(2));

  KxMapModel empty;
  Fill(empty, "");
  empty.AddBinaryData(m_loader, nullptr, 10);
  EXPECT_EQ(0u, Textured(empty));
}

TEST_F(KxMapModelDataTest, AnImageNoDecoderAcceptsIsLoggedWithItsStatus) {
  Kx::Test::ModelDataSpec spec;
  spec.image = std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  Kx::Test::TopicLevelScope level("KxMapModel", Kx::Foundation::LogLevel_Error);
  Kx::Test::LogCapture log;
  KxMapModel model;
  Fill(model, Kx::Test::ModelDataBlob(spec));
  EXPECT_EQ(1u, log.Count("LogLevel_Error(KxMapModel): OpenGL Map Engine: 3D texture decode failed, result code: "));
  EXPECT_EQ(36u, Textured(model));
  EXPECT_EQ(nullptr, model.GetTexture());
}

// The rendering thread polls a model for its texture while a worker fills it
// from a model file.
TEST_F(KxMapModelDataTest, TheTextureIsPolledSafelyWhileAWorkerAttachesIt) {
  Kx::Test::ModelDataSpec spec;
  spec.image = Kx::Test::SmallPng();
  const std::string blob = Kx::Test::ModelDataBlob(spec);
  const auto model = std::make_shared<KxMapModel>();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    Fill(*model, blob);
    done = true;
  });
  std::shared_ptr<KxMapTexture> texture;
  while (!texture) {
    texture = model->GetTexture();
    if (done && !texture) break;
  }
  worker.join();
  ASSERT_TRUE(model->GetTexture());
  EXPECT_EQ(36u, Textured(*model));
}

}  // namespace

