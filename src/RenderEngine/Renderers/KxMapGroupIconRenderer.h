#pragma once
// Draws a view's group icons: for each group of colliding members the
// cull system merged, its icon and its member count with an outline. It
// reads the group-icon render data the canvas keeps (one buffer for all
// groups of a build), so within one build every icon lies under every
// outline and every outline under every text.
#include <list>
#include <memory>
#include <set>

#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapCamera;
class KxMapCanvas;
template <typename B>
class KxMapRenderData;
class KxMapShaderPack;
class KxMapTexture;
class KxMapTextureLoader;

class KxMapGroupIconRenderer {
 public:
  using IconSegments = std::deque<KxMapGroupIconBuilder::IconSegment>;
  using TextSegments = std::deque<KxMapGroupIconBuilder::TextSegment>;
  using RenderDataList = std::list<std::shared_ptr<KxMapRenderData<KxMapGroupIconBuilder>>>;

  // The live alpha-test threshold of group icons; it must not be empty.
  explicit KxMapGroupIconRenderer(const KxMapConfHandle<double>& alphaTestValue);

  // Rendering thread. Depth testing (less-or-equal) is on during the call
  // and off after it. The pack's alpha-test program draws when its mode has
  // alpha test and the threshold is above 0, else the plain one.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapShaderPack>& shaderPack, const KxMapCanvas& canvas,
              const KxMapCamera& camera, const std::shared_ptr<KxMapTexture>& glyphTexture,
              const std::shared_ptr<KxMapTexture>& haloTexture, KxMapTextureLoader& textureLoader) const;
  // The same over the canvas's group-icon render data.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapShaderPack>& shaderPack, const RenderDataList& renderData,
              const KxMapCamera& camera, const std::shared_ptr<KxMapTexture>& glyphTexture,
              const std::shared_ptr<KxMapTexture>& haloTexture, KxMapTextureLoader& textureLoader) const;

  // The drawing with a bound program: each render data's buffer once, its
  // icons, then the outlines, then the texts.
  template <class Program>
  void Render(Program& program, const RenderDataList& renderData, const KxMapCamera& camera,
              const std::shared_ptr<KxMapTexture>& glyphTexture, const std::shared_ptr<KxMapTexture>& haloTexture,
              KxMapTextureLoader& textureLoader) const;
  // An icon draws once its texture has loaded; a group without an icon (or
  // with a failed or pending one) still gets its outline and text.
  template <class Program>
  void RenderIcons(Program& program, KxMapTextureLoader& textureLoader, const IconSegments& icons,
                   const TextSegments& texts) const;
  template <class Program>
  void RenderTextOutline(Program& program, const TextSegments& texts,
                         const std::shared_ptr<KxMapTexture>& haloTexture) const;
  template <class Program>
  void RenderText(Program& program, const TextSegments& texts,
                  const std::shared_ptr<KxMapTexture>& glyphTexture) const;

 private:
  // The outline or text pass.
  template <class Program>
  void RenderGlyphs(Program& program, const TextSegments& texts, const std::shared_ptr<KxMapTexture>& texture,
                    bool outline) const;

  // Every icon texture in use that has not failed, so the loader's cache
  // keeps returning it.
  mutable std::set<std::shared_ptr<KxMapTexture>> m_iconTextures;
  KxMapConfHandle<double> m_alphaTestValue;
};
