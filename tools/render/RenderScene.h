#pragma once
// What the render command does, as a function the tests call too: it plays
// the host of one engine on a headless GL context and an off-screen target,
// with data sources that serve the resource folder, makes one view from the
// built-in view document with a host document over it, runs frames and
// takes the engine's snapshot of the target.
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
  unsigned frames = 60;       // of 1/30 s each
};

// False, with the reason in `error`, when the context, the engine or the
// view cannot be made.
bool RenderScene(const RenderOptions& options, RgbaImage& image, std::string& error);

}  // namespace Tools
}  // namespace Kx
