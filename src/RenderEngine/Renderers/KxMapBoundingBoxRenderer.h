#pragma once
// A debugging aid: fills the projected bounds of every visible label, icon
// and model with one flat colour, so a developer sees what the decluttering
// compares. Each presentation keeps its own box buffer, which this renderer
// creates in the object's first visible frame (drawing its boxes from the
// next) and rewrites every frame after. A buffer too small for the
// presentation's current bounds is replaced by one that fits them all.
// Nothing is drawn while the colour is fully transparent (the default).
// Rendering thread only.
#include <memory>

#include "RenderEngine/Config/KxMapColor.h"

class KxMapVisibleObjectList;
template <bool fogActive, bool ATActive>
class KxMapShdr4003;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapBoundingBoxRenderer {
 public:
  // The colour is read once by the engine and never changes.
  KxMapBoundingBoxRenderer(const std::shared_ptr<KxMapShdr4003<false, false>>& program, const KxMapColor& colour)
      : m_program(program), m_colour(colour) {}
  virtual ~KxMapBoundingBoxRenderer() = default;
  KxMapBoundingBoxRenderer(const KxMapBoundingBoxRenderer&) = delete;
  KxMapBoundingBoxRenderer& operator=(const KxMapBoundingBoxRenderer&) = delete;

  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const KxMapVisibleObjectList& visibleObjects) const;

 private:
  std::shared_ptr<KxMapShdr4003<false, false>> m_program;
  KxMapColor m_colour;
};
