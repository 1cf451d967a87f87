#pragma once
// The diagnostic overlay of the frame's tiles: each tile's outline coloured
// by the load state of its data, and the digit of its zoom level. Its digit
// buffers are kept per zoom level while the grid is shown and dropped every
// frame while it is hidden. Nothing shows until the outline pattern and the
// digit glyphs have loaded. Rendering thread only.
#include <map>
#include <memory>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Renderers/KxMapShdrU203.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Math/Vertex.h"

class KxMapCamera;
class KxMapGlyphServer;
class KxMapTexture;
class KxMapTextureLoader;
class KxMapTile;

class KxMapDebugGridRenderer {
 public:
  using Vertex = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  using VBO = KxMapVBO<Vertex>;

  // The outline pattern: 8 x 8 luminance-alpha texels, all white, the outer
  // ring at alpha 64 and the inside clear.
  static constexpr unsigned kGridSide = 8;
  static constexpr unsigned kGridBytes = kGridSide * kGridSide * 2;
  // The digits' colour: translucent red.
  static const KxMapColor kDigitColour;

  KxMapDebugGridRenderer(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                         const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                         const std::shared_ptr<KxMapShdrU203<false, false>>& program);
  KxMapDebugGridRenderer(const KxMapDebugGridRenderer&) = delete;
  KxMapDebugGridRenderer& operator=(const KxMapDebugGridRenderer&) = delete;

  // The outlines, then the digits, of the render set's tiles; nothing for
  // no set.
  void Render(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
              const std::shared_ptr<KxMapTextureLoader>& textureLoader);
  // Queues the outline pattern at the first call, then draws once it loaded.
  void RenderGrid(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                  const std::shared_ptr<KxMapTextureLoader>& textureLoader);
  void RenderZoomLevels(const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                        const std::shared_ptr<KxMapTextureLoader>& textureLoader);
  // The digit quad of a single-digit level, built once its glyph has loaded;
  // empty before that and for levels of two or more digits.
  std::shared_ptr<VBO> ZoomLevelVBO(unsigned zoomLevel);
  // Drops the digit buffers; they are rebuilt when the grid is shown again.
  void Clear() { m_zoomLevelBuffers.clear(); }

  // The outline colour of a tile by its vector and traffic data states.
  static KxMapColor OutlineColour(const KxMapTile& tile);
  static std::vector<unsigned char> GridPattern();

 private:
  // Scales the unit square to the tile and places it for each instruction.
  template <class Draw>
  static void ForEachPlacement(const KxMapRenderSet::value_type& entry, KxMapShdrU203<false, false>& program,
                               const Draw& draw);

  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapShdrU203<false, false>> m_program;
  std::shared_ptr<KxMapTexture> m_gridTexture;
  std::shared_ptr<std::vector<Vertex>> m_quadVertices;
  std::shared_ptr<VBO> m_quadBuffer;
  std::shared_ptr<KxMapTexture> m_atlasTexture;
  // A digit's buffer with the glyph string it draws, which holds the glyph
  // in its atlas cell for as long as the buffer draws from it.
  struct Digit {
    KxMapGlyphString glyphs;
    std::shared_ptr<VBO> buffer;
  };
  std::map<unsigned, Digit> m_zoomLevelBuffers;
};
