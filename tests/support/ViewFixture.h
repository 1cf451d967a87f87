#pragma once
#include <memory>
#include <string>

#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "support/EngineFixture.h"

namespace Kx {
namespace Test {

// An engine of the built-in documents for each test, and views made on it.
class ViewFixture : public EngineFixture {
 protected:
  void SetUp() override;

  // A view at the origin of the surface, 160 dots per inch, from the handle.
  const IKxMapEngine::View* MakeView(const std::shared_ptr<IKxMapEngine::Conf>& conf, unsigned width = 64,
                                     unsigned height = 64);
  // The canvas of a new view whose configuration has the document merged
  // over the built-in one; empty when the engine refuses the view.
  std::shared_ptr<KxMapCanvas> MakeCanvas(const std::string& json = "");
  // The tile of the cache at qc, made as a view's tile selection makes it
  // (its first request queued).
  std::shared_ptr<KxMapTile> PutTile(KxMapTileCache& cache, const math::QuadCoord& qc);
  // Merges a document into a view configuration at once, as the host does.
  void Configure(const std::shared_ptr<IKxMapEngine::Conf>& conf, const std::string& json);

  std::shared_ptr<KxMapEngine> m_engine;
};

}  // namespace Test
}  // namespace Kx
