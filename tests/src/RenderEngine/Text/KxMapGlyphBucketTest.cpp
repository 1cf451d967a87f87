// The glyph atlas on the real driver: cells queued with known bitmaps are
// read back from both textures by drawing them 1:1.
#include "RenderEngine/Text/KxMapGlyphBucket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "RenderEngine/Renderers/KxMapShdrU203.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "foundation/Topic.h"
#include "support/FreshProcess.h"
#include "support/LogCapture.h"
#include "support/ShaderFixture.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::Topic;
using Kx::Graphics::eColorFormat;
using Kx::Graphics::eColorFormat_LuminanceAlpha;
using Kx::Graphics::eColorFormat_RGBA;
using Kx::math::Point2f;

namespace {

using Bytes = std::vector<uint8_t>;

// A w x h luminance-alpha bitmap whose texel (c, r) is (seed + c, seed + 3 r).
std::shared_ptr<KxBitmap> CellBitmap(uint32_t w, uint32_t h, uint8_t seed,
                                     eColorFormat format = eColorFormat_LuminanceAlpha) {
  Bytes pixels;
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) pixels.insert(pixels.end(), {uint8_t(seed + c), uint8_t(seed + 3 * r)});
  return std::make_shared<KxBitmap>(pixels.data(), uint32_t(pixels.size()), w, h, format, std::vector<uint32_t>{0});
}

// A w x h luminance-alpha bitmap of one texel value.
std::shared_ptr<KxBitmap> FilledBitmap(uint32_t w, uint32_t h, uint8_t luminance, uint8_t alpha) {
  Bytes pixels;
  for (uint32_t i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {luminance, alpha});
  return std::make_shared<KxBitmap>(pixels.data(), uint32_t(pixels.size()), w, h, eColorFormat_LuminanceAlpha,
                                    std::vector<uint32_t>{0});
}

// A texel of no ink as the readback shows it: white, transparent.
const uint8_t kBlankTexel[4] = {255, 255, 255, 0};

// The w x h block at (x, y) of an RGBA image `width` pixels wide.
Bytes Block(const Bytes& image, uint32_t width, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  Bytes block;
  for (uint32_t j = y; j < y + h; ++j) {
    auto row = image.begin() + (size_t(j) * width + x) * 4;
    block.insert(block.end(), row, row + size_t(w) * 4);
  }
  return block;
}

class KxMapGlyphBucketTest : public Kx::Test::ShaderFixture {
 protected:
  void SetUp() override {
    ShaderFixture::SetUp();
    if (HasFatalFailure()) return;
    m_loader = Loader("software_on_update");
  }
  void TearDown() override {
    m_loader.reset();
    ShaderFixture::TearDown();
  }
  // A texture loader of the engine's defaults with the "mipmap" policy given.
  std::shared_ptr<KxMapTextureLoader> Loader(const std::string& mipmap) {
    auto conf = std::make_shared<KxMapConf>(configs_default_engine_json);
    const std::string policy = R"({"mipmap": ")" + mipmap + R"("})";
    conf->ExtendFromJSON(std::vector<char>(policy.begin(), policy.end()));
    return std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<NullProxyFactory>(), conf);
  }
  std::shared_ptr<KxMapGlyphBucket> Bucket(unsigned size, unsigned perRow) {
    return std::make_shared<KxMapGlyphBucket>(m_loader, size, size, perRow, perRow);
  }
  // A new glyph with its cell and halo queued.
  std::shared_ptr<KxMapGlyph> Queue(KxMapGlyphBucket& bucket, unsigned code, uint8_t seed) {
    auto glyph = bucket.NewGlyph(code, "Face", eKxMapFontStyle_Regular, 16);
    const unsigned w = bucket.GetGlyphWidth(), h = bucket.GetGlyphHeight();
    bucket.Enqueue({glyph, CellBitmap(w, h, seed), CellBitmap(w, h, uint8_t(seed + 100))});
    return glyph;
  }

  // A luminance-alpha bitmap as the readback shows it.
  static Bytes AsRead(const KxBitmap& bitmap) {
    const uint8_t* p = bitmap.GetPixels().get();
    return LuminanceAlphaAsRead(Bytes(p, p + bitmap.GetSize()));
  }
  // The cell of `side` texels at (x, y) holds `cell` within a blank ring
  // one texel wide.
  void ExpectCell(const std::shared_ptr<KxMapTexture>& texture, uint32_t x, uint32_t y, uint32_t side,
                  const KxBitmap& cell) {
    Bytes expected = AsRead(cell);
    for (uint32_t j = 0; j < side; ++j) {
      for (uint32_t i = 0; i < side; ++i) {
        if (i == 0 || j == 0 || i + 1 == side || j + 1 == side) {
          std::copy(kBlankTexel, kBlankTexel + 4, expected.begin() + (j * side + i) * 4);
        }
      }
    }
    EXPECT_EQ(ReadTexels(texture, x, y, side, side), expected);
  }
  // The glyph's cell of the texture drawn as text draws it, over a square of
  // `size` pixels at the bottom-left corner of the target, without
  // blending; the square's pixels, bottom row first.
  Bytes DrawCell(const std::shared_ptr<KxMapTexture>& texture, const KxMapGlyph& glyph, uint32_t size) {
    struct Vertex {
      float s, t, px, py, pz;
    };
    const Point2f lo = glyph.GetLowerLeftTexCoord(), hi = glyph.GetUpperRightTexCoord();
    const float edge = 2.0f * size / kWidth - 1;
    const Vertex quad[] = {{lo[0], lo[1], -1, -1, 0},
                           {hi[0], lo[1], edge, -1, 0},
                           {lo[0], hi[1], -1, edge, 0},
                           {hi[0], hi[1], edge, edge, 0}};
    PlainState();
    using Program = KxMapShdrU203<false, false>;
    auto program = Program::Create(m_proxy, m_device, true);
    {
      KxMapUse<Program> use(program);
      program->SetColor(KxMapColor(255, 255, 255, 255));
      program->SetTexture(texture);
      program->SetProjection(Kx::math::Matrix<float>());
      program->SetModelView(Kx::math::Matrix<float>());
      program->SetBufferObject(MakeBuffer(0, quad, sizeof(quad)));
      program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleStrip, 0, 4);
    }
    return Block(m_target->ReadRGBA(), kWidth, 0, 0, size, size);
  }

  std::shared_ptr<KxMapTextureLoader> m_loader;
};

TEST_F(KxMapGlyphBucketTest, Slot17UploadsIntoItsCellOfBothTexturesOnceTheyHaveLoaded) {
  auto bucket = Bucket(512, 16);
  EXPECT_EQ(bucket->GetGlyphWidth(), 32u);
  std::vector<std::shared_ptr<KxMapGlyph>> held;
  for (unsigned code = 0; code < 17; ++code) held.push_back(bucket->NewGlyph(code, "Face", eKxMapFontStyle_Regular, 16));
  auto glyph = bucket->NewGlyph('q', "Face", eKxMapFontStyle_Regular, 16);
  ASSERT_EQ(glyph->GetColumn(), 1u);
  ASSERT_EQ(glyph->GetRow(), 1u);
  auto cell = CellBitmap(32, 32, 20);
  auto halo = CellBitmap(32, 32, 90);
  glyph->SetData(nullptr, KxBitmap());
  bucket->Enqueue({glyph, cell, halo});

  // The textures are still waiting for the loader: the cell waits too.
  bucket->ProcessQueue(3);
  EXPECT_FALSE(glyph->IsLoaded());
  EXPECT_EQ(glyph->GetLowerLeftTexCoord(), Point2f(0, 0));

  m_loader->Pump();
  ASSERT_TRUE(bucket->GetTexture()->IsLoaded());
  bucket->ProcessQueue(3);
  ASSERT_TRUE(glyph->IsLoaded());
  // Texel edges 32 and 63 as 16-bit text vertices hold them, in 64 steps a
  // texel, and the textures' matrix that maps their 32767ths onto 32768ths.
  const Point2f& ll = glyph->GetLowerLeftTexCoord();
  const Point2f& ur = glyph->GetUpperRightTexCoord();
  for (float edge : {ll[0], ll[1]}) EXPECT_EQ(texCoordToShort(edge), 2048);
  for (float edge : {ur[0], ur[1]}) EXPECT_EQ(texCoordToShort(edge), 4032);
  EXPECT_EQ(texCoordToShort(double(ur[0])), 4032);
  for (const auto& texture : {bucket->GetTexture(), bucket->GetHaloTexture()}) {
    EXPECT_FLOAT_EQ(texture->GetTextureMatrix().m[0], 32767.0f / 32768);
    EXPECT_FLOAT_EQ(texture->GetTextureMatrix().m[5], 32767.0f / 32768);
  }
  EXPECT_FALSE(glyph->GetCellBitmap());

  // Slots 0, 1, 16 and 17: only 17 holds texels, the others are still
  // blank.
  ExpectCell(bucket->GetTexture(), 32, 32, 32, *cell);
  ExpectCell(bucket->GetHaloTexture(), 32, 32, 32, *halo);
  const Bytes glyphs = ReadTexels(bucket->GetTexture(), 0, 0, 64, 64);
  for (auto corner : {std::make_pair(0u, 0u), std::make_pair(32u, 0u), std::make_pair(0u, 32u)}) {
    EXPECT_EQ(Block(glyphs, 64, corner.first, corner.second, 32, 32), AsRead(*FilledBitmap(32, 32, 255, 0)));
  }
}

TEST_F(KxMapGlyphBucketTest, ProcessQueueUploadsAtMostItsCountInQueueOrder) {
  auto bucket = Bucket(64, 2);
  m_loader->Pump();
  std::vector<std::shared_ptr<KxMapGlyph>> glyphs;
  for (unsigned i = 0; i < 4; ++i) glyphs.push_back(Queue(*bucket, 'a' + i, uint8_t(10 * i)));
  // A fifth upload for the first cell, queued last.
  bucket->Enqueue({glyphs[0], CellBitmap(32, 32, 200), CellBitmap(32, 32, 201)});

  bucket->ProcessQueue(3);
  EXPECT_TRUE(glyphs[0]->IsLoaded() && glyphs[1]->IsLoaded() && glyphs[2]->IsLoaded());
  EXPECT_FALSE(glyphs[3]->IsLoaded());
  ExpectCell(bucket->GetTexture(), 0, 0, 32, *CellBitmap(32, 32, 0));
  bucket->ProcessQueue(3);
  EXPECT_TRUE(glyphs[3]->IsLoaded());
  ExpectCell(bucket->GetTexture(), 0, 0, 32, *CellBitmap(32, 32, 200));
  ExpectCell(bucket->GetTexture(), 32, 32, 32, *CellBitmap(32, 32, 30));
}

TEST_F(KxMapGlyphBucketTest, BitmapsThatDoNotFillACellLeaveAGlyphWithNoInk) {
  auto bucket = Bucket(128, 4);
  m_loader->Pump();
  auto withoutPixels = CellBitmap(32, 32, 1);
  withoutPixels->SetPixels(nullptr, 0);
  // Cell-sized with all its bytes, but four of them a texel.
  auto rgba = CellBitmap(64, 32, 1, eColorFormat_RGBA);
  rgba->SetWidth(32);
  const std::shared_ptr<KxBitmap> bad[] = {CellBitmap(31, 32, 1), CellBitmap(32, 33, 1), rgba, withoutPixels,
                                           nullptr};
  Topic("KxMapGlyphBucket").SetLevel(LogLevel_Error);
  Kx::Test::LogCapture capture;
  std::vector<std::shared_ptr<KxMapGlyph>> refused;
  for (const auto& bitmap : bad) {
    refused.push_back(bucket->NewGlyph('x', "Face", eKxMapFontStyle_Regular, unsigned(refused.size())));
    bucket->Enqueue({refused.back(), CellBitmap(32, 32, 1), bitmap});
    bucket->Enqueue({refused.back(), bitmap, CellBitmap(32, 32, 1)});
  }
  bucket->Enqueue({nullptr, CellBitmap(32, 32, 1), CellBitmap(32, 32, 1)});
  bucket->ProcessQueue(100);
  for (const auto& glyph : refused) EXPECT_FALSE(glyph->HasInk()) << glyph->GetFontSize();
  EXPECT_EQ(capture.Count("do not fill a luminance-alpha cell of 32x32; the glyph has no ink"), 10u);
  EXPECT_EQ(capture.Count("an upload without a glyph"), 1u);
  // Nothing reached the texture.
  EXPECT_EQ(ReadTexels(bucket->GetTexture(), 0, 0, 64, 64), AsRead(*FilledBitmap(64, 64, 255, 0)));
}

// Which glyphs surround a cell follows the order threads asked for them: a
// cell draws the same whatever its neighbours hold, in both textures, at its
// size and minified into every mip level, whatever the engine's mip policy,
// and keeps its ink down to the smallest labels.
TEST_F(KxMapGlyphBucketTest, ACellDrawsTheSameWhateverItsNeighboursHold) {
  // Slot 5 (column 1, row 1) of a 4 x 4 atlas, inked up to its edges, and
  // the eight cells around it empty or dark and covered to their edges.
  auto draw = [&](bool neighbours, uint32_t size) {
    auto bucket = Bucket(128, 4);
    m_loader->Pump();
    std::vector<std::shared_ptr<KxMapGlyph>> glyphs;
    for (unsigned code = 0; code < 11; ++code) {
      glyphs.push_back(bucket->NewGlyph(code, "Face", eKxMapFontStyle_Regular, 16));
    }
    bucket->Enqueue({glyphs[5], CellBitmap(32, 32, 40), CellBitmap(32, 32, 140)});
    for (unsigned slot : {0u, 1u, 2u, 4u, 6u, 8u, 9u, 10u}) {
      if (neighbours) bucket->Enqueue({glyphs[slot], FilledBitmap(32, 32, 0, 255), FilledBitmap(32, 32, 0, 255)});
    }
    bucket->ProcessQueue(100);
    EXPECT_TRUE(glyphs[5]->IsLoaded());
    return std::make_pair(DrawCell(bucket->GetTexture(), *glyphs[5], size),
                          DrawCell(bucket->GetHaloTexture(), *glyphs[5], size));
  };
  const Bytes blank = [] {
    Bytes texels;
    for (int i = 0; i < 7 * 7; ++i) texels.insert(texels.end(), kBlankTexel, kBlankTexel + 4);
    return texels;
  }();
  // 31 texels across 32 pixels: the cell itself; 19: between it and its
  // first level; 7: a 26-pixel glyph at the built-in styles' smallest render
  // size, 6, past the second level; 4 and 2: the third level and beyond.
  for (const char* policy : {"software_on_update", "hardware", "software", "disable"}) {
    m_loader = Loader(policy);
    for (uint32_t size : {32u, 19u, 7u, 4u, 2u}) {
      const auto alone = draw(false, size);
      const auto surrounded = draw(true, size);
      EXPECT_TRUE(alone.first == surrounded.first) << policy << ", " << size << " pixels, glyph texture";
      EXPECT_TRUE(alone.second == surrounded.second) << policy << ", " << size << " pixels, halo texture";
      if (size == 7) {
        EXPECT_NE(alone.first, blank) << policy << ": the smallest label lost its ink";
        EXPECT_NE(alone.second, blank) << policy << ": the smallest label lost its halo";
      }
    }
  }
}

TEST_F(KxMapGlyphBucketTest, AnAtlasTooLargeForOneBufferHasNoTexturesAndUploadsNothing) {
  Topic("KxMapGlyphBucket").SetLevel(LogLevel_Error);
  Kx::Test::LogCapture capture;
  // 65536 x 65536 texels of two bytes do not fit a 32-bit bitmap size.
  auto bucket = Bucket(65536, 4096);
  EXPECT_TRUE(capture.Contains("no buffer for a 65536x65536 atlas"));
  EXPECT_FALSE(bucket->GetTexture());
  auto glyph = Queue(*bucket, 'a', 1);
  m_loader->Pump();
  bucket->ProcessQueue(3);
  EXPECT_FALSE(glyph->IsLoaded());
}

// Slot bookkeeping needs no textures.
TEST(KxMapGlyphBucket, GlyphsAreFoundByCodeFaceStyleAndSizeAlone) {
  KxMapGlyphBucket bucket(nullptr, 64, 64, 2, 2);
  auto glyph = bucket.NewGlyph('a', "Face", eKxMapFontStyle_Bold, 16);
  EXPECT_EQ(bucket.FindGlyph('a', "Face", eKxMapFontStyle_Bold, 16), glyph);
  EXPECT_FALSE(bucket.FindGlyph('b', "Face", eKxMapFontStyle_Bold, 16));
  EXPECT_FALSE(bucket.FindGlyph('a', "face", eKxMapFontStyle_Bold, 16));
  EXPECT_FALSE(bucket.FindGlyph('a', std::string("Face\0", 5), eKxMapFontStyle_Bold, 16));
  EXPECT_FALSE(bucket.FindGlyph('a', "Face", eKxMapFontStyle_Regular, 16));
  EXPECT_FALSE(bucket.FindGlyph('a', "Face", eKxMapFontStyle_Bold, 17));
  // Released by every string, it is still found until its slot is reused.
  glyph.reset();
  EXPECT_TRUE(bucket.FindGlyph('a', "Face", eKxMapFontStyle_Bold, 16));
  EXPECT_FALSE(bucket.GetTexture());
  bucket.ProcessQueue(3);
}

TEST(KxMapGlyphBucket, NewGlyphsFillEmptySlotsThenReclaimTheLowestUnheldOne) {
  KxMapGlyphBucket bucket(nullptr, 64, 64, 2, 2);
  std::vector<std::shared_ptr<KxMapGlyph>> held;
  for (unsigned code = 0; code < 4; ++code) {
    EXPECT_EQ(bucket.FindSlot(), int(code));
    held.push_back(bucket.NewGlyph(code, "Face", eKxMapFontStyle_Regular, 16));
    EXPECT_EQ(held.back()->GetColumn(), code % 2);
    EXPECT_EQ(held.back()->GetRow(), code / 2);
  }
  Topic("KxMapGlyphBucket").SetLevel(LogLevel_Error);
  Kx::Test::LogCapture capture;
  EXPECT_EQ(bucket.FindSlot(), -1);
  EXPECT_FALSE(bucket.NewGlyph(99, "Face", eKxMapFontStyle_Regular, 16));
  EXPECT_TRUE(capture.Contains("KxMapGlyphBucket: failed to allocate new glyph for uincode: 99"));

  std::weak_ptr<KxMapGlyph> released = held[1];
  held[3].reset();
  held[1].reset();
  EXPECT_EQ(bucket.UnusedSlots(), 2);
  auto glyph = bucket.NewGlyph(100, "Face", eKxMapFontStyle_Regular, 16);
  EXPECT_EQ(glyph->GetColumn(), 1u);
  EXPECT_EQ(glyph->GetRow(), 0u);
  EXPECT_TRUE(released.expired());
  EXPECT_FALSE(bucket.FindGlyph(1, "Face", eKxMapFontStyle_Regular, 16));
  EXPECT_EQ(bucket.UnusedSlots(), 1);
}

TEST(KxMapGlyphBucket, UnusedSlotsLogsOnlyWhenTheCountsChange) {
  EXPECT_IN_FRESH_PROCESS({
    Topic("KxMapGlyphBucket").SetLevel(LogLevel_Info);
    Kx::Test::LogCapture capture;
    KxMapGlyphBucket bucket(nullptr, 512, 512, 16, 16);
    EXPECT_EQ(bucket.UnusedSlots(), 256);
    EXPECT_EQ(bucket.UnusedSlots(), 256);
    EXPECT_EQ(capture.Count("Empty glyph slots: 256\t unused: 256\t unique: 0"), 1u);
    auto glyph = bucket.NewGlyph('a', "Face", eKxMapFontStyle_Regular, 16);
    EXPECT_TRUE(capture.Contains("KxMapGlyphBucket: new glyph 'a' at (0,0), face: Face, size: 16"));
    EXPECT_EQ(bucket.UnusedSlots(), 255);
    glyph.reset();
    EXPECT_EQ(bucket.UnusedSlots(), 256);
    EXPECT_EQ(capture.Count("Empty glyph slots: 255\t unused: 255\t unique: 0"), 1u);
    EXPECT_EQ(capture.Count("Empty glyph slots: 256\t unused: 255\t unique: 1"), 1u);
    bucket.FindGlyph('a', "Face", eKxMapFontStyle_Regular, 16);
    EXPECT_TRUE(capture.Contains("KxMapGlyphBucket: found 'a' at (0,0), face: Face, size: 16"));
  });
}

}  // namespace
