#pragma once
// A host's life as a text file, one line each: first the world the engine
// is opened on, then one action a line, in the order played. Blank lines
// and lines starting with '#' are skipped.
//
//   # seed 17
//   world seed=17 dims=3 raster=terrain-aerial views=1 width=320 height=240
//   look place=hill heading=30 time=1.5
//   frames n=20 dt=0.03333
//   pin-add id=1001 x=160 y=100 size=32 style=poi
#include <optional>
#include <string>
#include <vector>

#include "HostAction.h"

namespace Kx {
namespace Test {

class HostLifeSequence {
 public:
  HostAction world{"world"};
  std::vector<HostAction> actions;

  std::string Text() const;
  // Empty, with the line and what is wrong with it, for a text that is not
  // a sequence.
  static std::optional<HostLifeSequence> Parse(const std::string& text, std::string& error);
  // False when the file cannot be written or read.
  bool Write(const std::string& path) const;
  static std::optional<HostLifeSequence> Read(const std::string& path, std::string& error);
};

}  // namespace Test
}  // namespace Kx
