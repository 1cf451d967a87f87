#pragma once
// Draws the landmark buildings of the landmark render set: the plain
// buildings with per-vertex colours, then the textured ones. The renderer
// keeps every landmark set it has shown, so that a set whose tile has left
// the view fades out (still drawn, its buildings sinking) and is dropped
// only once its fade has reached 0; a set whose tile comes back fades in
// again. Its references keep fading sets alive after their tiles are gone.
// Each view keeps its own (KxMapCanvas::LandmarkRenderer): what one view has
// shown is not drawn in another. Frame and rendering thread only.
#include <cstdint>
#include <memory>
#include <set>

#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Config/KxMapColor.h"

class KxMapCamera;
class KxMapLandmarks;
class KxMapShaderPack;
class KxMapShdrBuilding;
class KxMapShdrLandmark;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapLandmarkRenderer {
 public:
  using LandmarkSets = std::set<std::shared_ptr<KxMapLandmarks>, std::owner_less<std::shared_ptr<KxMapLandmarks>>>;

  KxMapLandmarkRenderer() = default;
  virtual ~KxMapLandmarkRenderer() = default;

  // With the depth test on for the call; false, and nothing changed, for an
  // absent render set.
  bool Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapShaderPack>& shaderPack, const std::shared_ptr<KxMapRenderSet>& renderSet,
              const KxMapCamera& camera, const KxMapColor& nightColor, bool night);
  // Marks what is in view as fading in and the rest as fading out, draws
  // both kinds of building and drops the sets that have faded out. True
  // when a building was drawn.
  bool Render(const std::shared_ptr<KxMapShaderPack>& shaderPack, const KxMapRenderSet& renderSet,
              const KxMapCamera& camera, const KxMapColor& nightColor, bool night);
  // The plain buildings, darkened at night.
  bool RenderBuilding(const std::shared_ptr<KxMapShdrBuilding>& program, const KxMapCamera& camera, bool night);
  // The textured buildings whose textures have loaded, tinted by the night
  // colour whether night mode is on or not.
  bool RenderLandmark(const std::shared_ptr<KxMapShdrLandmark>& program, const KxMapCamera& camera,
                      const KxMapColor& nightColor);

  // Advances the fade of every set kept, at most once per frame number as
  // the tiles that hold a set do, and drops the sets that have faded out: a
  // set that no tile holds any more (a new address found none of its
  // blocks, its tiles left the cache) still fades out to its end and goes.
  void UpdateTimer(float dt, uint64_t frame);
  // A kept set fades in or out.
  bool Fading() const;
  // The same, or a set the render set brings fades in at its next drawing:
  // one that arrived since the last drawing is not kept yet, and shows its
  // buildings only as its fade runs.
  bool Fading(const KxMapRenderSet& renderSet) const;

  const LandmarkSets& ShownSets() const { return m_sets; }

 private:
  // Calls `drawn` with each set of the render set that is drawn: those of
  // tiles whose landmarks have loaded.
  template <typename Drawn>
  static void ForEachDrawnSet(const KxMapRenderSet& renderSet, const Drawn& drawn);

  LandmarkSets m_sets;
};
