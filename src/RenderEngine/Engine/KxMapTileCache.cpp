/*
 * Creates tiles on demand, keeps them in a map by quad coordinate, and hands those it lets go to
 * the graveyard. GetAndLoad adds a tile, Remove and BuryTiles take tiles out, and PruneTiles picks
 * what Remove takes from the tiles' ages, sizes and the wishes of the registered views. A new tile
 * gets the vehicle position known at that moment, so a report through UpdateVehiclePos must come
 * first to count. The map is used without a lock; the list of views has its own, held through a
 * whole prune, callbacks included.
 */
#include "RenderEngine/Engine/KxMapTileCache.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapGraveyard.h"
#include "RenderEngine/Engine/KxMapRasterSelection.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Log.h"
#include "foundation/NeverDestroyed.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;
using Kx::math::QuadCoord;

KX_LOG_INIT();
namespace {

Topic s_topic("CachePruning");

// Never destroyed: the frame may look tiles up while the process exits.
const Kx::Foundation::NeverDestroyed<std::shared_ptr<KxMapTile>> s_noTile;

}  // namespace

// The coordinate tie-breaks give distinct tiles a strict order even at equal age. partial_sort is
// not stable, so without them the tiles dropped among equals would be arbitrary.
bool KxMapTileCache::CompareTimeSince::operator()(const Candidate& a, const Candidate& b) const {
  if (a.first != b.first) return a.first > b.first;
  if (a.second.level != b.second.level) return a.second.level < b.second.level;
  if (a.second.y != b.second.y) return a.second.y < b.second.y;
  return a.second.x < b.second.x;
}

// Starting from the configuration's present revision means that the first TakeDocumentRevision
// with that same number reports no change. Without a configuration the count starts at 0.
KxMapTileCache::KxMapTileCache(const KxMapTileFactory& factory, const std::shared_ptr<KxMapGraveyard>& graveyard,
                               const std::shared_ptr<KxMapConf>& conf,
                               const std::shared_ptr<KxMapTileRouteProxy>& routes)
    : m_factory(factory),
      m_graveyard(graveyard),
      m_conf(conf),
      m_routes(routes),
      m_rasterSelection(std::make_unique<KxMapRasterSelection>()),
      m_documentRevision(conf ? conf->DocumentRevision() : 0) {}

// Defined here because the unique_ptr needs the complete type of KxMapRasterSelection to delete
// it, and the header only declares it.
KxMapTileCache::~KxMapTileCache() = default;

bool KxMapTileCache::TakeDocumentRevision(uint64_t revision) {
  // Any difference counts as a change, a lower number included.
  if (revision == m_documentRevision) return false;
  m_documentRevision = revision;
  return true;
}

// The reference points into the map or at the shared empty pointer. A caller that may remove the
// tile while using it must copy the pointer first.
const std::shared_ptr<KxMapTile>& KxMapTileCache::Get(const QuadCoord& qc) const {
  const auto found = m_tiles.find(qc);
  return found == m_tiles.end() ? s_noTile.Get() : found->second;
}

std::pair<std::shared_ptr<KxMapTile>, bool> KxMapTileCache::GetAndLoad(
    uint64_t frame, const QuadCoord& qc, const std::shared_ptr<KxMapStyleParamsFactory>& styles,
    ViewShowConfigMask mask) {
  const auto found = m_tiles.find(qc);
  // A tile already present comes back as it is: styles and mask play no part, and its creation
  // frame stays.
  if (found != m_tiles.end()) return {found->second, false};
  std::shared_ptr<KxMapTile> tile = m_factory.Create(qc, m_conf, styles, m_routes, mask, VehiclePosition());
  assert(tile && "findIt->second");
  // A coordinate too deep for a tile gets none; keeping no empty entry keeps
  // pruning sound.
  if (!tile) return {nullptr, false};
  m_tiles.emplace(qc, tile);
  // PruneTiles measures the timeout of a tile not yet drawn from this frame.
  tile->SetFrameCreated(frame);
  return {tile, true};
}

void KxMapTileCache::Remove(const QuadCoord& qc) {
  const auto found = m_tiles.find(qc);
  if (found == m_tiles.end()) return;
  // The graveyard gets the tile before the map lets go of it, so the erase below is not what frees
  // it.
  if (found->second) m_graveyard->Insert(found->second);
  m_tiles.erase(found);
}

void KxMapTileCache::BuryTiles() {
  if (!m_tiles.empty()) ++m_burials;
  for (const auto& entry : m_tiles) {
    if (!entry.second) continue;
    // Remove does neither of these first two steps: here the requests are withdrawn and the cull
    // objects marked removed before the tile is buried.
    m_factory.Cancel(entry.second);
    entry.second->RetireCullObjects();
    m_graveyard->Insert(entry.second);
  }
  m_tiles.clear();
}

void KxMapTileCache::AddViewer(const std::shared_ptr<const void>& viewer, Wants wants) {
  const std::lock_guard<std::mutex> lock(m_viewersLock);
  // The view is held weakly, so registering it does not keep it alive.
  m_viewers.emplace_back(viewer, std::move(wants));
}

bool KxMapTileCache::WantedByAViewer(const QuadCoord& qc) const {
  for (const auto& viewer : m_viewers) {
    // PruneTiles erases dead views beforehand; this test covers one that expires during the walk,
    // whose callback must not be called.
    if (!viewer.first.expired() && viewer.second(qc)) return true;
  }
  return false;
}

void KxMapTileCache::PruneTiles(uint32_t maxTiles, uint64_t maxBytes, uint64_t frame,
                                uint64_t minFramesSinceRendered, uint64_t timeout, const KxMapTileQuadTree& root,
                                uint32_t maxDeletions) {
  // One walk sums the bytes and collects the candidates; drawn tiles count
  // only when the cache turns out to be over budget. Tiles to drop always
  // come out in map order, which is their order among themselves.
  const std::lock_guard<std::mutex> viewersLock(m_viewersLock);
  m_viewers.erase(std::remove_if(m_viewers.begin(), m_viewers.end(),
                                 [](const auto& viewer) { return viewer.first.expired(); }),
                  m_viewers.end());
  std::vector<QuadCoord> dropAlways;
  std::vector<Candidate> drawn;
  uint64_t bytes = 0;
  for (const auto& entry : m_tiles) {
    const QuadCoord& qc = entry.first;
    const std::shared_ptr<KxMapTile>& tile = entry.second;
    assert(tile && "tile");
    if (!tile) continue;
    bytes += tile->SizeInBytes();
    // Empty for a tile that was not drawn yet, which sends it down the paths without a deletion
    // limit.
    const std::optional<uint64_t> sinceRendered = tile->FramesSinceRendered(frame);
    const KxMapTileQuadTree node = KxMapTileQuadNode::FindNode(root, qc, 0);
    // A tile marked visible but too far is not wanted. Another view of the
    // cache may want what this one does not.
    if ((!node || node->IsMarkedVisible() != KxMapTileQuadNode::eVisibility_Visible) && !WantedByAViewer(qc)) {
      if (!sinceRendered) {
        // Cancelled here because Remove leaves requests running.
        m_factory.Cancel(tile);
        dropAlways.push_back(qc);
      } else if (*sinceRendered > minFramesSinceRendered) {
        // The minimum itself still protects: with a minimum of 10, a tile drawn 10 frames ago
        // stays and one drawn 11 frames ago is a candidate.
        drawn.emplace_back(*sinceRendered, qc);
      }
    } else if (!sinceRendered) {
      // A tile without a creation frame gets the largest age, so it exceeds any smaller timeout.
      const uint64_t age = tile->FramesSinceCreated(frame).value_or(kDropAlways);
      if (age > timeout) {
        KX_LOG(s_topic, LogLevel_Warning) << "Timeout: " << tile->GetTileId() << ", age: " << age
                                          << ", timeout: " << timeout;
        dropAlways.push_back(qc);
      }
    }
  }
  uint32_t total = static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
  // Being over either limit is enough. This looks at the totals before the unconditional drops, so
  // the last loop tests them again.
  if (!(total > maxBytes || TilesTotal() > maxTiles)) drawn.clear();

  uint32_t budget = maxDeletions;
  const auto drop = [&](uint64_t sinceRendered, const QuadCoord& qc) {
    // The size is taken off before Remove, after which Get would find nothing. The min keeps the
    // unsigned total from wrapping below zero.
    if (const std::shared_ptr<KxMapTile>& tile = Get(qc)) total -= std::min(total, tile->SizeInBytes());
    Remove(qc);
    KX_LOG(s_topic, LogLevel_Info) << "Deleting tile:" << qc << " SinceRendered:" << sinceRendered
                                   << " Frame:" << frame;
    KX_LOG(s_topic, LogLevel_Verbose) << "bytes total: " << total << ", \ttile count: " << TilesTotal();
  };
  if (budget == 0) return;
  for (const QuadCoord& qc : dropAlways) drop(kDropAlways, qc);
  // At most `budget` drawn tiles go, so only that many need ordering.
  const size_t ordered = std::min<size_t>(budget, drawn.size());
  std::partial_sort(drawn.begin(), drawn.begin() + ordered, drawn.end(), CompareTimeSince());
  // Stops as soon as both limits hold. With maxTiles 100, 103 tiles, one of them dropped above,
  // and maxDeletions 5, two drawn tiles go and the count ends at 100, if the bytes fit as well.
  for (size_t i = 0; i < ordered && (total > maxBytes || TilesTotal() > maxTiles); ++i) {
    drop(drawn[i].first, drawn[i].second);
  }
}

void KxMapTileCache::UpdateTimer(float dt, uint64_t frame) {
  for (const auto& entry : m_tiles) {
    if (entry.second) entry.second->UpdateTimer(dt, frame);
  }
}

void KxMapTileCache::UpdateVehiclePos(const std::shared_ptr<const void>& viewer,
                                      const std::optional<Kx::math::Point3<double>>& position) {
  // A deleted view reports nothing any more.
  m_vehicleReports.erase(std::remove_if(m_vehicleReports.begin(), m_vehicleReports.end(),
                                        [](const auto& report) { return report.first.expired(); }),
                         m_vehicleReports.end());
  for (auto& report : m_vehicleReports) {
    if (report.first.lock() != viewer) continue;
    // An empty position is stored too, so a view that stops following no longer supplies one.
    // Replacing in place keeps the view's rank in VehiclePosition.
    report.second = position;
    return;
  }
  m_vehicleReports.emplace_back(viewer, position);
}

// The first following view in order of first report wins. If two follow, the earlier one's
// position is used until it reports none or expires.
std::optional<Kx::math::Point3<double>> KxMapTileCache::VehiclePosition() const {
  for (const auto& report : m_vehicleReports) {
    if (report.second && !report.first.expired()) return report.second;
  }
  return std::nullopt;
}

// Summed afresh from the tiles at each call, in 64 bits, and clamped only at the end.
uint32_t KxMapTileCache::BytesTotal() const {
  uint64_t total = 0;
  for (const auto& entry : m_tiles) {
    if (entry.second) total += entry.second->SizeInBytes();
  }
  return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}
