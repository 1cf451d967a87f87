#pragma once
// The engine's side of landmark tiles, as the tile builder makes it: real
// landmark requests on tiles of the built-in view document, with the
// landmark register, the render-package queue and a texture loader. Each
// request records its results so a test can wait for them.
//
//   Kx::Test::LandmarkRequests engine(loader);
//   auto tile = engine.Make({{3, 5, 9}});     // one block reference
//   proxy.RequestTile(tile);
//   ASSERT_TRUE(tile->WaitForResults(1));
//   engine.Builders();                        // the landmark builders of sets queued
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "RenderEngine/Builders/KxMapLandmarkBuilder.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Proxy/KxMapLandmarkDataImpl.h"
#include "support/TestTiles.h"

class KxMapLandmarkManager;
class KxMapRenderPackage;
class KxMapTextureLoader;

namespace Kx {
namespace Test {

class RecordingLandmarkData : public KxMapLandmarkDataImpl {
 public:
  using KxMapLandmarkDataImpl::KxMapLandmarkDataImpl;

  void SetRequestResult(eKxMapRequestResult result) override;

  std::vector<eKxMapRequestResult> Results() const;
  // Waits up to 10 s for `count` results.
  bool WaitForResults(size_t count) const;

  std::shared_ptr<KxMapTile> tile;  // the tile asked for

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<eKxMapRequestResult> m_results;
};

class LandmarkRequests {
 public:
  using Ref = std::array<int, 3>;  // depth, column, row

  explicit LandmarkRequests(const std::shared_ptr<KxMapTextureLoader>& loader = nullptr,
                            const std::weak_ptr<Graphics::RenderInterface>& device = {});
  ~LandmarkRequests();

  // A pending request of a new tile (one further east each call) naming the
  // blocks.
  std::shared_ptr<RecordingLandmarkData> Make(const std::vector<Ref>& refs);
  // A new pending request of the tile, as the tile builder makes one when it
  // asks again.
  std::shared_ptr<RecordingLandmarkData> Ask(const std::shared_ptr<KxMapTile>& tile);
  // The landmark builders of sets queued since the last call, in order;
  // those that only empty a tile (an answer without sets) are left out.
  std::vector<std::shared_ptr<KxMapLandmarkBuilder>> Builders();

  TestTiles tiles;
  std::shared_ptr<KxMapLandmarkManager> manager;
  std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>> queue;
  std::shared_ptr<KxMapTextureLoader> loader;
  std::weak_ptr<Graphics::RenderInterface> device;

 private:
  uint32_t m_next = 0;
};

}  // namespace Test
}  // namespace Kx
