#pragma once
// Draws the "polygon" layer: the filled areas of every tile, first those of
// one colour, then the patterned ones with their style's texture. Changes
// only the program, the vertex buffer, texture unit 0 and uniforms; leaves
// the plain program bound. Created once by the renderer pack; rendering
// thread only.
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "RenderEngine/Camera/RenderInstruction.h"
#include "RenderEngine/Renderers/KxMapStyleTextureCache.h"

class KxMapCamera;
class KxMapShaderPack;
class KxMapStyleParamsFactory;
class KxMapTexture;
class KxMapTextureLoader;

class KxMapPolygonRenderer {
 public:
  using TileList = std::deque<std::pair<std::shared_ptr<KxMapTile>, std::shared_ptr<std::list<RenderInstruction>>>>;

  KxMapPolygonRenderer() = default;
  KxMapPolygonRenderer(const KxMapPolygonRenderer&) = delete;
  KxMapPolygonRenderer& operator=(const KxMapPolygonRenderer&) = delete;

  // With the programs of the shader pack's fog mode.
  void Render(const std::shared_ptr<KxMapShaderPack>& shaderPack, const std::shared_ptr<KxMapRenderSet>& renderSet,
              const KxMapCamera& camera, const std::shared_ptr<KxMapTextureLoader>& loader,
              const std::shared_ptr<KxMapStyleParamsFactory>& styles);

  // The plain areas of the render set in key order, once per instruction of
  // their tile, then the patterned ones. Nothing without a plain program.
  template <class Plain, class Patterned>
  void RenderPolygon(const std::shared_ptr<Plain>& plain, const std::shared_ptr<Patterned>& patterned,
                     const std::shared_ptr<KxMapRenderSet>& renderSet, const KxMapCamera& camera,
                     const std::shared_ptr<KxMapTextureLoader>& loader,
                     const std::shared_ptr<KxMapStyleParamsFactory>& styles);
  // The patterned areas of the listed tiles. A style whose texture is still
  // loading draws nothing: it never shows another style's texture.
  template <class Plain, class Patterned>
  void RenderPatternedPolygon(const std::shared_ptr<Plain>& plain, const std::shared_ptr<Patterned>& patterned,
                              const TileList& tiles, const KxMapCamera& camera,
                              const std::shared_ptr<KxMapTextureLoader>& loader,
                              const std::shared_ptr<KxMapStyleParamsFactory>& styles);

  // The named texture from the cache, or asked of the loader once; empty
  // without a loader, and then nothing is cached.
  std::shared_ptr<KxMapTexture> GetTexture(const std::string& name, const std::shared_ptr<KxMapTextureLoader>& loader);

  // The style level of a camera zoom: clamped to [0, 16], truncated.
  static unsigned StyleLevel(float zoom);

 private:
  KxMapStyleTextureCache m_textures;
};
