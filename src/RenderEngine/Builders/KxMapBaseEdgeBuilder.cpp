/*
 * Walks the line features of a tile and sorts their strips into draw groups, leaving the geometry
 * to subclasses. ProcessEdges looks up the style of each edge and calls the virtual BuildEdge and
 * BuildTraffic; the Find methods give subclasses the range list to file a strip in. The range maps
 * are the state shared between the two sides.
 */
#include "RenderEngine/Builders/KxMapBaseEdgeBuilder.h"

#include <cassert>

#include "RenderEngine/Config/KxMapEdgeParams.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "foundation/Log.h"

KX_LOG_INIT();
// The edge builders' topic; hosts may set its level, nothing is logged under it.
static Kx::Foundation::Topic s_topic("KxRouteBuild");

namespace {

// Level -1 reads a style value at the parameters' own level.
constexpr uint32_t kOwnLevel = static_cast<uint32_t>(-1);

// Looks the key up first, so a list is allocated only for a new key. The result refers to the list
// behind the map's shared pointer, so it stays valid while other groups are added.
template <typename Map>
typename Map::mapped_type::element_type& FindOrInsert(Map& map, const KxMapCRC& key) {
  auto found = map.find(key);
  if (found != map.end()) return *found->second;
  const auto result = map.emplace(key, std::make_shared<typename Map::mapped_type::element_type>());
  assert(result.second && "result.second");
  return *result.first->second;
}

}  // namespace

// The map of patterned segments is left null here, unlike the other three.
KxMapBaseEdgeBuilder::KxMapBaseEdgeBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                           const std::shared_ptr<KxMapTile>& tile, eDestination destination,
                                           const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                           bool scrollingTraffic)
    : m_segmentsPtr(std::make_shared<SegmentMap>()),
      m_segmentsPtrTraffic(std::make_shared<TrafficSegmentMap>()),
      m_segmentsPtrPatternedTraffic(std::make_shared<TrafficSegmentMap>()),
      m_renderInterface(renderInterface),
      m_tile(tile),
      m_destination(destination),
      m_styles(styles),
      m_scrollingTraffic(scrollingTraffic) {}

const KxMapCRC& KxMapBaseEdgeBuilder::TrafficKey() {
  // Never destroyed: edges are built on worker threads up to the process's end.
  static const KxMapCRC* const key = new KxMapCRC("traffic");
  return *key;
}

// Must not be called from this class's own constructor, as BuildEdge and BuildTraffic are pure
// virtual until the subclass's constructor runs.
void KxMapBaseEdgeBuilder::ProcessEdges(const KxMapEdgesPtr& edges, double maxSegmentAngle, double zoomLevel) {
  assert(edges && "edges");
  if (!edges) return;
  // The fraction is dropped: zoom 14.7 reads the styles of level 14. The zoom must not be
  // negative.
  const uint32_t level = static_cast<uint32_t>(zoomLevel);
  for (const auto& edge : *edges) {
    if (!edge.points || edge.points->size() < 2) continue;
    const KxMapEdgeParams params = m_styles->GetEdgeParams(edge.style, level);
    // An edge without an outline passes a default key, which tells BuildEdge to file no second
    // strip.
    const KxMapCRC outline = params.Outlined(kOwnLevel) ? KxMapCRC(params.DrawGroup2(kOwnLevel)) : KxMapCRC();
    const KxMapCRC group(params.DrawGroup1(kOwnLevel));
    if (params.Textured(kOwnLevel)) {
      BuildEdge(eTextured, level, group, maxSegmentAngle, params, edge.points, outline);
    } else {
      BuildEdge(ePlain, level, group, maxSegmentAngle, params, edge.points, outline);
      BuildTraffic(level, maxSegmentAngle, params, edge.points, edge.leftTraffic, edge.rightTraffic);
    }
  }
}

std::deque<KxMapBaseEdgeBuilder::Segment>& KxMapBaseEdgeBuilder::FindSegmentDeq(KxMapCRC drawGroup) {
  assert(m_segmentsPtr && "m_segmentsPtr");
  return FindOrInsert(*m_segmentsPtr, drawGroup);
}

// The subclass must have made the patterned map before it calls this.
std::deque<KxMapBaseEdgeBuilder::Segment>& KxMapBaseEdgeBuilder::FindPatternedSegmentDeq(KxMapCRC drawGroup) {
  assert(m_segmentsPtrPatterned && "m_segmentsPtrPatterned");
  return FindOrInsert(*m_segmentsPtrPatterned, drawGroup);
}

// With a single key, each call returns the same list, whatever draw group the edge belongs to.
KxMapBaseEdgeBuilder::TrafficSegments& KxMapBaseEdgeBuilder::FindTrafficSegmentDeq() {
  assert(m_segmentsPtrTraffic && "m_segmentsPtrTraffic");
  return FindOrInsert(*m_segmentsPtrTraffic, TrafficKey());
}

KxMapBaseEdgeBuilder::TrafficSegments& KxMapBaseEdgeBuilder::FindPatternedTrafficSegmentDeq() {
  assert(m_segmentsPtrPatternedTraffic && "m_segmentsPtrPatternedTraffic");
  return FindOrInsert(*m_segmentsPtrPatternedTraffic, TrafficKey());
}
