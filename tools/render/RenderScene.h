#pragma once
// What the render command does, as functions the tests and benchmarks call
// too: a scene opened by its host (SceneHost), run until it is complete or
// settled, and read back. The pieces of a scene have their own headers,
// included here for the callers of any of them.
#include <optional>
#include <string>

#include "render/HostIcons.h"
#include "render/RenderOptions.h"
#include "render/SceneHost.h"
#include "render/TileCounts.h"
#include "render/TilesSettled.h"
#include "render/TownRoute.h"
#include "support/RgbaPng.h"

namespace Kx {
namespace Tools {

// What the frames did, for a caller that asks.
struct RenderReport {
  unsigned frames = 0;  // frames run (for a scene with tiles, after loading)
  bool sceneComplete = false;
  // A scene with tiles loaded and settled within its time limit; when not,
  // what it still waited for (SceneHost::Missing).
  bool settled = false;
  std::string missing;
  // Not settled because the server refused every tile that failed, for good,
  // and nothing else was to come (OnlyRefusalsLeft): the frames stopped
  // before the time limit, once the rest of the picture had settled
  // (SettledButForRefusals).
  bool refused = false;
  TileCounts tiles;
  // Data requests the engine made that went to the network while the scene
  // ran, each counted, those that joined a transfer already on its way
  // included; requests served from the caches are not.
  unsigned requests = 0;
  // HTTP transfers that went to the server while the scene ran, counted as
  // they started: those still running at its end too.
  unsigned transfers = 0;
  // Where the look-at point shows, pixels from the bottom-left corner; empty
  // without a look-at point or when it is not in view.
  std::optional<float> lookAtX;
  std::optional<float> lookAtY;
};

// Opens the scene for a still picture, runs its frames (a scene with tiles
// loads and settles instead) and reads the picture; false, with the reason in `error`, when
// the scene cannot be made. A scene with tiles that does not settle in time
// is still read: the report says what it waited for. Tiles that failed are
// waited for until the time limit, unless the server refused every one of
// them for good and nothing else is to come: then the picture is read once
// the rest of it has settled.
bool RenderScene(const RenderOptions& options, RgbaImage& image, std::string& error, RenderReport* report = nullptr);

}  // namespace Tools
}  // namespace Kx
