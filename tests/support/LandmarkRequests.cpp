/*
 * Makes landmark requests on test tiles and collects what they produce. Make creates a tile with
 * block references and passes it to Ask, which wraps it in a request sharing this object's queue,
 * manager and loader. Results are recorded under a mutex and wake waiting tests, while finished
 * packages are fetched from the queue with Builders.
 */
#include "support/LandmarkRequests.h"

#include <chrono>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/KxMapLandmarkManager.h"

namespace Kx {
namespace Test {

void RecordingLandmarkData::SetRequestResult(eKxMapRequestResult result) {
  // The base handles the result first, so a test woken by the recorded one finds that work done.
  KxMapLandmarkDataImpl::SetRequestResult(result);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_results.push_back(result);
  m_changed.notify_all();
}

std::vector<eKxMapRequestResult> RecordingLandmarkData::Results() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_results;
}

bool RecordingLandmarkData::WaitForResults(size_t count) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Returns at once when enough results are already there, and false after the time limit.
  return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_results.size() >= count; });
}

LandmarkRequests::LandmarkRequests(const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                                   const std::weak_ptr<Graphics::RenderInterface>& renderInterface)
    : manager(std::make_shared<KxMapLandmarkManager>()),
      queue(std::make_shared<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>()),
      loader(textureLoader),
      device(renderInterface) {}

LandmarkRequests::~LandmarkRequests() = default;

std::shared_ptr<RecordingLandmarkData> LandmarkRequests::Make(const std::vector<Ref>& refs) {
  // The first coordinate counts up from 100, so successive calls give 100, 101, 102 and no two
  // tiles share a position.
  const std::shared_ptr<KxMapTile> tile = tiles.Make(math::QuadCoord(100u + m_next++, 200u, 9u), device);
  for (const Ref& ref : refs) tile->SetLandmarkRef(ref[0], ref[1], ref[2]);
  return Ask(tile);
}

std::shared_ptr<RecordingLandmarkData> LandmarkRequests::Ask(const std::shared_ptr<KxMapTile>& tile) {
  tile->SetTileDataState(eTileDataType_Landmark, KxMapTile::eState_Pending);
  auto request =
      std::make_shared<RecordingLandmarkData>(device, tile, loader, queue, manager, tile->StyleParamsFactory());
  // Holds the tile, so it lives at least as long as the request.
  request->tile = tile;
  return request;
}

// Drains the queue completely: packages of other kinds and builders without landmarks are dropped,
// not put back.
std::vector<std::shared_ptr<KxMapLandmarkBuilder>> LandmarkRequests::Builders() {
  std::vector<std::shared_ptr<KxMapLandmarkBuilder>> builders;
  while (std::optional<std::shared_ptr<KxMapRenderPackage>> package = queue->pop())
    if (auto builder = std::dynamic_pointer_cast<KxMapLandmarkBuilder>(*package)) {
      if (!builder->GetLandmarks().empty()) builders.push_back(builder);
    }
  return builders;
}

}  // namespace Test
}  // namespace Kx
