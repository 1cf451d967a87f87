#pragma once
// A picture of the driven engine as the end's rules compare it: the
// target's pixels and what every view drew (HostLifeDrawn). Two pictures
// agree when they hold the same names, icons, pins and group icons, each
// within a pixel of its place, and their pixels agree within the suite's
// tolerance (8 a channel on all but 0.5 % of them): a missing pin fails
// whatever its size.
#include <string>
#include <vector>

#include "HostLifeDrawn.h"
#include "render/RenderScene.h"

namespace Kx {
namespace Test {

struct HostLifePicture {
  Tools::RgbaImage pixels;
  std::vector<HostLifeDrawn::Object> objects;

  // The picture of the views' last frame.
  static HostLifePicture Read(Tools::SceneHost& host, const std::vector<const IKxMapEngine::View*>& views);
  // Pixel for pixel and object for object the same: the picture has not
  // changed at all.
  bool Same(const HostLifePicture& other) const;
  // "" when the picture agrees with the one expected, else what differs;
  // pictures whose pixels differ are written as `stem`.actual.png and
  // .expected.png, their folder made if missing.
  static std::string Differences(const HostLifePicture& got, const HostLifePicture& expected,
                                 const std::string& stem);
};

}  // namespace Test
}  // namespace Kx
