#include "RenderEngine/Builders/KxMapPolygonBuilder.h"

#include <cassert>
#include <cmath>
#include <optional>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Log.h"
#include "foundation/Math/KxMapTriangulator.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapPolygonBuilder");

namespace {

// Level -1 reads a style value at the parameters' own level (here 0).
constexpr uint32_t kOwnLevel = static_cast<uint32_t>(-1);

// Where the next ranges of one kind go: the kind's last group while the
// style stays the same, else a new group under the style.
std::deque<KxMapBasePolygonBuilder::Segment>& GroupFor(KxMapBasePolygonBuilder::SegmentGroups& groups,
                                                        std::string& lastStyle, const std::string& style) {
  // A first group is opened even for an empty style, which the remembered
  // key starts as.
  if (groups.empty() || style != lastStyle) {
    groups.emplace_back(style, std::deque<KxMapBasePolygonBuilder::Segment>());
    lastStyle = style;
  }
  return groups.back().second;
}

}  // namespace

KxMapPolygonBuilder::KxMapPolygonBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                         const std::shared_ptr<KxMapTile>& tile,
                                         const std::shared_ptr<KxMapConf>& /*conf*/,
                                         const std::shared_ptr<Polygons>& polygons,
                                         const std::shared_ptr<KxMapStyleParamsFactory>& styles)
    : KxMapBasePolygonBuilder(renderInterface, tile),
      m_origin(tile->GetOrigin()),
      m_geometryPtr(std::make_shared<std::vector<PlainVertexType> >()),
      m_segmentsPtr(std::make_shared<SegmentGroups>()),
      m_geometryPtrPatterned(std::make_shared<std::vector<PatternedVertexType> >()),
      m_segmentsPtrPatterned(std::make_shared<SegmentGroups>()) {
  if (polygons) ProcessPolygons(polygons, styles);
}

KxMapPolygonBuilder::~KxMapPolygonBuilder() = default;

void KxMapPolygonBuilder::BuildPolygons(const std::shared_ptr<Polygons>& polygons,
                                        const std::shared_ptr<KxMapStyleParamsFactory>& styles) {
  std::string lastPlainStyle;
  std::string lastPatternedStyle;
  // A tile's areas come in runs of one style: the factory, a locked look-up
  // under a built key, is asked once per run.
  std::optional<KxMapPolygonParams> styled;
  std::vector<Kx::math::Point<3, double> > triangles;
  const std::string* styledKey = nullptr;
  for (const KxMapBaseVectorDataImpl::Polygon& polygon : *polygons) {
    if (!styledKey || polygon.style != *styledKey) {
      styled = styles->GetPolygonParams(polygon.style, 0);
      styledKey = &polygon.style;
    }
    const KxMapPolygonParams& params = *styled;
    if (!params.Valid()) {
      KX_LOG(s_topic, LogLevel_Warning) << "Invalid polygonParams in KxMapPolygonBuilder::BuildPolygons\n";
    }
    if (polygon.contours.empty()) continue;

    const bool patterned = params.Textured(kOwnLevel);
    // One repeat of the pattern covers (width·L) by (height·L) global units,
    // L = width / height · stretch factor, keeping the texture's aspect.
    double repeatX = 0;
    double repeatY = 0;
    if (patterned) {
      const double width = params.TextureWidth(kOwnLevel);
      const double height = params.TextureHeight(kOwnLevel);
      const double l = width / height * params.TextureStretchFactor(kOwnLevel);
      repeatX = width * l;
      repeatY = height * l;
      // Style documents come from the host: a zero or non-finite size would
      // send infinite or NaN texture coordinates to the GPU.
      if (!std::isfinite(repeatX) || !std::isfinite(repeatY) || repeatX == 0 || repeatY == 0) {
        KX_LOG(s_topic, LogLevel_Warning)
            << "KxMapPolygonBuilder::BuildPolygons: polygon style " << polygon.style
            << " has a texture width, height or stretch factor that is 0 or not finite; the area is not drawn";
        continue;
      }
    }

    if (!Kx::triangulator::polygonToTriangles(polygon.contours, triangles) || triangles.empty()) continue;
    KX_LOG(s_topic, LogLevel_Info) << "Tesselated for polygon style:" << polygon.style;

    if (!patterned) {
      auto& ranges = GroupFor(*m_segmentsPtr, lastPlainStyle, polygon.style);
      const auto first = static_cast<uint32_t>(m_geometryPtr->size());
      for (const Kx::math::Point<3, double>& p : triangles) addVertex(*m_geometryPtr, Kx::math::Point3<double>(p));
      ranges.push_back(Segment{first, static_cast<uint32_t>(m_geometryPtr->size()) - first});
    } else {
      auto& ranges = GroupFor(*m_segmentsPtrPatterned, lastPatternedStyle, polygon.style);
      const auto first = static_cast<uint32_t>(m_geometryPtrPatterned->size());
      for (const Kx::math::Point<3, double>& p : triangles) {
        const Kx::math::Point2<double> uv((p[0] + m_origin[0]) / repeatX, (p[1] + m_origin[1]) / repeatY);
        addVertex(*m_geometryPtrPatterned, Kx::math::Point3<double>(p), uv);
      }
      ranges.push_back(Segment{first, static_cast<uint32_t>(m_geometryPtrPatterned->size()) - first});
    }
  }
}

bool KxMapPolygonBuilder::Deliver() {
  const std::shared_ptr<KxMapTile> tile = Tile().lock();
  const std::shared_ptr<Kx::Graphics::RenderInterface> device = RenderInterface().lock();
  if (!tile || !device) return true;
  assert(m_segmentsPtr && "m_segmentsPtr");
  assert(m_geometryPtr && "m_geometryPtr");
  assert(m_segmentsPtrPatterned && "m_segmentsPtrPatterned");
  assert(m_geometryPtrPatterned && "m_geometryPtrPatterned");
  tile->SetPlainPolygonRenderData(
      std::make_shared<KxMapRenderData<KxMapPlainPolygonBuilder> >(device, m_segmentsPtr, m_geometryPtr));
  tile->SetPatternedPolygonRenderData(std::make_shared<KxMapRenderData<KxMapPatternedPolygonBuilder> >(
      device, m_segmentsPtrPatterned, m_geometryPtrPatterned));
  return true;
}

uint32_t KxMapPolygonBuilder::Count() {
  return static_cast<uint32_t>(m_geometryPtr->size() + m_geometryPtrPatterned->size());
}
