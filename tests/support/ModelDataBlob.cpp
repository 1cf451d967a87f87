/*
 * Serialises model-data messages for tests, with generated vertices and an optional image. The
 * stated counts are written independently of the real ones, so a message can contradict itself.
 */
#include "support/ModelDataBlob.h"

#include <png.h>

#include "KxMapModelData.pb.h"
#include "support/ImageFixtures.h"

namespace Kx {
namespace Test {

std::string ModelDataBlob(const ModelDataSpec& spec) {
  KxMapModelData::Data data;
  data.set_id(7);
  for (int i = 0; i < spec.vertices; ++i) {
    KxMapModelData::Vertex* vertex = data.add_vertices();
    vertex->set_x(float(i));
    vertex->set_y(float(2 * i));
    vertex->set_z(float(3 * i));
    vertex->set_s(float(i % 2));
    // Integer division makes the texture coordinates repeat every four vertices: (0, 0), (1, 0),
    // (0, 1), (1, 1).
    vertex->set_t(float(i / 2 % 2));
    vertex->set_nz(1.0f);
  }
  if (spec.image) data.set_image(std::string(spec.image->begin(), spec.image->end()));
  if (spec.statedVertices) data.set_cntvertex(*spec.statedVertices);
  if (spec.statedImageSize) data.set_sizeimage(*spec.statedImageSize);
  // The partial form skips protobuf's check for required fields.
  return data.SerializePartialAsString();
}

std::vector<uint8_t> SmallPng() {
  PngImageSpec png;
  png.width = 4;
  png.height = 4;
  png.colorType = PNG_COLOR_TYPE_RGB;
  // Three bytes per pixel, 48 in all, from which MakePng derives 12 per row.
  png.rows.assign(4 * 4 * 3, 0x80);
  return MakePng(png);
}

}  // namespace Test
}  // namespace Kx
