#pragma once
// What the scale bar and the screen text share: the alignment keywords of
// their settings, their vertex layout and the quads of one line of glyphs.
// Their geometry is in screen pixels relative to an anchor point, y growing
// downward.
#include <string>
#include <vector>

#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Math/Vertex.h"

namespace Kx {
namespace Foundation {
class Topic;
}
}  // namespace Kx

namespace KxMapOverlayText {

// u, v (signed 16-bit), x, y, z (float).
using Vertex = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
using Vertices = std::vector<Vertex>;

// Horizontal and text alignment: left, center, right; vertical alignment:
// bottom, center, top.
enum eAlignment { eAlignment_Left = 0, eAlignment_Bottom = 0, eAlignment_Center = 1, eAlignment_Right = 2, eAlignment_Top = 2 };
enum eAxis { eAxis_Horizontal, eAxis_Vertical, eAxis_Text };

// The value of a keyword, compared case-sensitively. Any other text is
// center, with the Warning
//   <owner>::Get<Axis>Alignment("<keyword>"): expected one of left, center, right
// (bottom, center, top for the vertical axis) on the topic.
int ParseAlignment(const std::string& keyword, eAxis axis, Kx::Foundation::Topic& topic, const char* owner);

struct LineExtent {
  float width = 0;   // where the pen stops
  float height = 0;  // the tallest glyph, scaled
};

// Appends two triangles per glyph present, laid out at the render size from
// x = 0 along the line at lineY: the quad of a glyph of scale s, origin ox,
// centre y cy and w x h cell texels has its corner at (pen - ox, lineY + cy)
// and reaches w·s right and h·s up. The pen moves on by the glyph's advance,
// spacing·s and the kerning after it.
LineExtent AppendGlyphQuads(const KxMapGlyphString& glyphs, unsigned renderSize, double spacing, float lineY,
                            Vertices& vertices);

}  // namespace KxMapOverlayText
