/*
 * Captures the host's pixels together with the objects its views drew, and compares two such
 * captures. Read gathers the objects view by view, in the order given. Same asks for equal pixels
 * and a zero tolerance on objects, while Differences reports in words and writes images only when
 * too many pixels differ.
 */
#include "HostLifePicture.h"

#include <filesystem>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "support/ImageCompare.h"

namespace Kx {
namespace Test {

HostLifePicture HostLifePicture::Read(Tools::SceneHost& host, const std::vector<const IKxMapEngine::View*>& views) {
  HostLifePicture picture;
  picture.pixels = host.Read();
  // The cast to a reference throws std::bad_cast when the engine is of another type.
  auto& engine = dynamic_cast<KxMapEngine&>(host.Engine());
  for (const IKxMapEngine::View* view : views) {
    const std::shared_ptr<KxMapCanvas> canvas = engine.ViewIdToCanvas(view);
    if (!canvas) continue;
    for (HostLifeDrawn::Object& object : HostLifeDrawn::Of(*canvas)) {
      // The picture outlives the engine: nothing of it is held.
      object.presentation.reset();
      picture.objects.push_back(std::move(object));
    }
  }
  return picture;
}

bool HostLifePicture::Same(const HostLifePicture& other) const {
  return pixels.width == other.pixels.width && pixels.height == other.pixels.height &&
         pixels.pixels == other.pixels.pixels && HostLifeDrawn::Differences(objects, other.objects, 0).empty();
}

std::string HostLifePicture::Differences(const HostLifePicture& got, const HostLifePicture& expected,
                                         const std::string& stem) {
  std::string differences = HostLifeDrawn::Differences(got.objects, expected.objects);
  const size_t differing = DifferingPixels(got.pixels, expected.pixels, 8);
  const size_t all = size_t(expected.pixels.width) * expected.pixels.height;
  // For 800 by 600 pixels the limit is 0.005 * 480000 = 2400: 2400 differing pixels pass, 2401 are
  // reported.
  if (double(differing) > 0.005 * double(all)) {
    std::error_code ignored;
    // A failure here is passed over because the writes below return their own result.
    std::filesystem::create_directories(std::filesystem::path(stem).parent_path(), ignored);
    std::string error;
    // The second image is tried only once the first is written.
    const bool written = Tools::WriteRgbaPng(stem + ".actual.png", got.pixels, &error) &&
                         Tools::WriteRgbaPng(stem + ".expected.png", expected.pixels, &error);
    differences += (differences.empty() ? "" : "; ") + std::to_string(differing) + " of " + std::to_string(all) +
                   " pixels differ (" + (written ? stem + ".actual.png, .expected.png" : "not written: " + error) +
                   ")";
  }
  return differences;
}

}  // namespace Test
}  // namespace Kx
