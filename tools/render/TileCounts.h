#pragma once
// How the view's tiles stand, counted for the render command's report:
// loaded, not found, failed and why, as the view's state and the scene's
// transfers tell it.
#include <map>
#include <string>

#include "RenderEngine/IKxMapEngine.h"

class KxGenericProxyFactoryTSI;
class KxMapCanvas;

namespace Kx {
namespace Tools {

// The tiles the view asked for in its last frame, each counted once: failed
// when some kind of data it needs failed and has not loaded since (it waits
// for its retry, or is being asked for again), else by the state of its
// vector data. Tiles whose data is still on its way count in none of these.
struct TileCounts {
  unsigned loaded = 0;
  unsigned notFound = 0;
  // Of those, the ones whose square a coarser tile draws in their place
  // (with "view.preload_parent_tiles").
  unsigned notFoundDrawnCoarser = 0;
  unsigned failed = 0;  // as the view state counts them (m_failedTiles)
  unsigned refused = 0;  // of those, refused for good (m_refusedTiles)
  // The failed kinds of those tiles, by kind and, for vector and traffic
  // data, what the last answer for each was: "vector HTTP 403",
  // "traffic not a tile" (bytes that are no tile message), "vector no
  // answer", or why the HTTP client's transfer failed ("vector certificate
  // not trusted", "vector timed out", "vector connection refused", "vector
  // answer cut short"); other kinds by name alone ("aerial").
  std::map<std::string, unsigned> failedBy;
};

// The view's state says that tiles failed and that the server refused every
// one of them for good (HTTP 401 or 403, three times in a row): waiting
// longer brings nothing for those tiles.
bool RefusedForGood(const IKxMapEngine::EngineState& state);
// RefusedForGood, and nothing else is to come (m_awaitedTiles 0): no tile
// of the view has data in flight or still to ask for, but for the refused
// kinds waiting out their back-off. Waiting longer brings nothing.
bool OnlyRefusalsLeft(const IKxMapEngine::EngineState& state);

// "N failed (vector HTTP 403: N, traffic HTTP 500: N, ...)", or "0 failed".
std::string FailedText(const TileCounts& counts);
// "N not found (M drawn from a coarser level)", or "N not found" when no
// coarser tile stands in.
std::string NotFoundText(const TileCounts& counts);

// Reads the view's state, and the transfers the scene made (the scene
// keeps them all) for the failures' last answers, whose URLs `sources`
// builds.
TileCounts CountTiles(const KxMapCanvas& canvas, const KxGenericProxyFactoryTSI* sources);

}  // namespace Tools
}  // namespace Kx
