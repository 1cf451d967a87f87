#pragma once
// How one shape of a shape model is drawn: colour, line width and texture.
#include <cstdint>
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapColor.h"

namespace Kx {
namespace openGLMap {

// An RGBA image (4 bytes a pixel) given with a shape instead of a texture
// file. Copies share the pixels.
struct ClientTexture {
  std::shared_ptr<uint8_t[]> data;
  uint32_t width = 0;
  uint32_t height = 0;
};

class ShapeAttributes {
 public:
  // Opaque white, line width 1, a 64 x 64 texture without a name, stretch 1.
  explicit ShapeAttributes(const std::string& styleName);

  void SetColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
  // The transparency of the shape's colour; red, green and blue stay.
  void SetAlpha(unsigned char alpha);
  void SetTextureName(const std::string& name) { m_textureName = name; }
  void SetTextureWidth(unsigned int const& width) { m_textureWidth = width; }
  void SetTextureHeight(unsigned int const& height) { m_textureHeight = height; }
  void SetLineWidth(float width) { m_lineWidth = width; }
  void SetStretchFactor(float factor) { m_stretchFactor = factor; }
  void SetClientTexture(const ClientTexture& texture) { m_clientTexture = texture; }

  // "pattern_texture" repeats the shape's texture; any other style clamps it.
  const std::string& GetStyleName() const { return m_styleName; }
  const KxMapColor& GetColor() const { return m_color; }
  bool IsColorSet() const { return m_colorSet; }
  float GetLineWidth() const { return m_lineWidth; }
  const std::string& GetTextureName() const { return m_textureName; }
  uint32_t GetTextureWidth() const { return m_textureWidth; }
  uint32_t GetTextureHeight() const { return m_textureHeight; }
  float GetStretchFactor() const { return m_stretchFactor; }
  const ClientTexture& GetClientTexture() const { return m_clientTexture; }
  // Selects the textured polyline and polygon geometry.
  bool IsTextured() const { return m_textured; }
  // A texture name or client pixels: the shape asks for a texture.
  bool HasTexture() const { return !m_textureName.empty() || m_clientTexture.data != nullptr; }

 private:
  std::string m_styleName;
  KxMapColor m_color;
  bool m_colorSet = false;
  float m_lineWidth = 1.0f;
  std::string m_textureName;
  uint32_t m_textureWidth = 64;
  uint32_t m_textureHeight = 64;
  float m_stretchFactor = 1.0f;
  ClientTexture m_clientTexture;
  bool m_textured = false;
};

}  // namespace openGLMap
}  // namespace Kx
