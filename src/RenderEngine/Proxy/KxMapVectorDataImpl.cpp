/*
 * Collects one tile's roads, areas, arrows, labels and icons as a source writes them, then turns
 * the answer into render packages. Points join the last edge, contour or label opened, so that
 * must be opened first. SetRequestResult decides what follows: Complete goes through BuildContent,
 * which queues road and area builders, sorts labels by kind within limits and hands the filled
 * lists on in QueueData; NotFound takes the same path with emptied lists; Fail only sets the tile
 * state. The tile and the glyph server are held weakly and locked before use.
 */
#include "RenderEngine/Proxy/KxMapVectorDataImpl.h"

#include <cassert>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "RenderEngine/Builders/KxMapArrowBuilder.h"
#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapLandmarkBuilder.h"
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapPointLabelBuilder.h"
#include "RenderEngine/Builders/KxMapPolygonBuilder.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Proxy/KxMapRoadAnchors.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/poly.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::Topic;
using Kx::math::Point3d;

KX_LOG_INIT();
static Topic s_topic("KxMapVectorDataImpl");

KxMapVectorDataImpl::KxMapVectorDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                         const std::shared_ptr<KxMapTile>& tile,
                                         const std::shared_ptr<RenderPackageQueue>& renderPackages,
                                         const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                         const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                         const BoundingBoxDisplayConfig& boundingBoxConfig, bool showRegions,
                                         bool showRoads, bool showText, bool lowDetail)
    : KxMapBaseVectorDataImpl(renderInterface, tile, renderPackages, glyphServer, styles, boundingBoxConfig),
      KxMapVectorData(showRegions, showRoads, showText, lowDetail, tile->GetZoomLevel()) {}

// Edges, areas and labels are stored as offsets from the tile's origin: with an origin x of 1000,
// a grid x of 1000.5 is kept as 0.5. Arrows are the exception and keep latitude and longitude.
Kx::math::Point<3, double> KxMapVectorDataImpl::TileRelative(const Point3d& global) const {
  // Component by component: the vector round trip costs a stall per point.
  return Kx::math::Point<3, double>(global[0] - m_origin[0], global[1] - m_origin[1], global[2] - m_origin[2]);
}

// Writing.

void KxMapVectorDataImpl::NewEdge(const std::string&, const std::string& style) {
  // Roads come grouped by style: the key is made once per group.
  if (m_edgeKey.empty() || style != m_edgeStyle) {
    // The empty-key test covers a first edge with an empty style: it equals the initial
    // m_edgeStyle, so comparing styles alone would leave the key empty instead of "edge.".
    m_edgeStyle = style;
    m_edgeKey = "edge." + style;
  }
  m_edges->emplace_back(m_edgeKey);
}

void KxMapVectorDataImpl::AddEdgePoint(double latitude, double longitude, double height) {
  if (m_edges->empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapEdgeData::AddPoint: no current edge";
    return;
  }
  const Kx::math::Point<3, double> p = TileRelative(Global(latitude, longitude, height));
  // Turning back is found by comparing with the point before the last: after A and B, a second A
  // equals points[0] and is logged.
  auto& points = *m_edges->back().points;
  // The source doubling back on itself: kept, but worth knowing about.
  if (points.size() >= 2 && p == points[points.size() - 2]) KX_LOG(s_topic, LogLevel_Info) << "reflected edge";
  points.push_back(p);
}

// The member pointer picks the side's list, so both sides share one check; the call name serves
// only the error text. The id is kept as its KxMapCRC value, not as text.
void KxMapVectorDataImpl::AddTraffic(std::deque<TrafficSegment> Edge::*side, const char* call,
                                     const std::string& trafficId, unsigned int first, unsigned int count) {
  if (m_edges->empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapEdgeData::" << call << ": no current edge";
    return;
  }
  (m_edges->back().*side).emplace_back(KxMapCRC(trafficId), first, count, "");
}

void KxMapVectorDataImpl::AddLeftTraffic(const std::string& trafficId, unsigned int first, unsigned int count) {
  AddTraffic(&Edge::leftTraffic, "AddLeftTraffic", trafficId, first, count);
}

void KxMapVectorDataImpl::AddRightTraffic(const std::string& trafficId, unsigned int first, unsigned int count) {
  AddTraffic(&Edge::rightTraffic, "AddRightTraffic", trafficId, first, count);
}

// Goes straight to the tile under this request's ticket, before any result is known, so
// DiscardContent does not take it back.
void KxMapVectorDataImpl::AddLandmarkRef(int a, int b, int c) {
  if (std::shared_ptr<KxMapTile> tile = m_tile.lock()) tile->SetLandmarkRef(eTileDataType_Vector, GetTicket(), a, b, c);
}

// The list is made with the first area, so after an answer without areas KxMapPolygonBuilder gets
// a null pointer, not an empty list.
void KxMapVectorDataImpl::NewPolygon(const std::string& name, const std::string& style) {
  if (!m_polygons) m_polygons = std::make_shared<std::deque<Polygon> >();
  // Areas come in runs of one style: the key is made once per run.
  if (m_polygonKey.empty() || style != m_polygonStyle) {
    m_polygonStyle = style;
    m_polygonKey = "polygon." + style;
  }
  m_polygons->emplace_back(name, m_polygonKey);
  KX_LOG(s_topic, LogLevel_Info) << "New Polygon of type: " << m_polygons->back().style << " for tile: " << m_tileId;
}

void KxMapVectorDataImpl::NewContour() {
  if (!m_polygons || m_polygons->empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapPolygonData::NewContour: error: no polygon";
    return;
  }
  m_polygons->back().contours.emplace_back();
}

void KxMapVectorDataImpl::AddPolygonPoint(double latitude, double longitude, double height) {
  if (!m_polygons || m_polygons->empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapPolygonDataImpl::AddPoint: no polygon or contour";
    return;
  }
  Polygon& polygon = m_polygons->back();
  // A point that comes before the polygon's first NewContour is dropped without a log entry,
  // unlike the missing polygon above.
  if (polygon.contours.empty()) return;
  const Point3d global(Kx::math::lonToGlobalNoWrap(longitude), GridY(latitude), height);
  polygon.contours.back().push_back(TileRelative(global));
}

Point3d KxMapVectorDataImpl::Global(double latitude, double longitude, double height) {
  // A road clipped at the 180th meridian ends on its own tile's edge, not at
  // the world's other end.
  const double west = m_origin[0];
  return Point3d(Kx::math::lonToGlobalWithin(longitude, west, west + m_tileId.TileSize()), GridY(latitude), height);
}

// A cache of 64 slots: the multiplication mixes the bits and the shift by 58 leaves the top 6, an
// index from 0 to 63. The shift and the size of m_projected must change together. Two latitudes
// that share a slot displace each other, which costs a new projection but gives no wrong y, as the
// full bits are compared.
double KxMapVectorDataImpl::GridY(double latitude) {
  uint64_t bits;
  std::memcpy(&bits, &latitude, sizeof bits);
  // Same bits, same y, NaN included.
  ProjectedLatitude& slot = m_projected[(bits * 0x9E3779B97F4A7C15ull) >> 58];
  // The set flag is needed because bits start at 0, which is also the pattern of latitude 0.0:
  // without it, the unused slot 0 would answer that latitude with its initial y, never projected.
  if (!slot.set || slot.bits != bits) {
    slot.y = Kx::math::latToGlobal(latitude);
    slot.bits = bits;
    slot.set = true;
  }
  return slot.y;
}

void KxMapVectorDataImpl::NewArrow(const std::vector<Kx::math::LatLonHeight>& points, eKxMapArrowStyle style) {
  m_arrows->push_back(LLHArrow{points, style});
}

void KxMapVectorDataImpl::NewLabel(const std::string& text, const std::string& styleKey) {
  m_labels.emplace_back(text, styleKey);
}

// One label with several style keys: its points are collected once and BuildLabelBuilders tries it
// for each key, so one text may become both a flat label and a billboard.
void KxMapVectorDataImpl::NewLabel(const std::string& text, const std::set<std::string>& styleKeys) {
  m_labels.emplace_back(text, styleKeys);
}

void KxMapVectorDataImpl::AddLabelPoint(double latitude, double longitude, double height) {
  if (m_labels.empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapVectorDataImpl::AddPoint: no current label";
    return;
  }
  m_labels.back().points.push_back(TileRelative(Global(latitude, longitude, height)));
}

void KxMapVectorDataImpl::CreateAnnotation(KxMapAnnotationParams params,
                                           const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  // An icon name or either alpha above zero is enough to go on. Tested before the style, so an
  // invisible annotation without a style is logged as information, not as an error.
  if (params.GetIconName().empty() && params.GetTextColorAlpha() == 0 && params.GetOutlineColorAlpha() == 0) {
    KX_LOG(s_topic, LogLevel_Info)
        << "KxMapVectorDataImpl::CreateAnnotation: null icon and text alpha set to zero.  Throwing away";
    return;
  }
  if (params.GetStyleKey().empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapVectorDataImpl::CreateAnnotation: no style specified";
    return;
  }
  if (params.GetStyle() != "billboard_icon") {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapVectorDataImpl::CreateAnnotation: unknown style: \"" << params.GetStyle()
                                    << "\"";
    return;
  }
  BuildBillboardIcon(params, pickable);
}

void KxMapVectorDataImpl::BuildBillboardIcon(const KxMapAnnotationParams& params,
                                             const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  if (params.ShouldIgnore()) return;
  // The glyph server is needed to make the billboard itself, so once it is gone the icon is
  // dropped too, not just its text.
  std::shared_ptr<KxMapGlyphServer> glyphServer = m_glyphServer.lock();
  if (!glyphServer) return;
  // An empty glyph string (no atlas slot) is kept: the icon still shows.
  m_billboards->emplace_back(params, *glyphServer, pickable);
}

KxMapAnnotationParams KxMapVectorDataImpl::GetDefaultAnnotationParams(const std::string& styleKey,
                                                                      unsigned int zoom) const {
  return m_styles->GetAnnotationParams(styleKey, zoom);
}

void KxMapVectorDataImpl::ClearAnnotationLayer(eKxMapLayer layer) {
  // Made on the first call, so the set can be null when it reaches the icon builder.
  // DiscardContent leaves it alone: layers named before a NotFound are still passed on.
  if (!m_clearedLayers) m_clearedLayers = std::make_shared<std::set<eKxMapLayer> >();
  m_clearedLayers->insert(layer);
}

std::set<eKxMapLayer> KxMapVectorDataImpl::RequestedLayers() {
  std::shared_ptr<KxMapTile> tile = m_tile.lock();
  return tile ? tile->GetDirtyAnnotationLayers() : std::set<eKxMapLayer>();
}

// Completion.

void KxMapVectorDataImpl::SetRequestResult(eKxMapRequestResult result) {
  // Counted before the checks below, so results of withdrawn requests and of tiles already gone
  // are in the statistics too.
  KxMapStatistics::Instance()->LogDataRequestResult(result);
  std::shared_ptr<KxMapTile> tile = m_tile.lock();
  // A withdrawn request's data is not built: it would land over the data of
  // the request that replaced it.
  if (!tile || Withdrawn(*tile, eTileDataType_Vector)) return;
  switch (result) {
    case eKxMapRequestResult_Fail:
      // No builder is pushed here, so a failed reload does not replace what an earlier answer
      // drew.
      SetTileStateFor(tile, eTileDataType_Vector, result);
      return;
    case eKxMapRequestResult_NotFound:
      // The service has no such tile (any more, after a reload): what an
      // earlier answer brought goes, replaced by the nothing this answer
      // holds, and what lay on its roads with it, as a fresh tile shows
      // nothing. Whatever the source wrote before it gave up is not drawn.
      DiscardContent();
      // The builders are pushed although their lists are now empty: it is these packages that
      // replace the earlier content.
      BuildContent(tile);
      tile->ForgetRoads(eTileDataType_Vector, GetTicket());
      Push(std::make_shared<KxMapLandmarkBuilder>(m_renderInterface, tile, nullptr, KxMapTile::kNoTicket));
      SetTileStateFor(tile, eTileDataType_Vector, result);
      return;
    case eKxMapRequestResult_Complete:
      break;
    default:
      assert(false && "a request completes with Complete, Fail or NotFound");
      return;
  }
  // Each write below lands only while this request is still current: a
  // reload may withdraw it while the completion runs.
  // The tile's version is this answer's, none included: its traffic is
  // asked for it.
  tile->SetVersion(eTileDataType_Vector, GetTicket(), GetVersion());
  BuildContent(tile);
  SetTileStateFor(tile, eTileDataType_Vector, result);
  // A Complete result that arrives after the request was withdrawn returns early above and does
  // not set this.
  m_completedSuccessfully = true;
}

// Lists that builders share are swapped for new ones, not cleared, so a package holding an old
// list keeps its contents. m_labels is not handed out and is cleared in place.
void KxMapVectorDataImpl::DiscardContent() {
  m_edges = std::make_shared<EdgeList>();
  m_polygons.reset();
  m_arrows = std::make_shared<std::deque<LLHArrow> >();
  m_labels.clear();
  m_billboards = std::make_shared<std::deque<KxMapBillboard> >();
  m_billboardLabels = std::make_shared<LabelList>();
  m_flatLabels = std::make_shared<LabelList>();
  m_pointLabels = std::make_shared<LabelList>();
}

// BuildLabelBuilders must run before QueueData, because it fills the flat, point and billboard
// lists that QueueData packs. The other way round, the packages would go out with empty lists and
// the labels would land in lists nobody queues.
void KxMapVectorDataImpl::BuildContent(const std::shared_ptr<KxMapTile>& tile) {
  const Setting<double> maxEdgeSegmentAngle(*m_conf, "map.max_edge_segment_angle", 45.0);
  const Setting<bool> scrollingTraffic(*m_conf, "view.enable_scrolling_traffic", false);
  Push(std::make_shared<KxMapOffsetEdgeBuilder>(m_renderInterface, tile, KxMapBaseEdgeBuilder::eTile, m_styles, "",
                                                m_edges, *maxEdgeSegmentAngle, *scrollingTraffic));
  Push(std::make_shared<KxMapPolygonBuilder>(m_renderInterface, tile, m_conf, m_polygons, m_styles));
  BuildLabelBuilders(tile);
  QueueData(tile);
}

void KxMapVectorDataImpl::Push(const std::shared_ptr<KxMapRenderPackage>& package) {
  Queue(*m_renderPackages, m_tile, eTileDataType_Vector, package);
}

void KxMapVectorDataImpl::BuildLabelBuilders(const std::shared_ptr<KxMapTile>& tile) {
  Landing();
  // Labels are taken in the order written and the limits favour the first: once a tile limit is
  // reached, later labels of that group are lost. The front is popped last because the reference
  // to it is in use until then.
  while (!m_labels.empty()) {
    const Label& label = m_labels.front();
    for (const std::string& key : label.styleKeys) BuildLabelBuilder(tile, label.text, key, label.points);
    m_labels.pop_front();
  }
}

// Limits work in two groups: billboard labels have the 3D settings, while flat_feature and
// flat_point share one counter, one text map and the 2D settings. A text built as flat_feature
// therefore uses up part of its allowance as flat_point.
void KxMapVectorDataImpl::BuildLabelBuilder(const std::shared_ptr<KxMapTile>& tile, const std::string& text,
                                            const std::string& styleKey, const Points& points) {
  KX_LOG(s_topic, LogLevel_Info) << "KxMapVectorDataImpl::BuildLabelBuilder: " << text << ", " << styleKey;
  if (styleKey.empty()) return;
  const std::optional<std::string> found = LabelKind(styleKey);
  if (!found) return;
  const std::string& kind = *found;
  if (kind == "billboard_label") {
    if (TakeLabel(m_billboardLabelCount, m_max3dTextPerTile, m_billboardTextCounts, m_max3dTextDuplicates, text))
      BuildBillboardLabel(tile, styleKey, text, points);
  } else if (kind == "flat_feature") {
    if (TakeLabel(m_flatLabelCount, m_max2dTextPerTile, m_flatTextCounts, m_max2dTextDuplicates, text))
      BuildFlatLabel(styleKey, text, points);
  } else if (kind == "flat_point") {
    if (TakeLabel(m_flatLabelCount, m_max2dTextPerTile, m_flatTextCounts, m_max2dTextDuplicates, text))
      BuildPointLabel(styleKey, text, points);
  } else {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapVectorDataImpl::BuildLabelBuilder: unknown label style: " << styleKey
                                    << "\nExpected one of: \n\tbillboard_label\n\tbillboard_icon\n\tflat_point\n"
                                       "\tflat_feature\n";
  }
}

// For "poi.fuel.major", "poi.fuel.major.style" is tried first, then "poi.fuel.default.style"; a
// key without a dot, such as "poi", falls back to "poi.default.style". A key that finds neither is
// not remembered, so its next label looks, and logs, again.
std::optional<std::string> KxMapVectorDataImpl::LabelKind(const std::string& styleKey) {
  // A tile's labels share a few style keys: each is looked up once.
  const auto known = m_labelKinds.find(styleKey);
  if (known != m_labelKinds.end()) return known->second;
  if (KxMapConfHandle<std::string> kind = m_conf->GetParamNoLog<std::string>(styleKey + ".style"))
    return m_labelKinds.emplace(styleKey, *kind).first->second;
  const size_t dot = styleKey.rfind('.');
  const std::string group = dot == std::string::npos ? styleKey : styleKey.substr(0, dot);
  if (KxMapConfHandle<std::string> kind = m_conf->GetParam<std::string>(group + ".default.style"))
    return m_labelKinds.emplace(styleKey, *kind).first->second;
  KX_LOG(s_topic, LogLevel_Error) << "KxMapVectorDataImpl::BuildLabelBuilder: unknown label style: " << styleKey
                                  << "\n";
  return std::nullopt;
}

bool KxMapVectorDataImpl::TakeLabel(uint32_t& count, const Setting<double>& perTile,
                                    std::map<std::string, int>& textCounts, const Setting<double>& duplicates,
                                    const std::string& text) {
  // Host documents may hold any number: clamp into the int range (NaN reads
  // as the built-in limit). The tile test is inclusive, so a tile holds up
  // to limit + 1 labels of a group.
  const int tileLimit = KxMapStyleParamsUtil::TruncateToInt(*perTile, 100);
  // With a limit of 100, a count of 100 still passes and becomes 101; the next label is refused.
  // The cast keeps the comparison signed: a limit of -1 refuses the first label, where as an
  // unsigned number it would be huge and let them through.
  if (static_cast<int64_t>(count) > tileLimit) return false;
  // Must follow the tile test, because a text that passes is counted at once: a label the tile
  // then refused would still use up its text's allowance.
  if (FilterTextLabel(text, textCounts, KxMapStyleParamsUtil::TruncateToInt(*duplicates, 2))) return false;
  ++count;
  return true;
}

// The first use of a text passes without a look at the limit, so a limit of 0 still gives one
// label. With 2, the stored count goes 1, 2, 3 and the fourth label is refused, since 3 is more
// than 2.
bool KxMapVectorDataImpl::FilterTextLabel(const std::string& text, std::map<std::string, int>& counts,
                                          int maxDuplicates) {
  std::string key(text);
  // std::tolower is undefined for negative values other than EOF, and char may be signed, so bytes
  // above 127, as in UTF-8 text, go through unsigned char.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto found = counts.find(key);
  if (found == counts.end()) {
    counts.emplace(key, 1);
    return false;
  }
  if (found->second > maxDuplicates) return true;
  ++found->second;
  return false;
}

void KxMapVectorDataImpl::BuildFlatLabel(const std::string& styleKey, const std::string& text, const Points& points) {
  m_flatLabels->push_back(std::make_shared<KxMapLabel>(styleKey, text, points));
}

void KxMapVectorDataImpl::BuildPointLabel(const std::string& styleKey, const std::string& text, const Points& points) {
  m_pointLabels->push_back(std::make_shared<KxMapLabel>(styleKey, text, points));
}

void KxMapVectorDataImpl::BuildBillboardLabel(const std::shared_ptr<KxMapTile>& tile, const std::string& styleKey,
                                              const std::string& text, const Points& points) {
  const KxMapRoadAnchors anchors(points, tile->GetOrigin());
  auto label = std::make_shared<KxMapLabel>(styleKey, text, anchors.At(tile->GetVehiclePosOpt()));
  label->SetRoadAnchors(anchors);
  m_billboardLabels->push_back(label);
}

// Each list packed here is replaced by a new one after it is handed over, so later writes do not
// reach a list that a queued package shares.
void KxMapVectorDataImpl::QueueData(const std::shared_ptr<KxMapTile>& tile) {
  Push(std::make_shared<KxMapArrowBuilder>(m_renderInterface, tile, *m_arrowWidth, KxMapColor(*m_arrowColor),
                                           *m_lineSegmentWidth, KxMapColor(*m_lineSegmentColor), m_arrows));
  m_arrows = std::make_shared<std::deque<LLHArrow> >();

  // Without a glyph server no text package is made and the label lists keep what they hold; arrows
  // and icons are queued regardless.
  if (std::shared_ptr<KxMapGlyphServer> glyphServer = m_glyphServer.lock()) {
    // Flat labels are laid out later, per text zoom, from the build data the
    // tile keeps; the largest float marks them as not built for any zoom.
    tile->SetFlatLabelRenderData(
        eTileDataType_Vector, GetTicket(), nullptr,
        std::make_shared<KxMapFlatLabelBuildData>(m_flatLabels, *m_maxLabelCurveAngle, *m_maxLabelCurveAngleRange,
                                                  *m_showCulledLabels, *m_verticalLabelsEnabled),
        FLT_MAX);
    m_flatLabels = std::make_shared<LabelList>();

    auto pointData =
        std::make_shared<KxMapFlatLabelBuildData>(m_pointLabels, *m_maxLabelCurveAngle, *m_maxLabelCurveAngleRange,
                                                  *m_showCulledLabels, *m_verticalLabelsEnabled);
    Push(std::make_shared<KxMapPointLabelBuilder>(m_renderInterface, tile, glyphServer, pointData, m_boundingBoxConfig,
                                                  tile->StyleParamsFactory()));
    m_pointLabels = std::make_shared<LabelList>();

    Push(std::make_shared<KxMapBillboardLabelBuilder>(m_renderInterface, tile, glyphServer, m_billboardLabels,
                                                      tile->StyleParamsFactory()));
    m_billboardLabels = std::make_shared<LabelList>();
  }

  // Pushed even when there are no icons, as it also carries m_clearedLayers: a source may clear a
  // layer without adding anything to it.
  auto icons = std::make_shared<KxMapBillboardIconBuilder>(m_renderInterface, tile, KxMapBillboardIconBuilder::eTextIcons,
                                                           m_billboards, m_clearedLayers, *m_iconsAsBillboardLabels);
  icons->AskGlyphsFrom(m_glyphServer.lock());
  Push(icons);
  m_billboards = std::make_shared<std::deque<KxMapBillboard> >();
}
