#pragma once
// The engine's vector data request of one tile. The source's write calls
// collect edges, areas, arrows, labels and icons; a Complete result turns
// them into the tile's builders on the source's thread, pushes them onto the
// engine's render-package queue and only then marks the vector data loaded,
// so a loaded tile always has its packages queued. Labels are chosen within
// per-tile and per-text limits. One thread (the source's) makes every call.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RenderEngine/Proxy/KxMapBaseVectorDataImpl.h"
#include "RenderEngine/Proxy/KxMapVectorData.h"

class KxMapVectorDataImpl : public KxMapBaseVectorDataImpl, public KxMapVectorData {
 public:
  // The tile must be given; the request takes its zoom level.
  KxMapVectorDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                      const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<RenderPackageQueue>& renderPackages,
                      const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                      const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                      const BoundingBoxDisplayConfig& boundingBoxConfig, bool showRegions, bool showRoads,
                      bool showText, bool lowDetail);

  // Counts the result; for a tile still alive that has not withdrawn the
  // request sets its vector state, and on Complete first stores the version
  // and queues the builders. What it writes lands only while the tile has
  // not withdrawn it: a package it queued is dropped at delivery once the
  // request is withdrawn.
  void SetRequestResult(eKxMapRequestResult result) override;
  const KxMapTileId& GetTileId() const override { return m_tileId; }
  std::function<void()> ReplacedHook() const override { return ReplacedHookFor(eTileDataType_Vector); }

  void NewEdge(const std::string& name, const std::string& style) override;
  void AddEdgePoint(double latitude, double longitude, double height) override;
  void AddLeftTraffic(const std::string& trafficId, unsigned int first, unsigned int count) override;
  void AddRightTraffic(const std::string& trafficId, unsigned int first, unsigned int count) override;
  void AddLandmarkRef(int a, int b, int c) override;
  void NewPolygon(const std::string& name, const std::string& style) override;
  void NewContour() override;
  // Not wrapped: an area may reach past the antimeridian.
  void AddPolygonPoint(double latitude, double longitude, double height) override;
  void NewArrow(const std::vector<Kx::math::LatLonHeight>& points, eKxMapArrowStyle style) override;
  void NewLabel(const std::string& text, const std::string& styleKey) override;
  void NewLabel(const std::string& text, const std::set<std::string>& styleKeys) override;
  void AddLabelPoint(double latitude, double longitude, double height) override;
  void CreateAnnotation(KxMapAnnotationParams params,
                        const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) override;
  KxMapAnnotationParams GetDefaultAnnotationParams(const std::string& styleKey, unsigned int zoom) const override;
  void ClearAnnotationLayer(eKxMapLayer layer) override;
  std::set<eKxMapLayer> RequestedLayers() override;
  bool CompletedSuccessfully() const override { return m_completedSuccessfully; }

  // True when the text (ASCII case ignored) was already built more than
  // maxDuplicates times; otherwise counts it.
  static bool FilterTextLabel(const std::string& text, std::map<std::string, int>& counts, int maxDuplicates);

 private:
  // The point relative to the tile's origin.
  Kx::math::Point<3, double> TileRelative(const Kx::math::Point3d& global) const;
  void AddTraffic(std::deque<TrafficSegment> Edge::*side, const char* call, const std::string& trafficId,
                  unsigned int first, unsigned int count);
  void BuildBillboardIcon(const KxMapAnnotationParams& params,
                          const std::shared_ptr<const IKxMapEngine::Pickable>& pickable);

  // Queues a package built from this answer.
  void Push(const std::shared_ptr<KxMapRenderPackage>& package);
  // Queues the builders of the tile's roads, areas, labels, arrows and
  // icons from what the answer held, replacing what the tile drew.
  void BuildContent(const std::shared_ptr<KxMapTile>& tile);
  // Drops what the source wrote of the answer.
  void DiscardContent();
  void BuildLabelBuilders(const std::shared_ptr<KxMapTile>& tile);
  void BuildLabelBuilder(const std::shared_ptr<KxMapTile>& tile, const std::string& text, const std::string& styleKey,
                         const Points& points);
  // The label kind of a style key: its ".style" entry, else the group's
  // ".default.style"; none, logged, when neither holds a text. A kind found
  // is kept for the request's other labels.
  std::optional<std::string> LabelKind(const std::string& styleKey);
  // Whether another label of the group may be built: the tile limit first
  // (inclusive), then the text's own.
  bool TakeLabel(uint32_t& count, const Setting<double>& perTile, std::map<std::string, int>& textCounts,
                 const Setting<double>& duplicates, const std::string& text);
  void BuildFlatLabel(const std::string& styleKey, const std::string& text, const Points& points);
  void BuildPointLabel(const std::string& styleKey, const std::string& text, const Points& points);
  // Standing where its road's anchors put it for the tile's vehicle
  // position; the label keeps the anchors.
  void BuildBillboardLabel(const std::shared_ptr<KxMapTile>& tile, const std::string& styleKey, const std::string& text,
                           const Points& points);
  void QueueData(const std::shared_ptr<KxMapTile>& tile);
  // The grid point of a position, x wrapped into the world; a point on the
  // 180th meridian on the tile's side of it.
  Kx::math::Point3d Global(double latitude, double longitude, double height);
  // The grid y of a latitude. The projection is the costly part of a point,
  // and a tile's features share latitudes (a ring's corners in pairs, the
  // blocks along a street, a road's points where areas meet it): the y of
  // recent latitudes is kept, by bit pattern.
  double GridY(double latitude);

  // The label kinds found, by style key.
  std::map<std::string, std::string> m_labelKinds;
  // The last area's style and its key ("polygon." + style).
  std::string m_polygonStyle;
  std::string m_polygonKey;
  // The last edge's style and its key ("edge." + style).
  std::string m_edgeStyle;
  std::string m_edgeKey;
  struct ProjectedLatitude {
    uint64_t bits = 0;
    double y = 0.0;
    bool set = false;
  };
  std::array<ProjectedLatitude, 64> m_projected;
};
