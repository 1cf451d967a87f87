/*
 * Turns a raster render set into depth-tested draws, one per tile instruction in a pass. Render
 * chooses the path from the terrain program's kind: the heightmap kind runs the textured pass,
 * hands the tiles that pass returns to the fallback, then draws skirts, while the precalculated
 * kind runs a single pass over per-tile elevation buffers. Each pass sets its own program and
 * projection, and skips tiles whose data is not ready. The passes share the shader pack and two
 * mesh caches, which fill on demand as heightmaps of new sizes appear.
 */
#include "RenderEngine/Renderers/KxMapTerrainRenderer.h"

#include <algorithm>

#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Renderers/KxMapEdgeRendererFunctions.h"
#include "RenderEngine/Renderers/KxMapShaderPack.h"
#include "RenderEngine/Renderers/KxMapUse.h"
#include "RenderInterface/RenderInterface.h"

namespace {

// Treats a missing texture and one still loading alike, so callers need one test before they read
// the image or its width.
bool Loaded(const std::shared_ptr<KxMapTexture>& texture) { return texture && texture->IsLoaded(); }

template <class VBO>
bool HasVertices(const std::shared_ptr<VBO>& vbo) {
  return vbo && vbo->Count() > 0;
}
bool HasIndices(const std::shared_ptr<KxMapIBO>& ibo) { return ibo && ibo->Count() > 0; }

// Bakes and binds the index buffer, then draws all of it (the draw applies
// the program's parameters first).
void DrawAllIndices(KxMapTerrainSetter& program, const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                    KxMapIBO& indices) {
  indices.Bake();
  renderInterface->BindGpuBuffer(indices.GetGpuBuffer());
  program.DrawIndexed(indices.PrimitiveType(), 0, indices.Count());
}

// Clamps the size before the lookup, so widths beyond a limit share one mesh: with a maximum of
// 256, widths 512 and 1024 both use key 256, and widths 0 and 1 both use key 2.
template <class MESH>
std::shared_ptr<MESH> CachedMesh(std::map<uint32_t, std::shared_ptr<MESH>>& cache,
                                 const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                 uint32_t gridSize) {
  const uint32_t size = std::clamp<uint32_t>(gridSize, 2, MESH::MaxGridSize());
  // For a new size operator[] inserts an empty pointer, and the reference lets the next line fill
  // that same entry.
  std::shared_ptr<MESH>& mesh = cache[size];
  if (!mesh) mesh = std::make_shared<MESH>(renderInterface, size);
  return mesh;
}

}  // namespace

KxMapTerrainRenderer::KxMapTerrainRenderer(const std::shared_ptr<KxMapShaderPack>& shaderPack,
                                           const KxMapConfHandle<bool>& cullFace)
    : m_shaderPack(shaderPack), m_cullFace(cullFace) {}

void KxMapTerrainRenderer::SetNoTextureFallbackMode(eNoTextureFallback mode, const KxMapColor& wire,
                                                    const KxMapColor& background) {
  m_fallbackMode = mode;
  if (mode != eNoTextureFallback_Wireframe) return;
  m_wireColor = wire;
  m_backgroundColor = background;
}

void KxMapTerrainRenderer::Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                  const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                                  KxMapRasterTileData::eProviderType provider) {
  // These checks all come before StartUsing, so an early return leaves no binding to undo.
  if (!renderSet || renderSet->empty() || !m_shaderPack || !m_shaderPack->m_terrain || !renderInterface) return;
  // Binding loads the program, which settles its kind.
  m_shaderPack->m_terrain->StartUsing();
  switch (m_shaderPack->m_terrain->Program()) {
    case KxMapShdrTerrain::eProgram_Heightmap: {
      const KxMapRenderSet untextured = RenderNormal(renderInterface, *renderSet, camera, provider);
      if (!untextured.empty()) RenderFallback(renderInterface, untextured, camera);
      // Skirts get the full set rather than the textured part, because RenderSkirts itself leaves
      // out tiles whose image or heightmap has not loaded.
      RenderSkirts(renderInterface, *renderSet, camera, provider);
      break;
    }
    case KxMapShdrTerrain::eProgram_Precalculated:
      RenderPrecalculated(renderInterface, *renderSet, camera, provider);
      break;
    // A program of any other kind draws nothing but still reaches StopUsing below.
    default:
      break;
  }
  m_shaderPack->m_terrain->StopUsing();
}

KxMapRenderSet KxMapTerrainRenderer::RenderNormal(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                                  const KxMapRenderSet& renderSet, const KxMapCamera& camera,
                                                  KxMapRasterTileData::eProviderType provider) const {
  // Takes over the input's key ordering, so the fallback visits the tiles in the same order as
  // this pass.
  KxMapRenderSet untextured(renderSet.key_comp());
  const std::shared_ptr<KxMapShdrTerrain>& program = m_shaderPack->m_terrain;
  KxMapUse<KxMapShdrTerrain> use(program);
  program->SetProjection(*camera.GetProjectionMatrixPtr());
  renderInterface->EnableDepthBufferTest(true);
  for (const auto& [coord, entry] : renderSet) {
    const auto& [tile, instructions] = entry;
    if (!tile || !instructions) continue;
    for (const RenderInstruction& instruction : *instructions) {
      if (!instruction.m_viewMatrix) continue;
      SetTileTransform(*program, instruction, *tile);
      const std::shared_ptr<KxMapTexture> heightmap = Heightmap(tile);
      const std::shared_ptr<KxMapTexture> image = Texture(tile, provider);
      const std::shared_ptr<KxMapTexCoordTileMesh> mesh = DrawableMesh(renderInterface, heightmap);
      // Comes before the image test on purpose: a tile without a loaded heightmap must not land in
      // the untextured set, as the fallback could not raise it either.
      if (!mesh) continue;
      // A tile with three instructions gets here three times, but its key is added only at the
      // first.
      if (!Loaded(image)) {
        untextured.emplace(coord, entry);  // once per tile, with all its instructions
        continue;
      }
      // Set per tile because the scale depends on the latitude of the tile's centre.
      program->SetMeterScaleValue(GetMeterAtLatitudeScale(tile));
      mesh->GetMeshVBO()->Bake();
      program->SetBufferObject(mesh->GetMeshVBO()->GetGpuBuffer());
      // Heightmap and image must be set before DrawAllIndices, since the draw applies the
      // parameters; a later setter would miss this tile.
      program->SetHeightmap(heightmap, false);
      program->SetTexture(image);
      DrawAllIndices(*program, renderInterface, *mesh->GetMeshIBO());
    }
  }
  // Leaves depth testing off whatever it was on entry, so drawing that follows and needs it has to
  // switch it on.
  renderInterface->EnableDepthBufferTest(false);
  return untextured;
}

bool KxMapTerrainRenderer::RenderFallback(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                          const KxMapRenderSet& tiles, const KxMapCamera& camera) const {
  if (m_fallbackMode != eNoTextureFallback_Wireframe) return false;
  RenderWireframe(renderInterface, tiles, camera);
  return true;
}

// Follows the textured pass with the wireframe program, two colours and no image. Each heightmap
// is tested again through DrawableMesh, because this method is public and can be given any set.
void KxMapTerrainRenderer::RenderWireframe(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                           const KxMapRenderSet& tiles, const KxMapCamera& camera) const {
  const std::shared_ptr<KxMapShdrTerrain>& program = m_shaderPack->m_terrainWireframe;
  if (!program) return;
  KxMapUse<KxMapShdrTerrain> use(program);
  program->SetProjection(*camera.GetProjectionMatrixPtr());
  // Set once ahead of the loop, as the colours are the same for all tiles.
  program->SetWireframeColors(m_wireColor, m_backgroundColor);
  renderInterface->EnableDepthBufferTest(true);
  for (const auto& [coord, entry] : tiles) {
    const auto& [tile, instructions] = entry;
    if (!tile || !instructions) continue;
    for (const RenderInstruction& instruction : *instructions) {
      if (!instruction.m_viewMatrix) continue;
      SetTileTransform(*program, instruction, *tile);
      const std::shared_ptr<KxMapTexture> heightmap = Heightmap(tile);
      const std::shared_ptr<KxMapTexCoordTileMesh> mesh = DrawableMesh(renderInterface, heightmap);
      if (!mesh) continue;
      program->SetMeterScaleValue(GetMeterAtLatitudeScale(tile));
      mesh->GetMeshVBO()->Bake();
      program->SetBufferObject(mesh->GetMeshVBO()->GetGpuBuffer());
      program->SetHeightmap(heightmap, false);
      DrawAllIndices(*program, renderInterface, *mesh->GetMeshIBO());
    }
  }
  renderInterface->EnableDepthBufferTest(false);
}

// Takes the skirt from the same cached mesh as the surface. Both passes look it up by the
// heightmap's width, so the skirt belongs to the grid that was drawn.
void KxMapTerrainRenderer::RenderSkirts(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                        const KxMapRenderSet& renderSet, const KxMapCamera& camera,
                                        KxMapRasterTileData::eProviderType provider) const {
  const std::optional<std::shared_ptr<KxMapShdrTerrainSkirt>> skirtProgram = m_shaderPack->TerrainSkirtShader();
  if (!skirtProgram || !*skirtProgram) return;
  const std::shared_ptr<KxMapShdrTerrainSkirt>& program = *skirtProgram;
  KxMapUse<KxMapShdrTerrainSkirt> use(program);
  program->SetProjection(*camera.GetProjectionMatrixPtr());
  renderInterface->EnableDepthBufferTest(true);
  for (const auto& [coord, entry] : renderSet) {
    const auto& [tile, instructions] = entry;
    if (!tile || !instructions) continue;
    for (const RenderInstruction& instruction : *instructions) {
      if (!instruction.m_viewMatrix) continue;
      SetTileTransform(*program, instruction, *tile);
      const std::shared_ptr<KxMapTexture> heightmap = Heightmap(tile);
      const std::shared_ptr<KxMapTexture> image = Texture(tile, provider);
      // The heightmap has to be tested before the next line reads its width; the image test keeps
      // skirts away from tiles drawn as wireframe or not at all.
      if (!Loaded(image) || !Loaded(heightmap)) continue;
      const std::shared_ptr<KxMapTexCoordTileMesh> mesh = GetMeshXYST(renderInterface, heightmap->GetImageWidth());
      if (!HasVertices(mesh->GetSkirtVBO()) || !HasIndices(mesh->GetSkirtIBO())) continue;
      program->SetMeterScaleValue(GetMeterAtLatitudeScale(tile));
      mesh->GetSkirtVBO()->Bake();
      program->SetBufferObject(mesh->GetSkirtVBO()->GetGpuBuffer());
      program->SetHeightmap(heightmap, false);
      program->SetTexture(image);
      DrawAllIndices(*program, renderInterface, *mesh->GetSkirtIBO());
    }
  }
  renderInterface->EnableDepthBufferTest(false);
}

// Draws each tile from its own elevation buffer, which the tile provides from the shared grid's
// vertices, while the indices still come from the shared mesh. One index buffer thus serves all
// tiles of a grid size.
void KxMapTerrainRenderer::RenderPrecalculated(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                               const KxMapRenderSet& renderSet, const KxMapCamera& camera,
                                               KxMapRasterTileData::eProviderType provider) const {
  const std::shared_ptr<KxMapShdrTerrain>& program = m_shaderPack->m_terrain;
  KxMapUse<KxMapShdrTerrain> use(program);
  program->SetProjection(*camera.GetProjectionMatrixPtr());
  renderInterface->EnableDepthBufferTest(true);
  for (const auto& [coord, entry] : renderSet) {
    const auto& [tile, instructions] = entry;
    if (!tile || !instructions) continue;
    for (const RenderInstruction& instruction : *instructions) {
      if (!instruction.m_viewMatrix) continue;
      SetTileTransform(*program, instruction, *tile);
      const std::shared_ptr<KxMapTexture> heightmap = Heightmap(tile);
      if (!Loaded(heightmap)) continue;
      const std::shared_ptr<KxMapPositionTileMesh> mesh = GetMeshXYZ(renderInterface, heightmap->GetImageWidth());
      const auto& grid = mesh->GetMeshVBO();
      if (!grid || !grid->GetVertices() || grid->Count() == 0 || !HasIndices(mesh->GetMeshIBO())) continue;
      // Asked for before the image is tested, so a tile whose image is still loading already
      // requests its elevation buffer.
      const auto& elevation = tile->GetElevationVBO(renderInterface, grid->GetVertices());
      const std::shared_ptr<KxMapTexture> image = Texture(tile, provider);
      // The counts must match because the indices were made for the grid: with 100 grid vertices
      // they may reach 99, past the end of an elevation buffer holding only 81.
      if (!Loaded(image) || !elevation || elevation->Count() != grid->Count()) continue;
      elevation->Bake();
      // No heightmap or metre scale is set here, unlike in the other passes: this path takes its
      // heights from the vertex buffer.
      program->SetBufferObject(elevation->GetGpuBuffer());
      program->SetTexture(image);
      DrawAllIndices(*program, renderInterface, *mesh->GetMeshIBO());
    }
  }
  renderInterface->EnableDepthBufferTest(false);
}

std::shared_ptr<KxMapTexture> KxMapTerrainRenderer::Texture(const std::shared_ptr<KxMapTile>& tile,
                                                            KxMapRasterTileData::eProviderType provider) {
  if (!tile) return nullptr;
  const auto data = tile->GetRasterTileRenderData(provider);
  // The emptiness test guards front(), which is undefined on an empty container.
  if (!data || !data->HasSegments() || data->GetSegments().empty()) return nullptr;
  return data->GetSegments().front().texture;
}

// Heightmaps are stored as raster data under a provider type of their own, so the image lookup
// finds them too.
std::shared_ptr<KxMapTexture> KxMapTerrainRenderer::Heightmap(const std::shared_ptr<KxMapTile>& tile) {
  return Texture(tile, KxMapRasterTileData::eProviderType_Heightmap);
}

float KxMapTerrainRenderer::GetMeterAtLatitudeScale(const std::shared_ptr<KxMapTile>& tile) {
  return KxMapEdgeRendererFunctions::GetMeterAtLatitudeScale(tile);
}

// Const although it may add a mesh, since the cache is mutable; that lets the const drawing passes
// create meshes on demand.
std::shared_ptr<KxMapTexCoordTileMesh> KxMapTerrainRenderer::GetMeshXYST(
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, uint32_t gridSize) const {
  return CachedMesh(m_meshesXYST, renderInterface, gridSize);
}

// Uses a separate cache from GetMeshXYST, so the same width can have one mesh in each layout.
std::shared_ptr<KxMapPositionTileMesh> KxMapTerrainRenderer::GetMeshXYZ(
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, uint32_t gridSize) const {
  return CachedMesh(m_meshesXYZ, renderInterface, gridSize);
}

std::shared_ptr<KxMapTexCoordTileMesh> KxMapTerrainRenderer::DrawableMesh(
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
    const std::shared_ptr<KxMapTexture>& heightmap) const {
  // Returning here keeps the width of an unloaded heightmap from being read and from adding a mesh
  // to the cache.
  if (!Loaded(heightmap)) return nullptr;
  std::shared_ptr<KxMapTexCoordTileMesh> mesh = GetMeshXYST(renderInterface, heightmap->GetImageWidth());
  if (!HasVertices(mesh->GetMeshVBO()) || !HasIndices(mesh->GetMeshIBO())) return nullptr;
  return mesh;
}

// Each pass calls this per instruction, so a tile with several instructions is drawn once at each
// of their placements.
void KxMapTerrainRenderer::SetTileTransform(KxMapTerrainSetter& program, const RenderInstruction& instruction,
                                            const KxMapTile& tile) {
  const float size = static_cast<float>(tile.GetTileSize());
  // Only x and y are scaled, so tile size does not stretch heights: at size 256 the grid point
  // (0.5, 0.5, h) becomes (128, 128, h) before the view matrix applies.
  program.SetModelView(*instruction.m_viewMatrix *
                       Kx::math::Matrix<float>(Kx::math::Scale<float>(size, size, 1.0f)));
}
