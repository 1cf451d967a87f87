// The glyph request against the real atlas: what completion queues is
// uploaded on the driver and read back from the glyph and halo textures.
#include "RenderEngine/Proxy/KxMapGlyphDataImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphBucket.h"
#include "RenderEngine/Text/KxMapGlyphInfo.h"
#include "support/LogCapture.h"
#include "support/PatternGlyphProxy.h"
#include "support/ShaderFixture.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::Graphics::eColorFormat;
using Kx::Graphics::eColorFormat_Alpha8;
using Kx::Graphics::eColorFormat_RGB;
using Kx::Graphics::eColorFormat_RGBA;
using Kx::Test::LogCapture;
using Kx::Test::PatternGlyphProxy;

namespace {

using Bytes = std::vector<uint8_t>;

const char kRefused[] = "KxMapGlyphDataImpl::SetGlyph: unsupported glyph bitmap size or format";

// A w x h bitmap of the format, every byte `value`.
KxBitmap Filled(uint32_t w, uint32_t h, eColorFormat format, uint8_t value) {
  const uint32_t bytesPerTexel = format == eColorFormat_RGBA ? 4 : format == eColorFormat_RGB ? 3 : 1;
  const Bytes pixels(size_t(w) * h * bytesPerTexel, value);
  return KxBitmap(pixels.data(), uint32_t(pixels.size()), w, h, format, std::vector<uint32_t>{0});
}

class KxMapGlyphDataImplTest : public Kx::Test::ShaderFixture {
 protected:
  void SetUp() override {
    ShaderFixture::SetUp();
    if (HasFatalFailure()) return;
    m_loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<NullProxyFactory>(),
                                                    std::make_shared<KxMapConf>(configs_default_engine_json));
  }
  void TearDown() override {
    m_request.reset();
    m_bucket.reset();
    m_loader.reset();
    ShaderFixture::TearDown();
  }

  // An atlas of one cell with its textures loaded, and a request for a new
  // glyph in it.
  void MakeRequest(unsigned int cellSize, unsigned int haloSize, bool fastHalo) {
    m_bucket = std::make_shared<KxMapGlyphBucket>(m_loader, cellSize, cellSize, 1, 1);
    m_loader->Pump();
    m_glyph = m_bucket->NewGlyph('g', "Face", eKxMapFontStyle_BoldItalic, 18);
    m_request = std::make_shared<KxMapGlyphDataImpl>(m_glyph, m_bucket, haloSize, fastHalo);
  }

  // Uploads what the request queued; whether the glyph loaded.
  bool Upload() {
    m_bucket->ProcessQueue(10);
    return m_glyph->IsLoaded();
  }

  // The cell of a texture as RGBA bytes, texel (column, row) at
  // 4 x (row x size + column).
  Bytes Cell(const std::shared_ptr<KxMapTexture>& texture) {
    const unsigned int size = m_bucket->GetGlyphWidth();
    return ReadTexels(texture, 0, 0, size, size);
  }

  std::shared_ptr<KxMapTextureLoader> m_loader;
  std::shared_ptr<KxMapGlyphBucket> m_bucket;
  std::shared_ptr<KxMapGlyph> m_glyph;
  std::shared_ptr<KxMapGlyphDataImpl> m_request;
};

// What the source reads needs no textures.
TEST(KxMapGlyphDataImpl, AsksForTheGlyphsFaceAndTheCellSizeWithItsKernelSize) {
  auto bucket = std::make_shared<KxMapGlyphBucket>(nullptr, 64, 96, 4, 3);
  auto glyph = bucket->NewGlyph(0x4e2d, "Sans", eKxMapFontStyle_Italic, 22);
  const struct {
    unsigned int haloSize;
    unsigned int kernelSize;
  } cases[] = {{0, 1}, {1, 1}, {2, 3}, {3, 5}};
  for (const auto& c : cases) {
    KxMapGlyphDataImpl request(glyph, bucket, c.haloSize, true);
    EXPECT_EQ(c.kernelSize, request.GetKernelSize()) << c.haloSize;
  }
  KxMapGlyphDataImpl request(glyph, bucket, 2, false);
  EXPECT_EQ(0x4e2du, request.GetCode());
  EXPECT_EQ("Sans", request.GetFontFace());
  EXPECT_EQ(eKxMapFontStyle_Italic, request.GetFontFaceStyle());
  EXPECT_EQ(22u, request.GetFontSize());
  EXPECT_EQ(16u, request.GetMaxBitmapWidth());
  EXPECT_EQ(32u, request.GetMaxBitmapHeight());
}

TEST_F(KxMapGlyphDataImplTest, SetGlyphTakesOneChannelBitmapsUpToTheCellSize) {
  MakeRequest(16, 1, true);
  const auto info = std::make_shared<KxMapGlyphInfo>();
  const struct {
    uint32_t w;
    uint32_t h;
    eColorFormat format;
    bool accepted;
  } cases[] = {{16, 16, eColorFormat_Alpha8, true},
               {17, 16, eColorFormat_Alpha8, false},
               {16, 17, eColorFormat_Alpha8, false},
               {1, 1, eColorFormat_RGBA, false},
               {16, 16, eColorFormat_RGBA, false},
               {4, 4, eColorFormat_RGB, false}};
  Kx::Test::TopicLevelScope warnings("KxMapGlyphDataImpl", LogLevel_Warning);
  for (const auto& c : cases) {
    LogCapture log;
    m_glyph->ReleaseCellBitmap();
    EXPECT_EQ(c.accepted, m_request->SetGlyph(info, Filled(c.w, c.h, c.format, 200)))
        << c.w << "x" << c.h << " format " << c.format;
    EXPECT_EQ(c.accepted ? 0u : 1u, log.Count(kRefused)) << c.w << "x" << c.h << " format " << c.format;
    // The glyph holds what it was given either way.
    EXPECT_TRUE(m_glyph->GetCellBitmap()) << c.w << "x" << c.h << " format " << c.format;
    EXPECT_EQ(info, m_glyph->GetInfo());
  }
}

TEST_F(KxMapGlyphDataImplTest, CompleteQueuesTheWhiteGlyphCellAndItsHalo) {
  MakeRequest(16, 2, true);
  ASSERT_TRUE(m_request->SetGlyph(std::make_shared<KxMapGlyphInfo>(), PatternGlyphProxy::Bitmap('g')));
  m_request->SetRequestResult(eKxMapRequestResult_Complete);
  ASSERT_TRUE(Upload());
  // Luminance 255 everywhere, the bitmap's coverage centred in alpha.
  EXPECT_EQ(LuminanceAlphaAsRead(PatternGlyphProxy::Cell('g', 16, 16)), Cell(m_bucket->GetTexture()));
  const Bytes halo = Cell(m_bucket->GetHaloTexture());
  EXPECT_NE(0, halo[4 * (8 * 16 + 8) + 3]) << "the halo lies under the glyph";
}

// One opaque texel in the middle of a 9 x 9 cell with halo size 3: the
// halo spreads over at most the 5 x 5 square around it, by either method.
TEST_F(KxMapGlyphDataImplTest, TheHaloSpreadsOverTheKernelAroundEachTexel) {
  for (bool fastHalo : {true, false}) {
    MakeRequest(9, 3, fastHalo);
    ASSERT_TRUE(m_request->SetGlyph(nullptr, Filled(1, 1, eColorFormat_Alpha8, 255)));
    m_request->SetRequestResult(eKxMapRequestResult_Complete);
    ASSERT_TRUE(Upload()) << fastHalo;
    const Bytes glyph = Cell(m_bucket->GetTexture());
    const Bytes halo = Cell(m_bucket->GetHaloTexture());
    for (int row = 0; row < 9; ++row) {
      for (int column = 0; column < 9; ++column) {
        const size_t at = 4 * (row * 9 + column);
        const bool centre = row == 4 && column == 4;
        EXPECT_EQ(255, glyph[at]) << "luminance at " << column << "," << row;
        EXPECT_EQ(centre ? 255 : 0, glyph[at + 3]) << "alpha at " << column << "," << row;
        if (centre) EXPECT_NE(0, halo[at + 3]) << fastHalo;
        if (std::abs(row - 4) > 2 || std::abs(column - 4) > 2) {
          EXPECT_EQ(0, halo[at + 3]) << "halo at " << column << "," << row << (fastHalo ? " fast" : " convolved");
        }
      }
    }
  }
}

TEST_F(KxMapGlyphDataImplTest, OnlyACompleteAfterAnAcceptedGlyphQueuesAnything) {
  Kx::Test::TopicLevelScope warnings("KxMapGlyphDataImpl", LogLevel_Warning);
  // A cell nothing was uploaded to: the atlas's blank, white and transparent.
  Bytes blank;
  for (int i = 0; i < 16 * 16; ++i) blank.insert(blank.end(), {255, 255, 255, 0});
  // Fail and NotFound queue nothing: the glyph is present with no ink, with
  // the metrics it was given.
  for (eKxMapRequestResult result : {eKxMapRequestResult_Fail, eKxMapRequestResult_NotFound}) {
    MakeRequest(16, 1, true);
    const auto info = std::make_shared<KxMapGlyphInfo>();
    ASSERT_TRUE(m_request->SetGlyph(info, PatternGlyphProxy::Bitmap('g')));
    m_request->SetRequestResult(result);
    EXPECT_TRUE(m_glyph->IsLoaded()) << result;
    EXPECT_FALSE(m_glyph->HasInk()) << result;
    EXPECT_FALSE(m_glyph->GetCellBitmap()) << result;
    EXPECT_EQ(info, m_glyph->GetInfo());
    EXPECT_EQ(blank, Cell(m_bucket->GetTexture())) << result;
  }
  // Pending is no answer yet.
  MakeRequest(16, 1, true);
  m_request->SetRequestResult(eKxMapRequestResult_Pending);
  EXPECT_FALSE(m_glyph->IsLoaded());

  // Complete without a glyph, or after a refused one: an RGBA image must
  // not upload as coverage.
  LogCapture log;
  m_request->SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_TRUE(m_glyph->IsLoaded());
  EXPECT_FALSE(m_glyph->HasInk());
  MakeRequest(16, 1, true);
  EXPECT_FALSE(m_request->SetGlyph(nullptr, Filled(8, 8, eColorFormat_RGBA, 255)));
  EXPECT_TRUE(m_glyph->GetCellBitmap()) << "the refused data stays with the glyph";
  m_request->SetRequestResult(eKxMapRequestResult_Complete);
  EXPECT_TRUE(Upload());
  EXPECT_FALSE(m_glyph->HasInk());
  EXPECT_EQ(2u, log.Count("completed without an accepted bitmap; nothing queued"));
  EXPECT_EQ(blank, Cell(m_bucket->GetTexture()));
}

}  // namespace
