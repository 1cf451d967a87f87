#pragma once
// What the render command does, as a function the tests call too: it plays
// the host of one engine on a headless GL context and an off-screen target,
// with data sources that serve the resource folder, makes one view from the
// built-in view document with a host document over it, runs frames and
// takes the engine's snapshot of the target. The frames stop early at the
// first whose view state reports the scene complete.
#include <optional>
#include <string>

#include "support/RgbaPng.h"

namespace Kx {
namespace Tools {

struct RenderOptions {
  std::string resources;  // the engine's resource folder (shaders, textures)
  std::string viewJson;   // a view document merged over the built-in one; none when empty
  unsigned width = 800;
  unsigned height = 480;
  std::optional<float> zoom;  // the view's first zoom instead of "view.default_zoom"
  unsigned frames = 60;       // of 1/30 s each, at most
  // The point the camera looks at, degrees; the view's own when empty.
  std::optional<double> latitude;
  std::optional<double> longitude;
};

// What the frames did, for a caller that asks.
struct RenderReport {
  unsigned frames = 0;  // frames run
  bool sceneComplete = false;
  // Where the look-at point shows, pixels from the bottom-left corner; empty
  // without a look-at point or when it is not in view.
  std::optional<float> lookAtX;
  std::optional<float> lookAtY;
};

// False, with the reason in `error`, when the context, the engine or the
// view cannot be made.
bool RenderScene(const RenderOptions& options, RgbaImage& image, std::string& error, RenderReport* report = nullptr);

}  // namespace Tools
}  // namespace Kx
