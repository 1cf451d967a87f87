#pragma once
// The billboard renderers on the real device with the engine's programs in
// alpha-test mode: quads given in normalised device coordinates (every
// presentation's view matrix undoes the camera's projection, so a quad
// shows where its corners say), white glyph and halo atlases, the real
// texture loader over the repository's textures, and for every draw the
// colour and alpha-test threshold GL held at that moment.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "RenderEngine/Culling/KxMapCullBasedRenderInstructions.h"
#include "support/TileRendererFixture.h"

namespace Kx {
namespace Test {

// One draw as GL saw it.
struct BillboardDraw {
  std::array<float, 4> colour;     // "color_unif"
  std::optional<float> threshold;  // "alpha_value_unif"; empty for a program without alpha test
  std::array<float, 2> texScale;   // "tex_scale_unif"
  std::array<float, 2> texOffset;  // "tex_offset_unif"
  unsigned first = 0;
  unsigned count = 0;
};

class BillboardFixture : public TileRendererFixture {
 protected:
  using Draw = BillboardDraw;

  void SetUp() override;
  std::shared_ptr<RecordingGlesDevice> MakeRecorder() override;

  // The draws since the last BeginFrame.
  std::vector<Draw> Draws() const;
  // Appends the six vertices of a quad spanning the corners, texture
  // coordinates 0..1 across it; returns its first vertex.
  uint32_t Quad(float x0, float y0, float x1, float y1);
  // A buffer of the quads appended so far.
  std::shared_ptr<KxMapLabelVBO> Buffer() const;
  // A visible presentation faded to the transparency.
  std::shared_ptr<KxMapCullObjectPresentation> Presentation(float transparency = 1.0f) const;
  // The picture's colour at a point of normalised device coordinates.
  std::array<uint8_t, 4> ColourAt(const Tools::RgbaImage& image, float x, float y) const;
  // Byte alpha of a recorded colour.
  static int Alpha(const Draw& draw) { return int(draw.colour[3] * 255.0f + 0.5f); }

  std::shared_ptr<KxMapTexture> m_glyphs;
  std::shared_ptr<KxMapTexture> m_halos;
  std::shared_ptr<std::vector<KxMapLabelVertex>> m_vertices = std::make_shared<std::vector<KxMapLabelVertex>>();
};

}  // namespace Test
}  // namespace Kx
