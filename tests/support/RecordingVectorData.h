#pragma once
// A vector data request that records what a vector data source writes into
// it and checks the order of the calls: every point after the item it
// extends, the sections in their order (roads, areas, lines, building
// blocks, then labels, arrows and annotations), traffic spans only on road
// edges, nothing after completion. Completion may come on a worker thread;
// Wait() returns once it came, and the record is then safe to read.
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RenderEngine/Proxy/KxMapTileId.h"
#include "RenderEngine/Proxy/KxMapVectorData.h"

namespace Kx {
namespace Test {

class RecordingVectorData : public KxMapVectorData {
 public:
  struct Traffic {
    std::string id;
    unsigned first;
    unsigned count;
  };
  struct Edge {
    std::string name;
    std::string style;
    std::vector<math::LatLonHeight> points;
    std::vector<Traffic> left;
    std::vector<Traffic> right;
  };
  struct Polygon {
    std::string name;
    std::string style;
    std::vector<std::vector<math::LatLonHeight>> contours;
  };
  struct Label {
    std::string text;
    std::set<std::string> styles;
    std::vector<math::LatLonHeight> points;
  };
  struct Arrow {
    std::vector<math::LatLonHeight> points;
    eKxMapArrowStyle style;
  };
  struct Annotation {
    std::string styleKey;
    std::string text;
    double latitude;
    double longitude;
    eKxMapAnnotationType type;
    eKxMapLayer layer;
    bool pickable;
  };
  struct LandmarkRef {
    int depth;
    int col;
    int row;
  };

  explicit RecordingVectorData(const KxMapTileId& id = KxMapTileId(math::QuadCoord(1u, 2u, 3u), 256),
                               uint32_t zoomLevel = 5);

  void SetRequestResult(eKxMapRequestResult result) override;
  const KxMapTileId& GetTileId() const override { return m_id; }
  void SetVersion(const std::string& version) override;

  void NewEdge(const std::string& name, const std::string& style) override;
  void AddEdgePoint(double latitude, double longitude, double height) override;
  void AddLeftTraffic(const std::string& trafficId, unsigned int first, unsigned int count) override;
  void AddRightTraffic(const std::string& trafficId, unsigned int first, unsigned int count) override;
  void AddLandmarkRef(int depth, int col, int row) override;
  void NewPolygon(const std::string& name, const std::string& style) override;
  void NewContour() override;
  void AddPolygonPoint(double latitude, double longitude, double height) override;
  void NewArrow(const std::vector<math::LatLonHeight>& points, eKxMapArrowStyle style) override;
  void NewLabel(const std::string& text, const std::string& styleKey) override;
  void NewLabel(const std::string& text, const std::set<std::string>& styleKeys) override;
  void AddLabelPoint(double latitude, double longitude, double height) override;
  void CreateAnnotation(KxMapAnnotationParams params,
                        const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) override;
  // Parameters of the style key alone: no configuration behind them.
  KxMapAnnotationParams GetDefaultAnnotationParams(const std::string& styleKey, unsigned int zoom) const override;
  void ClearAnnotationLayer(eKxMapLayer layer) override;
  std::set<eKxMapLayer> RequestedLayers() override { return {}; }
  bool CompletedSuccessfully() const override;

  // The first result, waiting up to 10 s; none when it did not come.
  std::optional<eKxMapRequestResult> Wait();

  // Read after Wait() (or on the writing thread).
  std::vector<eKxMapRequestResult> results;
  std::vector<std::string> versions;
  std::vector<Edge> edges;
  std::vector<Polygon> polygons;
  std::vector<Label> labels;
  std::vector<Arrow> arrows;
  std::vector<Annotation> annotations;
  std::vector<LandmarkRef> landmarkRefs;
  // The order faults, one line each; empty when every call came in order.
  std::vector<std::string> faults;

  // The edges of each style.
  std::map<std::string, int> EdgesByStyle() const;
  // The texts of edges, polygons, labels and annotations.
  std::set<std::string> Names() const;

 private:
  // The sections in the order they are written.
  enum Section { Start, Roads, Areas, Lines, Blocks, Points };
  void Enter(Section section, const char* call);
  // Records a fault unless the condition holds.
  void Expect(bool condition, const char* call, const char* what);

  // The item that point calls extend.
  enum Open { None, OpenEdge, OpenPolygon, OpenLabel };
  void Opened(Open open) { m_open = open; }

  const KxMapTileId m_id;
  Section m_section = Start;
  Open m_open = None;
  bool m_completed = false;
  mutable std::mutex m_mutex;
  std::condition_variable m_done;
};

}  // namespace Test
}  // namespace Kx
