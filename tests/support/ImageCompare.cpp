/*
 * Compares rendered pictures with stored references or with each other, and checks rectangles for
 * a flat colour. Pictures are turned to top-down rows on the way in, from the render target and
 * from the decoder alike, so that coordinates agree in every comparison. Two kinds of verdict
 * exist: one allows a share of pixels to be off, the other allows small differences but only where
 * the expected picture has an edge. When either fails on content, the pictures and a difference
 * image are written to the test output folder and named in the failure.
 */
#include "support/ImageCompare.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxImage.h"
#include "headless/HeadlessRenderTarget.h"
#include "support/ProjectFolders.h"

namespace Kx {
namespace Test {

std::string ReferenceFolder() { return Kx::Test::SourceFolder() + "/tests/data/render"; }

std::string TestOutputFolder() { return Kx::Test::BuildFolder() + "/test-output"; }

Tools::RgbaImage ReadBack(Headless::HeadlessRenderTarget& target) {
  return Tools::FromBottomUp(static_cast<uint32_t>(target.GetWidth()), static_cast<uint32_t>(target.GetHeight()),
                             target.ReadRGBA());
}

namespace {

// The tolerance is inclusive and applies to each channel alone: with tolerance 3, 100 against 103
// matches and 100 against 104 differs. With channels = 3 alpha is ignored.
bool Differs(const uint8_t* a, const uint8_t* b, int tolerance, int channels = 4) {
  for (int c = 0; c < channels; ++c) {
    if (std::abs(int(a[c]) - int(b[c])) > tolerance) return true;
  }
  return false;
}

// Drops folders and the last extension, so "roads" and "roads.png" name the same reference; in a
// name such as "v1.2" the part after the dot is lost too.
std::string Stem(const std::string& name) { return std::filesystem::path(name).stem().string(); }

// Fails the test when the two pictures differ in size.
bool SameSize(const Tools::RgbaImage& image, const Tools::RgbaImage& expected, const std::string& name) {
  if (expected.width == image.width && expected.height == image.height) return true;
  ADD_FAILURE() << name << " is " << expected.width << " x " << expected.height << ", the image " << image.width
                << " x " << image.height;
  return false;
}

// The reference through the engine's own decoder; false with the reason.
bool ReadReference(const std::string& path, Tools::RgbaImage& image, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "no reference picture " + path;
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  KxByteArray data(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), data.get());
  const KxImageResult decoded = KxDecodePNG(data, static_cast<uint32_t>(bytes.size()), false);
  const KxBitmap* bitmap = decoded.second.get();
  if (decoded.first != eKxImageStatus_Success || !bitmap) {
    error = path + " does not decode: status " + std::to_string(decoded.first);
    return false;
  }
  // Widened before multiplying, so that the product is not computed in 32 bits.
  const size_t size = size_t(bitmap->GetWidth()) * bitmap->GetHeight() * 4;
  if (bitmap->GetFormat() != Graphics::eColorFormat_RGBA || bitmap->GetSize() < size) {
    error = path + " is not an 8-bit RGBA picture";
    return false;
  }
  // The size check above lets a larger pixel buffer through, so only the bytes of the picture
  // itself are copied.
  const std::vector<uint8_t> bottomUp(bitmap->GetPixels().get(), bitmap->GetPixels().get() + size);
  image = Tools::FromBottomUp(bitmap->GetWidth(), bitmap->GetHeight(), bottomUp);
  return true;
}

// The image and its difference picture in the test output folder; their
// paths for the failure message.
std::string WriteMismatch(const Tools::RgbaImage& image, const Tools::RgbaImage& reference, const std::string& stem,
                          int tolerance) {
  const std::filesystem::path folder = TestOutputFolder();
  std::filesystem::create_directories(folder);
  const std::string actual = (folder / (stem + ".actual.png")).string();
  Tools::WriteRgbaPng(actual, image);
  // Starts as a copy of the reference, so that the places that match can show it dimmed behind the
  // marks.
  Tools::RgbaImage difference = reference;
  // Walks the reference's size and reads the image at the same places, so both must have equal
  // sizes; the callers check that first.
  for (uint32_t y = 0; y < reference.height; ++y) {
    for (uint32_t x = 0; x < reference.width; ++x) {
      uint8_t* out = &difference.pixels[(size_t(y) * reference.width + x) * 4];
      if (Differs(image.At(x, y), reference.At(x, y), tolerance)) {
        // Pixels beyond the tolerance turn pure red. The others keep a quarter of their
        // brightness, 200 becoming 50, and alpha is forced opaque so that transparent places show
        // as well.
        out[0] = 255, out[1] = 0, out[2] = 0;
      } else {
        out[0] /= 4, out[1] /= 4, out[2] /= 4;
      }
      out[3] = 255;
    }
  }
  const std::string diff = (folder / (stem + ".diff.png")).string();
  Tools::WriteRgbaPng(diff, difference);
  const std::string expected = (folder / (stem + ".expected.png")).string();
  Tools::WriteRgbaPng(expected, reference);
  return "\n  actual: " + actual + "\n  expected: " + expected + "\n  difference: " + diff;
}

}  // namespace

// Either rewrites the reference or compares with it, never both in one run.
void ExpectMatchesReference(const Tools::RgbaImage& image, const std::string& name, int tolerance,
                            double maxDifferingShare) {
  const std::string stem = Stem(name);
  const std::string path = ReferenceFolder() + "/" + stem + ".png";
  const char* update = std::getenv("VELMARA_UPDATE_REFERENCES");
  // Only the exact value "1" switches to writing. The image then becomes the reference unchecked,
  // and the test fails here only if the file can't be written.
  if (update && std::string(update) == "1") {
    std::string error;
    EXPECT_TRUE(Tools::WriteRgbaPng(path, image, &error)) << error;
    return;
  }
  Tools::RgbaImage expected;
  std::string error;
  if (!ReadReference(path, expected, error)) {
    // A missing or unreadable reference fails the test; it is not created on the fly.
    ADD_FAILURE() << error;
    return;
  }
  ExpectImagesMatch(image, expected, stem + ".png", tolerance, maxDifferingShare);
}

// Cuts out full-height columns row by row. The caller must keep x + width within the image, as
// nothing here checks it: x = 2 and width = 3 of a 10 x 4 image give 3 x 4 pixels, 48 bytes.
Tools::RgbaImage Columns(const Tools::RgbaImage& image, uint32_t x, uint32_t width) {
  Tools::RgbaImage part;
  part.width = width;
  part.height = image.height;
  for (uint32_t row = 0; row < image.height; ++row) {
    const uint8_t* from = image.At(x, row);
    part.pixels.insert(part.pixels.end(), from, from + size_t(width) * 4);
  }
  return part;
}

size_t DifferingPixels(const Tools::RgbaImage& image, const Tools::RgbaImage& expected, int tolerance) {
  // Pictures of different size have no pixels to pair, so the whole image counts as differing: 64
  // x 64 against 64 x 32 gives 4096.
  if (image.width != expected.width || image.height != expected.height) return size_t(image.width) * image.height;
  size_t differing = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      differing += Differs(image.At(x, y), expected.At(x, y), tolerance) ? 1 : 0;
    }
  }
  return differing;
}

// Counts the pixels that were wrong before and are wrong still. A pixel that was right before and
// is wrong now is not counted, so 0 does not mean that the image matches.
size_t StillDifferingPixels(const Tools::RgbaImage& image, const Tools::RgbaImage& before,
                            const Tools::RgbaImage& expected, int tolerance) {
  if (image.width != expected.width || image.height != expected.height || before.width != expected.width ||
      before.height != expected.height)
    return size_t(image.width) * image.height;
  size_t still = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* want = expected.At(x, y);
      still += Differs(before.At(x, y), want, tolerance) && Differs(image.At(x, y), want, tolerance) ? 1 : 0;
    }
  }
  return still;
}

void ExpectImagesMatch(const Tools::RgbaImage& image, const Tools::RgbaImage& expected, const std::string& name,
                       int tolerance, double maxDifferingShare) {
  const std::string stem = Stem(name);
  if (!SameSize(image, expected, name)) return;
  const size_t differing = DifferingPixels(image, expected, tolerance);
  const double share = double(differing) / (double(image.width) * image.height);
  // A share equal to the limit still passes. Of 64 x 64 pixels with a limit of 0.01, 40 differing
  // are 0.98 % and pass, while 41 are 1.001 % and fail.
  if (share > maxDifferingShare) {
    ADD_FAILURE() << differing << " pixels (" << share * 100 << " %) differ from " << name << " by more than "
                  << tolerance << " in a channel; at most " << maxDifferingShare * 100 << " % may."
                  << WriteMismatch(image, expected, stem, tolerance);
  }
}

namespace {

// The largest difference of a channel between two pixels.
int Difference(const uint8_t* a, const uint8_t* b) {
  int most = 0;
  for (int c = 0; c < 4; ++c) most = std::max(most, std::abs(int(a[c]) - int(b[c])));
  return most;
}

// The largest span of a channel over the 5 x 5 pixels around (x, y).
int NeighbourhoodSpan(const Tools::RgbaImage& image, uint32_t x, uint32_t y) {
  int span = 0;
  for (int c = 0; c < 4; ++c) {
    int low = 255, high = 0;
    // The coordinates are unsigned, so the lower bound is tested before subtracting; y - 2 would
    // wrap round at rows 0 and 1. At a corner the window shrinks to 3 x 3.
    for (uint32_t j = y < 2 ? 0 : y - 2; j <= std::min(y + 2, image.height - 1); ++j) {
      for (uint32_t i = x < 2 ? 0 : x - 2; i <= std::min(x + 2, image.width - 1); ++i) {
        low = std::min(low, int(image.At(i, j)[c]));
        high = std::max(high, int(image.At(i, j)[c]));
      }
    }
    // Channels are measured apart and the widest counts, so an edge in alpha alone is an edge too.
    span = std::max(span, high - low);
  }
  return span;
}

}  // namespace

// Accepts a difference only if it is within the tolerance and the expected picture varies enough
// around the pixel, as shifted antialiasing would. One pixel that breaks either rule fails the
// test.
void ExpectSameButAtEdges(const Tools::RgbaImage& image, const Tools::RgbaImage& expected, const std::string& name,
                          int tolerance) {
  if (!SameSize(image, expected, name)) return;
  size_t differing = 0, beyond = 0, flat = 0;
  std::ostringstream first;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const int difference = Difference(image.At(x, y), expected.At(x, y));
      // Equal pixels leave early, which spares them the scan of their neighbourhood.
      if (difference == 0) continue;
      ++differing;
      const bool tooFar = difference > tolerance;
      // The span must reach four times the difference: a difference of 10 needs 40. As a span is
      // at most 255, a difference of 64 or more fails this at any tolerance.
      const bool notAnEdge = NeighbourhoodSpan(expected, x, y) < 4 * difference;
      // A pixel may break both rules and is then counted in both numbers.
      beyond += tooFar;
      flat += notAnEdge;
      // An empty stream means that no offender was noted yet, so the message names the first one
      // in row order.
      if ((tooFar || notAnEdge) && first.tellp() == 0) first << " first at " << x << ", " << y << " by " << difference;
    }
  }
  if (beyond > 0 || flat > 0) {
    // Tolerance 0 marks every differing pixel in the difference picture, including those the rules
    // allow.
    ADD_FAILURE() << differing << " pixels differ from " << name << ": " << beyond << " by more than " << tolerance
                  << " in a channel, " << flat << " away from an edge;" << first.str()
                  << WriteMismatch(image, expected, Stem(name), 0);
  }
}

namespace {

::testing::AssertionResult CheckRect(const Tools::RgbaImage& image, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                     const uint8_t* colour, int channels, int tolerance) {
  // An empty rectangle is refused as well, since with no pixels to check it would pass whatever
  // the image shows.
  if (w == 0 || h == 0 || x + w > image.width || y + h > image.height) {
    return ::testing::AssertionFailure() << "the rectangle " << w << " x " << h << " at " << x << ", " << y
                                         << " is not inside the " << image.width << " x " << image.height
                                         << " image";
  }
  size_t wrong = 0;
  std::ostringstream first;
  for (uint32_t j = y; j < y + h; ++j) {
    for (uint32_t i = x; i < x + w; ++i) {
      const uint8_t* pixel = image.At(i, j);
      if (!Differs(pixel, colour, tolerance, channels)) continue;
      // Counts every wrong pixel but describes only the first, with its alpha even when alpha is
      // not compared.
      if (wrong++ == 0) {
        first << " first at " << i << ", " << j << ": " << int(pixel[0]) << "," << int(pixel[1]) << ","
              << int(pixel[2]) << "," << int(pixel[3]);
      }
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << wrong << " of " << w * h << " pixels are not within " << tolerance << " of ";
  // Lists just the channels compared; an RGB colour has no fourth byte to read.
  for (int c = 0; c < channels; ++c) failure << (c ? "," : "") << int(colour[c]);
  return failure << ";" << first.str();
}

}  // namespace

::testing::AssertionResult RectHasColour(const Tools::RgbaImage& image, uint32_t x, uint32_t y, uint32_t w,
                                         uint32_t h, const std::array<uint8_t, 4>& rgba, int tolerance) {
  return CheckRect(image, x, y, w, h, rgba.data(), 4, tolerance);
}

::testing::AssertionResult RectHasColour(const Tools::RgbaImage& image, uint32_t x, uint32_t y, uint32_t w,
                                         uint32_t h, const std::array<uint8_t, 3>& rgb, int tolerance) {
  // Three channels: the image may have any alpha here.
  return CheckRect(image, x, y, w, h, rgb.data(), 3, tolerance);
}

}  // namespace Test
}  // namespace Kx
