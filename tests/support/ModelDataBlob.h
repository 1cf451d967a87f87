#pragma once
// Model-data messages as the host sends them: textured vertices and an
// encoded image.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kx {
namespace Test {

struct ModelDataSpec {
  // Vertex i sits at (i, 2i, 3i) with texture coordinate (i % 2, i / 2 % 2).
  int vertices = 36;
  // The image field's bytes; none when empty.
  std::optional<std::vector<uint8_t>> image;
  // The counts the producer states, written when set.
  std::optional<int> statedVertices;
  std::optional<int> statedImageSize;
};

std::string ModelDataBlob(const ModelDataSpec& spec);

// A 4 x 4 opaque RGB PNG.
std::vector<uint8_t> SmallPng();

}  // namespace Test
}  // namespace Kx
