// Landmark sets (merging buildings, their render data and the fade) and the
// register that shares them between tiles.
#include "RenderEngine/Proxy/KxMapLandmarks.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RenderEngine/Builders/KxMapLandmarkBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Model/KxMapLandmarkModel.h"
#include "RenderEngine/Proxy/KxMapLandmarkManager.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "support/GlesDeviceFixture.h"
#include "support/TestTiles.h"

namespace {

using Kx::math::Point2;
using Kx::math::Point3;

// A building of n vertices at x, coloured, or textured when given a texture.
std::shared_ptr<KxMapLandmarkModel> Building(const Kx::Test::TestTiles& tiles, int n, double x,
                                             const std::shared_ptr<KxMapTexture>& texture = nullptr) {
  // The style comes from the default landmark parameters, and the name is the same for every
  // building, since these tests tell buildings apart by vertex count and position.
  auto model = std::make_shared<KxMapLandmarkModel>(Point3<double>(x, 2.0, 3.0),
                                                    tiles.styles->GetLandmarkParams("landmark.default"), "b");
  for (int i = 0; i < n; ++i) {
    if (texture)
      model->AddVertex(Point3<float>(float(i), 0, 0), Point2<float>(0.5f, 0.5f));
    else
      model->AddVertex(Point3<float>(float(i), 0, 0), KxMapColor(1, 2, 3, 4));
  }
  // Also called with null for a coloured building, which must leave it among the plain ones.
  model->AddTexture(texture);
  return model;
}

std::shared_ptr<KxMapTexture> UnloadedTexture() {
  // It has no device and is not queued with a loader, so it stays neither loaded nor failed until
  // a test calls SetFailed. That makes it a texture which is waited for indefinitely.
  return std::make_shared<KxMapTexture>(nullptr, KxMapTexture::eMipPolicy_Disable,
                                        Kx::Graphics::eSamplerAddressMode_Wrap, false);
}

TEST(KxMapLandmarkManagerTest, PrunesDeadSetsOnceItHoldsFiveHundred) {
  // The added set brings 499 entries to 500, which triggers the pruning: ten dead ones go and 490
  // remain. From 498 it brings them to 499, just short of it, so the dead ones are still counted.
  for (const int held : {499, 498}) {
    KxMapLandmarkManager manager;
    std::vector<std::shared_ptr<KxMapLandmarks>> alive;
    for (int id = 0; id < held; ++id) {
      auto set = std::make_shared<KxMapLandmarks>();
      manager.AddLandmarks(id, set);
      // For ids 0 to 9 the loop variable is the only owner, so these sets die at the end of their
      // round while their entries stay.
      if (id >= 10) alive.push_back(set);  // the first ten die
    }
    ASSERT_EQ(size_t(held), manager.Size());
    auto added = std::make_shared<KxMapLandmarks>();
    // Id 1000 lies above the ids used so far, so this is a new entry and not one already present.
    manager.AddLandmarks(1000, added);
    EXPECT_EQ(held == 499 ? 490u : 499u, manager.Size()) << held << " held";
  }
}

TEST(KxMapLandmarkManagerTest, LooksUpLiveSetsAndForgetsDeadOnes) {
  KxMapLandmarkManager manager;
  auto first = std::make_shared<KxMapLandmarks>();
  manager.AddLandmarks(7, first);
  // A present id keeps its set.
  auto second = std::make_shared<KxMapLandmarks>();
  manager.AddLandmarks(7, second);
  EXPECT_EQ(first, manager.GetLandmarks(7).lock());
  EXPECT_TRUE(manager.GetLandmarks(8).expired());

  first.reset();
  // A set's death does not remove its entry. The lookup that finds it dead does, which is why the
  // size falls from 1 to 0 only after the next line.
  EXPECT_EQ(1u, manager.Size());
  EXPECT_TRUE(manager.GetLandmarks(7).expired());
  EXPECT_EQ(0u, manager.Size());
}

// Block ids do not name their service: once the service has a new address,
// the old one's sets are not found again, and a request made before the
// change that answers after it registers nothing.
TEST(KxMapLandmarkManagerTest, SetsOfTheServicesOldAddressAreNotFoundAgain) {
  KxMapLandmarkManager manager;
  auto old = std::make_shared<KxMapLandmarks>();
  manager.AddLandmarks(7, old);
  manager.UseAddress(1);
  // The test still owns the old set, so an expired answer means that its entry was dropped, not
  // that the set died.
  EXPECT_TRUE(manager.GetLandmarks(7).expired());
  // The last argument is the address number the request was made under. 0 is no longer current, so
  // the set is turned away.
  manager.AddLandmarks(7, old, 0u);
  EXPECT_TRUE(manager.GetLandmarks(7).expired()) << "an answer from before the change";
  auto fresh = std::make_shared<KxMapLandmarks>();
  manager.AddLandmarks(7, fresh, 1u);
  // Naming the address already in use must not drop the sets registered under it.
  manager.UseAddress(1);
  EXPECT_EQ(fresh, manager.GetLandmarks(7).lock());
}

TEST(KxMapLandmarksTest, FadesInAQuarterSecondAtATimeOncePerFrame) {
  KxMapLandmarks set;
  set.UpdateTimer(0.25f, 1);  // not animating
  EXPECT_EQ(0.0f, set.GetAnimationParam());
  set.SetAnimationStatus(true, true);
  // A quarter of a second moves the fade by 0.5, so it runs from 0 to 1 in half a second.
  set.UpdateTimer(0.25f, 1);
  EXPECT_FLOAT_EQ(0.5f, set.GetAnimationParam());
  // The same frame number again: a set shared by several tiles may be updated once for each of
  // them, and only the first call in a frame may count.
  set.UpdateTimer(0.25f, 1);
  EXPECT_FLOAT_EQ(0.5f, set.GetAnimationParam());
  set.UpdateTimer(0.25f, 2);
  // At that rate the fade is complete in frame 2; this step and the one in frame 4 show that it
  // stops at 1.
  set.UpdateTimer(0.25f, 3);
  EXPECT_FLOAT_EQ(1.0f, set.GetAnimationParam());
  set.UpdateTimer(0.25f, 4);
  EXPECT_FLOAT_EQ(1.0f, set.GetAnimationParam());

  // Fading out to 0 ends the animation.
  set.SetAnimationStatus(true, false);
  // Two steps of 0.4 s are more than enough to fade out fully, and the value must stop at exactly
  // 0 and not go below it.
  set.UpdateTimer(0.4f, 5);
  set.UpdateTimer(0.4f, 6);
  EXPECT_EQ(0.0f, set.GetAnimationParam());
  // With the animation switched off, the direction no longer matters and the time passed is
  // ignored.
  set.SetAnimationStatus(false, true);
  set.UpdateTimer(0.25f, 7);
  EXPECT_EQ(0.0f, set.GetAnimationParam());
}

TEST(KxMapLandmarksTest, AssimilatesEachNewBuildingOnceIntoItsList) {
  Kx::Test::TestTiles tiles;
  const auto texture = UnloadedTexture();
  KxMapLandmarks set;
  set.AddModel(Building(tiles, 3, 10.0));
  set.AddModel(Building(tiles, 4, 20.0, texture));
  set.AddModel(Building(tiles, 2, 30.0));
  // Merging needs no device; the segments and vertex counts can be read before any render data
  // exists.
  set.AssimilateModels(nullptr);

  const auto plain = set.PlainSegments();
  ASSERT_EQ(2u, plain.size());
  EXPECT_EQ(0u, plain[0].first);
  EXPECT_EQ(3u, plain[0].count);
  // Each list counts its own vertices: the second plain building starts at 3, right after the
  // first one's three, and the textured one between them starts at 0 in its own list.
  EXPECT_EQ(3u, plain[1].first);
  EXPECT_EQ(2u, plain[1].count);
  EXPECT_EQ(30.0, plain[1].position[0]);
  EXPECT_EQ(nullptr, plain[1].texture);
  const auto textured = set.TexturedSegments();
  ASSERT_EQ(1u, textured.size());
  EXPECT_EQ(0u, textured[0].first);
  EXPECT_EQ(4u, textured[0].count);
  EXPECT_EQ(20.0, textured[0].position[0]);
  EXPECT_EQ(texture, textured[0].texture);

  // Nothing new was added, so a second call must leave the lists alone; merging again would make
  // the plain count 10 instead of 3 + 2 = 5.
  set.AssimilateModels(nullptr);
  EXPECT_EQ(2u, set.PlainSegments().size());
  EXPECT_EQ(1u, set.TexturedSegments().size());
  EXPECT_EQ(5u, set.PlainVertexCount());
  EXPECT_EQ(4u, set.TexturedVertexCount());
}

// Runs the sets against a real device, with a loader whose uploads happen only when a test pumps
// it.
class KxMapLandmarksGlTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so without this check the
    // loader would be made on a device that may not exist.
    if (HasFatalFailure()) return;
    m_loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<NullProxyFactory>(),
                                                    std::make_shared<KxMapConf>(configs_default_engine_json));
  }
  void TearDown() override {
    // The loader was made on the device, so it is let go before the base class takes the device
    // down.
    m_loader.reset();
    GlesDeviceFixture::TearDown();
  }

  // A 2 x 2 RGBA texture queued for upload.
  std::shared_ptr<KxMapTexture> PendingTexture() {
    const std::vector<uint8_t> pixels(16, 0xff);
    return m_loader->AsyncLoad(pixels.data(), 16, 2, 2, Kx::Graphics::eColorFormat_RGBA, false,
                               Kx::Graphics::eSamplerAddressMode_Wrap, true, eTileDataType_End);
  }

  // A set of one textured building, its render data made, fading in.
  std::shared_ptr<KxMapLandmarks> TexturedSet(const std::shared_ptr<KxMapTexture>& texture) {
    // The order matters: the building is merged before the render data is made from it, and the
    // fade is started last.
    auto set = std::make_shared<KxMapLandmarks>();
    set->AddModel(Building(m_tiles, 3, 0.0, texture));
    set->AssimilateModels(nullptr);
    set->CreateRenderDataTex(m_device);
    set->SetAnimationStatus(true, true);
    return set;
  }

  Kx::Test::TestTiles m_tiles;
  std::shared_ptr<KxMapTextureLoader> m_loader;
};

TEST_F(KxMapLandmarksGlTest, TexturesNotYetLoadedHoldTheFade) {
  const auto texture = PendingTexture();
  ASSERT_NE(nullptr, texture);
  auto set = TexturedSet(texture);
  EXPECT_FALSE(set->IsTextureLoad());
  set->UpdateTimer(0.25f, 1);
  EXPECT_EQ(0.0f, set->GetAnimationParam());
  // Runs the queued upload, after which the texture counts as loaded.
  m_loader->Pump();
  ASSERT_TRUE(texture->IsLoaded());
  // A new frame number is needed, since frame 1 has had its update. The fade starts from 0 here
  // and does not catch up on the time it was held, so it reads 0.5 and not 1.
  set->UpdateTimer(0.25f, 2);
  EXPECT_FLOAT_EQ(0.5f, set->GetAnimationParam());
}

TEST_F(KxMapLandmarksGlTest, AFailedTextureDoesNotHoldTheFadeForEver) {
  const auto texture = UnloadedTexture();
  auto set = TexturedSet(texture);
  set->UpdateTimer(0.25f, 1);
  EXPECT_EQ(0.0f, set->GetAnimationParam());
  texture->SetFailed();
  // True here means that there is nothing left to wait for, not that the pixels arrived; otherwise
  // one broken image would keep its block invisible.
  EXPECT_TRUE(set->IsTextureLoad());
  set->UpdateTimer(0.25f, 2);
  EXPECT_FLOAT_EQ(0.5f, set->GetAnimationParam());
}

TEST_F(KxMapLandmarksGlTest, ASharedSetGetsItsRenderDataOnceAndJoinsEveryTile) {
  auto set = std::make_shared<KxMapLandmarks>();
  set->AddModel(Building(m_tiles, 3, 0.0));
  set->AddModel(Building(m_tiles, 6, 0.0, UnloadedTexture()));
  std::weak_ptr<Kx::Graphics::RenderInterface> device = m_device;
  auto a = m_tiles.Make(Kx::math::QuadCoord(1u, 1u, 2u), device);
  auto b = m_tiles.Make(Kx::math::QuadCoord(2u, 1u, 2u), device);

  KxMapLandmarkBuilder first(device, a, set, KxMapTile::kNoTicket);
  // The test has not merged the buildings itself; the builder has seen to that. The six textured
  // vertices are left out, so the count is 3 and not 9.
  EXPECT_EQ(3u, first.Count());  // plain vertices only
  EXPECT_TRUE(first.Deliver());
  const auto plain = set->GetRenderDataPlain();
  const auto textured = set->GetRenderDataTex();
  ASSERT_NE(nullptr, plain);
  ASSERT_NE(nullptr, textured);
  EXPECT_EQ(3u, plain->GetVBO()->Count());
  EXPECT_EQ(1u, textured->GetSegments().size());

  KxMapLandmarkBuilder second(device, b, set, KxMapTile::kNoTicket);
  EXPECT_TRUE(second.Deliver());
  // The same pointers as before: the second delivery reuses the buffers already made and only adds
  // the set to its own tile.
  EXPECT_EQ(plain, set->GetRenderDataPlain());
  EXPECT_EQ(textured, set->GetRenderDataTex());
  for (const auto& tile : {a, b}) {
    ASSERT_EQ(1u, tile->GetLandmarks().size());
    EXPECT_EQ(set, tile->GetLandmarks()[0]);
  }
}

}  // namespace
