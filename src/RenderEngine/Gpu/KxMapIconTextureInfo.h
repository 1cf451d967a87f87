#pragma once
// Which icon an annotation draws: the texture, the icon name it was loaded
// by (empty when the host supplied the texture itself) and the rectangle of
// the texture that holds the icon. The renderers apply the rectangle as the
// texture matrix, so icon quads always carry the full 0..1 coordinates.
#include <memory>
#include <string>
#include <utility>

class KxMapTexture;

struct KxMapIconTextureInfo {
  KxMapIconTextureInfo(std::shared_ptr<KxMapTexture> texture, std::string name, float left, float bottom,
                       float right, float top)
      : texture(std::move(texture)), name(std::move(name)), left(left), bottom(bottom), right(right), top(top) {}

  std::shared_ptr<KxMapTexture> texture;
  std::string name;
  float left;
  float bottom;
  float right;
  float top;
};
