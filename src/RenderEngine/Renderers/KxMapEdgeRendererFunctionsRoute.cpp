// The route walks and the dynamic route segment that joins the vehicle to
// the part of the route ahead of it.
#include <cassert>

#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapEdgeParams.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Gpu/KxMapStencilObject.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Renderers/KxMapEdgeRendererFunctions.h"
#include "RenderEngine/Renderers/KxMapRenderInterpolate.h"
#include "RenderEngine/Renderers/KxMapShdrU202VectorOffset.h"
#include "RenderEngine/Renderers/KxMapShdrU202VectorOffsetTerrain.h"
#include "foundation/Math/EdgeTriStrips.h"
#include "foundation/Math/GlobalGrid.h"

namespace {

// Corners sharper than this start a new run of the dynamic segment; two
// points never make one.
constexpr double kDynamicSegmentBreakAngle = 30.0;

// The join from the vehicle to the farthest strip end behind the point
// ahead, drawn after the walk when no strip was cut at the vehicle.
struct PendingConnection {
  // Both ends are in the frame of the tile held below, so they are meaningful only when drawn with
  // that tile's instructions.
  KxMapRoutePoint from;
  KxMapRoutePoint to;
  // A copy taken after any blend tint, so the colour is ready to draw and must not be tinted
  // again.
  KxMapEdgeRendererFunctions::RunTimeRenderProperties properties;
  KxMapEdgeRendererFunctions::Instructions instructions;
  std::shared_ptr<KxMapTile> tile;
  // Null in the flat walk; in the draped one it was already found loaded when the join was
  // recorded.
  std::shared_ptr<KxMapTexture> heightmap;
};

// The vehicle in the tile's frame, at its own elevation, the short way round
// the world from the tile's middle: the join to the route ahead crosses the
// 180th meridian rather than the world.
KxMapRoutePoint VehicleInTile(const Kx::math::DM5Position& vehicle, const KxMapTile& tile) {
  // The offset is measured from the middle so that a vehicle on either side of the tile gets the
  // nearer copy. In a world 1000 wide, with a tile from 0 to 100 and the vehicle at 990, the short
  // delta from 50 is -60, so x becomes -10, just left of the tile, instead of 990.
  const double half = tile.GetTileId().TileSize() / 2.0;
  return KxMapRoutePoint(half + Kx::math::globalShortDeltaX(tile.GetOrigin()[0] + half, vehicle.X()),
                         vehicle.Y() - tile.GetOrigin()[1], vehicle.ElevationMeters(), 0.0f);
}

// A strip vertex's place at the vehicle's elevation.
KxMapRoutePoint AtVehicleElevation(const KxMapEdgeRendererFunctions::RouteVertex& vertex,
                                   const Kx::math::DM5Position& vehicle) {
  // Vertex coordinates are already relative to the tile, so they are taken as they stand, while
  // VehicleInTile has to subtract the origin first.
  return KxMapRoutePoint(vertex.GetCoord(0), vertex.GetCoord(1), vehicle.ElevationMeters(), 0.0f);
}

}  // namespace

// Delegates with a capped far end, for a segment that stands alone rather than running into a
// drawn strip.
std::shared_ptr<KxMapVBO<KxMapEdgeRendererFunctions::RouteVertex>> KxMapEdgeRendererFunctions::BuildDynamicRouteSegment(
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, const std::deque<KxMapRoutePoint>& points) {
  return BuildDynamicRouteSegment(renderInterface, points, Kx::triangulator::StripEnd::Capped());
}

// Turns two points into a triangle strip whose first end is capped and whose second end takes the
// shape given by last, so the order of the points matters. The returned buffer is not baked yet;
// the caller has to bake it before asking for its GPU buffer.
std::shared_ptr<KxMapVBO<KxMapEdgeRendererFunctions::RouteVertex>> KxMapEdgeRendererFunctions::BuildDynamicRouteSegment(
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, const std::deque<KxMapRoutePoint>& points,
    const Kx::triangulator::StripEnd& last) {
  // Callers must pass exactly two points. The assert disappears in builds with NDEBUG, so nothing
  // else here enforces it.
  assert(2 == points.size() && "2 == points.size()");
  // The route edge builder's strip, for route points; capped at the vehicle.
  const auto strip = Kx::triangulator::edgeToTriStripWithVectorOffset(
      points, 1.0, kDynamicSegmentBreakAngle, Kx::triangulator::StripEnd::Capped(), last);
  auto vertices = std::make_shared<std::vector<RouteVertex>>();
  vertices->reserve(strip->size());
  for (const auto& vertex : *strip) {
    addVertex(*vertices, Kx::math::Point2<double>(vertex.point[0], vertex.point[1]), vertex.texCoord,
              Kx::math::Vec2<double>(vertex.offset[0], vertex.offset[1]));
  }
  return std::make_shared<KxMapVBO<RouteVertex>>(renderInterface, vertices);
}

// Draws one group at a time over the whole render set: segments that reach indexAhead are drawn
// from there on, and the vehicle is joined to the first vertex kept. Segments wholly behind it are
// not drawn, but the farthest of their ends is kept as a fallback join. Route indices must not
// decrease within a segment. The getter and styles are used unchecked, as is stencilObject when
// stencil is set. cullOption is what culling returns to after a cut strip.
template <bool heightmap, class P>
void KxMapEdgeRendererFunctions::RouteWalk(const std::shared_ptr<P>& program, bool stencil,
                                           const Stencil& stencilObject,
                                           const std::shared_ptr<KxMapRenderSet>& renderSet,
                                           const RouteDataGetter& getter, const KxMapCamera& camera,
                                           DrawGroupIterator first, DrawGroupIterator end, const Loader& loader,
                                           const Styles& styles, const std::optional<KxMapColor>& blend,
                                           const Kx::math::DM5Position& vehicle, uint32_t indexAhead,
                                           int cullOption) const {
  // Leaving here, before the program is started or the stencil begun, means an empty view changes
  // no drawing state and needs no cleanup.
  if (!renderSet || !program || renderSet->empty()) return;
  std::string textureName;
  std::shared_ptr<KxMapTexture> texture;
  const KxMapRenderInterpolate zoom(camera.GetZoom());
  // The fraction is dropped, so a view zoom level of 14.7 picks the styles of level 14;
  // InterpolateParams then gets the zoom itself.
  const unsigned level = KxMapStyleParamsUtil::TruncateToUnsigned(zoom.ViewZoomLevel());
  Kx::Graphics::RenderInterface& device = *program->GetRenderInterface();
  program->StartUsing();
  program->SetProjection(*camera.GetProjectionMatrixPtr());
  // Route indices are stored as floats, so the comparison is made in float too. Whole numbers are
  // exact up to 16777216; beyond that neighbouring indices can become equal.
  const float ahead = static_cast<float>(indexAhead);

  // Draws a dynamic segment from the tile's vertex buffer's program state,
  // leaving its own buffer bound.
  const auto drawConnection = [&](const KxMapRoutePoint& from, const KxMapRoutePoint& to,
                                  const Instructions& instructions, const KxMapColor& colour, float width,
                                  const Kx::triangulator::StripEnd& end) {
    // A fresh buffer is built for every join and released when the lambda returns, so a caller
    // that goes on drawing tile segments has to bind the tile's buffer again.
    const auto segment = BuildDynamicRouteSegment(program->GetRenderInterface(), {from, to}, end);
    segment->Bake();
    program->SetBufferObject(segment->GetGpuBuffer());
    // The texture is captured by reference, so the join uses whichever one the walk last selected;
    // it has to be the right one before the call.
    ExecuteRenderInstruction(program, 0, segment->Count(), instructions, texture, colour, width);
  };

  for (DrawGroupIterator group = first; group != end; ++group) {
    // The stencil starts over for every group, together with the tile list and level below,
    // because each group walks all the tiles again from the finest.
    if (stencil) BeginStencil(*stencilObject);
    std::optional<PendingConnection> pending;
    // The comparison with this is strict, so a segment ending at route index 0 never becomes the
    // fallback join.
    float lastBehind = 0.0f;
    bool cutDrawn = false;
    TileList stencilTiles;
    int stencilLevel = -1;
    // Finest level first; within a level descending y, then x.
    for (auto it = renderSet->rbegin(); it != renderSet->rend(); ++it) {
      const std::shared_ptr<KxMapTile>& tile = it->second.first;
      const Instructions& instructions = it->second.second;
      if (!tile) continue;
      // The list holds the tiles of this group walked so far, which are the ones that come before
      // this tile in the finest-first order. This runs before the data checks, so a tile without a
      // route still passes through it.
      if (stencil) StencilFinerTiles(program, stencilObject, camera, *tile, stencilLevel, stencilTiles);
      const RouteData data = getter(tile);
      std::shared_ptr<KxMapTexture> heightmapTexture;
      if constexpr (heightmap) heightmapTexture = Heightmap(tile);
      // Skipping here also skips the entry in stencilTiles at the end of the loop, so a tile
      // without route data is not listed as covering the coarser tiles that follow.
      if (!data || !data->GetVBO() || data->GetVBO()->Count() == 0 || !data->HasSegments()) continue;
      // A draped tile waits until its heightmap has loaded. Until then it neither draws nor enters
      // the stencil list.
      if (heightmap && (!heightmapTexture || !heightmapTexture->IsLoaded())) continue;
      data->GetVBO()->Bake();
      // Bound once for all the tile's segments, so anything that binds another buffer inside the
      // segment loop must restore this one.
      program->SetBufferObject(data->GetVBO()->GetGpuBuffer());
      const auto segments = data->GetSegments().find(*group);
      if (segments == data->GetSegments().end() || !segments->second) continue;
      // Last segment first: the route's end lies under its start.
      for (auto s = segments->second->rbegin(); s != segments->second->rend(); ++s) {
        const KxMapRouteEdgeBuilder::Segment& segment = *s;
        if (segment.count == 0 || !segment.vertices || !segment.routeIndices) continue;
        // The sum is done in 64 bits so that it cannot wrap past the size checks. With first
        // 4294967290 and count 10, 32 bits would give 3, which could pass, while 64 bits give
        // 4294967299. The count was checked first, so subtracting 1 cannot underflow.
        const uint64_t last = uint64_t{segment.first} + segment.count - 1;
        if (last >= segment.vertices->size() || last >= segment.routeIndices->size()) continue;
        const KxMapEdgeParams style = styles->GetEdgeParams(segment.style, level);
        // A textured route style draws with its plain properties, so it
        // stays visible.
        const auto type = segment.type == KxMapBaseEdgeBuilder::eTextured ? KxMapBaseEdgeBuilder::ePlain : segment.type;
        std::optional<RunTimeRenderProperties> properties = InterpolateParams(style, zoom, type);
        if (!properties) continue;
        // Name and texture change together and outlive the tile and the group, so consecutive
        // segments with the same texture do not fetch it again.
        if (properties->texture != textureName) {
          textureName = properties->texture;
          texture = GetTexture(textureName, loader);
        }
        if (blend) properties->colour = HardLightTint(properties->colour, *blend);
        const std::vector<float>& indices = *segment.routeIndices;
        [[maybe_unused]] const float indexBegin = indices[segment.first];
        // With indices in rising order the last one is the largest, so it alone tells whether any
        // part of the segment reaches the point ahead.
        const float indexEnd = indices[last];
        assert(indexBegin <= indexEnd && "index_begin <= index_end");
        if (indexEnd >= ahead) {
          // The search needs no bound of its own, because the last index is known to reach ahead.
          // With first 40, indices 7 7 8 8 9 9 and ahead 8, it stops at 42.
          uint32_t i = segment.first;
          while (indices[i] < ahead) ++i;
          // Stopping at the very first vertex means the whole segment lies ahead; it is drawn in
          // full and gets no join.
          const bool cut = i != segment.first;
          // The strip's first triangles may face away once cut.
          if (cut) device.SetCullFaceParam(Kx::Graphics::eCullFaceOption_None);
          SetDraping<heightmap>(*program, heightmapTexture, tile);
          // The count shrinks by the vertices skipped: first 40, count 6 and i 42 leave 4
          // vertices, ending at the same last vertex 45.
          ExecuteRenderInstruction(program, i, segment.first + segment.count - i, instructions, texture,
                                   properties->colour, properties->width);
          if (!cut) continue;
          // Restored before the join is drawn, so both the join and the later segments use the
          // caller's culling.
          device.SetCullFaceParam(static_cast<Kx::Graphics::eCullFaceOption>(cullOption));
          // It ends flush on the line of the strip's first drawn vertices,
          // which carry the route on from there: no cap over the route.
          const RouteVertex& joint = (*segment.vertices)[i];
          // The vehicle goes first, since the first end is the one that gets the cap. Reusing the
          // strip's colour, width and instructions makes the two pieces match.
          drawConnection(VehicleInTile(vehicle, *tile), AtVehicleElevation(joint, vehicle), instructions,
                         properties->colour, properties->width,
                         Kx::triangulator::StripEnd::Flush(
                             Kx::math::Vec3<double>(joint.GetOffsetVec(0), joint.GetOffsetVec(1), 0)));
          // The join left its own buffer bound; without this the tile's next segment would read
          // its vertices from the join.
          program->SetBufferObject(data->GetVBO()->GetGpuBuffer());
          // One cut strip in the group is enough to drop the fallback join, even one recorded
          // earlier from another tile.
          cutDrawn = true;
        } else if (indexEnd > lastBehind) {
          // Wholly behind the point ahead: remember the farthest end.
          pending = PendingConnection{VehicleInTile(vehicle, *tile),
                                      AtVehicleElevation((*segment.vertices)[last], vehicle), *properties,
                                      instructions, tile, heightmapTexture};
          // Keeps the maximum whatever the order of the tiles: with ahead at 15, an end at 12
          // followed by one at 9 leaves the join to 12 in place.
          lastBehind = indexEnd;
        }
      }
      // Added only after the tile's own segments, so the tile is not in the list while its own
      // stencil step runs.
      if (stencil) stencilTiles.emplace_back(tile, instructions);
    }
    // The tile holding the point ahead has no route data yet: join the
    // vehicle to the route data it has.
    if (!cutDrawn && pending) {
      // The walk may have moved on to another texture since the join was recorded, so the recorded
      // one is selected again.
      if (pending->properties.texture != textureName) {
        textureName = pending->properties.texture;
        texture = GetTexture(textureName, loader);
      }
      // Draping still belongs to the last tile drawn, so it is set back to the tile whose frame
      // the two points are in.
      SetDraping<heightmap>(*program, pending->heightmap, pending->tile);
      drawConnection(pending->from, pending->to, pending->instructions, pending->properties.colour,
                     pending->properties.width, Kx::triangulator::StripEnd::Capped());
    }
  }
  // One stop after the last group, although the stencil is begun once per group.
  if (stencil) stencilObject->StopUsing();
}

template <class P>
void KxMapEdgeRendererFunctions::RenderRoute(const std::shared_ptr<P>& program, bool stencil,
                                             const Stencil& stencilObject,
                                             const std::shared_ptr<KxMapRenderSet>& renderSet,
                                             const RouteDataGetter& getter, const KxMapCamera& camera,
                                             DrawGroupIterator first, DrawGroupIterator end, const Loader& loader,
                                             const Styles& styles, const Kx::math::DM5Position& vehicle,
                                             uint32_t indexAhead, int cullOption) const {
  // The flat walk without a tint: the empty blend leaves the style's colours as interpolated.
  RouteWalk<false>(program, stencil, stencilObject, renderSet, getter, camera, first, end, loader, styles,
                   std::nullopt, vehicle, indexAhead, cullOption);
}

template <class P>
void KxMapEdgeRendererFunctions::RenderRouteWithHeightmap(
    const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
    const std::shared_ptr<KxMapRenderSet>& renderSet, const RouteDataGetter& getter, const KxMapCamera& camera,
    DrawGroupIterator first, DrawGroupIterator end, const Loader& loader, const Styles& styles,
    const Kx::math::DM5Position& vehicle, uint32_t indexAhead, int cullOption) const {
  // The same untinted walk, with tiles held back until their heightmap has loaded.
  RouteWalk<true>(program, stencil, stencilObject, renderSet, getter, camera, first, end, loader, styles,
                  std::nullopt, vehicle, indexAhead, cullOption);
}

template <class P>
void KxMapEdgeRendererFunctions::RenderRouteBlend(const std::shared_ptr<P>& program, bool stencil,
                                                  const Stencil& stencilObject,
                                                  const std::shared_ptr<KxMapRenderSet>& renderSet,
                                                  const RouteDataGetter& getter, const KxMapCamera& camera,
                                                  DrawGroupIterator first, DrawGroupIterator end,
                                                  const Loader& loader, const Styles& styles, KxMapColor blend,
                                                  const Kx::math::DM5Position& vehicle, uint32_t indexAhead,
                                                  int cullOption) const {
  // Passing a colour fills the optional, so each drawn segment's colour goes through
  // HardLightTint, and the joins inherit the result.
  RouteWalk<false>(program, stencil, stencilObject, renderSet, getter, camera, first, end, loader, styles, blend,
                   vehicle, indexAhead, cullOption);
}

template <class P>
void KxMapEdgeRendererFunctions::RenderRouteBlendWithHeightmap(
    const std::shared_ptr<P>& program, bool stencil, const Stencil& stencilObject,
    const std::shared_ptr<KxMapRenderSet>& renderSet, const RouteDataGetter& getter, const KxMapCamera& camera,
    DrawGroupIterator first, DrawGroupIterator end, const Loader& loader, const Styles& styles, KxMapColor blend,
    const Kx::math::DM5Position& vehicle, uint32_t indexAhead, int cullOption) const {
  RouteWalk<true>(program, stencil, stencilObject, renderSet, getter, camera, first, end, loader, styles, blend,
                  vehicle, indexAhead, cullOption);
}

// The template bodies live in this source file, so other sources can link only against the
// instantiations listed below. A new shader type needs its own line here, and a changed parameter
// list has to be repeated in the macro.
#define KX_ROUTE_WALKS(P, PLAIN, BLEND)                                                                           \
  template void KxMapEdgeRendererFunctions::PLAIN<P>(                                                             \
      const std::shared_ptr<P>&, bool, const Stencil&, const std::shared_ptr<KxMapRenderSet>&,                    \
      const RouteDataGetter&, const KxMapCamera&, DrawGroupIterator, DrawGroupIterator, const Loader&,            \
      const Styles&, const Kx::math::DM5Position&, uint32_t, int) const;                                          \
  template void KxMapEdgeRendererFunctions::BLEND<P>(                                                             \
      const std::shared_ptr<P>&, bool, const Stencil&, const std::shared_ptr<KxMapRenderSet>&,                    \
      const RouteDataGetter&, const KxMapCamera&, DrawGroupIterator, DrawGroupIterator, const Loader&,            \
      const Styles&, KxMapColor, const Kx::math::DM5Position&, uint32_t, int) const;

namespace {
using Strip = KxMapShdrU202VectorOffset<false, false>;
using StripFog = KxMapShdrU202VectorOffset<true, false>;
using DrapedStrip = KxMapShdrU202VectorOffsetTerrain<false, false>;
using DrapedStripFog = KxMapShdrU202VectorOffsetTerrain<true, false>;
}  // namespace

// The vector offset shaders are paired with the flat walks and the terrain ones with the heightmap
// walks; each pairing has a variant with fog and one without.
KX_ROUTE_WALKS(Strip, RenderRoute, RenderRouteBlend)
KX_ROUTE_WALKS(StripFog, RenderRoute, RenderRouteBlend)
KX_ROUTE_WALKS(DrapedStrip, RenderRouteWithHeightmap, RenderRouteBlendWithHeightmap)
KX_ROUTE_WALKS(DrapedStripFog, RenderRouteWithHeightmap, RenderRouteBlendWithHeightmap)
