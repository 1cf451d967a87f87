#pragma once
// A view's tile selection. It keeps a quad tree of tile squares rooted at the
// whole world, and every frame marks in it the nodes that the view's master
// and slave cameras see, choosing the level of the frame: nodes close enough
// for their level are marked visible, and below the deepest of them their
// children are marked too far. The tiles of the marked nodes are then
// requested from the view's tile cache and gathered into the render sets that
// the renderers and the cull system read.
//
// Threads. The frame step, the marking and the queries on the tree run on the
// frame thread and take no lock; m_mutex guards the render-set map and the
// walks other threads may overlap. GetZoomLevel may be read from any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/Engine/KxMapTileQuadTree.h"
#include "RenderEngine/Engine/KxTileDataTypes.h"
#include "foundation/Math/BoundingBox.h"
#include "foundation/Math/FrustumVisibilityTest.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/QuadCoord.h"
#include "foundation/Math/Vec.h"

class KxMapCamera;
class KxMapCameraManager;
class KxMapConf;
class KxMapStyleParamsFactory;
class KxMapTile;
class KxMapTileCache;
class ViewBehaviorConfig;

class KxMapViewingAlgorithm : public std::enable_shared_from_this<KxMapViewingAlgorithm> {
 public:
  using eCameraVisibility = KxMapTileQuadNode::eCameraVisibility;

  // How completely a subtree can be drawn, at its own or deeper levels, for
  // one criterion.
  enum eCoverage {
    eCoverage_None = 0,
    eCoverage_Partial = 1,
    eCoverage_TooFarOnly = 2,  // only tiles of nodes marked too far
    eCoverage_Full = 3,
  };

  // Whether leaves at a zoom are avoided.
  using SkipLevel = bool (*)(uint32_t zoom);

  // What one camera's walks test nodes against, in global grid coordinates
  // and double precision: built once per camera per frame.
  struct CameraView {
    CameraView(const KxMapCamera& camera, uint32_t baseTileSize);

    Kx::math::FrustumVisibilityTest<double> frustumTest;
    Kx::math::Point3d eye;
    Kx::math::Vec3d direction;  // unit length
    // The eye distance at which the level-0 tile shows at its natural size.
    double idealDistance;
  };

  // What stays fixed during one walk of the tree.
  struct Walk {
    eCameraVisibility camera;
    const CameraView& view;
    uint32_t targetLevel;
    uint32_t baseTileSize;
    bool terrain;  // boxes reach over the cached tiles' elevations
    const KxMapTileCache& cache;
  };

  // The construction keys ("view.cache.*" and "view.odd_zoom_levels_only")
  // read their built-in values, with a warning, when the configuration lacks
  // them. The skip test is fixed here: later changes of its key do not apply.
  static std::shared_ptr<KxMapViewingAlgorithm> Create(const std::shared_ptr<KxMapTileCache>& tileCache,
                                                       const std::shared_ptr<KxMapConf>& viewConf,
                                                       uint32_t baseTileSize);
  KxMapViewingAlgorithm(const std::shared_ptr<KxMapTileCache>& tileCache, const std::shared_ptr<KxMapConf>& viewConf,
                        uint32_t baseTileSize);
  KxMapViewingAlgorithm(const KxMapViewingAlgorithm&) = delete;
  KxMapViewingAlgorithm& operator=(const KxMapViewingAlgorithm&) = delete;

  // The frame step, after the camera manager's update: clears the last
  // frame's marks and render sets (keeping the held label set), notes
  // animation and zoom changes, and marks what the cameras see.
  void InitForFrame(const std::shared_ptr<KxMapCameraManager>& cameras,
                    const std::shared_ptr<KxMapStyleParamsFactory>& styles, eKxMapLoadedCriteria loaded,
                    const std::vector<eKxMapLoadedCriteria>& renderCriteria, ViewShowConfigMask showMask,
                    const ViewBehaviorConfig& behaviour, uint64_t frame);

  // Marking for both cameras, master first, with the walk of the frame: the
  // fixed-level walk in a 2D follow-vehicle view at a steady zoom or when
  // automatic level selection is off, else the automatic walk. The sum of
  // the two cameras' results.
  uint32_t MarkVisible(const std::shared_ptr<KxMapCameraManager>& cameras, bool terrain,
                       const ViewBehaviorConfig& behaviour);
  // Marking for the master (1) or slave (2) camera: the automatic walk's
  // visible-node count, or 1 when the fixed walk marked something. Sets the
  // frame's level.
  uint32_t MarkVisible(const std::shared_ptr<KxMapCameraManager>& cameras, eCameraVisibility camera, bool terrain,
                       bool fixedLevel, const ViewBehaviorConfig& behaviour);

  // The automatic walk: descends while nodes are in range (down to the
  // target level and not too far for their level); whether the node was
  // seen, and the count of visible inner nodes.
  static std::pair<bool, uint32_t> MarkVisible(const Walk& walk, const KxMapTileQuadTree& node, SkipLevel skipLevel);
  // The fixed-level walk: descends to the target level everywhere, each path
  // crossing at most `budget` levels whose nodes are too far; whether the
  // node was seen.
  static bool MarkVisibleToLevel(const Walk& walk, const KxMapTileQuadTree& node, uint32_t budget);

  // The level at which tiles of a zoom show at their natural size at this
  // eye-distance factor and ideal distance, from 0 to the maximum zoom.
  static uint32_t CalcLevel(float zoom, float distance, uint32_t baseTileSize, double idealDistance);
  // The maximum zoom minus the zoom, to the nearest level with halves going
  // down; 0 where that would be negative (or the zoom is not a number). It
  // exceeds the maximum zoom for a negative zoom.
  static uint32_t RawLevel(float zoom, uint32_t baseTileSize);
  // Whether the box lies at least its diagonal plus threshold beyond the eye
  // along the view direction (a unit vector).
  static bool IsTooFar(Kx::math::BoundingBox<double> box, const Kx::math::Point3d& eye,
                       const Kx::math::Vec3d& direction, double threshold);
  // The node's flat box, or with terrain the box over the elevations of its
  // cached tile when that tile knows them.
  static Kx::math::BoundingBox<double> GetTileBoundingBox(const KxMapTileCache& cache, const KxMapTileQuadTree& node,
                                                          uint32_t baseTileSize, bool terrain);

  // Clears every mark of the tree.
  void Reset();
  // Clears the marks from node down, stopping at unmarked nodes: every marked
  // node's parent is marked.
  static void ResetVisible(const KxMapTileQuadTree& node);

  // The node of q is marked, visible or too far.
  bool IsVisible(const Kx::math::QuadCoord& q) const;
  // The node of q, or an empty pointer when the tree does not reach it.
  KxMapTileQuadTree FindNode(const Kx::math::QuadCoord& q) const;
  static bool IsMarkedVisible(const KxMapTileQuadTree& node);
  static bool IsMarkedTooFar(const KxMapTileQuadTree& node);
  // A node with a child marked too far: a deepest visible node of the tree.
  static bool IsLeaf(const KxMapTileQuadTree& node);
  // The zoom of the level the last frame chose; 0 while that level lies
  // beyond the maximum zoom.
  uint32_t GetZoomLevel() const;

  // A copy of the frame's render sets by criterion.
  KxMapRenderSetMap GetRenderSetMap() const;
  bool HasOptimalTileSet() const { return m_optimalTileSet; }
  bool HasOptimalTrafficHighlightSet() const { return m_optimalTrafficHighlightSet; }

  // Drops the nodes out of view and prunes the tile cache.
  void PruneTree();
  // One pending label rebuild per queue.
  void BuildText();
  // Forgets the render sets and buries the cache's tiles.
  void Clear();
  // Drops the label data of the tiles in the tree.
  void ClearLabelData();
  // Every cached tile requests that kind of data again.
  void ReloadTileData(eTileDataType type);
  // Every cached tile requests its traffic again.
  void ReloadTraffic();
  // Every cached tile requests the data of these annotation layers again.
  void ReloadAnnotations(const std::set<eKxMapLayer>& layers);
  // The tile of the criterion's render set under the global point; empty
  // when none.
  std::shared_ptr<KxMapTile> RenderableTileAtPoint(eKxMapLoadedCriteria criterion,
                                                   const Kx::math::Point3<double>& global) const;

  uint32_t NodeCount() const { return 0; }
  uint32_t TilesTotal() const;
  uint32_t BytesTotal() const;

 private:
  // The levels one camera calls for in a frame.
  struct Levels {
    uint32_t ideal;
    uint32_t biased;  // ideal, made finer by the level-of-detail bias
    uint32_t raw;     // straight from the biased zoom, for the fixed walk
  };

  // The ideal, biased and raw levels of a camera; logs them when the ideal
  // or biased level differs from the last ones logged.
  static Levels ChooseLevels(const KxMapCamera& camera, double idealDistance, uint32_t baseTileSize,
                             const ViewBehaviorConfig& behaviour);

  KxMapRenderSetMap m_renderSets;
  uint64_t m_frame = 0;
  uint64_t m_lastZoomChangeFrame = 0;
  uint64_t m_framesSinceZoomChange = 0;
  uint64_t m_labelZoomFrames = 0;
  mutable std::mutex m_mutex;
  const uint32_t m_baseTileSize;
  KxMapTileQuadTree m_root;
  std::optional<uint32_t> m_fixedLevel;
  float m_lastZoom = 0.0f;
  float m_labelZoom;  // the zoom flat labels are built for; lowest float while unset
  bool m_zooming = false;
  uint32_t m_lastAnimatingFrame = 0;
  // Atomic: host threads read the view's zoom level through it.
  std::atomic<uint32_t> m_level{0};
  KxMapConfHandle<double> m_pruningSpeed;
  KxMapConfHandle<double> m_capacityBytes;
  KxMapConfHandle<double> m_capacityTiles;
  KxMapConfHandle<double> m_timeout;
  KxMapConfHandle<double> m_minFrames;
  bool m_optimalTileSet = false;
  bool m_optimalTrafficHighlightSet = false;
  std::shared_ptr<KxMapTileCache> m_tileCache;
  SkipLevel m_skipLevel;
};

// Combines the coverages of sibling subtrees: full only with full, none only
// with none, too far only with none or too far only; partial otherwise.
KxMapViewingAlgorithm::eCoverage operator+(KxMapViewingAlgorithm::eCoverage a, KxMapViewingAlgorithm::eCoverage b);
