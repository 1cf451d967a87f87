#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"

#include "RenderEngine/Config/KxEnumToString.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;

KX_LOG_INIT();
static Kx::Foundation::Topic s_viewingTopic("KxMapViewingAlgorithm");

std::shared_ptr<KxMapViewingAlgorithm> KxMapViewingAlgorithm::Create(const std::shared_ptr<KxMapTileCache>& tileCache,
                                                                     const std::shared_ptr<KxMapConf>& conf,
                                                                     unsigned baseTileSize) {
  return std::make_shared<KxMapViewingAlgorithm>(tileCache, conf, baseTileSize);
}

KxMapViewingAlgorithm::KxMapViewingAlgorithm(const std::shared_ptr<KxMapTileCache>& tileCache,
                                             const std::shared_ptr<KxMapConf>& conf, unsigned baseTileSize)
    : m_tileCache(tileCache), m_conf(conf), m_baseTileSize(baseTileSize) {}

void KxMapViewingAlgorithm::InitForFrame(const std::shared_ptr<KxMapCameraManager>&,
                                         const std::shared_ptr<KxMapStyleParamsFactory>&, eKxMapLoadedCriteria,
                                         const std::vector<eKxMapLoadedCriteria>&, ViewShowConfigMask,
                                         const ViewBehaviorConfig&, uint64_t) {}

KxMapRenderSetMap KxMapViewingAlgorithm::GetRenderSetMap() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_renderSets;
}

void KxMapViewingAlgorithm::PruneTree() {}

void KxMapViewingAlgorithm::BuildText() {}

void KxMapViewingAlgorithm::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_renderSets.clear();
  m_tileCache->BuryTiles();
}

void KxMapViewingAlgorithm::ClearLabelData() {}

void KxMapViewingAlgorithm::ReloadTileData(eTileDataType type) {
  KX_LOG(s_viewingTopic, LogLevel_Info) << "Reloading tile data " << KxEnumToString::toString(type);
  for (const auto& entry : m_tileCache->Tiles()) {
    const std::shared_ptr<KxMapTile>& tile = entry.second;
    if (tile->GetTileDataState(type) == KxMapTile::eState_Pending) {
      m_tileCache->TileFactory().Cancel(tile);
    }
    // A stale kind is requested again while the old content stays drawn.
    tile->SetTileDataState(type, KxMapTile::eState_Stale);
  }
}

std::shared_ptr<KxMapTile> KxMapViewingAlgorithm::RenderableTileAtPoint(eKxMapLoadedCriteria,
                                                                        const Kx::math::Point3<double>&) const {
  return nullptr;
}

unsigned KxMapViewingAlgorithm::TilesTotal() const { return m_tileCache->TilesTotal(); }

unsigned KxMapViewingAlgorithm::BytesTotal() const { return m_tileCache->BytesTotal(); }
