#pragma once
// What a vector tile request collects while its source writes into it, and
// the view settings its completion builds with. Points of edges, areas and
// labels are global grid points minus the tile's origin; arrows keep their
// geographic positions and billboards absolute global ones. The collections
// are shared pointers so that completion hands them to the builders without
// copying and starts fresh ones.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Builders/KxMapArrowStyle.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Proxy/KxMapBillboard.h"
#include "RenderEngine/Proxy/KxMapEdgeTemplate.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/LatLonHeight.h"
#include "foundation/Math/Point.h"

class KxMapConf;
class KxMapGlyphServer;
class KxMapLabel;
class KxMapRenderPackage;
class KxMapStyleParamsFactory;
class KxMapTile;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapBaseVectorDataImpl {
 public:
  // Tile-relative positions; the math of lines works on this point type.
  using Points = std::deque<Kx::math::Point<3, double> >;
  using Edge = KxMapEdgeTemplate<Kx::math::Point<3, double> >;

  // A label as the source wrote it, built once per style key.
  struct Label {
    Label(const std::string& text_, const std::string& styleKey) : text(text_), styleKeys{styleKey} {}
    Label(std::string text_, const std::set<std::string>& styleKeys_) : text(std::move(text_)), styleKeys(styleKeys_) {}

    std::string text;  // UTF-8
    std::set<std::string> styleKeys;
    Points points;
  };

  // An area: its contours in the order the source opened them.
  struct Polygon {
    Polygon(const std::string& name_, std::string style_) : name(name_), style(std::move(style_)) {}

    std::deque<Points> contours;
    std::string name;
    std::string style;  // "polygon." + the source's style
  };

  // An arrow or a label line, as the source gave it.
  struct LLHArrow {
    std::vector<Kx::math::LatLonHeight> points;
    eKxMapArrowStyle style;
  };

  // A view setting read live. A key that is missing or holds another type
  // (a host document may retype any key) reads as its built-in default; the
  // first such miss of a key in the process is logged as a Warning.
  template <typename T>
  class Setting {
   public:
    Setting(const KxMapConf& conf, const std::string& key, const T& fallback);
    T operator*() const { return m_handle.GetOr(m_fallback); }

   private:
    KxMapConfHandle<T> m_handle;
    T m_fallback;
  };

  using RenderPackageQueue = KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage> >;
  using EdgeList = std::deque<Edge>;
  using LabelList = std::deque<std::shared_ptr<KxMapLabel> >;

  virtual ~KxMapBaseVectorDataImpl();
  KxMapBaseVectorDataImpl(const KxMapBaseVectorDataImpl&) = delete;
  KxMapBaseVectorDataImpl& operator=(const KxMapBaseVectorDataImpl&) = delete;

  // What was written so far, the lists completion hands to the road and
  // area builders; no area list until the first NewPolygon.
  const std::shared_ptr<EdgeList>& GetEdges() const { return m_edges; }
  const std::shared_ptr<std::deque<Polygon> >& GetPolygons() const { return m_polygons; }

 protected:
  // The tile must be given; its configuration, style factory and origin are
  // taken from it.
  KxMapBaseVectorDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                          const std::shared_ptr<KxMapTile>& tile,
                          const std::shared_ptr<RenderPackageQueue>& renderPackages,
                          const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                          const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                          const BoundingBoxDisplayConfig& boundingBoxConfig);

  std::weak_ptr<KxMapTile> m_tile;
  KxMapTileId m_tileId;
  std::shared_ptr<EdgeList> m_edges;
  std::shared_ptr<RenderPackageQueue> m_renderPackages;
  std::shared_ptr<KxMapConf> m_conf;
  Kx::math::Point3d m_origin;
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  std::shared_ptr<std::deque<Polygon> > m_polygons;  // empty until the first NewPolygon
  Setting<double> m_arrowWidth;
  Setting<double> m_lineSegmentWidth;
  Setting<std::string> m_arrowColor;
  Setting<std::string> m_lineSegmentColor;
  Setting<double> m_maxLabelCurveAngle;
  Setting<double> m_maxLabelCurveAngleRange;
  Setting<bool> m_showCulledLabels;
  Setting<double> m_max3dTextDuplicates;
  Setting<double> m_max2dTextDuplicates;
  Setting<double> m_max3dTextPerTile;
  Setting<double> m_max2dTextPerTile;
  Setting<bool> m_iconsAsBillboardLabels;
  Setting<bool> m_verticalLabelsEnabled;
  uint32_t m_billboardLabelCount = 0;
  uint32_t m_flatLabelCount = 0;  // flat and point labels
  std::shared_ptr<std::deque<LLHArrow> > m_arrows;
  std::deque<Label> m_labels;
  std::shared_ptr<std::deque<KxMapBillboard> > m_billboards;
  std::shared_ptr<LabelList> m_billboardLabels;
  std::shared_ptr<LabelList> m_flatLabels;
  std::shared_ptr<LabelList> m_pointLabels;
  std::shared_ptr<std::set<eKxMapLayer> > m_clearedLayers;  // empty until a layer is cleared
  std::weak_ptr<KxMapGlyphServer> m_glyphServer;
  // Labels built per lower-cased text: billboard labels, and flat and point
  // labels together.
  std::map<std::string, int> m_billboardTextCounts;
  std::map<std::string, int> m_flatTextCounts;
  BoundingBoxDisplayConfig m_boundingBoxConfig;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  bool m_completedSuccessfully = false;
};
