#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace Kx {
namespace Test {

std::string ReferenceFolder() { return std::string(VELMARA_SOURCE_DIR) + "/tests/data/render"; }

namespace {

bool Differs(const uint8_t* a, const uint8_t* b, int tolerance) {
  for (int c = 0; c < 4; ++c) {
    if (std::abs(int(a[c]) - int(b[c])) > tolerance) return true;
  }
  return false;
}

// The image and its difference picture beside the build, for a look.
std::string WriteMismatch(const Tools::RgbaImage& image, const Tools::RgbaImage& reference,
                          const std::string& name, int tolerance) {
  const std::filesystem::path folder = std::filesystem::path(VELMARA_BINARY_DIR) / "test-output";
  std::filesystem::create_directories(folder);
  const std::string stem = std::filesystem::path(name).stem().string();
  Tools::WriteRgbaPng((folder / (stem + ".actual.png")).string(), image);
  Tools::RgbaImage difference = reference;
  for (uint32_t y = 0; y < reference.height; ++y) {
    for (uint32_t x = 0; x < reference.width; ++x) {
      uint8_t* out = &difference.pixels[(size_t(y) * reference.width + x) * 4];
      if (Differs(image.At(x, y), reference.At(x, y), tolerance)) {
        out[0] = 255, out[1] = 0, out[2] = 0;
      } else {
        out[0] /= 4, out[1] /= 4, out[2] /= 4;
      }
      out[3] = 255;
    }
  }
  const std::string path = (folder / (stem + ".diff.png")).string();
  Tools::WriteRgbaPng(path, difference);
  return path;
}

}  // namespace

void ExpectMatchesReference(const Tools::RgbaImage& image, const std::string& reference, int tolerance,
                            double maxDifferingShare) {
  const std::string path = ReferenceFolder() + "/" + reference;
  const char* update = std::getenv("VELMARA_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") {
    std::string error;
    EXPECT_TRUE(Tools::WriteRgbaPng(path, image, &error)) << error;
    return;
  }
  Tools::RgbaImage expected;
  std::string error;
  if (!Tools::ReadRgbaPng(path, expected, &error)) {
    ADD_FAILURE() << error;
    return;
  }
  if (expected.width != image.width || expected.height != image.height) {
    ADD_FAILURE() << reference << " is " << expected.width << " x " << expected.height << ", the image "
                  << image.width << " x " << image.height;
    return;
  }
  size_t differing = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      differing += Differs(image.At(x, y), expected.At(x, y), tolerance) ? 1 : 0;
    }
  }
  const double share = double(differing) / (double(image.width) * image.height);
  if (share > maxDifferingShare) {
    ADD_FAILURE() << differing << " pixels (" << share * 100 << " %) differ from " << reference << " by more than "
                  << tolerance << " in a channel; at most " << maxDifferingShare * 100
                  << " % may. Difference picture: " << WriteMismatch(image, expected, reference, tolerance);
  }
}

}  // namespace Test
}  // namespace Kx
