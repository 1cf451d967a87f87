/*
 * Drives a texture loader through requests by name or URL, loads from memory, budgeted uploads,
 * failure and cancellation. Requests collect in a hand-operated proxy, and a test finishes one
 * itself with Complete or SetRequestResult, so it controls the moment of delivery. Delivery
 * decodes on the thread that completes the request and leaves an upload in the loader's queue,
 * which Pump then works off into a recording device. The tests follow the order ask, deliver,
 * Pump, and check textures, tile states, queue counts and proxy lists between those steps.
 */
#include "RenderEngine/Proxy/KxMapTextureLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "support/TestTiles.h"
#include "RenderEngine/Gpu/KxMapTextureLoaderQueue.h"
#include "RenderEngine/Proxy/IKxMapResourceData.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "support/ImageFixtures.h"
#include "support/ManualResourceProxy.h"
#include "support/RecordingDeviceFixture.h"
#include "support/ResourceProxyFactory.h"

using namespace Kx::Graphics;
using Kx::Test::LogCapture;
using Kx::Test::ManualResourceProxy;

namespace {

// Plays the worker's part in finishing a fetch. SetRequestResult sets off the loader's handling
// within the call, so the resource has to be in place before it.
void Complete(const std::shared_ptr<IKxMapResourceData>& request, const Kx::Test::Bytes& bytes) {
  KxMapResource resource;
  resource.data = Kx::Test::ToArray(bytes);
  resource.size = resource.length = uint32_t(bytes.size());
  request->SetResource(resource);
  request->SetRequestResult(eKxMapRequestResult_Complete);
}

// The size_t operand comes first so that the whole product is computed in that type, not in 32
// bits.
Kx::Test::Bytes RgbaPng(uint32_t width, uint32_t height) {
  Kx::Test::PngImageSpec spec;
  spec.width = width;
  spec.height = height;
  spec.colorType = 6;  // RGBA
  spec.rows.assign(size_t(4) * width * height, 200);
  return Kx::Test::MakePng(spec);
}

// The recording device, running a hook at its first texture upload.
class UploadHookDevice : public Kx::Test::RecordingGlesDevice {
 public:
  std::function<void()> onUpload;

 protected:
  // The base class records the call first, so the hook runs with the upload already noted, on the
  // thread making it.
  void Note(Kx::Test::GlCall call) override {
    const bool upload = call.kind == Kx::Test::GlCall::eUpload;
    RecordingGlesDevice::Note(std::move(call));
    // The hook is cleared before it runs, so an upload made from inside it does not run it again.
    if (upload && onUpload) std::exchange(onUpload, nullptr)();
  }
};

// Gives each test a loader on a recording device. The loader shares m_conf and m_proxy with the
// test, which can change settings or read the requests while the loader is in use.
class KxMapTextureLoaderTest : public Kx::Test::RecordingDeviceFixture {
 protected:
  void SetUp() override {
    RecordingDeviceFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function; without this check the
    // loader would be built on a device that may not exist.
    if (HasFatalFailure()) return;
    m_conf = std::make_shared<KxMapConf>(configs_default_engine_json);
    m_proxy = std::make_shared<ManualResourceProxy>();
    m_loader = MakeLoader();
  }
  void TearDown() override {
    m_loader.reset();
    RecordingDeviceFixture::TearDown();
  }
  std::unique_ptr<KxMapTextureLoader> MakeLoader() {
    return std::make_unique<KxMapTextureLoader>(m_device, std::make_shared<Kx::Tools::ResourceProxyFactory>(m_proxy),
                                                m_conf);
  }
  // The third argument asks for mipmaps: with the default configuration true gives the
  // software-on-update policy, and false disables them.
  std::shared_ptr<KxMapTexture> ByName(const std::string& name, std::weak_ptr<KxMapTile> tile = {}) {
    return m_loader->AsyncLoad(name, eColorFormat_RGBA, true, eSamplerAddressMode_Clamp, tile,
                               eTileDataType_Aerial);
  }
  // The buffer is freed on return, before the Pump that uploads it, so a loader that kept the
  // pointer would read dead memory. A width and height mark the bytes as raw pixels; encoded
  // images pass 0 for both.
  std::shared_ptr<KxMapTexture> Raw(uint32_t size, uint32_t width, uint32_t height, eColorFormat format,
                                    bool clearable = false) {
    std::vector<uint8_t> bytes(size, 9);
    return m_loader->AsyncLoad(bytes.data(), size, width, height, format, false, eSamplerAddressMode_Clamp,
                               clearable, eTileDataType_End);
  }

  std::shared_ptr<KxMapConf> m_conf;
  std::shared_ptr<ManualResourceProxy> m_proxy;
  std::unique_ptr<KxMapTextureLoader> m_loader;
};

TEST_F(KxMapTextureLoaderTest, TwelveQueuedBitmapsUploadFiveAFrame) {
  std::vector<std::shared_ptr<KxMapTexture>> textures;
  for (int i = 0; i < 12; ++i) textures.push_back(Raw(16, 2, 2, eColorFormat_RGBA));
  EXPECT_EQ(m_loader->GetQueue()->Budget(), 5u);

  // Uploads follow the order of queueing: with a budget of 5 the first frame takes indices 0 to 4,
  // the second 5 to 9, the third the two that remain.
  const size_t expected[] = {5, 10, 12};
  for (size_t frame = 0; frame < 3; ++frame) {
    m_loader->Pump();
    for (size_t i = 0; i < textures.size(); ++i) {
      EXPECT_EQ(textures[i]->IsLoaded(), i < expected[frame]) << "frame " << frame << " texture " << i;
    }
  }
  EXPECT_EQ(m_recorder->Creations().size(), 12u);
}

TEST_F(KxMapTextureLoaderTest, UploadBudgetTruncatesTheConfiguredSpeed) {
  // The fraction is dropped, so 2.7 gives 2; negatives count as 0; and 1e12, too large for 32
  // bits, stops at the largest uint32_t instead of wrapping.
  const std::pair<double, uint32_t> cases[] = {{2.7, 2}, {0, 0}, {-3, 0},
                                               {1e12, std::numeric_limits<uint32_t>::max()}};
  for (const auto& c : cases) {
    m_conf->SetParam<double>("texture_load_speed", c.first);
    EXPECT_EQ(MakeLoader()->GetQueue()->Budget(), c.second) << c.first;
  }
}

TEST_F(KxMapTextureLoaderTest, RequestsForOnePathShareOneTexture) {
  auto first = ByName("icon.png");
  auto second = ByName("icon.png");
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  // Two calls, one request: the second is answered from the cache while the first is still on its
  // way. Names get the textures/ folder in front, while the URL below is passed on as it is.
  EXPECT_EQ(m_proxy->Names(), std::vector<std::string>{"textures/icon.png"});
  EXPECT_EQ(m_proxy->Priorities(), std::vector<unsigned>{10});
  EXPECT_EQ(first->GetMipPolicy(), KxMapTexture::eMipPolicy_SoftwareOnUpdate);
  EXPECT_EQ(m_loader->AsyncLoadURL("http://host/icon.png", eColorFormat_RGBA, false, eSamplerAddressMode_Wrap, {},
                                   eTileDataType_Aerial)
                ->GetMipPolicy(),
            KxMapTexture::eMipPolicy_Disable);
  EXPECT_EQ(m_proxy->Names().back(), "http://host/icon.png");

  EXPECT_FALSE(ByName("")) << "an empty name asks for nothing";
  EXPECT_FALSE(m_loader->AsyncLoad(static_cast<const char*>(nullptr), eColorFormat_RGBA, true,
                                   eSamplerAddressMode_Wrap, {}, eTileDataType_Aerial));
  EXPECT_EQ(m_proxy->Names().size(), 2u);

  // Delivered and uploaded; once every user let go, the path loads afresh.
  Complete(m_proxy->Take(), RgbaPng(4, 4));
  m_loader->Pump();
  EXPECT_TRUE(first->IsLoaded());
  // Both pointers are to the same texture, so both have to go before it has no user left.
  first.reset();
  second.reset();
  m_loader->Pump();
  auto third = ByName("icon.png");
  EXPECT_FALSE(third->IsLoaded());
  EXPECT_EQ(m_proxy->Names().size(), 3u);
}

// Icon names come from the host and from tiles: one that could leave the
// texture folder or turn into a network fetch is refused before any request.
TEST_F(KxMapTextureLoaderTest, NamesThatLeaveTheTextureFolderAreNeverRequested) {
  LogCapture log;
  // The last name has a zero byte inside, which the explicit length of 5 keeps; built from the
  // literal alone the string would end after its first letter.
  for (const std::string& name : std::vector<std::string>{"../x.png", "icons/..\\..\\x.png", "http://h/x.png", std::string("x\0.png", 5)}) {
    EXPECT_FALSE(ByName(name)) << name;
  }
  EXPECT_TRUE(m_proxy->Names().empty());
  EXPECT_EQ(log.Count("KxMapTextureLoader::AsyncLoad: texture name refused"), 4u);
  EXPECT_TRUE(ByName("icons/x.png"));
  EXPECT_EQ(m_proxy->Names(), std::vector<std::string>{"textures/icons/x.png"});
}

TEST_F(KxMapTextureLoaderTest, FailedTextureStaysCachedUntilTheNextPump) {
  auto tile = Kx::Test::TestTiles().Make();
  auto texture = ByName("unreadable.png", tile);
  // The failure reaches texture and tile inside this call, with no Pump needed.
  m_proxy->Take()->SetRequestResult(eKxMapRequestResult_Fail);
  EXPECT_TRUE(texture->Failed());
  EXPECT_EQ(tile->GetTileDataState(eTileDataType_Aerial), KxMapTile::eState_Failed);
  EXPECT_EQ(ByName("unreadable.png"), texture) << "still cached before the pump";
  EXPECT_EQ(m_proxy->Names().size(), 1u);

  // The pump drops the failed entry even though the test still holds the texture, so asking for
  // the name again makes a new object.
  m_loader->Pump();
  auto again = ByName("unreadable.png");
  EXPECT_NE(again, texture);
  EXPECT_FALSE(again->Failed());
  EXPECT_EQ(m_proxy->Names().size(), 2u);
}

// A file the resources lack is said once and not asked for again, however
// many annotations draw it; a tile asking still learns it from a request.
TEST_F(KxMapTextureLoaderTest, AMissingFileIsSaidOnceAndNotAskedForAgain) {
  LogCapture log;
  auto texture = ByName("missing.png");
  m_proxy->Take()->SetRequestResult(eKxMapRequestResult_NotFound);
  EXPECT_TRUE(texture->Failed());
  // Each pump would let an ordinary failure be fetched again, as the test above shows; a missing
  // file has to be remembered beyond its cache entry for the request count to stay at 1.
  for (int i = 0; i < 99; ++i) {
    m_loader->Pump();
    EXPECT_TRUE(ByName("missing.png")->Failed());
  }
  EXPECT_EQ(m_proxy->Names().size(), 1u);
  // The request's own "not found" is a line of information; what the loader
  // makes of it is the one warning.
  EXPECT_EQ(log.Count("missing.png"), 1u);
  EXPECT_EQ(log.Count("KxMapMissingTextures: textures/missing.png is not among the resources"), 1u);

  auto tile = Kx::Test::TestTiles().Make();
  // With a tile the loader does ask again, and this second request is what moves the tile to the
  // not-found state, distinct from the failed one.
  auto forTile = ByName("missing.png", tile);
  m_proxy->Take()->SetRequestResult(eKxMapRequestResult_NotFound);
  EXPECT_EQ(tile->GetTileDataState(eTileDataType_Aerial), KxMapTile::eState_NotFound);
}

TEST_F(KxMapTextureLoaderTest, CancelledLoadNeverUploads) {
  // Cancelled while the request waits; a worker that had already picked it
  // up completes it anyway.
  auto tile = Kx::Test::TestTiles().Make();
  auto waiting = ByName("a.png", tile);
  // Taking the request stands for a worker picking it up, and lets the test complete it after the
  // cancellation.
  auto request = m_proxy->Take();
  m_loader->CancelAsyncLoad(waiting);
  EXPECT_EQ(m_proxy->Cancelled(), std::vector<std::string>{"textures/a.png"});
  Complete(request, RgbaPng(2, 2));
  // Completing a cancelled request leaves the tile alone; without the cancellation the delivered
  // image would have made it eState_Loaded.
  EXPECT_EQ(tile->GetTileDataState(eTileDataType_Aerial), KxMapTile::eState_NotLoaded);

  // Delivered, then cancelled before the upload.
  auto delivered = ByName("b.png");
  Complete(m_proxy->Take(), RgbaPng(2, 2));
  EXPECT_EQ(m_loader->GetQueue()->PendingLoads(), 1u);
  // Here the image is already decoded and waiting in the queue, so the cancellation has to reach
  // the upload and not the request.
  m_loader->CancelAsyncLoad(delivered);

  for (int frame = 0; frame < 3; ++frame) m_loader->Pump();
  EXPECT_FALSE(waiting->IsLoaded());
  EXPECT_FALSE(delivered->IsLoaded());
  EXPECT_TRUE(m_recorder->Creations().empty());

  // The paths load afresh.
  EXPECT_NE(ByName("a.png"), waiting);
  EXPECT_NE(ByName("b.png"), delivered);
  // Textures not loaded by path have nothing to cancel.
  m_loader->CancelAsyncLoad(Raw(16, 2, 2, eColorFormat_RGBA));
  m_loader->CancelAsyncLoad(nullptr);
}

TEST_F(KxMapTextureLoaderTest, WorkersDecodeAndTheRenderingThreadUploads) {
  auto tile = Kx::Test::TestTiles().Make();
  auto good = ByName("good.png", tile);
  auto bad = ByName("bad.png");
  LogCapture log;
  // Take hands out the oldest request first, so the valid image goes to good.png and the four
  // stray bytes to bad.png.
  std::thread worker([this] {
    Complete(m_proxy->Take(), RgbaPng(8, 8));
    Complete(m_proxy->Take(), Kx::Test::Bytes{1, 2, 3, 4});
  });
  worker.join();
  // The tile counts as loaded once its image is decoded; the texture itself still waits for the
  // device.
  EXPECT_EQ(tile->GetTileDataState(eTileDataType_Aerial), KxMapTile::eState_Loaded);
  EXPECT_FALSE(good->IsLoaded()) << "uploads wait for the pump";
  EXPECT_TRUE(bad->Failed());
  EXPECT_TRUE(log.Contains("OpenGL Map Engine: textures/bad.png: Decode failed, result code: 3"));

  m_loader->Pump();
  EXPECT_TRUE(good->IsLoaded());
  EXPECT_EQ(good->GetImageWidth(), 8u);
  EXPECT_FALSE(bad->IsLoaded());
}

TEST_F(KxMapTextureLoaderTest, WithoutAResourceProxyTexturesNeverLoad) {
  KxMapTextureLoader loader(m_device, std::make_shared<NullProxyFactory>(), m_conf);
  LogCapture log;
  auto texture = loader.AsyncLoad("x.png", eColorFormat_RGBA, true, eSamplerAddressMode_Wrap, {},
                                  eTileDataType_Aerial);
  // The caller still gets a texture rather than null, but with no request behind it there is
  // nothing that could end in success or failure.
  ASSERT_TRUE(texture);
  EXPECT_TRUE(log.Contains("KxMapTextureLoader::AsyncLoad: Called without valid Resource Proxy.\n"));
  loader.Pump();
  EXPECT_FALSE(texture->IsLoaded());
  EXPECT_FALSE(texture->Failed());
}

TEST_F(KxMapTextureLoaderTest, MemoryLoadsDecodeEncodedImages) {
  const Kx::Test::Bytes garbage{0, 1, 2, 3, 4, 5, 6, 7};
  // Zero width and height mean an encoded image, which is decoded during the call: the failure
  // comes back as null at once and nothing is queued.
  EXPECT_FALSE(m_loader->AsyncLoad(garbage.data(), uint32_t(garbage.size()), 0, 0, eColorFormat_RGBA, false,
                                   eSamplerAddressMode_Wrap, false, eTileDataType_End));
  EXPECT_EQ(m_loader->GetQueue()->PendingLoads(), 0u);

  // A 16-bit grey heightmap: two-byte samples, kept for terrain only.
  Kx::Test::PngImageSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.colorType = 0;
  spec.bitDepth = 16;
  spec.rows = {0x12, 0x34, 0xff, 0xff, 0, 0, 0x80, 0};  // top row first
  const Kx::Test::Bytes png = Kx::Test::MakePng(spec);
  auto terrain = m_loader->AsyncLoad(png.data(), uint32_t(png.size()), 0, 0, eColorFormat_RGBA, false,
                                     eSamplerAddressMode_Clamp, false, eTileDataType_Terrain);
  auto aerial = m_loader->AsyncLoad(png.data(), uint32_t(png.size()), 0, 0, eColorFormat_RGBA, false,
                                    eSamplerAddressMode_Clamp, false, eTileDataType_Aerial);
  m_loader->Pump();
  ASSERT_TRUE(terrain->IsLoaded());
  // The two-byte samples travel as two one-byte channels, which replaces the RGBA format asked
  // for.
  EXPECT_EQ(terrain->GetParam().format, eColorFormat_LuminanceAlpha);
  ASSERT_TRUE(terrain->GetBitmap());
  // Bottom row first: (1, 1) is the top row's second sample.
  EXPECT_FLOAT_EQ(terrain->GetNormalizedPixelValue(1, 1), 0xffff / 65536.0f);
  // Dividing by 65536 keeps the largest sample just below 1; 0x1234 is 4660, which gives about
  // 0.0711.
  EXPECT_FLOAT_EQ(terrain->GetNormalizedPixelValue(0, 1), 0x1234 / 65536.0f);
  EXPECT_FALSE(aerial->GetBitmap());

  // An 8-bit grey heightmap holds one byte a sample: read as two-byte texels
  // it would claim twice its bytes, so it is refused.
  LogCapture log;
  spec.bitDepth = 8;
  spec.rows = {1, 2, 3, 4};
  const Kx::Test::Bytes grey8 = Kx::Test::MakePng(spec);
  EXPECT_FALSE(m_loader->AsyncLoad(grey8.data(), uint32_t(grey8.size()), 0, 0, eColorFormat_RGBA, false,
                                   eSamplerAddressMode_Clamp, false, eTileDataType_Terrain));
  EXPECT_TRUE(log.Contains("a heightmap of one byte a sample; not loaded"));
  EXPECT_TRUE(m_loader->AsyncLoad(grey8.data(), uint32_t(grey8.size()), 0, 0, eColorFormat_RGBA, false,
                                  eSamplerAddressMode_Clamp, false, eTileDataType_Aerial));
}

TEST_F(KxMapTextureLoaderTest, RawBuffersMustHoldTheImageTheyClaim) {
  LogCapture log;
  struct Case {
    uint32_t size, width, height;
    int format;
    bool accepted;
  };
  // The required size is width x height x bytes a pixel, with rows packed tightly: 2 x 2 x 3 = 12
  // for RGB. Block formats round up to whole blocks, so a 4 x 4 DXT5 image needs one block of 16
  // bytes. The 2^34 bytes of the largest case would come out as 0 in 32 bits and let 64 bytes
  // pass.
  const Case cases[] = {
      {64, 4, 4, eColorFormat_RGBA, true},
      {63, 4, 4, eColorFormat_RGBA, false},
      {100, 4, 4, eColorFormat_RGBA, true},  // a longer buffer is harmless
      {12, 2, 2, eColorFormat_RGB, true},
      {11, 2, 2, eColorFormat_RGB, false},
      {32, 5, 5, eColorFormat_DXT1_RGB, true},  // 2 x 2 blocks of 8 bytes
      {31, 5, 5, eColorFormat_DXT1_RGB, false},
      {15, 4, 4, eColorFormat_DXT5, false},
      {32, 4, 4, eColorFormat_PVRTC_RGBA_4BPP, true},  // at least 2 x 2 blocks
      {31, 4, 4, eColorFormat_PVRTC_RGBA_2BPP, false},
      // 2^34 bytes claimed: the product must not wrap to something small.
      {64, 65536, 65536, eColorFormat_RGBA, false},
      {64, 4, 4, 13, false},
  };
  for (const Case& c : cases) {
    auto texture = Raw(c.size, c.width, c.height, eColorFormat(c.format));
    EXPECT_EQ(bool(texture), c.accepted) << c.size << " bytes, " << c.width << "x" << c.height << " format "
                                         << c.format;
  }
  EXPECT_TRUE(log.Contains("KxMapTextureLoader::AsyncLoad: 63 bytes for a 4x4 image of format 4 that needs 64"));
  EXPECT_FALSE(m_loader->AsyncLoad(static_cast<const uint8_t*>(nullptr), 16, 2, 2, eColorFormat_RGBA, false,
                                   eSamplerAddressMode_Wrap, false, eTileDataType_End));
  // Whatever the accepted buffers left to upload must pass without a GL error.
  m_loader->Pump();
  EXPECT_FALSE(log.Contains("OpenGLError"));
}

TEST_F(KxMapTextureLoaderTest, MipPolicyNames) {
  EXPECT_EQ(KxMapTextureLoader::GetMipPolicy("hardware"), KxMapTexture::eMipPolicy_Hardware);
  EXPECT_EQ(KxMapTextureLoader::GetMipPolicy("software"), KxMapTexture::eMipPolicy_Software);
  EXPECT_EQ(KxMapTextureLoader::GetMipPolicy("software_on_update"), KxMapTexture::eMipPolicy_SoftwareOnUpdate);
  EXPECT_EQ(KxMapTextureLoader::GetMipPolicy("disable"), KxMapTexture::eMipPolicy_Disable);

  LogCapture log;
  const std::string document = R"({"mipmap": "trilinear"})";
  // The loader already exists when the setting changes, so the policy is read when a texture is
  // asked for. An unknown name means no mipmaps and a log line, not a refused texture.
  m_conf->ExtendFromJSON(std::vector<char>(document.begin(), document.end()));
  EXPECT_EQ(ByName("t.png")->GetMipPolicy(), KxMapTexture::eMipPolicy_Disable);
  EXPECT_TRUE(log.Contains(
      "KxMapTextureLoader::GetMipPolicy(\"trilinear\"): invalid policy; "
      "valid options: hardware_only/software_only/software_fallback/disable"));
}

// A view waits for the uploads of no tile and of the tiles it needs; not
// for those of a tile it does not need, or of a tile gone since.
TEST_F(KxMapTextureLoaderTest, IdleForAViewUnlessAnUploadIsForWhatItNeeds) {
  const std::shared_ptr<KxMapTile> drawn = Kx::Test::TestTiles().Make();
  std::shared_ptr<KxMapTile> elsewhere = Kx::Test::TestTiles().Make();
  const KxMapTileOwner::Needed needed = [&drawn](const KxMapTile& tile) { return &tile == drawn.get(); };
  const std::vector<uint8_t> pixels(16, 9);
  const auto upload = [&](const KxMapTileOwner& owner) {
    return m_loader->AsyncLoad(pixels.data(), 16, 2, 2, eColorFormat_RGBA, false, eSamplerAddressMode_Clamp, true,
                               eTileDataType_Aerial, owner);
  };
  const struct {
    const char* what;
    KxMapTileOwner owner;
    bool idle;
  } rows[] = {
      {"no tile", KxMapTileOwner(), false},
      {"a tile the view needs", KxMapTileOwner(drawn), false},
      {"a tile it does not need", KxMapTileOwner(elsewhere), true},
  };
  // Each row pumps its own upload away, so the next one starts with an empty queue.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::shared_ptr<KxMapTexture> texture = upload(row.owner);
    EXPECT_EQ(m_loader->IsIdle(needed), row.idle);
    m_loader->Pump();
    EXPECT_TRUE(texture->IsLoaded());
    EXPECT_TRUE(m_loader->IsIdle(needed));
  }
  // The owner is made while the tile lives and does not keep it alive, so after the reset it
  // refers to a tile that no longer exists.
  const KxMapTileOwner gone(elsewhere);
  elsewhere.reset();
  upload(gone);
  // This view needs every tile it is asked about, so the loader is idle just because the owner has
  // no tile left to ask about.
  EXPECT_TRUE(m_loader->IsIdle([](const KxMapTile&) { return true; })) << "a tile gone since";
}

// A texture fetched by path is for the tiles that asked for it, and one
// asking while it is on its way joins them; a caller of no tile makes it
// every view's. The upload after the fetch is for the same tiles, and a tile
// joining once the fetch has ended joins the upload.
TEST_F(KxMapTextureLoaderTest, FetchesAndTheirUploadsAreForTheTilesThatAskedForThem) {
  Kx::Test::TestTiles tiles;
  const std::shared_ptr<KxMapTile> first = tiles.Make();
  const std::shared_ptr<KxMapTile> second = tiles.Make();
  const KxMapTileOwner::Needed needsSecond = [&second](const KxMapTile& tile) { return &tile == second.get(); };
  const auto byUrl = [this](const std::string& url, const KxMapTileOwner& owner) {
    return m_loader->AsyncLoadURL(url, eColorFormat_RGBA, false, eSamplerAddressMode_Wrap, {}, eTileDataType_End,
                                  owner);
  };

  const auto shared = byUrl("http://host/shared.png", KxMapTileOwner(first));
  EXPECT_TRUE(m_loader->IsIdle(needsSecond)) << "fetched for the first tile only";
  EXPECT_FALSE(m_loader->IsIdle([](const KxMapTile&) { return true; }));
  EXPECT_EQ(byUrl("http://host/shared.png", KxMapTileOwner(second)), shared);
  EXPECT_EQ(m_proxy->Names().size(), 1u);
  EXPECT_FALSE(m_loader->IsIdle(needsSecond)) << "the second tile joined";
  Complete(m_proxy->Take(), RgbaPng(2, 2));
  // The fetch is over and one upload has taken its place; it carries both tiles over, so the view
  // stays busy until the pump.
  EXPECT_EQ(m_loader->GetQueue()->PendingLoads(), 1u);
  EXPECT_FALSE(m_loader->IsIdle(needsSecond)) << "its upload";
  m_loader->Pump();
  EXPECT_TRUE(shared->IsLoaded());
  EXPECT_TRUE(m_loader->IsIdle(needsSecond));

  // Joined after the fetch ended and its request was let go.
  const auto late = byUrl("http://host/late.png", KxMapTileOwner(first));
  Complete(m_proxy->Take(), RgbaPng(2, 2));
  EXPECT_TRUE(m_loader->IsIdle(needsSecond));
  // There is no fetch left to join, just the waiting upload, so the second tile must be added to
  // that.
  EXPECT_EQ(byUrl("http://host/late.png", KxMapTileOwner(second)), late);
  EXPECT_FALSE(m_loader->IsIdle(needsSecond));
  m_loader->Pump();

  // A caller of no tile.
  const auto everyones = byUrl("http://host/everyones.png", KxMapTileOwner(first));
  byUrl("http://host/everyones.png", KxMapTileOwner());
  byUrl("http://host/everyones.png", KxMapTileOwner(first));
  // This view needs no tile at all, so it can be kept waiting only by a fetch that belongs to
  // every view; the later call for the first tile has not narrowed it again.
  EXPECT_FALSE(m_loader->IsIdle([](const KxMapTile&) { return false; }));
}

TEST_F(KxMapTextureLoaderTest, QueueWithdrawsAndClearsWaitingUploads) {
  auto queue = m_loader->GetQueue();
  auto kept = Raw(16, 2, 2, eColorFormat_RGBA, false);
  auto cleared = Raw(16, 2, 2, eColorFormat_RGBA, true);
  auto withdrawn = Raw(16, 2, 2, eColorFormat_RGBA, false);
  EXPECT_EQ(queue->PendingLoads(), 3u);
  // Clear removes the upload marked clearable, taking the count from 3 to 2; EnqueueUnload then
  // removes the waiting load of its own texture, leaving 1.
  m_loader->Clear();
  EXPECT_EQ(queue->PendingLoads(), 2u);
  queue->EnqueueUnload(withdrawn);
  EXPECT_EQ(queue->PendingLoads(), 1u);

  // Unloading a texture with nothing queued holds it until the next pump.
  std::weak_ptr<KxMapTexture> released = cleared;
  // Its upload went with Clear, so there is nothing to withdraw. The queue now holds the last
  // reference, and the texture is let go inside Pump, on the rendering thread.
  queue->EnqueueUnload(cleared);
  cleared.reset();
  EXPECT_FALSE(released.expired());
  m_loader->Pump();
  EXPECT_TRUE(released.expired());
  EXPECT_TRUE(kept->IsLoaded());
  EXPECT_FALSE(withdrawn->IsLoaded());
}

// A worker queues a bitmap while the rendering thread is inside the driver
// uploading the frame's share: it does not wait for the upload.
TEST_F(KxMapTextureLoaderTest, WorkersQueueWhileTheRenderingThreadUploads) {
  // Both fixture pointers have to name the new device, and the loader is rebuilt because the
  // earlier one was given the old device.
  const auto device = std::make_shared<UploadHookDevice>();
  m_recorder = device;
  m_device = device;
  m_loader = MakeLoader();
  const auto first = Raw(16, 2, 2, eColorFormat_RGBA);

  std::mutex mutex;
  std::condition_variable changed;
  bool queued = false;
  std::shared_ptr<KxMapTexture> second;
  std::thread worker;
  bool queuedDuringUpload = false;
  // Runs on the pumping thread in the middle of an upload. If the loader held a lock there that
  // AsyncLoad needs, the wait would time out after 10 seconds and the test would fail instead of
  // hanging.
  device->onUpload = [&] {
    worker = std::thread([&] {
      auto texture = Raw(16, 2, 2, eColorFormat_RGBA);
      std::lock_guard<std::mutex> lock(mutex);
      second = texture;
      queued = true;
      changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a worker that finishes before the wait begins, and spurious wake-ups.
    queuedDuringUpload = changed.wait_for(lock, std::chrono::seconds(10), [&] { return queued; });
  };
  m_loader->Pump();
  // Joined after the pump, not in the hook, so that a worker blocked by the upload could still
  // finish.
  worker.join();
  EXPECT_TRUE(queuedDuringUpload);
  EXPECT_TRUE(first->IsLoaded());
  ASSERT_TRUE(second);
  // A bitmap queued during a pump waits for the next one, even though the frame's budget of 5 has
  // room left.
  EXPECT_FALSE(second->IsLoaded());
  m_loader->Pump();
  EXPECT_TRUE(second->IsLoaded());
}

}  // namespace
