// Damaged, truncated and lying inputs for every decoder: each must answer
// with a status (or a bitmap that holds what it claims), never read or write
// outside a buffer. Run under AddressSanitizer to see the "never".
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>

#include "RenderEngine/Gpu/KxImage.h"
#include "support/ImageFixtures.h"

using namespace Kx::Graphics;
using namespace Kx::Test;

namespace {

KxImageResult Decode(const Bytes& bytes) {
  // An exact-size copy, so that any read past the end is caught.
  return KxDecodeImage(ToArray(bytes), uint32_t(bytes.size()), false);
}

// A decoded bitmap must hold what it claims: every pixel, or every level
// inside its array.
void ExpectSound(const KxBitmap& bitmap, const std::string& name) {
  if (IsCompressedFormat(bitmap.GetFormat())) {
    std::vector<std::vector<uint8_t>> levels;
    EXPECT_TRUE(bitmap.FillSub(levels, 0, 0, 0, 0)) << name;
  } else {
    EXPECT_TRUE(bitmap.HoldsPixels()) << name;
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; i < bitmap.GetSize(); ++i) {
      sink = sink + bitmap.GetPixels()[i];
    }
  }
}

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A PNG whose header claims width x height; its data stays that of a 1 x 1 image.
Bytes PngClaiming(uint32_t width, uint32_t height, int colorType) {
  PngImageSpec spec;
  spec.width = 1;
  spec.height = 1;
  spec.colorType = colorType;
  spec.rows = Bytes(colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3 : 1, 200);
  Bytes png = MakePng(spec);
  const size_t ihdr = 8;  // length, "IHDR", 13 bytes of data, CRC
  EXPECT_EQ(13u, BigEndian32(&png[ihdr]));
  for (int i = 0; i < 4; ++i) {
    png[ihdr + 8 + i] = uint8_t(width >> (24 - 8 * i));
    png[ihdr + 12 + i] = uint8_t(height >> (24 - 8 * i));
  }
  const uint32_t crc = uint32_t(crc32(0, &png[ihdr + 4], 17));
  for (int i = 0; i < 4; ++i) {
    png[ihdr + 21 + i] = uint8_t(crc >> (24 - 8 * i));
  }
  return png;
}

// A JPEG of that many components whose frame header claims width x height.
Bytes JpegClaiming(uint16_t width, uint16_t height, int components = 3) {
  Bytes jpeg = MakeJpeg(8, 8, components, Bytes(8 * 8 * components, 100));
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = uint8_t(height >> 8);
      jpeg[i + 6] = uint8_t(height);
      jpeg[i + 7] = uint8_t(width >> 8);
      jpeg[i + 8] = uint8_t(width);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

void PutBE32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes.push_back(uint8_t(value >> (24 - 8 * i)));
  }
}

// A 640 x 480 PNG header followed by one text chunk that declares `declared`
// bytes and holds a few: 226 bytes in all.
Bytes PngWithTextChunkClaiming(uint32_t declared) {
  Bytes png = PngClaiming(640, 480, PNG_COLOR_TYPE_RGB);
  png.resize(8 + 25);  // signature and header chunk
  PutBE32(png, declared);
  const Bytes text = {'t', 'E', 'X', 't'};
  png.insert(png.end(), text.begin(), text.end());
  png.resize(226, 'a');
  return png;
}

#if defined(__SANITIZE_ADDRESS__)
// The largest block allocated since the last reset, seen through the
// sanitizer's allocation hooks: the libraries' own allocations count too.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                          void (*)(const volatile void*));
std::atomic<size_t> s_largestAllocation{0};

void OnAllocation(const volatile void*, size_t size) {
  size_t largest = s_largestAllocation.load();
  while (size > largest && !s_largestAllocation.compare_exchange_weak(largest, size)) {
  }
}
void OnRelease(const volatile void*) {}

bool ResetLargestAllocation() {
  static const bool s_installed = __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnRelease) != 0;
  s_largestAllocation = 0;
  return s_installed;
}
#endif

Bytes WithLE32(Bytes bytes, size_t at, uint32_t value) {
  PutLE32(bytes, at, value);
  return bytes;
}

Bytes Cut(Bytes bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

struct Fixture {
  const char* name;
  Bytes bytes;
};

std::vector<Fixture> ValidFixtures() {
  Bytes rgb(16 * 16 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = uint8_t(i * 13);
  }
  PngImageSpec palette;
  palette.width = 5;
  palette.height = 3;
  palette.colorType = PNG_COLOR_TYPE_PALETTE;
  palette.rows = {0, 1, 2, 1, 0, 2, 2, 1, 0, 0, 1, 1, 2, 2, 0};
  palette.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  palette.transparency = {10, 20};
  PngImageSpec rgbPng;
  rgbPng.width = 16;
  rgbPng.height = 16;
  rgbPng.colorType = PNG_COLOR_TYPE_RGB;
  rgbPng.rows = rgb;
  rgbPng.interlaced = true;
  return {
      {"BMP", MakeBmp(3, 2, Bytes(24, 7))},
      {"DDS", MakeDds("DXT5", 8, 8, 4, 64 + 16 + 16 + 16)},
      {"PVR", MakePvr(8, 8, 25, 3 * 32, 1, 3 * 32)},
      {"PNG palette", MakePng(palette)},
      {"PNG interlaced", MakePng(rgbPng)},
      {"JPEG", MakeJpeg(16, 16, 3, rgb)},
  };
}

}  // namespace

TEST(KxImageHostileInput, HeadersThatLie) {
  const Bytes bmp = MakeBmp(2, 2, Bytes(16, 1));
  const Bytes dds = MakeDds("DXT1", 8, 8, 1, 32);
  const Bytes pvr = MakePvr(8, 8, 25, 32, 0, 32);
  struct Case {
    const char* name;
    Bytes data;
    eKxImageStatus status;
  } cases[] = {
      // 4 x 65536 x 65536 wraps to 0 in 32 bits.
      {"BMP 65536 x 65536", WithLE32(WithLE32(bmp, 18, 0x10000), 22, 0x10000), eKxImageStatus_Unsupported},
      {"BMP wider than its data", WithLE32(bmp, 18, 3), eKxImageStatus_Unsupported},
      {"BMP pixels offset past the end", WithLE32(bmp, 10, 60), eKxImageStatus_Unsupported},
      {"BMP pixels offset near 2^32", WithLE32(bmp, 10, 0xFFFFFFF0u), eKxImageStatus_Unsupported},
      {"BMP top-down (negative height)", WithLE32(bmp, 22, uint32_t(-2)), eKxImageStatus_Unsupported},
      {"BMP cut in its pixels", Cut(bmp, 60), eKxImageStatus_Unsupported},
      {"DDS cut in its header", Cut(dds, 100), eKxImageStatus_Unsupported},
      {"DDS magic only", Cut(dds, 4), eKxImageStatus_Unsupported},
      {"DDS more levels than data", WithLE32(dds, 28, 4), eKxImageStatus_Unsupported},
      {"DDS 2^32 - 1 levels", WithLE32(dds, 28, 0xFFFFFFFFu), eKxImageStatus_Unsupported},
      {"DDS wider than its data", WithLE32(dds, 16, 0xFFFFFFFFu), eKxImageStatus_Unsupported},
      {"DDS cut in its level", Cut(dds, 150), eKxImageStatus_Unsupported},
      {"PVR data size past the end", WithLE32(pvr, 20, 64), eKxImageStatus_Unsupported},
      {"PVR data size near 2^32", WithLE32(pvr, 20, 0xFFFFFFF0u), eKxImageStatus_Unsupported},
      {"PVR level wider than its data", WithLE32(pvr, 8, 64), eKxImageStatus_Unsupported},
      {"PVR cut in its header", Cut(pvr, 50), eKxImageStatus_Unsupported},
      // Height x row bytes and components x width x height pass 2^32.
      {"PNG 65500 x 65500 RGBA", PngClaiming(65500, 65500, PNG_COLOR_TYPE_RGB_ALPHA), eKxImageStatus_Unsupported},
      {"PNG claiming 3 x 3", PngClaiming(3, 3, PNG_COLOR_TYPE_GRAY), eKxImageStatus_DecodeFailed},
      {"JPEG 65500 x 65500 RGB", JpegClaiming(65500, 65500), eKxImageStatus_Unsupported},
      {"JPEG signature only", {0xFF, 0xD8}, eKxImageStatus_OutOfMemory},
      // Past the decoders' bounds on a side or on the decoded bytes.
      {"BMP 8193 wide", WithLE32(bmp, 18, 8193), eKxImageStatus_Unsupported},
      {"BMP 4097 x 4096", WithLE32(WithLE32(bmp, 18, 4097), 22, 4096), eKxImageStatus_Unsupported},
      {"DDS 8193 high", WithLE32(dds, 12, 8193), eKxImageStatus_Unsupported},
      {"DDS 4096 x 4097", WithLE32(WithLE32(dds, 16, 4096), 12, 4097), eKxImageStatus_Unsupported},
      {"PVR 8193 wide", WithLE32(pvr, 8, 8193), eKxImageStatus_Unsupported},
      {"PNG 8193 x 1", PngClaiming(8193, 1, PNG_COLOR_TYPE_GRAY), eKxImageStatus_Unsupported},
      {"PNG 1 x 8193", PngClaiming(1, 8193, PNG_COLOR_TYPE_GRAY), eKxImageStatus_Unsupported},
      // Within the bounds as grey, past them once expanded to RGBA.
      {"PNG 4097 x 4096 RGBA", PngClaiming(4097, 4096, PNG_COLOR_TYPE_RGB_ALPHA), eKxImageStatus_Unsupported},
      {"JPEG 8193 x 1", JpegClaiming(8193, 1, 1), eKxImageStatus_Unsupported},
      {"JPEG 4800 x 4800 RGB", JpegClaiming(4800, 4800), eKxImageStatus_Unsupported},
  };
  for (const Case& c : cases) {
    const KxImageResult result = Decode(c.data);
    EXPECT_EQ(c.status, result.first) << c.name;
    EXPECT_FALSE(result.second) << c.name;
  }
}

TEST(KxImageHostileInput, DecompressionBombsAreRefusedBeforeTheyAllocate) {
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      // One component: 21553 x 17496 passes the 32-bit size check, and the
      // missing data would be filled in.
      {"JPEG of 1.1 GB", JpegClaiming(21553, 17496, 1)},
      {"PNG with a 640 MiB text chunk", PngWithTextChunkClaiming(0x28000000)},
  };
  for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    ASSERT_TRUE(ResetLargestAllocation());
#endif
    const KxImageResult result = Decode(c.data);
    EXPECT_EQ(eKxImageStatus_Unsupported, result.first) << c.name;
    EXPECT_FALSE(result.second) << c.name;
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(s_largestAllocation.load(), size_t(8) << 20) << c.name;
#endif
  }
}

TEST(KxImageHostileInput, ScansRepeatedPastTheBudgetAreRefused) {
  // The last scan of a blank progressive image: a few bytes of end-of-band
  // runs that visit every pixel, repeated until 2048 x 2048 pixels times the
  // scans pass 32 scans of 4096 x 4096.
  const Bytes jpeg = MakeJpeg(2048, 2048, 1, Bytes(size_t(2048) * 2048, 128), 75, true);
  ASSERT_EQ(eKxImageStatus_Success, Decode(jpeg).first);
  size_t lastScan = 0;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) lastScan = i;
  }
  const Bytes scan(jpeg.begin() + long(lastScan), jpeg.end() - 2);
  Bytes repeated(jpeg.begin(), jpeg.end() - 2);
  for (int i = 0; i < 130; ++i) repeated.insert(repeated.end(), scan.begin(), scan.end());
  repeated.insert(repeated.end(), {0xFF, 0xD9});
  const KxImageResult result = Decode(repeated);
  EXPECT_EQ(eKxImageStatus_Unsupported, result.first);
  EXPECT_FALSE(result.second);
}

TEST(KxImageHostileInput, ImagesAtTheBoundsStillDecode) {
  PngImageSpec wide;
  wide.width = 8192;
  wide.height = 1;
  wide.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  wide.bitDepth = 16;
  wide.rows = Bytes(8192 * 8, 3);
  PngImageSpec square;
  square.width = square.height = 4096;
  square.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  square.rows = Bytes(size_t(4096) * 4096 * 4, 9);  // 64 MiB exactly
  struct Case {
    const char* name;
    Bytes data;
    uint32_t width, height;
  } cases[] = {
      {"PNG 8192 x 1 RGBA 16 bits", MakePng(wide), 8192, 1},
      {"PNG 4096 x 4096 RGBA", MakePng(square), 4096, 4096},
      {"JPEG 4096 x 4096 grey", MakeJpeg(4096, 4096, 1, Bytes(size_t(4096) * 4096, 50), 50), 4096, 4096},
      {"DDS 8192 x 4", MakeDds("DXT1", 8192, 4, 1, 8 * 2048), 8192, 4},
  };
  for (const Case& c : cases) {
    const KxImageResult result = Decode(c.data);
    ASSERT_EQ(eKxImageStatus_Success, result.first) << c.name;
    EXPECT_EQ(c.width, result.second->GetWidth()) << c.name;
    EXPECT_EQ(c.height, result.second->GetHeight()) << c.name;
  }
}

TEST(KxImageHostileInput, EveryTruncationAnswersSoundly) {
  for (const Fixture& fixture : ValidFixtures()) {
    const KxImageResult whole = Decode(fixture.bytes);
    ASSERT_EQ(eKxImageStatus_Success, whole.first) << fixture.name;
    ExpectSound(*whole.second, fixture.name);
    for (size_t length = 0; length < fixture.bytes.size(); ++length) {
      const std::string name = std::string(fixture.name) + " cut at " + std::to_string(length);
      const KxImageResult result = Decode(Cut(fixture.bytes, length));
      if (result.first == eKxImageStatus_Success) {
        ExpectSound(*result.second, name);
      } else {
        EXPECT_FALSE(result.second) << name;
      }
    }
  }
}

TEST(KxImageHostileInput, TruncatedFilesGiveTheirFormatsAnswer) {
  for (const Fixture& fixture : ValidFixtures()) {
    const Bytes cut = Cut(fixture.bytes, fixture.bytes.size() * 3 / 4);
    const eKxImageStatus status = Decode(cut).first;
    const std::string name = fixture.name;
    if (name == "JPEG") {
      EXPECT_EQ(eKxImageStatus_Success, status);  // the rest is filled in
    } else if (name.rfind("PNG", 0) == 0) {
      EXPECT_EQ(eKxImageStatus_DecodeFailed, status) << name;
    } else {
      EXPECT_EQ(eKxImageStatus_Unsupported, status) << name;
    }
  }
}

TEST(KxImageHostileInput, EveryCorruptedByteAnswersSoundly) {
  std::set<int> statuses;
  for (const Fixture& fixture : ValidFixtures()) {
    for (size_t at = 0; at < fixture.bytes.size(); ++at) {
      for (uint8_t value : {uint8_t(fixture.bytes[at] ^ 0xFF), uint8_t(0xFF), uint8_t(0)}) {
        Bytes bytes = fixture.bytes;
        bytes[at] = value;
        const std::string name = std::string(fixture.name) + " byte " + std::to_string(at) + " = " +
                                 std::to_string(value);
        const KxImageResult result = Decode(bytes);
        statuses.insert(result.first);
        if (result.first == eKxImageStatus_Success) {
          ExpectSound(*result.second, name);
        } else {
          EXPECT_FALSE(result.second) << name;
        }
      }
    }
  }
  EXPECT_TRUE(statuses.count(eKxImageStatus_DecodeFailed));  // the sweep reached the libraries' errors
}
