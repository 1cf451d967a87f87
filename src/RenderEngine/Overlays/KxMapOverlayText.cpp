/*
 * Turns alignment keywords into the numbers 0, 1 and 2, and turns a line of glyphs into textured
 * triangles appended to the caller's vertices. The extent being returned doubles as the pen: each
 * glyph is placed from its width so far, then widens it. Nothing is kept between calls, so a
 * caller stacks lines by passing another lineY with the same vertices.
 */
#include "RenderEngine/Overlays/KxMapOverlayText.h"

#include <algorithm>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::math::Point2d;
using Kx::math::Point3d;

namespace KxMapOverlayText {

int ParseAlignment(const std::string& keyword, eAxis axis, Kx::Foundation::Topic& topic, const char* owner) {
  const bool vertical = axis == eAxis_Vertical;
  if (keyword == "center") return eAlignment_Center;
  if (keyword == (vertical ? "bottom" : "left")) return eAlignment_Left;
  if (keyword == (vertical ? "top" : "right")) return eAlignment_Right;
  const char* name = vertical ? "Vertical" : axis == eAxis_Horizontal ? "Horizontal" : "Text";
  KX_LOG(topic, LogLevel_Warning) << owner << "::Get" << name << "Alignment(\"" << keyword
                                  << (vertical ? "\"): expected one of bottom, center, top"
                                               : "\"): expected one of left, center, right");
  return eAlignment_Center;
}

LineExtent AppendGlyphQuads(const KxMapGlyphString& glyphs, unsigned renderSize, double spacing, float lineY,
                            Vertices& vertices) {
  LineExtent extent;
  // Without a glyph string nothing is appended and the extent stays 0 x 0.
  if (!glyphs) return extent;
  const std::vector<float> kernings = KxMapGlyphStringGetKernings(glyphs, renderSize);
  size_t k = 0;
  for (const auto& glyph : *glyphs) {
    if (!glyph) continue;
    const double s = glyph->GetScaleAdjust(renderSize);
    const auto& lower = glyph->GetLowerLeftTexCoord();
    const auto& upper = glyph->GetUpperRightTexCoord();
    // k moves on for glyphs that are present, so a null glyph uses up no kerning. Past the end of
    // the list the kerning is 0.
    const double kern = k < kernings.size() ? kernings[k++] : 0.0;
    const double x0 = extent.width - glyph->GetOrigin(renderSize)[0];
    const double y0 = lineY + glyph->GetCenter(renderSize)[1];
    const double w = glyph->GetInkWidth() * s, h = glyph->GetInkHeight() * s;
    const Point3d p(x0, y0, 0), px(x0 + w, y0, 0), py(x0, y0 - h, 0), pxy(x0 + w, y0 - h, 0);
    const Point2d uLvL(lower[0], lower[1]), uRvL(upper[0], lower[1]), uLvR(lower[0], upper[1]),
        uRvR(upper[0], upper[1]);
    // Two unindexed triangles share the diagonal from p to pxy. y grows downward, so the lower
    // texture edge goes with the larger y.
    addVertex(vertices, px, uRvL);
    addVertex(vertices, pxy, uRvR);
    addVertex(vertices, p, uLvL);
    addVertex(vertices, py, uLvR);
    addVertex(vertices, p, uLvL);
    addVertex(vertices, pxy, uRvR);
    // The spacing is scaled by s here, while the advance is asked for at the render size: advance
    // 10, spacing 2, s 0.5 and kerning -1 move the pen by 10.
    extent.width = static_cast<float>(extent.width + glyph->GetHorizontalAdvance(renderSize) + spacing * s + kern);
    extent.height = std::max(extent.height, static_cast<float>(h));
  }
  return extent;
}

}  // namespace KxMapOverlayText
