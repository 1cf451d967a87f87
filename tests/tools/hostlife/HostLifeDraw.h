#pragma once
// Draws a host's life from a seed: the world (2-D or 3-D, terrain and
// imagery on or off, one view or two, the zoom it starts at and the drag the
// fling check plays), then a sequence of what hosts do with frames of
// varying dt between: touches, camera calls, modes, vehicle fixes, pins,
// routes, documents, pauses, lost contexts, views added and deleted, and
// the server refusing, hanging and coming back; and the lives users live
// (HostLifeDrawLives). What the draw picks depends
// on the seed alone, never on what an engine did, so a seed is the same
// sequence on every machine.
#include <cstdint>
#include <string>
#include <vector>

#include "HostLifeSequence.h"

namespace Kx {
namespace Test {

class HostLifeDraw {
 public:
  // The verbs of the actions the draw makes, each once.
  static const std::vector<std::string>& Verbs();
  static HostLifeSequence Draw(uint32_t seed);
};

}  // namespace Test
}  // namespace Kx
