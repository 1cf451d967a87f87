/*
 * Lays out the icons and texts of a tile's billboards as textured quads, grouped by annotation
 * layer, and gives each valid billboard a cull object. Build asks the glyph server for missing
 * glyphs, waits until the strings are loaded and then fills the layers once through BuildBillboard
 * and BuildText. Count and Deliver both start with Build, so either may be the call that completes
 * it. Deliver replaces the tile's layers with the result and, for text icons, also leaves the
 * inputs for a later rebuild.
 */
#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"

#include <cassert>

#include "RenderEngine/Builders/KxMapIconGeometry.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapBillboard.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "foundation/Log.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Saturate.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Warning;
using Kx::math::saturatingFloat;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapBillboardIconBuilder");

// Nothing is laid out here, since the glyphs may not be loaded yet. The quad coordinate is copied
// now because only a weak pointer to the tile is kept, and the cull objects need the coordinate
// later.
KxMapBillboardIconBuilder::KxMapBillboardIconBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                                     const std::shared_ptr<KxMapTile>& tile, eDestination destination,
                                                     const std::shared_ptr<Billboards>& billboards,
                                                     const std::shared_ptr<std::set<eKxMapLayer> >& clearedLayers,
                                                     bool iconsAsBillboardLabels)
    : m_destination(destination),
      m_tile(tile),
      m_quadCoord(tile ? tile->GetTileId().GetQuadCoord() : Kx::math::QuadCoord()),
      m_billboards(billboards),
      m_clearedLayers(clearedLayers),
      m_iconsAsBillboardLabels(iconsAsBillboardLabels),
      m_renderInterface(renderInterface) {}

KxMapBillboardIconBuilder::~KxMapBillboardIconBuilder() = default;

// Used for fixed annotations that bring no matrix of their own. It takes the point (1, 2, 3) to
// (1, 3, -2).
const Kx::math::Matrix<float>& KxMapBillboardIconBuilder::DefaultFixedAnnotationRotation() {
  // Column-major: x stays, y goes to -z, z goes to y.
  static const Kx::math::Matrix<float> rotation(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1,
                                                Kx::math::matrix_type::Linear);
  return rotation;
}

// A new layer gets all of its lists at once, so callers can use them without null checks, even
// when the layer stays empty.
KxMapBillboardIconBuilder::Layer& KxMapBillboardIconBuilder::GetLayer(eKxMapLayer layer) {
  const auto found = m_layers.find(layer);
  if (found != m_layers.end()) return found->second;
  Layer entry;
  entry.segments = std::make_shared<Segments>();
  entry.segments->icons = std::make_shared<std::deque<IconSegment> >();
  entry.segments->texts = std::make_shared<std::deque<TextSegment> >();
  entry.vertices = std::make_shared<Vertices>();
  const auto result = m_layers.emplace(layer, std::move(entry));
  assert(result.second && "result.second");
  return result.first->second;
}

// A return of false means that glyphs are still loading and the call has to be repeated; once it
// has returned true, further calls do nothing.
bool KxMapBillboardIconBuilder::Build() {
  if (m_built) return true;
  const std::shared_ptr<KxMapGlyphServer> server = m_glyphServer.lock();
  if (server && m_billboards && !m_asked) {
    // Once per build: a text refused again would log the atlas's error each
    // frame. The tile asks for a rebuild once the atlas could hold a
    // refused text.
    m_asked = true;
    for (size_t i = 0; i < m_billboards->size(); ++i) {
      KxMapBillboard& billboard = (*m_billboards)[i];
      // Billboards that already have their glyphs, or have no text to draw, need no request.
      if (billboard.glyphString || billboard.params.GetText().empty()) continue;
      // The index ties a request to its billboard. The callback reports whether a glyph string
      // came back; a null one counts as refused, and Deliver passes the refused requests on to the
      // tile.
      m_refusals.Ask(i, KxMapBillboard::GlyphRequest(billboard.params), [&] {
        billboard.glyphString = KxMapBillboard::AskGlyphs(billboard.params, *server);
        return billboard.glyphString != nullptr;
      });
    }
  }
  // One string that is still loading holds back the whole package, as the layout needs the
  // measures of the glyphs and the layers are filled in a single pass.
  if (m_billboards) {
    for (const KxMapBillboard& billboard : *m_billboards)
      if (!KxMapGlyphStringIsLoaded(billboard.glyphString)) return false;
  }
  // Set before the layers are filled, so that a later Count or Deliver cannot append the same
  // quads a second time.
  m_built = true;
  // A cleared layer gets an entry even if no billboard falls in it, so Deliver visits it and
  // replaces its old content with empty data.
  if (m_clearedLayers)
    for (eKxMapLayer layer : *m_clearedLayers) GetLayer(layer);
  if (m_billboards)
    for (const KxMapBillboard& billboard : *m_billboards) BuildBillboard(billboard);
  return true;
}

// The builder's label flag takes precedence over the annotation type: with it set, even a fixed
// annotation becomes a billboard label and its rotation matrix is not read.
std::shared_ptr<KxMapCullObject> KxMapBillboardIconBuilder::MakeCullObject(const KxMapBillboard& billboard) const {
  const KxMapAnnotationParams& params = billboard.params;
  const float priority = saturatingFloat(params.GetPriority());
  const std::string& group = params.GetCullImmunityGroupName();
  if (m_iconsAsBillboardLabels)
    return std::make_shared<KxMapBillboardLabelCullObject>(billboard.position, priority, group);
  switch (params.GetAnnotationType()) {
    case eKxMapAnnotationType_Fixed: {
      const auto& own = params.GetFixedAnnotationRotationMatrix();
      return std::make_shared<KxMapFixedAnnotationCullObject>(billboard.position, priority, group,
                                                              own ? *own : DefaultFixedAnnotationRotation());
    }
    case eKxMapAnnotationType_Billboard:
      return std::make_shared<KxMapBillboardAnnotationCullObject>(billboard.position, priority, group);
    case eKxMapAnnotationType_Splatted:
      return std::make_shared<KxMapSplattedAnnotationCullObject>(billboard.position, priority, group,
                                                                 params.GetRotation());
    // Any type not named above is treated as a sprite.
    default:
      return std::make_shared<KxMapSpriteAnnotationCullObject>(billboard.position, priority, group);
  }
}

// Appends to the layer's single vertex list in the order icon, halo, text, and records where each
// part lies. The cull object collects the bounds of the icon and the text.
void KxMapBillboardIconBuilder::BuildBillboard(const KxMapBillboard& billboard) {
  const KxMapAnnotationParams& params = billboard.params;
  if (!params.Valid()) {
    // The data objects make billboards from valid styles only; one that slips
    // through is not drawn rather than drawn with made-up values.
    KX_LOG(s_topic, LogLevel_Warning)
        << "Invalid annotationParams as part of icon in KxMapBillboardIconBuilder::Build()";
    // Leaving before GetLayer means that an invalid billboard does not create a layer either.
    return;
  }
  const eKxMapLayer layerId = params.GetAnnotationLayer();
  Layer& layer = GetLayer(layerId);
  Vertices& vertices = *layer.vertices;
  std::deque<IconSegment>& icons = *layer.segments->icons;

  const std::shared_ptr<KxMapCullObject> cullObject = MakeCullObject(billboard);
  cullObject->SetTransitionDuration(saturatingFloat(params.GetAnimationTime()));
  cullObject->SetTransitionType(params.GetAnimationType());
  cullObject->SetSuperGroupParams(params.SuperGroupPtr());
  cullObject->SetTileSpecific(m_quadCoord);
  // A vector tile's icons with their texts draw with the 3-D text.
  if (m_destination == eTextIcons) cullObject->SetDrawnWithText(KxMapCullObject::eText_3D);
  cullObject->SetPriorityBias(saturatingFloat(params.GetPriorityBias()));
  cullObject->SetAnnotationLayer(layerId);
  cullObject->SetAlwaysShow(params.AlwaysVisible());
  cullObject->SetProjectionStyle(params.ShowInMapProjection());
  cullObject->SetPickable(billboard.pickable);
  cullObject->SetCullDistance(params.GetCullDistance());

  TextSegment text;
  // Shared with the segment, so the glyphs stay held for as long as the segment does.
  text.glyphs = billboard.glyphString;
  text.textColor = KxMapColor(params.GetTextColorRed(), params.GetTextColorGreen(), params.GetTextColorBlue(),
                              params.GetTextColorAlpha());
  text.outlineColor = KxMapColor(params.GetOutlineColorRed(), params.GetOutlineColorGreen(),
                                 params.GetOutlineColorBlue(), params.GetOutlineColorAlpha());
  text.iconTextureInfo = std::make_shared<IconTextureInfo>(IconTextureInfo{
      params.GetIconName(), saturatingFloat(params.GetTexCoordLeft()), saturatingFloat(params.GetTexCoordBottom()),
      saturatingFloat(params.GetTexCoordRight()), saturatingFloat(params.GetTexCoordTop())});
  text.cullObject = cullObject;

  if (!params.GetIconName().empty()) {
    const IconInfo shape{static_cast<float>(params.GetIconX()), static_cast<float>(params.GetIconY()),
                         static_cast<float>(params.GetIconWidth()), static_cast<float>(params.GetIconHeight())};
    // Icons of equal offset and size share one quad. If two billboards both have 32 by 32 icons at
    // the same offset, the first adds six vertices and icon segment 0, and the second only stores
    // index 0, even when its image differs.
    const auto found = layer.iconIndex.find(shape);
    if (found == layer.iconIndex.end()) {
      text.iconIndex = static_cast<int32_t>(icons.size());
      const auto first = static_cast<uint32_t>(vertices.size());
      // The image's own rectangle is applied when drawing, so the quad spans
      // the whole texture and serves every image of this shape.
      KxMapAddIconQuad(vertices, shape.x, shape.y, shape.width, shape.height, 0, 0, 1, 1);
      icons.push_back(IconSegment{first, 6});
      layer.iconIndex.emplace(shape, text.iconIndex);
    } else {
      text.iconIndex = found->second;
    }
    // Runs for a reused quad too, because each cull object needs the icon in its own bounds.
    const IconSegment& range = icons[static_cast<size_t>(text.iconIndex)];
    KxMapAddRangeRect(*cullObject, vertices, range.first, range.count);
  }

  // A fully transparent outline gets no halo quads. The counts are taken as differences in list
  // size: if the list grows from 6 to 24 vertices, haloFirst is 6, haloCount is 18 and the text
  // starts at 24.
  if (text.outlineColor.a != 0) {
    text.haloFirst = static_cast<uint32_t>(vertices.size());
    BuildText(billboard, vertices);
    text.haloCount = static_cast<uint32_t>(vertices.size()) - text.haloFirst;
  }
  text.textFirst = static_cast<uint32_t>(vertices.size());
  BuildText(billboard, vertices);
  text.textCount = static_cast<uint32_t>(vertices.size()) - text.textFirst;

  cullObject->SetCheckSum(KxMapCRC::OfText(params.GetText()));
  // The halo repeats the text's quads: only the text counts for the bounds.
  KxMapAddRangeRect(*cullObject, vertices, text.textFirst, text.textCount);
  // Added even when the billboard has neither icon nor text, so its cull object still reaches the
  // tile. The order here decides the index that Deliver hands out.
  layer.segments->texts->push_back(std::move(text));
}

// Appends one quad for each glyph laid out, and nothing for a missing or empty string. It has no
// other effect, so BuildBillboard can call it twice to get the same quads for the halo and the
// text.
void KxMapBillboardIconBuilder::BuildText(const KxMapBillboard& billboard, Vertices& vertices) {
  const KxMapAnnotationParams& params = billboard.params;
  const KxMapGlyphString& glyphs = billboard.glyphString;
  if (!glyphs || glyphs->empty()) return;
  const auto textX = static_cast<float>(params.GetTextX());
  const auto textY = static_cast<float>(params.GetTextY());
  // Render sizes come from host documents: out-of-range values saturate.
  const unsigned size = KxMapStyleParamsUtil::TruncateToUnsigned(params.GetRenderSize());
  const double space = params.GetTextOverallSpace();
  // Measured first, because the alignment decides from the width where the pen starts. Size and
  // spacing must match those of the layout below, or aligned text would be shifted.
  const double width = KxMapGlyphStringGetWidth(glyphs, size, space);
  KxMapLayOutGlyphs(glyphs, size, space, KxMapTextPenStart(params.GetTextAlignment(), width),
                    [&](const KxMapGlyph& glyph, float pen, float scale) {
                      const Kx::math::Point2f origin = glyph.GetOrigin(size);
                      const Kx::math::Point2f center = glyph.GetCenter(size);
                      // With a text offset of (10, 5), a pen at 20, an origin x of 2 and a centre
                      // y of 6, the corner is at (28, -1). Origin and centre are already asked for
                      // at the render size; only the ink size still has to be multiplied by the
                      // scale.
                      const Kx::math::Point3f corner(textX + pen - origin[0], textY - center[1], 0);
                      KxMapAddGlyphQuad(vertices, corner, static_cast<float>(glyph.GetInkWidth()) * scale,
                                        static_cast<float>(glyph.GetInkHeight()) * scale, glyph);
                    });
}

// Zero can mean that glyphs are still loading, not only that there is nothing to draw. The call
// may itself request glyphs and build the layers.
uint32_t KxMapBillboardIconBuilder::Count() {
  if (!Build()) return 0;
  uint64_t total = 0;
  for (const auto& entry : m_layers) total += entry.second.vertices->size();
  return static_cast<uint32_t>(total);
}

bool KxMapBillboardIconBuilder::Deliver() {
  const std::shared_ptr<KxMapTile> tile = m_tile.lock();
  const std::shared_ptr<Kx::Graphics::RenderInterface> device = m_renderInterface.lock();
  // Checked before Build, so no glyphs are requested for a tile that has gone; returning true ends
  // the work instead of having it repeated.
  if (!tile || !device) return true;
  if (!Build()) return false;
  for (const auto& entry : m_layers) {
    const eKxMapLayer layer = entry.first;
    const Layer& built = entry.second;
    // Clearing comes first, so that it cannot remove the render data and cull objects added below.
    tile->ClearAnnotationLayer(layer);
    const auto data =
        std::make_shared<KxMapRenderData<KxMapBillboardIconBuilder> >(device, built.segments, built.vertices);
    if (m_destination == eTextIcons) {
      tile->SetTextIconRenderData(layer, data);
    } else if (m_destination == eAnnotationIcons) {
      tile->SetAnnotationIconRenderData(layer, data);
    } else {
      KX_LOG(s_topic, LogLevel_Error) << "Unexpected KxMapBillboardIconBuilder::eDestination " << m_destination;
      assert(!"Unexpected KxMapBillboardIconBuilder::eDestination");
      // Where the assert is compiled out, the layer has been cleared but receives no new data, and
      // the loop goes on to the next one.
      continue;
    }
    // Numbering restarts at 0 in each layer and counts only the segments that have a cull object.
    uint32_t index = 0;
    for (const TextSegment& text : *built.segments->texts) {
      if (!text.cullObject) continue;
      tile->AddBillboardIconCullObject(text.cullObject, m_destination, layer, index++);
      const auto& pickable = text.cullObject->GetPickable();
      // An ID of 0 registers no texture, since the ID is the key under which the tile files it.
      if (pickable && pickable->GetID() != 0) tile->AddDynamicTexture(pickable->GetID(), text.iconTextureInfo);
    }
  }
  const std::shared_ptr<KxMapGlyphServer> server = m_glyphServer.lock();
  // Only the icons of the text destination leave inputs behind; annotation icons are finished at
  // this point.
  if (m_destination == eTextIcons && server) {
    // The render data hold the glyphs; the inputs kept for a rebuild do not.
    auto inputs = std::make_shared<TextIcons>();
    inputs->iconsAsBillboardLabels = m_iconsAsBillboardLabels;
    bool holdsGlyphs = false;
    if (m_billboards) {
      // A copy, so that dropping the glyph strings below leaves the builder's own billboards
      // untouched.
      auto billboards = std::make_shared<Billboards>(*m_billboards);
      for (KxMapBillboard& billboard : *billboards) {
        // Has to be read before the reset on the next line; one non-empty string is enough to set
        // it.
        holdsGlyphs = holdsGlyphs || (billboard.glyphString && !billboard.glyphString->empty());
        billboard.glyphString.reset();
      }
      inputs->billboards = billboards;
    }
    tile->SetTextIconInputs(inputs, holdsGlyphs, AnswerTicket());
    // Reported even when nothing was refused, so the tile is always told the outcome of this
    // build.
    tile->NoteRefusedLabels(KxMapTile::eLabelKind_Icon, m_refusals.RefusedRequests());
  }
  return true;
}

// Tells whether a vertex range is non-empty and lies wholly inside a list. With 12 vertices, a
// start of 6 and a count of 6 just fits, while a count of 7 gives 13 and fails. An empty range is
// rejected and logged like a bad one.
bool KxMapFindBoundsRangeValid(uint64_t first, uint64_t count, uint64_t size) {
  // The sum is taken in 64 bits: a range starting inside may still run past
  // the end.
  if (count != 0 && first < size && first + count <= size) return true;
  KX_LOG(KxMapVBOTopic(), LogLevel_Warning) << "KxMapFindBounds: bad vbo segment\n";
  return false;
}
