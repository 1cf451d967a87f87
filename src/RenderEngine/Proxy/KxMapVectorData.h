#pragma once
// The request through which a vector data source fills one tile's vector
// content: roads with their traffic spans, areas, arrows, labels, icons and
// landmark block references, written in that order of calls (each edge,
// polygon, contour and label opened before its points) and then completed
// once. What the view shows travels with it for the source.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapArrowStyle.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Proxy/KxMapTileDataRequest.h"
#include "foundation/Math/LatLonHeight.h"

class KxMapVectorData : public KxMapTileDataRequest {
 public:
  KxMapVectorData(bool showRegions_, bool showRoads_, bool showText_, bool lowDetail_, uint32_t zoomLevel_)
      : showRegions(showRegions_),
        showRoads(showRoads_),
        showText(showText_),
        lowDetail(lowDetail_),
        zoomLevel(zoomLevel_) {}

  // Opens an edge of style key "edge." + style; the name is not kept.
  virtual void NewEdge(const std::string& name, const std::string& style) = 0;
  virtual void AddEdgePoint(double latitude, double longitude, double height) = 0;
  // Spans of the open edge's points; stored as given.
  virtual void AddLeftTraffic(const std::string& trafficId, unsigned int first, unsigned int count) = 0;
  virtual void AddRightTraffic(const std::string& trafficId, unsigned int first, unsigned int count) = 0;
  // Passed straight to the tile.
  virtual void AddLandmarkRef(int a, int b, int c) = 0;
  // Opens an area of style key "polygon." + style; its points go into
  // contours, each opened by NewContour.
  virtual void NewPolygon(const std::string& name, const std::string& style) = 0;
  virtual void NewContour() = 0;
  virtual void AddPolygonPoint(double latitude, double longitude, double height) = 0;
  virtual void NewArrow(const std::vector<Kx::math::LatLonHeight>& points, eKxMapArrowStyle style) = 0;
  // Opens a label, built once per style key at completion.
  virtual void NewLabel(const std::string& text, const std::string& styleKey) = 0;
  virtual void NewLabel(const std::string& text, const std::set<std::string>& styleKeys) = 0;
  virtual void AddLabelPoint(double latitude, double longitude, double height) = 0;
  // An icon with its text from annotation parameters.
  virtual void CreateAnnotation(KxMapAnnotationParams params,
                                const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) = 0;
  // A style's parameters to start a point's own from.
  virtual KxMapAnnotationParams GetDefaultAnnotationParams(const std::string& styleKey, unsigned int zoom) const = 0;
  // The layer's icons on the tile are replaced by those of this request.
  virtual void ClearAnnotationLayer(eKxMapLayer layer) = 0;
  // The annotation layers the tile wants rebuilt.
  virtual std::set<eKxMapLayer> RequestedLayers() = 0;
  // True once a Complete result was processed.
  virtual bool CompletedSuccessfully() const = 0;

  // For the data source, which may skip what the view will not show; the
  // engine side reads none of them.
  const bool showRegions;
  const bool showRoads;
  const bool showText;  // 2D or 3D labels
  const bool lowDetail;
  const uint32_t zoomLevel;  // the tile's
};
