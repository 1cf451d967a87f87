// What the viewing algorithm asks of the tiles: the frame's requests for the
// leaves of the visible tree, and the reloads and annotation-layer changes
// the host makes on every cached tile.
#include <cfloat>
#include <vector>

#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Config/KxEnumToString.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;

KX_LOG_INIT();
namespace {

Kx::Foundation::Topic s_topic("KxMapViewingAlgorithm");

// Layers from here up come with the annotation data of the tiles.
constexpr int32_t kFirstAnnotationDataLayer = 32;
// What a tile the cache has just made, or could not give, waits for.
constexpr KxMapDataWait kAwaitsEverything{true, 0, false, true};

// The tile lacks data of the frame's kinds that it can be sent. Annotations
// without a source of their own come only with the tile's traffic, which a
// tile without vector data never asks for: waiting for them would send the
// tile to the builder every frame for nothing.
bool LacksData(const KxMapTile& tile, eKxMapLoadedCriteria loaded, bool annotationsServed) {
  for (int kind = eTileDataType_Vector; kind < eTileDataType_End; ++kind) {
    const auto type = static_cast<eTileDataType>(kind);
    if (!KxMapTile::Selects(loaded, type)) continue;
    if (type == eTileDataType_Annotation && !annotationsServed) continue;
    const KxMapTile::eState state = tile.GetTileDataState(type);
    if (state == KxMapTile::eState_NotLoaded || state == KxMapTile::eState_Stale) return true;
  }
  return false;
}

}  // namespace

void KxMapViewingAlgorithm::RequestTiles(const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                         ViewShowConfigMask mask, eKxMapLoadedCriteria loaded, bool preloadParents) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requestedTiles.clear();
  KxMapRequested requested = RequestTiles(m_root, styles, loaded, mask, preloadParents).second;
  // The eye's ground: its heightmap alone, awaited as the visible tiles'.
  m_eyeGround.reset();
  if (m_eyePlace && (loaded & eKxMapLoadedCriteria_Terrain) != 0) {
    const double x = (*m_eyePlace)[0], y = (*m_eyePlace)[1], edge = Kx::math::MaxGlobalCoordinate();
    if (x >= 0.0 && x < edge && y >= 0.0 && y < edge) {
      m_eyeGround = KxMapTileId::globalToQuadCoord(static_cast<uint32_t>(x), static_cast<uint32_t>(y), GetZoomLevel(),
                                                   m_baseTileSize);
      KxMapTileQuadTree node = FindNode(*m_eyeGround);
      if (!node) node = std::make_shared<KxMapTileQuadNode>(*m_eyeGround);
      requested = requested + RequestTile(node, styles, loaded, mask, Wanted::Heights);
    }
  }
  m_optimalTileSet = requested.optimalTileSet;
  m_optimalTrafficHighlightSet = requested.optimalTrafficHighlightSet;
  m_tileDataSettled = requested.dataSettled;
  m_failedTiles = requested.failedTiles;
  m_refusedTiles = requested.refusedTiles;
  m_awaitedTiles = requested.awaitedTiles;
}

std::pair<bool, KxMapRequested> KxMapViewingAlgorithm::RequestTiles(
    const KxMapTileQuadTree& node, const std::shared_ptr<KxMapStyleParamsFactory>& styles,
    eKxMapLoadedCriteria loaded, ViewShowConfigMask mask, bool preloadParents, bool belowLeaf) {
  // Nodes marked too far are finer than the frame wants: not requested.
  if (!IsMarkedVisible(node)) return {false, KxMapRequested{0, true, true, true}};
  // Over terrain the walks bound a node's heights by its parent's heightmap
  // (GetTileBoundingBox): every visible node's is asked for, before the
  // nodes below, so that what they mark follows from the data set.
  const bool heights = (loaded & eKxMapLoadedCriteria_Terrain) != 0;
  const bool leaf = !belowLeaf && IsLeaf(node);
  if (leaf && !heights) return {true, RequestTile(node, styles, loaded, mask)};
  KxMapRequested sum = leaf      ? RequestTile(node, styles, loaded, mask)
                       : heights ? RequestTile(node, styles, loaded, mask, Wanted::Heights)
                                 : KxMapRequested{0, true, true, true};
  // Below a leaf, quarters of it the walk found in range are marked visible
  // too: only their heights are wanted.
  bool wanted = false;
  for (Kx::math::eQuadrant quadrant : kQuadrants) {
    const std::pair<bool, KxMapRequested> branch =
        RequestTiles(node->GetBranch(quadrant), styles, loaded, mask, preloadParents, belowLeaf || leaf);
    wanted = wanted || branch.first;
    sum = sum + branch.second;
  }
  if (leaf) return {true, sum};
  if (!preloadParents || !wanted) return {false, sum};
  // The parent comes after its children, so they are queued first. One its
  // sources have no data for has its own parent asked for in turn: the
  // nearest tile with data stands in for them all.
  sum = sum + RequestTile(node, styles, loaded, mask);
  const std::shared_ptr<KxMapTile>& tile = m_tileCache->Get(node->GetQuadCoord());
  return {tile && NoDataOfAKind(*tile, loaded), sum};
}

KxMapRequested KxMapViewingAlgorithm::RequestTile(const KxMapTileQuadTree& node,
                                                  const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                                  eKxMapLoadedCriteria loaded, ViewShowConfigMask mask,
                                                  Wanted wanted) {
  const bool whole = wanted == Wanted::Tile;
  if (!whole) {
    loaded = eKxMapLoadedCriteria_Terrain;
    mask |= eViewShowMask_HeightsOnly;
  }
  const std::pair<std::shared_ptr<KxMapTile>, bool> found =
      m_tileCache->GetAndLoad(m_frame, node->GetQuadCoord(), styles, mask);
  const std::shared_ptr<KxMapTile>& tile = found.first;
  if (found.second) {
    node->MarkLoading();
    m_requestedTiles.push_back({node->GetQuadCoord(), kAwaitsEverything});
    return KxMapRequested{1, !whole, !whole, false, 0, 0, 1};
  }
  if (!tile) {
    m_requestedTiles.push_back({node->GetQuadCoord(), kAwaitsEverything});
    return KxMapRequested{0, !whole, !whole, false, 0, 0, 1};
  }

  // Drawn from a cache that has a newer answer now: asked for again.
  if (const uint32_t replaced = tile->TakeReplaced()) ReloadReplacedM(replaced, tile);
  KxMapTileFactory& factory = m_tileCache->TileFactory();
  const auto served = [&factory, &tile, mask](eTileDataType kind) { return factory.Serves(*tile, kind, mask); };
  if (LacksData(*tile, loaded, served(eTileDataType_Annotation))) factory.Refurbish(tile, mask);
  // A tile that waited too long without ever being drawn is asked afresh
  // for what it asked for and got no answer to, in case its source lost the
  // request. What its source has not got stays so while the tile is cached,
  // and what failed waits out its back-off: asking again sooner only brings
  // the same answer and loads the server. The wait counts from the last
  // frame with nothing unanswered, so a retry just sent is not taken for
  // one long lost. The new creation frame also keeps the cache from
  // dropping the tile as stuck. A request its source still holds is not
  // lost: the builder leaves it to bring its answer, so each answer is
  // decoded once for its tile however long it takes.
  const uint32_t timeout = KxMapStyleParamsUtil::TruncateToUnsigned(m_timeout.Get());
  if (!tile->FramesSinceRendered(m_frame)) {
    bool pending = false;
    for (int kind = eTileDataType_Vector; kind < eTileDataType_End && !pending; ++kind) {
      pending = tile->GetTileDataState(static_cast<eTileDataType>(kind)) == KxMapTile::eState_Pending;
    }
    if (!pending) {
      tile->SetFrameCreated(m_frame);
    } else if (tile->FramesSinceCreated(m_frame).value_or(0) > timeout) {
      // Only what is pending still: an answer that arrives meanwhile stays.
      tile->CancelAllPendingData();
      tile->SetFrameCreated(m_frame);
      factory.Refurbish(tile, mask);
    }
  }
  if (whole) {
    factory.RequestTextBuild(tile, tile->FlatLabelsRequireBuild(), tile->PointLabelsRequireBuild(),
                             tile->BillboardLabelsRequireBuild());
  }

  if (node->IsLoading() == KxMapTileQuadNode::eLoading_Cancelled) {
    m_requestedTiles.push_back({node->GetQuadCoord(), KxMapDataWait{}});
    return KxMapRequested{0, true, true, true};
  }
  // A tile its source has no data for is settled: the view shows ground
  // there, and nothing more will come. One whose data failed is not, however
  // often it failed: its retry may still bring the data.
  const bool noData = tile->GetTileDataState(eTileDataType_Vector) == KxMapTile::eState_NotFound;
  const KxMapDataWait wait = tile->WaitsFor(loaded, served);
  m_requestedTiles.push_back({node->GetQuadCoord(), wait});
  KxMapRequested requested{0,
                           !whole || noData ||
                               tile->IsRenderable(eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads |
                                                                       eKxMapLoadedCriteria_Regions)),
                           !whole || noData || tile->IsTrafficRenderable(loaded), !wait.awaits};
  requested.failedTiles = wait.Failed();
  requested.refusedTiles = wait.RefusedForGood();
  requested.awaitedTiles = wait.awaitsMore;
  return requested;
}

std::vector<KxMapViewingAlgorithm::RequestedTile> KxMapViewingAlgorithm::RequestedTiles() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requestedTiles;
}

void KxMapViewingAlgorithm::ReloadTileData(eTileDataType type) {
  KX_LOG(s_topic, LogLevel_Info) << "Reloading tile data " << KxEnumToString::toString(type);
  mapTiles([this, type](const std::shared_ptr<KxMapTile>& tile) { ReloadTileDataM(type, tile); });
}

void KxMapViewingAlgorithm::ReloadStyledData() {
  KX_LOG(s_topic, LogLevel_Info) << "Reloading styled tile data";
  mapTiles([this](const std::shared_ptr<KxMapTile>& tile) {
    for (eTileDataType kind : {eTileDataType_Vector, eTileDataType_Traffic, eTileDataType_Route,
                               eTileDataType_Annotation, eTileDataType_Landmark}) {
      // Nothing built, or a failure waiting out its back-off: nothing to redo.
      const KxMapTile::eState state = tile->GetTileDataState(kind);
      if (state != KxMapTile::eState_Loaded && state != KxMapTile::eState_Pending) continue;
      ReloadTileDataM(kind, tile);
      // Labels are built again for whatever zoom comes next.
      if (kind == eTileDataType_Vector) tile->MarkRequestedTextZoomLevel(FLT_MAX);
    }
  });
}

void KxMapViewingAlgorithm::ReloadTileRoute() { ReloadTileData(eTileDataType_Route); }

void KxMapViewingAlgorithm::ReloadTileDataM(eTileDataType type, const std::shared_ptr<KxMapTile>& tile) {
  if (tile->GetTileDataState(type) == KxMapTile::eState_Pending) m_tileCache->TileFactory().Cancel(tile);
  // A stale kind is requested again while the old content stays drawn. The
  // request still out no longer answers for it, even before the cancel
  // reaches its source: its data is of the old address or version.
  tile->SetTileDataState(type, KxMapTile::eState_Stale);
}

void KxMapViewingAlgorithm::ReloadTraffic() {
  const auto& layers = KxMapTrafficData::IconLayers();
  const std::set<eKxMapLayer> icons(layers.begin(), layers.end());
  mapTiles([this, &icons](const std::shared_ptr<KxMapTile>& tile) {
    // The host asks for the traffic of now.
    tile->MarkRevalidate(eTileDataType_Traffic);
    ReloadTileAnnotationsM(icons, tile);
  });
}

void KxMapViewingAlgorithm::ReloadReplacedM(uint32_t kinds, const std::shared_ptr<KxMapTile>& tile) {
  std::set<eKxMapLayer> layers;
  for (int kind = eTileDataType_Vector; kind < eTileDataType_End; ++kind) {
    if ((kinds & (1u << kind)) == 0) continue;
    const auto type = static_cast<eTileDataType>(kind);
    KX_LOG(s_topic, LogLevel_Info) << "Reloading replaced " << KxEnumToString::toString(type) << " of "
                                   << tile->GetTileId();
    // The kinds that bring annotation layers have them cleared for the new
    // answer's, as their reload does.
    if (type == eTileDataType_Vector) {
      layers.insert({eKxMapLayer_NoLayer, eKxMapLayer_PointsOfInterest});
    } else if (type == eTileDataType_Traffic) {
      const auto& icons = KxMapTrafficData::IconLayers();
      layers.insert(icons.begin(), icons.end());
    } else {
      ReloadTileDataM(type, tile);
    }
  }
  if (!layers.empty()) ReloadTileAnnotationsM(layers, tile);
}

void KxMapViewingAlgorithm::ReloadAnnotations(const std::set<eKxMapLayer>& layers) {
  mapTiles([this, &layers](const std::shared_ptr<KxMapTile>& tile) { ReloadTileAnnotationsM(layers, tile); });
}

void KxMapViewingAlgorithm::ReloadTileAnnotationsM(const std::set<eKxMapLayer>& layers,
                                                   const std::shared_ptr<KxMapTile>& tile) {
  bool vector = false;
  bool traffic = false;
  bool annotations = false;
  for (eKxMapLayer layer : layers) {
    tile->ClearAnnotationLayer(layer);
    vector = vector || layer == eKxMapLayer_NoLayer || layer == eKxMapLayer_PointsOfInterest;
    traffic = traffic || KxMapTrafficData::IsIconLayer(layer);
    annotations = annotations || layer >= kFirstAnnotationDataLayer;
  }
  // Each kind once, however many of its layers were named.
  if (vector) {
    ReloadTileDataM(eTileDataType_Vector, tile);
    // Labels are built again for whatever zoom comes next.
    tile->MarkRequestedTextZoomLevel(FLT_MAX);
  }
  if (traffic) ReloadTileDataM(eTileDataType_Traffic, tile);
  if (annotations) ReloadTileDataM(eTileDataType_Annotation, tile);
}

void KxMapViewingAlgorithm::EnableAnnotationLayer(eKxMapLayer layer) {
  mapTiles([layer](const std::shared_ptr<KxMapTile>& tile) { tile->EnableAnnotationLayer(layer); });
}

void KxMapViewingAlgorithm::DisableAnnotationLayer(eKxMapLayer layer) {
  mapTiles([layer](const std::shared_ptr<KxMapTile>& tile) { tile->DisableAnnotationLayer(layer); });
}

void KxMapViewingAlgorithm::ClearAnnotationLayer(eKxMapLayer layer) {
  mapTiles([layer](const std::shared_ptr<KxMapTile>& tile) { tile->ClearAnnotationLayer(layer); });
}

void KxMapViewingAlgorithm::UpdateTileTextureState(const std::map<unsigned long long, KxMapAnnotationParams>& params) {
  // Only tiles with a node in the tree are reached.
  const KxMapTileCache& cache = *m_tileCache;
  mapQuadTree([&cache, &params](const KxMapTileQuadTree& node) {
    const std::shared_ptr<KxMapTile>& tile = cache.Get(node->GetQuadCoord());
    if (!tile) return;
    for (const auto& entry : params) tile->SetDynamicTextureInfo(entry.first, entry.second);
  });
}
