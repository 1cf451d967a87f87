#pragma once
// The unit of built geometry: a builder does its CPU work on the producing
// thread, then waits on the engine's render-package queue until the rendering
// thread delivers it.
#include <cstdint>

#include "RenderEngine/Engine/KxMapTileOwner.h"

class KxMapRenderPackage {
 public:
  virtual ~KxMapRenderPackage() = default;
  // Rendering thread. Hands the geometry to its destination; false when the
  // package must be offered again in a later frame.
  virtual bool Deliver() = 0;
  // The number of vertices the package hands over.
  virtual uint32_t Count() = 0;
  // The tile the package builds for; none for the work of no tile.
  virtual KxMapTileOwner Owner() const { return {}; }
};
