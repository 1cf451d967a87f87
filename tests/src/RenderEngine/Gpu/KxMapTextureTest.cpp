/*
 * Checks the life of a KxMapTexture: loading from a bitmap or compressed image, padding, mip
 * levels, updates, byte counts, texture matrices, height sampling and deletion. Most tests build a
 * texture on the fixture's device, load it, then read back what the recorder saw of the upload.
 * Byte counts go to the shared KxMapStatistics object, so tests compare them before and after a
 * step. The last tests cover the graveyard, which takes over device objects from textures that die
 * on another thread.
 */
#include "RenderEngine/Gpu/KxMapTexture.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxImage.h"
#include "RenderEngine/Gpu/KxMapTextureGraveyard.h"
#include "RenderEngine/Gpu/KxMapTextureLoaderQueue.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "RenderInterface/GLES/GLESTexture.h"
#include "foundation/Topic.h"
#include "support/ImageFixtures.h"
#include "support/RecordingDeviceFixture.h"

using namespace Kx::Graphics;
using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::Topic;
using Kx::Test::LogCapture;
using Policy = KxMapTexture::eMipPolicy;

namespace {

// The counter is shared by the whole process and may start at any value, so callers use only
// differences between two readings.
int64_t TextureBytes() { return KxMapStatistics::Instance()->GPUTextureFootprint(); }

// An RGBA image whose pixel (x, y) is (x, y, 7, 255).
std::shared_ptr<KxBitmap> Rgba(uint32_t width, uint32_t height) {
  std::vector<uint8_t> pixels;
  // Rows are written in order, x running fastest. Coordinates are cut to a byte, so pixels stay
  // distinguishable only up to 256 in each direction.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), 7, 255});
  return std::make_shared<KxBitmap>(pixels.data(), uint32_t(pixels.size()), width, height, eColorFormat_RGBA,
                                    std::vector<uint32_t>{0});
}

// A heightmap of two-byte samples, most significant byte first, rows in order.
std::shared_ptr<KxBitmap> Heights(uint32_t width, uint32_t height, const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> bytes;
  // The sample 1000 is 0x03E8 and becomes the bytes 0x03, 0xE8.
  for (uint16_t s : samples) bytes.insert(bytes.end(), {uint8_t(s >> 8), uint8_t(s & 0xff)});
  return std::make_shared<KxBitmap>(bytes.data(), uint32_t(bytes.size()), width, height,
                                    eColorFormat_LuminanceAlpha, std::vector<uint32_t>{0});
}

class KxMapTextureTest : public Kx::Test::RecordingDeviceFixture {
 protected:
  // With the default argument the weak pointer is empty, so the texture has no graveyard to hand
  // its device objects to.
  std::shared_ptr<KxMapTexture> Make(Policy policy, bool keepRaw = false,
                                     const std::weak_ptr<KxMapTextureGraveyard>& graveyard = {}) {
    return std::make_shared<KxMapTexture>(m_device, policy, eSamplerAddressMode_Clamp, keepRaw, graveyard);
  }
  static GLuint Name(const KxMapTexture& texture) {
    // The cast is unchecked and the pointer is dereferenced, so this needs a loaded texture from
    // the fixture's GLES device.
    return static_cast<const GLESTexture&>(*texture.GetTexture()).m_texture;
  }
};

// With mips enabled the side grows to the next power of two that holds the longer edge, so 100 x
// 60 becomes 128 x 128. The texture matrix then shrinks coordinates to the image part: 100 / 128 =
// 0.78125 and 60 / 128 = 0.46875. A full chain adds a third to the base size: 128 x 128 x 4 =
// 65536 bytes become 87381. The 48 x 20 image is padded without a warning because it is not over
// 64 x 64.
TEST_F(KxMapTextureTest, LoadPadsToAPowerOfTwoSquareUnlessMipsAreDisabled) {
  struct Case {
    uint32_t width, height;
    Policy policy;
    uint32_t gpuWidth, gpuHeight;
    float scaleS, scaleT;
    bool warned;
    uint32_t bytes;
    bool generateMipmaps, generateMipmapsOnUpdate;
  };
  const Case cases[] = {
      {100, 60, KxMapTexture::eMipPolicy_SoftwareOnUpdate, 128, 128, 0.78125f, 0.46875f, true, 87381, true, false},
      {100, 60, KxMapTexture::eMipPolicy_Disable, 100, 60, 1, 1, false, 24000, false, false},
      {48, 20, KxMapTexture::eMipPolicy_Hardware, 64, 64, 0.75f, 0.3125f, false, 21845, true, true},
      {64, 64, KxMapTexture::eMipPolicy_Software, 64, 64, 1, 1, false, 21845, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " policy " << c.policy);
    LogCapture log;
    auto texture = Make(c.policy);
    // Read again for every case, since the texture of the previous case was destroyed at the end
    // of its round and took its bytes out of the count.
    const int64_t before = TextureBytes();
    texture->Load(Rgba(c.width, c.height));

    ASSERT_TRUE(texture->IsLoaded());
    EXPECT_FALSE(texture->Failed());
    EXPECT_EQ(texture->SizeInBytes(), c.bytes);
    EXPECT_EQ(TextureBytes() - before, c.bytes);
    EXPECT_EQ(texture->GetContentWidth(), c.width);
    EXPECT_EQ(texture->GetContentHeight(), c.height);
    const auto& matrix = texture->GetTextureMatrix();
    EXPECT_FLOAT_EQ(matrix.m[0], c.scaleS);
    EXPECT_FLOAT_EQ(matrix.m[5], c.scaleT);
    EXPECT_EQ(matrix.m[12], 0);
    // The message gives height before width. Comparing with c.warned also proves its absence for
    // the cases that should stay quiet.
    EXPECT_EQ(log.Contains("KxMapTexture::Load: Non-power-of-two graphic over 64x64. Please don't do this. H:" +
                           std::to_string(c.height) + " W:" + std::to_string(c.width)),
              c.warned);
    EXPECT_FALSE(log.Contains("OpenGLError"));

    const auto upload = m_recorder->Creations().back();
    EXPECT_EQ(upload.param.width, c.gpuWidth);
    EXPECT_EQ(upload.param.height, c.gpuHeight);
    // Only the policies that leave the chain to the GPU set this flag. The Software case has it
    // off, yet its byte count includes the chain, because those levels are computed on the CPU and
    // uploaded.
    EXPECT_EQ(upload.param.generateMipmaps, c.generateMipmaps);
    EXPECT_EQ(upload.param.generateMipmapsOnUpdate, c.generateMipmapsOnUpdate);
    // The image sits in the lower-left corner of a zero-filled square.
    const auto& level = upload.levels[0];
    ASSERT_EQ(level.size(), size_t(4) * c.gpuWidth * c.gpuHeight);
    auto pixel = [&](uint32_t x, uint32_t y) {
      // The stride is the padded width. For the 100 x 60 image in a 128 wide square, the last
      // pixel (99, 59) starts at byte 4 x (59 x 128 + 99) = 30604.
      const size_t i = 4 * (size_t(y) * c.gpuWidth + x);
      return std::vector<uint8_t>(level.begin() + i, level.begin() + i + 4);
    };
    // The last pixel lands in the right place only if every source row was copied to the wider
    // stride. A plain block copy would pass for pixel (0, 0) but not here.
    EXPECT_EQ(pixel(c.width - 1, c.height - 1), (std::vector<uint8_t>{uint8_t(c.width - 1), uint8_t(c.height - 1), 7, 255}));
    if (c.gpuWidth > c.width) EXPECT_EQ(pixel(c.width, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    if (c.gpuHeight > c.height) EXPECT_EQ(pixel(0, c.height), (std::vector<uint8_t>{0, 0, 0, 0}));
  }
}

// Without mips the size is width x height x bits / 8. With mips it is width x height x 4 x bits /
// 24, which is the base size times 4/3, rounded down: 64 x 64 at 16 bits gives 8192 bytes alone
// and 10922 with the chain. The saturating case has a base level of 2^34 bytes, beyond what a
// uint32_t holds.
TEST_F(KxMapTextureTest, SizeOfFollowsTheBitsPerPixelOfEachFormat) {
  struct Case {
    uint32_t w, h;
    int format;
    bool mipmapped;
    uint32_t bytes;
  };
  const Case cases[] = {
      {100, 60, eColorFormat_RGBA, false, 24000},
      {128, 128, eColorFormat_RGBA, true, 87381},  // 32 x 128 x 512 / 24
      {64, 64, eColorFormat_Alpha8, false, 4096},
      {64, 64, eColorFormat_RGBA16, false, 8192},
      {64, 64, eColorFormat_LuminanceAlpha, true, 10922},
      {64, 64, eColorFormat_RGB, false, 12288},
      {256, 256, eColorFormat_DXT1_RGB, false, 32768},
      {256, 256, eColorFormat_DXT1_RGBA, true, 43690},
      {256, 256, eColorFormat_DXT3, false, 65536},
      {256, 256, eColorFormat_DXT5, false, 65536},
      {256, 256, eColorFormat_PVRTC_RGB_4BPP, false, 32768},
      {256, 256, eColorFormat_PVRTC_RGB_2BPP, false, 16384},
      {256, 256, eColorFormat_PVRTC_RGBA_4BPP, false, 32768},
      {256, 256, eColorFormat_PVRTC_RGBA_2BPP, false, 16384},
      {10, 10, 13, false, 400},  // any other value counts 32 bits
      {10, 10, -1, false, 400},
      // Beyond 32 bits the count saturates instead of wrapping.
      {65536, 65536, eColorFormat_RGBA, true, std::numeric_limits<uint32_t>::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KxMapTexture::SizeOf(c.w, c.h, eColorFormat(c.format), c.mipmapped), c.bytes)
        << c.w << "x" << c.h << " format " << c.format << " mipmapped " << c.mipmapped;
  }
}

TEST(KxMapTextureMipChain, BoxFiltersEachByteDownToOnePixel) {
  // A 4 x 1 row: blocks of 2 x 1 pixels count each pixel twice.
  std::vector<std::vector<uint8_t>> levels{{10, 20, 30, 41}};
  // The numbers after the levels are width, height and bytes per pixel. The sums round to nearest
  // with halves going up: 30 and 41 average 35.5 and give 36, then 15 and 36 average 25.5 and give
  // 26.
  KxAppendMipChain(levels, 4, 1, 1);
  EXPECT_EQ(levels, (std::vector<std::vector<uint8_t>>{{10, 20, 30, 41}, {15, 36}, {26}}));

  // Two channels of a 2 x 2 image filter separately, with rounding.
  levels = {{0, 255, 1, 255, 2, 0, 4, 0}};
  KxAppendMipChain(levels, 2, 2, 2);
  ASSERT_EQ(levels.size(), 2u);
  // The first channel sums to 0 + 1 + 2 + 4 = 7, and 7 / 4 = 1.75 rounds to 2. The second sums to
  // 510, and 127.5 rounds to 128. Mixing the channels would give neither value.
  EXPECT_EQ(levels[1], (std::vector<uint8_t>{2, 128}));

  // A base level shorter than its size claims gets no chain.
  levels = {{1, 2, 3}};
  // A 2 x 2 image of one channel needs four bytes and the base has three, so filtering it would
  // read past its end.
  KxAppendMipChain(levels, 2, 2, 1);
  EXPECT_EQ(levels.size(), 1u);
}

TEST_F(KxMapTextureTest, SoftwarePolicyUploadsTheCpuChainAtLoadAndUpdate) {
  auto texture = Make(KxMapTexture::eMipPolicy_Software);
  LogCapture log;
  // The 4 x 1 image is padded to 4 x 4 at load, so the chain runs 4 x 4, 2 x 2, 1 x 1.
  texture->Load(Rgba(4, 1));
  ASSERT_TRUE(texture->IsLoaded());
  auto created = m_recorder->Creations().back();
  ASSERT_EQ(created.levels.size(), 3u);
  EXPECT_EQ(created.levels[0].size(), 4u * 4 * 4);
  EXPECT_EQ(created.levels[1].size(), 4u * 2 * 2);
  EXPECT_EQ(created.levels[2].size(), 4u);

  // An update covers just a part of the texture, so its image is not padded. Its chain halves from
  // the real size, 4 x 1, 2 x 1, 1 x 1, with an edge that has reached one pixel staying there.
  texture->Update(Rgba(4, 1), 0, 2);
  const auto updates = m_recorder->Updates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].param.width, 4u);
  EXPECT_EQ(updates[0].param.height, 1u);
  EXPECT_EQ(updates[0].y, 2u);
  ASSERT_EQ(updates[0].levels.size(), 3u);
  EXPECT_EQ(updates[0].levels[1].size(), 4u * 2);
  EXPECT_EQ(updates[0].levels[2].size(), 4u);
  EXPECT_FALSE(log.Contains("OpenGLError")) << "the driver accepts every level";

  // Hardware leaves the chain to the GPU; an unloaded texture ignores updates.
  auto hardware = Make(KxMapTexture::eMipPolicy_Hardware);
  hardware->Update(Rgba(4, 1), 0, 0);
  // The recorder still holds the one update of the software texture, so the call before Load
  // reached no device.
  EXPECT_EQ(m_recorder->Updates().size(), 1u);
  hardware->Load(Rgba(4, 4));
  hardware->Update(Rgba(4, 1), 0, 0);
  ASSERT_EQ(m_recorder->Updates().size(), 2u);
  EXPECT_EQ(m_recorder->Updates()[1].levels.size(), 1u);
}

TEST_F(KxMapTextureTest, TightlyPackedRowsOfAnyWidthUpload) {
  // RGB mip levels and odd widths have rows that are not a multiple of four bytes.
  for (uint32_t width : {3u, 5u}) {
    // Three rows of three-byte pixels without padding between rows: 9 bytes a row for width 3 and
    // 15 for width 5.
    std::vector<uint8_t> pixels(size_t(3) * width * 3, 0x40);
    auto bitmap = std::make_shared<KxBitmap>(pixels.data(), uint32_t(pixels.size()), width, 3u, eColorFormat_RGB,
                                             std::vector<uint32_t>{0});
    auto texture = Make(KxMapTexture::eMipPolicy_Software);
    LogCapture log;
    texture->Load(bitmap);
    EXPECT_TRUE(texture->IsLoaded()) << width;
    // Load pads the image to a power of two, while Update sends the odd width as it is, so both
    // calls are needed to cover the unaligned row lengths.
    texture->Update(bitmap, 0, 0);
    EXPECT_FALSE(log.Contains("nothing uploaded")) << width;
  }
}

TEST_F(KxMapTextureTest, CompressedTexturesCountTheirLevelsInTheStatistics) {
  // DXT5 stores each 4 x 4 block in 16 bytes. The 8 x 8 level has four blocks, 64 bytes, and the 4
  // x 4, 2 x 2 and 1 x 1 levels still take one whole block each, 112 bytes in all.
  const Kx::Test::Bytes dds = Kx::Test::MakeDds("DXT5", 8, 8, 4, 16 * 4 + 16 + 16 + 16);
  KxImageResult decoded = KxDecodeDDS(Kx::Test::ToArray(dds), uint32_t(dds.size()));
  ASSERT_EQ(decoded.first, eKxImageStatus_Success);

  const int64_t before = TextureBytes();
  {
    // The texture lives in an inner scope so that its destructor has run, and given back the 112
    // bytes, before the last reading.
    auto texture = Make(KxMapTexture::eMipPolicy_Hardware);
    texture->Load(decoded.second);
    ASSERT_TRUE(texture->IsLoaded());
    EXPECT_EQ(texture->SizeInBytes(), 64u + 16 + 16 + 16);
    EXPECT_EQ(TextureBytes() - before, 112);
    EXPECT_EQ(m_recorder->Creations().back().param.format, eColorFormat_DXT5);
  }
  EXPECT_EQ(TextureBytes(), before);
}

TEST_F(KxMapTextureTest, ImagesTheDeviceRefusesLeaveTheTextureFailed) {
  LogCapture log;
  // RGBA16 has no upload format; the second bitmap's array is short of its size.
  auto rgba16 = std::make_shared<KxBitmap>(std::vector<uint8_t>(32).data(), 32, 2, 2, eColorFormat_RGBA16,
                                           std::vector<uint32_t>{0});
  // A 2 x 2 RGBA image needs 16 bytes, so this array is one byte short.
  auto shortPixels = std::make_shared<KxBitmap>(std::vector<uint8_t>(15).data(), 15, 2, 2, eColorFormat_RGBA,
                                                std::vector<uint32_t>{0});
  for (const auto& bitmap : {rgba16, shortPixels}) {
    auto texture = Make(KxMapTexture::eMipPolicy_SoftwareOnUpdate);
    texture->Load(bitmap);
    EXPECT_FALSE(texture->IsLoaded());
    EXPECT_TRUE(texture->Failed());
  }
  EXPECT_TRUE(log.Contains("texture not loaded"));

  // Empty bitmaps are ignored.
  auto texture = Make(KxMapTexture::eMipPolicy_SoftwareOnUpdate);
  // Having nothing to load is different from a failed load: a null pointer or an empty bitmap
  // leaves both IsLoaded() and Failed() false.
  texture->Load(nullptr);
  texture->Load(std::make_shared<KxBitmap>());
  EXPECT_FALSE(texture->IsLoaded());
  EXPECT_FALSE(texture->Failed());
}

TEST_F(KxMapTextureTest, PendingBitmapUploadsOnFirstUse) {
  auto bitmap = Rgba(8, 8);
  // This constructor only keeps the bitmap. The device sees nothing until StartUsing(), which
  // uploads it, and a second StartUsing() must not create the texture again.
  KxMapTexture texture(m_device, bitmap, KxMapTexture::eMipPolicy_Disable, eSamplerAddressMode_Wrap, false);
  EXPECT_FALSE(texture.IsLoaded());
  EXPECT_EQ(texture.GetBitmap(), bitmap);
  texture.StartUsing();
  EXPECT_TRUE(texture.IsLoaded());
  EXPECT_FALSE(texture.GetBitmap()) << "dropped after upload unless raw data is kept";
  texture.StartUsing();
  EXPECT_EQ(m_recorder->Creations().size(), 1u);
}

TEST_F(KxMapTextureTest, HeightmapsSampleOnTheCpu) {
  // 4 x 2 samples, rows in memory order.
  const std::vector<uint16_t> samples{0, 100, 200, 300, 1000, 1100, 1200, 65535};
  // Sampling reads the CPU copy of the image, so the texture has to keep its raw data.
  auto texture = Make(KxMapTexture::eMipPolicy_Disable, true);
  EXPECT_EQ(texture->GetNormalizedPixelValue(1, 1), 0) << "nothing kept yet";
  std::vector<float> all;
  EXPECT_FALSE(texture->GetNormalizedPixelVector(all));

  texture->Load(Heights(4, 2, samples));
  ASSERT_TRUE(texture->IsLoaded());
  EXPECT_FLOAT_EQ(texture->GetNormalizedPixelValue(0, 0), 0);
  // Samples are divided by 65536, not 65535, so the largest height stays just below 1.
  EXPECT_FLOAT_EQ(texture->GetNormalizedPixelValue(1, 1), 65535 / 65536.0f);
  // Coordinates span the distance between the first and last sample. Over four columns s = 0.5
  // lies at 0.5 x 3 = 1.5, halfway between 100 and 200. Over two rows t = 0.5 lies at 0.5, halfway
  // between 0 and 1000.
  EXPECT_FLOAT_EQ(texture->GetNormalizedPixelValue(0.5f, 0), 150 / 65536.0f);
  EXPECT_FLOAT_EQ(texture->GetNormalizedPixelValue(0, 0.5f), 500 / 65536.0f);
  // Halfway between four samples: their mean.
  EXPECT_FLOAT_EQ(texture->GetNormalizedPixelValue(0.5f, 0.5f), 650 / 65536.0f);

  {
    LogCapture log;
    // Outside [0, 1]: logged, and the first column is sampled.
    EXPECT_FLOAT_EQ(texture->GetNormalizedPixelValue(-0.1f, 0.5f), 500 / 65536.0f);
    EXPECT_TRUE(log.Contains("Invalid texture coordinates in GetNormalizedPixelValue() s:-0.1 t:0.5"));
    // A huge finite coordinate is clamped to the last column, which holds 300. NaN and infinity
    // have no position to clamp to and give 0, and none of these inputs may reach the
    // out-of-bounds check.
    EXPECT_FLOAT_EQ(texture->GetNormalizedPixelValue(1e30f, 0), 300 / 65536.0f);
    EXPECT_EQ(texture->GetNormalizedPixelValue(std::nanf(""), 0.5f), 0);
    EXPECT_EQ(texture->GetNormalizedPixelValue(0.5f, INFINITY), 0);
    EXPECT_FALSE(log.Contains("Out of bounds"));
  }

  // The element already present shows that the call appends: it stays in front, and the eight
  // samples follow in memory order.
  all = {-1};
  ASSERT_TRUE(texture->GetNormalizedPixelVector(all));
  ASSERT_EQ(all.size(), 9u) << "appends";
  EXPECT_EQ(all[0], -1);
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_FLOAT_EQ(all[i + 1], samples[i] / 65536.0f);

  // Without keeping raw data the image is gone after upload.
  auto plain = Make(KxMapTexture::eMipPolicy_Disable, false);
  plain->Load(Heights(4, 2, samples));
  EXPECT_EQ(plain->GetNormalizedPixelValue(1, 1), 0);
}

TEST(KxMapTextureMatrices, SubTextureAndScaleMatrices) {
  // The matrices need no device, so a null one is enough as long as nothing is loaded.
  KxMapTexture texture(nullptr, KxMapTexture::eMipPolicy_Disable, eSamplerAddressMode_Wrap, false);
  // The arguments are the s range, then the t range. The scale is the length of each range, 0.75 -
  // 0.25 and 1 - 0.5, and the offset is its start, stored in elements 12 and 13.
  auto sub = texture.GetSubTextureMatrix(0.25f, 0.75f, 0.5f, 1);
  EXPECT_FLOAT_EQ(sub.m[0], 0.5f);
  EXPECT_FLOAT_EQ(sub.m[5], 0.5f);
  EXPECT_FLOAT_EQ(sub.m[12], 0.25f);
  EXPECT_FLOAT_EQ(sub.m[13], 0.5f);

  auto zoom = KxMapTexture::BuildScaleMatrix(1);
  EXPECT_FLOAT_EQ(zoom.m[0], 2);
  EXPECT_FLOAT_EQ(zoom.m[5], 2);
  EXPECT_FLOAT_EQ(zoom.m[10], 1);
  // Scaling by 2 alone would move the centre from 0.5 to 1. The offset of -0.5 brings it back: 0.5
  // x 2 - 0.5 = 0.5.
  EXPECT_FLOAT_EQ(zoom.m[12], -0.5f);
  EXPECT_FLOAT_EQ(zoom.m[13], -0.5f);
  // The texture centre stays where it is.
  const auto centre = Kx::math::transform(zoom, Kx::math::Point<3, float>(0.5f, 0.5f, 0));
  EXPECT_FLOAT_EQ(centre[0], 0.5f);

  const float normalizers[] = {1, 256, 65536, 16777216, 4294967296.0f};
  // Each step multiplies by 256. These powers of two are exact in a float, so plain equality is
  // enough.
  for (int n = 0; n < 5; ++n) EXPECT_EQ(KxMapTexture::Normalizer(n), normalizers[n]);
}

TEST_F(KxMapTextureTest, SubTextureMatrixOfAPaddedTextureStaysInsideTheImage) {
  auto texture = Make(KxMapTexture::eMipPolicy_SoftwareOnUpdate);
  texture->Load(Rgba(100, 60));
  // The requested ranges refer to the image, not the padded square. The far corner (1, 1) must
  // therefore end at 100 / 128 and 60 / 128, since anything beyond would show the zero-filled
  // padding.
  auto sub = texture->GetSubTextureMatrix(0.5f, 1, 0, 1);
  const auto corner = Kx::math::transform(sub, Kx::math::Point<3, float>(1, 1, 0));
  EXPECT_FLOAT_EQ(corner[0], 0.78125f);
  EXPECT_FLOAT_EQ(corner[1], 0.46875f);
}

TEST(KxMapTextureComponents, CountsOnlyTheUncompressedFormats) {
  // The error line below can only be captured with the topic's level raised. The end of the test
  // sets it to Disabled, whatever it was before.
  Topic("KxMapTexture").SetLevel(LogLevel_Error);
  LogCapture log;
  EXPECT_EQ(KxFromColorFormatToComponentCount(eColorFormat_Alpha8), 1u);
  EXPECT_EQ(KxFromColorFormatToComponentCount(eColorFormat_LuminanceAlpha), 2u);
  EXPECT_EQ(KxFromColorFormatToComponentCount(eColorFormat_RGB), 3u);
  EXPECT_EQ(KxFromColorFormatToComponentCount(eColorFormat_RGBA), 4u);
  EXPECT_EQ(KxFromColorFormatToComponentCount(eColorFormat_DXT5), 0u);
  EXPECT_TRUE(log.Contains("KxFromGLFormatToComponentCount: unsupported format: 8"));
  Topic("KxMapTexture").SetLevel(Kx::Foundation::LogLevel_Disabled);
}

TEST_F(KxMapTextureTest, TexturesDroppedOnAnotherThreadAreDeletedOnTheRenderingThread) {
  KxMapTextureLoaderQueue queue(5);
  auto texture = Make(KxMapTexture::eMipPolicy_Disable, false, queue.Graveyard());
  texture->Load(Rgba(4, 4));
  ASSERT_TRUE(texture->IsLoaded());
  // Taken now because the texture pointer is moved into the worker below and is null afterwards.
  const GLuint name = Name(*texture);
  ASSERT_TRUE(glIsTexture(name));
  const int64_t before = TextureBytes();

  // The move leaves the worker with the only reference, so the reset runs the destructor on that
  // thread. The lambda is mutable because reset() changes its captured pointer.
  std::thread worker([texture = std::move(texture)]() mutable { texture.reset(); });
  worker.join();
  // The statistics drop at destruction; the GL texture waits for the rendering thread.
  EXPECT_EQ(TextureBytes(), before - 64);
  EXPECT_EQ(queue.Graveyard()->Size(), 2u) << "texture and sampler";
  EXPECT_TRUE(glIsTexture(name));

  // Runs on this thread, where the GL context is in use, and so the buried objects can be deleted
  // here.
  queue.Pump();
  EXPECT_EQ(queue.Graveyard()->Size(), 0u);
  EXPECT_FALSE(glIsTexture(name));
}

TEST_F(KxMapTextureTest, GraveyardKeepsObjectsOthersStillHold) {
  KxMapTextureGraveyard graveyard;
  auto texture = Make(KxMapTexture::eMipPolicy_Disable);
  texture->Load(Rgba(2, 2));
  std::shared_ptr<Texture> held = texture->GetTexture();
  graveyard.Bury(held, nullptr);
  // A burial with neither texture nor sampler adds no entry, so the size below stays 1.
  graveyard.Bury(nullptr, nullptr);
  // The device texture is still referenced by both the KxMapTexture and held, so pruning must keep
  // it. It goes only at the second Prune(), after both references are dropped.
  graveyard.Prune();
  EXPECT_EQ(graveyard.Size(), 1u);
  texture.reset();
  held.reset();
  graveyard.Prune();
  EXPECT_EQ(graveyard.Size(), 0u);
}

}  // namespace
