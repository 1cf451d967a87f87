#pragma once
// Plays a host's life on whole engines: the town over loopback, opened on
// the sequence's world, every action played and the rules checked in every
// frame; then, at the end:
//   complete           every view complete within kCompleteFrames host
//                      frames of 1/30 s (and, for what waits on the
//                      network, as many seconds of the clock)
//   complete-final     the picture then the picture 200 frames later
//   merge-twice-keeps, reload-keeps, pause-keeps, context-keeps
//                      a view document merged again, a reload of the
//                      unchanged routes, a pause of 5 s and a lost and
//                      replaced GL context each leave the picture at
//                      complete as it was
//   fling-agrees       one drag delivered every way glides as far
//                      (HostLifeFling)
//   fresh              a fresh engine given the same final state draws the
//                      same picture
// Pictures agree when at most 0.5 % of the pixels have a channel more than
// 8 apart, the suite's tolerance; those that do not are written to the
// test output folder.
#include <cstdint>
#include <string>
#include <vector>

#include "HostLifeRules.h"
#include "HostLifeSequence.h"

namespace Kx {
namespace Test {

class HostLifeRunner {
 public:
  static constexpr unsigned kCompleteFrames = 900;

  struct Result {
    std::vector<HostLifeRules::Failure> failures;
    std::string text;  // one failure a line
    uint64_t frames = 0;
    bool Failed(const std::string& rule) const;
  };

  // `stopAt`: a rule whose first failure ends the run there (for
  // shrinking); none when empty.
  static Result Run(const HostLifeSequence& sequence, const std::string& stopAt = "");

  // The view document of the world: the town seen from its centre at the
  // world's zoom, its traffic held still, the host's pins and their group
  // icons in immunity groups of their own, with the built-in cull rates.
  static std::string ViewDocument(const HostAction& world);
};

}  // namespace Test
}  // namespace Kx
