#pragma once
// Draws the raster render set's tiles on their heightmaps: a regular grid
// per tile, raised by the tile's heightmap and draped with the tile's image
// of the shown provider, with skirts hanging from the tile borders to hide
// the cracks between neighbours. Tiles whose heightmap has loaded but whose
// image has not can show as a wireframe instead. How the grid is raised
// follows the kind of the shader pack's terrain program: in the vertex
// shader from the heightmap texture, or precalculated per tile on the CPU.
//
// The renderer keeps one grid mesh per grid size and layout for all tiles.
// Grid sizes come from downloaded heightmaps and mesh indices are 16-bit,
// so the size asked for is the heightmap's width clamped to what a mesh can
// index: a heightmap too narrow or too wide draws with a coarser grid (the
// heights are sampled by texture coordinate or position, not per vertex).
// Rendering thread only.
#include <cstdint>
#include <map>
#include <memory>

#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Engine/KxMapTileMesh.h"
#include "RenderEngine/Proxy/KxMapRasterTileData.h"

class KxMapCamera;
class KxMapShaderPack;
class KxMapTexture;
class KxMapTerrainSetter;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapTerrainRenderer {
 public:
  // What a tile whose heightmap is loaded but whose image is not shows.
  enum eNoTextureFallback : int32_t {
    eNoTextureFallback_None = 0,
    eNoTextureFallback_Wireframe = 1,
    eNoTextureFallback_ColorMap = 2,  // draws nothing here, as None
  };

  // The cull-face setting is kept for the renderer's lifetime; no drawing
  // step reads it.
  KxMapTerrainRenderer(const std::shared_ptr<KxMapShaderPack>& shaderPack, const KxMapConfHandle<bool>& cullFace);

  // The colours are stored only with the wireframe mode; other modes keep
  // the previous ones.
  void SetNoTextureFallbackMode(eNoTextureFallback mode, const KxMapColor& wire, const KxMapColor& background);
  eNoTextureFallback NoTextureFallbackMode() const { return m_fallbackMode; }
  const KxMapColor& WireColor() const { return m_wireColor; }
  const KxMapColor& BackgroundColor() const { return m_backgroundColor; }

  // The layer: nothing for an empty or absent set; otherwise by the terrain
  // program's kind, the textured tiles, the fallback of the others and the
  // skirts, or the precalculated tiles.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
              KxMapRasterTileData::eProviderType provider);

  // Draws the tiles whose heightmap and image have loaded; returns the tiles
  // with a loaded heightmap but no loaded image, each once with all its
  // instructions.
  KxMapRenderSet RenderNormal(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                              const KxMapRenderSet& renderSet, const KxMapCamera& camera,
                              KxMapRasterTileData::eProviderType provider) const;
  // True when the mode drew the tiles (the wireframe).
  bool RenderFallback(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                      const KxMapRenderSet& tiles, const KxMapCamera& camera) const;
  void RenderWireframe(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                       const KxMapRenderSet& tiles, const KxMapCamera& camera) const;
  // Only under textured tiles; nothing while the pack offers no skirt program.
  void RenderSkirts(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                    const KxMapRenderSet& renderSet, const KxMapCamera& camera,
                    KxMapRasterTileData::eProviderType provider) const;
  // Tiles whose heightmap, image and elevation buffer are all ready; no
  // fallback and no separate skirt.
  void RenderPrecalculated(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                           const KxMapRenderSet& renderSet, const KxMapCamera& camera,
                           KxMapRasterTileData::eProviderType provider) const;

  // The texture of the first segment of the tile's raster data of the
  // provider; empty without one.
  static std::shared_ptr<KxMapTexture> Texture(const std::shared_ptr<KxMapTile>& tile,
                                               KxMapRasterTileData::eProviderType provider);
  static std::shared_ptr<KxMapTexture> Heightmap(const std::shared_ptr<KxMapTile>& tile);
  // Global units per metre at the tile's centre.
  static float GetMeterAtLatitudeScale(const std::shared_ptr<KxMapTile>& tile);

  // The cached mesh for a heightmap of gridSize samples a side, made at the
  // first request; the size is first clamped to what the layout can index
  // (2 to 256, or 2 to 254 with the position mesh's ring).
  std::shared_ptr<KxMapTexCoordTileMesh> GetMeshXYST(
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, uint32_t gridSize) const;
  std::shared_ptr<KxMapPositionTileMesh> GetMeshXYZ(
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, uint32_t gridSize) const;
  size_t MeshCountXYST() const { return m_meshesXYST.size(); }
  size_t MeshCountXYZ() const { return m_meshesXYZ.size(); }

 private:
  // The mesh a textured or wireframe tile draws with, once its heightmap has
  // loaded and the mesh has vertices and indices; empty otherwise.
  std::shared_ptr<KxMapTexCoordTileMesh> DrawableMesh(
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
      const std::shared_ptr<KxMapTexture>& heightmap) const;
  // The instruction's model-view with the unit grid scaled to the tile.
  static void SetTileTransform(KxMapTerrainSetter& program, const RenderInstruction& instruction,
                               const KxMapTile& tile);

  std::shared_ptr<KxMapShaderPack> m_shaderPack;
  KxMapConfHandle<bool> m_cullFace;
  mutable std::map<uint32_t, std::shared_ptr<KxMapPositionTileMesh>> m_meshesXYZ;
  mutable std::map<uint32_t, std::shared_ptr<KxMapTexCoordTileMesh>> m_meshesXYST;
  eNoTextureFallback m_fallbackMode = eNoTextureFallback_None;
  KxMapColor m_wireColor{200, 200, 200, 255};
  KxMapColor m_backgroundColor{100, 255, 100, 255};
};
