#pragma once
// Points a texture at one icon's rectangle for the draws of a scope: the
// icon's sub-texture matrix while the scope lives, the texture's own matrix
// again afterwards, so an atlas shared by many icons is never left pointing
// at one of them.
#include <memory>

#include "RenderEngine/Gpu/KxMapIconTextureInfo.h"
#include "RenderEngine/Gpu/KxMapTexture.h"

class KxMapIconTextureScope {
 public:
  // Without an icon entry the texture keeps its matrix.
  KxMapIconTextureScope(const std::shared_ptr<KxMapTexture>& texture, const KxMapIconTextureInfo* icon)
      : m_texture(texture), m_saved(texture->GetTextureMatrix()) {
    if (icon) m_texture->SetTextureMatrix(m_texture->GetSubTextureMatrix(icon->left, icon->right, icon->bottom, icon->top));
  }
  ~KxMapIconTextureScope() { m_texture->SetTextureMatrix(m_saved); }
  KxMapIconTextureScope(const KxMapIconTextureScope&) = delete;
  KxMapIconTextureScope& operator=(const KxMapIconTextureScope&) = delete;

 private:
  std::shared_ptr<KxMapTexture> m_texture;
  Kx::math::Matrix<float> m_saved;
};
