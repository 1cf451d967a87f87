#pragma once
// The GL objects alive in the context current on the calling thread, by
// kind, as GL itself answers: every name below a new one of its kind is
// asked (the driver hands out names in rising order).
#include <ostream>
#include <string>

namespace Kx {
namespace Test {

struct GlObjectCount {
  unsigned textures = 0;
  unsigned buffers = 0;
  unsigned programs = 0;
  unsigned shaders = 0;
  unsigned frameBuffers = 0;
  unsigned renderBuffers = 0;

  unsigned Total() const { return textures + buffers + programs + shaders + frameBuffers + renderBuffers; }
  bool operator==(const GlObjectCount& other) const;
  bool operator!=(const GlObjectCount& other) const { return !(*this == other); }
  // "[textures, buffers, programs, shaders, frame buffers, render buffers]"
  std::string Text() const;
};

std::ostream& operator<<(std::ostream& out, const GlObjectCount& count);

// Counts the live objects of the current context; all 0 without one.
GlObjectCount CountGlObjects();

}  // namespace Test
}  // namespace Kx
