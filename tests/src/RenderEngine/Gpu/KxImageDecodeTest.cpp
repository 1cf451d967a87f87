/*
 * Builds small BMP, DDS, PVR, PNG and JPEG images in memory and checks the status, pixel format,
 * size, level offsets and bytes that decoding gives, and the bytes the BMP encoder writes. The
 * tests mainly go through Decode to KxDecodeImage, which tries the formats as a chain:
 * UnknownFormat from one decoder passes the data on, while Unsupported ends the search. Where that
 * difference matters, a test also calls the format's own decoder. A result pairs a status with a
 * bitmap pointer, and the pointer is null on refusal, so the status has to be checked before the
 * bitmap is read.
 */
#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "RenderEngine/Gpu/KxImage.h"
#include "support/ImageFixtures.h"

using namespace Kx::Graphics;
using namespace Kx::Test;

namespace {

KxImageResult Decode(const Bytes& bytes, bool forceGrayToRGB = false) {
  return KxDecodeImage(ToArray(bytes), uint32_t(bytes.size()), forceGrayToRGB);
}

// Copies GetSize() bytes from the start of the array. That suits BMP, PNG and JPEG results; a DDS
// or PVR bitmap keeps its file header in the same array, so there the copy would begin with the
// header and not with pixels.
Bytes PixelsOf(const KxBitmap& bitmap) {
  return Bytes(bitmap.GetPixels().get(), bitmap.GetPixels().get() + bitmap.GetSize());
}

// Counts up from first and wraps from 255 to 0, so up to 256 bytes are all different and any
// swapped channel or row shows.
Bytes Iota(size_t n, uint8_t first = 0) {
  Bytes bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

}  // namespace

// --- BMP ---

TEST(KxDecodeBMP, ThirtyTwoBitPixelsBecomeRGBAInFileRowOrder) {
  // Two pixels a row, two rows, stored B, G, R, A.
  const Bytes bgra = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Compression values 0 and 3 must give the same bitmap; value 1 is refused in the next test.
  for (uint32_t compression : {0u, 3u}) {
    const KxImageResult result = Decode(MakeBmp(2, 2, bgra, 32, compression));
    ASSERT_EQ(eKxImageStatus_Success, result.first) << compression;
    const KxBitmap& bitmap = *result.second;
    EXPECT_EQ(2u, bitmap.GetWidth());
    EXPECT_EQ(2u, bitmap.GetHeight());
    EXPECT_EQ(eColorFormat_RGBA, bitmap.GetFormat());
    EXPECT_EQ(16u, bitmap.GetSize());
    EXPECT_EQ(std::vector<uint32_t>{0}, bitmap.GetLevelOffsets());
    // The first and third byte of each pixel trade places, so 1, 2, 3, 4 becomes 3, 2, 1, 4. The
    // rows keep the file's order because a BMP already stores its bottom row first, which is the
    // order the PNG and JPEG decoders produce by flipping.
    EXPECT_EQ((Bytes{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}), PixelsOf(bitmap));
  }
}

TEST(KxDecodeBMP, StatusOfEachKindOfRefusal) {
  const Bytes pixel = {1, 2, 3, 4};
  // The headers take 54 bytes, so this is one byte too short to count as a BMP at all. That makes
  // it UnknownFormat, where a complete header with contents the decoder can't use is Unsupported.
  Bytes short53 = MakeBmp(1, 1, pixel);
  short53.resize(53);
  struct Case {
    const char* name;
    Bytes data;
    eKxImageStatus status;
  } cases[] = {
      {"53 bytes starting BM", short53, eKxImageStatus_UnknownFormat},
      {"24 bits a pixel", MakeBmp(1, 1, {1, 2, 3, 0}, 24), eKxImageStatus_Unsupported},
      {"two planes", MakeBmp(1, 1, pixel, 32, 0, 2), eKxImageStatus_Unsupported},
      {"run-length compression", MakeBmp(1, 1, pixel, 32, 1), eKxImageStatus_Unsupported},
  };
  for (const Case& c : cases) {
    // Through KxDecodeImage: an unsupported BMP is not passed on.
    EXPECT_EQ(c.status, KxDecodeBMP(ToArray(c.data), uint32_t(c.data.size())).first) << c.name;
    // The chain has to repeat the decoder's own answer. If it went on after Unsupported, the
    // status here would be that of a later step.
    EXPECT_EQ(c.status, Decode(c.data).first) << c.name;
    EXPECT_FALSE(Decode(c.data).second) << c.name;
  }
}

TEST(KxDecodeBMP, ImageSizeFieldDoesNotLimitThePixels) {
  // The image-size field may be 0 for plain files; the pixels are read from
  // the data, and the bitmap always holds every one of them.
  Bytes bmp = MakeBmp(1, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  PutLE32(bmp, 34, 0);
  const KxImageResult result = Decode(bmp);
  ASSERT_EQ(eKxImageStatus_Success, result.first);
  EXPECT_EQ((Bytes{3, 2, 1, 4, 7, 6, 5, 8}), PixelsOf(*result.second));
}

TEST(KxEncodeBMP, OneRgbPixelGivesFiftyEightBytes) {
  const uint8_t rgb[3] = {10, 20, 30};
  const auto [status, bytes, count] = KxEncodeBMP(KxBitmap(rgb, 3, 1, 1, eColorFormat_RGB, {0}));
  ASSERT_EQ(eKxImageStatus_Success, status);
  ASSERT_EQ(58u, count);
  // The whole file is compared, so every header byte not set below must be 0. The size is 54 bytes
  // of headers plus one 4-byte pixel: RGB input is widened to 32 bits.
  Bytes expected(58, 0);
  expected[0] = 'B';
  expected[1] = 'M';
  PutLE32(expected, 2, 58);
  PutLE32(expected, 10, 54);
  PutLE32(expected, 14, 40);
  PutLE32(expected, 18, 1);
  PutLE32(expected, 22, 1);
  expected[26] = 1;
  expected[28] = 32;
  PutLE32(expected, 34, 4);
  // The pixel 10, 20, 30 is written in the order B, G, R, and the alpha that RGB lacks is filled
  // in as 255.
  expected[54] = 30;
  expected[55] = 20;
  expected[56] = 10;
  expected[57] = 255;
  EXPECT_EQ(expected, Bytes(bytes.get(), bytes.get() + count));
}

TEST(KxEncodeBMP, RoundTripsRgbaAndRefusesOtherFormats) {
  // The 24 bytes run from 1 to 24, so each pixel has its own alpha and a lost alpha, swapped
  // channel or flipped row would break the comparison below.
  const Bytes rgba = Iota(3 * 2 * 4, 1);
  const KxBitmap bitmap(rgba.data(), uint32_t(rgba.size()), 3, 2, eColorFormat_RGBA, {0});
  const auto [status, bytes, count] = KxEncodeBMP(bitmap);
  ASSERT_EQ(eKxImageStatus_Success, status);
  // The encoder's array and count go to the chain unchanged, which also proves that its headers
  // are recognised.
  const KxImageResult decoded = KxDecodeImage(bytes, count, false);
  ASSERT_EQ(eKxImageStatus_Success, decoded.first);
  EXPECT_EQ(rgba, PixelsOf(*decoded.second));

  const uint8_t grey[1] = {7};
  // A refusal gives a null array and a count of 0, so callers must look at the status before they
  // use the bytes.
  const auto [greyStatus, greyBytes, greyCount] = KxEncodeBMP(KxBitmap(grey, 1, 1, 1, eColorFormat_Alpha8, {0}));
  EXPECT_EQ(eKxImageStatus_UnknownFormat, greyStatus);
  EXPECT_FALSE(greyBytes);
  EXPECT_EQ(0u, greyCount);
}

// --- DDS ---

TEST(KxDecodeDDS, DxtFormatsAndTheirMipChain) {
  // 6 x 10 DXT1 with 3 levels: 2 x 3 blocks, then 3 x 5 pixels (1 x 2 blocks), then 1 x 2 (1 x 1).
  const Bytes dxt1 = MakeDds("DXT1", 6, 10, 3, 8 * 6 + 8 * 2 + 8);
  const KxImageResult result = Decode(dxt1);
  ASSERT_EQ(eKxImageStatus_Success, result.first);
  const KxBitmap& bitmap = *result.second;
  EXPECT_EQ(eColorFormat_DXT1_RGB, bitmap.GetFormat());
  EXPECT_EQ(6u, bitmap.GetWidth());
  EXPECT_EQ(10u, bitmap.GetHeight());
  // The bitmap holds the whole file, 128 bytes of header included, which is why the level offsets
  // start at 128 and not at 0. The three levels take 48 + 16 + 8 = 72 bytes, so the last one ends
  // at 200.
  EXPECT_EQ(dxt1.size(), bitmap.GetSize());
  EXPECT_EQ((std::vector<uint32_t>{128, 128 + 48, 128 + 48 + 16}), bitmap.GetLevelOffsets());

  // The input array is shared, not copied.
  const KxByteArray input = ToArray(dxt1);
  // Equal pointers mean that a later write to the input array would change the decoded bitmap too.
  EXPECT_EQ(input.get(), KxDecodeDDS(input, uint32_t(dxt1.size())).second->GetPixels().get());

  const Bytes dxt3 = MakeDds("DXT3", 4, 4, 1, 16);
  EXPECT_EQ(eColorFormat_DXT3, Decode(dxt3).second->GetFormat());
  // DXT5 blocks take 16 bytes. The 8 x 4 level has two of them, so the next level starts at 128 +
  // 32 = 160; that one is 4 x 2 pixels but still fills a whole block.
  const Bytes dxt5 = MakeDds("DXT5", 8, 4, 2, 32 + 16);
  const KxImageResult five = Decode(dxt5);
  EXPECT_EQ(eColorFormat_DXT5, five.second->GetFormat());
  EXPECT_EQ((std::vector<uint32_t>{128, 160}), five.second->GetLevelOffsets());

  // No levels at all gives an empty offset list.
  EXPECT_TRUE(Decode(MakeDds("DXT1", 4, 4, 0, 0)).second->GetLevelOffsets().empty());
}

TEST(KxDecodeDDS, WithoutFourCCIsPassedOnOtherFourCCIsUnsupported) {
  // The last argument leaves out the flag that says the FourCC is valid, so the text DXT1 in the
  // header must not count. A FourCC that is flagged but not handled, as in the last check, ends
  // the chain with Unsupported instead.
  const Bytes noFlag = MakeDds("DXT1", 4, 4, 1, 8, false);
  EXPECT_EQ(eKxImageStatus_UnknownFormat, KxDecodeDDS(ToArray(noFlag), uint32_t(noFlag.size())).first);
  EXPECT_EQ(eKxImageStatus_UnknownFormat, Decode(noFlag).first);
  EXPECT_EQ(eKxImageStatus_Unsupported, Decode(MakeDds("ATI2", 4, 4, 1, 16)).first);
}

// --- PVR ---

TEST(KxDecodePVRTC, FormatFromBitsAndAlphaMask) {
  // The alpha mask only has to differ from 0 to select an RGBA format: 1 works as well as
  // 0xFF000000. The format number alone decides between 2 and 4 bits a pixel.
  struct Case {
    uint8_t pvrFormat;
    uint32_t alphaMask;
    eColorFormat format;
  } cases[] = {
      {25, 0, eColorFormat_PVRTC_RGB_4BPP},
      {25, 0xFF000000u, eColorFormat_PVRTC_RGBA_4BPP},
      {24, 0, eColorFormat_PVRTC_RGB_2BPP},
      {24, 1, eColorFormat_PVRTC_RGBA_2BPP},
  };
  for (const Case& c : cases) {
    const KxImageResult result = Decode(MakePvr(8, 8, c.pvrFormat, 32, c.alphaMask, 32));
    ASSERT_EQ(eKxImageStatus_Success, result.first) << int(c.pvrFormat);
    EXPECT_EQ(c.format, result.second->GetFormat()) << int(c.pvrFormat);
  }
  // An unlisted format number is UnknownFormat and not Unsupported, so the data is still offered
  // to the rest of the chain.
  EXPECT_EQ(eKxImageStatus_UnknownFormat, Decode(MakePvr(8, 8, 13, 32, 0, 32)).first);
}

TEST(KxDecodePVRTC, LevelsSpanAtLeastTwoByTwoBlocks) {
  // 2 bpp 8 x 8: every level is 2 x 2 blocks of 8 bytes, down to 1 x 1.
  const Bytes pvr = MakePvr(8, 8, 24, 4 * 32, 0, 4 * 32);
  const KxImageResult result = Decode(pvr);
  ASSERT_EQ(eKxImageStatus_Success, result.first);
  // The header takes 52 bytes and each of the levels 8, 4, 2 and 1 pixels wide takes 32, so the
  // offsets grow by 32 and the last level ends at 180, the size of the file.
  EXPECT_EQ((std::vector<uint32_t>{52, 84, 116, 148}), result.second->GetLevelOffsets());
  EXPECT_EQ(8u, result.second->GetWidth());
  EXPECT_EQ(pvr.size(), result.second->GetSize());

  // 4 bpp 16 x 8: 4 x 2 blocks (64 bytes), then 2 x 2 (32).
  const KxImageResult four = Decode(MakePvr(16, 8, 25, 96, 0, 96));
  ASSERT_EQ(eKxImageStatus_Success, four.first);
  // The second level is 8 x 4 pixels, which is 2 x 1 blocks, raised to 2 x 2. It runs from 52 + 64
  // = 116 to 148.
  EXPECT_EQ((std::vector<uint32_t>{52, 116}), four.second->GetLevelOffsets());
}

// --- PNG ---

TEST(KxDecodePNG, FormatOfEachColourType) {
  // The other specs are copied from this one and so stay 2 x 1, which the loop below relies on
  // when it checks width and height.
  PngImageSpec grey;
  grey.width = 2;
  grey.height = 1;
  grey.colorType = PNG_COLOR_TYPE_GRAY;
  grey.rows = {10, 200};

  PngImageSpec rgb = grey;
  rgb.colorType = PNG_COLOR_TYPE_RGB;
  rgb.rows = {1, 2, 3, 4, 5, 6};

  // The indices name entry 1 before entry 0, so the expected pixels start with 20, 21, 22 and
  // alpha 88. A decoder that copied the palette in order would fail.
  PngImageSpec palette = grey;
  palette.colorType = PNG_COLOR_TYPE_PALETTE;
  palette.rows = {1, 0};
  palette.palette = {10, 11, 12, 20, 21, 22};
  palette.transparency = {77, 88};

  PngImageSpec greyAlpha = grey;
  greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
  greyAlpha.rows = {1, 2, 3, 4};

  PngImageSpec rgba = grey;
  rgba.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba.rows = {1, 2, 3, 4, 5, 6, 7, 8};

  PngImageSpec greyKey = grey;  // tRNS key on grey: 200 becomes transparent
  greyKey.transparency = {0, 200};

  // 0x1C is 00 01 11 00 in bits. The padding is not all zero, so reading it as samples would show.
  // Sample 1 of at most 3 scales to 255 / 3 = 85.
  PngImageSpec twoBit = grey;
  twoBit.bitDepth = 2;
  twoBit.rows = {0x1C};  // samples 0 and 1, padding after

  PngImageSpec grey16 = grey;
  grey16.bitDepth = 16;
  grey16.rows = {0x12, 0x34, 0xAB, 0xCD};

  PngImageSpec rgb16 = rgb;
  rgb16.bitDepth = 16;
  rgb16.rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

  // Interlacing puts the two pixels in different passes, so the row is complete only after all
  // passes have been read.
  PngImageSpec rgbInterlaced = rgb;
  rgbInterlaced.interlaced = true;

  struct Case {
    const char* name;
    PngImageSpec spec;
    bool force;
    eColorFormat format;
    Bytes pixels;
  } cases[] = {
      {"grey", grey, false, eColorFormat_Alpha8, {10, 200}},
      {"grey to RGB", grey, true, eColorFormat_RGB, {10, 10, 10, 200, 200, 200}},
      {"RGB gets opaque alpha", rgb, false, eColorFormat_RGBA, {1, 2, 3, 255, 4, 5, 6, 255}},
      {"16-bit RGB gets opaque 16-bit alpha", rgb16, false, eColorFormat_RGBA,
       {1, 2, 3, 4, 5, 6, 255, 255, 7, 8, 9, 10, 11, 12, 255, 255}},
      {"interlaced RGB", rgbInterlaced, false, eColorFormat_RGBA, {1, 2, 3, 255, 4, 5, 6, 255}},
      {"palette with transparency", palette, false, eColorFormat_RGBA, {20, 21, 22, 88, 10, 11, 12, 77}},
      {"grey and alpha", greyAlpha, false, eColorFormat_LuminanceAlpha, {1, 2, 3, 4}},
      {"grey with key", greyKey, false, eColorFormat_LuminanceAlpha, {10, 255, 200, 0}},
      {"RGBA", rgba, false, eColorFormat_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"2-bit grey", twoBit, false, eColorFormat_Alpha8, {0, 85}},
      {"16-bit grey stays 16 bits", grey16, false, eColorFormat_Alpha8, {0x12, 0x34, 0xAB, 0xCD}},
      {"16-bit grey to RGB is 8 bits", grey16, true, eColorFormat_RGB, {0x12, 0x12, 0x12, 0xAB, 0xAB, 0xAB}},
  };
  for (const Case& c : cases) {
    const KxImageResult result = Decode(MakePng(c.spec), c.force);
    ASSERT_EQ(eKxImageStatus_Success, result.first) << c.name;
    EXPECT_EQ(c.format, result.second->GetFormat()) << c.name;
    EXPECT_EQ(2u, result.second->GetWidth()) << c.name;
    EXPECT_EQ(1u, result.second->GetHeight()) << c.name;
    // This compares the length as well. The format doesn't tell the depth: 16-bit RGB comes out as
    // eColorFormat_RGBA with 8 bytes a pixel, 16 in all, where 8-bit RGB gives 8 in all under the
    // same format.
    EXPECT_EQ(c.pixels, PixelsOf(*result.second)) << c.name;
    EXPECT_EQ(std::vector<uint32_t>{0}, result.second->GetLevelOffsets()) << c.name;
  }
}

TEST(KxDecodePNG, BottomRowFirst) {
  PngImageSpec spec;
  spec.width = 2;
  spec.height = 3;
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  spec.rows = {1, 2, 3, 4, 5, 6};
  const KxImageResult result = Decode(MakePng(spec));
  ASSERT_EQ(eKxImageStatus_Success, result.first);
  EXPECT_EQ((Bytes{5, 6, 3, 4, 1, 2}), PixelsOf(*result.second));
}

TEST(KxDecodePNG, GarbageAfterTheSignatureFails) {
  Bytes bytes = MakePng(PngImageSpec{1, 1, PNG_COLOR_TYPE_GRAY, 8, {9}, {}, {}, false});
  // Starting at 8 keeps the PNG signature, so the PNG decoder takes the data and its failure is
  // DecodeFailed, not UnknownFormat.
  for (size_t i = 8; i < bytes.size(); ++i) {
    bytes[i] = uint8_t(i * 37);
  }
  EXPECT_EQ(eKxImageStatus_DecodeFailed, Decode(bytes).first);
}

// --- JPEG ---

TEST(KxDecodeJPG, ComponentsGiveTheFormatBottomRowFirst) {
  // Rows of flat grey far apart, 8 pixels wide, 3 high.
  Bytes grey(8 * 3);
  for (size_t i = 0; i < grey.size(); ++i) {
    grey[i] = uint8_t(i / 8 == 0 ? 20 : i / 8 == 1 ? 128 : 235);
  }
  // JPEG is lossy, so the rows are compared within 12. They lie more than 100 apart, so a wrong
  // row order can't pass.
  const KxImageResult result = Decode(MakeJpeg(8, 3, 1, grey, 100));
  ASSERT_EQ(eKxImageStatus_Success, result.first);
  const KxBitmap& bitmap = *result.second;
  EXPECT_EQ(eColorFormat_Alpha8, bitmap.GetFormat());
  EXPECT_EQ(8u, bitmap.GetWidth());
  EXPECT_EQ(3u, bitmap.GetHeight());
  // Asserted, not just expected, because the reads below reach byte 16.
  ASSERT_EQ(24u, bitmap.GetSize());
  EXPECT_NEAR(235, bitmap.GetPixels()[0], 12);  // memory row 0: the file's last row
  EXPECT_NEAR(128, bitmap.GetPixels()[8], 12);
  EXPECT_NEAR(20, bitmap.GetPixels()[16], 12);  // the file's first row at memory row 2

  Bytes rgb(16 * 16 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 200;
    rgb[i + 1] = 100;
    rgb[i + 2] = 50;
  }
  const KxImageResult colour = Decode(MakeJpeg(16, 16, 3, rgb));
  ASSERT_EQ(eKxImageStatus_Success, colour.first);
  EXPECT_EQ(eColorFormat_RGB, colour.second->GetFormat());
  EXPECT_EQ(16u * 16u * 3u, colour.second->GetSize());
  EXPECT_NEAR(200, colour.second->GetPixels()[0], 6);
  EXPECT_NEAR(100, colour.second->GetPixels()[1], 6);
  EXPECT_NEAR(50, colour.second->GetPixels()[2], 6);

  const KxImageResult cmyk = Decode(MakeJpeg(8, 8, 4, Bytes(8 * 8 * 4, 90)));
  ASSERT_EQ(eKxImageStatus_Success, cmyk.first);
  EXPECT_EQ(eColorFormat_RGBA, cmyk.second->GetFormat());
}

TEST(KxDecodeJPG, TruncatedFileStillDecodes) {
  Bytes rgb(64 * 64 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = uint8_t(i * 7);
  }
  Bytes jpeg = MakeJpeg(64, 64, 3, rgb);
  // The header with the image size survives the cut, so the bitmap has its full size and the
  // missing part is filled in. Success from a JPEG therefore doesn't prove that the file was
  // complete, whereas a cut PNG fails.
  jpeg.resize(jpeg.size() / 2);
  const KxImageResult result = Decode(jpeg);
  ASSERT_EQ(eKxImageStatus_Success, result.first);
  EXPECT_EQ(64u, result.second->GetWidth());
  EXPECT_EQ(64u * 64u * 3u, result.second->GetSize());
}

// --- The chain ---

TEST(KxDecodeImage, UnknownDataIsNotThisFormat) {
  // The one-byte inputs begin like BMP and JPEG but stop before the second signature byte, and the
  // 200 bytes of 0x42 are long enough for a BMP header but read BB, not BM.
  const Bytes cases[] = {{}, {'B'}, {0xFF}, {'G', 'I', 'F', '8', '9', 'a', 0, 0}, Bytes(200, 0x42)};
  for (const Bytes& bytes : cases) {
    const KxImageResult result = Decode(bytes);
    EXPECT_EQ(eKxImageStatus_UnknownFormat, result.first) << bytes.size();
    EXPECT_FALSE(result.second);
  }
  // With a size of 0 the null array must never be read.
  EXPECT_EQ(eKxImageStatus_UnknownFormat, KxDecodeImage(nullptr, 0, false).first);
}
