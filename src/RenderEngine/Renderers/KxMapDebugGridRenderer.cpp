/*
 * Draws the diagnostic tile overlay in two passes over the render set: a coloured outline for each
 * tile, then the digit of its zoom level on top. Both passes lay a textured unit square on the
 * tile through ForEachPlacement, which scales it to the tile size and draws it once per render
 * instruction. The outline quad is built in the constructor and shared by the tiles, while digit
 * quads are built on demand by ZoomLevelVBO and kept by zoom level. Each pass waits for its own
 * texture, so one can show before the other.
 */
#include "RenderEngine/Renderers/KxMapDebugGridRenderer.h"

#include <limits>
#include <string>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Math/MatrixBuilders.h"

const KxMapColor KxMapDebugGridRenderer::kDigitColour(255, 0, 0, 100);

namespace {

// The digits' glyphs: the face the fonts folder provides for debug text.
const char* const kDigitFace = "Arial";
const unsigned kDigitFontSize = 26;
const unsigned kDigitHaloSize = 2;
const unsigned char kEdgeAlpha = 0x40;

// Maps a texture coordinate to a normalized short, cutting off the fraction: 1 becomes 32767 and
// 0.5 becomes 16383. The input must stay within -1 to 1, as a larger product does not fit a short.
short ToShort(float value) { return static_cast<short>(value * std::numeric_limits<short>::max()); }

// The unit square's vertex at (x, y) with texture coordinates (s, t).
KxMapDebugGridRenderer::Vertex MakeVertex(float x, float y, float s, float t) {
  // The square lies in the plane z = 0; its place and size come from the model-view matrix alone.
  KxMapDebugGridRenderer::Vertex v;
  v.SetCoord(0, x);
  v.SetCoord(1, y);
  v.SetCoord(2, 0.0f);
  v.SetTexCoord(0, ToShort(s));
  v.SetTexCoord(1, ToShort(t));
  return v;
}

// Two triangles over the unit square with the texture rectangle
// (s0, t0)..(s1, t1) laid on it.
std::vector<KxMapDebugGridRenderer::Vertex> Square(float s0, float t0, float s1, float t1) {
  // The triangles share the diagonal from (0, 0) to (1, 1) and both run counter-clockwise when y
  // points up. They are drawn without indices, so the two shared corners are listed twice.
  return {MakeVertex(1, 0, s1, t0), MakeVertex(1, 1, s1, t1), MakeVertex(0, 0, s0, t0),
          MakeVertex(1, 1, s1, t1), MakeVertex(0, 1, s0, t1), MakeVertex(0, 0, s0, t0)};
}

}  // namespace

// The buffer's size is read from m_quadVertices, so that member must stay declared before
// m_quadBuffer in the class: members are initialized in the order of declaration, not of this
// list.
KxMapDebugGridRenderer::KxMapDebugGridRenderer(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                               const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                               const std::shared_ptr<KxMapShdrU203<false, false>>& program)
    : m_renderInterface(renderInterface),
      m_glyphServer(glyphServer),
      m_program(program),
      m_quadVertices(std::make_shared<std::vector<Vertex>>(Square(0, 0, 1, 1))),
      m_quadBuffer(std::make_shared<VBO>(renderInterface, static_cast<uint32_t>(m_quadVertices->size()), 0)) {
  // The buffer was created with a size only; this supplies the six vertices, starting at vertex 0.
  m_quadBuffer->Update(m_quadVertices, 0);
}

// Writes two bytes per texel, row by row, luminance first and alpha second. The texel at x = 3, y
// = 2 starts at byte 2 * (2 * 8 + 3) = 38; it lies inside the ring, so byte 38 is 255 and byte 39
// is 0. White luminance leaves the visible colour to the one set on the program for each tile.
std::vector<unsigned char> KxMapDebugGridRenderer::GridPattern() {
  std::vector<unsigned char> texels(kGridBytes);
  for (unsigned y = 0; y < kGridSide; ++y) {
    for (unsigned x = 0; x < kGridSide; ++x) {
      const bool edge = x == 0 || y == 0 || x == kGridSide - 1 || y == kGridSide - 1;
      texels[2 * (y * kGridSide + x)] = 255;
      texels[2 * (y * kGridSide + x) + 1] = edge ? kEdgeAlpha : 0;
    }
  }
  return texels;
}

// The branches that test both states come first, so Salmon means vector data pending with traffic
// neither pending nor loaded, and Red the reverse. Black is what remains, including one kind
// loaded while the other is neither pending nor loaded.
KxMapColor KxMapDebugGridRenderer::OutlineColour(const KxMapTile& tile) {
  const KxMapTile::eState v = tile.GetTileDataState(eTileDataType_Vector);
  const KxMapTile::eState t = tile.GetTileDataState(eTileDataType_Traffic);
  const KxMapTile::eState pending = KxMapTile::eState_Pending;
  const KxMapTile::eState loaded = KxMapTile::eState_Loaded;
  const char* name = "Black";
  if (v == loaded && t == loaded) {
    name = "Blue";
  } else if (v == pending && t == pending) {
    name = "LimeGreen";
  } else if (v == pending && t == loaded) {
    name = "Aquamarine";
  } else if (v == loaded && t == pending) {
    name = "Orange";
  } else if (v == pending) {
    name = "Salmon";
  } else if (t == pending) {
    name = "Red";
  }
  return KxMapColor(name);
}

// A template defined here rather than in the header, which works because its callers are all in
// this source file. The caller must have set the projection, buffer, texture and colour
// beforehand, since only the model-view matrix changes from one placement to the next.
template <class Draw>
void KxMapDebugGridRenderer::ForEachPlacement(const KxMapRenderSet::value_type& entry,
                                              KxMapShdrU203<false, false>& program, const Draw& draw) {
  const std::shared_ptr<KxMapTile>& tile = entry.second.first;
  const auto& instructions = entry.second.second;
  if (!tile || !instructions) return;
  const float size = static_cast<float>(tile->GetTileSize());
  const Kx::math::Matrix<float> scale(Kx::math::Scale<float>(size, size, size));
  for (const RenderInstruction& instruction : *instructions) {
    if (!instruction.m_viewMatrix) continue;
    // The order of the factors matters: the unit square is scaled to the tile first and placed by
    // the instruction's view matrix second.
    program.SetModelView(*instruction.m_viewMatrix * scale);
    // Parameters are applied after the matrix is set and before the draw, once per placement, so
    // each draw uses its own matrix.
    program.ApplyParams();
    draw();
  }
}

void KxMapDebugGridRenderer::Render(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                                    const std::shared_ptr<KxMapTextureLoader>& textureLoader) {
  if (!renderSet) return;
  // Outlines go first so that the digits are drawn over them.
  RenderGrid(renderSet, camera, textureLoader);
  RenderZoomLevels(renderSet, camera, textureLoader);
}

void KxMapDebugGridRenderer::RenderGrid(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                                        const std::shared_ptr<KxMapTextureLoader>& textureLoader) {
  if (!renderSet || !m_program) return;
  // The texture is kept in the member, so the pattern is queued once; without a loader, or if no
  // texture came back, the next call tries again.
  if (!m_gridTexture && textureLoader) {
    const std::vector<unsigned char> pattern = GridPattern();
    m_gridTexture = textureLoader->AsyncLoad(pattern.data(), kGridBytes, kGridSide, kGridSide,
                                             Kx::Graphics::eColorFormat_LuminanceAlpha, false,
                                             Kx::Graphics::eSamplerAddressMode_Clamp, false, eTileDataType_End);
  }
  if (!m_gridTexture || !m_gridTexture->IsLoaded()) return;

  KxMapUse<KxMapShdrU203<false, false>> use(m_program);
  m_program->SetProjection(*camera.GetProjectionMatrixPtr());
  m_quadBuffer->Bake();
  m_program->SetBufferObject(m_quadBuffer->GetGpuBuffer());
  m_program->SetTexture(m_gridTexture);
  const uint32_t count = m_quadBuffer->Count();
  for (const auto& entry : *renderSet) {
    if (!entry.second.first) continue;
    // Set before the placements, as the colour depends on the tile alone and holds for all its
    // instructions.
    m_program->SetColor(OutlineColour(*entry.second.first));
    ForEachPlacement(entry, *m_program, [this, count] {
      m_program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, count);
    });
  }
}

void KxMapDebugGridRenderer::RenderZoomLevels(const std::shared_ptr<KxMapRenderSet>& renderSet,
                                              const KxMapCamera& camera,
                                              const std::shared_ptr<KxMapTextureLoader>& /*textureLoader*/) {
  if (!renderSet || !m_program) return;
  // Fetched from the glyph server once and then kept; while the server returns none, each call
  // asks again.
  if (!m_atlasTexture && m_glyphServer) m_atlasTexture = m_glyphServer->GetTexture();
  if (!m_atlasTexture || !m_atlasTexture->IsLoaded()) return;

  KxMapUse<KxMapShdrU203<false, false>> use(m_program);
  m_program->SetProjection(*camera.GetProjectionMatrixPtr());
  m_program->SetColor(kDigitColour);
  m_program->SetTexture(m_atlasTexture);
  for (const auto& entry : *renderSet) {
    if (!entry.second.first) continue;
    // Tiles of the same level share one buffer. The result is null while the glyph is loading or
    // when the level has more than one digit, and the tile then goes without a digit.
    const std::shared_ptr<VBO> digit = ZoomLevelVBO(entry.second.first->GetZoomLevel());
    if (!digit || digit->Count() == 0) continue;
    digit->Bake();
    m_program->SetBufferObject(digit->GetGpuBuffer());
    const uint32_t count = digit->Count();
    ForEachPlacement(entry, *m_program, [this, count] {
      m_program->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, count);
    });
  }
}

// Returns the cached quad or tries to build it. Null results are never stored, so every early
// return below leaves the level open for another attempt.
std::shared_ptr<KxMapDebugGridRenderer::VBO> KxMapDebugGridRenderer::ZoomLevelVBO(unsigned zoomLevel) {
  const auto cached = m_zoomLevelBuffers.find(zoomLevel);
  if (cached != m_zoomLevelBuffers.end()) return cached->second.buffer;
  // Held weakly, so this renderer does not keep the render interface alive; once it is gone no new
  // digits are built, though cached ones are still returned.
  const std::shared_ptr<Kx::Graphics::RenderInterface> renderInterface = m_renderInterface.lock();
  if (!renderInterface || !m_glyphServer) return nullptr;

  const KxMapGlyphString glyphs =
      m_glyphServer->GetGlyphString(KxUTF8StringToUnicodeString(std::to_string(zoomLevel)), kDigitFace,
                                    eKxMapFontStyle_Regular, kDigitFontSize, kDigitHaloSize);
  // Not cached: the next frame asks again until the glyph has loaded.
  if (!glyphs || glyphs->empty() || !KxMapGlyphStringIsLoaded(glyphs)) return nullptr;
  // Levels of two or more digits get none.
  if (glyphs->size() != 1 || !glyphs->front()) return nullptr;

  // The glyph's rectangle in the atlas becomes the square's texture rectangle: its lower left
  // corner falls on (0, 0) and its upper right on (1, 1), so the digit stretches over the whole
  // tile.
  const Kx::math::Point2f& lower = glyphs->front()->GetLowerLeftTexCoord();
  const Kx::math::Point2f& upper = glyphs->front()->GetUpperRightTexCoord();
  auto vbo = std::make_shared<VBO>(renderInterface,
                                   std::make_shared<std::vector<Vertex>>(Square(lower[0], lower[1], upper[0], upper[1])));
  // The glyph string is stored beside the buffer because the texture coordinates just written
  // point into its atlas cell; Clear releases both together.
  m_zoomLevelBuffers[zoomLevel] = Digit{glyphs, vbo};
  return vbo;
}
