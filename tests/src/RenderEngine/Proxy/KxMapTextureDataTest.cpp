/*
 * Feeds texture, shader and model requests by hand, with no loader behind them, and checks who
 * learns of the outcome. Each delivery has two steps in a fixed order: SetResource hands over the
 * bytes, then SetRequestResult completes the request and works on them. For a texture that result
 * spreads to the loader queue, the texture object, the tile's state for one data type and the
 * request itself, so the tests look at all four. A delivery reported as complete can still end as
 * a failure when its bytes cannot be used.
 */
#include "RenderEngine/Proxy/KxMapTextureData.h"

#include <gtest/gtest.h>

#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "support/TestTiles.h"
#include "RenderEngine/Gpu/KxMapTextureLoaderQueue.h"
#include "RenderEngine/Model/KxMapModel.h"
#include "RenderEngine/Proxy/KxMap3DModelData.h"
#include "RenderEngine/Proxy/KxMapShaderData.h"
#include "foundation/Topic.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/ModelDataBlob.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::Topic;
using Kx::Test::LogCapture;

namespace {

// Both size and length take the byte count, so an empty list gives a resource of length 0, as the
// failure cases below need.
KxMapResource Resource(const Kx::Test::Bytes& bytes) {
  KxMapResource resource;
  resource.data = Kx::Test::ToArray(bytes);
  resource.size = resource.length = uint32_t(bytes.size());
  return resource;
}

// A valid image of 2 x 2 pixels with one grey sample each, hence four values in rows. Tests that
// expect no queued load use it too, so that bad bytes cannot be the reason.
Kx::Test::Bytes GreyPng() {
  Kx::Test::PngImageSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.colorType = 0;  // grey
  spec.rows = {1, 2, 3, 4};
  return Kx::Test::MakePng(spec);
}

class KxMapTextureDataTest : public ::testing::Test {
 protected:
  // Topic levels are shared by the whole process, so they are raised for each test here and
  // switched off again in TearDown; otherwise they would leak into later tests.
  void SetUp() override {
    Topic("KxMapTextureData").SetLevel(LogLevel_Info);
    Topic("KxMapResourceData").SetLevel(LogLevel_Info);
  }
  void TearDown() override { Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled); }

  // Reads m_queue and m_texture at the moment of the call, so a test that resets or replaces
  // either must do so before asking for the request. The default tile is an empty weak pointer,
  // which stands for a request without a tile.
  std::shared_ptr<KxMapTextureData> Request(const std::string& name, std::weak_ptr<KxMapTile> tile = {},
                                            eTileDataType type = eTileDataType_Aerial, bool greyToRGB = false) {
    return std::make_shared<KxMapTextureData>(m_queue, m_texture, name, Kx::Graphics::eColorFormat_RGBA, tile, type,
                                              greyToRGB);
  }

  // GoogleTest builds a new fixture for each test, so the pending count starts from 0 every time.
  std::shared_ptr<KxMapTextureLoaderQueue> m_queue = std::make_shared<KxMapTextureLoaderQueue>(5);
  std::shared_ptr<KxMapTexture> m_texture = std::make_shared<KxMapTexture>(
      nullptr, KxMapTexture::eMipPolicy_Disable, Kx::Graphics::eSamplerAddressMode_Wrap, false);
};

TEST_F(KxMapTextureDataTest, DecodedImageIsQueuedAndTheTileLoaded) {
  auto tile = Kx::Test::TestTiles().Make();
  auto request = Request("textures/a.png", tile);
  request->SetResource(Resource(GreyPng()));
  request->SetRequestResult(eKxMapRequestResult_Complete);
  // Nothing here takes loads off the queue, so the count only grows: 1 now, 2 after the untiled
  // request.
  EXPECT_EQ(m_queue->PendingLoads(), 1u);
  EXPECT_EQ(tile->GetTileDataState(eTileDataType_Aerial), KxMapTile::eState_Loaded);
  EXPECT_FALSE(m_texture->Failed());
  // A wait of 0 can give the result because the request completed inside SetRequestResult.
  EXPECT_EQ(request->Wait(0), eKxMapRequestResult_Complete);

  // Without a tile only the queue learns of it; without a queue nothing does.
  auto untiled = Request("textures/b.png");
  untiled->SetResource(Resource(GreyPng()));
  untiled->SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(m_queue->PendingLoads(), 2u);
  m_queue.reset();
  // This request is made after the reset and so gets a null queue. It uses another data type than
  // the first one, because the aerial state is already Loaded and would prove nothing.
  auto orphan = Request("textures/c.png", tile, eTileDataType_RasterRoad);
  orphan->SetResource(Resource(GreyPng()));
  orphan->SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(tile->GetTileDataState(eTileDataType_RasterRoad), KxMapTile::eState_Loaded);
  EXPECT_TRUE(orphan->Ready());
}

TEST_F(KxMapTextureDataTest, FailuresMarkTheTextureAndTheTile) {
  struct Case {
    eKxMapRequestResult result;
    Kx::Test::Bytes bytes;
    // The tile keeps NotFound apart from Failed, while the texture knows only that it failed.
    KxMapTile::eState state;
    const char* line;
    // Bytes that are no image are refused: the request fails, so no cache
    // keeps them.
    eKxMapRequestResult completed;
  };
  const Case cases[] = {
      {eKxMapRequestResult_Fail, {}, KxMapTile::eState_Failed, "KxMapResourceData: textures/x.png: Fail",
       eKxMapRequestResult_Fail},
      {eKxMapRequestResult_NotFound,
       {},
       KxMapTile::eState_NotFound,
       "OpenGL Map Engine: textures/x.png: Decode failed, result code: Not Found",
       eKxMapRequestResult_NotFound},
      {eKxMapRequestResult_Complete,
       {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
       KxMapTile::eState_Failed,
       "OpenGL Map Engine: textures/x.png: Decode failed, result code: 3",
       eKxMapRequestResult_Fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LogCapture log;
    // A new texture for each case, since one already marked as failed by the case before would
    // pass the check below whatever this request did.
    m_texture = std::make_shared<KxMapTexture>(nullptr, KxMapTexture::eMipPolicy_Disable,
                                               Kx::Graphics::eSamplerAddressMode_Wrap, false);
    auto tile = Kx::Test::TestTiles().Make();
    auto request = Request("textures/x.png", tile);
    request->SetResource(Resource(c.bytes));
    request->SetRequestResult(c.result);
    EXPECT_TRUE(m_texture->Failed());
    EXPECT_EQ(tile->GetTileDataState(eTileDataType_Aerial), c.state);
    EXPECT_TRUE(log.Contains(c.line));
    EXPECT_EQ(request->GetResult(), c.completed);
    // True for the last case alone: it was delivered as Complete but ended as Fail. The other two
    // keep the result they were given, so nothing was refused.
    EXPECT_EQ(request->ResourceRefused(), c.result != c.completed);
    EXPECT_EQ(m_queue->PendingLoads(), 0u);
  }
}

TEST_F(KxMapTextureDataTest, WithoutATextureNothingCompletes) {
  LogCapture log;
  m_texture.reset();
  auto request = Request("textures/a.png");
  request->SetResource(Resource(GreyPng()));
  request->SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_TRUE(log.Contains("KxMapTextureData::SetRequestResult: Logic error! Invalid texture object.\n"));
  // The request stays unfinished even though a result was delivered, so a caller cannot count on
  // SetRequestResult alone to make it ready.
  EXPECT_FALSE(request->Ready());
  EXPECT_EQ(m_queue->PendingLoads(), 0u);
}

TEST_F(KxMapTextureDataTest, CancelledRequestQueuesNothing) {
  auto tile = Kx::Test::TestTiles().Make();
  auto request = Request("textures/a.png", tile);
  // The cancel comes before the delivery, so the valid image that follows must leave both queue
  // and tile untouched.
  request->Cancel();
  EXPECT_TRUE(request->Cancelled());
  request->SetResource(Resource(GreyPng()));
  request->SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(m_queue->PendingLoads(), 0u);
  EXPECT_EQ(tile->GetTileDataState(eTileDataType_Aerial), KxMapTile::eState_NotLoaded);
  EXPECT_TRUE(request->Ready()) << "waiters still wake";
}

TEST(KxMapShaderData, HandsOutTheDeliveredBytes) {
  auto request = std::make_shared<KxMapShaderData>("shaders/a.glsl");
  EXPECT_FALSE(request->GetProgram().data);
  EXPECT_EQ(request->GetProgram().length, 0u);
  // Kept in a local so that the pointer handed out can be compared with the one delivered.
  const KxMapResource resource = Resource({'v', 'o', 'i', 'd'});
  request->SetResource(resource);
  request->SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_EQ(request->GetProgram().data, resource.data) << "shared, not copied";
  EXPECT_EQ(request->GetProgram().length, 4u);
}

TEST(KxMap3DModelData, MissingOrDamagedModelsAreLoggedAndEveryResultCompletes) {
  // These tests run without the fixture, so the log levels are set here and switched off by hand
  // at the end.
  Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Warning);
  for (eKxMapRequestResult result : {eKxMapRequestResult_Fail, eKxMapRequestResult_NotFound}) {
    LogCapture log;
    auto request = std::make_shared<KxMap3DModelData>("models/car", std::make_shared<KxMapModel>(), nullptr);
    request->SetRequestResult(result);
    EXPECT_TRUE(log.Contains("Model cannot be found and will not be loaded. Model name:models/car"));
    EXPECT_TRUE(log.Contains("KxMap3DModelData.cpp:")) << "logged at its source position";
    EXPECT_EQ(request->GetResult(), result);
  }
  // One capture spans both the good and the damaged model, so the check that nothing was reported
  // missing has to come before the damaged bytes are delivered.
  LogCapture log;
  auto request = std::make_shared<KxMap3DModelData>(std::string("models/car"), std::make_shared<KxMapModel>(), nullptr);
  Kx::Test::ModelDataSpec spec;
  spec.vertices = 3;
  const std::string blob = Kx::Test::ModelDataBlob(spec);
  request->SetResource(Resource(Kx::Test::Bytes(blob.begin(), blob.end())));
  request->SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_FALSE(log.Contains("cannot be found"));
  EXPECT_EQ(request->Wait(0), eKxMapRequestResult_Complete);

  // Bytes that are no model data (a field number 0) fail the request.
  auto damaged = std::make_shared<KxMap3DModelData>(std::string("models/car"), std::make_shared<KxMapModel>(), nullptr);
  damaged->SetResource(Resource({1, 2, 3}));
  damaged->SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_TRUE(log.Contains("Model file is damaged"));
  // As with textures, unusable bytes turn a delivered Complete into Fail, and the waiter gets the
  // changed result.
  EXPECT_EQ(damaged->Wait(0), eKxMapRequestResult_Fail);
  Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled);
}

}  // namespace
