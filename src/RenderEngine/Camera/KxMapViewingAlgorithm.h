#pragma once
// A view's tile selection: each frame it walks the tile quad tree against the
// camera, requests the visible tiles at their levels through the view's tile
// cache and builds the frame's render sets; it also prunes the tree and the
// cache, serves label rebuilds and reloads tile data on request.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/Engine/KxTileDataTypes.h"
#include "foundation/Math/Point.h"

class KxMapCameraManager;
class KxMapConf;
class KxMapStyleParamsFactory;
class KxMapTile;
class KxMapTileCache;
class ViewBehaviorConfig;

class KxMapViewingAlgorithm {
 public:
  static std::shared_ptr<KxMapViewingAlgorithm> Create(const std::shared_ptr<KxMapTileCache>& tileCache,
                                                       const std::shared_ptr<KxMapConf>& conf,
                                                       unsigned baseTileSize);
  KxMapViewingAlgorithm(const std::shared_ptr<KxMapTileCache>& tileCache, const std::shared_ptr<KxMapConf>& conf,
                        unsigned baseTileSize);
  KxMapViewingAlgorithm(const KxMapViewingAlgorithm&) = delete;
  KxMapViewingAlgorithm& operator=(const KxMapViewingAlgorithm&) = delete;

  // The frame's walk: marks the visible nodes, requests missing tiles and
  // builds the render sets of the render criteria.
  void InitForFrame(const std::shared_ptr<KxMapCameraManager>& cameras,
                    const std::shared_ptr<KxMapStyleParamsFactory>& styles, eKxMapLoadedCriteria loaded,
                    const std::vector<eKxMapLoadedCriteria>& renderCriteria, ViewShowConfigMask mask,
                    const ViewBehaviorConfig& behavior, uint64_t frame);
  // A copy of the last frame's render sets by criterion.
  KxMapRenderSetMap GetRenderSetMap() const;
  bool HasOptimalTileSet() const { return m_optimalTileSet; }
  bool HasOptimalTrafficHighlightSet() const { return m_optimalTrafficHighlightSet; }
  // The zoom level the last frame chose.
  unsigned GetZoomLevel() const { return m_zoomLevel; }

  // Drops the nodes out of view and prunes the tile cache.
  void PruneTree();
  // One pending label rebuild per queue.
  void BuildText();
  // Forgets tree, render sets and levels, and buries the cache's tiles.
  void Clear();
  // Drops the label data of the tiles in the tree.
  void ClearLabelData();
  // Every cached tile requests that kind of data again.
  void ReloadTileData(eTileDataType type);
  // The tile of the criterion's render set under the global point; empty
  // when none.
  std::shared_ptr<KxMapTile> RenderableTileAtPoint(eKxMapLoadedCriteria criterion,
                                                   const Kx::math::Point3<double>& global) const;

  unsigned NodeCount() const { return 0; }
  unsigned TilesTotal() const;
  unsigned BytesTotal() const;

 private:
  std::shared_ptr<KxMapTileCache> m_tileCache;
  std::shared_ptr<KxMapConf> m_conf;
  unsigned m_baseTileSize;
  mutable std::mutex m_mutex;
  KxMapRenderSetMap m_renderSets;
  bool m_optimalTileSet = false;
  bool m_optimalTrafficHighlightSet = false;
  unsigned m_zoomLevel = 0;
};
